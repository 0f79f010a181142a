// What the tool must do, written the plain way, one byte at a time and
// sharing no code with the tool: how a listing splits into pieces, what a
// piece scans to, and what a run writes and says. The tests and the fuzz
// target check the tool against it.
#ifndef TAMBRIL_TESTS_REFERENCE_H_
#define TAMBRIL_TESTS_REFERENCE_H_

#include <algorithm>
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

// The first piece of a text: up to its first newline, its 127th character
// or its end.
inline std::string_view firstPiece(std::string_view text) {
  return text.substr(0, std::min(text.find('\n'), size_t{126}) + 1);
}

// The pieces read when a read error strikes right after text: the piece
// the error broke into is lost, and so is a piece of 127 characters whose
// line's next piece the error kept from being read in full; every complete
// one before them is kept.
inline Pieces splitPiecesBeforeError(std::string_view text) {
  Pieces pieces = splitPieces(text);
  if (!pieces.empty() && pieces.back().back() != '\n' && pieces.back().size() < 127)
    pieces.pop_back();
  if (!pieces.empty() && pieces.back().back() != '\n') pieces.pop_back();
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
// after white space the number, which begins in the piece. rest is what
// follows the piece in the text. Where the piece ends at its 127th
// character and its line goes on, the number and what follows it are read
// on into the line's next piece (the first piece of rest), as far as it
// goes, or to a NUL. There is no address where it is not known:
// - where the number, read on, takes a hex digit from past the piece's end;
// - where the next word after the number and white space, which ends at
//   white space, a NUL or the end of what is read, is one of dasm's marks:
//   "????" (a symbol it could not resolve) or "str" (a string's value).
inline Line scan(std::string_view piece, std::string_view rest = {}) {
  const bool cut = piece.size() == 127 && piece.back() != '\n';
  piece = piece.substr(0, piece.find('\0'));
  if (piece.empty() || piece[0] != '_') return {};
  size_t i = 0;
  while (i < piece.size() && !isSpace(piece[i])) ++i;
  Line line{Kind::kNoAddress, std::string(piece.substr(0, i)), 0};
  while (i < piece.size() && isSpace(piece[i])) ++i;
  if (i == piece.size()) return line;
  std::string text(piece);
  if (cut && piece.size() == 127 && !rest.empty()) {
    std::string_view next = firstPiece(rest);
    text += next.substr(0, next.find('\0'));
  }
  Number n = readNumber(std::string_view(text).substr(i));
  const size_t end = i + n.end;
  if (!n.stands || (end > piece.size() && hexValue(text[end - 1]) >= 0)) return line;
  size_t word = end;
  while (word < text.size() && isSpace(text[word])) ++word;
  size_t wordEnd = word;
  while (wordEnd < text.size() && !isSpace(text[wordEnd])) ++wordEnd;
  const std::string_view w = std::string_view(text).substr(word, wordEnd - word);
  if (word > end && (w == "????" || w == "str")) return line;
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
    picked.lines.push_back(scan(piece, text.substr(at)));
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
