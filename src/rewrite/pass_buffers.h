#pragma once

#include <cstdint>
#include <memory>

#include "rewrite/rewrite_buffers.h"

// One set of buffers for each pass, so that the two can run side by side;
// one after the other, both passes take set one.
struct PassBuffers {
  RewriteBuffers one;
  RewriteBuffers two;
};

struct PassBuffersRelease {
  void operator()(PassBuffers* buffers) const;
};
using PassBuffersHold = std::unique_ptr<PassBuffers, PassBuffersRelease>;

// Reserved in whole, but a page takes memory only once touched, so that a
// run pays for what its input needs and never more than the buffers,
// whatever the input's size. Empty where no memory is to be had.
PassBuffersHold map_pass_buffers();

// Makes ready, in one step, the pages of `set` that passes over an input of
// `input_size` bytes will touch: a fault for each page on first touch costs
// a small file more than its rules do. Only advice: where the system takes
// none, the pages come as they are touched.
void prepare_pass_buffers(RewriteBuffers& set, uint64_t input_size);
