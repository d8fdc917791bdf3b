/*
 * Checks file names against the kind they should get and the reason they are refused, one table
 * row per name. Each row goes through both classify_file_kind and name_problem, so the two have to
 * agree on which names are accepted.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/classify_file_kind.h"

namespace {

// The kind, and why a name without one is refused: the ending first.
TEST(ClassifyFileKind, NamesAndBounds) {
  struct Case {
    std::string name;
    FileKind kind;
    // Defaults to none, so rows for accepted names leave it out.
    NameProblem problem = NameProblem::none;
  };
  // The limits count the whole name, ending included: 246 letters pass with ".js" (249 bytes) but
  // not with ".css" (250). At the short end 6 bytes pass and 5 do not.
  const Case cases[] = {
      {"a.css", FileKind::none, NameProblem::too_short},  // 5 bytes
      {"ab.js", FileKind::none, NameProblem::too_short},  // 5 bytes
      {"ab.css", FileKind::css},
      {"abc.js", FileKind::js},
      {"site.css", FileKind::css},
      {"a.min.css", FileKind::css},
      {"x.css.js", FileKind::js},
      {"style.css.bak", FileKind::none, NameProblem::wrong_ending},
      {"STYLE.CSS", FileKind::none, NameProblem::wrong_ending},
      {"app.JS", FileKind::none, NameProblem::wrong_ending},
      {"dir/site.css", FileKind::css},
      {"script.jsx", FileKind::none, NameProblem::wrong_ending},
      {"a.txt", FileKind::none, NameProblem::wrong_ending},  // short as well
      {"", FileKind::none, NameProblem::wrong_ending},
      {std::string(246, 'a') + ".js", FileKind::js},                           // 249 bytes
      {std::string(247, 'a') + ".js", FileKind::none, NameProblem::too_long},  // 250 bytes
      {std::string(245, 'a') + ".css", FileKind::css},                         // 249 bytes
      {std::string(246, 'a') + ".css", FileKind::none, NameProblem::too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify_file_kind(c.name.c_str()), c.kind);
    EXPECT_EQ(name_problem(c.name.c_str()), c.problem);
  }
}

}  // namespace
