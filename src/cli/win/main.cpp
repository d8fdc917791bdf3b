#include <cstdio>

#include "cli/print_message.h"
#include "cli/report_failure.h"
#include "cli/run_minifier.h"
#include "io/win/wide_names.h"

// Windows hands a program its arguments in UTF-16; the tool takes names as
// UTF-8 (the length rule counts those bytes) and the file layer turns them
// back into UTF-16 for the system. Every argument is taken whole.
int wmain(int argc, wchar_t** argv) {
  Utf8Args args;
  char message[kMessageSize];
  if (!utf8_args(argc, argv, args)) {
    const int len =
        std::snprintf(message, sizeof message, "pare: cannot allocate memory for the arguments\n");
    print_message(message, static_cast<size_t>(len));
    return 2;
  }
  if (args.first_invalid == 1) {
    // No file can have that name; an extra argument is only counted, so
    // one that is not Unicode stops nothing.
    const int len = std::snprintf(message, sizeof message,
                                  "pare: %.512s: name is not valid Unicode (an unpaired UTF-16 "
                                  "surrogate, shown as U+FFFD)\nusage: pare FILE.css|FILE.js\n",
                                  argv_of(args)[1]);
    print_message(message, static_cast<size_t>(len));
    return 1;
  }
  return run_minifier(args.count, argv_of(args));
}
