#include "rewrite/pass_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace {

// Asks for the pages that hold `len` bytes from `start`, in whole pages.
void populate(unsigned char* start, size_t len, uintptr_t page) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + len + page - 1) & ~(page - 1);
  (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)len;
  (void)page;
#endif
}

size_t at_most(uint64_t want, size_t size) {
  return want < size ? static_cast<size_t>(want) : size;
}

}  // namespace

void PassBuffersRelease::operator()(PassBuffers* buffers) const {
  ::munmap(buffers, sizeof *buffers);
}

PassBuffersHold map_pass_buffers() {
  void* const mapped = ::mmap(nullptr, sizeof(PassBuffers), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  return PassBuffersHold(static_cast<PassBuffers*>(mapped));
}

void prepare_pass_buffers(RewriteBuffers& set, uint64_t input_size) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  // The input's bytes and the terminator after them, or a whole buffer
  // for larger inputs; the rules' growth and the over-read room at most
  // take a page more.
  const uint64_t want = input_size + static_cast<uint64_t>(page);
  populate(set.read, at_most(want, sizeof set.read), static_cast<uintptr_t>(page));
  populate(set.write, at_most(want, sizeof set.write), static_cast<uintptr_t>(page));
  populate(set.a, at_most(want, sizeof set.a), static_cast<uintptr_t>(page));
  populate(set.b, at_most(want, sizeof set.b), static_cast<uintptr_t>(page));
}
