// The piece reader through its own interface.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "tool_adapter.h"

namespace {

using namespace std::string_literals;
using ref::Pieces;

// The pieces of text that begin with "_", as the tool reads them, in
// reads of the given sizes.
Pieces readUnderscored(std::string_view text, std::vector<size_t> chunks = {}) {
  return tool::read(text, std::move(chunks)).pieces;
}

std::string chars(size_t n, char c = 'x') { return std::string(n, c); }

struct SplitCase {
  std::string text;
  Pieces pieces;
};

// Lines of "_" show every piece of a line, as each of them begins with
// one.
TEST(PieceReader, SplitsAtNewlinesAnd127Characters) {
  std::string line200 = chars(127) + "_" + chars(72);
  SplitCase cases[] = {
      {"", {}},
      {"_bc", {"_bc"}},
      {"_\n\n_b\n", {"_\n", "_b\n"}},
      {chars(126, '_') + "\n", {chars(126, '_') + "\n"}},
      {chars(127, '_') + "\n", {chars(127, '_')}},  // and a piece that is the newline alone
      {chars(128, '_') + "\n", {chars(127, '_'), "_\n"}},
      {chars(127, '_'), {chars(127, '_')}},
      {chars(254, '_'), {chars(127, '_'), chars(127, '_')}},
      {line200 + "\nz", {std::string("_") + chars(72) + "\n"}},
      // NUL bytes are characters like any other to the reader.
      {chars(1, '_') + chars(125, '\0') + "a\n", {chars(1, '_') + chars(125, '\0') + "a"}},
      {"_\r\n", {"_\r\n"}},
  };
  for (const SplitCase& c : cases) {
    ASSERT_EQ(ref::underscored(ref::splitPieces(c.text)), c.pieces) << c.text;
    for (std::vector<size_t> chunks : {std::vector<size_t>{}, {1}, {2}, {3}, {126}, {127}, {128}}) {
      EXPECT_EQ(readUnderscored(c.text, chunks), c.pieces)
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
    for (size_t i = 0; i < len; ++i)
      text += rng() % 8 == 0 ? '_' : static_cast<char>('a' + rng() % 26);
    text += '\n';
  }
  text += "_last line without newline";
  Pieces whole = readUnderscored(text);
  EXPECT_EQ(whole, ref::underscored(ref::splitPieces(text)));
  ASSERT_GT(whole.size(), 500u);
  for (const std::string& p : whole) {
    ASSERT_LE(p.size(), tool::kMaxPiece);
    // Only the last piece, or one of exactly 127 characters, lacks a newline.
    if (p.back() != '\n' && &p != &whole.back()) {
      ASSERT_EQ(p.size(), 127u);
    }
  }
  EXPECT_EQ(readUnderscored(text, {1, 5, 126, 127, 128, 4093, 70000, 3}), whole);
  EXPECT_EQ(readUnderscored(text, {131071}), whole);
}

TEST(PieceReader, AReadErrorEndsTheInput) {
  struct {
    std::string text;
    Pieces pieces;
  } cases[] = {
      {"_\n_c", {"_\n"}},  // the piece the error broke into is dropped
      {"_\n_\n", {"_\n", "_\n"}},
      // A cut piece goes only with its line's next piece read in full.
      {chars(130, '_'), {}},
      {chars(128, '_') + "\n_c", {chars(127, '_'), "_\n"}},
      {chars(254, '_') + "_c", {chars(127, '_')}},
      {"", {}},
  };
  for (const auto& c : cases) {
    tool::Read r = tool::read(c.text, {2}, true);
    EXPECT_EQ(r.pieces, c.pieces);
    EXPECT_TRUE(r.failed);
  }
  EXPECT_FALSE(tool::read("_\n_c", {2}).failed);
}

// Once a read has failed, every later call says so: where the buffer
// still holds a piece the reader had given out, and where it holds the
// start of the piece the error broke into, which begins with "_".
TEST(PieceReader, NothingMoreAfterAReadError) {
  SplitCase cases[] = {
      {"line\n_s 1\nab", {"_s 1\n"}},
      {"_ab", {}},
      {"_s 1\n_ab", {"_s 1\n"}},
  };
  for (const SplitCase& c : cases) {
    for (std::vector<size_t> chunks : {std::vector<size_t>{}, {2}}) {
      tool::Reader reader;
      reader.reset(c.text, chunks, true);
      for (const std::string& piece : c.pieces) ASSERT_EQ(reader.next(), piece) << c.text;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.next(), std::nullopt) << c.text << ": call " << i << " after the error";
        EXPECT_TRUE(reader.failed());
      }
    }
  }
}

