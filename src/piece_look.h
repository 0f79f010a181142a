// One look at the start of a line piece, shared by the reader, which needs
// the line's end, and the symbol line scanner, which needs where its
// fields begin and end: the bytes are classed once, 16 at a time.
#ifndef TAMBRIL_PIECE_LOOK_H_
#define TAMBRIL_PIECE_LOOK_H_

#include <cstdint>

#include "byte_mask.h"

// Bit i stands for byte i. Only bits before the piece's end, and before
// its 64th byte, tell anything.
struct PieceLook {
  uint64_t newline = 0;
  uint64_t low = 0;  // up to 0x20: the space, control bytes and NUL
  uint64_t ctl = 0;  // below 0x20
};

// Looks at the bytes at p, 16 at a time, up to the first 16 that hold a
// newline or to 64 bytes, whichever comes first. All 64 must be readable.
inline PieceLook lookAt(const char* p) {
  using bytemask::bits;
  PieceLook look;
  for (int at = 0; at < 64; at += 16) {
    bytemask::Bytes16 v = bytemask::load16(p + at);
    look.low |= bits(bytemask::atMost(v, 0x20)) << at;
    look.ctl |= bits(bytemask::atMost(v, 0x1f)) << at;
    look.newline |= bits(bytemask::eq(v, '\n')) << at;
    if (look.newline) break;
  }
  return look;
}

#endif  // TAMBRIL_PIECE_LOOK_H_
