/*
 * Judges names by their text alone, without asking the system: a path is cut to its last
 * component, which is then tested for a stream or device name.
 */
#include "io/win/not_a_file.h"

#include <string.h>

#include <cstring>

const char* last_component(const char* path) {
  const char* base = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') base = c + 1;
  }
  // Reached only when no separator was found, so "C:site.css" gives "site.css".
  if (base == path && path[0] != '\0' && path[1] == ':') base = path + 2;
  return base;
}

const char* not_a_file(const char* base) {
  if (std::strchr(base, ':') != nullptr) return "a stream of a file";
  size_t stem = std::strcspn(base, ".");
  // Spaces before the first dot are dropped: "NUL .css" has a stem of 4, cut to 3, and still
  // matches NUL.
  while (stem > 0 && base[stem - 1] == ' ')
    --stem;
  static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (stem == std::strlen(device) && ::_strnicmp(base, device, stem) == 0) return "a device";
  }
  // COM1 to COM9 and LPT1 to LPT9, and the superscript digits ¹²³ after them.
  const bool port =
      stem >= 4 && (::_strnicmp(base, "COM", 3) == 0 || ::_strnicmp(base, "LPT", 3) == 0);
  if (port && stem == 4 && base[3] >= '1' && base[3] <= '9') return "a device";
  // In UTF-8 a superscript digit takes two bytes, hence a stem of 5.
  if (port && stem == 5 && static_cast<unsigned char>(base[3]) == 0xC2 &&
      (static_cast<unsigned char>(base[4]) == 0xB9 || static_cast<unsigned char>(base[4]) == 0xB2 ||
       static_cast<unsigned char>(base[4]) == 0xB3)) {
    return "a device";
  }
  return nullptr;
}
