// Splits an input stream into line pieces: what one bounded line read of
// 127 characters yields. A piece ends after a newline (which it keeps),
// after its 127th character, or at the end of the input, and the next one
// begins there.
//
// It works in two stages over its buffer: after a read, every 64-byte
// block is classed into the bit mask of its newlines, and the walk from
// piece to piece takes where pieces begin and end from those masks. Each
// block is classed once more for each of two needs, at most (but for the
// blocks of a line over 127 characters): where the walk passes over
// pieces, into the bytes equal to the one wanted pieces begin with; where
// a wanted piece's window lies, into bytes up to 0x20 and control bytes,
// for the fields' bounds.
#ifndef TAMBRIL_PIECE_READER_H_
#define TAMBRIL_PIECE_READER_H_

#include "byte_io.h"
#include "byte_mask.h"
#include "piece.h"

class PieceReader {
 public:
  static constexpr size_t kMaxPiece = Piece::kMaxSize;

  PieceReader() = default;
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Starts over on a new input; whatever was left of the previous one is
  // dropped.
  void reset(ByteSource& in) { in_ = &in, pos_ = end_ = 0, eof_ = err_ = false; }

  // Sets piece to the next line piece, in the reader's buffer until the
  // next call. Returns false at the end of the input or after a read
  // error; the piece during which the error struck is not delivered.
  bool readPiece(Piece* piece) { return next(piece, false, 0); }

  // The same for the next piece whose first byte is `first`, passing over
  // the others.
  bool readPiece(Piece* piece, char first) { return next(piece, true, first); }

  // Whether the input ended with a read error rather than its end.
  bool failed() const { return err_; }

 private:
  static constexpr size_t kBlock = bytemask::kBlock;
  // Large reads keep the number of system calls down; the few bytes of a
  // piece left open at the end of a read move to the front first.
  static constexpr size_t kSize = 128 * 1024;
  // Zeros after the bytes read: a piece's readable bytes, and the block
  // after the one that holds the end, which a piece's window reaches.
  static constexpr size_t kPadding = Piece::kReadable > 2 * kBlock ? Piece::kReadable : 2 * kBlock;
  // The window of a piece is the masks of two blocks shifted to its start.
  static_assert(kSize % kBlock == 0 && kBlock == Piece::kWindow);

  // Every block that holds bytes read, and the one after it.
  static constexpr size_t kBlocks = (kSize + kPadding) / kBlock;

  bool next(Piece* piece, bool only, char first);
  void skipTo(char first);
  size_t pieceLength() const;
  void knowFields(size_t block);
  bool refill();

  ByteSource* in_ = nullptr;
  size_t pos_ = 0;  // where the next piece begins
  size_t end_ = 0;  // where the bytes read so far end; zeros follow
  bool eof_ = true;
  bool err_ = false;
  alignas(kBlock) char buf_[kSize + kPadding];
  uint64_t newline_[kBlocks];
  // The fields' masks by block, for the blocks the walk needed them of
  // before fieldsTo_: kept for every block, so that they are found as the
  // newlines are.
  uint64_t low_[kBlocks], ctl_[kBlocks];
  size_t fieldsTo_ = 0;
};

#endif  // TAMBRIL_PIECE_READER_H_
