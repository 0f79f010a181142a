// Collects output and hands it to a sink in large blocks. Once the sink
// has failed, output is dropped and the failure is remembered.
#ifndef TAMBRIL_OUT_BUF_H_
#define TAMBRIL_OUT_BUF_H_

#include "byte_io.h"

class OutBuf {
 public:
  static constexpr size_t kSize = 64 * 1024;

  // The buffer is left unset: only bytes written into it are handed on.
  // cppcheck-suppress uninitMemberVar
  explicit OutBuf(ByteSink& sink) : sink_(sink) {}
  OutBuf(const OutBuf&) = delete;  // a copy would hand the same bytes on twice
  OutBuf& operator=(const OutBuf&) = delete;

  // Returns room for n bytes (n <= kSize) to be filled, of which commit
  // then keeps those before end.
  char* reserve(size_t n) {
    // A write that fails here is remembered, for flush to report.
    if (at_ > buf_ + kSize - n) static_cast<void>(flush());
    return at_;
  }
  void commit(char* end) { at_ = end; }

  // Hands everything collected so far to the sink; false once a write
  // has failed.
  [[nodiscard]] bool flush() {
    const size_t len = static_cast<size_t>(at_ - buf_);
    if (len > 0 && !failed_ && !sink_.writeAll(buf_, len)) failed_ = true;
    at_ = buf_;
    return !failed_;
  }

 private:
  ByteSink& sink_;
  char* at_ = buf_;  // where the next byte goes
  bool failed_ = false;
  char buf_[kSize];
};

#endif  // TAMBRIL_OUT_BUF_H_
