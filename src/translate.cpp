#include "translate.h"

#include <bit>
#include <cstring>

namespace {

// What "%s" and "%x" skip and stop at.
constexpr bool isSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// What ends a name: white space, or a NUL, which ends the piece as a C
// string sees it.
constexpr bool endsName(uint8_t c) { return c == 0 || isSpace(c); }

struct HexTable {
  signed char value[256];
};

constexpr HexTable makeHexTable() {
  HexTable t{};
  for (int c = 0; c < 256; ++c) {
    t.value[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                 : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                 : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                        : -1;
  }
  return t;
}

constexpr HexTable kHexValue = makeHexTable();

// The address at the start of p[0, len).
[[gnu::always_inline]] inline std::optional<uint16_t> readAddress(const uint8_t* p, size_t len) {
  // Symbol lists write four digits; those need no loop.
  if (len >= 5) {
    const signed char* hex = kHexValue.value;
    int d0 = hex[p[0]], d1 = hex[p[1]], d2 = hex[p[2]], d3 = hex[p[3]];
    if ((d0 | d1 | d2 | d3) >= 0 && hex[p[4]] < 0)
      return static_cast<uint16_t>(d0 << 12 | d1 << 8 | d2 << 4 | d3);
  }
  size_t i = 0;
  bool neg = false;
  if (i < len && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
  bool number = false;  // "0x" with no digit after it is the number 0; "$" is not
  if (len - i >= 2 && p[i] == '0' && (p[i + 1] | 0x20) == 'x') {
    i += 2;
    number = true;
  } else if (i < len && p[i] == '$') {
    ++i;
  }
  // Shifting through 16 bits keeps the low 16 bits of a number of any width.
  uint16_t v = 0;
  for (int d; i < len && (d = kHexValue.value[p[i]]) >= 0; ++i, number = true)
    v = static_cast<uint16_t>(v << 4 | d);
  if (!number) return std::nullopt;
  return neg ? static_cast<uint16_t>(0u - v) : v;
}

}  // namespace

SymbolLine scanSymbolLineExactly(std::string_view piece) {
  const auto* p = reinterpret_cast<const uint8_t*>(piece.data());
  size_t q = 1;
  while (q < piece.size() && !endsName(p[q])) ++q;
  size_t r = q;
  while (r < piece.size() && isSpace(p[r])) ++r;
  return {std::string_view(piece.data(), q), readAddress(p + r, piece.size() - r)};
}

SymbolLine scanSymbolLine(std::string_view piece, const PieceLook& look) {
  // The look finds where the name ends and where the address begins,
  // whatever the padding between, without a loop per byte: both lie where
  // bytes up to 0x20 begin and end, and white space is all that byte range
  // holds in a listing but for the odd control byte, which is looked at on
  // its own.
  const char* s = piece.data();
  size_t len = piece.size();
  uint64_t past = len >= 64 ? 0 : ~uint64_t{0} << len;
  uint64_t low = look.low & ~past;
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  if (uint64_t ends = low | past) {
    auto q = static_cast<unsigned>(std::countr_zero(ends));
    if (uint64_t field = ~low >> q) {
      size_t r = q + static_cast<unsigned>(std::countr_zero(field));
      std::string_view sym(s, q);
      for (uint64_t odd = look.ctl & ((uint64_t{1} << r) - 1); odd; odd &= odd - 1) {
        auto i = static_cast<unsigned>(std::countr_zero(odd));
        if (i == q && !endsName(p[i])) return scanSymbolLineExactly(piece);
        if (!isSpace(p[i])) return {sym, std::nullopt};
      }
      return {sym, readAddress(p + r, len - r)};
    }
  }
  return scanSymbolLineExactly(piece);  // a name or padding past 64 bytes
}

namespace {

// Two lower-case hex digits for every byte value.
struct HexPairs {
  char pair[256][2];
};

constexpr HexPairs makeHexPairs() {
  HexPairs h{};
  for (int b = 0; b < 256; ++b) {
    h.pair[b][0] = "0123456789abcdef"[b >> 4];
    h.pair[b][1] = "0123456789abcdef"[b & 0xf];
  }
  return h;
}

constexpr HexPairs kHexPairs = makeHexPairs();

}  // namespace

void writeOrgEntry(OutBuf& out, uint16_t addr, std::string_view sym) {
  char* p = out.reserve(11 + 128 + 1);
  std::memcpy(p, "\tORG\t$", 6);
  std::memcpy(p + 6, kHexPairs.pair[addr >> 8], 2);
  std::memcpy(p + 8, kHexPairs.pair[addr & 0xff], 2);
  p[10] = '\n';
  // Fixed-size copies need no call; the output moves on by the true length.
  std::memcpy(p + 11, sym.data(), 64);
  if (sym.size() > 64) std::memcpy(p + 75, sym.data() + 64, 64);
  p[11 + sym.size()] = '\n';
  out.commit(p + 12 + sym.size());
}
