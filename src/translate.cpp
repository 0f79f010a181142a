#include "translate.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__) && !defined(TAMBRIL_NO_SIMD)
#include <emmintrin.h>
#endif

namespace {

// Byte classes by table, so that no locale or ctype call sits in the loop.
struct CharTables {
  bool space[256] = {};  // what "%s" and "%x" skip and stop at
  bool stop[256] = {};   // what ends a name: white space, or NUL, which
                         // ends the piece as a C string sees it
  signed char hex[256] = {};
};

constexpr CharTables makeTables() {
  CharTables t;
  for (int c = 0; c < 256; ++c) t.hex[c] = -1;
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    t.space[c] = true;
    t.stop[c] = true;
  }
  t.stop[0] = true;
  for (int d = 0; d < 10; ++d) t.hex['0' + d] = static_cast<signed char>(d);
  for (int d = 0; d < 6; ++d) {
    t.hex['a' + d] = static_cast<signed char>(10 + d);
    t.hex['A' + d] = static_cast<signed char>(10 + d);
  }
  return t;
}

constexpr CharTables kTab = makeTables();

// Where the name ends and the address begins, for a piece with at least
// 32 bytes: bit i of stop is set when p[i] is white space or NUL, bit i of
// space when it is white space. Symbol lists pad their names to a column,
// and one look at the first 32 bytes finds both ends without a loop whose
// length would vary from line to line.
struct Window {
  uint32_t stop;
  uint32_t space;
};

Window classify32(const unsigned char* p) {
#if defined(__SSE2__) && !defined(TAMBRIL_NO_SIMD)
  Window w{0, 0};
  for (int i = 0; i < 2; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // \t \n \v \f \r are 9 to 13: v - 9 is at most 4 as an unsigned byte.
    __m128i ctl = _mm_sub_epi8(v, _mm_set1_epi8(9));
    __m128i space = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(ctl, _mm_set1_epi8(4)), ctl),
                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    __m128i stop = _mm_or_si128(space, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    w.space |= static_cast<uint32_t>(_mm_movemask_epi8(space)) << (16 * i);
    w.stop |= static_cast<uint32_t>(_mm_movemask_epi8(stop)) << (16 * i);
  }
  return w;
#else
  Window w{0, 0};
  for (int i = 0; i < 32; ++i) {
    w.space |= uint32_t{kTab.space[p[i]]} << i;
    w.stop |= uint32_t{kTab.stop[p[i]]} << i;
  }
  return w;
#endif
}

}  // namespace

LineKind scanSymbolLine(std::string_view piece, std::string_view* sym, uint16_t* addr) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const unsigned char* end = p + piece.size();
  if (p == end || *p != '_') return LineKind::kOther;

  const unsigned char* q = p + 1;
  const unsigned char* num = nullptr;  // where the address field begins
  if (end - p >= 32) {
    Window w = classify32(p);
    if (uint32_t stops = w.stop & ~1u) {
      q = p + std::countr_zero(stops);
      uint32_t rest = ~w.space & (~0u << std::countr_zero(stops));
      if (rest != 0) num = p + std::countr_zero(rest);
    } else {
      q = p + 32;
    }
  }
  if (!num) {
    while (q < end && !kTab.stop[*q]) ++q;
  }
  *sym = std::string_view(piece.data(), static_cast<size_t>(q - p));
  if (num) {
    q = num;
  } else {
    while (q < end && kTab.space[*q]) ++q;
  }
  // Symbol lists write addresses as four digits, bare or after "$"; those
  // need no loop.
  const unsigned char* h = q + (q < end && *q == '$');
  if (end - h >= 5) {
    int d0 = kTab.hex[h[0]], d1 = kTab.hex[h[1]], d2 = kTab.hex[h[2]], d3 = kTab.hex[h[3]];
    if ((d0 | d1 | d2 | d3) >= 0 && kTab.hex[h[4]] < 0) {
      *addr = static_cast<uint16_t>(d0 << 12 | d1 << 8 | d2 << 4 | d3);
      return LineKind::kEntry;
    }
  }
  bool neg = false;
  if (q < end && (*q == '+' || *q == '-')) {
    neg = *q == '-';
    ++q;
  }
  bool number = false;
  // "0x" with no digit after it still reads as the number 0; "$" needs at
  // least one digit.
  if (end - q >= 2 && q[0] == '0' && (q[1] | 0x20) == 'x') {
    q += 2;
    number = true;
  } else if (q < end && *q == '$') {
    ++q;
  }
  // Shifting through a 16-bit value keeps the low 16 bits of any width.
  uint16_t v = 0;
  for (; q < end && kTab.hex[*q] >= 0; ++q) {
    v = static_cast<uint16_t>((v << 4) | static_cast<uint16_t>(kTab.hex[*q]));
    number = true;
  }
  if (!number) return LineKind::kNoAddress;
  *addr = neg ? static_cast<uint16_t>(0u - v) : v;
  return LineKind::kEntry;
}

namespace {

// Two lower-case hex digits for every byte value.
struct HexPairs {
  char pair[256][2] = {};
};

constexpr HexPairs makeHexPairs() {
  HexPairs h;
  for (int b = 0; b < 256; ++b) {
    h.pair[b][0] = "0123456789abcdef"[b >> 4];
    h.pair[b][1] = "0123456789abcdef"[b & 0xf];
  }
  return h;
}

constexpr HexPairs kHex = makeHexPairs();

// Puts "\tORG\t$hhhh\n" at p and returns its end.
char* putOrgLine(char* p, uint16_t addr) {
  std::memcpy(p, "\tORG\t$", 6);
  std::memcpy(p + 6, kHex.pair[addr >> 8], 2);
  std::memcpy(p + 8, kHex.pair[addr & 0xff], 2);
  p[10] = '\n';
  return p + 11;
}

// writeOrgEntry for a name of at most 32 bytes at the start of a piece of
// 32 bytes or more: the name is copied as a block of 32, which needs no
// call, and the output moves on by its true length.
void writeShortOrgEntry(OutBuf& out, uint16_t addr, std::string_view sym) {
  char* p = putOrgLine(out.reserve(11 + 32 + 1), addr);
  std::memcpy(p, sym.data(), 32);
  p[sym.size()] = '\n';
  out.commit(p + sym.size() + 1);
}

}  // namespace

void writeOrgEntry(OutBuf& out, uint16_t addr, std::string_view sym) {
  if (sym.size() < OutBuf::kSize - 12) {
    char* p = putOrgLine(out.reserve(11 + sym.size() + 1), addr);
    std::memcpy(p, sym.data(), sym.size());
    p[sym.size()] = '\n';
    out.commit(p + sym.size() + 1);
  } else {
    out.commit(putOrgLine(out.reserve(11), addr));
    out.append(sym);
    out.append("\n");
  }
}

LineKind translateLine(std::string_view piece, std::string_view* sym, uint16_t* addr, OutBuf& out,
                       uint64_t* totSyms) {
  LineKind kind = scanSymbolLine(piece, sym, addr);
  if (kind == LineKind::kEntry) {
    if (piece.size() >= 32 && sym->size() <= 32)
      writeShortOrgEntry(out, *addr, *sym);
    else
      writeOrgEntry(out, *addr, *sym);
    ++*totSyms;
  }
  return kind;
}
