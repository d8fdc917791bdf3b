#pragma once

// A file layer scripted by a test, linked in place of the system's body of
// io/file_steps.h: the rewrite's driver, built again over it, runs against
// one directory of names kept in memory. File contents are files in memory,
// so the passes read and write them as they would any file. Every step is
// recorded by name and count ("link_no_replace#2"); a row of a test may have
// something happen just before one of them, or make it fail.
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeDisk {
  // What the file system can do.
  bool can_swap = true;   // exchange_names
  bool has_links = true;  // link_no_replace; else it is refused (EPERM)
  bool unnamed = true;    // files with no name; else create_transient_file is unsupported

  // Names in NAME's directory, each to a file number; the files' contents.
  std::map<std::string, int> names;
  std::map<int, int> content_fd;  // file number -> memory file

  // The script: `act` runs just before step `before` ("name#count"), once;
  // step `fail` returns `fail_with` instead of doing anything.
  std::string before;
  std::function<void(FakeDisk&)> act;
  std::string fail;
  int fail_with = 5;  // EIO

  std::vector<std::string> steps;  // every step taken, in order
};

// The disk the fake layer works on, set by the test for one run.
void use_fake_disk(FakeDisk* disk);

// Puts a new file holding `content` under `name` (replacing what it named,
// as a rename over it would): another program's save.
void put_file(FakeDisk& disk, const std::string& name, const std::string& content);

// What each name holds.
std::map<std::string, std::string> names_and_contents(const FakeDisk& disk);

// Closes every memory file.
void clear_fake_disk(FakeDisk& disk);
