// In-memory streams for driving the reader and the writer without files.
#ifndef TAMBRIL_TESTS_MEM_IO_H_
#define TAMBRIL_TESTS_MEM_IO_H_

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_io.h"

// Hands out its text in reads of the given sizes, taken in turn (none: as
// much as asked for), then reports the end, or a read error if failAtEnd.
class MemSource final : public ByteSource {
 public:
  explicit MemSource(std::string_view text, std::vector<size_t> chunks = {}, bool failAtEnd = false)
      : text_(text), chunks_(std::move(chunks)), failAtEnd_(failAtEnd) {}

  long readSome(char* dst, size_t n) override {
    if (pos_ == text_.size()) return failAtEnd_ ? -1 : 0;
    size_t want = n;
    if (!chunks_.empty()) {
      size_t c = chunks_[next_++ % chunks_.size()];
      if (c != 0 && c < want) want = c;
    }
    if (want > text_.size() - pos_) want = text_.size() - pos_;
    std::memcpy(dst, text_.data() + pos_, want);
    pos_ += want;
    return static_cast<long>(want);
  }

 private:
  std::string_view text_;
  std::vector<size_t> chunks_;
  bool failAtEnd_;
  size_t pos_ = 0;
  size_t next_ = 0;
};

// Collects what is written; fails every write once broken is set.
class MemSink final : public ByteSink {
 public:
  bool writeAll(const char* src, size_t n) override {
    ++writes;
    if (broken) return false;
    text.append(src, n);
    return true;
  }
  std::string text;
  size_t writes = 0;
  bool broken = false;
};

#endif  // TAMBRIL_TESTS_MEM_IO_H_
