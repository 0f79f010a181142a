#include "translate.h"

#include <bit>
#include <cstring>

// The value of a byte as a hex digit, -1 where it is none.
static constexpr int hexValue(uint8_t c) {
  const int digit = c - '0', letter = (c | 0x20) - 'a';
  return unsigned(digit) < 10 ? digit : unsigned(letter) < 6 ? letter + 10 : -1;
}

// The bytes of x that lie in [lo, hi] below 0x80, as their top bit:
// adding to such a byte never carries into the next, and a byte from 0x80
// up never gives its bit, whatever carry comes into it.
static constexpr uint32_t inRange(uint32_t x, uint8_t lo, uint8_t hi) {
  constexpr uint32_t kOnes = 0x01010101;
  return (x + (0x80u - lo) * kOnes) & ~(x + (0x7fu - hi) * kOnes) & 0x80808080u;
}

// The four hex digits at p, checked at once, lower-cased; or none if one
// of them is not a digit. Setting 0x20 leaves the digits as they are and
// turns the letters A to F, and only them, into a to f.
static std::optional<AddrDigits> fourDigits(const uint8_t* p) {
  uint32_t x;
  std::memcpy(&x, p, 4);  // every step works byte by byte: any byte order does
  const uint32_t lower = x | 0x20202020u;
  if ((inRange(x, '0', '9') | inRange(lower, 'a', 'f')) != 0x80808080u) return std::nullopt;
  AddrDigits a;
  std::memcpy(a.digits, &lower, 4);
  return a;
}

