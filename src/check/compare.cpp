#include "check/compare.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Tokens in a row that must agree for the streams to be aligned again.
constexpr size_t kMeet = 8;
// How far a first look for a meeting goes, on each side.
constexpr size_t kNear = 128;
// Tokens that must agree after a meeting before a difference is a new place.
constexpr uint64_t kSettled = 256;

void put(PlaceSink& s, const char* text, size_t len) {
  while (len > 0) {
    if (s.used == sizeof s.buffer) flush_places(s);
    const size_t n = len < sizeof s.buffer - s.used ? len : sizeof s.buffer - s.used;
    std::memcpy(s.buffer + s.used, text, n);
    s.used += n;
    text += n;
    len -= n;
  }
}
void put(PlaceSink& s, const char* text) {
  put(s, text, std::strlen(text));
}

// A token's text as the line shows it: bytes below 32 and 127 escaped, and
// "..." where the text runs on past its excerpt.
void put_excerpt(PlaceSink& s, const Token& t) {
  for (size_t k = 0; k < t.excerpt_len; ++k) {
    const unsigned char c = static_cast<unsigned char>(t.excerpt[k]);
    char esc[8];
    if (c == '\n') {
      put(s, "\\n");
    } else if (c == '\t') {
      put(s, "\\t");
    } else if (c == '\r') {
      put(s, "\\r");
    } else if (c < 32 || c == 127) {
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      put(s, esc);
    } else {
      put(s, t.excerpt + k, 1);
    }
  }
  if (t.length > t.excerpt_len) put(s, "...");
}

const char* literal_name(const Token& t) {
  switch (t.kind) {
    case TokenKind::string:
      return "a string";
    case TokenKind::regex:
      return "a regular expression";
    case TokenKind::template_part:
      return "a template literal";
    case TokenKind::url:
      return "`url()`";
    default:
      return "a token";
  }
}

bool is_literal(const Token& t) {
  constexpr unsigned kLiterals = 1u << static_cast<unsigned>(TokenKind::string) |
                                 1u << static_cast<unsigned>(TokenKind::regex) |
                                 1u << static_cast<unsigned>(TokenKind::template_part) |
                                 1u << static_cast<unsigned>(TokenKind::url);
  return ((kLiterals >> static_cast<unsigned>(t.kind)) & 1) != 0;
}

// Starts a line: "NAME:LINE:COL: ", or nothing where the cause has had its
// lines (the place is then counted).
bool begin_line(PlaceSink& s, const Token& at, Cause cause) {
  ++s.places;
  size_t& shown = s.shown[static_cast<size_t>(cause)];
  if (shown == kLinesPerCause) {
    ++s.more;
    return false;
  }
  ++shown;
  char head[64];
  put(s, s.name);
  std::snprintf(head, sizeof head, ":%llu:%llu: ", static_cast<unsigned long long>(at.line),
                static_cast<unsigned long long>(at.column));
  put(s, head);
  return true;
}

void history_push(Comparison& c, const Token& t) {
  if (c.history_len == 4) {
    std::memmove(c.history, c.history + 1, 3 * sizeof(Token));
    c.history_len = 3;
  }
  c.history[c.history_len++] = t;
}

// Whether a token ends the compound selector on its left.
bool outside_compound(const Token& t) {
  if (t.kind == TokenKind::function) return true;
  if (t.kind != TokenKind::punct) return false;
  const char c = t.excerpt[0];
  return c == '{' || c == '}' || c == ';' || c == ',' || c == '(' || c == '>' || c == '+' ||
         c == '~';
}

// The compound selector before the front of `in` and the pseudo-class that
// follows it, with the space between them or without.
void put_compound(PlaceSink& s, const Comparison& c, TokenQueue& in, bool with_space) {
  size_t first = c.history_len;
  while (first > 0 && !outside_compound(c.history[first - 1])) {
    --first;
    if ((c.history[first].flags & kSpaceBefore) != 0) break;
  }
  for (size_t k = first; k < c.history_len; ++k)
    put_excerpt(s, c.history[k]);
  if (with_space) put(s, " ");
  for (size_t k = 0; k < in.count && k < 2; ++k) {
    const Token& t = queue_at(in, k);
    if (k > 0 &&
        ((t.flags & kSpaceBefore) != 0 || (outside_compound(t) && t.kind != TokenKind::function))) {
      break;
    }
    put_excerpt(s, t);
  }
}

