// Symbol line translation: a line piece that begins with "_" names a global
// symbol and gives its address in hexadecimal; it becomes an ORG entry,
// "\tORG\t$%04x\n" with the address and then the name on a line of its own.
#ifndef TAMBRIL_TRANSLATE_H_
#define TAMBRIL_TRANSLATE_H_

#include <optional>

#include "out_buf.h"
#include "piece.h"

// An address as the entry shows it: four lower-case hex digits, as "%04x"
// prints it, in the order they are written, so that an address read as
// four digits goes out as it came in but for the case of its letters.
struct Addr {
  char digits[4];
  static Addr of(uint16_t value);
};

// The fields of a symbol line.
struct SymbolLine {
  std::string_view sym;      // from the "_" up to the first white space or NUL
  std::optional<Addr> addr;  // none where no number stands
};

// Reads the fields of a piece that begins with "_". The address follows
// white space: an optional sign, an optional "0x" or "$", hex digits; it
// keeps its low 16 bits and a minus sign negates it. A NUL ends what is
// seen of the piece. The fields' bounds come from the piece's masks where
// they lie in its window.
SymbolLine scanSymbolLine(const Piece& piece);

// The same, reading the piece byte by byte and no further than its end.
SymbolLine scanSymbolLineByteByByte(std::string_view piece);

// Writes the two lines of one ORG entry. The name must lie in a piece,
// where Piece::kReadable bytes can be read: it is copied in fixed-size
// blocks.
void writeOrgEntry(OutBuf& out, Addr addr, std::string_view sym);

#endif  // TAMBRIL_TRANSLATE_H_
