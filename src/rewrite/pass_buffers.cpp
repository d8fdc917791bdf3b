#include "rewrite/pass_buffers.h"

#include "io/pages.h"

namespace {

size_t at_most(uint64_t want, size_t size) {
  return want < size ? static_cast<size_t>(want) : size;
}

// Past the input's bytes, the terminator after them, the rules' growth and
// the over-read room take less than this.
constexpr uint64_t kRoomPastInput = 4096;

}  // namespace

void PassBuffersRelease::operator()(PassBuffers* buffers) const {
  unmap_pages(buffers, sizeof *buffers);
}

PassBuffersHold map_pass_buffers() {
  return PassBuffersHold(static_cast<PassBuffers*>(map_pages(sizeof(PassBuffers))));
}

void prepare_pass_buffers(RewriteBuffers& set, uint64_t input_size) {
  // The input's bytes and what follows them, or a whole buffer for larger
  // inputs.
  const uint64_t want = input_size + kRoomPastInput;
  prepare_pages(set.read, at_most(want, sizeof set.read));
  prepare_pages(set.write, at_most(want, sizeof set.write));
  prepare_pages(set.a, at_most(want, sizeof set.a));
  prepare_pages(set.b, at_most(want, sizeof set.b));
}
