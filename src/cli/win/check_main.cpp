#include <cstdlib>

#include "cli/run_check.h"
#include "io/win/wide_names.h"

// pare-check's arguments as Windows hands them over, in UTF-16, each turned
// into UTF-8 (the length rule counts those bytes) in a slot of its own. An
// argument too long for its slot is cut, still longer than any name the
// tool accepts, so that it is refused as the whole would be.
int wmain(int argc, wchar_t** argv) {
  constexpr size_t kSlot = 1024;
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(argc), kSlot));
  char** args = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
  if (text == nullptr || args == nullptr) return 2;
  for (int i = 0; i < argc; ++i) {
    args[i] = text + static_cast<size_t>(i) * kSlot;
    // A name that is not UTF-16 the system can convert stays empty, and is
    // refused.
    (void)wide_to_utf8(argv[i], args[i], kSlot);
  }
  const int code = run_check(argc, args);
  std::free(args);
  std::free(text);
  return code;
}
