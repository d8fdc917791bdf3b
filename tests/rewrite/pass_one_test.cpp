// Pass one from file to file (run_pass_one) on every implementation: the
// fast ones pass plain text straight from the reader to the writer
// (pass_one_plain), and must write the bytes the reference writes chunk by
// chunk, wherever the reader's buffer and chunk limit fall.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rewrite/pass_one.h"
#include "support/memory_files.h"
#include "support/random_text.h"
#include "support/rule_helpers.h"
#include "support/scheme_pieces.h"

namespace {

std::string pass_one_of(const std::string& content, FileKind kind, const Implementation& impl) {
  const int in = memory_file("pass-one-in", content);
  const int temp = memory_file("pass-one-temp");
  auto buffers = std::make_unique<RewriteBuffers>();
  EXPECT_EQ(run_pass_one(in, temp, kind, *buffers, impl).failure, Failure::none);
  std::string out = file_bytes(temp);
  close(in);
  close(temp);
  return out;
}

void expect_paths_agree(const std::string& content, const std::string& what) {
  for (FileKind kind : {FileKind::css, FileKind::js}) {
    const std::string want = pass_one_of(content, kind, reference_implementation());
    for (const Implementation* impl : implementations(true)) {
      ASSERT_TRUE(same_bytes(pass_one_of(content, kind, *impl), want))
          << what << ", " << impl->name;
    }
  }
}

// Mostly plain lines (tabs, CR LF and LF ends, long runs) with everything
// that stops the plain path mixed in.
std::string random_file(std::mt19937& rng, size_t len) {
  return random_text(
      rng, len,
      {run_of(40, 0, 1, 90), one_of(15, {"\r\n", "\n"}), run_of(8, '\t', 1, 8),
       run_of(7, ' ', 1, 8), run_of(2, 'p', 1000, 70999),  // lines past the chunk limit
       one_of(8, {"/", "*", "//", "/*!", "*/", "/*", "\r", "\r\r", "http://", "tg://ms", "\x1a",
                  "x//y", "\t"}),
       one_of(20, {"a { b: c; }"})});
}

TEST(PassOnePaths, RandomFilesMatchTheReference) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    std::string content = random_file(rng, 1000 + round * 13000);
    // Ctrl-Z ends the input; keep most files whole.
    if (round % 5 != 0) {
      for (char& c : content) {
        if (c == '\x1a') c = 'z';
      }
    }
    expect_paths_agree(content, "round " + std::to_string(round));
  }
}

TEST(PassOnePaths, MarkersAroundTheChunkLimitOfALongLine) {
  // The plain path takes the start of a long line; the chunk that the reader
  // cuts after it must end where it would have, so that a marker split by
  // the limit stays split.
  const size_t limit = 65517;
  for (const char* marker : {"/*!", "*/", "//", "http://x", "\r\n", "\r"}) {
    for (size_t line_start : {size_t{0}, size_t{5}, size_t{100}}) {
      for (size_t back = 0; back <= 4; ++back) {
        for (size_t chunks_before : {size_t{1}, size_t{2}}) {
          const std::string content = std::string(line_start, 'a') + "\n" +
                                      std::string(chunks_before * limit - back, 'x') + marker +
                                      "\tyy\n/*! keep\nz\n*/\n";
          expect_paths_agree(content,
                             std::string("marker ") + marker + " back " + std::to_string(back));
        }
      }
    }
  }
}

TEST(PassOnePaths, FirstMarkerOfALineDecides) {
  // "*/" before "/*!" on one line folds its line feed; the plain path must
  // not take the "*/" and leave the "/*!" to decide.
  for (size_t before = 0; before < 70; before += 3) {
    for (size_t between = 0; between < 70; between += 5) {
      const std::string content =
          "x\n" + std::string(before, 'a') + "*/" + std::string(between, 'b') + "/*! c\nd\n*/\ne\n";
      expect_paths_agree(
          content, "before " + std::to_string(before) + " between " + std::to_string(between));
    }
  }
}

