#pragma once

#include <cstddef>
#include <cstdint>

#include "check/token_queue.h"

// The comparison of the input's tokens with the output's: where they
// differ is a place, reported at its position in the input, and the two
// streams are then aligned again on the next run of tokens they share.

// Why a place changes what the file means; each has its own line form.
enum class Cause : unsigned char {
  cut,             // a "//" inside a literal cuts the rest of the line
  opener,          // a "/*" inside a literal opens a comment
  literal_break,   // a line break inside a literal goes
  literal_space,   // spaces inside a literal go
  statement_end,   // a line break that ends a statement goes
  selector_space,  // a space that is a combinator in a selector goes
  changed,         // tokens join, split or vanish
  unsure,          // the lexer cannot tell what the input holds there
  count_,
};

inline constexpr size_t kLinesPerCause = 5;

// Where the lines go: stdout through a buffer, each line headed by the
// file's name.
struct PlaceSink {
  int fd = 1;
  const char* name = "";
  size_t shown[static_cast<size_t>(Cause::count_)] = {};
  uint64_t places = 0;
  uint64_t more = 0;  // places not shown, past kLinesPerCause of their cause
  char buffer[8192];
  size_t used = 0;
  bool failed = false;  // a write to stdout failed
};

// Writes what is buffered.
void flush_places(PlaceSink& sink);

// Reports that the text after a Ctrl-Z at `line`, `column` would go: pare
// reads no further.
void report_text_after_ctrl_z(PlaceSink& sink, uint64_t line, uint64_t column);

// The keys of a queue's front tokens, and of the runs they start.
struct KeyedTokens {
  uint64_t token[kQueueCapacity];
  uint64_t run[kQueueCapacity];
  uint64_t front = 0;  // tokens taken from the queue since the file's start
  size_t keyed = 0;    // tokens from the front with their key
  size_t runs = 0;     // runs from the front with theirs
};

inline constexpr size_t kFilterWords = 1024;

// One file's comparison.
struct Comparison {
  bool in_step = true;  // the two streams agree up to their fronts
  bool script = false;
  // Tokens the streams have agreed on since they last met again: a new
  // difference soon after a meeting is the same place going on (the
  // result's lexer may still read its text otherwise), not a new one.
  uint64_t agreed = 0;
  // Where the result stays unreadable (a cut line turns the rest into one
  // long string), looking again at every step costs more than the lexers:
  // each look that finds nothing doubles the tokens passed before the next.
  uint64_t skip = 0;
  unsigned misses = 0;
  bool near_looked = false;  // the first, short look for this place is done
  Token history[4];          // the input's last tokens matched or passed, newest last
  size_t history_len = 0;
  // K-gram index of the input's queue, for finding where the streams meet again.
  uint64_t keys[2 * kQueueCapacity];
  uint32_t spots[2 * kQueueCapacity];
  uint32_t stamps[2 * kQueueCapacity];  // a slot is filled where it holds `look`
  uint32_t look = 0;                    // counts the looks, so none need clear the index
  // A bit for each key in the index, this look, by a part of the key: far
  // smaller than the index, it stays in the nearest cache, and most runs
  // of the output looked for where the streams part have no bit.
  uint64_t present[kFilterWords];
  size_t indexed = 0;  // runs of the input in the index, this look
  // Each token's part of a run's key, and the key of the run it starts,
  // kept from one look to the next while the token is held: the looks
  // that follow one another where the streams part see mostly the same
  // tokens. Slot (front + i) % kQueueCapacity has the front's i-th.
  KeyedTokens in_keys;
  KeyedTokens out_keys;
  size_t run_length = 0;  // of the runs keyed
};

void start_comparison(Comparison& c, bool script);

// Compares what both queues hold, reporting places to `sink`, and takes
// from the queues what it is done with. It returns when it needs more
// tokens than a queue holds: a full queue or its lexer's end is always
// enough. What it reports depends only on the two streams of tokens, not
// on how many of them have come at each call.
void compare_tokens(Comparison& c, TokenQueue& in, TokenQueue& out, PlaceSink& sink);
