/*
 * Hands the command line to run_check and exits with its result.
 */
#include "cli/run_check.h"

int main(int argc, char** argv) {
  return run_check(argc, argv);
}
