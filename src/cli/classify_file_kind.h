#pragma once

#include "rules/file_kind.h"

// The kind of a file from its name: 6 to 249 bytes, ending exactly in ".css"
// (a style sheet) or ".js" (a script); anything else is `none`.
FileKind classify_file_kind(const char* name);
