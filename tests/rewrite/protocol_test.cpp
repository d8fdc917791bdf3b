// The rewrite's driver (rewrite/minify_file.cpp and the steps it is made
// of) over a scripted file layer (fake_file_steps.h): on file systems with
// and without a swap and hard links, something happens just before each
// step the driver takes, or that step fails, and each run must keep what
// the tool promises: a save is never lost, NAME always holds the whole input
// or the whole output (or the save), the input keeps a name, and nothing is
// left but what the result names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "rewrite/fake_file_steps.h"
#include "rewrite/minify_file.h"

namespace {

constexpr char kInput[] = "a  {  color : red ; }\n";
constexpr char kOutput[] = "a{color:red;}";
constexpr char kSaved[] = "b { saved: yes }\n";
constexpr char kTheirs[] = "their backup\n";

struct Capabilities {
  const char* name;
  bool can_swap;
  bool has_links;
  bool unnamed = true;
};
constexpr Capabilities kSystems[] = {
    {"swap and links", true, true},
    {"links, no swap", false, true},
    {"swap, no links", true, false},
    {"neither", false, false},
    {"swap and links, no unnamed files", true, true, false},
    {"links, no swap, no unnamed files", false, true, false},
};

struct Outcome {
  RewriteResult result;
  std::map<std::string, std::string> left;
  std::vector<std::string> steps;
};

// One run over a fresh disk holding NAME, with `script` set on it.
Outcome run_with(const Capabilities& caps, const std::function<void(FakeDisk&)>& script) {
  FakeDisk disk;
  disk.can_swap = caps.can_swap;
  disk.has_links = caps.has_links;
  disk.unnamed = caps.unnamed;
  put_file(disk, "site.css", kInput);
  script(disk);
  use_fake_disk(&disk);
  Outcome run;
  run.result = minify_file("site.css", FileKind::css);
  use_fake_disk(nullptr);
  run.left = names_and_contents(disk);
  run.steps = disk.steps;
  clear_fake_disk(disk);
  return run;
}

// Every name a failed run says it left, besides NAME and NAME.old.
std::set<std::string> reported(const RewriteResult& r) {
  std::set<std::string> names;
  for (const auto& slot : r.left) {
    if (slot[0] != '\0') names.insert(slot);
  }
  if (r.failure == Failure::remove_temp) names.insert(r.temp_name);
  return names;
}

// What every run keeps, whatever happened: nothing left but NAME, NAME.old
// and what the result names; NAME.old, where it is left, holds the input and
// is said to; and a run that failed early leaves NAME as it was.
void expect_kept(const Outcome& run, const std::string& name_holds_otherwise) {
  const RewriteResult& r = run.result;
  const std::set<std::string> may_stay = reported(r);
  for (const auto& [name, bytes] : run.left) {
    if (name != "site.css" && name != "site.css.old") {
      EXPECT_TRUE(may_stay.count(name)) << name << " left, holding " << bytes;
    }
  }
  const bool published = r.failure == Failure::none || r.failure == Failure::remove_temp;
  const auto old = run.left.find("site.css.old");
  if (published) {
    ASSERT_NE(old, run.left.end());
    EXPECT_EQ(old->second, kInput);
  } else if (old != run.left.end() && old->second == kInput) {
    EXPECT_TRUE(r.input_in_backup || r.backup_left) << "NAME.old left unsaid";
  }
  if (r.input_in_backup) {
    ASSERT_NE(old, run.left.end());
    EXPECT_EQ(old->second, kInput);
  }
  const auto name = run.left.find("site.css");
  ASSERT_NE(name, run.left.end()) << "NAME missing";
  if (published) {
    EXPECT_TRUE(name->second == kOutput || name->second == name_holds_otherwise) << name->second;
  } else if (!r.input_in_backup) {
    EXPECT_EQ(name->second, name_holds_otherwise);
  }
}

TEST(Protocol, Publishes) {
  for (const Capabilities& caps : kSystems) {
    SCOPED_TRACE(caps.name);
    const Outcome run = run_with(caps, [](FakeDisk&) {});
    EXPECT_EQ(run.result.failure, Failure::none);
    EXPECT_EQ(run.left, (std::map<std::string, std::string>{{"site.css", kOutput},
                                                            {"site.css.old", kInput}}));
  }
}

// Another program saves NAME (a rename over it) just before each step once
// the input is open: the save stays under NAME, and the run fails where the
// save came before the output was published.
TEST(Protocol, ASaveBeforeAnyStepIsKept) {
  for (const Capabilities& caps : kSystems) {
    std::vector<std::string> steps = run_with(caps, [](FakeDisk&) {}).steps;
    const auto opened = std::find(steps.begin(), steps.end(), "open_input_file#1");
    ASSERT_NE(opened, steps.end());
    steps.erase(steps.begin(), opened + 1);
    for (const std::string& before : steps) {
      SCOPED_TRACE(std::string(caps.name) + ", a save before " + before);
      const Outcome run = run_with(caps, [&](FakeDisk& disk) {
        disk.before = before;
        disk.act = [](FakeDisk& d) { put_file(d, "site.css", kSaved); };
      });
      ASSERT_TRUE(run.left.count("site.css"));
      EXPECT_EQ(run.left.at("site.css"), kSaved);
      const Failure f = run.result.failure;
      EXPECT_TRUE(f == Failure::none || f == Failure::input_changed ||
                  f == Failure::input_relinked || f == Failure::open_input)
          << static_cast<int>(f);
      expect_kept(run, kSaved);
    }
  }
}

// NAME.old made by someone else just before each step up to the backup:
// the run stops, and theirs stays.
TEST(Protocol, ABackupNameTakenIsNeverReplaced) {
  for (const Capabilities& caps : kSystems) {
    const std::vector<std::string> steps = run_with(caps, [](FakeDisk&) {}).steps;
    for (const std::string& before : steps) {
      SCOPED_TRACE(std::string(caps.name) + ", NAME.old taken before " + before);
      const Outcome run = run_with(caps, [&](FakeDisk& disk) {
        disk.before = before;
        disk.act = [](FakeDisk& d) {
          if (!d.names.count("site.css.old")) put_file(d, "site.css.old", kTheirs);
        };
      });
      const auto old = run.left.find("site.css.old");
      ASSERT_NE(old, run.left.end());
      if (old->second == kTheirs) {
        EXPECT_EQ(run.result.failure, Failure::backup_exists);
        EXPECT_EQ(run.left.at("site.css"), kInput);
        EXPECT_EQ(run.left.size(), 2u);
      } else {
        // Taken after the backup was made: it was no longer free.
        EXPECT_EQ(run.result.failure, Failure::none);
      }
    }
  }
}

// Each step failing in turn: the run reports a failure (or, after the
// output was published, the cleaning up that failed; or a way round it, as
// a named scratch file where an unnamed one cannot be had), and NAME holds
// the input or the whole output.
TEST(Protocol, AnyStepFailingLeavesNameWhole) {
  for (const Capabilities& caps : kSystems) {
    const std::vector<std::string> steps = run_with(caps, [](FakeDisk&) {}).steps;
    for (const std::string& failing : steps) {
      SCOPED_TRACE(std::string(caps.name) + ", " + failing + " failing");
      const Outcome run = run_with(caps, [&](FakeDisk& disk) { disk.fail = failing; });
      if (run.result.failure == Failure::none) {
        EXPECT_EQ(run.left.at("site.css"), kOutput);
      }
      expect_kept(run, kInput);
    }
  }
}

// The order of the steps on each kind of file system, as the design
// describes it: where no swap can be had, NAME is moved aside and checked,
// and the output is given NAME without replacing.
TEST(Protocol, StepsTakenWithoutASwap) {
  const Outcome run = run_with(kSystems[1], [](FakeDisk&) {});
  std::vector<std::string> names;
  for (const std::string& s : run.steps) {
    if (s.rfind("link_", 0) == 0 || s.rfind("move_", 0) == 0 || s.rfind("exchange_", 0) == 0 ||
        s.rfind("remove_", 0) == 0) {
      names.push_back(s);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"link_no_replace#1", "exchange_names#1",
                                             "move_to_unique_name#1", "link_no_replace#2",
                                             "remove_name#1", "remove_if_same#1"}));
}

}  // namespace
