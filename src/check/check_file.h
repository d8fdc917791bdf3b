#pragma once

#include <cstdint>

#include "check/compare.h"
#include "rules/file_kind.h"

// Everything one check needs, made once: the reader's and the passes'
// buffers, both lexers' windows and queues. Memory does not depend on the
// size of the file.
struct Checker;

// The most threads a checker runs a large file on: the comparison's, then
// one for the output's side, one for the input's, one for the output's
// passes and one for the input's reading, as far as the processors allow.
// What it reports is the same however many it runs.
inline constexpr unsigned kMostThreads = 5;

// Null when the memory cannot be had.
Checker* make_checker(unsigned most_threads = kMostThreads);
void free_checker(Checker* checker);

// Reads the open file `fd` as pare reads it, runs pare's passes over it in
// memory, the same chunks through the same rules, and compares the
// input's tokens with the result's, reporting each place to `sink`.
// Returns 0, or the errno of a read that failed.
int check_open_file(Checker& checker, int fd, FileKind kind, PlaceSink& sink);
