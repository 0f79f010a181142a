#include "translate.h"

#include <array>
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
  return (x + (0x80u - lo) * 0x01010101u) & ~(x + (0x7fu - hi) * 0x01010101u) & 0x80808080u;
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

// A symbol line's text as the scan may read it: the piece, then where it
// is cut its line's next piece (Piece::next). The slower paths are given
// it in place of the piece, so that the piece itself never leaves the
// registers of the loop that reads every line.
struct LineText {
  explicit LineText(const Piece& p) : here(p.readable.data(), p.size), next(p.next) {}
  // Byte k, and past both pieces an end that reads as a NUL. A NUL ends
  // what is seen wherever it stands, as every rule stops at one, so
  // nothing past a NUL in the piece reaches the next.
  uint8_t at(size_t k) const {
    const size_t j = k - here.size();  // where k lies past the piece, its place in next
    return static_cast<uint8_t>(k < here.size() ? here[k] : j < next.size() ? next[j] : 0);
  }
  std::string_view here, next;
};

// The address after the white space from byte i of its piece on: see
// scanSymbolLine (translate.h). The number is read on into the line where
// it runs to a cut piece's end: where a digit then comes from past the
// end, the piece holds only the start of the number, and its value is
// unknown. So is the value where the word after the number and white
// space is one of dasm's marks: "????" where it could not resolve the
// symbol, "str" where the value is a string's bytes or an expression. The
// word ends at white space or a NUL; where it, or the white space before
// it, runs to a cut piece's end, it is read on into the line's next piece,
// and no further.
static std::optional<AddrDigits> readAddress(const LineText& t, size_t i) {
  while (i < t.here.size() && isSpace(static_cast<uint8_t>(t.here[i]))) ++i;
  if (i == t.here.size()) return std::nullopt;
  bool neg = false;
  if (t.at(i) == '+' || t.at(i) == '-') neg = t.at(i++) == '-';
  // Whether a number stands: "0x" with no digit after it is 0; "$" is not.
  bool seen = t.at(i) == '0' && (t.at(i + 1) | 0x20) == 'x';
  const size_t digitsAt = i += seen ? 2 : t.at(i) == '$';
  // Shifting through 16 bits keeps the low 16 bits of a number of any width.
  uint16_t v = 0;
  for (int d; (d = hexValue(t.at(i))) >= 0; ++i, seen = true) v = static_cast<uint16_t>(v << 4 | d);
  if (!seen || (i > t.here.size() && i > digitsAt)) return std::nullopt;
  size_t w = i;  // through the white space, in the piece and then in its next piece
  while (isSpace(t.at(w))) ++w;
  char buf[5];  // a mark is no longer than 4
  size_t n = 0;
  for (uint8_t c; n < 5 && (c = t.at(w + n)) != 0 && !isSpace(c); ++n) buf[n] = char(c);
  const std::string_view word(buf, n);
  if (w > i && (word == "????" || word == "str")) return std::nullopt;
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
  const LineText text(piece);
  size_t nameEnd = 1;  // within the piece: a name is no longer
  while (nameEnd < piece.size && !isNul(text.at(nameEnd)) && !isSpace(text.at(nameEnd))) ++nameEnd;
  return {PieceName(piece, nameEnd), readAddress(text, nameEnd)};
}

// The bytes that may begin one of dasm's marks, and white space, which at
// the mask's end says that the word after an address lies past it. Two
// compares and a test of the mask's end in place of the table's one load
// make the tool take 1.02-1.05 times as long (col36, tight, comment, wide;
// bench/).
static constexpr auto kMayBeginMark = [] {
  std::array<bool, 256> may{};
  for (unsigned c = 0; c != may.size(); ++c) may[c] = c == '?' || c == 's' || isSpace(uint8_t(c));
  return may;
}();

SymbolLine scanSymbolLine(const Piece& piece) {
  // The fields (translate.h) from the mask: the name's end is the first
  // white space, the address's start the byte after the first run of it.
  // Fields that reach past the mask, a name that runs to the piece's end
  // and a piece that may hold a NUL are read byte by byte, and so is an
  // address that a word which may be one of dasm's marks follows.
  assert(piece.size > 0 && piece.readable[0] == '_');
  const auto* p = reinterpret_cast<const uint8_t*>(piece.readable.data());
  // (The top bit changes nothing where the mask has a bit, and spares the
  // compiler the case that it has none.)
  auto nameEnd = static_cast<unsigned>(std::countr_zero(piece.space | uint64_t{1} << 63));
  if (nameEnd < piece.size && piece.noNul) {
    const PieceName sym = PieceName(piece, nameEnd);
    // Adding the run's lowest bit carries through the run: its lowest bit
    // is then the byte after it (none where the run reaches the mask's end:
    // addrAt is 64 then).
    const uint64_t afterRun = piece.space + (piece.space & (0 - piece.space));
    const auto addrAt = static_cast<unsigned>(std::countr_zero(afterRun));
    if (afterRun != 0 && addrAt < piece.size) {
      // Symbol lists write four digits and white space after them: four
      // bytes that are no separator, and one that is, inside the piece.
      const uint64_t fromAddr = piece.space >> addrAt;  // bit i stands for byte addrAt + i
      if ((fromAddr & 0x1f) == 0x10 && addrAt + 4 < piece.size) {
        // The word after them begins at the first byte from there on that
        // is no white space, found in the mask, whose bits past its end the
        // shift made zeros: wordAt is 64 at most. Where the white space
        // runs to the mask's end, it is found in the mask of the next 16
        // bytes, which lie within the piece's readable bytes too: then it is
        // 80 at most. Either way it lies inside any cut piece, and past the
        // end of any other the line has no word. Where its first byte can
        // begin no mark, no mark follows; nor where its first bytes, read
        // on past the piece's end as they lie, spell none. Else the address
        // is read byte by byte.
        unsigned wordAt = addrAt + 4 + std::countr_one(fromAddr >> 4);
        if (kMayBeginMark[p[wordAt]]) [[unlikely]] {
          if (wordAt == bytemask::kBlock)
            wordAt += std::countr_one(bytemask::bytesIn<16>(&piece.readable[wordAt], isSpace));
          const uint8_t* word = p + wordAt;  // white space only where it runs on past byte 80
          if (kMayBeginMark[*word] && (*word != 's' || (word[1] == 't' && word[2] == 'r')) &&
              (*word != '?' || !std::memcmp(word, "????", 4)))
            return {sym, readAddress(LineText(piece), addrAt)};
        }
        if (std::optional<AddrDigits> a = fourDigits(p + addrAt)) return {sym, a};
      }
      return {sym, readAddress(LineText(piece), addrAt)};
    }
    // Else the address is read from addrAt on: past the piece's end the
    // text reads as a NUL. Where the mask holds no white space, the name
    // may run past it too.
    if (piece.space != 0) return {sym, readAddress(LineText(piece), addrAt)};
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
