#include "translate.h"

#include <bit>
#include <cstring>

namespace {

// The white space that separates the fields.
constexpr bool isSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// What ends a name: white space, or a NUL, which ends the piece as a C
// string sees it.
constexpr bool endsName(uint8_t c) { return c == 0 || isSpace(c); }

// The value of a byte as a hex digit, -1 where it is none.
constexpr int hexValue(uint8_t c) {
  const int digit = c - '0', letter = (c | 0x20) - 'a';
  return unsigned(digit) < 10 ? digit : unsigned(letter) < 6 ? letter + 10 : -1;
}

// The bytes of x that lie in [lo, hi] below 0x80, as their top bit:
// adding to such a byte never carries into the next, and a byte from 0x80
// up never gives its bit, whatever carry comes into it.
constexpr uint32_t inRange(uint32_t x, uint8_t lo, uint8_t hi) {
  constexpr uint32_t kOnes = 0x01010101;
  return (x + (0x80u - lo) * kOnes) & ~(x + (0x7fu - hi) * kOnes) & 0x80808080u;
}

// The four hex digits at p, checked at once, lower-cased; or none if one
// of the four bytes, all above 0x20, is not a digit. Setting 0x20 leaves
// the digits as they are, and makes a digit of no other byte above 0x20.
inline std::optional<Addr> fourDigits(const uint8_t* p) {
  uint32_t x;
  std::memcpy(&x, p, 4);  // every step works byte by byte: any byte order does
  const uint32_t lower = x | 0x20202020u;
  if ((inRange(lower, '0', '9') | inRange(lower, 'a', 'f')) != 0x80808080u) return std::nullopt;
  Addr a;
  std::memcpy(a.digits, &lower, 4);
  return a;
}

// The address at the start of p[0, len).
[[gnu::always_inline]] inline std::optional<Addr> readAddress(const uint8_t* p, size_t len) {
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
  for (int d; i < len && (d = hexValue(p[i])) >= 0; ++i, number = true)
    v = static_cast<uint16_t>(v << 4 | d);
  if (!number) return std::nullopt;
  return Addr::of(neg ? static_cast<uint16_t>(0u - v) : v);
}

// The name is copied in blocks of this size, of it and of twice it, as
// many as it needs (most names fit the first); the bytes copied past its
// end are written over by what follows.
constexpr size_t kNameCopy = 32;
static_assert(4 * kNameCopy >= Piece::kMaxSize && 4 * kNameCopy <= Piece::kReadable);

}  // namespace

SymbolLine scanSymbolLineByteByByte(std::string_view piece) {
  const auto* p = reinterpret_cast<const uint8_t*>(piece.data());
  size_t nameEnd = 1;
  while (nameEnd < piece.size() && !endsName(p[nameEnd])) ++nameEnd;
  size_t addrAt = nameEnd;
  while (addrAt < piece.size() && isSpace(p[addrAt])) ++addrAt;
  return {std::string_view(piece.data(), nameEnd), readAddress(p + addrAt, piece.size() - addrAt)};
}

SymbolLine scanSymbolLine(const Piece& piece) {
  // The name ends at the first byte up to 0x20, and the address begins
  // after the run of such bytes there: in a listing that run is white
  // space, but for the odd control byte or NUL, which is looked at on its
  // own. Fields that reach past the window, or a name that runs to the
  // piece's end, are read byte by byte.
  const size_t len = piece.text.size();
  const auto* p = reinterpret_cast<const uint8_t*>(piece.text.data());
  if (uint64_t afterPadding = piece.low + (piece.low & (0 - piece.low))) {
    // (The top bit changes nothing, as low is not 0 here, but spares the
    // compiler the case that it is.)
    auto nameEnd = static_cast<unsigned>(std::countr_zero(piece.low | uint64_t{1} << 63));
    auto addrAt = static_cast<unsigned>(std::countr_zero(afterPadding));
    if (addrAt < len) {
      std::string_view sym(piece.text.data(), nameEnd);
      // The control bytes before addrAt, shifted to the top: one shift
      // where a mask of them takes three (addrAt is 1 to 63).
      for (uint64_t odd = piece.ctl << (64 - addrAt); odd; odd &= odd - 1) {
        auto i = static_cast<unsigned>(std::countr_zero(odd)) - (64 - addrAt);
        // A control byte that is not white space belongs to the name
        // where it follows the name's last byte...
        if (i == nameEnd && !endsName(p[i])) return scanSymbolLineByteByByte(piece.text);
        // ...and stops the scan for white space anywhere after that.
        if (!isSpace(p[i])) return {sym, std::nullopt};
      }
      // Symbol lists write four digits and white space after them: four
      // bytes above 0x20 and one up to it, inside the piece.
      if ((piece.low >> addrAt & 0x1f) == 0x10 && addrAt + 4 < len) {
        if (std::optional<Addr> a = fourDigits(p + addrAt)) return {sym, a};
      }
      return {sym, readAddress(p + addrAt, len - addrAt)};
    }
  }
  return scanSymbolLineByteByByte(piece.text);
}

Addr Addr::of(uint16_t v) {
  constexpr char kDigit[] = "0123456789abcdef";
  return {{kDigit[v >> 12], kDigit[v >> 8 & 0xf], kDigit[v >> 4 & 0xf], kDigit[v & 0xf]}};
}

void writeOrgEntry(OutBuf& out, Addr addr, std::string_view sym) {
  constexpr size_t kHead = 11;  // "\tORG\t$", four digits and a newline
  // The name's newline falls within the blocks copied, as no name fills
  // them.
  char* p = out.reserve(kHead + 4 * kNameCopy);
  std::memcpy(p, "\tORG\t$\0", 8);  // one store of 8 in place of 4 and 2; the digits follow
  std::memcpy(p + 6, addr.digits, 4);
  p[10] = '\n';
  std::memcpy(p + kHead, sym.data(), kNameCopy);
  if (sym.size() > kNameCopy) std::memcpy(p + kHead + kNameCopy, sym.data() + kNameCopy, kNameCopy);
  if (sym.size() > 2 * kNameCopy)
    std::memcpy(p + kHead + 2 * kNameCopy, sym.data() + 2 * kNameCopy, 2 * kNameCopy);
  p[kHead + sym.size()] = '\n';
  out.commit(p + kHead + sym.size() + 1);
}
