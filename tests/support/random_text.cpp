/*
 * Builds random test input from weighted steps, each of which appends something to the text.
 * random_text rolls for a step until the text is long enough; the piece-list form and
 * random_kernel_bytes are built on it. All choices come from the caller's generator, so the same
 * seed gives the same text.
 */
#include "support/random_text.h"

#include <utility>

TextStep one_of(unsigned weight, std::vector<std::string> pieces) {
  return {weight, [pieces = std::move(pieces)](std::mt19937& rng, std::string& text) {
            // Needs at least one piece, or the remainder divides by zero.
            text += pieces[rng() % pieces.size()];
          }};
}

TextStep run_of(unsigned weight, char byte, size_t min_len, size_t max_len) {
  return {weight, [=](std::mt19937& rng, std::string& text) {
            // Byte 0 asks for a random letter, drawn once, so the whole run repeats the same one.
            const char c = byte != 0 ? byte : static_cast<char>('a' + rng() % 26);
            // Both ends are included: 2 to 5 gives 2 + rng() % 4. max_len must not be below
            // min_len.
            text.append(min_len + rng() % (max_len - min_len + 1), c);
          }};
}

std::string random_text(std::mt19937& rng, size_t len, const std::vector<TextStep>& steps) {
  unsigned total = 0;
  for (const TextStep& step : steps)
    total += step.weight;
  std::string text;
  // Steps are never cut short, so the text may pass len: at length 3 of 4, adding "url(" gives 7.
  while (text.size() < len) {
    // Walks the weights until the roll falls inside one. With weights 2, 2 and 12, a roll of 5
    // becomes 3, then 1, and picks the third step. The weights must not add up to 0.
    unsigned roll = static_cast<unsigned>(rng() % total);
    for (const TextStep& step : steps) {
      if (roll < step.weight) {
        step.append(rng, text);
        break;
      }
      roll -= step.weight;
    }
  }
  return text;
}

std::string random_text(std::mt19937& rng, size_t len, const std::vector<std::string>& pieces) {
  return random_text(rng, len, {one_of(1, pieces)});
}

std::vector<unsigned char> random_kernel_bytes(std::mt19937& rng, size_t n) {
  const TextStep any_byte = {
      2, [](std::mt19937& r, std::string& text) { text += static_cast<char>(r() % 256); }};
  // Each step here appends exactly one byte, so the result has exactly n bytes.
  const std::string text =
      random_text(rng, n,
                  {one_of(2, {"\n", "\r", "\x1a", "\t", " ", std::string(1, '\0'), "\xff", "a"}),
                   any_byte, run_of(12, 'x', 1, 1)});
  return std::vector<unsigned char>(text.begin(), text.end());
}
