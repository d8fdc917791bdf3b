// A full disk at several points of each pass: the run fails with exit 2 and
// one line, and the disk is as it was before.
#include <gtest/gtest.h>

#include <string>

#include "faults/fault_support.h"

namespace {

// RLIMIT_FSIZE stops every file pare writes; the input, written before the
// limit applies, is 300000 bytes that no rule changes, so the temporary file
// needs exactly as much room. Limits below that fail in pass one, at
// offsets inside the first, second and last write.
TEST(FullDisk, PassOneAtSeveralOffsets) {
  const size_t size = 300000;
  const std::string input = plain_text(size);
  for (long limit : {0L, 1L, 4096L, 131072L, 131073L, 262144L, static_cast<long>(size) - 1}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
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

TEST(FullDisk, RoomForExactlyTheTemporaryFileIsEnough) {
  const std::string input = plain_text(300000);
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
// runs out of room. 300000 bytes take 74 pages; the sizes leave the output
// room for 4 KiB, 64 KiB, 144 KiB and 244 KiB: inside the first and the
// second of its 128 KiB writes.
TEST(FullDisk, PassTwoAtSeveralOffsetsRestoresInput) {
  const std::string input = plain_text(300000);
  for (const char* size : {"300k", "360k", "440k", "540k"}) {
    SCOPED_TRACE(std::string("tmpfs of ") + size);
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

}  // namespace
