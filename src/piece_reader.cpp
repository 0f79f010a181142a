#include "piece_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "byte_mask.h"

namespace {

using bytemask::Bytes16;

uint64_t newlines(const char* block) {
  return bytemask::maskOf(block, [](Bytes16 v) { return bytemask::eq(v, '\n'); });
}

uint64_t bytesEqual(const char* block, char c) {
  return bytemask::maskOf(block,
                          [c](Bytes16 v) { return bytemask::eq(v, static_cast<uint8_t>(c)); });
}

constexpr size_t kBlock = 64;
constexpr size_t blockOf(size_t at) { return at & ~(kBlock - 1); }

}  // namespace

void PieceReader::reset(ByteSource& in) {
  in_ = &in;
  pos_ = end_ = 0;
  eof_ = err_ = false;
}

bool PieceReader::next(std::string_view* piece, bool only, char first) {
  if (err_) return false;  // the input has ended; what is buffered is not all read
  for (;;) {
    if (pos_ < end_ && (!only || buf_[pos_] == first || skipTo(first))) {
      if (size_t len = pieceLength()) {
        *piece = std::string_view(buf_ + pos_, len);
        pos_ += len;
        return true;
      }
    }
    if (eof_ || err_ || !refill()) return false;
  }
}

// Moves pos_, at a piece that does not begin with c, on to the next piece
// that does. Pieces begin after every newline and, in a line longer than a
// piece, every 127 characters; so a block of 64 bytes is passed at once
// unless a piece of 127 characters ends in it. Returns false, with pos_ at
// the last piece begun, when the bytes read so far run out first.
bool PieceReader::skipTo(char c) {
  size_t at = pos_;
  for (size_t block = blockOf(at); block < end_;) {
    uint64_t nl = newlines(buf_ + block);
    if (at > block) nl &= ~uint64_t{0} << (at - block);
    size_t limit = at + kMaxPiece;  // where the piece at `at` ends without a newline
    if (nl == 0 ? block + kBlock > limit : block + std::countr_zero(nl) >= limit) {
      if (limit >= end_) break;
      at = limit;
      if (buf_[at] == c) return pos_ = at, true;
      block = blockOf(at);
      continue;
    }
    // A piece begins after each newline, also after one at the end of the
    // block before.
    uint64_t starts = nl << 1 | uint64_t{at == block};
    if (uint64_t hits = starts & bytesEqual(buf_ + block, c))
      return pos_ = block + std::countr_zero(hits), true;
    if (nl != 0) at = block + kBlock - std::countl_zero(nl);
    block += kBlock;
  }
  pos_ = at;
  return false;
}

// The length of the piece at pos_, or 0 while its end has not been read.
// Takes the look at its start on the way.
size_t PieceReader::pieceLength() {
  look_ = lookAt(buf_ + pos_);
  size_t len = SIZE_MAX;  // up to the first newline
  if (look_.newline)
    len = static_cast<size_t>(std::countr_zero(look_.newline)) + 1;
  else if (uint64_t nl = lookAt(buf_ + pos_ + 64).newline)  // a long line
    len = 64 + static_cast<size_t>(std::countr_zero(nl)) + 1;
  size_t avail = end_ - pos_ < kMaxPiece ? end_ - pos_ : kMaxPiece;
  if (len <= avail) return len;
  return avail == kMaxPiece || eof_ ? avail : 0;
}

// Moves the piece left open to the front and reads behind it. Returns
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
  eof_ = got == 0;
  end_ += static_cast<size_t>(got);
  std::memset(buf_ + end_, 0, kReadable);
  return true;
}
