/*
 * Empties the collected output into its sink.
 */
#include "out_buf.h"

bool OutBuf::flush() {
  size_t len = static_cast<size_t>(at_ - buf_);
  if (len > 0 && !failed_ && !sink_.writeAll(buf_, len)) failed_ = true;
  // Reset even after a failure, so reserve() still finds room.
  at_ = buf_;
  return !failed_;
}
