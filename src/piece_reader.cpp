#include "piece_reader.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__) && !defined(TAMBRIL_NO_SIMD)
#include <emmintrin.h>
#endif

namespace {

// Bit i is set when p[i] is c, for the 64 bytes at p.
uint64_t charBits(const char* p, char c) {
#if defined(__SSE2__) && !defined(TAMBRIL_NO_SIMD)
  const __m128i x = _mm_set1_epi8(c);
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, x)));
    bits |= uint64_t{m} << (16 * i);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= uint64_t{p[i] == c} << i;
  return bits;
#endif
}

uint64_t newlineBits(const char* p) { return charBits(p, '\n'); }

// Whether the 64 bytes at p hold a newline but no c: the line that runs
// into them ends there, and no line begins in them with c.
bool endsLinesOnly(const char* p, char c) {
#if defined(__SSE2__) && !defined(TAMBRIL_NO_SIMD)
  __m128i nl = _mm_setzero_si128(), hit = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    nl = _mm_or_si128(nl, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  }
  return _mm_movemask_epi8(nl) != 0 && _mm_movemask_epi8(hit) == 0;
#else
  return std::memchr(p, '\n', 64) && !std::memchr(p, c, 64);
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

bool PieceReader::readPiece(std::string_view* piece, char c) {
  for (;;) {
    skipLines(c);
    if (!readPiece(piece)) return false;
    if ((*piece)[0] == c) return true;
  }
}

// Passes over the lines at pos_ that don't begin with c and are pieces of
// their own (a newline within 127 characters), up to the end of what is
// buffered. It goes a 64-byte word at a time: a line begins after each
// newline, and a word with a newline and no c at all is passed whole.
void PieceReader::skipLines(char c) {
  if (pos_ >= end_ || buf_[pos_] == c) return;
  size_t nl = nextNewline();
  if (nl - pos_ >= kMaxPiece) return;  // also when none is buffered
  // pos is the last line begun and word the last word looked at; the
  // newlines of its bytes from pos on are in newlines, and starts has the
  // lines that begin in it.
  size_t word = word_, pos = pos_;
  uint64_t newlines = ahead_;
  uint64_t starts = newlines << 1;
  for (;;) {
    if (uint64_t hits = starts & charBits(buf_ + word * 64, c)) {
      auto at = static_cast<unsigned>(std::countr_zero(hits));
      pos = word * 64 + at;
      newlines &= ~uint64_t{0} << at;
      break;
    }
    if (newlines != 0) {
      pos = word * 64 + 64 - static_cast<size_t>(std::countl_zero(newlines));
      // The line at pos ends in the next word if that has a newline, so
      // within 127 characters.
      size_t from = word;
      while ((word + 1) * 64 < end_ && endsLinesOnly(buf_ + (word + 1) * 64, c)) ++word;
      if (word != from)
        pos = word * 64 + 64 - static_cast<size_t>(std::countl_zero(newlineBits(buf_ + word * 64)));
    }
    newlines = 0;
    size_t next = (word + 1) * 64;
    if (next >= end_) break;
    newlines = newlineBits(buf_ + next);
    ++word;
    size_t first = next + (newlines != 0 ? std::countr_zero(newlines) : 64);
    if (first - pos >= kMaxPiece) break;  // a line for readPiece to split
    starts = newlines << 1 | uint64_t{pos == next};
  }
  pos_ = pos;
  word_ = word;
  ahead_ = newlines;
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
