#pragma once

#include <cstddef>

#include "check/check_token.h"

// A fixed ring of tokens between a lexer and the comparison: what the
// comparison has not yet matched, never more than its capacity, so memory
// does not grow with the file.
inline constexpr size_t kQueueCapacity = 8192;

struct TokenQueue {
  Token storage[kQueueCapacity];
  // The ring: its own storage, or a larger one that a lexer fills ahead of
  // what the comparison is shown (a power of two long: `mask` is its length
  // less one). Never copied.
  Token* items = storage;
  size_t mask = kQueueCapacity - 1;
  size_t limit = kQueueCapacity;  // the most it holds
  size_t head = 0;
  size_t count = 0;
  bool ended = false;  // the lexer has given its last token

  TokenQueue() = default;
  TokenQueue(const TokenQueue&) = delete;
  TokenQueue& operator=(const TokenQueue&) = delete;
};

inline bool queue_full(const TokenQueue& q) {
  return q.count == q.limit;
}
inline Token& queue_at(TokenQueue& q, size_t i) {
  return q.items[(q.head + i) & q.mask];
}
// The slot the next token goes in, where a lexer may build it in place.
inline Token& queue_next(TokenQueue& q) {
  return q.items[(q.head + q.count) & q.mask];
}
inline Token& queue_push(TokenQueue& q) {
  Token& t = q.items[(q.head + q.count) & q.mask];
  ++q.count;
  return t;
}
inline void queue_pop(TokenQueue& q, size_t n) {
  q.head = (q.head + n) & q.mask;
  q.count -= n;
}
