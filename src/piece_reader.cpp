#include "piece_reader.h"

#include <cstring>

void PieceReader::reset(ByteSource& in) {
  in_ = &in;
  pos_ = end_ = 0;
  eof_ = err_ = false;
}

bool PieceReader::readPiece(std::string_view* piece) {
  for (;;) {
    size_t avail = end_ - pos_;
    size_t span = avail < kMaxPiece ? avail : kMaxPiece;
    const char* start = buf_ + pos_;
    if (const void* nl = std::memchr(start, '\n', span)) {
      size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start) + 1;
      *piece = std::string_view(start, len);
      pos_ += len;
      return true;
    }
    if (span == kMaxPiece || (eof_ && avail > 0)) {
      *piece = std::string_view(start, span);
      pos_ += span;
      return true;
    }
    if (eof_ || err_ || !refill()) return false;
  }
}

// Moves the incomplete piece to the front and reads behind it. Returns
// false once the input has ended in error; at its plain end the caller
// still delivers what is left.
bool PieceReader::refill() {
  size_t tail = end_ - pos_;
  std::memmove(buf_, buf_ + pos_, tail);
  pos_ = 0;
  end_ = tail;
  long got = in_->readSome(buf_ + end_, kSize - end_);
  if (got < 0) {
    err_ = true;
    return false;
  }
  if (got == 0) eof_ = true;
  end_ += static_cast<size_t>(got);
  return true;
}