// Reports the place where the fronts of the queues differ.
void report(Comparison& c, TokenQueue& in, TokenQueue& out, PlaceSink& s) {
  const Token& i = queue_at(in, 0);
  // Text that does not lex is reported as such when it is passed.
  if (i.kind == TokenKind::bad) return;
  const Token* o = out.count > 0 ? &queue_at(out, 0) : nullptr;
  const bool same = o != nullptr && same_text(i, *o);
  if (same && (i.flags & kBreakMatters) != 0) {
    if (!begin_line(s, i, Cause::statement_end)) return;
    put(s, "a line break that ends a statement would go: `");
    if (c.history_len > 0) put_excerpt(s, c.history[c.history_len - 1]);
    put(s, "` then `");
    put_excerpt(s, i);
    put(s, "`\n");
    return;
  }
  if (same && (i.flags & kSpaceMatters) != 0) {
    if (!begin_line(s, i, Cause::selector_space)) return;
    put(s, "the space before `:` in a selector would go: `");
    put_compound(s, c, in, true);
    put(s, "` becomes `");
    put_compound(s, c, in, false);
    put(s, "`\n");
    return;
  }
  if (is_literal(i) && i.hazards != 0) {
    Cause cause = Cause::literal_space;
    const char* what = "a space inside %s would go: ";
    if ((i.hazards & kHasCut) != 0) {
      cause = Cause::cut;
      what = "`//` inside %s would cut the rest of the line: ";
    } else if ((i.hazards & kHasOpener) != 0) {
      cause = Cause::opener;
      what = "`/*` inside %s would open a comment: ";
    } else if ((i.hazards & kHasBreak) != 0) {
      cause = Cause::literal_break;
      what = "a line break inside %s would go: ";
    }
    if (!begin_line(s, i, cause)) return;
    char text[96];
    std::snprintf(text, sizeof text, what, literal_name(i));
    put(s, text);
    put_excerpt(s, i);
    put(s, "\n");
    return;
  }
  if (!begin_line(s, i, Cause::changed)) return;
  put(s, "the code would change here: `");
  put_excerpt(s, i);
  if (o != nullptr) {
    put(s, "` becomes `");
    put_excerpt(s, *o);
    put(s, "`\n");
  } else {
    put(s, "` would go\n");
  }
}

void report_unsure(const Token& t, PlaceSink& s) {
  if (!begin_line(s, t, Cause::unsure)) return;
  put(s, "cannot tell whether `");
  put_excerpt(s, t);
  put(s, t.kind == TokenKind::bad ? "` is complete or valid here: check by hand\n"
                                  : "` is what the code means here: check by hand\n");
}

bool same_token(const Token& i, const Token& o) {
  if (!same_text(i, o)) {
    // Spaces inside a string that lays out a grid mean nothing.
    return (i.flags & kLayoutString) != 0 && i.kind == TokenKind::string &&
           o.kind == TokenKind::string && i.loose == o.loose;
  }
  if ((i.flags & kBreakMatters) != 0 && (o.flags & kBreakBefore) == 0) return false;
  if ((i.flags & kSpaceMatters) != 0 && (o.flags & kSpaceBefore) == 0) return false;
  return true;
}

// Takes `n` tokens of the input, looking at each for what the lexer could
// not tell.
void pass_input(Comparison& c, TokenQueue& in, size_t n, PlaceSink& s) {
  // A stretch of the ring at a time, up to its end, then from its start.
  for (size_t done = 0; done < n;) {
    const size_t start = (in.head + done) & in.mask;
    const size_t len = n - done < in.mask + 1 - start ? n - done : in.mask + 1 - start;
    for (const Token *t = in.items + start, *end = t + len; t != end; ++t) {
      if (t->kind == TokenKind::bad || (t->flags & kUnsure) != 0) report_unsure(*t, s);
    }
    done += len;
  }
  // Only the last few are ever shown.
  for (size_t k = n > 4 ? n - 4 : 0; k < n; ++k)
    history_push(c, queue_at(in, k));
  queue_pop(in, n);
}

