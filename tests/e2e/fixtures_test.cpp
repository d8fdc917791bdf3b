// Each tests/fixtures/NAME.css or NAME.js is minified by the built binary and
// must give NAME.css.expected byte for byte; adding a case adds no code.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const std::string& name : list_dir(PARE_FIXTURES)) {
    // The size test keeps the subtraction from wrapping and leaves out a file named just ".css".
    // "a.css.expected" ends differently, so expected results are not taken for inputs.
    const bool css = name.size() > 4 && name.compare(name.size() - 4, 4, ".css") == 0;
    const bool js = name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0;
    if (css || js) names.push_back(name);
  }
  return names;
}

TEST(Fixtures, MinifiedAsExpected) {
  const std::vector<std::string> names = fixture_names();
  // list_dir gives an empty set for a directory it cannot open; without this check a wrong path
  // would pass with nothing tested.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string fixtures = PARE_FIXTURES;
    const std::string input = read_file(fixtures + "/" + name);
    const std::string expected = read_file(fixtures + "/" + name + ".expected");
    // A new directory for each fixture, so the listing below can be exact: the result, its backup
    // and no temporary file.
    ScratchDir dir;
    write_file(dir / name, input);
    const RunResult r = run_pare_in(dir.path, {name});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir / name), expected);
    EXPECT_EQ(read_file(dir / (name + ".old")), input);
    EXPECT_EQ(list_dir(dir.path), (std::set<std::string>{name, name + ".old"}));
  }
}

}  // namespace
