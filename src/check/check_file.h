#pragma once

#include <cstdint>

#include "check/compare.h"
#include "rules/file_kind.h"

// Everything one check needs, made once: the reader's and the passes'
// buffers, both lexers' windows and queues. Memory does not depend on the
// size of the file.
struct Checker;

// How many threads a checker may run a large file's sides on: each side on
// a thread of its own beside the comparison (as the processors allow), only
// the output's side on a second thread, or all on one. What it reports is
// the same in every case.
enum class Lexing { side_by_side, two_threads, one_thread };

// Null when the memory cannot be had.
Checker* make_checker(Lexing lexing = Lexing::side_by_side);
void free_checker(Checker* checker);

// Reads the open file `fd` as pare reads it, runs pare's passes over it in
// memory, the same chunks through the same rules, and compares the
// input's tokens with the result's, reporting each place to `sink`.
// Returns 0, or the errno of a read that failed.
int check_open_file(Checker& checker, int fd, FileKind kind, PlaceSink& sink);
