// Writes generated style-sheet or script text to a file for the end-to-end
// benchmark: gen_input css|js SIZE_BYTES OUT [SEED]. The file ends with a
// whole piece of code, so it is a little over SIZE_BYTES.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/text_gen.h"
#include "io/text_writer.h"

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "css") != 0 && std::strcmp(argv[1], "js") != 0)) {
    std::fputs("usage: gen_input css|js SIZE_BYTES OUT [SEED]\n", stderr);
    return 1;
  }
  const FileKind kind = std::strcmp(argv[1], "js") == 0 ? FileKind::js : FileKind::css;
  size_t left = std::strtoull(argv[2], nullptr, 10);
  const uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(argv[3]);
    return 1;
  }
  TextGenerator gen = make_text_generator(kind, seed);
  std::string block;
  while (left > 0) {
    block.clear();
    while (block.size() < (1u << 20) && block.size() < left)
      append_piece(gen, block);
    if (write_all(fd, reinterpret_cast<const unsigned char*>(block.data()), block.size()) != 0) {
      std::perror(argv[3]);
      return 1;
    }
    left -= block.size() < left ? block.size() : left;
  }
  if (::close(fd) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
