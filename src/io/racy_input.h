#pragma once

#include <sys/stat.h>

// Whether the input, as fstat showed it (`st`) on a file system whose times
// come from this kernel's clock or not (`kernel_stamped`), is to be checked
// by its bytes once read: its times might not show a change made during the
// run. Where waiting for the clock to pass its stamps costs less than that
// check, waits here instead, so that reading starts once any change would
// move them.
bool needs_content_check(const struct stat& st, bool kernel_stamped);
