#include <gtest/gtest.h>

#include <string>

#include "cli/classify_file_kind.h"

namespace {

TEST(ClassifyFileKind, NamesAndBounds) {
  struct Case {
    std::string name;
    FileKind kind;
  };
  const Case cases[] = {
      {"a.css", FileKind::none},  // 5 bytes
      {"ab.js", FileKind::none},  // 5 bytes
      {"ab.css", FileKind::css},
      {"abc.js", FileKind::js},
      {"site.css", FileKind::css},
      {"a.min.css", FileKind::css},
      {"x.css.js", FileKind::js},
      {"style.css.bak", FileKind::none},
      {"STYLE.CSS", FileKind::none},
      {"app.JS", FileKind::none},
      {"dir/site.css", FileKind::css},
      {"script.jsx", FileKind::none},
      {"", FileKind::none},
      {std::string(246, 'a') + ".js", FileKind::js},    // 249 bytes
      {std::string(247, 'a') + ".js", FileKind::none},  // 250 bytes
      {std::string(245, 'a') + ".css", FileKind::css},  // 249 bytes
      {std::string(246, 'a') + ".css", FileKind::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify_file_kind(c.name.c_str()), c.kind);
  }
}

}  // namespace
