#include "piece_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mem_io.h"
#include "reference.h"

namespace {

using namespace std::string_literals;
using Pieces = std::vector<std::string>;

Pieces readAll(std::string_view text, std::vector<size_t> chunks = {}, bool failAtEnd = false,
               bool* failed = nullptr) {
  static PieceReader reader;  // too large for a test's stack frame to repeat
  MemSource src(text, std::move(chunks), failAtEnd);
  reader.reset(src);
  Pieces pieces;
  Piece piece;
  while (reader.readPiece(&piece)) pieces.emplace_back(piece.text);
  if (failed) *failed = reader.failed();
  return pieces;
}

// The pieces that begin with "_", as the reader's filtered read gives them.
Pieces readUnderscored(std::string_view text, std::vector<size_t> chunks = {},
                       bool failAtEnd = false, bool* failed = nullptr) {
  static PieceReader reader;
  MemSource src(text, std::move(chunks), failAtEnd);
  reader.reset(src);
  Pieces pieces;
  Piece piece;
  while (reader.readPiece(&piece, '_')) pieces.emplace_back(piece.text);
  if (failed) *failed = reader.failed();
  return pieces;
}

// The same, picked out of all the pieces.
Pieces underscored(const Pieces& all) {
  Pieces picked;
  for (const std::string& p : all) {
    if (p[0] == '_') picked.push_back(p);
  }
  return picked;
}

std::string chars(size_t n, char c = 'x') { return std::string(n, c); }

struct SplitCase {
  std::string text;
  Pieces pieces;
};

TEST(PieceReader, SplitsAtNewlinesAnd127Characters) {
  std::string line200 = chars(127) + "_" + chars(72);
  SplitCase cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      {"a\n\nb\n", {"a\n", "\n", "b\n"}},
      {chars(126) + "\n", {chars(126) + "\n"}},
      {chars(127) + "\n", {chars(127), "\n"}},
      {chars(128) + "\n", {chars(127), "x\n"}},
      {chars(127), {chars(127)}},
      {chars(254), {chars(127), chars(127)}},
      {line200 + "\nz", {chars(127), std::string("_") + chars(72) + "\n", "z"}},
      // NUL bytes are characters like any other to the reader.
      {chars(126, '\0') + "a\n", {chars(126, '\0') + "a", "\n"}},
      {"\r\n", {"\r\n"}},
  };
  for (const SplitCase& c : cases) {
    for (std::vector<size_t> chunks : {std::vector<size_t>{}, {1}, {2}, {3}, {126}, {127}, {128}}) {
      EXPECT_EQ(readAll(c.text, chunks), c.pieces)
          << "text of " << c.text.size() << " chunk " << chunks.size();
    }
  }
}

// Pieces must not depend on where reads end, also across the reader's own
// buffer, which a long input fills many times.
TEST(PieceReader, PiecesDoNotDependOnReadSizes) {
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < 600 * 1024) {
    size_t len = rng() % 300;
    for (size_t i = 0; i < len; ++i) text += static_cast<char>('a' + rng() % 26);
    text += '\n';
  }
  text += "last line without newline";
  Pieces whole = readAll(text);
  EXPECT_EQ(whole, ref::splitPieces(text));
  std::string joined;
  for (const std::string& p : whole) {
    ASSERT_LE(p.size(), PieceReader::kMaxPiece);
    // Only the last piece, or one of exactly 127 characters, lacks a newline.
    if (p.back() != '\n' && &p != &whole.back()) {
      ASSERT_EQ(p.size(), 127u);
    }
    joined += p;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(readAll(text, {1, 5, 126, 127, 128, 4093, 70000, 3}), whole);
  EXPECT_EQ(readAll(text, {131071}), whole);
}

TEST(PieceReader, AReadErrorEndsTheInput) {
  struct {
    std::string text;
    Pieces pieces;
  } cases[] = {
      {"a\nbc", {"a\n"}},  // the piece the error broke into is dropped
      {"a\nb\n", {"a\n", "b\n"}},
      {chars(130), {chars(127)}},
      {"", {}},
  };
  for (const auto& c : cases) {
    bool failed = false;
    EXPECT_EQ(readAll(c.text, {2}, true, &failed), c.pieces);
    EXPECT_TRUE(failed);
  }
  bool failed = true;
  readAll("a\nbc", {2}, false, &failed);
  EXPECT_FALSE(failed);
}

// Once a read has failed, every later call says so, also for a filtered
// read whose buffer still holds a piece it had given out.
TEST(PieceReader, NothingMoreAfterAReadError) {
  for (bool filtered : {false, true}) {
    PieceReader reader;
    MemSource src("line\n_s 1\nab", {}, true);
    reader.reset(src);
    Piece piece;
    auto next = [&] { return filtered ? reader.readPiece(&piece, '_') : reader.readPiece(&piece); };
    if (!filtered) {
      ASSERT_TRUE(next());
    }
    ASSERT_TRUE(next());
    EXPECT_EQ(piece.text, "_s 1\n");
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(next()) << "call " << i << " after the error, filtered " << filtered;
      EXPECT_TRUE(reader.failed());
    }
  }
}

