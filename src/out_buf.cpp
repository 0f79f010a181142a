#include "out_buf.h"

bool OutBuf::flush() {
  if (len_ > 0 && !failed_ && !sink_.writeAll(buf_, len_)) failed_ = true;
  len_ = 0;
  return !failed_;
}