// Whether two tokens may stand at the same place of both streams: the same
// text, or literals of one kind (whose text the rules may have changed).
bool may_meet(const Token& a, const Token& b) {
  return is_literal(a) ? a.kind == b.kind : same_text(a, b);
}

// What a token brings to the key of a run of tokens: its text, or only its
// kind for a literal.
inline uint64_t token_key(const Token& t) {
  const uint64_t text = is_literal(t) ? 0 : t.digest ^ (t.length << 8);
  return (text ^ static_cast<uint64_t>(t.kind)) * 0xff51afd7ed558ccdull;
}

// The keys of runs of `k` tokens: a rolling sum, each token weighed by its
// place in the run.
constexpr uint64_t kRunBase = 0x100000001b3ull;

constexpr size_t kKeyMask = kQueueCapacity - 1;

// Keys the tokens of `q` up to `end`, past those already keyed.
void key_tokens(KeyedTokens& keys, TokenQueue& q, size_t end) {
  for (; keys.keyed < end; ++keys.keyed)
    keys.token[(keys.front + keys.keyed) & kKeyMask] = token_key(queue_at(q, keys.keyed));
}

// Keys the runs of `k` tokens that lie within the first `end` tokens,
// past those already keyed; `top` is kRunBase^(k-1).
void key_runs(KeyedTokens& keys, size_t end, size_t k, uint64_t top) {
  if (keys.runs + k > end) return;
  const uint64_t* token = keys.token;
  const uint64_t front = keys.front;
  auto at = [&](size_t i) { return token[(front + i) & kKeyMask]; };
  uint64_t key = 0;
  for (size_t j = 0; j < k; ++j)
    key = key * kRunBase + at(keys.runs + j);
  for (size_t a = keys.runs;; ++a) {
    keys.run[(front + a) & kKeyMask] = key;
    if (a + k == end) break;
    key = (key - at(a) * top) * kRunBase + at(a + k);
  }
  keys.runs = end - k + 1;
}

// A run key's bit in the index's filter: other bits of it than its slot's.
inline size_t filter_bit(uint64_t key) {
  return static_cast<size_t>(key >> 48) % (64 * kFilterWords);
}

// The tokens at the front are taken: their keys are no longer held.
void forget_keys(KeyedTokens& keys, size_t n) {
  keys.front += n;
  keys.keyed = keys.keyed > n ? keys.keyed - n : 0;
  keys.runs = keys.runs > n ? keys.runs - n : 0;
}

// Takes `n` tokens of the input and `m` of the output.
void take(Comparison& c, TokenQueue& in, TokenQueue& out, size_t n, size_t m, PlaceSink& s) {
  pass_input(c, in, n, s);
  queue_pop(out, m);
  forget_keys(c.in_keys, n);
  forget_keys(c.out_keys, m);
}

