/*
 * Pins the order of the implementation list, reference first and active last, and what the active
 * one must offer on x86-64 and little-endian AArch64.
 */
#include "fast/implementation.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/rule_helpers.h"

namespace {

TEST(Implementations, TheReferenceFirstTheFastestActive) {
  const std::vector<const Implementation*> all = implementations();
  // Fatal, because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(all.empty());
  // Compares addresses, so an equal copy would fail.
  EXPECT_EQ(all.front(), &reference_implementation());
  EXPECT_EQ(all.back(), &active_implementation());
#if defined(__x86_64__)
  EXPECT_TRUE(active_implementation().takes_plain_text) << "SSE2 is part of every x86-64";
#elif defined(__aarch64__) && defined(__AARCH64EL__)
  EXPECT_STREQ(active_implementation().name, "neon") << "NEON is part of every AArch64";
#endif
}

}  // namespace
