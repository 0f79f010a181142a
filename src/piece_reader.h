// Splits an input stream into line pieces: what one bounded line read of
// 127 characters yields. A piece ends after a newline (which it keeps),
// after its 127th character, or at the end of the input.
#ifndef TAMBRIL_PIECE_READER_H_
#define TAMBRIL_PIECE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_io.h"

class PieceReader {
 public:
  static constexpr size_t kMaxPiece = 127;
  static constexpr size_t kNone = ~size_t{0};

  PieceReader() = default;
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Starts over on a new input; whatever was left of the previous one is
  // dropped.
  void reset(ByteSource& in);

  // Sets piece to the next line piece, a view into the reader's buffer that
  // stays valid until the next call. Returns false at the end of the input
  // or after a read error; the piece during which the error struck is not
  // delivered.
  bool readPiece(std::string_view* piece);

  // readPiece for a caller that wants only the pieces that begin with c
  // (not NUL): the others are passed over, whole lines of them at a time.
  bool readPiece(std::string_view* piece, char c);

  // Whether the input ended with a read error rather than its end.
  bool failed() const { return err_; }

 private:
  bool refill();
  size_t nextNewline();
  void skipLines(char c);

  // Large reads keep the number of system calls down; a piece left
  // incomplete at the end of a read is moved to the front first.
  static constexpr size_t kSize = 128 * 1024;

  ByteSource* in_ = nullptr;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = true;
  bool err_ = false;
  // Newlines are found 64 bytes at a time, as a bit mask, so that the end
  // of a short line is one step through the bits rather than a search.
  // ahead_ holds those of the 64 bytes at word_ * 64 not yet passed; all
  // newlines before them lie behind pos_.
  size_t word_ = 0;
  uint64_t ahead_ = 0;
  char buf_[kSize + 64];  // the words read past end_ see zeros
};

#endif  // TAMBRIL_PIECE_READER_H_
