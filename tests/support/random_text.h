#pragma once

// Random text for the tests that hold one way of running the rules to
// another: text made of the markers, schemes, breaks and runs that the rules
// and their fast paths look at, so that every cut and every vector edge
// lands next to something that matters.
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

// One kind of step of random_text: it appends something to the text, and is
// taken `weight` times in the sum of the steps' weights.
struct TextStep {
  unsigned weight;
  std::function<void(std::mt19937& rng, std::string& text)> append;
};

// A step that appends one of `pieces`, each as likely as the others.
TextStep one_of(unsigned weight, std::vector<std::string> pieces);

// A step that appends min_len to max_len copies of `byte`; of one random
// lower-case letter when `byte` is 0.
TextStep run_of(unsigned weight, char byte, size_t min_len, size_t max_len);

// Steps taken at random until the text holds at least `len` bytes.
std::string random_text(std::mt19937& rng, size_t len, const std::vector<TextStep>& steps);

// Only one of `pieces` at each step.
std::string random_text(std::mt19937& rng, size_t len, const std::vector<std::string>& pieces);

// Bytes for the kernels' tests: mostly one plain byte, with the bytes the
// kernels look for and bytes of every value mixed in.
std::vector<unsigned char> random_kernel_bytes(std::mt19937& rng, size_t n);
