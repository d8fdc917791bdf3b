#pragma once

#include <cstddef>

// What pass one's plain path took from the text (see
// Implementation::pass_one_plain), and what its driver needs to know of it
// to cut the rest into the chunks the reader would have delivered.
struct PlainRun {
  size_t taken = 0;        // bytes of the source done
  size_t written = 0;      // bytes written for them
  bool has_lf = false;     // a line ended within them
  size_t line_len = 0;     // bytes the reader would deliver after the last LF
                           // (after the start when has_lf is false)
  bool has_close = false;  // a "*/" is within those line_len bytes
  size_t close_pos = 0;    // where the last such "*" is among them
  bool cut_open = false;   // a comment takes all to the end of the source and
                           // the rest of its line
};