TEST(PassOnePaths, SchemesInPlainText) {
  // The plain path takes the "//" of the schemes both kinds protect outright
  // when the bytes before it are in view; every other "//" (too near the line
  // start or the run start, another scheme, a third slash, a break inside)
  // is the chunk rules' to judge.
  std::vector<std::string> pieces = scheme_pieces();
  for (const ProtectedScheme& s : kProtectedSchemes) {
    const std::string before(s.before);
    const std::string head = before.substr(0, before.size() - 1);
    for (const std::string& near :
         {"s" + before + "//", before + "/", head + "//", head + "\r\n" + ":" + "//",
          before + "\n//", before + "\r//", "x/" + before + "//", before + "//*/",
          "/*!" + before + "//", "*/" + before + "//"}) {
      pieces.push_back(near);
    }
  }
  pieces.push_back("HTTP://");
  const TextStep schemes = one_of(4, pieces);
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    const std::string content =
        random_text(rng, 3000 + static_cast<size_t>(round) * 2000,
                    {run_of(4, 0, 0, 69), one_of(2, {"\n", "\n", "\r\n"}), schemes});
    expect_paths_agree(content, "round " + std::to_string(round));
  }
  for (size_t at = 0; at < 80; ++at) {
    for (const ProtectedScheme& s : kProtectedSchemes) {
      const std::string scheme = std::string(s.before) + "//" + std::string(s.after);
      expect_paths_agree("\n" + std::string(at, 'u') + scheme + "x.y/z\n" + std::string(at, 'v') +
                             scheme + "//" + std::string(100, 'w') + "\n",
                         scheme + " at " + std::to_string(at));
    }
  }
}

TEST(PassOnePaths, CrLfAcrossTheReadBuffer) {
  // The reader's buffer holds 128 KiB: put a CR LF pair, and a lone CR,
  // across its end.
  for (size_t at = kStreamBufferSize - 72; at < kStreamBufferSize + 8; ++at) {
    std::string content(140000, 'q');
    for (size_t i = 50; i < content.size(); i += 61)
      content[i] = '\n';
    content[at] = '\r';
    content[at + 1] = at % 2 ? '\n' : 'r';
    expect_paths_agree(content, "CR at " + std::to_string(at));
  }
}

TEST(PassOnePaths, CloserBeforeAnOpenerOfTheSameChunk) {
  // The plain path takes "*/" and plain "/*". A "*/" it took keeps a later
  // "/*!" of the same reader chunk from keeping line breaks; one that the
  // chunk limit splits, or that lies in the chunk before, does not. Put the
  // "*/" around each chunk limit of a long line and around the end of the
  // reader's 128 KiB buffer, with the "/*!" near and far behind it.
  const size_t limit = 65517;
  const size_t line_start = 3;  // the long line follows "ab\n"
  std::vector<size_t> closers;
  for (size_t edge : {limit, 2 * limit, 131072 - line_start}) {
    for (size_t back : {0, 1, 2, 3, 4, 5, 70, 100, 130})
      closers.push_back(edge - back);
    closers.push_back(edge + 1);
  }
  for (size_t at : closers) {
    const size_t into_next_chunk = limit - (at + 2) % limit + 3;
    for (size_t gap : {size_t{0}, size_t{1}, size_t{30}, size_t{200}, into_next_chunk}) {
      for (const char* opener : {"/*!", "/* x */ /*!"}) {
        std::string line(at, 'x');
        line += "*/" + std::string(gap, 'y') + opener + "\tk\r\nl\n*/\nm\n";
        expect_paths_agree("ab\n" + line, "closer at " + std::to_string(at) + " gap " +
                                              std::to_string(gap) + " opener " + opener);
      }
    }
  }
}

TEST(PassOnePaths, RandomCommentMarkers) {
  // Plain and preserved comments over one and several lines, closers that a
  // "/" or "//" follows, and markers that overlap, in lines of every length.
  const TextStep markers =
      one_of(53, {"/*", "*/", "/*!", "*//", "/*/", "*/*!", "/**/", "//", "*", "/", "!", "\r\n",
                  "\n", "\t", " * ", "/* a */", "http://", "/*! b */"});
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    const std::string content = random_text(
        rng, 2000 + static_cast<size_t>(round) * 9000,
        {run_of(45, 0, 1, 120), run_of(2, 'p', 60000, 71999),  // lines past the chunk limit
         markers});
    expect_paths_agree(content, "round " + std::to_string(round));
  }
}

