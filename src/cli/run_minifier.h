#pragma once

// The whole tool: checks the one argument, rewrites the file, and returns the
// exit code: 0 when the rewrite completed, 1 for a usage error, 2 when the
// rewrite did not complete. Prints on stderr why for every non-zero exit; a
// run that exits 0 says on stderr when it ignored arguments after the name or
// when a Ctrl-Z ended the text before the file's end.
int run_minifier(int argc, char** argv);
