// The one place where the sweeps and the fuzz target call the tool's
// reader, scanner and writer; everything else speaks in the terms of the
// reference, so that a change to these interfaces changes only this file.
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

inline ref::Line scan(std::string_view piece) {
  std::string_view sym;
  uint16_t addr = 0;
  switch (scanSymbolLine(piece, &sym, &addr)) {
    case LineKind::kOther:
      return {};
    case LineKind::kNoAddress:
      return {ref::Kind::kNoAddress, std::string(sym), 0};
    case LineKind::kEntry:
      return {ref::Kind::kEntry, std::string(sym), addr};
  }
  std::abort();
}

struct Read {
  ref::Pieces pieces;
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
  std::string_view piece;
  while (only ? reader.readPiece(&piece, only) : reader.readPiece(&piece))
    r.pieces.emplace_back(piece);
  r.failed = reader.failed();
  return r;
}

// Translates pieces into one output buffer, as one run of the tool does.
class Writer {
 public:
  Writer() : out_(std::make_unique<OutBuf>(sink_)) {}
  void translate(std::string_view piece) { translateLine(piece, &sym_, &addr_, *out_, &entries_); }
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
  std::string_view sym_;
  uint16_t addr_ = 0;
  uint64_t entries_ = 0;
};

}  // namespace tool

#endif  // TAMBRIL_TESTS_TOOL_ADAPTER_H_
