// The reference implementation: the rules of rules/ themselves, a byte at a
// time, on any CPU. The drivers take the text chunk by chunk with it, so it
// never runs a plain path.
#include "fast/implementation.h"
#include "io/text_mode.h"
#include "rules/line_folding.h"

namespace {

size_t pass_one_chunk_reference(PassOneState& state, const unsigned char* src, size_t len,
                                unsigned char* dst, FileKind kind, bool marker_seen) {
  if (!marker_seen) return pass_one_chunk(state, src, len, dst, kind);
  // The start already decided the preserved-comment flag, so this path only reads it: the line
  // comments are stripped into dst first, then what is left is folded there in place.
  const size_t n = strip_line_comment(state.line, src, len, dst, kind);
  turn_to_spaces(dst, with_held_slash(state.line, dst, n), state.in_preserved_comment);
  return n;
}

size_t find_byte_pair_reference(const unsigned char* p, size_t n, unsigned char first,
                                unsigned char second) {
  for (size_t i = 0; i < n; ++i) {
    // The end test comes first, so p[n] is never read. Searching "a*b*" for '*' then '/' passes
    // index 1, as 'b' follows, and returns 3, where the text ends.
    if (p[i] == first && (i + 1 == n || p[i + 1] == second)) return i;
  }
  return n;
}

size_t apply_space_rules_reference(PassTwoState& state, const unsigned char* src, size_t len,
                                   unsigned char* work, unsigned char* dst, FileKind kind) {
  // Tightening reads the collapsed bytes from work, so its length is n, not len.
  const size_t n = collapse_spaces(state.collapse, src, len, work);
  return tighten_punctuation(state.tighten, work, n, dst, kind);
}

PlainRun no_pass_one_plain(const unsigned char*, size_t, unsigned char*, FileKind) {
  return PlainRun{};
}

size_t no_pass_two_plain(PassTwoState&, const unsigned char*, size_t, unsigned char*, size_t,
                         FileKind, size_t& taken) {
  // Zero taken and zero written, with the state untouched, leave the whole text to the caller.
  taken = 0;
  return 0;
}

// Entries are matched by position; apply_space_rules and pass_two_chunk share a signature, so
// swapping them would still compile.
constexpr Implementation kReference{
    "reference",
    false,
    find_text_mode_byte,
    turn_to_spaces,
    find_byte_pair_reference,
    apply_space_rules_reference,
    pass_one_chunk_reference,
    no_pass_one_plain,
    pass_two_chunk,
    no_pass_two_plain,
};

}  // namespace

const Implementation& reference_implementation() {
  return kReference;
}
