#include "piece_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mem_io.h"

namespace {

using namespace std::string_literals;
using Pieces = std::vector<std::string>;

Pieces readAll(std::string_view text, std::vector<size_t> chunks = {}, bool failAtEnd = false,
               bool* failed = nullptr) {
  static PieceReader reader;  // too large for a test's stack frame to repeat
  MemSource src(text, std::move(chunks), failAtEnd);
  reader.reset(src);
  Pieces pieces;
  std::string_view piece;
  while (reader.readPiece(&piece)) pieces.emplace_back(piece);
  if (failed) *failed = reader.failed();
  return pieces;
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
      {line200 + "\nz", {chars(127), "_" + chars(72) + "\n", "z"}},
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

TEST(PieceReader, ResetStartsOver) {
  PieceReader reader;
  MemSource first("one\ntwo\n");
  reader.reset(first);
  std::string_view piece;
  ASSERT_TRUE(reader.readPiece(&piece));
  EXPECT_EQ(piece, "one\n");
  MemSource second("three");
  reader.reset(second);
  ASSERT_TRUE(reader.readPiece(&piece));
  EXPECT_EQ(piece, "three");
  EXPECT_FALSE(reader.readPiece(&piece));
  EXPECT_FALSE(reader.readPiece(&piece));
}

}  // namespace
