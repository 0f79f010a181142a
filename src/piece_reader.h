// Splits an input stream into line pieces: what one bounded line read of
// 127 characters yields. A piece ends after a newline (which it keeps),
// after its 127th character, or at the end of the input, and the next one
// begins there. The tool asks only for the pieces that begin with "_".
//
// It works in two stages over its buffer: after a read, every 64-byte
// block is classed into the bit mask of its newlines, and the walk from
// piece to piece takes where pieces begin and end from those masks,
// passing over the blocks that hold no wanted piece start 64 bytes at a
// time. Only where a wanted piece lies are its block and the next one
// classed once more, into the masks of its fields' separators.
#ifndef TAMBRIL_PIECE_READER_H_
#define TAMBRIL_PIECE_READER_H_

#include "byte_io.h"
#include "byte_mask.h"
#include "piece.h"

class PieceReader {
 public:
  // Starts over on a new input; whatever was left of the previous one is
  // dropped.
  void reset(ByteSource& in) { in_ = &in, pos_ = end_ = 0, eof_ = err_ = false; }

  // Sets piece to the next line piece whose first byte is `first`, passing
  // over the others; it lies in the reader's buffer until the next call.
  // Returns false at the end of the input or after a read error; the piece
  // during which the error struck is not delivered.
  bool readPiece(Piece* piece, char first);

  // Whether the input ended with a read error rather than its end.
  bool failed() const { return err_; }

 private:
  // Large reads keep the number of system calls down; the few bytes of a
  // piece left open at the end of a read move to the front first.
  static constexpr size_t kSize = 128 * 1024;
  // Zeros after the bytes read: a piece's readable bytes past the last
  // byte read, and the block after the one that holds it, which a piece's
  // masks reach.
  static constexpr size_t kPadding =
      Piece::kReadable - 1 > 2 * bytemask::kBlock ? Piece::kReadable - 1 : 2 * bytemask::kBlock;
  static_assert(kSize % bytemask::kBlock == 0);
  // Every block that holds bytes read, and the one after it.
  static constexpr size_t kBlocks = (kSize + kPadding) / bytemask::kBlock;

  void skipTo(char first);
  size_t pieceLength() const;
  void classFields(size_t block);
  bool refill();

  ByteSource* in_ = nullptr;
  size_t pos_ = 0;  // where the next piece begins
  size_t end_ = 0;  // where the bytes read so far end; zeros follow
  bool eof_ = true;
  bool err_ = false;
  alignas(bytemask::kBlock) char buf_[kSize + kPadding];
  uint64_t newline_[kBlocks];
  // The separators' masks by block (see Piece), classed for the blocks
  // before classedTo_ that wanted pieces lie in: the walk only moves on.
  uint64_t space_[kBlocks], nul_[kBlocks];
  size_t classedTo_ = 0;
};

#endif  // TAMBRIL_PIECE_READER_H_