// Finds the nearest (di, dj) where `k` tokens in a row agree, among the
// first `reach` tokens of each queue; false when none does. Goes on from
// what the look's earlier calls (with a smaller reach) indexed, and from
// what earlier looks keyed.
bool find_meeting_within(Comparison& c, TokenQueue& in, TokenQueue& out, size_t k, size_t reach,
                         size_t& di, size_t& dj) {
  const size_t in_end = in.count < reach ? in.count : reach;
  const size_t out_end = out.count < reach ? out.count : reach;
  if (in_end < k || out_end < k) return false;
  constexpr size_t slots = 2 * kQueueCapacity;
  uint64_t top = 1;  // kRunBase^(k-1)
  for (size_t j = 1; j < k; ++j)
    top *= kRunBase;
  if (k != c.run_length) {
    c.run_length = k;
    c.in_keys.runs = c.out_keys.runs = 0;
  }
  key_tokens(c.in_keys, in, in_end);
  key_tokens(c.out_keys, out, out_end);
  key_runs(c.in_keys, in_end, k, top);
  key_runs(c.out_keys, out_end, k, top);
  // Each key's first run in the input; runs at or past c.indexed are new.
  const uint64_t* in_runs = c.in_keys.run;
  const uint64_t in_front = c.in_keys.front;
  for (size_t a = c.indexed; a + k <= in_end; ++a) {
    const uint64_t key = in_runs[(in_front + a) & kKeyMask];
    size_t h = (key ^ (key >> 32)) % slots;
    while (c.stamps[h] == c.look && c.keys[h] != key)
      h = (h + 1) % slots;
    c.present[filter_bit(key) / 64] |= uint64_t{1} << (filter_bit(key) % 64);
    if (c.stamps[h] != c.look) {
      c.stamps[h] = c.look;
      c.keys[h] = key;
      c.spots[h] = static_cast<uint32_t>(a);
    }
  }
  if (c.indexed < in_end - k + 1) c.indexed = in_end - k + 1;
  bool found = false;
  size_t best = ~size_t{0};
  const uint64_t* out_runs = c.out_keys.run;
  const uint64_t out_front = c.out_keys.front;
  for (size_t b = 0; b + k <= out_end && b < best; ++b) {
    const uint64_t key = out_runs[(out_front + b) & kKeyMask];
    if ((c.present[filter_bit(key) / 64] >> (filter_bit(key) % 64) & 1) == 0) continue;
    size_t h = (key ^ (key >> 32)) % slots;
    while (c.stamps[h] == c.look && c.keys[h] != key)
      h = (h + 1) % slots;
    if (c.stamps[h] != c.look) continue;
    const size_t a = c.spots[h];
    bool all = true;
    for (size_t j = 0; j < k && all; ++j)
      all = may_meet(queue_at(in, a + j), queue_at(out, b + j));
    if (all && a + b < best) {
      best = a + b;
      di = a;
      dj = b;
      found = true;
    }
  }
  return found;
}

// As find_meeting_within, looking first among fewer tokens: a meeting found
// there with di + dj + k <= the tokens looked at is the nearest of all (any
// nearer one lies inside too), and most are near.
bool find_meeting(Comparison& c, TokenQueue& in, TokenQueue& out, size_t k, size_t reach,
                  size_t& di, size_t& dj) {
  if (++c.look == 0) {
    std::memset(c.stamps, 0, sizeof c.stamps);
    c.look = 1;
  }
  c.indexed = 0;
  std::memset(c.present, 0, sizeof c.present);
  for (size_t r = reach < 512 ? reach : 512;; r *= 2) {
    if (r >= reach) return find_meeting_within(c, in, out, k, reach, di, dj);
    const bool found = find_meeting_within(c, in, out, k, r, di, dj);
    if (found && di + dj + k <= r) return true;
    // Neither queue holds more than was looked at: no more to find.
    if (in.count <= r && out.count <= r) return found;
  }
}

}  // namespace

void report_text_after_ctrl_z(PlaceSink& s, uint64_t line, uint64_t column) {
  Token at{};
  at.line = line;
  at.column = column;
  if (!begin_line(s, at, Cause::changed)) return;
  put(s, "a Ctrl-Z ends the text here: what follows it would go\n");
}

void flush_places(PlaceSink& s) {
  size_t done = 0;
  while (done < s.used && !s.failed) {
    const ssize_t n = ::write(s.fd, s.buffer + done, s.used - done);
    if (n <= 0) {
      s.failed = true;
      break;
    }
    done += static_cast<size_t>(n);
  }
  s.used = 0;
}

void start_comparison(Comparison& c, bool script) {
  // The index's stamps start clear, once: each look after counts on from
  // the last.
  if (c.look == 0) std::memset(c.stamps, 0, sizeof c.stamps);
  c.in_step = true;
  c.agreed = kSettled;
  c.skip = 0;
  c.misses = 0;
  c.script = script;
  c.history_len = 0;
  c.in_keys.front = c.out_keys.front = 0;
  c.in_keys.keyed = c.out_keys.keyed = c.in_keys.runs = c.out_keys.runs = 0;
}

