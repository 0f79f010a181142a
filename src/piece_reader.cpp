#include "piece_reader.h"

#include <bit>
#include <cstring>

namespace {

// The pieces that begin in a block from its byte `from` on, where the walk
// stands: the one at `from`, carried there from the block before or from a
// piece's 127th character, and one after every later newline. A newline
// at the block's last byte begins a piece in the next block, where the
// walk carries it.
constexpr uint64_t pieceStarts(uint64_t newlines, unsigned from) {
  return ((newlines >> from) << 1 | 1) << from;
}

}  // namespace

void PieceReader::reset(ByteSource& in) {
  in_ = &in;
  pos_ = end_ = 0;
  eof_ = err_ = false;
}

bool PieceReader::next(Piece* piece, bool only, char first) {
  // The piece a read error broke into is never read in full, nor anything
  // after it.
  if (err_) return false;
  for (;;) {
    if (only && pos_ < end_ && buf_[pos_] != first) skipTo(first);
    if (size_t len = pieceLength()) {
      const bool wanted = !only || buf_[pos_] == first;
      if (wanted) {
        size_t block = pos_ / kBlock;
        knowFields(block);
        auto at = static_cast<unsigned>(pos_ % kBlock);
        *piece = {std::string_view(buf_ + pos_, len), bytemask::window(low_ + block, at),
                  bytemask::window(ctl_ + block, at)};
      }
      pos_ += len;
      if (wanted) return true;
    } else if (eof_ || !refill()) {
      return false;
    }
  }
}

// Moves pos_, at a piece that does not begin with first, on to the next
// piece that does, block by block, as far as the bytes read so far go.
// Every line start in a block after pos_ begins a piece, as none is 127
// characters or more from the one before; the last piece begun in the
// block, which runs over its end, carries the walk into the next.
void PieceReader::skipTo(char first) {
  for (;;) {
    size_t block = pos_ & ~(kBlock - 1);
    uint64_t starts = pieceStarts(newline_[block / kBlock], static_cast<unsigned>(pos_ - block));
    do {
      pos_ = block + static_cast<size_t>(std::countr_zero(starts));
      if (buf_[pos_] == first) return;
    } while ((starts &= starts - 1) != 0);
    size_t len = pieceLength();
    if (len == 0) return;  // its end is yet to be read
    pos_ += len;
    if (pos_ >= end_ || buf_[pos_] == first) return;
  }
}

// The length of the piece at pos_: up to the next line start, or
// kMaxPiece where that is further; 0 while its end has not been read, and
// at the end of the input.
size_t PieceReader::pieceLength() const {
  uint64_t newlines = bytemask::window(newline_ + pos_ / kBlock, static_cast<unsigned>(pos_ % kBlock));
  size_t gap = kMaxPiece + 1;  // to the next line start, where that is no further
  if (newlines) {
    gap = static_cast<size_t>(std::countr_zero(newlines)) + 1;
  } else if (const void* nl = std::memchr(buf_ + pos_ + Piece::kWindow, '\n', kMaxPiece - Piece::kWindow)) {
    gap = static_cast<size_t>(static_cast<const char*>(nl) - (buf_ + pos_)) + 1;  // a long line
  }
  size_t len = gap < kMaxPiece ? gap : kMaxPiece, avail = end_ - pos_;
  return len <= avail ? len : eof_ ? avail : 0;
}

// Classes a block and the one after it for the fields of the pieces that
// begin in the first, where that has not been done.
void PieceReader::knowFields(size_t block) {
  for (size_t b = block; b < block + 2; ++b) {
    if (fieldsKnown_[b]) continue;
    bytemask::lowAndCtl(buf_ + b * kBlock, low_ + b, ctl_ + b);
    fieldsKnown_[b] = true;
  }
}

// Moves the piece left open to the front, reads behind it, and classes
// what is new. Returns false once the input has ended in error; at its
// plain end the caller still delivers what is left.
bool PieceReader::refill() {
  size_t tail = end_ - pos_;
  std::memmove(buf_, buf_ + pos_, tail);
  pos_ = 0;
  end_ = tail;
  long got = in_->readSome(buf_ + end_, kSize - end_);
  if (got > 0) end_ += static_cast<size_t>(got);
  eof_ = got == 0;
  err_ = got < 0;
  std::memset(buf_ + end_, 0, kPadding);
  size_t blocks = (end_ + kBlock - 1) / kBlock + 1;
  for (size_t b = 0; b < blocks; ++b) newline_[b] = bytemask::newlines(buf_ + b * kBlock);
  std::memset(fieldsKnown_, 0, blocks);
  return !err_;
}
