/*
 * Gets the text for a Windows error code from system_message.
 */
#include "cli/describe_error.h"

#include "io/win/system_message.h"

const char* describe_error(int code, char* out, size_t size) {
  system_message(static_cast<unsigned long>(code), out, size);
  return out;
}
