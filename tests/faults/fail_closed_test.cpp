// Checks whose answer decides where the input's bytes may go treat "could
// not ask" as "no", and a read that ends early is never taken for the end:
// each stops the run with a message that names the step, nothing written
// where it should not be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults/fault_support.h"
#include "faults/mounts.h"

namespace {

const std::string kInput = "a {\r\n\tcolor: red; /* secret */\r\n}\r\n";

#define SKIP_UNLESS_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "mounts and other users take root"

// The current directory on a FUSE file system that another user serves,
// showing every file as the caller's: refused whether its statfs answers
// or fails, before its server is handed a byte of the input.
TEST(FailClosed, AnotherUsersFuseServerNeverSeesTheInput) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* name;
    const char* options;
    std::string message;
  };
  const Case cases[] = {
      {"statfs answers", "", "file system cannot make the temporary file private"},
      {"statfs fails", "--statfs-fails",
       "cannot make sure the temporary file is private: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    mkdir((dir / "in").c_str(), 0700);
    write_file(dir / "in/site.css", kInput, 0600);
    const std::string log = dir / "server.log";
    TestMount mount(dir / "fuse");
    mount_fickle(mount, std::string(c.options) + " --owner-is-caller --as-user=65534 --log=" + log);
    if (!mount.mounted) GTEST_SKIP() << mount.why_not;
    const std::string name = dir / "in/site.css";
    const RunResult r = run_pare_in(mount.path, {name});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(mask_temp_names(r.err), "pare: " + std::string(kTempKey) + ": " + c.message + "; " +
                                          name + " left unchanged\n");
    EXPECT_EQ(read_file(log).find("write"), std::string::npos) << read_file(log);
    EXPECT_EQ(snapshot(dir / "in"), (Snapshot{{"site.css", {kInput, 0600}}}));
  }
}

// A file system whose reads end early, the file's size unchanged: pass one
// reaches the end of the text too soon, which is no end at all.
TEST(FailClosed, ReadCutShortIsNotPublished) {
  SKIP_UNLESS_ROOT();
  ScratchDir dir;
  TestMount mount(dir / "fuse");
  mount_fickle(mount, "--reads-end-at=1048576");
  if (!mount.mounted) GTEST_SKIP() << mount.why_not;
  // Large enough for the passes to run side by side.
  const std::string input = busy_style_sheet(17 << 20);
  write_file(mount.exported + "/site.css", input, 0644);
  const std::string name = mount.path + "/site.css";
  const RunResult r = run_pare_in(dir.path, {name});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "pare: " + name + ": cut short while being read (it ended before its size); " +
                       name + " left unchanged\n");
  EXPECT_EQ(snapshot(mount.exported), (Snapshot{{"site.css", {input, 0644}}}));
}

// An access ACL that keeps the owning group out (the mode shows 0660, the
// mask rw-) but that cannot be read, as a filter may refuse: not taken for
// none, which would give that group read and write.
TEST(FailClosed, AclThatCannotBeReadStopsTheRun) {
  SKIP_WITHOUT_STRACE();
  if (!program_exists("setfacl")) GTEST_SKIP() << "setfacl is not installed (package acl)";
  ScratchDir dir;
  write_file(dir / "site.css", kInput, 0600);
  if (shell("setfacl -m u:nobody:rw-,g::---,m::rw- '" + (dir / "site.css") + "' 2>/dev/null") !=
      0) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  const RunResult r = run_pare(
      {"site.css"},
      under_strace(dir.path, {"-e", "trace=fgetxattr", "-e", "inject=fgetxattr:error=EOPNOTSUPP"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(without_strace_notes(r.err),
            "pare: site.css: cannot read its access ACL: Operation not supported; site.css left "
            "unchanged\n");
  EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {kInput, 0660}}}));
}

// The step that could not be taken is the one the message names.
TEST(FailClosed, MessagesNameTheStep) {
  SKIP_WITHOUT_STRACE();
  SKIP_UNDER_EMULATOR_FOR_CALL_NUMBERS();
  // A privileged run asks the file system for the space left before its
  // first write: the last fstatfs before it.
  ScratchDir probe;
  write_file(probe / "site.css", kInput, 0644);
  int reserve_check = 0;
  for (const TracedCall& call : traced_calls(probe.path, {"site.css"}, "site.css")) {
    if (call.name == "write") break;
    if (call.name == "fstatfs") reserve_check = call.number;
  }
  struct Case {
    const char* name;
    std::string inject;
    std::string message;
  };
  const std::string unchanged = "; site.css left unchanged\n";
  std::vector<Case> cases = {
      {"the input's file system", "fstatfs:error=EIO:when=1",
       "pare: site.css: cannot tell what file system holds it: Input/output error\n"},
      {"the ACL the temporary file inherited", "fremovexattr:error=EIO:when=1",
       "pare: " + std::string(kTempKey) +
           ": cannot make sure the temporary file is private: Input/output error" + unchanged},
      {"the output's inherited ACL", "fremovexattr:error=EIO:when=2",
       "pare: site.css: cannot make sure the output is private: Input/output error" + unchanged},
  };
  if (geteuid() == 0) {
    cases.push_back({"the space kept for root",
                     "fstatfs:error=EIO:when=" + std::to_string(reserve_check),
                     "pare: site.css: cannot ask how much space is left for ordinary users: "
                     "Input/output error" +
                         unchanged});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "site.css", kInput, 0644);
    const std::string call = c.inject.substr(0, c.inject.find(':'));
    const RunResult r = run_pare(
        {"site.css"}, under_strace(dir.path, {"-e", "trace=" + call, "-e", "inject=" + c.inject}));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(mask_temp_names(without_strace_notes(r.err)), c.message);
    EXPECT_EQ(snapshot(dir.path), (Snapshot{{"site.css", {kInput, 0644}}}));
  }
}

}  // namespace
