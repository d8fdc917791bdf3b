#pragma once

#include <cstddef>
#include <span>

#include "buffer_sizes.h"
#include "fast/plain_run.h"
#include "rules/file_kind.h"
#include "rules/passes.h"

// One way of running the passes, for one instruction set. Every entry gives
// the same bytes as the reference function it is held to; the fast ones
// only get there in fewer steps. One is chosen once, at first use, for the
// CPU the tool runs on; the pass drivers take it as a parameter, so tests
// can run every one this CPU has.
struct Implementation {
  const char* name;
  // False for the reference: the drivers then take the text chunk by chunk
  // as the reader delivers it, and never ask for a plain run.
  bool takes_plain_text;

  // Held to find_text_mode_byte (io/text_mode.h); the reader's scan.
  size_t (*find_text_mode_byte)(const unsigned char* p, size_t n);

  // The kernels of the chunk rules, for tests to hold to their plain forms
  // at every vector edge. Held to turn_to_spaces (rules/line_folding.h), and
  // to a byte-at-a-time search for the first `first` followed by `second`
  // or ending the text (n when there is none).
  void (*turn_to_spaces)(unsigned char* p, size_t n, bool in_preserved_comment);
  size_t (*find_byte_pair)(const unsigned char* p, size_t n, unsigned char first,
                           unsigned char second);
  // Held to collapse_spaces then tighten_punctuation, src to work to dst
  // (dst not src; each with room for len + 1), carrying their state.
  size_t (*apply_space_rules)(PassTwoState& state, const unsigned char* src, size_t len,
                              unsigned char* work, unsigned char* dst, FileKind kind);

  // Held to pass_one_chunk, for a chunk whose start the caller may have
  // passed on itself already (by pass_one_plain): `marker_seen` says that
  // start held a "/*!" or "*/", which decided the preserved-comment flag.
  size_t (*pass_one_chunk)(PassOneState& state, const unsigned char* src, size_t len,
                           unsigned char* dst, FileKind kind, bool marker_seen);

  // Pass one's plain path: the longest prefix of src[0, n), as read from the
  // file, made of whole vectors of text that no pass-one rule but folding
  // changes (no "//" but after a scheme both kinds protect outright, no "/*!", Ctrl-Z or
  // lone CR), and of lines that a comment certain to be one cuts, folded
  // into dst (room for n + kOverReadRoom) as pass_one_chunk and write_text
  // would write it outside a preserved comment, for any cut into chunks.
  // The run reports what a driver needs to go on cutting chunks where the
  // reader would: where its last line started, and the last "*/" in it,
  // which as the first marker of its chunk keeps a later "/*!" of the same
  // chunk from counting.
  PlainRun (*pass_one_plain)(const unsigned char* src, size_t n, unsigned char* dst, FileKind kind);

  // Held to pass_two_chunk.
  size_t (*pass_two_chunk)(PassTwoState& state, const unsigned char* src, size_t len,
                           unsigned char* work, unsigned char* dst, FileKind kind);

  // Pass two over the bytes of src[0, len) as read from the file, straight
  // into dst: what pass_two_chunk gives for the first `taken` of them read
  // in text mode, written as write_text writes it. Leaves two bytes to the
  // reader and stops before them: Ctrl-Z, and a CR at src[len - 1] outside a
  // comment. Writes at most `room` bytes, and takes less text when the room
  // runs short (nothing below kPassTwoPlainMinRoom). Returns the number of
  // bytes written.
  size_t (*pass_two_plain)(PassTwoState& state, const unsigned char* src, size_t len,
                           unsigned char* dst, size_t room, FileKind kind, size_t& taken);
};

// The rules of rules/ themselves, a byte at a time, on any CPU.
const Implementation& reference_implementation();

// The fastest implementation this CPU runs, chosen once.
const Implementation& active_implementation();

// Every implementation this CPU runs, the reference first, for tests.
std::span<const Implementation* const> supported_implementations();
