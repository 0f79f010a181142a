// Symbol line translation: a line piece that begins with "_" names a global
// symbol and gives its address in hexadecimal; it becomes an ORG entry,
// "\tORG\t$%04x\n" with the address and then the name on a line of its own.
#ifndef TAMBRIL_TRANSLATE_H_
#define TAMBRIL_TRANSLATE_H_

#include <optional>

#include "out_buf.h"
#include "piece_reader.h"

// The digits of an entry and of an escaped byte.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// An address as the entry shows it: four lower-case hex digits, as "%04x"
// prints it, in the order they are written, so that an address read as
// four digits goes out as it came in but for the case of its letters.
struct AddrDigits {
  char digits[4];
  static AddrDigits of(uint16_t value);
};

// The fields of a symbol line.
struct SymbolLine {
  PieceName sym;                   // from the "_" up to the first white space or NUL
  std::optional<AddrDigits> addr;  // none where no number stands
};

// Reads the fields of a piece that begins with "_" (a build with
// assertions stops at any other piece). The address follows white space,
// within the piece: an optional sign, an optional "0x" or "$", hex digits;
// it keeps its low 16 bits and a minus sign negates it. A NUL ends what is
// seen. There is no address where its value is unknown: where the number
// runs to a cut piece's end and the line's next piece goes on with a digit
// of it (Piece::next), and where the next word after it and white space
// is "????" or "str", dasm's marks of a symbol it could not resolve and of
// one whose value is a string; that word is read on into the next piece
// where it, or the white space before it, runs to a cut piece's end. The
// fields' bounds come from the piece's mask where they lie within it.
SymbolLine scanSymbolLine(const Piece& piece);

// The same, reading the piece's text byte by byte, and no further than
// its end or, where it is cut, its line's next piece.
SymbolLine scanSymbolLineByteByByte(const Piece& piece);

// Writes the two lines of one ORG entry.
void writeOrgEntry(OutBuf& out, AddrDigits addr, PieceName sym);

// What a run tells its user, in the driver's words: a symbol line without
// an address.
struct NoAddressNote {
  virtual void note(std::string_view sym, const char* file) = 0;

 protected:
  ~NoAddressNote() = default;
};

// What lives for the whole run. The reader is reset for every file; the
// rest carries over from one file to the next.
struct Run {
  Run(ByteSink& sink, NoAddressNote& noAddress) : out(sink), noAddress(noAddress) {}
  PieceReader reader;  // the current file's bytes, handed out piece by piece
  OutBuf out;          // held here, not referred to, as every entry goes to it
  NoAddressNote& noAddress;
  // Entries made, whether or not standard output keeps them: what reached
  // it can't be known once a write or the close has failed.
  uint64_t totSyms = 0;
};

// One piece that begins with "_": its entry, or the note that it has no
// address.
void translateLine(const Piece& piece, const char* file, Run& run);

// Translates one open input file, named file on the command line. Returns
// whether it was read to its end, rather than cut short by a read error.
[[nodiscard]] bool runFile(ByteSource& inFile, const char* file, Run& run);

#endif  // TAMBRIL_TRANSLATE_H_
