/*
 * Gives the system's text for an errno value, cut to fit.
 */
#include "cli/describe_error.h"

#include <cstdio>
#include <cstring>

const char* describe_error(int code, char* out, size_t size) {
  if (size == 0) return out;
  std::snprintf(out, size, "%s", std::strerror(code));
  return out;
}
