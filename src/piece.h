// A line piece where the reader holds it, with what the reader's classing
// of its bytes found at its start. Its first kReadable bytes can always be
// read, past its end if need be, so that fixed-size loads and copies of it
// need no bounds check.
#ifndef TAMBRIL_PIECE_H_
#define TAMBRIL_PIECE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Piece {
  // What one bounded line read of 127 characters yields, at most.
  static constexpr size_t kMaxSize = 127;
  // Readable bytes from the piece's first one on: the longest piece and
  // one byte more.
  static constexpr size_t kReadable = kMaxSize + 1;
  // The bytes from the piece's start that its masks stand for.
  static constexpr size_t kWindow = 64;
  static_assert(kWindow <= kReadable && kWindow == 8 * sizeof(uint64_t));

  std::string_view text;
  // Bit i stands for text[i], i < kWindow. Bits at or past text.size()
  // stand for whatever follows the piece in memory, so that a user of the
  // masks keeps within the piece on its own.
  uint64_t low = 0;  // up to 0x20: the space, control bytes and NUL
  uint64_t ctl = 0;  // below 0x20
};

#endif  // TAMBRIL_PIECE_H_
