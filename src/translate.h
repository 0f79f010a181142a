// Symbol line translation: a line piece that begins with "_" names a global
// symbol and gives its address in hexadecimal; it becomes an ORG entry,
// "\tORG\t$%04x\n" with the address and then the name on a line of its own.
#ifndef TAMBRIL_TRANSLATE_H_
#define TAMBRIL_TRANSLATE_H_

#include <cstdint>
#include <string_view>

#include "out_buf.h"

enum class LineKind {
  kOther,      // not a symbol line: skipped without a word
  kEntry,      // a symbol line with its address
  kNoAddress,  // a symbol line with no number where the address should be
};

// Takes the name (up to the first white space or NUL) and the address of a
// symbol line. The address is scanned as "%x" would: optional sign, optional
// 0x prefix, hex digits; it keeps its low 16 bits and a minus sign negates
// it. A "$" prefix may stand in place of 0x, but it must be followed by at
// least one hex digit. sym is set for kEntry and kNoAddress, addr for kEntry
// only.
LineKind scanSymbolLine(std::string_view piece, std::string_view* sym, uint16_t* addr);

// Writes the two lines of one ORG entry.
void writeOrgEntry(OutBuf& out, uint16_t addr, std::string_view sym);

// Scans one piece and, for a symbol line with an address, writes its entry
// and counts it in totSyms.
LineKind translateLine(std::string_view piece, std::string_view* sym, uint16_t* addr, OutBuf& out,
                       uint64_t* totSyms);

#endif  // TAMBRIL_TRANSLATE_H_
