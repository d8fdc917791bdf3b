#include "cli/process_setup.h"

#include <signal.h>

void prepare_process() {
  // Ignored, a file size limit and a closed stderr make the call fail with
  // EFBIG or EPIPE instead of killing the process.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}
