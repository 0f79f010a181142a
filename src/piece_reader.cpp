#include "piece_reader.h"

#include <bit>
#include <cstring>

using bytemask::kBlock;

bool PieceReader::readPiece(Piece* piece) {
  for (;;) {
    // At end_ the byte is one of the padding, which every refill and the
    // constructor put there, and never "_", so the byte is tested before
    // the bound: the faster order in a symbol list.
    // cppcheck-suppress arrayIndexThenCheck
    if (buf_[pos_] != kFirst && pos_ < end_) skipTo();
    if (size_t len = pieceLength()) {
      const size_t at = pos_, b = at / kBlock, inBlock = at % kBlock;
      pos_ += len;
      // skipTo stops short of a wanted piece where a line runs over 127
      // characters or the bytes read end.
      if (buf_[at] != kFirst) continue;
      // A cut piece waits until its line's next piece is read in full
      // (Piece::next), or the input ends; a read error first drops it, as
      // it drops the piece it breaks into.
      const bool cut = len == Piece::kMaxSize && buf_[pos_ - 1] != '\n';
      const size_t nextLen = cut ? pieceLength() : 0;
      if (!cut || nextLen > 0 || (eof_ && !err_)) [[likely]] {
        // In a symbol list eight blocks are classed at a time, and most
        // pieces find theirs classed: the call is laid out of the way.
        if (classedTo_ < b + 2) [[unlikely]]
          classFields(b);
        // The piece ends at end_ at the latest, and kPadding bytes follow.
        *piece = {Piece::Readable(buf_ + at, Piece::kReadable), len,
                  bytemask::window(space_[b], space_[b + 1], inBlock), noNul_[b] & noNul_[b + 1],
                  std::string_view(buf_ + pos_, nextLen)};
        return true;
      }
      pos_ = at;
    }
    if (eof_) return false;
    refill();
  }
}

// Moves pos_, at a piece that does not begin with "_", on to the next
// piece that does, as far as the bytes read so far go, passing a block of
// 64 at once. Pieces begin at every line start and 127 characters after a
// piece's start where no line start comes first: in that rare case, a gap
// over 127 between line starts, pos_ stops where the piece from the last
// start passed over ends, 127 after it, and the caller steps on one piece
// at a time.
void PieceReader::skipTo() {
  // last: the last piece start passed over; blocks: those that hold bytes
  // read, counted once rather than compared as bytes at every block.
  size_t last = pos_, b = pos_ / kBlock, blocks = (end_ + kBlock - 1) / kBlock;
  const auto isFirst = [](auto c) { return c == static_cast<uint8_t>(kFirst); };
  for (uint64_t before = b > 0 ? newline_[b - 1] : 0; b < blocks; ++b) {
    const size_t block = b * kBlock;
    // The byte after each newline, and the block's first byte where the
    // block before ends with a newline.
    uint64_t starts = newline_[b] << 1 | before >> (kBlock - 1);
    before = newline_[b];
    starts &= last < block ? ~uint64_t{0} : ~uint64_t{1} << (last - block);  // after last
    // The next start, or block + kBlock where the block holds none.
    size_t next = starts ? block + static_cast<size_t>(std::countr_zero(starts)) : block + kBlock;
    if (next - last > Piece::kMaxSize) {  // a piece ends after 127 characters first
      pos_ = last + Piece::kMaxSize <= end_ ? last + Piece::kMaxSize : last;
      return;
    }
    if (uint64_t hits = starts & bytemask::bytesIn(buf_ + block, isFirst)) {
      pos_ = block + static_cast<size_t>(std::countr_zero(hits));
      return;
    }
    if (starts) last = block + kBlock - 1 - static_cast<size_t>(std::countl_zero(starts));
  }
  pos_ = last;
}

// The length of the piece at pos_: up to the next line start, or 127
// where that is further; 0 while its end has not been read, and at the end
// of the input.
size_t PieceReader::pieceLength() const {
  const size_t b = pos_ / kBlock;
  // The gap to the next line start: from the masks where it is at most
  // kBlock, else counted on byte by byte from kBlock + 1, up to
  // kMaxSize + 1 where none comes within a piece.
  size_t gap = kBlock + 1;
  if (uint64_t newlines = bytemask::window(newline_[b], newline_[b + 1], pos_ % kBlock))
    gap = static_cast<unsigned>(std::countr_zero(newlines)) + 1u;  // unsigned: no sign to extend
  else  // a long line, whose end lies past the masks
    while (gap <= Piece::kMaxSize && buf_[pos_ + gap - 1] != '\n') ++gap;
  size_t len = gap < Piece::kMaxSize ? gap : Piece::kMaxSize, avail = end_ - pos_;
  return len <= avail ? len : eof_ && !err_ ? avail : 0;
}

// Classes a block and the one after it for the separators of the pieces
// that begin in the first, as far as that is not done; where the blocks
// classed last reach this one, wanted pieces follow closely (a symbol
// list), and the six blocks after them are classed too, in one run,
// where the refill wrote them all: those up to end_'s and the one after
// it. A piece begins before end_, so its block and the next are written.
void PieceReader::classFields(size_t block) {
  const size_t to = classedTo_ >= block && block + 8 <= blocksWritten(end_) ? block + 8 : block + 2;
  assert(to <= blocksWritten(end_));
  for (size_t b = classedTo_ > block ? classedTo_ : block; b < to; ++b) {
    space_[b] = bytemask::bytesIn(buf_ + b * kBlock, isSpace);
    noNul_[b] = bytemask::anyIn(buf_ + b * kBlock, isNul) ? 0 : ~uint64_t{0};
  }
  classedTo_ = to;
}

// Moves the piece left open to the front, reads behind it, and classes
// what is new. A read error ends the input as its end does, and what was
// read before it stays, for the pieces read in full (pieceLength).
void PieceReader::refill() {
  std::memmove(buf_, buf_ + pos_, end_ - pos_);
  end_ -= pos_, pos_ = 0;
  long got = in_->readSome(buf_ + end_, kSize - end_);
  end_ += got > 0 ? static_cast<size_t>(got) : 0;
  eof_ = got <= 0, err_ = got < 0;
  std::memset(buf_ + end_, 0, kPadding);
  // Every block up to end_'s and the one after it: pieceLength at end_
  // reads those two, which for a full buffer are within the masks too.
  static_assert(blocksWritten(kSize) <= kBlocks);
  const auto isNewline = [](auto c) { return c == '\n'; };
  for (size_t b = 0; b < blocksWritten(end_); ++b)
    newline_[b] = bytemask::bytesIn(buf_ + b * kBlock, isNewline);
  classedTo_ = 0;
}
