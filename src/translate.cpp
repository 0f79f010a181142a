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

// Byte k of a symbol line's text as the scan may read it: the piece, then
// where it is cut its line's next piece (Piece::next), then an end that
// reads as a NUL. A NUL ends what is seen wherever it stands, as every
// rule stops at one, so nothing past a NUL in the piece reaches the next.
static uint8_t textAt(const Piece& piece, size_t k) {
  return static_cast<uint8_t>(k < piece.size                       ? piece.readable[k]
                              : k - piece.size < piece.next.size() ? piece.next[k - piece.size]
                                                                   : 0);
}

// Whether the word after the white space that follows a number ending at
// byte `end` is one of dasm's marks of a symbol whose value is no address:
// "????" where it could not resolve it, "str" where the value is a
// string's bytes or an expression. The word ends at white space or a NUL;
// where it, or the white space before it, runs to a cut piece's end, it is
// read on into the line's next piece, and no further.
static bool markFollows(const Piece& piece, size_t end) {
  size_t w = end;  // through the piece's white space, then its next piece's
  while (w < piece.size && isSpace(static_cast<uint8_t>(piece.readable[w]))) ++w;
  while (w >= piece.size && isSpace(textAt(piece, w))) ++w;
  char word[5];  // a mark is no longer than 4
  size_t n = 0;
  for (uint8_t c; n < 5 && (c = textAt(piece, w + n)) != 0 && !isSpace(c); ++n) word[n] = char(c);
  const std::string_view v(word, n);
  return w > end && (v == "????" || v == "str");
}

// The address after the white space from byte i of its piece on: see
// scanSymbolLine (translate.h). The number is read on into the line where
// it runs to a cut piece's end: where a digit then comes from past the
// end, the piece holds only the start of the number, and its value is
// unknown.
static std::optional<AddrDigits> readAddress(const Piece& piece, size_t i) {
  while (i < piece.size && isSpace(static_cast<uint8_t>(piece.readable[i]))) ++i;
  if (i == piece.size) return std::nullopt;
  const auto t = [&piece](size_t k) { return textAt(piece, k); };  // the line's text
  bool neg = false;
  if (t(i) == '+' || t(i) == '-') neg = t(i++) == '-';
  // Whether a number stands: "0x" with no digit after it is 0; "$" is not.
  bool seen = t(i) == '0' && (t(i + 1) | 0x20) == 'x';
  const size_t digitsAt = i += seen ? 2 : t(i) == '$';
  // Shifting through 16 bits keeps the low 16 bits of a number of any width.
  uint16_t v = 0;
  for (int d; (d = hexValue(t(i))) >= 0; ++i, seen = true) v = static_cast<uint16_t>(v << 4 | d);
  if (!seen || (i > piece.size && i > digitsAt) || markFollows(piece, i)) return std::nullopt;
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
  const auto* p = reinterpret_cast<const uint8_t*>(piece.readable.data());
  size_t nameEnd = 1;
  while (nameEnd < piece.size && !isNul(p[nameEnd]) && !isSpace(p[nameEnd])) ++nameEnd;
  return {PieceName(piece, nameEnd), readAddress(piece, nameEnd)};
}

// The first byte of a mask's that is no white space, 63 at the most.
static unsigned firstOther(uint64_t space) {
  return static_cast<unsigned>(std::countr_zero(~space | uint64_t{1} << 63));
}

SymbolLine scanSymbolLine(const Piece& piece) {
  // The fields (translate.h) from the mask: the name's end is the first
  // white space, the address's start the byte after the first run of it.
  // Fields that reach past the mask, a name that runs to the piece's end
  // and a piece that may hold a NUL are read byte by byte, and so is the
  // address of a piece of 127 characters, which may be cut.
  assert(piece.size > 0 && piece.readable[0] == '_');
  const size_t len = piece.size;
  const auto* p = reinterpret_cast<const uint8_t*>(piece.readable.data());
  // (The top bit changes nothing where the mask has a bit, and spares the
  // compiler the case that it has none.)
  auto nameEnd = static_cast<unsigned>(std::countr_zero(piece.space | uint64_t{1} << 63));
  if (nameEnd < len && piece.noNul) {
    const PieceName sym = PieceName(piece, nameEnd);
    // Adding the run's lowest bit carries through the run: its lowest bit
    // is then the byte after it (none where the run reaches the mask's end).
    const uint64_t afterRun = piece.space + (piece.space & (0 - piece.space));
    const auto addrAt = static_cast<unsigned>(std::countr_zero(afterRun));
    if (afterRun != 0 && addrAt < len) {
      // Symbol lists write four digits and white space after them: four
      // bytes that are no separator, and one that is, inside the piece.
      const uint64_t fromAddr = piece.space >> addrAt;  // bit i stands for byte addrAt + i
      if ((fromAddr & 0x1f) == 0x10 && addrAt + 4 < len && len < Piece::kMaxSize) {
        // The word after them begins at the first byte from `from` on
        // that is no white space: from the mask, whose bits past its end
        // the shift made ones, so that wordAt is 64 where the white space
        // runs to the mask's end; then from the mask of the next 64 bytes,
        // which lie within the piece's readable bytes too. Where it begins
        // past the piece's end, the piece ends in white space: no word. A NUL there ends the text:
        // no mark. A mark begins with "?" or "s"; a word that may be one is read byte by byte. The
        // byte is tested whether or not a word follows, with no branch on that, as listings mix
        // lines with a word after the address and lines without.
        const unsigned from = addrAt + 4;
        auto wordAt = from + firstOther(fromAddr >> 4);
        if (wordAt >= bytemask::kBlock)
          wordAt = bytemask::kBlock +
                   firstOther(bytemask::bytesIn(piece.readable.data() + bytemask::kBlock, isSpace));
        const bool plain = (p[wordAt] != '?') & (p[wordAt] != 's');
        if (std::optional<AddrDigits> a = fourDigits(p + addrAt))
          return {sym, plain || !markFollows(piece, from) ? a : std::nullopt};
      }
      return {sym, readAddress(piece, addrAt)};
    }
    // The white space after the name runs to the mask's end or the
    // piece's; where the mask holds none, the name may run past it too.
    if (piece.space != 0) return {sym, readAddress(piece, nameEnd)};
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
