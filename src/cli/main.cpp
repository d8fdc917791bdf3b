/*
 * Hands the command line to run_minifier and exits with its result.
 */
#include "cli/run_minifier.h"

int main(int argc, char** argv) {
  return run_minifier(argc, argv);
}
