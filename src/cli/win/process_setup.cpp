#include "cli/process_setup.h"

#include <windows.h>

void prepare_process() {
  // A drive with no medium or a failing one would otherwise ask the user in
  // a dialog box; the call is to fail instead, for pare to report.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}
