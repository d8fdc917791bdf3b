/*
 * Opens the input and turns the outcome into one Status; what was learned of the file is copied
 * out first, so failures carry it too.
 */
#include "rewrite/input_file.h"

Status open_input(DirRef dir, const char* base, InputFile& input, const char*& pseudo) {
  InputOpened opened;
  const int err = open_input_file(dir, base, input.fd, input.file, input.named, opened);
  pseudo = opened.pseudo;
  input.remote = opened.remote;
  input.times_untrusted = opened.times_untrusted;
  input.kernel_stamped = opened.kernel_stamped;
  if (err != 0) {
    if (opened.foreign) return {Failure::foreign_symlink, 0};
    return {opened.kind_unknown ? Failure::input_file_system_unknown : Failure::open_input, err};
  }
  // Tested before `pseudo`: a directory on a pseudo file system gives not_regular, not
  // pseudo_file.
  if (!opened.regular) return {Failure::not_regular, 0};
  if (pseudo != nullptr) return {Failure::pseudo_file, 0};
  return {};
}
