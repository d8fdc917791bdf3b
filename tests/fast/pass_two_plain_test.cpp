// Pass two's one loop over raw buffered text (fast/generic/pass_two_plain.h),
// on every fast implementation, against the reference rules run on the whole
// text read in text mode. The driver cuts the raw bytes where a reader's
// buffer might end, gives each call no more room than it asks for, and takes
// each byte the loop leaves to the reader through pass_two_chunk, as the
// rewrite does.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fast/implementation.h"
#include "support/random_text.h"
#include "support/reference_model.h"
#include "support/rule_helpers.h"

namespace {

const unsigned char* bytes_of(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Runs pass two over `raw` as the rewrite would: pass_two_plain over pieces
// of random length, with room to spare or just enough, and each byte it
// stops at through pass_two_chunk in text mode. Checks each call's contract
// on the way.
std::string run_plain(const std::string& raw, FileKind kind, const Implementation& impl,
                      std::mt19937& rng, size_t max_piece) {
  PassTwoState state;
  std::string result;
  unsigned char work[8];
  unsigned char one[8];
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t piece = 1 + rng() % max_piece;
    if (piece > raw.size() - pos) piece = raw.size() - pos;
    // The piece and the room each in a buffer of their own size, so that
    // going past either shows under the address sanitizer.
    const std::vector<unsigned char> src(raw.begin() + pos, raw.begin() + pos + piece);
    const size_t plenty = 2 * piece + 512;
    const size_t room = rng() % 2 == 0 ? plenty : kPassTwoPlainMinRoom + rng() % plenty;
    auto dst = std::make_unique<unsigned char[]>(room);
    size_t taken = 0;
    const size_t n = impl.pass_two_plain(state, src.data(), piece, dst.get(), room, kind, taken);
    EXPECT_LE(n, room);
    result.append(reinterpret_cast<const char*>(dst.get()), n);
    pos += taken;
    if (taken == piece) continue;
    // It stopped early: for want of room, or at a byte the reader must see
    // (Ctrl-Z, or a CR whose next byte is not in the piece).
    const unsigned char c = static_cast<unsigned char>(raw[pos]);
    const bool for_reader = c == 26 || (c == '\r' && taken + 1 == piece);
    if (!for_reader && !(taken > 0 && room < plenty)) {
      ADD_FAILURE() << "stopped at " << pos;
      return result;
    }
    if (!for_reader) continue;
    if (c == 26) break;
    // The reader's part: a CR, alone or with the LF after it, in text mode.
    one[0] = '\r';
    if (pos + 1 < raw.size() && raw[pos + 1] == '\n') {
      one[0] = '\n';
      ++pos;
    }
    ++pos;
    const size_t len = impl.pass_two_chunk(state, one, 1, work, one, kind);
    result += model::write_in_text_mode(std::string(reinterpret_cast<const char*>(one), len));
  }
  const size_t n = finish_pass_two(state, work, one, kind);
  result.append(reinterpret_cast<const char*>(one), n);
  return result;
}

void expect_like_the_rules(const std::string& raw, std::mt19937& rng, size_t max_piece,
                           const std::string& what) {
  const std::string text = model::read_in_text_mode(raw);
  for (FileKind kind : {FileKind::css, FileKind::js}) {
    const std::string want = model::write_in_text_mode(pass_two_text(text, kind, text.size() + 2));
    for (const Implementation* impl : implementations(true)) {
      const std::string got = run_plain(raw, kind, *impl, rng, max_piece);
      ASSERT_EQ(escaped(got), escaped(want)) << what << ", " << impl->name << ", kind " << int(kind)
                                             << ", input " << escaped(raw.substr(0, 400));
    }
  }
}

// Text built from the pieces that decide comments and spaces, long plain
// runs that fill whole vectors, long space runs, and comments holding line
// breaks.
std::string hostile_text(std::mt19937& rng, size_t len) {
  // A long comment, with line breaks, spaces and stars in it.
  const TextStep long_comment = {1, [](std::mt19937& r, std::string& text) {
                                   text += "/*";
                                   const size_t n = r() % 300;
                                   for (size_t i = 0; i < n; ++i)
                                     text += " x*\r\n/"[r() % 6 == 5 ? r() % 5 : 1];
                                   text += "*/";
                                 }};
  return random_text(
      rng, len,
      {run_of(1, 0, 1, 200), run_of(1, ' ', 1, 150), long_comment,
       one_of(13, {"/*",    "*/",        "/*!",         "/*/",         "*//*",        "/**/",
                   "/***/", "/",         "*",           "!",           " ",           "  ",
                   "   ",   "{",         "\n\n",        "\r\r\n",      " \n ",        "\n;",
                   "; \n",  "\r \n",     "/*!\n*/\n",   "}",           ";",           ":",
                   ",",     "(",         ")",           "=",           "<",           ">",
                   "+",     "\n",        "\r",          "\r\n",        "/*\r\n*/",    "/*\n*/",
                   "*\r/",  " /* c */ ", "; /* c */ }", "a  /*x*/  ;", "/*a*/ /*b*/", "*/ ",
                   " /*",   "/*!x*/",    "/*\r",        "\r\n*/"})});
}

TEST(PassTwoPlain, RandomHostileTextMatchesTheRules) {
  std::mt19937 rng(29);
  for (int round = 0; round < 300; ++round) {
    std::string raw = hostile_text(rng, 1 + rng() % (round % 10 == 9 ? 20000 : 1500));
    if (round % 25 == 24) raw[rng() % raw.size()] = '\x1a';
    const size_t max_piece = round % 3 == 0 ? 70 : round % 3 == 1 ? 600 : raw.size();
    expect_like_the_rules(raw, rng, max_piece, "round " + std::to_string(round));
  }
}

TEST(PassTwoPlain, MarkersAtEveryOffsetAcrossVectorsAndBlocks) {
  // Each marker at every offset around the vector widths and the end of the
  // loop's 4 KiB block, in text that is otherwise plain, with and without a
  // space run before it.
  static const char* const kMarkers[] = {
      "/*c*/;",
      "*//*",
      "/*/x",
      "/*!k*/",
      "/**/ ",
      " /* */ ;",
      "/*\r\n*/ x",
      "x*/ ;",
      " \r\n",
      "/*",
      "/",
      "/*\x1a*/x",
      "/* *\x1a/ */x",
      "\n",
      " \n ;",
      "\r\r\n",
      "*/\r\n",
      "/*\n",
      "/*!\r\n\n*/",
      // What follows a comment's end: a byte the reader or the writer has
      // a say in, or another comment.
      "/*c*/\r\n",
      "/*c*/\n",
      "/*c*/\r",
      "/*c*/\x1a",
      "/**//**/",
      "/*c*//*!k*/",
  };
  std::mt19937 rng(5);
  for (const char* marker : kMarkers) {
    for (size_t at : {size_t{0}, size_t{60}, size_t{4030}}) {
      for (size_t k = at; k < at + 140; ++k) {
        for (const char* before : {"", "    "}) {
          std::string raw(k, 'q');
          raw += before;
          raw += marker;
          raw.append(150, 'w');
          raw += " ; /* tail */";
          expect_like_the_rules(raw, rng, raw.size(),
                                std::string("marker ") + escaped(marker) + " at " +
                                    std::to_string(k) + " after \"" + before + "\"");
        }
      }
    }
  }
}

TEST(PassTwoPlain, CommentsAndSpaceRunsCutAtEveryByte) {
  // One text cut in two at every byte: the state carried across the cut
  // must give what the whole text gives. Every byte can be taken (no CR
  // outside a comment), and each LF alone comes out as CR LF.
  const std::string raw =
      "a  /* one */  ;  b /*! keep */ c/*/d*/ e*//*f*/ g  /**/  {  h  }/*\r\n x */  ,  "
      "(i)  /*** / ***/ j  =  k \n m \n\n/*!\n*/\n/*\n*/\n " +
      std::string(130, ' ') + "/*" + std::string(70, '*') + "/ l;";
  std::mt19937 rng(3);
  for (size_t cut = 1; cut < raw.size(); ++cut) {
    for (FileKind kind : {FileKind::css, FileKind::js}) {
      const std::string want = model::write_in_text_mode(
          pass_two_text(model::read_in_text_mode(raw), kind, raw.size() + 2));
      for (const Implementation* impl : implementations(true)) {
        PassTwoState state;
        std::string got;
        size_t pos = 0;
        for (size_t end : {cut, raw.size()}) {
          while (pos < end) {
            std::vector<unsigned char> dst(2 * (end - pos) + kPassTwoPlainMinRoom);
            size_t taken = 0;
            const size_t n = impl->pass_two_plain(state, bytes_of(raw) + pos, end - pos, dst.data(),
                                                  dst.size(), kind, taken);
            got.append(reinterpret_cast<const char*>(dst.data()), n);
            pos += taken;
            if (taken == 0) break;
          }
          ASSERT_EQ(pos, end) << "cut " << cut << ": stopped at a byte it can take";
        }
        unsigned char work[8];
        unsigned char tail[8];
        got.append(reinterpret_cast<const char*>(tail), finish_pass_two(state, work, tail, kind));
        ASSERT_EQ(escaped(got), escaped(want)) << "cut " << cut << ", " << impl->name;
      }
    }
  }
}

}  // namespace
