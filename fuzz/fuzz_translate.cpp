// Feeds arbitrary bytes through the tool's reader and translator, in reads
// of sizes taken from the input itself so that pieces straddle reads, and
// checks what comes out, also when the reader passes over the pieces that
// can't be symbol lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mem_io.h"
#include "out_buf.h"
#include "piece_reader.h"
#include "translate.h"

namespace {

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The scan done the plain way, one byte at a time, for the translator's
// own to be checked against.
LineKind referenceScan(std::string_view piece, std::string* sym, uint16_t* addr) {
  piece = piece.substr(0, piece.find('\0'));
  if (piece.empty() || piece[0] != '_') return LineKind::kOther;
  size_t i = 0;
  while (i < piece.size() && !isSpace(piece[i])) ++i;
  *sym = std::string(piece.substr(0, i));
  while (i < piece.size() && isSpace(piece[i])) ++i;
  bool neg = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) neg = piece[i++] == '-';
  bool number = false;
  if (i + 1 < piece.size() && piece[i] == '0' && (piece[i + 1] == 'x' || piece[i + 1] == 'X')) {
    i += 2;
    number = true;  // "0x" alone is 0
  } else if (i < piece.size() && piece[i] == '$') {
    ++i;  // "$" alone is no number
  }
  unsigned v = 0;
  for (; i < piece.size() && hexValue(piece[i]) >= 0; ++i, number = true)
    v = (v << 4 | unsigned(hexValue(piece[i]))) & 0xffff;
  if (!number) return LineKind::kNoAddress;
  *addr = static_cast<uint16_t>(neg ? 0x10000 - v : v);
  return LineKind::kEntry;
}

struct Result {
  std::string out;
  uint64_t count = 0;
  uint64_t noAddress = 0;
};

// Every piece is checked against the reference scan. With onlyUnderscored,
// the tool's own loop: only the pieces that begin with "_" are read.
Result translateAll(std::string_view text, std::vector<size_t> chunks,
                    bool onlyUnderscored = false) {
  static PieceReader reader;
  MemSource src(text, std::move(chunks));
  MemSink sink;
  OutBuf out(sink);
  reader.reset(src);
  Result r;
  std::string_view piece, sym;
  uint16_t addr = 0;
  std::string refOut;  // the entries as the reference scan and printf make them
  while (onlyUnderscored ? reader.readPiece(&piece, '_') : reader.readPiece(&piece)) {
    if (piece.size() > PieceReader::kMaxPiece) std::abort();
    std::string refSym;
    uint16_t refAddr = 0, gotAddr = 0;
    std::string_view gotSym;
    LineKind want = referenceScan(piece, &refSym, &refAddr);
    LineKind got = scanSymbolLine(piece, &gotSym, &gotAddr);
    if (got != want || (got != LineKind::kOther && gotSym != refSym) ||
        (got == LineKind::kEntry && gotAddr != refAddr))
      std::abort();
    if (want == LineKind::kEntry) {
      char head[16];
      std::snprintf(head, sizeof head, "\tORG\t$%04x\n", refAddr);
      refOut += head + refSym + "\n";
    }
    if (translateLine(piece, &sym, &addr, out, &r.count) == LineKind::kNoAddress) ++r.noAddress;
  }
  if (reader.failed() || !out.flush()) std::abort();
  r.out = sink.text;
  if (r.out != refOut) std::abort();
  return r;
}

bool isSpaceOrNul(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Every entry is "\tORG\t$hhhh\n" and a name line; returns their number.
uint64_t checkEntries(std::string_view out) {
  uint64_t entries = 0;
  while (!out.empty()) {
    if (out.size() < 11 || out.substr(0, 6) != "\tORG\t$" || out[10] != '\n') std::abort();
    for (char c : out.substr(6, 4)) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
    }
    out.remove_prefix(11);
    size_t nl = out.find('\n');
    if (nl == std::string_view::npos) std::abort();
    std::string_view name = out.substr(0, nl);
    if (name.empty() || name[0] != '_' || name.size() > PieceReader::kMaxPiece) std::abort();
    for (char c : name) {
      if (isSpaceOrNul(c)) std::abort();
    }
    out.remove_prefix(nl + 1);
    ++entries;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte, when there is one, picks the read sizes.
  std::vector<size_t> chunks;
  uint32_t seed = size > 0 ? data[0] : 0;
  for (int i = 0; i < 16; ++i) {
    seed = seed * 1103515245u + 12345u;
    chunks.push_back(1 + (seed >> 16) % 300);
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);

  Result whole = translateAll(text, {});
  Result split = translateAll(text, chunks);
  Result picked = translateAll(text, chunks, true);
  for (const Result* r : {&split, &picked}) {
    if (whole.out != r->out || whole.count != r->count || whole.noAddress != r->noAddress)
      std::abort();
  }
  if (checkEntries(whole.out) != whole.count) std::abort();
  return 0;
}
