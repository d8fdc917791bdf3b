#include "rewrite/minify_file.h"

#include <cerrno>

// The rewrite on Windows is not built yet: the file layer it is to run on
// is in io/win/. Until then every run stops here, before touching a file,
// and says so.
RewriteResult minify_file(const char*, FileKind) {
  RewriteResult result;
  result.failure = Failure::open_input;
  result.error = ENOSYS;
  return result;
}
