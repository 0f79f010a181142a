// Feeds arbitrary bytes through the tool's reader, scanner and writer, in
// reads of sizes taken from the input itself so that pieces straddle
// reads, and checks each against the plain reference of its own: the
// pieces against its splitter (also when the reader passes over the pieces
// that can't be symbol lines, and when the input ends in a read error),
// every piece's name and address against its scan, with what follows the
// piece, both in the reader's buffer and on their own, and the output
// against the entries made from those.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reference.h"
#include "tool_adapter.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "differs from the reference: %s\n", what);
  std::abort();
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

  const ref::Picked picked = ref::pick(text);
  for (const std::vector<size_t>& reads : {std::vector<size_t>{}, chunks}) {
    tool::Read read = tool::read(text, reads);
    check(read.pieces == picked.pieces && !read.failed, "pieces that begin with _");
    check(read.lines == picked.lines, "name or address in the reader's buffer");
  }
  tool::Read broken = tool::read(text, chunks, true);
  const ref::Picked beforeError = ref::pick(text, true);
  check(broken.pieces == beforeError.pieces && broken.failed,
        "pieces that begin with _ before a read error");
  check(broken.lines == beforeError.lines, "name or address before a read error");

  ref::Run want;
  want.addFile(text, "");
  static tool::Writer writer;  // its buffer is large, and set up once
  writer.clear();
  for (const ref::PieceInText& in : ref::piecesInText(text)) {
    ref::Line line = tool::scan(in.piece, in.rest);
    check(line == ref::scan(in.piece, in.rest), "name or address");
    check(line == tool::scanByteByByte(in.piece, in.rest), "mask and byte by byte");
    writer.translate(in.piece, in.rest);
  }
  check(writer.text() == want.out && writer.entries() == want.entries, "output");
  return 0;
}
