// Where the sweeps and the fuzz target call the tool's reader, scanner and
// writer; they speak in the terms of the reference, so that a change to
// these interfaces changes this file and not them. (The reader's and the
// scanner's own tests call the interfaces directly.)
#ifndef TAMBRIL_TESTS_TOOL_ADAPTER_H_
#define TAMBRIL_TESTS_TOOL_ADAPTER_H_

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mem_io.h"
#include "out_buf.h"
#include "piece_reader.h"
#include "reference.h"
#include "translate.h"

namespace tool {

// The size of the tool's output blocks, where entries may end exactly.
constexpr size_t kOutBlock = OutBuf::kSize;

// A piece as it lies in the reader's buffer, with more of the listing
// after it: here digits, which would lengthen the name or the address of a
// scan that read past the piece's end. Its masks are classed as the
// reader classes a block.
class InBuffer {
 public:
  explicit InBuffer(std::string_view piece)
      : buf_(std::string(piece) + std::string(Piece::kReadable, '7')) {
    piece_.text = std::string_view(buf_.data(), piece.size());
    bytemask::lowAndCtl(buf_.data(), &piece_.low, &piece_.ctl);
  }
  const Piece& piece() const { return piece_; }

 private:
  std::string buf_;
  Piece piece_;
};

// The value of the four digits an entry shows.
inline uint16_t valueOf(Addr addr) {
  return static_cast<uint16_t>(std::stoul(std::string(addr.digits, 4), nullptr, 16));
}

inline ref::Line asLine(const SymbolLine& line) {
  if (!line.addr) return {ref::Kind::kNoAddress, std::string(line.sym), 0};
  return {ref::Kind::kEntry, std::string(line.sym), valueOf(*line.addr)};
}

// What the tool makes of a piece. It scans only those that begin with "_":
// the reader passes over the others.
inline ref::Line scan(std::string_view piece) {
  if (piece.empty() || piece[0] != '_') return {};
  InBuffer in(piece);
  return asLine(scanSymbolLine(in.piece()));
}

// The same through the scanner's byte-by-byte path alone.
inline ref::Line scanExactly(std::string_view piece) {
  if (piece.empty() || piece[0] != '_') return {};
  return asLine(scanSymbolLineByteByByte(piece));
}

struct Read {
  ref::Pieces pieces;
  // What the tool makes of each piece, scanned as it lies in the reader's
  // buffer with the reader's own masks.
  std::vector<ref::Line> lines;
  bool failed = false;
};

// Reads text in reads of the given sizes, taken in turn (none: as large as
// the reader asks for), then meets its end, or a read error if failAtEnd.
// With only set, the reader's own filter keeps the pieces that begin with
// it.
inline Read read(std::string_view text, std::vector<size_t> chunks = {}, bool failAtEnd = false,
                 char only = 0) {
  static PieceReader reader;  // too large for a stack frame to repeat
  MemSource src(text, std::move(chunks), failAtEnd);
  reader.reset(src);
  Read r;
  Piece piece;
  while (only ? reader.readPiece(&piece, only) : reader.readPiece(&piece)) {
    r.pieces.emplace_back(piece.text);
    r.lines.push_back(piece.text[0] == '_' ? asLine(scanSymbolLine(piece)) : ref::Line{});
  }
  r.failed = reader.failed();
  return r;
}

// Translates pieces into one output buffer, as one run of the tool does.
class Writer {
 public:
  Writer() : out_(std::make_unique<OutBuf>(sink_)) {}
  void translate(std::string_view piece) {
    if (piece.empty() || piece[0] != '_') return;
    InBuffer in(piece);
    SymbolLine line = scanSymbolLine(in.piece());
    if (!line.addr) return;
    writeOrgEntry(*out_, *line.addr, line.sym);
    ++entries_;
  }
  // Everything written so far, once flushed.
  const std::string& text() {
    out_->flush();
    return sink_.text;
  }
  uint64_t entries() const { return entries_; }
  // Starts over as a new run, with the same buffer.
  void clear() {
    text();
    sink_.text.clear();
    entries_ = 0;
  }

 private:
  MemSink sink_;
  std::unique_ptr<OutBuf> out_;  // on the heap, where a write past its end is caught
  uint64_t entries_ = 0;
};

}  // namespace tool

#endif  // TAMBRIL_TESTS_TOOL_ADAPTER_H_
