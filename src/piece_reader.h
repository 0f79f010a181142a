// Splits an input stream into line pieces: what one bounded line read of
// 127 characters yields. A piece ends after a newline (which it keeps),
// after its 127th character, or at the end of the input, and the next one
// begins there.
#ifndef TAMBRIL_PIECE_READER_H_
#define TAMBRIL_PIECE_READER_H_

#include <cstddef>
#include <string_view>

#include "byte_io.h"
#include "piece_look.h"

class PieceReader {
 public:
  static constexpr size_t kMaxPiece = 127;
  // Every piece lies in memory with at least this many readable bytes from
  // its first one on, past its end if need be, so that a fixed-size look at
  // or copy of a piece needs no bounds check.
  static constexpr size_t kReadable = 128;

  PieceReader() = default;
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Starts over on a new input; whatever was left of the previous one is
  // dropped.
  void reset(ByteSource& in);

  // Sets piece to the next line piece, a view into the reader's buffer
  // that stays valid until the next call. Returns false at the end of the
  // input or after a read error; the piece during which the error struck
  // is not delivered.
  bool readPiece(std::string_view* piece) { return next(piece, false, 0); }

  // The same for the next piece whose first byte is `first`, passing over
  // the others.
  bool readPiece(std::string_view* piece, char first) { return next(piece, true, first); }

  // The look at the start of the piece last given out.
  const PieceLook& look() const { return look_; }

  // Whether the input ended with a read error rather than its end.
  bool failed() const { return err_; }

 private:
  bool next(std::string_view* piece, bool only, char first);
  bool skipTo(char first);
  size_t pieceLength();
  bool refill();

  // Large reads keep the number of system calls down; the few bytes of a
  // piece left open at the end of a read move to the front first.
  static constexpr size_t kSize = 128 * 1024;

  ByteSource* in_ = nullptr;
  size_t pos_ = 0;  // where the next piece begins
  size_t end_ = 0;  // where the bytes read so far end; zeros follow
  bool eof_ = true;
  bool err_ = false;
  PieceLook look_;
  char buf_[kSize + kReadable];
};

#endif  // TAMBRIL_PIECE_READER_H_
