// Both passes on arbitrary bytes, with the properties the rewrite relies on
// checked on every input:
//  - no rule emits more bytes than it has been given so far (a rule may hold
//    bytes back and emit them with a later chunk, so the count is kept over
//    the whole text, never per chunk), and no call exceeds its stated slack;
//  - the output of both passes is the input with bytes only removed, or tab,
//    CR and LF turned into spaces;
//  - pass two gives the same bytes for any chunk limit as for the whole text;
//  - every implementation's chunk functions give what the reference gives,
//    and the fast ones' pass-two loop over the bytes as read gives what the
//    reference gives over the text read in text mode.
// Input: byte 0 picks the kind, bytes 1-2 the chunk limit, the rest is text
// as the reader delivers it (no Ctrl-Z; CR LF already read as LF).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast/implementation.h"
#include "fuzz_support.h"
#include "rules/passes.h"
#include "support/chunks.h"

namespace {

// One rule over `text` cut into chunks, checking its byte counts.
template <typename Chunk, typename Finish>
std::vector<unsigned char> run_rule(const unsigned char* text, size_t len, size_t limit,
                                    size_t slack, size_t finish_slack, Chunk chunk, Finish finish) {
  std::vector<unsigned char> out;
  std::vector<unsigned char> buf(limit + slack + 1);
  size_t given = 0;
  for (size_t pos = 0; pos < len;) {
    const size_t n = reader_chunk_length(text + pos, len - pos, limit);
    const size_t made = chunk(text + pos, n, buf.data());
    check(made <= n + slack, "a chunk grew by more than its slack");
    given += n;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(made));
    check(out.size() <= given, "a rule emitted more bytes than it was given");
    pos += n;
  }
  const size_t made = finish(buf.data());
  check(made <= finish_slack, "finishing emitted more than its slack");
  out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(made));
  check(out.size() <= len, "a rule lengthened the text");
  return out;
}

bool folds_to_space(unsigned char c) {
  return c == '\t' || c == '\r' || c == '\n';
}

// `out` is `in` with bytes removed, or tab, CR and LF made spaces.
bool only_removed_or_folded(const std::vector<unsigned char>& out, const unsigned char* in,
                            size_t len) {
  size_t i = 0;
  for (const unsigned char c : out) {
    while (i < len && !(in[i] == c || (c == ' ' && folds_to_space(in[i]))))
      ++i;
    if (i == len) return false;
    ++i;
  }
  return true;
}

std::vector<unsigned char> pass_two(const std::vector<unsigned char>& text, size_t limit,
                                    FileKind kind,
                                    const Implementation& impl = reference_implementation()) {
  std::vector<unsigned char> a(limit + kPassTwoSlack);
  std::vector<unsigned char> b(limit + kPassTwoSlack);
  std::vector<unsigned char> out;
  PassTwoState state;
  for (size_t pos = 0; pos < text.size();) {
    const size_t n = reader_chunk_length(text.data() + pos, text.size() - pos, limit);
    std::memcpy(a.data(), text.data() + pos, n);
    const size_t made = impl.pass_two_chunk(state, a.data(), n, b.data(), a.data(), kind);
    check(made <= n + kPassTwoSlack, "pass two grew a chunk by more than its slack");
    out.insert(out.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(made));
    pos += n;
  }
  const size_t made = finish_pass_two(state, b.data(), a.data(), kind);
  out.insert(out.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(made));
  return out;
}

