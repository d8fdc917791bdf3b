#pragma once

// Readies the process for a run, once, before anything else: a failure the
// tool meets (a full disk, a file size limit, a closed stderr) must come
// back from the call as an error to report, never stop the process or wait
// on a person. Each system has its own (cli/posix/, cli/win/).
void prepare_process();
