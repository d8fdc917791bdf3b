#pragma once

// What a file is taken to be, decided from its name alone. The rules differ
// slightly between the two kinds; `none` never gets past the command line.
enum class FileKind : signed char { none = 0, css = 1, js = 2 };