// Pass two's one loop of every fast implementation, over `raw` taken as the
// bytes of a file (CR LF is one line break): cut into pieces of `limit`
// bytes, each call given just the room it needs, every CR it leaves at a
// piece's end read as the reader reads it. Must give the reference pass over
// the text read in text mode, with each LF written as CR LF.
void check_pass_two_plain(const unsigned char* raw, size_t len, size_t limit, FileKind kind) {
  const std::vector<unsigned char> text = read_in_text_mode(raw, len);
  const std::vector<unsigned char> want = write_in_text_mode(pass_two(text, text.size() + 2, kind));
  for (const Implementation* impl : supported_implementations()) {
    if (!impl->takes_plain_text) continue;
    PassTwoState state;
    std::vector<unsigned char> out;
    std::vector<unsigned char> dst(2 * limit + kPassTwoPlainMinRoom);
    unsigned char one[8];
    unsigned char work[8];
    for (size_t pos = 0; pos < len;) {
      const size_t piece = len - pos < limit ? len - pos : limit;
      const std::vector<unsigned char> src(raw + pos, raw + pos + piece);
      size_t taken = 0;
      const size_t n =
          impl->pass_two_plain(state, src.data(), piece, dst.data(), dst.size(), kind, taken);
      out.insert(out.end(), dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(n));
      pos += taken;
      if (taken == piece) continue;
      check(raw[pos] == '\r' && taken + 1 == piece, "pass_two_plain stopped early");
      one[0] = '\r';
      if (pos + 1 < len && raw[pos + 1] == '\n') {
        one[0] = '\n';
        ++pos;
      }
      ++pos;
      const size_t m = impl->pass_two_chunk(state, one, 1, work, one, kind);
      const std::vector<unsigned char> written =
          write_in_text_mode(std::vector<unsigned char>(one, one + m));
      out.insert(out.end(), written.begin(), written.end());
    }
    const size_t m = finish_pass_two(state, work, one, kind);
    out.insert(out.end(), one, one + m);
    check(out == want, "pass_two_plain differs from the reference pass");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const FileKind kind = data[0] & 1 ? FileKind::js : FileKind::css;
  const size_t limit = 2 + ((static_cast<size_t>(data[1]) << 8 | data[2]) % 300);
  // The reader never delivers Ctrl-Z: it ends the input.
  size_t len = size - 3;
  const void* ctrl_z = std::memchr(data + 3, 26, len);
  if (ctrl_z) len = static_cast<size_t>(static_cast<const uint8_t*>(ctrl_z) - (data + 3));
  const unsigned char* text = data + 3;

  // Each rule alone.
  {
    LineCommentState s;
    run_rule(
        text, len, limit, 3, 3,
        [&](const unsigned char* p, size_t n, unsigned char* d) {
          return strip_line_comment(s, p, n, d, kind);
        },
        [&](unsigned char* d) { return finish_line_comment(s, d, kind); });
  }
  {
    BlockCommentState s;
    run_rule(
        text, len, limit, 2, 1,
        [&](const unsigned char* p, size_t n, unsigned char* d) {
          return remove_block_comments(s, p, n, d);
        },
        [&](unsigned char* d) { return finish_block_comments(s, d); });
  }
  {
    CollapseState s;
    run_rule(
        text, len, limit, 0, 0,
        [&](const unsigned char* p, size_t n, unsigned char* d) {
          return collapse_spaces(s, p, n, d);
        },
        [&](unsigned char*) { return size_t{0}; });
  }
  {
    TightenState s;
    run_rule(
        text, len, limit, 1, 1,
        [&](const unsigned char* p, size_t n, unsigned char* d) {
          return tighten_punctuation(s, p, n, d, kind);
        },
        [&](unsigned char* d) { return finish_tighten_punctuation(s, d); });
  }

  // Pass one as the rewrite runs it, chunks cut at the chosen limit.
  PassOneState one;
  const std::vector<unsigned char> temp = run_rule(
      text, len, limit, kPassOneSlack, kPassOneSlack,
      [&](const unsigned char* p, size_t n, unsigned char* d) {
        return pass_one_chunk(one, p, n, d, kind);
      },
      [&](unsigned char* d) { return finish_pass_one(one, d, kind); });
  check(only_removed_or_folded(temp, text, len), "pass one did more than remove or fold");

  // Pass two: the chosen limit and whole lines must agree.
  const std::vector<unsigned char> out = pass_two(temp, limit, kind);
  check(out == pass_two(temp, temp.size() + 2, kind), "pass two depends on the chunk limit");
  check(out.size() <= temp.size(), "pass two lengthened the text");
  check(only_removed_or_folded(out, text, len), "the passes did more than remove or fold");

  // Every implementation's chunk functions, at the chosen limit.
  for (const Implementation* impl : supported_implementations()) {
    PassOneState fast_one;
    const std::vector<unsigned char> fast_temp = run_rule(
        text, len, limit, kPassOneSlack, kPassOneSlack,
        [&](const unsigned char* p, size_t n, unsigned char* d) {
          return impl->pass_one_chunk(fast_one, p, n, d, kind, false);
        },
        [&](unsigned char* d) { return finish_pass_one(fast_one, d, kind); });
    check(fast_temp == temp, "an implementation's pass one differs from the reference");
    check(pass_two(temp, limit, kind, *impl) == out,
          "an implementation's pass two differs from the reference");
  }

  check_pass_two_plain(text, len, limit, kind);
  return 0;
}
