/*
 * Runs pass two on a worker thread while the caller runs pass one, then settles which failure to
 * report. The two meet in `progress_`, and `pass_two_` belongs to the worker until the join.
 */
#include "rewrite/side_by_side.h"

#include <cerrno>

#include "rewrite/pass_two.h"

void SideBySide::run_pass_two(void* self) {
  SideBySide& s = *static_cast<SideBySide*>(self);
  const PassTwoTask& t = s.task_;
  clear_pass_error();
  s.pass_two_ = run_pass_two_side_by_side(s.reader_.get(), s.progress_, t.out_fd, t.kind,
                                          *t.buffers, *t.impl, t.checks);
  s.pass_two_.error = pass_error(s.pass_two_.error);
  if (s.pass_two_.failure != Failure::none) stop_reading(s.progress_);
}

bool SideBySide::start(const PassTwoTask& task) {
  task_ = task;
  if (open_second_reader(task.temp_fd, reader_) != 0) return false;
  running_ = start_worker(thread_, run_pass_two, this);
  return running_;
}

Status SideBySide::finish(Status pass_one) {
  // Must precede the join: pass two may be waiting for more text and would never end.
  finish_writing(progress_, pass_one.failure == Failure::none);
  join_worker(thread_);
  running_ = false;
  const bool stopped_by_pass_two = pass_one.failure == Failure::write_temp &&
                                   pass_one.error == ECANCELED &&
                                   pass_two_.failure != Failure::none;
  if (pass_one.failure == Failure::none || stopped_by_pass_two) return pass_two_;
  pass_one.error = pass_error(pass_one.error);
  return pass_one;
}

SideBySide::~SideBySide() {
  // The worker uses this object's members, so it must end before they are destroyed.
  if (running_) finish({Failure::write_temp, ECANCELED});
}
