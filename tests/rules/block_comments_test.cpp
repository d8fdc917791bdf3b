/*
 * Checks block comment removal on whole texts, then on texts cut into chunks. Each test walks a
 * table of inputs and expected outputs; the chunked one calls the remover once per chunk and joins
 * what comes out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/block_comments.h"
#include "support/rule_helpers.h"

namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(RemoveBlockComments, WholeText) {
  const Case cases[] = {
      {"comment removed", "a/* x */b", "ab"},
      {"preserved comment kept", "/*! keep */x", "/*! keep */x"},
      {"opens and closes at once", "a/*/b", "ab"},
      {"empty comment", "a/**/b", "ab"},
      {"byte after the close is copied unexamined", "/*a*//*b*/c", "/*b*/c"},
      {"comment inside a preserved one", "/*! a /* b */ c */ d", "/*! a  c */ d"},
      {"close outside a comment is text", "*/ outside", "*/ outside"},
      {"unclosed comment runs to the end", "a /* b", "a "},
      {"slash star at the very end", "a/*", "a"},
      {"slash at the very end", "a/", "a/"},
      {"stars inside", "x/* ** ***/y", "xy"},
      {"close then star slash", "/*a*/*/", "*/"},
      {"division", "a/b/c", "a/b/c"},
      {"zero byte is data", std::string("a\0/*\0*/\0", 8), std::string("a\0\0", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped(remove_block_comments_text(c.input)), escaped(c.expected));
  }
}

// The state carries a comment across chunks: the rewrite sees these as
// separate reads.
TEST(RemoveBlockComments, AcrossChunks) {
  const std::vector<Case> cases = {
      {"comment over two chunks", "a /* b|c */ d", "a | d"},
      {"chunk ending with the close", "a/* b */|c", "a|c"},
      {"preserved comment losing its close", "/*! a /* b|*/ d", "/*! a | d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must outlive the chunk loop but not the case, or an unclosed comment would run into the next
    // case.
    BlockCommentState state;
    std::string out;
    size_t start = 0;
    std::string input = c.input;
    for (;;) {
      const size_t bar = input.find('|', start);
      // With no bar left the length is npos, so substr takes the rest.
      const std::string chunk = input.substr(start, bar == std::string::npos ? bar : bar - start);
      std::string piece(chunk.size() + 2, '\0');
      piece.resize(
          remove_block_comments(state, reinterpret_cast<const unsigned char*>(chunk.data()),
                                chunk.size(), reinterpret_cast<unsigned char*>(piece.data())));
      out += piece;
      if (bar == std::string::npos) break;
      // Putting the bar back lets the expected text show which chunk gave which bytes.
      out += '|';
      start = bar + 1;
    }
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
