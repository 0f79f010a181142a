// Splits an input stream into line pieces: what one bounded line read of
// 127 characters yields. A piece ends after a newline (which it keeps),
// after its 127th character, or at the end of the input, and the next one
// begins there.
//
// It works in two stages over its buffer: after every read, each 64-byte
// block is classed once into bit masks (newlines, the byte wanted pieces
// begin with, bytes up to 0x20, control bytes); the walk from piece to
// piece then takes where pieces begin, and what a piece holds, from the
// masks alone.
#ifndef TAMBRIL_PIECE_READER_H_
#define TAMBRIL_PIECE_READER_H_

#include <cstddef>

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
  void reset(ByteSource& in);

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
  static_assert(kSize % kBlock == 0 && kPadding % kBlock == 0);

  bool next(Piece* piece, bool only, char first);
  void skipInBlock();
  size_t pieceLength() const;
  void classBlocks();
  bool refill();

  ByteSource* in_ = nullptr;
  size_t pos_ = 0;  // where the next piece begins
  size_t end_ = 0;  // where the bytes read so far end; zeros follow
  bool eof_ = true;
  bool err_ = false;
  char first_ = 0;  // what the masks' `first` stands for
  alignas(kBlock) char buf_[kSize + kPadding];
  // Of every block up to the one after the block that holds end_.
  bytemask::BlockMasks masks_[(kSize + kPadding) / kBlock];
};

#endif  // TAMBRIL_PIECE_READER_H_
