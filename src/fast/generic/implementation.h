#pragma once

// The implementation for one vector type: every kernel and pass loop of
// fast/generic/, compiled once per instruction set by the file that
// includes this with its vector type (see x86/avx2.cpp).
#include "fast/generic/chunk_rules.h"
#include "fast/generic/pass_one_plain.h"
#include "fast/generic/pass_two_plain.h"
#include "fast/generic/scans.h"
#include "fast/implementation.h"

namespace {

template <class Vec>
constexpr Implementation make_implementation(const char* name) {
  return Implementation{
      name,
      true,
      find_text_mode_byte_fast<Vec>,
      turn_to_spaces_fast<Vec>,
      find_byte_pair<Vec>,
      apply_space_rules_fast<Vec>,
      pass_one_chunk_fast<Vec>,
      pass_one_plain<Vec>,
      pass_two_chunk_fast<Vec>,
      pass_two_plain<Vec>,
  };
}

}  // namespace