// The filtered read passes over whole blocks of lines at a time; the lines
// where that could go wrong are those that end or begin at a block's edge,
// that run over a block with no newline, or that are 127 characters or more
// and so split into pieces, of which a later one may begin with "_".
TEST(PieceReader, FilteredReadGivesThePiecesThatBeginWithTheChar) {
  // Lines that end on the last two bytes of the first block.
  std::string end62 = chars(62) + "\n", end63 = chars(63) + "\n";
  SplitCase cases[] = {
      {"", {}},
      {"a\n_b\n", {"_b\n"}},
      {"_a\n_b", {"_a\n", "_b"}},
      {"_", {"_"}},
      {"a\nb_\n", {}},
      {chars(127) + "_x\n", {"_x\n"}},
      {chars(126) + "\n_x\n", {"_x\n"}},
      {chars(200) + "\n" + chars(126) + "_\n_y", {"_y"}},
      {chars(254) + "_z\n", {"_z\n"}},
      {end62 + "_w\n", {"_w\n"}},
      {end62 + chars(63) + "\n_v\n", {"_v\n"}},
      {end62 + chars(64) + "_" + chars(100) + "\n", {}},
      {"\n" + chars(123) + "\n_u\n", {"_u\n"}},
      {end62 + chars(100) + "\n" + chars(27) + "_t\n", {}},
      {end62 + chars(126) + "_s\n", {}},
      {end62 + chars(127) + "_r\n", {"_r\n"}},
      {end62 + chars(127) + "_\n", {"_\n"}},
      {end63 + "_q\n", {"_q\n"}},
      {end63 + "q\n_p", {"_p"}},
      {end63 + chars(63) + "\n" + chars(63) + "\n_o\n", {"_o\n"}},
  };
  for (const SplitCase& c : cases) {
    ASSERT_EQ(underscored(readAll(c.text)), c.pieces) << c.text;
    for (std::vector<size_t> chunks : {std::vector<size_t>{}, {1}, {3}, {64}, {65}, {127}, {128}}) {
      EXPECT_EQ(readUnderscored(c.text, chunks), c.pieces)
          << "text of " << c.text.size() << " chunk " << chunks.size();
    }
  }
}

// Random listings with line lengths bunched where blocks and pieces end,
// long enough to fill the buffer many times, against a plain splitter.
TEST(PieceReader, FilteredReadAgreesWithTheFullReadOnRandomText) {
  std::mt19937 rng(11);
  const size_t kLengths[] = {0, 1, 2, 62, 63, 64, 65, 125, 126, 127, 128, 129, 200, 254, 255};
  for (int round = 0; round < 4; ++round) {
    std::string text;
    while (text.size() < 400 * 1024) {
      size_t len = rng() % 4 == 0 ? rng() % 140 : kLengths[rng() % std::size(kLengths)];
      for (size_t i = 0; i < len; ++i) {
        unsigned r = rng() % 64;
        text += r == 0 ? '_' : r == 1 ? '\0' : static_cast<char>('a' + r % 26);
      }
      if (rng() % 3 == 0) text[text.size() - len] = '_';  // a symbol-like line
      text += '\n';
    }
    if (round % 2) text += "_no newline at the end";
    Pieces all = ref::splitPieces(text);
    Pieces want = ref::underscored(all);
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(readAll(text, {129, 128}), all);
    EXPECT_EQ(readUnderscored(text), want);
    EXPECT_EQ(readUnderscored(text, {1, 63, 64, 65, 4093, 70000}), want);
    EXPECT_EQ(readUnderscored(text, {131072 - 1}), want);
    EXPECT_EQ(readUnderscored(text, {129, 128}), want);

    bool failed = false;
    EXPECT_EQ(readUnderscored(text, {5000}, true, &failed),
              ref::underscored(ref::splitPiecesBeforeError(text)));
    EXPECT_TRUE(failed);
  }
}

TEST(PieceReader, ResetStartsOver) {
  PieceReader reader;
  MemSource first("one\ntwo\n");
  reader.reset(first);
  Piece piece;
  ASSERT_TRUE(reader.readPiece(&piece));
  EXPECT_EQ(piece.text, "one\n");
  MemSource second("three");
  reader.reset(second);
  ASSERT_TRUE(reader.readPiece(&piece));
  EXPECT_EQ(piece.text, "three");
  EXPECT_FALSE(reader.readPiece(&piece));
  EXPECT_FALSE(reader.readPiece(&piece));
}

}  // namespace
