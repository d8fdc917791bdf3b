#pragma once

// The whole tool: checks the one argument, rewrites the file, and returns the
// exit code: 0 when the rewrite completed, 1 for a usage error, 2 when the
// rewrite did not complete. Prints a line on stderr for every non-zero exit.
int run_minifier(int argc, char** argv);
