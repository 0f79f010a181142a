// What the tool must do, written the plain way, one byte at a time and
// sharing no code with the tool: how a listing splits into pieces, what a
// piece scans to, and what a run writes and says. The tests and the fuzz
// target check the tool against it.
#ifndef TAMBRIL_TESTS_REFERENCE_H_
#define TAMBRIL_TESTS_REFERENCE_H_

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected.h"

namespace ref {

using Pieces = std::vector<std::string>;

// A piece ends after a newline, after its 127th character or at the end
// of the text.
inline Pieces splitPieces(std::string_view text) {
  Pieces pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || i + 1 - start == 127) {
      pieces.emplace_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

// The pieces read when a read error strikes right after text: the piece
// the error broke into is lost, every complete one before it is kept.
inline Pieces splitPiecesBeforeError(std::string_view text) {
  Pieces pieces = splitPieces(text);
  if (!pieces.empty() && pieces.back().back() != '\n' && pieces.back().size() < 127)
    pieces.pop_back();
  return pieces;
}

// Each piece of a text, with what follows it there.
struct PieceInText {
  std::string piece;
  std::string_view rest;
};

inline std::vector<PieceInText> piecesInText(std::string_view text) {
  std::vector<PieceInText> all;
  size_t at = 0;
  for (std::string& piece : splitPieces(text)) {
    at += piece.size();
    all.push_back({std::move(piece), text.substr(at)});
  }
  return all;
}

inline Pieces underscored(const Pieces& pieces) {
  Pieces picked;
  for (const std::string& p : pieces) {
    if (p[0] == '_') picked.push_back(p);
  }
  return picked;
}

enum class Kind { kOther, kEntry, kNoAddress };

// What one piece scans to: sym for an entry and for a line without an
// address, addr for an entry only.
struct Line {
  Kind kind = Kind::kOther;
  std::string sym;
  uint16_t addr = 0;
  bool operator==(const Line&) const = default;
};

// The text with every byte outside printable ASCII, and the backslash,
// as \x and two hex digits, for failure messages.
inline std::string shown(std::string_view text) {
  std::string s;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
    }
  }
  return s;
}

// Where two texts part, for a failure message about long ones.
inline std::string firstDifference(std::string_view got, std::string_view want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  size_t from = at < 40 ? 0 : at - 40;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at) + ":\n got \"" +
         shown(got.substr(from, at + 40 - from)) + "\"\nwant \"" +
         shown(want.substr(from, at + 40 - from)) + "\"";
}

inline std::ostream& operator<<(std::ostream& os, const Line& l) {
  const char* kinds[] = {"other", "entry", "no address"};
  return os << "{" << kinds[static_cast<int>(l.kind)] << ", \"" << shown(l.sym) << "\", " << l.addr
            << "}";
}

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number at the start of text, as "%x" reads it: an optional sign,
// an optional 0x, hex digits; the low 16 bits, negated after a minus sign.
struct Number {
  bool stands = false;  // "$" alone is none; "0x" alone is 0
  size_t end = 0;       // where it ends in text
  uint16_t value = 0;
};

inline Number readNumber(std::string_view text) {
  size_t i = 0;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  Number n;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
    n.stands = true;
  } else if (i < text.size() && text[i] == '$') {
    ++i;
  }
  unsigned v = 0;
  for (; i < text.size() && hexValue(text[i]) >= 0; ++i, n.stands = true)
    v = (v << 4 | unsigned(hexValue(text[i]))) & 0xffff;
  n.end = i;
  n.value = static_cast<uint16_t>(neg ? 0x10000 - v : v);
  return n;
}

// "%s %x" over the piece as a C string: the name up to white space, then
// after white space the number. rest is what follows the piece in the
// text, and unread says that a read error struck after rest, so that
// characters after it were never read. There is no address where it is
// not known:
// - where the piece ends at its 127th character while its line goes on,
//   and the number, read on into the line, takes a hex digit from past the
//   piece's end (a character never read could be one);
// - where the next word after the number and white space is dasm's mark
//   "????", ending at white space or the piece's end.
inline Line scan(std::string_view piece, std::string_view rest = {}, bool unread = false) {
  const size_t size = piece.size();
  piece = piece.substr(0, piece.find('\0'));
  if (piece.empty() || piece[0] != '_') return {};
  size_t i = 0;
  while (i < piece.size() && !isSpace(piece[i])) ++i;
  Line line{Kind::kNoAddress, std::string(piece.substr(0, i)), 0};
  while (i < piece.size() && isSpace(piece[i])) ++i;
  Number n = readNumber(piece.substr(i));
  if (!n.stands) return line;
  const size_t end = i + n.end;
  const bool goesOn = !rest.empty() || unread;
  if (end == size && size == 127 && goesOn) {
    std::string_view restOfLine = rest.substr(0, rest.find('\n'));
    std::string onward = std::string(piece.substr(i)) + std::string(restOfLine);
    if (unread && restOfLine.size() == rest.size()) onward += '0';
    Number longer = readNumber(onward);
    if (longer.end > n.end && hexValue(onward[longer.end - 1]) >= 0) return line;
  }
  size_t word = end;
  while (word < piece.size() && isSpace(piece[word])) ++word;
  if (word > end && piece.substr(word, 4) == "????" &&
      (word + 4 == piece.size() || isSpace(piece[word + 4])))
    return line;
  line.kind = Kind::kEntry;
  line.addr = n.value;
  return line;
}

