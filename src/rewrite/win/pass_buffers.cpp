#include "rewrite/pass_buffers.h"

#include <windows.h>

void PassBuffersRelease::operator()(PassBuffers* buffers) const {
  ::VirtualFree(buffers, 0, MEM_RELEASE);
}

PassBuffersHold map_pass_buffers() {
  void* const mapped =
      ::VirtualAlloc(nullptr, sizeof(PassBuffers), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  return PassBuffersHold(static_cast<PassBuffers*>(mapped));
}

// Windows has no call that makes fresh pages of a private allocation ready
// ahead of use; they come as they are touched.
void prepare_pass_buffers(RewriteBuffers&, uint64_t) {}
