#include "rules/compact_spaces.h"

#include "rules/byte_classes.h"

#if defined(__x86_64__)
#include "rules/compact_spaces_wide.h"

size_t compact_space_blocks_sse2(const CompactBlocks& b, size_t at, size_t& out, bool& kill_next) {
  return compact_space_blocks_wide<Sse2>(b, at, out, kill_next);
}
#endif

namespace {

// Decides the byte at j, which is not the last: any other byte is copied; a
// space is dropped when the next byte is a space or in the before set, or
// when the byte before its run was in the after set.
inline void decide(const CompactBlocks& b, size_t j, size_t& out, bool& kill_next) {
  const unsigned char c = b.src[j];
  if (c != ' ') {
    b.dst[out++] = c;
    kill_next = b.after_set[c];
    return;
  }
  const unsigned char next = b.src[j + 1];
  if (!(next == ' ' || kill_next || b.before_set[next])) b.dst[out++] = ' ';
}

size_t wide_blocks(ScanPath path, const CompactBlocks& b, size_t at, size_t& out, bool& kill_next) {
#if defined(__x86_64__)
  if (path == ScanPath::avx512) return compact_space_blocks_avx512(b, at, out, kill_next);
  if (path == ScanPath::avx2) return compact_space_blocks_avx2(b, at, out, kill_next);
  if (path == ScanPath::sse2) return compact_space_blocks_sse2(b, at, out, kill_next);
#else
  (void)path;
  (void)b;
  (void)out;
  (void)kill_next;
#endif
  return at;
}

}  // namespace

size_t compact_spaces(CompactState& state, const unsigned char* src, size_t len, unsigned char* dst,
                      FileKind kind, ScanPath path) {
  if (len == 0) return 0;
  const CompactBlocks b{
      src,
      len,
      dst,
      byte_classes::kBefore.data(),
      (kind == FileKind::js ? byte_classes::kAfterJs : byte_classes::kAfterCss).data(),
      kind == FileKind::js};
  size_t out = 0;
  bool kill_next = state.kill_next;
  // A space held from the text before is decided by this text's first byte.
  if (state.held_space && !(src[0] == ' ' || kill_next || b.before_set[src[0]])) {
    dst[out++] = ' ';
  }
  if (len > 1) {
    decide(b, 0, out, kill_next);
    size_t j = wide_blocks(path, b, 1, out, kill_next);
    for (; j + 1 < len; ++j)
      decide(b, j, out, kill_next);
  }
  // The last byte: a space waits for the next text to decide it.
  const unsigned char last = src[len - 1];
  state.held_space = last == ' ';
  if (last != ' ') {
    dst[out++] = last;
    kill_next = b.after_set[last];
  }
  state.kill_next = kill_next;
  return out;
}

size_t finish_compact_spaces(CompactState& state, unsigned char* dst) {
  size_t out = 0;
  if (state.held_space && !state.kill_next) dst[out++] = ' ';
  state = CompactState{};
  return out;
}
