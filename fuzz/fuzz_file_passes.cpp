// Both passes as the rewrite runs them, from file to file, on arbitrary
// bytes (CR LF, lone CR, Ctrl-Z and all), for every implementation this CPU
// runs: each must write exactly what the plain model writes, that is the
// reader's chunks at the rewrite's read limit through the reference rules of
// each pass, with every LF written as CR LF. The fast implementations skip
// the chunk rules over plain text, so this is where a fault of theirs would
// show.
// Input: byte 0 picks the kind, the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "io/text_reader.h"
#include "io/text_writer.h"
#include "rewrite/pass_one.h"
#include "rewrite/pass_two.h"
#include "rewrite/rewrite_buffers.h"

namespace {

std::vector<unsigned char> contents(int fd) {
  std::vector<unsigned char> out;
  unsigned char buf[65536];
  check(lseek(fd, 0, SEEK_SET) == 0, "lseek");
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    out.insert(out.end(), buf, buf + n);
  return out;
}

// Reads `fd` in chunks as the rewrite does and runs `step` on each; then `end`.
template <typename Step, typename End>
std::vector<unsigned char> model_pass(int fd, RewriteBuffers& buffers, Step step, End end) {
  TextReader reader;
  open_text_reader(reader, fd, buffers.read, sizeof buffers.read);
  std::vector<unsigned char> out;
  size_t len = 0;
  while (read_chunk(reader, buffers.a, kReadLimit, len) == ReadStatus::chunk) {
    const size_t n = step(len);
    out.insert(out.end(), buffers.a, buffers.a + n);
  }
  const size_t n = end();
  out.insert(out.end(), buffers.a, buffers.a + n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static RewriteBuffers* buffers = new RewriteBuffers;
  const FileKind kind = data[0] & 1 ? FileKind::js : FileKind::css;
  const int input = memory_file(data + 1, size - 1);

  // The model, on the reference rules, chunk by chunk.
  PassOneState one;
  const std::vector<unsigned char> temp_text = model_pass(
      input, *buffers,
      [&](size_t len) {
        const size_t n = pass_one_chunk(one, buffers->a, len, buffers->b, kind);
        std::copy(buffers->b, buffers->b + n, buffers->a);
        return n;
      },
      [&] {
        const size_t n = finish_pass_one(one, buffers->b, kind);
        std::copy(buffers->b, buffers->b + n, buffers->a);
        return n;
      });
  const std::vector<unsigned char> temp_bytes = write_in_text_mode(temp_text);
  const int temp_model = memory_file(temp_bytes.data(), temp_bytes.size());
  PassTwoState two;
  const std::vector<unsigned char> out_bytes = write_in_text_mode(model_pass(
      temp_model, *buffers,
      [&](size_t len) {
        return pass_two_chunk(two, buffers->a, len, buffers->b, buffers->a, kind);
      },
      [&] { return finish_pass_two(two, buffers->b, buffers->a, kind); }));
  close(temp_model);

  for (const Implementation* impl : supported_implementations()) {
    check(lseek(input, 0, SEEK_SET) == 0, "lseek");
    const int temp = memfd_create("fuzz-temp", MFD_CLOEXEC);
    check(run_pass_one(input, temp, kind, *buffers, *impl).failure == Failure::none,
          "pass one failed");
    check(contents(temp) == temp_bytes, "pass one differs from the model");
    const int out = memfd_create("fuzz-out", MFD_CLOEXEC);
    check(run_pass_two(temp, out, kind, *buffers, *impl).failure == Failure::none,
          "pass two failed");
    check(contents(out) == out_bytes, "pass two differs from the model");
    close(temp);
    close(out);
  }
  close(input);
  return 0;
}
