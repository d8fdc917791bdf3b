#include "rewrite/input_file.h"

Status open_input(DirRef dir, const char* base, InputFile& input, const char*& pseudo) {
  InputOpened opened;
  const int err = open_input_file(dir, base, input.fd, input.file, input.named, opened);
  pseudo = opened.pseudo;
  input.remote = opened.remote;
  if (err != 0) {
    return {opened.foreign ? Failure::foreign_symlink : Failure::open_input,
            opened.foreign ? 0 : err};
  }
  if (!opened.regular) return {Failure::not_regular, 0};
  if (pseudo != nullptr) return {Failure::pseudo_file, 0};
  return {};
}
