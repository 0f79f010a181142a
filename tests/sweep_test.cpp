// The reader, the scan and the writer through their own interfaces, swept
// against the plain reference: every byte value in every place of a symbol
// line, pieces around the reader's block and piece ends in reads of many
// sizes, read errors after every count of bytes, entries ending at every
// place around the end of the output buffer. (boundary_test.cpp runs the
// tool's binary over such listings.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listings.h"
#include "reference.h"
#include "tool_adapter.h"

namespace {

// Every piece of each line, scanned with what follows it in the line.
void expectScansAsReference(const std::vector<std::string>& bases, size_t from) {
  size_t failures = 0, scanned = 0;
  for (const std::string& base : bases) {
    listings::forEachMutation(
        base,
        [&](const std::string& line) {
          for (const ref::PieceInText& in : ref::piecesInText(line)) {
            ++scanned;
            ref::Line want = ref::scan(in.piece, in.rest), got = tool::scan(in.piece, in.rest);
            ref::Line exact = tool::scanByteByByte(in.piece, in.rest);
            if ((got != want || exact != want) && ++failures <= 10)
              ADD_FAILURE() << "piece \"" << ref::shown(in.piece) << "\" before \""
                            << ref::shown(in.rest) << "\"\n got " << got << "\nbyte by byte "
                            << exact << "\nwant " << want;
          }
        },
        from);
  }
  EXPECT_EQ(failures, 0u) << "of " << scanned << " pieces";
}

TEST(Sweep, ScanOfEveryByteValueInEveryPlaceOfASymbolLine) {
  expectScansAsReference(listings::baseLines(), 0);
}

// Lines whose number or dasm's mark reaches a piece's 127th character,
// each byte value in each place from the 119th on.
TEST(Sweep, ScanOfEveryByteValueAroundAPiecesEnd) {
  expectScansAsReference(listings::linesAcrossAPiecesEnd(), 118);
}

// Reads of sizes in turn: none (as large as asked for), single bytes,
// around a 64-byte block, around a piece, and the pipe-like 129 and 128.
const std::vector<std::vector<size_t>> kChunkings = {{},    {1},   {63, 64, 65},
                                                     {127}, {128}, {129, 128}};

TEST(Sweep, PiecesAroundBlockAndPieceEndsInSixPatternsOfReads) {
  const std::string body = listings::linesAroundEnds();
  for (size_t lead = 0; lead <= 130; ++lead) {
    // The lead line shifts everything after it past every block offset.
    std::string text = std::string(lead, 'y') + "\n" + body + (lead % 2 ? "_last" : "");
    ref::Pieces want = ref::splitPieces(text);
    for (const std::vector<size_t>& chunks : kChunkings) {
      SCOPED_TRACE("lead " + std::to_string(lead) + ", reads of " +
                   (chunks.empty() ? "any size" : std::to_string(chunks[0])));
      tool::Read picked = tool::read(text, chunks);
      ASSERT_EQ(picked.pieces, ref::underscored(want));
      EXPECT_FALSE(picked.failed);
      // Scanned where the reader holds them, with the reader's own masks.
      const std::vector<ref::Line> lines = ref::pick(text).lines;
      for (size_t i = 0; i < picked.pieces.size(); ++i)
        ASSERT_EQ(picked.lines[i], lines[i]) << "piece \"" << ref::shown(picked.pieces[i]) << "\"";
    }
  }
}

// A read error after any count of bytes keeps every piece read whole
// before it. A piece of 127 characters is handed out only once its line's
// next piece is read in full: an error before that drops it, as it drops
// the piece it breaks into.
TEST(Sweep, ReadErrorAfterEveryCountOfBytes) {
  std::string text = std::string(200, 'l') + "\n_a 1\n" + std::string(126, 'm') + "\n" +
                     std::string(127, '_') + "\n" + std::string(127, 'n') + "_b 2\n" +
                     listings::name(123, 'c') + " f800\n" + listings::name(125, 'c') + " 0x12\n" +
                     listings::name(125, 'c') + " 0 \n" + std::string(300, '_');
  for (size_t n = 0; n <= text.size(); ++n) {
    std::string_view prefix(text.data(), n);
    ref::Picked want = ref::pick(prefix, true);
    for (const std::vector<size_t>& chunks : kChunkings) {
      SCOPED_TRACE("error after " + std::to_string(n) + " bytes, reads of " +
                   (chunks.empty() ? "any size" : std::to_string(chunks[0])));
      tool::Read picked = tool::read(prefix, chunks, true);
      ASSERT_EQ(picked.pieces, want.pieces);
      ASSERT_EQ(picked.lines, want.lines);
      EXPECT_TRUE(picked.failed);
    }
  }
}

// Entries of every name length, short lines and lines long enough for the
// vector paths, that end one byte before, at, or one byte after the end
// of the first output block, and entries after them.
TEST(Sweep, WriterEntriesEndingAroundTheOutputBufferEnd) {
  for (size_t len = 1; len <= 124; ++len) {
    for (bool padded : {false, true}) {
      for (int d : {-1, 0, 1}) {
        std::string listing = listings::fillerLines(tool::kOutBlock - (12 + len) + d) +
                              listings::symbolLine(len, padded);
        for (int i = 0; i < 40; ++i) listing += listings::symbolLine(1 + i * 3, padded, 'a');
        ref::Run want;
        want.addFile(listing, "");
        tool::Writer writer;
        for (const ref::PieceInText& in : ref::piecesInText(listing))
          writer.translate(in.piece, in.rest);
        ASSERT_TRUE(writer.text() == want.out) << "name of " << len << (padded ? ", padded" : "")
                                               << ", ending " << d << " bytes past the block";
        ASSERT_EQ(writer.entries(), want.entries);
      }
    }
  }
}

}  // namespace