// The address that begins at p[i] in the piece p[0, len), which is cut
// where it holds 127 characters (Piece::kReadable).
static std::optional<AddrDigits> readAddress(const uint8_t* p, size_t i, size_t len) {
  bool neg = false;
  if (i < len && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
  const size_t from = i;
  // Whether a number stands: "0x" with no digit after it is 0; "$" is not.
  bool seen = len - i >= 2 && p[i] == '0' && (p[i + 1] | 0x20) == 'x';
  i += seen ? 2 : i < len && p[i] == '$';
  // Shifting through 16 bits keeps the low 16 bits of a number of any width.
  uint16_t v = 0;
  for (int d; i < len && (d = hexValue(p[i])) >= 0; ++i, seen = true)
    v = static_cast<uint16_t>(v << 4 | d);
  // There is no address where its value is unknown: where a number that
  // runs to a cut piece's end goes on in the line, with a hex digit or, a
  // bare "0", with "x" and one; and where dasm's mark of a symbol it could
  // not resolve, the word "????", follows it after white space.
  const bool xAfterZero = i == from + 1 && p[from] == '0' && (p[len] | 0x20) == 'x';
  size_t w = i;
  while (w < len && isSpace(p[w])) ++w;
  const bool unresolved = w > i && len - w >= 4 && std::memcmp(p + w, "????", 4) == 0 &&
                          (w + 4 == len || isSpace(p[w + 4]) || isNul(p[w + 4]));
  const bool cut = len == Piece::kMaxSize && i == len && hexValue(p[len + xAfterZero]) >= 0;
  if (!seen || unresolved || cut) return std::nullopt;
  return AddrDigits::of(neg ? static_cast<uint16_t>(0u - v) : v);
}

// The size of writeOrgEntry's name copies, within the name's readable
// bytes (PieceName): one of it, a second, then one of twice it, as many as
// the name needs (most names fit the first); the bytes copied past its end
// are written over by what follows.
constexpr size_t kNameCopy = 32;
static_assert(4 * kNameCopy >= Piece::kMaxSize && 4 * kNameCopy <= Piece::kReadable);

SymbolLine scanSymbolLineByteByByte(const Piece& piece) {
  assert(piece.size > 0 && piece.readable[0] == '_');
  const size_t len = piece.size;
  const auto* p = reinterpret_cast<const uint8_t*>(piece.readable.data());
  size_t nameEnd = 1;
  while (nameEnd < len && !isNul(p[nameEnd]) && !isSpace(p[nameEnd])) ++nameEnd;
  size_t addrAt = nameEnd;
  while (addrAt < len && isSpace(p[addrAt])) ++addrAt;
  return {PieceName(piece, nameEnd), readAddress(p, addrAt, len)};
}

SymbolLine scanSymbolLine(const Piece& piece) {
  // The fields (translate.h) from the mask: the name's end is the first
  // white space, the address's start the byte after the first run of it.
  // Fields that reach past the mask, a name that runs to the piece's end,
  // and a piece that may hold a NUL or "?" are read byte by byte.
  assert(piece.size > 0 && piece.readable[0] == '_');
  const size_t len = piece.size;
  const auto* p = reinterpret_cast<const uint8_t*>(piece.readable.data());
  // (The top bit changes nothing where the mask has a bit, and spares the
  // compiler the case that it has none.)
  auto nameEnd = static_cast<unsigned>(std::countr_zero(piece.space | uint64_t{1} << 63));
  if (nameEnd < len && piece.rare == 0) {
    const PieceName sym = PieceName(piece, nameEnd);
    // Adding the run's lowest bit carries through the run: its lowest bit
    // is then the byte after it (none where the run reaches the mask's end).
    const uint64_t afterRun = piece.space + (piece.space & (0 - piece.space));
    const auto addrAt = static_cast<unsigned>(std::countr_zero(afterRun));
    if (afterRun != 0 && addrAt < len) {
      // Symbol lists write four digits and white space after them: four
      // bytes that are no separator, and one that is, inside the piece.
      // A piece that ends within the mask holds no "?" (piece.rare), so no
      // "????" follows; a longer one is read on in full.
      const bool four =
          (piece.space >> addrAt & 0x1f) == 0x10 && addrAt + 4 < len && len <= bytemask::kBlock;
      if (std::optional<AddrDigits> a = four ? fourDigits(p + addrAt) : std::nullopt)
        return {sym, a};
      return {sym, readAddress(p, addrAt, len)};
    }
  }
  return scanSymbolLineByteByByte(piece);
}

AddrDigits AddrDigits::of(uint16_t v) {
  return {{kHexDigits[v >> 12], kHexDigits[v >> 8 & 0xf], kHexDigits[v >> 4 & 0xf],
           kHexDigits[v & 0xf]}};
}

void writeOrgEntry(OutBuf& out, AddrDigits addr, PieceName sym) {
  constexpr size_t kHead = 11;  // "\tORG\t$", four digits and a newline
  // The name's newline falls within the blocks copied, as no name fills
  // them.
  char* p = out.reserve(kHead + 4 * kNameCopy);
  std::memcpy(p, "\tORG\t$\0", 8);  // the 8 bytes end in two that the digits write over
  std::memcpy(p + 6, addr.digits, 4);
  p[10] = '\n';
  const char* name = sym.readable.data();
  std::memcpy(p + kHead, name, kNameCopy);
  if (sym.size > kNameCopy) std::memcpy(p + kHead + kNameCopy, name + kNameCopy, kNameCopy);
  if (sym.size > 2 * kNameCopy)
    std::memcpy(p + kHead + 2 * kNameCopy, name + 2 * kNameCopy, 2 * kNameCopy);
  p[kHead + sym.size] = '\n';
  out.commit(p + kHead + sym.size + 1);
}

void translateLine(const Piece& piece, const char* file, Run& run) {
  SymbolLine line = scanSymbolLine(piece);
  if (!line.addr) return run.noAddress.note(line.sym.view(), file);
  writeOrgEntry(run.out, *line.addr, line.sym);
  ++run.totSyms;
}

bool runFile(ByteSource& inFile, const char* file, Run& run) {
  run.reader.reset(inFile);
  Piece piece;
  while (run.reader.readPiece(&piece)) translateLine(piece, file, run);
  return !run.reader.failed();
}
