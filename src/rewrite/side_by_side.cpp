#include "rewrite/side_by_side.h"

#include <cerrno>

#include "rewrite/pass_two.h"

void* SideBySide::run_pass_two(void* self) {
  SideBySide& s = *static_cast<SideBySide*>(self);
  const PassTwoTask& t = s.task_;
  s.pass_two_ = run_pass_two_side_by_side(t.temp_fd, s.progress_, t.out_fd, t.kind, *t.buffers,
                                          *t.impl, t.checks);
  if (s.pass_two_.failure != Failure::none) stop_reading(s.progress_);
  return nullptr;
}

bool SideBySide::start(const PassTwoTask& task) {
  task_ = task;
  running_ = ::pthread_create(&thread_, nullptr, run_pass_two, this) == 0;
  return running_;
}

Status SideBySide::finish(Status pass_one) {
  finish_writing(progress_, pass_one.failure == Failure::none);
  ::pthread_join(thread_, nullptr);
  running_ = false;
  const bool stopped_by_pass_two = pass_one.failure == Failure::write_temp &&
                                   pass_one.error == ECANCELED &&
                                   pass_two_.failure != Failure::none;
  if (pass_one.failure == Failure::none || stopped_by_pass_two) return pass_two_;
  return pass_one;
}

SideBySide::~SideBySide() {
  if (running_) finish({Failure::write_temp, ECANCELED});
}
