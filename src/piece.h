// A line piece where the reader holds it, with the masks of its fields'
// separators over its first bytemask::kBlock bytes: the contract between
// the reader, which classes the bytes, the scanner, which takes the fields
// from the masks, and the writer, which copies the name in fixed-size
// blocks.
#ifndef TAMBRIL_PIECE_H_
#define TAMBRIL_PIECE_H_

#include <cassert>
#include <span>
#include <string_view>

#include "byte_mask.h"

// White space, which separates a symbol line's fields: the space and \t,
// \n, \v, \f, \r. For an unsigned byte or a vector of them (bytemask):
// the reader's masks and the scanner's byte-by-byte path share this one
// definition, so that the two cannot disagree on where a field ends.
inline constexpr auto isSpace = [](auto c) {
  return (c == ' ') | (static_cast<decltype(c)>(c - '\t') <= '\r' - '\t');
};
// A NUL ends the piece as a C string sees it.
inline constexpr auto isNul = [](auto c) { return c == 0; };

struct Piece {
  // What one bounded line read of 127 characters yields, at most.
  static constexpr size_t kMaxSize = 127;
  // The bytes that can be read from the piece's first one on, past its end
  // where it is shorter: the longest piece and one byte more. Fixed-size
  // loads and copies within them, such as the writer's name copies, need
  // no bounds check. Whoever makes a piece vouches for them with this
  // type; the reader's padding is sized to give them.
  static constexpr size_t kReadable = kMaxSize + 1;
  using Readable = std::span<const char, kReadable>;
  static_assert(bytemask::kBlock <= kReadable && bytemask::kBlock == 8 * sizeof(uint64_t));

  Readable readable = Readable(kNothing);
  size_t size = 0;  // the piece is the first size bytes, at most kMaxSize
  // Bit i stands for byte i, i < bytemask::kBlock. Bits at or past size
  // stand for whatever follows the piece in memory, so that a user of the
  // masks keeps within the piece on its own.
  uint64_t space = 0;
  uint64_t nul = 0;

 private:
  static constexpr char kNothing[kReadable] = {};  // what an empty piece reads
};

// A symbol's name as it lies at the start of its piece, with the piece's
// readable bytes, within which the writer copies it in fixed-size blocks.
// It is made only from its piece, whose first n bytes it is: n is at most
// the piece's size, so that the copies end within the room the writer
// reserves for a piece.
class PieceName {
 public:
  PieceName(const Piece& piece, size_t n) : readable(piece.readable), size(n) {
    assert(n <= piece.size && piece.size <= Piece::kMaxSize);
  }
  std::string_view view() const { return {readable.data(), size}; }

  const Piece::Readable readable;
  const size_t size;
};

#endif  // TAMBRIL_PIECE_H_
