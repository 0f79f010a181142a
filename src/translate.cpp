#include "translate.h"

#include <cstring>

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

}  // namespace

LineKind scanSymbolLine(std::string_view piece, std::string_view* sym,
                        uint16_t* addr) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const unsigned char* end = p + piece.size();
  if (p == end || *p != '_') return LineKind::kOther;

  const unsigned char* q = p + 1;
  while (q < end && !kTab.stop[*q]) ++q;
  *sym = std::string_view(piece.data(), static_cast<size_t>(q - p));

  while (q < end && kTab.space[*q]) ++q;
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
  char* p = out.reserve(11);
  std::memcpy(p, "\tORG\t$", 6);
  p[6] = kDigits[(addr >> 12) & 0xf];
  p[7] = kDigits[(addr >> 8) & 0xf];
  p[8] = kDigits[(addr >> 4) & 0xf];
  p[9] = kDigits[addr & 0xf];
  p[10] = '\n';
  out.commit(p + 11);
  out.append(sym);
  out.append("\n");
}

LineKind translateLine(std::string_view piece, std::string_view* sym,
                       uint16_t* addr, OutBuf& out, uint64_t* totSyms) {
  LineKind kind = scanSymbolLine(piece, sym, addr);
  if (kind == LineKind::kEntry) {
    writeOrgEntry(out, *addr, *sym);
    ++*totSyms;
  }
  return kind;
}