TEST(PassOnePaths, LineCommentsDroppedByThePlainPath) {
  // The plain path drops a "//" comment that is one whatever surrounds it to
  // the end of its line itself. Put such comments at every offset of a
  // vector, ending in LF, CR LF, a lone CR before the LF, Ctrl-Z or the end
  // of the input, followed by lines that start with another "//" or a scheme
  // (whose judgement needs the line start), and across the end of the
  // reader's buffer.
  static const char* const kEnds[] = {"\n", "\r\n", " \r x\n", "\x1a tail\n", ""};
  static const char* const kNext[] = {"a{}\n",     "//c\n",    "http://h\n", "ab://x\n",
                                      "\tx //y\n", "a:// b\n", "/*! p */\n"};
  for (size_t at = 0; at < 70; ++at) {
    for (const char* end : kEnds) {
      for (const char* next : kNext) {
        const std::string content = std::string(at + 6, 'a') + "//" + std::string(at % 7, 'c') +
                                    end + next + std::string(130, 'z') + "\n";
        expect_paths_agree(content, "comment at " + std::to_string(at));
      }
    }
  }
  std::vector<std::string> befores = {"x:"};
  std::vector<std::string> afters = {"x"};
  for (const ProtectedScheme& s : kProtectedSchemes) {
    befores.emplace_back(s.before);
    afters.emplace_back(s.after);
  }
  for (const std::string& before : befores) {
    for (const std::string& after : afters) {
      expect_paths_agree(
          std::string(90, 'b') + before + "//" + after + "\n" + std::string(100, 'd') + "\n",
          before + "//" + after);
    }
  }
  // A comment that ends the input, or whose line ends in its last vector,
  // just after a LF: the search for the end of its line takes the last bytes
  // with a vector that starts before the comment, where that LF must not
  // count.
  for (size_t gap = 0; gap < 6; ++gap) {
    for (size_t len = 0; len < 72; ++len) {
      for (const char* end : {"", "\n", "\nz"}) {
        const std::string content = std::string(150, 'a') + "\n" + std::string(gap, 'b') + " //" +
                                    std::string(len, 'c') + end;
        expect_paths_agree(content, "comment of " + std::to_string(len) + " after a LF");
      }
    }
  }
  for (size_t at = kStreamBufferSize - 72; at < kStreamBufferSize + 8; ++at) {
    std::string content(140000, 'q');
    for (size_t i = 40; i < content.size(); i += 97)
      content[i] = '\n';
    content.replace(at - 40, 2, "//");
    expect_paths_agree(content, "comment near the buffer end " + std::to_string(at));
  }
  // A comment whose line runs past the chunk limit and the reader's buffer.
  // Such a line inside a preserved comment, one cut by Ctrl-Z, one that the
  // input ends, and one followed by a line past the chunk limit.
  const std::string long_comment = "b //" + std::string(200000, 'c');
  expect_paths_agree("a\n" + long_comment + "\nd\n", "long comment line");
  expect_paths_agree("/*! k */\n" + long_comment + "\r\nd\n*/\ne\n", "in a preserved comment");
  expect_paths_agree("a\n" + long_comment + "\x1a\nd\n", "Ctrl-Z in a long comment");
  expect_paths_agree("a\n" + long_comment, "input ends in a long comment");
  expect_paths_agree("a\n" + long_comment + "\n" + std::string(70000, 'e') + "/*!x\n*/\n",
                     "long line after a long comment");
  // Long lines full of schemes: wherever a plain run starts, some "http:"
  // lies partly before it, and its "//" is not a comment.
  for (const char* piece : {"ab http://c ", "x https://y  ", "\thttp://h\t"}) {
    std::string line;
    while (line.size() < 300000)
      line += piece;
    expect_paths_agree(line + "\n// gone\nz\n", std::string("line of ") + piece);
  }
}

// The offset of the Ctrl-Z that ends the text, as every path reports it: -1
// without one, else where it lies, whatever path reached it.
int64_t ctrl_z_offset_of(const std::string& content, const Implementation& impl) {
  const int in = memfd_create("pass-one-in", MFD_CLOEXEC);
  const int temp = memfd_create("pass-one-temp", MFD_CLOEXEC);
  EXPECT_EQ(write(in, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  lseek(in, 0, SEEK_SET);
  auto buffers = std::make_unique<RewriteBuffers>();
  PassOneReport report;
  report.ctrl_z_at = -2;
  EXPECT_EQ(run_pass_one(in, temp, FileKind::js, *buffers, impl, nullptr, {}, &report).failure,
            Failure::none);
  close(in);
  close(temp);
  return report.ctrl_z_at;
}

TEST(PassOnePaths, CtrlZOffsetOnEveryPath) {
  const size_t buffer = sizeof RewriteBuffers{}.read;
  struct Case {
    std::string name;
    std::string before;  // the text before the Ctrl-Z, "" for none
    bool has_ctrl_z;
  };
  const Case cases[] = {
      {"no Ctrl-Z", "a = 1;\n", false},
      {"first byte", "", true},
      {"plain line", "a = 1; b = 2;", true},
      {"after a CR", "a = 1;\r", true},
      {"in a cut line comment", "a = 1; // cut", true},
      {"in a preserved comment", "/*! keep\r\n more", true},
      {"across the read buffer", std::string(buffer - 3, 'p') + "\r\n x", true},
      {"in a long comment line", "a\nb //" + std::string(buffer + 100, 'c'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = c.has_ctrl_z ? c.before + "\x1a" + "after\n" : c.before;
    const int64_t want = c.has_ctrl_z ? static_cast<int64_t>(c.before.size()) : -1;
    for (const Implementation* impl : implementations()) {
      EXPECT_EQ(ctrl_z_offset_of(content, *impl), want) << impl->name;
    }
  }
}

}  // namespace
