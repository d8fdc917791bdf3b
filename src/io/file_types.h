#pragma once

// The file layer's types, one definition per system: what tells a file
// apart (FileId), a directory held open (DirRef, DirHold), a user, a worker
// thread, and the system's codes for the errors the rewrite tells apart.
// This is the one place that picks a system; every step over these types
// is declared once, in io/file_steps.h.
#ifdef _WIN32
#include "io/win/file_types.h"
#else
#include "io/posix/file_types.h"
#endif
