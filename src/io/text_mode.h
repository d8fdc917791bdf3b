#pragma once

#include <cstddef>

// The text-mode conventions of every file the tool reads or writes: the
// input, the temporary file and the output. Every loop that reads or writes
// text applies them through these names.
//
// Reading:
//  - a CR directly followed by a LF is delivered as one LF, also when the
//    pair straddles two reads;
//  - a CR followed by anything else is delivered as CR (CR CR LF is CR LF);
//  - Ctrl-Z ends the input: it and every byte after it are never delivered;
//  - every other byte, 0 included, is delivered unchanged.
// Writing: each LF goes out as CR LF, every other byte unchanged, and
// nothing is added at the end.
inline constexpr unsigned char kLf = '\n';
inline constexpr unsigned char kCr = '\r';
inline constexpr unsigned char kCtrlZ = 26;

// Internal to each file that includes it, like every function in the
// headers that the fast implementations include: a copy compiled for one
// instruction set must never stand in for the others'.
namespace {

// Whether reading treats `c` as more than itself.
constexpr bool is_text_mode_byte(unsigned char c) {
  return c == kLf || c == kCr || c == kCtrlZ;
}

// Offset of the first byte in p[0, n) that reading treats as more than
// itself, or n when there is none. A byte at a time; the reader can be
// given a faster function that gives the same offsets.
inline size_t find_text_mode_byte(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (is_text_mode_byte(p[i])) return i;
  }
  return n;
}

// The most bytes put_line_break writes.
inline constexpr size_t kLineBreakMax = 2;

// Writes the line break that a LF goes out as at `dst`; returns its length.
inline size_t put_line_break(unsigned char* dst) {
  dst[0] = kCr;
  dst[1] = kLf;
  return 2;
}

// For loops that pass the bytes of a file through as read, CR and LF as
// ordinary bytes, and write them out in text mode: writes what a LF read
// raw goes out as, and returns its length. After a CR (a CR LF pair, whose
// CR is already out) that is the LF alone; otherwise CR LF.
inline size_t put_raw_line_break(unsigned char* dst, bool after_cr) {
  if (after_cr) {
    dst[0] = kLf;
    return 1;
  }
  return put_line_break(dst);
}

}  // namespace
