#include <cstdlib>

#include "cli/run_minifier.h"
#include "io/win/wide_names.h"

// Windows hands a program its arguments in UTF-16; the tool takes names as
// UTF-8 (the length rule counts those bytes) and the file layer turns them
// back into UTF-16 for the system.
int wmain(int argc, wchar_t** argv) {
  Utf8Args args;
  if (!utf8_args(argc, argv, args)) return run_minifier(1, argv_of(args));
  return run_minifier(args.count, argv_of(args));
}
