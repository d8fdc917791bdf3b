#pragma once

// pare-check: for each file named, reports on stdout every place where
// pare's rules would change what it means, and returns the exit code: 2
// when some file could not be checked (its name refused as pare refuses
// it, or unreadable), otherwise 1 when some file has a place, 0 when none
// has. Why a file could not be checked goes to stderr.
int run_check(int argc, char** argv);
