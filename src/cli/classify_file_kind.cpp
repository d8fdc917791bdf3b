/*
 * Decides from a name's ending and length alone, without opening the file, whether it is a style
 * sheet, a script or neither, and why it is refused. Both functions test the same endings and
 * bounds, so a change to one needs the same change in the other.
 */
#include "cli/classify_file_kind.h"

#include <cstring>

namespace {

// The length test comes first, so that name + len - n never points before the name. Case counts:
// "A.CSS" does not match ".css".
bool ends_with(const char* name, size_t len, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return len >= n && std::memcmp(name + len - n, suffix, n) == 0;
}

}  // namespace

FileKind classify_file_kind(const char* name) {
  const size_t len = std::strlen(name);
  if (len < kMinNameLength || len > kMaxNameLength) return FileKind::none;
  if (ends_with(name, len, ".css")) return FileKind::css;
  if (ends_with(name, len, ".js")) return FileKind::js;
  return FileKind::none;
}

NameProblem name_problem(const char* name) {
  const size_t len = std::strlen(name);
  if (!ends_with(name, len, ".css") && !ends_with(name, len, ".js")) {
    return NameProblem::wrong_ending;
  }
  if (len < kMinNameLength) return NameProblem::too_short;
  if (len > kMaxNameLength) return NameProblem::too_long;
  return NameProblem::none;
}
