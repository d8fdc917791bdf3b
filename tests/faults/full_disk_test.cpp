// A full disk at several points of each pass: the run fails with exit 2 and
// one line, and the disk is as it was before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "rewrite/rewrite_buffers.h"

namespace {

// Inputs of three sizes: one that a single write of each pass holds, one
// whose passes take turns over several writes, and one large enough for
// them to run side by side, where pass two reads the temporary file just
// behind pass one.
constexpr size_t kTiny = 40000;
constexpr size_t kSmall = 300000;
constexpr size_t kLarge = static_cast<size_t>(kSideBySideMinSize) + 100000;

// RLIMIT_FSIZE stops every file pare writes; the input, written before the
// limit applies, is text that no rule changes, so the temporary file needs
// exactly as much room. Limits below that fail in pass one: for the tiny
// input inside its one write; for the small input at offsets inside its
// first, second and last write; side by side, the temporary file still
// fails first wherever the limit falls, as the output only ever holds what
// pass one has already written.
TEST(FullDisk, PassOneAtSeveralOffsets) {
  constexpr long kBuffer = static_cast<long>(kStreamBufferSize);
  struct Case {
    size_t size;
    std::vector<long> limits;
  };
  const Case cases[] = {
      {kTiny, {4096L}},
      {kSmall, {0L, 1L, 4096L, kBuffer, kBuffer + 1, 2 * kBuffer, static_cast<long>(kSmall) - 1}},
      {kLarge, {0L, 4L << 20, static_cast<long>(kLarge) - 1}},
  };
  for (const Case& c : cases) {
    const std::string input = plain_text(c.size);
    for (long limit : c.limits) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes, file size limit " + std::to_string(limit));
      ScratchDir dir;
      write_file(dir / "site.css", input, 0644);
      RunOptions options;
      options.cwd = dir.path;
      options.file_size_limit = limit;
      const RunResult r = run_pare({"site.css"}, options);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(mask_temp_names(r.err),
                "pare: tempCssJs*.dat: write error: File too large; site.css left unchanged\n");
      EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {input, 0644}}}));
    }
  }
}

TEST(FullDisk, RoomForExactlyTheTemporaryFileIsEnough) {
  const std::string input = plain_text(kSmall);
  ScratchDir dir;
  write_file(dir / "site.css", input, 0644);
  RunOptions options;
  options.cwd = dir.path;
  options.file_size_limit = static_cast<long>(input.size());
  const RunResult r = run_pare({"site.css"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(snapshot(dir.path),
            (Snapshot{{"site.css", {input, 0644}}, {"site.css.old", {input, 0644}}}));
}

// The input on a small tmpfs, the temporary file outside it: only the output
// runs out of room. The tiny input leaves it room for 24 KiB, inside its one
// write. The small input takes 74 pages; its sizes leave the
// output room for 4 KiB, 64 KiB, 144 KiB and 244 KiB: inside the first and
// the second of its 128 KiB writes. The large one's leave room for 64 KiB
// and 8 MiB, early and late in pass two.
TEST(FullDisk, PassTwoAtSeveralOffsetsRestoresInput) {
  const auto large = [](size_t room) { return std::to_string((kLarge + room) / 1024 + 4) + "k"; };
  struct Case {
    size_t size;
    std::vector<std::string> disks;
  };
  const Case cases[] = {
      {kTiny, {"64k"}},
      {kSmall, {"300k", "360k", "440k", "540k"}},
      {kLarge, {large(64 << 10), large(8 << 20)}},
  };
  for (const Case& c : cases) {
    const std::string input = plain_text(c.size);
    for (const std::string& size : c.disks) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes, tmpfs of " + size);
      ScratchDir dir;
      SmallMount disk(dir / "disk", size);
      if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights)";
      write_file(disk.path + "/site.css", input, 0640);
      const RunResult r = run_pare_in(dir.path, {"disk/site.css"});
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err,
                "pare: disk/site.css: write error: No space left on device; disk/site.css left "
                "unchanged\n");
      EXPECT_EQ(snapshot(disk.path), (Snapshot{{"site.css", {input, 0640}}}));
      EXPECT_EQ(snapshot(dir.path), (Snapshot{{"disk", {"<dir>", 0755}}}));
    }
  }
}

}  // namespace
