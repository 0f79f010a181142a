// Byte classes as bit masks, 64 bytes at a time: bit i of a mask stands for
// byte i. A class is written once, as a test that takes one byte or a vector
// of them alike: SSE2 and NEON run it on 16 bytes at a time through the
// compiler's vector extension, turning its 0x00/0xff bytes into bits in
// their own way; other CPUs, and builds with TAMBRIL_NO_SIMD, byte by byte.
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
#endif

// The bytes of a block in a class, or of its first n bytes: a multiple
// of 16, as the vector compares take 16 at a time.
template <size_t n = kBlock, class Class>
uint64_t bytesIn(const char* block, Class in) {
  static_assert(n % 16 == 0 && n <= kBlock);
  uint64_t m = 0;
#if defined(TAMBRIL_VECTOR_BYTES)
  for (size_t at = 0; at < n; at += 16) {
    Bytes16 v;
    std::memcpy(&v, block + at, 16);
    m |= bits((Bytes16)in(v)) << at;
  }
#else
  for (size_t i = 0; i < n; ++i) m |= uint64_t{in(static_cast<uint8_t>(block[i])) != 0} << i;
#endif
  return m;
}

// Not 0 where a block holds a byte of a class: where only whether there
// is one counts, the vector compares are or-ed and turned into bits once,
// in fewer steps than the mask takes.
template <class Class>
uint64_t anyIn(const char* block, Class in) {
#if defined(TAMBRIL_VECTOR_BYTES)
  Bytes16 any = {}, v;
  for (size_t at = 0; at < kBlock; at += 16)
    any |= (Bytes16)in((std::memcpy(&v, block + at, 16), v));
  return bits(any);
#else
  return bytesIn(block, in);
#endif
}

// The mask of the 64 bytes from byte `at` (below 64) of a block on, out
// of the masks of that block and the one after it. The left shift goes in
// two steps so that it is defined for `at` 0 as well.
inline uint64_t window(uint64_t here, uint64_t ahead, unsigned at) {
  return here >> at | (ahead << (kBlock - 1 - at)) << 1;
}

}  // namespace bytemask

#endif  // TAMBRIL_BYTE_MASK_H_
