// A line piece where the reader holds it, with the mask of its fields'
// separators over its first bytemask::kBlock bytes, the bytes that follow
// it, and, where it is cut, its line's next piece: the contract between
// the reader, which classes the bytes, the scanner, which takes the fields
// from the mask, and the writer, which copies the name in fixed-size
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
  // where it is shorter: the longest piece and its terminator, as a
  // 128-byte line buffer holds them. Fixed-size loads and copies within
  // them, such as the writer's name copies, need no bounds check. Whoever
  // makes a piece vouches for them with this type; the reader's padding is
  // sized to give them. What they hold past the piece's end is no part of
  // it.
  static constexpr size_t kReadable = kMaxSize + 1;
  using Readable = std::span<const char, kReadable>;
  static_assert(bytemask::kBlock <= kReadable && bytemask::kBlock == 8 * sizeof(uint64_t));

  Readable readable = Readable(kNothing);
  size_t size = 0;  // the piece is the first size bytes, at most kMaxSize
  // The white space: bit i stands for byte i, i < bytemask::kBlock. Bits
  // at or past size stand for whatever follows the piece in memory, so
  // that a user of the mask keeps within the piece on its own.
  uint64_t space = 0;
  // All ones only where none of the piece's first bytemask::kBlock bytes
  // is a NUL, which the mask does not show (the reader's stands for its
  // block and the next); else 0, and the scan reads the bytes. Set bits,
  // not clear ones, say the mask holds: a reader made in memory of 0xff
  // bytes, as the tests make theirs, then hands a piece it never classed
  // to the mask's path, where the fields come out wrong, not to the
  // bytes, where they would come out right.
  uint64_t noNul = 0;
  // Where the piece is cut (its 127th character, no newline) and its line
  // goes on: the line's next piece, whole, as the reader splits it (127
  // characters, or fewer where the line or the input ends first). Empty
  // where the piece ends its line or the input. A number, or the word
  // after it, that runs to a cut piece's end is read on into it.
  std::string_view next;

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