void compare_tokens(Comparison& c, TokenQueue& in, TokenQueue& out, PlaceSink& s) {
  for (;;) {
    if (c.in_step) {
      const size_t both = in.count < out.count ? in.count : out.count;
      size_t alike = 0;
      while (alike < both && same_token(queue_at(in, alike), queue_at(out, alike)))
        ++alike;
      take(c, in, out, alike, alike, s);
      c.agreed = c.agreed + alike < kSettled ? c.agreed + alike : kSettled;
      if (in.count > 0 && out.count > 0 && c.agreed < kSettled &&
          !same_text(queue_at(in, 0), queue_at(out, 0))) {
        c.in_step = false;  // the place before is not over yet
      } else if (in.count > 0 && out.count > 0) {
        // A line may show the token after the front: wait for it.
        if (in.count < 2 && !in.ended) return;
        report(c, in, out, s);
        if (same_text(queue_at(in, 0), queue_at(out, 0))) {
          // Only what stands before them differs: still in step.
          take(c, in, out, 1, 1, s);
          continue;
        }
        c.in_step = false;
        c.near_looked = false;
      } else if (in.count > 0 && out.ended) {
        // The input goes on past the output's end: one place, however
        // many of its tokens have come yet.
        if (c.agreed >= kSettled) report(c, in, out, s);
        c.agreed = 0;
        take(c, in, out, in.count, 0, s);
        return;
      } else if (out.count > 0 && in.ended) {
        take(c, in, out, 0, out.count, s);  // text the output gained at its end
        return;
      } else {
        return;
      }
    }
    // Out of step. Most often one token stands for one (a literal
    // changed), which the next tokens show; otherwise wait for enough
    // tokens on both sides and look for where they meet again.
    // Each step below waits for the tokens it looks at, or for the end, so
    // that what it decides does not depend on how many have come.
    if ((in.count <= kMeet && !in.ended) || (out.count <= kMeet && !out.ended)) return;
    size_t k = kMeet;
    size_t di = 0;
    size_t dj = 0;
    bool met = in.count > kMeet && out.count > kMeet;
    for (size_t j = 1; j <= kMeet && met; ++j)
      met = may_meet(queue_at(in, j), queue_at(out, j));
    if (!met && c.skip > 0 && !(in.ended && out.ended)) {
      // Still passing what a look that found nothing left behind, up to
      // half a queue on each side at a time.
      const size_t want = c.skip < kQueueCapacity / 2 ? c.skip : kQueueCapacity / 2;
      if ((in.count / 2 < want && !in.ended) || (out.count / 2 < want && !out.ended)) return;
      const size_t n = want < in.count / 2 ? want : in.count / 2;
      const size_t m = want < out.count / 2 ? want : out.count / 2;
      if (n > 0 || m > 0) {
        take(c, in, out, n, m, s);
        c.skip -= n > m ? n : m;
        return;
      }
    }
    if (met) {
      di = dj = 1;
    } else if (!c.near_looked && (in.count >= kNear || in.ended) &&
               (out.count >= kNear || out.ended) &&
               (c.near_looked = true, find_meeting(c, in, out, kMeet, kNear, di, dj))) {
      met = true;  // near, once: most places are a few tokens long
    } else {
      const bool in_ready = in.ended || queue_full(in);
      const bool out_ready = out.ended || queue_full(out);
      if (!(in_ready && out_ready)) return;
      if (in.ended || out.ended) {
        k = in.count < k ? in.count : k;
        k = out.count < k ? out.count : k;
      }
      met = k > 0 && find_meeting(c, in, out, k, kQueueCapacity, di, dj);
    }
    if (met) {
      c.misses = 0;
      c.skip = 0;
      // As many tokens on each side (literals changed) leaves the lexers in
      // step: the first pair goes, and the others are compared as usual.
      const bool swap = di == dj;
      // Near the end, fewer tokens meet: only tails that pair off whole
      // are in step.
      bool settled = swap && k == kMeet;
      if (swap && k < kMeet && in.count == out.count) {
        settled = true;
        for (size_t j = di; j < in.count && settled; ++j) {
          settled = may_meet(queue_at(in, j), queue_at(out, j));
        }
      }
      take(c, in, out, swap ? 1 : di, swap ? 1 : dj, s);
      c.in_step = true;
      c.agreed = settled ? kSettled : 0;
      continue;
    }
    if (in.ended && out.ended) {
      take(c, in, out, in.count, out.count, s);
      return;
    }
    // Nothing shared in sight: drop half of what is held and look again,
    // later each time it finds nothing.
    take(c, in, out, in.count / 2, out.count / 2, s);
    if (c.misses < 4) ++c.misses;
    c.skip = (uint64_t{1} << c.misses) * (kQueueCapacity / 4);
    return;
  }
}
