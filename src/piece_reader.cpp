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
  pos_ = end_ = 0;
  eof_ = err_ = false;
}

// The first newline in [from, limit), or limit if there is none; limit is
// at most end_. Most lines end in the word they start in or the next, so
// those two are looked at without a branch, and only a longer line loops.
size_t PieceReader::nextNewline(size_t from, size_t limit) const {
  if (from >= limit) return limit;
  size_t w = from / 64;
  uint64_t here = newlines_[w] & (~uint64_t{0} << (from % 64));
  uint64_t next = newlines_[w + 1];
  auto inHere = static_cast<size_t>(std::countr_zero(here));
  auto inNext = 64 + static_cast<size_t>(std::countr_zero(next));
  size_t useNext = size_t{0} - size_t{here == 0};  // all ones or zero
  size_t at = w * 64 + ((inHere & ~useNext) | (inNext & useNext));
  for (w += 2; at == w * 64 && at < limit; ++w) {
    at += static_cast<size_t>(std::countr_zero(newlines_[w]));
  }
  return at < limit ? at : limit;
}

bool PieceReader::readPiece(std::string_view* piece) {
  for (;;) {
    size_t avail = end_ - pos_;
    size_t span = avail < kMaxPiece ? avail : kMaxPiece;
    size_t nl = nextNewline(pos_, pos_ + span);
    if (nl < pos_ + span) {
      *piece = std::string_view(buf_ + pos_, nl + 1 - pos_);
      pos_ = nl + 1;
      return true;
    }
    if (span == kMaxPiece || (eof_ && avail > 0)) {
      *piece = std::string_view(buf_ + pos_, span);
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
  std::memset(buf_ + end_, 0, 64);
  size_t w = 0;
  for (; w * 64 < end_; ++w) newlines_[w] = newlineBits(buf_ + w * 64);
  newlines_[w] = newlines_[w + 1] = 0;
  return true;
}
