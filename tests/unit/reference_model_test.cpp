// The streaming rules against a naive whole-text model of the same rules
// (reference_model.h): any difference is a fault in one or the other.
#include "unit/reference_model.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "io/text_reader.h"
#include "unit/rule_helpers.h"

namespace {

constexpr FileKind kKinds[] = {FileKind::css, FileKind::js};

const char* kind_name(FileKind kind) {
  return kind == FileKind::js ? "js" : "css";
}

using Pieces = std::vector<std::string>;

// Everything some rule looks at, so that markers overlap, schemes meet their
// slashes, and cuts land between them.
const Pieces kEverything = {"/",     "*",    "!",     "/*", "*/", "/*!",   "//",
                            " ",     "  ",   "\t",    "\r", "\n", "\r\n",  std::string(1, '\0'),
                            "\x80",  "\xff", "{",     "}",  ":",  ";",     ",",
                            "(",     ")",    "=",     "<",  ">",  "http:", "ttps:",
                            "sapp:", "tg:",  "iber:", "ms", "fo", "s",     "a",
                            "x",     "-"};
// Schemes with and without their slashes, and the bytes after them, so that
// every protected form and its near misses ("tg::", "iber://f", "http:///")
// come up often.
const Pieces kSchemes = {"http:",   "ttps:", "sapp:",   "tg:", "iber:", "http://", "ttps://",
                         "sapp://", "tg://", "iber://", "//",  "/",     "ms",      "fo",
                         "s",       "m",     "f",       ":",   "x",     "\n",      "\r",
                         "\t",      "*",     "/*!",     "*/"};
// Few pieces, so that comment markers chain ("*//*", "/*/", "/**/") next to
// spaces and punctuation.
const Pieces kMarkers = {"/", "*", "!", "/*", "*/", "/*!", " ", "  ", "a", "{", ";", ")", ",", "("};

TEST(ReferenceModel, PassTwoMatchesModelOnWholeText) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(rng, 1 + round % 90, round % 2 ? kMarkers : kEverything);
    for (FileKind kind : kKinds) {
      const std::string expected = model::pass_two(text, kind);
      ASSERT_EQ(escaped(pass_two_text(text, kind, text.size() + 2)), escaped(expected))
          << kind_name(kind) << " whole, input " << escaped(text);
      for (size_t limit = 2; limit <= 12; ++limit) {
        ASSERT_EQ(escaped(pass_two_text(text, kind, limit)), escaped(expected))
            << kind_name(kind) << " limit " << limit << ", input " << escaped(text);
      }
    }
  }
}

// Each pass-two rule alone, so that a difference points at its rule.
TEST(ReferenceModel, PassTwoRulesMatchModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_text(rng, 1 + round % 60, round % 2 ? kMarkers : kEverything);
    ASSERT_EQ(escaped(remove_comments_text(text)), escaped(model::remove_block_comments(text)))
        << "input " << escaped(text);
    for (FileKind kind : kKinds) {
      const std::string expected = model::tighten_punctuation(model::collapse_spaces(text), kind);
      ASSERT_EQ(escaped(compact_spaces_text(text, kind)), escaped(expected))
          << kind_name(kind) << ", input " << escaped(text);
    }
  }
}

// With every line in one chunk, pass one must be the model applied line by line.
TEST(ReferenceModel, PassOneMatchesModelLineByLine) {
  std::mt19937 rng(99);
  for (int round = 0; round < 600; ++round) {
    const std::string text = random_text(rng, 1 + round % 90, round % 2 ? kSchemes : kEverything);
    for (FileKind kind : kKinds) {
      ASSERT_EQ(escaped(pass_one_text(text, kind, text.size() + 2)),
                escaped(model::pass_one(text, kind)))
          << kind_name(kind) << ", input " << escaped(text);
    }
  }
}

// Line comments must not depend on where a long line is cut. Whether a chunk
// keeps its line breaks follows that chunk as read, so a "/*!" or "*/" split
// by a cut may decide differently: texts with "*" are compared with CR and LF
// taken as spaces; texts without "*" (whose flag never changes) exactly.
TEST(ReferenceModel, PassOneInSmallChunksCutsLikeWholeLines) {
  auto breaks_as_spaces = [](std::string text) {
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
  };
  std::mt19937 rng(4242);
  for (int round = 0; round < 600; ++round) {
    std::string text = random_text(rng, 1 + round % 90, round % 2 ? kSchemes : kEverything);
    const bool without_stars = round % 4 < 2;
    if (without_stars) {
      for (char& c : text) {
        if (c == '*') c = 'x';
      }
    }
    for (FileKind kind : kKinds) {
      const std::string expected = model::pass_one(text, kind);
      for (size_t limit = 2; limit <= 12; ++limit) {
        const std::string actual = pass_one_text(text, kind, limit);
        if (without_stars) {
          ASSERT_EQ(escaped(actual), escaped(expected))
              << kind_name(kind) << " limit " << limit << ", input " << escaped(text);
        } else {
          ASSERT_EQ(escaped(breaks_as_spaces(actual)), escaped(breaks_as_spaces(expected)))
              << kind_name(kind) << " limit " << limit << ", input " << escaped(text);
        }
      }
    }
  }
}

// The reader against a direct conversion, with buffers so small that CR LF
// pairs and Ctrl-Z fall on every refill boundary.
TEST(ReferenceModel, ReaderMatchesDirectConversion) {
  static const std::string kBytes = std::string("\r\n\x1a\0ab", 6);
  std::mt19937 rng(31337);
  std::uniform_int_distribution<size_t> pick(0, kBytes.size() - 1);
  for (int round = 0; round < 300; ++round) {
    std::string content;
    for (int k = round % 40; k > 0; --k)
      content += kBytes[pick(rng)];
    const std::string converted = model::text_mode(content);
    const int fd = memfd_create("reader-model", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    for (size_t capacity = 2; capacity <= 5; ++capacity) {
      for (size_t limit : {2, 3, 5, 64}) {
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        std::vector<unsigned char> buffer(capacity);
        std::vector<unsigned char> chunk(limit);
        TextReader reader;
        open_text_reader(reader, fd, buffer.data(), buffer.size());
        // Each chunk must be the next piece of the conversion: up to and
        // including a LF, and at most limit - 1 bytes.
        size_t pos = 0;
        size_t len = 0;
        ReadStatus status;
        while ((status = read_chunk(reader, chunk.data(), limit, len)) == ReadStatus::chunk) {
          size_t want = 0;
          while (pos + want < converted.size() && want < limit - 1) {
            if (converted[pos + want++] == '\n') break;
          }
          ASSERT_EQ(escaped(std::string(reinterpret_cast<char*>(chunk.data()), len)),
                    escaped(converted.substr(pos, want)))
              << "capacity " << capacity << " limit " << limit << ", input " << escaped(content);
          ASSERT_EQ(chunk[len], 0);
          pos += want;
        }
        ASSERT_EQ(status, ReadStatus::end);
        ASSERT_EQ(pos, converted.size())
            << "capacity " << capacity << " limit " << limit << ", input " << escaped(content);
      }
    }
    close(fd);
  }
}

}  // namespace
