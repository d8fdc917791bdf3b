/*
 * Sends the message bytes as they are to stderr, ignoring failure.
 */
#include "cli/print_message.h"

#include <unistd.h>

#include "io/text_writer.h"

void print_message(const char* text, size_t len) {
  (void)write_all(STDERR_FILENO, reinterpret_cast<const unsigned char*>(text), len);
}
