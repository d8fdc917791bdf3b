#include "io/file_space.h"

// Windows keeps no share of a volume for administrators: running out is the
// same for everyone, and the write says so itself.
int file_space(int, FileSpace& space) {
  space = FileSpace{};
  return 0;
}
