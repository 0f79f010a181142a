#include "piece_reader.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bit i is set when p[i] is a newline, for the 64 bytes at p.
uint64_t newlineBits(const char* p) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)));
    bits |= uint64_t{m} << (16 * i);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= uint64_t{p[i] == '\n'} << i;
  return bits;
#endif
}

}  // namespace

void PieceReader::reset(ByteSource& in) {
  in_ = &in;
  pos_ = end_ = word_ = 0;
  ahead_ = 0;
  eof_ = err_ = false;
}

// The offset of the first newline at or after pos_, or kNone.
size_t PieceReader::nextNewline() {
  while (ahead_ == 0) {
    if ((word_ + 1) * 64 >= end_) return kNone;
    ahead_ = newlineBits(buf_ + ++word_ * 64);
  }
  return word_ * 64 + static_cast<size_t>(std::countr_zero(ahead_));
}

bool PieceReader::readPiece(std::string_view* piece) {
  for (;;) {
    // A newline ahead lies before end_; within 127 characters of pos_ it
    // ends the piece, which decides most pieces at once.
    size_t nl = nextNewline();
    if (nl - pos_ < kMaxPiece) {
      *piece = std::string_view(buf_ + pos_, nl + 1 - pos_);
      pos_ = nl + 1;
      ahead_ &= ahead_ - 1;
      return true;
    }
    size_t avail = end_ - pos_;
    if (avail >= kMaxPiece || (eof_ && avail > 0)) {
      size_t len = avail < kMaxPiece ? avail : kMaxPiece;
      *piece = std::string_view(buf_ + pos_, len);
      pos_ += len;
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
  std::memset(buf_ + end_, 0, 64);
  word_ = 0;
  ahead_ = newlineBits(buf_);
  return true;
}
