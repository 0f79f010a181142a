#include "out_buf.h"

bool OutBuf::flush() {
  if (len_ > 0 && !failed_ && !sink_.writeAll(buf_, len_)) failed_ = true;
  len_ = 0;
  return !failed_;
}

void OutBuf::append(std::string_view s) {
  if (s.size() <= kSize - len_) {
    std::memcpy(buf_ + len_, s.data(), s.size());
    len_ += s.size();
    return;
  }
  flush();
  if (s.size() <= kSize) {
    std::memcpy(buf_, s.data(), s.size());
    len_ = s.size();
  } else if (!failed_ && !sink_.writeAll(s.data(), s.size())) {
    failed_ = true;
  }
}