// A reader's first calls, on inputs that end before a block is full:
// what it reads there it has written itself, which valgrind's memcheck
// (the memcheck workflow) holds it to, as the reader's memory starts
// unwritten.
TEST(PieceReader, AFreshReaderOnShortInputs) {
  for (std::string text : {""s, "\n"s, std::string(64, '\n'), std::string(200, '\n'), "_"s,
                           "_a 1\n"s, std::string(64, '_')}) {
    for (bool failAtEnd : {false, true}) {
      tool::Reader reader;
      reader.reset(text, {}, failAtEnd);
      Pieces got;
      while (std::optional<std::string> piece = reader.next()) got.push_back(*piece);
      EXPECT_EQ(got, ref::underscored(failAtEnd ? ref::splitPiecesBeforeError(text)
                                                : ref::splitPieces(text)))
          << text.size() << " bytes";
      EXPECT_EQ(reader.failed(), failAtEnd);
    }
  }
}

// The reader passes over whole blocks of lines at a time; the lines
// where that could go wrong are those that end or begin at a block's edge,
// that run over a block with no newline, or that are 127 characters or more
// and so split into pieces, of which a later one may begin with "_".
TEST(PieceReader, GivesThePiecesThatBeginWithUnderscore) {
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
      {chars(1, '\n') + chars(123) + "\n_u\n", {"_u\n"}},
      {end62 + chars(100) + "\n" + chars(27) + "_t\n", {}},
      {end62 + chars(126) + "_s\n", {}},
      {end62 + chars(127) + "_r\n", {"_r\n"}},
      {end62 + chars(127) + "_\n", {"_\n"}},
      {end63 + "_q\n", {"_q\n"}},
      {end63 + "q\n_p", {"_p"}},
      {end63 + chars(63) + "\n" + chars(63) + "\n_o\n", {"_o\n"}},
  };
  for (const SplitCase& c : cases) {
    ASSERT_EQ(ref::underscored(ref::splitPieces(c.text)), c.pieces) << c.text;
    for (std::vector<size_t> chunks : {std::vector<size_t>{}, {1}, {3}, {64}, {65}, {127}, {128}}) {
      EXPECT_EQ(readUnderscored(c.text, chunks), c.pieces)
          << "text of " << c.text.size() << " chunk " << chunks.size();
    }
  }
}

// Random listings with line lengths bunched where blocks and pieces end,
// long enough to fill the buffer many times, against a plain splitter.
TEST(PieceReader, AgreesWithAPlainSplitterOnRandomText) {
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
      if (rng() % 3 == 0 && len > 0) text[text.size() - len] = '_';  // a symbol-like line
      text += '\n';
    }
    if (round % 2) text += "_no newline at the end";
    Pieces want = ref::underscored(ref::splitPieces(text));
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(readUnderscored(text), want);
    EXPECT_EQ(readUnderscored(text, {1, 63, 64, 65, 4093, 70000}), want);
    EXPECT_EQ(readUnderscored(text, {131072 - 1}), want);
    EXPECT_EQ(readUnderscored(text, {129, 128}), want);

    tool::Read broken = tool::read(text, {5000}, true);
    EXPECT_EQ(broken.pieces, ref::underscored(ref::splitPiecesBeforeError(text)));
    EXPECT_TRUE(broken.failed);
  }
}

// A reader that has never been reset has nothing to read.
TEST(PieceReader, ReadBeforeResetGivesNothing) {
  tool::Read r = tool::readUnreset();
  EXPECT_TRUE(r.pieces.empty());
  EXPECT_FALSE(r.failed);
}

TEST(PieceReader, ResetStartsOver) {
  tool::Reader reader;
  reader.reset("_one\n_two\n");
  EXPECT_EQ(reader.next(), "_one\n");
  reader.reset("_three");
  EXPECT_EQ(reader.next(), "_three");
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(reader.next(), std::nullopt);
}

// Readers alive at the same time each hold their own input: one read
// whole between two calls of another, and a second reader beside it.
TEST(PieceReader, ReadersAtTheSameTimeKeepTheirOwnInput) {
  tool::Reader first, second;
  first.reset("_one\n_two\n");
  EXPECT_EQ(first.next(), "_one\n");
  EXPECT_EQ(tool::read("_three\n_four").pieces, Pieces({"_three\n", "_four"}));
  second.reset("_five\n");
  EXPECT_EQ(first.next(), "_two\n");
  EXPECT_EQ(second.next(), "_five\n");
  EXPECT_EQ(first.next(), std::nullopt);
}

}  // namespace