// The pieces of text that begin with "_", and what each scans to, read to
// the end of the text, or to a read error right after it.
struct Picked {
  Pieces pieces;
  std::vector<Line> lines;
};

inline Picked pick(std::string_view text, bool readError = false) {
  Picked picked;
  size_t at = 0;
  for (const std::string& piece : readError ? splitPiecesBeforeError(text) : splitPieces(text)) {
    at += piece.size();
    if (piece[0] != '_') continue;
    picked.pieces.push_back(piece);
    picked.lines.push_back(scan(piece, text.substr(at), readError));
  }
  return picked;
}

inline std::string entry(uint16_t addr, std::string_view sym) {
  char head[16];
  std::snprintf(head, sizeof head, "\tORG\t$%04x\n", addr);
  return head + std::string(sym) + "\n";
}

// The code point of the well-formed UTF-8 character that text begins
// with, and its length in bytes; a length of 0 where none begins there.
// Well-formed: a lead byte, as many bytes 0x80 to 0xbf as it announces,
// the value in its shortest form, no surrogate, at most U+10FFFF.
struct Utf8Char {
  uint32_t value = 0;
  size_t size = 0;
};

inline Utf8Char decodeUtf8(std::string_view text) {
  auto b = static_cast<unsigned char>(text[0]);
  size_t size = b < 0x80             ? 1
                : (b & 0xe0) == 0xc0 ? 2
                : (b & 0xf0) == 0xe0 ? 3
                : (b & 0xf8) == 0xf0 ? 4
                                     : 0;
  if (size == 0 || size > text.size()) return {};
  uint32_t value = size == 1 ? b : b & (0x7f >> size);
  for (size_t k = 1; k < size; ++k) {
    auto c = static_cast<unsigned char>(text[k]);
    if ((c & 0xc0) != 0x80) return {};
    value = value << 6 | (c & 0x3f);
  }
  const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < shortest[size] || (value >= 0xd800 && value < 0xe000) || value > 0x10ffff) return {};
  return {value, size};
}

// The name as a warning shows it: a byte below 0x20, 0x7f, the backslash,
// each byte of a C1 control (U+0080 to U+009F) in UTF-8, and a byte 0x80
// to 0x9f that is no part of a well-formed UTF-8 character as \xhh; every
// other byte, and every other well-formed character, as it is.
inline std::string escaped(std::string_view sym) {
  std::string out;
  auto hex = [&out](unsigned char b) {
    char esc[5];
    std::snprintf(esc, sizeof esc, "\\x%02x", b);
    out += esc;
  };
  for (size_t i = 0; i < sym.size();) {
    Utf8Char c = decodeUtf8(sym.substr(i));
    if (c.size > 1) {
      for (size_t k = 0; k < c.size; ++k) {
        if (c.value < 0xa0) {
          hex(static_cast<unsigned char>(sym[i + k]));
        } else {
          out += sym[i + k];
        }
      }
      i += c.size;
      continue;
    }
    auto b = static_cast<unsigned char>(sym[i++]);
    if (b < 0x20 || b == 0x7f || b == '\\' || (b >= 0x80 && b < 0xa0)) {
      hex(b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

inline std::string noAddressWarning(std::string_view sym, std::string_view file) {
  return "No address for symbol " + escaped(sym) + " in file " + std::string(file) + "\n";
}

// What a run writes: the entries on standard output, and on standard error
// the warnings before the total line.
struct Run {
  std::string out;
  std::string warnings;
  uint64_t entries = 0;
  uint64_t noAddress = 0;

  // Adds one file, read to its end, named file on the command line.
  void addFile(std::string_view text, std::string_view file) {
    for (const Line& line : pick(text).lines) {
      if (line.kind == Kind::kEntry) {
        out += entry(line.addr, line.sym);
        ++entries;
      } else if (line.kind == Kind::kNoAddress) {
        warnings += noAddressWarning(line.sym, file);
        ++noAddress;
      }
    }
  }
  std::string err() const { return warnings + totalLine(entries); }
};

}  // namespace ref

#endif  // TAMBRIL_TESTS_REFERENCE_H_
