// Pass two from file to file (run_pass_two) on every implementation: on the
// fast ones plain text goes from the reader's buffer through the rules
// straight into the writer's (pass_two_plain), and must come out as the
// reference rules give it for the whole text read in text mode, wherever the
// reader's buffer ends and whatever special bytes it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rewrite/pass_one.h"
#include "rewrite/pass_two.h"
#include "rewrite/side_by_side.h"
#include "support/memory_files.h"
#include "support/random_text.h"
#include "support/reference_model.h"
#include "support/rule_helpers.h"

namespace {

std::string pass_two_of(const std::string& content, FileKind kind, const Implementation& impl) {
  const int temp = memory_file("pass-two-temp", content);
  const int out = memory_file("pass-two-out");
  auto buffers = std::make_unique<RewriteBuffers>();
  EXPECT_EQ(run_pass_two(temp, out, kind, *buffers, impl).failure, Failure::none);
  std::string got = file_bytes(out);
  close(temp);
  close(out);
  return got;
}

void expect_whole_text_result(const std::string& content, const std::string& what) {
  const std::string text = model::read_in_text_mode(content);
  for (FileKind kind : {FileKind::css, FileKind::js}) {
    const std::string want = model::write_in_text_mode(pass_two_text(text, kind, text.size() + 2));
    for (const Implementation* impl : implementations()) {
      ASSERT_TRUE(same_bytes(pass_two_of(content, kind, *impl), want))
          << what << ", " << impl->name;
    }
  }
}

// Long runs of text with spaces, punctuation and comments, and the bytes that
// send the reader its slow way (LF, CR, CR LF, Ctrl-Z) mixed in.
std::string random_temp(std::mt19937& rng, size_t len) {
  return random_text(
      rng, len,
      {one_of(3, {"/*",   "*/", "/*!", "/",      "*", " ", "  ", "{ ", " }", ":",      "; ",  ",",
                  "\r\n", "\n", "\r",  "\r\r\n", "(", ")", "=",  "+",  "-",  "x /* y", "*/ z"}),
       run_of(1, 0, 1, 3000)});
}

TEST(PassTwoPaths, RandomFilesMatchTheWholeText) {
  std::mt19937 rng(11);
  for (int round = 0; round < 24; ++round) {
    std::string content = random_temp(rng, 500 + round * 17000);
    if (round % 6 == 5) content[content.size() * 2 / 3] = '\x1a';
    expect_whole_text_result(content, "round " + std::to_string(round));
  }
}

TEST(PassTwoPaths, MarkersAndBreaksAcrossTheReadBuffer) {
  // The reader's buffer holds 128 KiB: put a comment marker, a space run, a
  // CR LF pair and a lone CR across its end.
  for (const char* piece : {"/*c*/", "*/", "/*!", "  ;", "\r\n", "\r", "\r\r\n"}) {
    for (size_t at = kStreamBufferSize - 8; at < kStreamBufferSize + 8; ++at) {
      std::string content(140000, 'q');
      for (size_t i = 40; i < content.size(); i += 977)
        content.replace(i, 9, "/* x */ ;");
      content.replace(at, std::char_traits<char>::length(piece), piece);
      expect_whole_text_result(
          content, std::string("piece ") + escaped(piece) + " at " + std::to_string(at));
    }
  }
}

// Both passes over `input`, one after the other, or side by side with pass
// two reading the temporary file as pass one writes it; the temporary file
// and the output.
struct PassesResult {
  std::string temp;
  std::string out;
};

void run_passes(const std::string& input, FileKind kind, const Implementation& impl,
                bool side_by_side, PassesResult& result) {
  const int in = memory_file("passes-in", input);
  const int temp = memory_file("passes-temp");
  const int out = memory_file("passes-out");
  auto one = std::make_unique<RewriteBuffers>();
  auto two = std::make_unique<RewriteBuffers>();
  if (side_by_side) {
    SideBySide pipeline;
    ASSERT_TRUE(pipeline.start({temp, out, kind, two.get(), &impl, {}}));
    const Status s = run_pass_one(in, temp, kind, *one, impl, &pipeline.progress());
    EXPECT_EQ(pipeline.finish(s).failure, Failure::none);
  } else {
    EXPECT_EQ(run_pass_one(in, temp, kind, *one, impl).failure, Failure::none);
    EXPECT_EQ(run_pass_two(temp, out, kind, *two, impl).failure, Failure::none);
  }
  result = {file_bytes(temp), file_bytes(out)};
  close(in);
  close(temp);
  close(out);
}

// Side by side, the passes write the same temporary file and output as one
// after the other, on every implementation.
TEST(PassTwoPaths, BehindPassOneAsItWrites) {
  std::mt19937 rng(23);
  const std::string input =
      random_text(rng, 3000000,
                  {one_of(3, {"/*", "*/", "/*!", "//", "http://", "\r\n", "\n", "\r", "\t", " ",
                              "  ", "{ ", " }", ":", "; ", "x /* y", "*/ z", "a // b\n"}),
                   run_of(1, 'q', 1, 20000)});
  for (FileKind kind : {FileKind::css, FileKind::js}) {
    for (const Implementation* impl : implementations()) {
      SCOPED_TRACE(impl->name);
      PassesResult want;
      PassesResult got;
      run_passes(input, kind, *impl, false, want);
      run_passes(input, kind, *impl, true, got);
      EXPECT_TRUE(same_bytes(got.temp, want.temp));
      EXPECT_TRUE(same_bytes(got.out, want.out));
    }
  }
}

// Where pass two fails (here its output cannot be written), pass one stops
// soon after instead of reading the rest of the input, and pass two's
// failure is the one reported.
TEST(PassTwoPaths, FailureBehindStopsPassOne) {
  const size_t size = size_t{64} << 20;
  const int in = memory_file("stop-in");
  const int temp = memory_file("stop-temp");
  ASSERT_EQ(ftruncate(in, static_cast<off_t>(size)), 0);
  // One long line of letters, which pass two writes as it reads.
  const std::string block(1 << 20, 'a');
  for (size_t at = 0; at < size; at += block.size())
    ASSERT_EQ(pwrite(in, block.data(), block.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(block.size()));
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  auto one = std::make_unique<RewriteBuffers>();
  auto two = std::make_unique<RewriteBuffers>();
  SideBySide pipeline;
  // The pipe's read end: every write to it fails (EBADF).
  ASSERT_TRUE(
      pipeline.start({temp, pipe_fds[0], FileKind::css, two.get(), &active_implementation(), {}}));
  const Status s =
      run_pass_one(in, temp, FileKind::css, *one, active_implementation(), &pipeline.progress());
  const Status reported = pipeline.finish(s);
  EXPECT_EQ(reported.failure, Failure::write_output);
  EXPECT_EQ(reported.error, EBADF);
  EXPECT_LT(lseek(temp, 0, SEEK_END), static_cast<off_t>(size / 2));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(in);
  close(temp);
}

}  // namespace
