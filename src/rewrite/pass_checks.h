#pragma once

#include <cstdint>

// What the rewrite asks of a pass beyond its bytes.
struct PassChecks {
  // Stop before the space its file system keeps for root (a privileged run).
  bool keep_root_reserve = false;
  // Pass one: keep a digest of every byte read from the input.
  bool digest_input = false;
};

// What pass one read and wrote, for the checks after it.
struct PassOneReport {
  uint64_t temp_size = 0;   // bytes written to the temporary file
  uint64_t input_read = 0;  // bytes read from the input, from its start
  uint64_t digest = 0;      // of those, where PassChecks::digest_input asked
  int64_t ctrl_z_at = -1;   // the input offset of a Ctrl-Z that ended the text
};
