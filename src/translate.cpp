#include "translate.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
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
#if defined(__SSE2__)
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
  // Symbol lists write addresses as four digits; those need no loop.
  if (end - q >= 5) {
    int d0 = kTab.hex[q[0]], d1 = kTab.hex[q[1]], d2 = kTab.hex[q[2]], d3 = kTab.hex[q[3]];
    if ((d0 | d1 | d2 | d3) >= 0 && kTab.hex[q[4]] < 0) {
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
  // "0x" with no digit after it still reads as the number 0.
  if (end - q >= 2 && q[0] == '0' && (q[1] | 0x20) == 'x') {
    q += 2;
    number = true;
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

void writeOrgEntry(OutBuf& out, uint16_t addr, std::string_view sym) {
  static constexpr char kDigits[] = "0123456789abcdef";
  constexpr size_t kHead = 11;  // "\tORG\t$hhhh\n"
  bool whole = sym.size() < OutBuf::kSize - kHead;
  char* p = out.reserve(whole ? kHead + sym.size() + 1 : kHead);
  std::memcpy(p, "\tORG\t$", 6);
  p[6] = kDigits[(addr >> 12) & 0xf];
  p[7] = kDigits[(addr >> 8) & 0xf];
  p[8] = kDigits[(addr >> 4) & 0xf];
  p[9] = kDigits[addr & 0xf];
  p[10] = '\n';
  p += kHead;
  if (whole) {
    std::memcpy(p, sym.data(), sym.size());
    p += sym.size();
    *p++ = '\n';
    out.commit(p);
  } else {
    out.commit(p);
    out.append(sym);
    out.append("\n");
  }
}

LineKind translateLine(std::string_view piece, std::string_view* sym, uint16_t* addr, OutBuf& out,
                       uint64_t* totSyms) {
  LineKind kind = scanSymbolLine(piece, sym, addr);
  if (kind == LineKind::kEntry) {
    writeOrgEntry(out, *addr, *sym);
    ++*totSyms;
  }
  return kind;
}
