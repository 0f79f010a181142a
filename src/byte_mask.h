// Byte classes as bit masks, 64 bytes at a time: bit i of a mask stands for
// byte i. A class is written once, as operations on 16 bytes at a time;
// SSE2 and NEON run it through the compiler's vector extension, other CPUs
// through plain loops, and only turning 0x00/0xff bytes into bits differs
// between them. Building with TAMBRIL_NO_SIMD takes the plain loops
// everywhere.
#ifndef TAMBRIL_BYTE_MASK_H_
#define TAMBRIL_BYTE_MASK_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(TAMBRIL_NO_SIMD) && defined(__SSE2__)
#include <emmintrin.h>
#define TAMBRIL_VECTOR_BYTES 1
#elif !defined(TAMBRIL_NO_SIMD) && defined(__aarch64__) && defined(__ARM_NEON) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define TAMBRIL_VECTOR_BYTES 1
#endif

namespace bytemask {

// The bytes one mask stands for: its bit count.
constexpr size_t kBlock = 64;

#if defined(TAMBRIL_VECTOR_BYTES)

typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 eq(Bytes16 v, uint8_t c) { return (Bytes16)(v == c); }
inline Bytes16 atMost(Bytes16 v, uint8_t c) { return (Bytes16)(v <= c); }

#if defined(__SSE2__)
inline uint64_t bits(Bytes16 m) { return static_cast<uint32_t>(_mm_movemask_epi8((__m128i)m)); }
#else
inline uint64_t bits(Bytes16 m) {
  // Each byte keeps its own bit of its group of eight; adding up each half
  // gives the mask's two bytes.
  const uint8x16_t w = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t b = vandq_u8((uint8x16_t)m, w);
  return vaddv_u8(vget_low_u8(b)) | uint64_t{vaddv_u8(vget_high_u8(b))} << 8;
}
#endif

#else

struct Bytes16 {
  uint8_t b[16];
};

inline Bytes16 eq(Bytes16 v, uint8_t c) {
  for (uint8_t& x : v.b) x = x == c ? 0xff : 0;
  return v;
}
inline Bytes16 atMost(Bytes16 v, uint8_t c) {
  for (uint8_t& x : v.b) x = x <= c ? 0xff : 0;
  return v;
}
inline uint64_t bits(Bytes16 m) {
  uint64_t b = 0;
  for (int i = 0; i < 16; ++i) b |= uint64_t{m.b[i] & 1u} << i;
  return b;
}

#endif

inline Bytes16 load16(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, 16);
  return v;
}

// The bytes of a block equal to c.
inline uint64_t bytesEqual(const char* block, uint8_t c) {
  uint64_t m = 0;
  for (size_t at = 0; at < kBlock; at += 16) m |= bits(eq(load16(block + at), c)) << at;
  return m;
}

// What a piece's fields are found from: bytes up to 0x20 (the space,
// control bytes and NUL), and below 0x20; in one pass. The second is the
// first but for the spaces: an equality test is one operation fewer than
// an unsigned bound in SSE2.
inline void lowAndCtl(const char* block, uint64_t* low, uint64_t* ctl) {
  uint64_t l = 0, s = 0;  // not through the pointers, which may alias block
  for (size_t at = 0; at < kBlock; at += 16) {
    Bytes16 v = load16(block + at);
    l |= bits(atMost(v, 0x20)) << at;
    s |= bits(eq(v, 0x20)) << at;
  }
  *low = l, *ctl = l & ~s;
}

// The mask of the 64 bytes from byte `at` (below 64) of a block on, out
// of the masks of that block and the one after it. The left shift goes in
// two steps so that it is defined for `at` 0 as well.
inline uint64_t window(uint64_t here, uint64_t ahead, unsigned at) {
  return here >> at | (ahead << (63 - at)) << 1;
}

}  // namespace bytemask

#endif  // TAMBRIL_BYTE_MASK_H_
