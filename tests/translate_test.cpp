// The scanner and the writer on single pieces, and the tool's loop over
// whole listings.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "listings.h"
#include "reference.h"
#include "tool_adapter.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using ref::Kind;

// One piece's scan and entry.
struct PieceResult {
  ref::Line line;
  std::string out;
  uint64_t count;
};

// What the tool makes of one piece that begins with "_": what it scans to
// as it lies in the reader's buffer, the same whatever follows it there
// (where it is not, the line says what followed), which the byte-by-byte
// scan must agree with; and the entry written for it.
PieceResult translate(const std::string& piece) {
  PieceResult t{tool::scan(piece), "", 0};
  EXPECT_EQ(tool::scanByteByByte(piece), t.line)
      << "byte by byte and in the reader's buffer differ on \"" << ref::shown(piece) << "\"";
  static tool::Writer writer;  // its buffer is large, and set up once
  writer.clear();
  writer.translate(piece);
  t.out = writer.text();
  t.count = writer.entries();
  return t;
}

// A name for a test from the bytes it is given, stable from build to build,
// short enough for a line, and made of letters, digits and "_" only:
// letters and digits stand for themselves; "_" and one character for "_",
// the space, tab, LF, CR, VT, FF, NUL, "-", "+", "$", "(" and ")" ("__",
// "_s", "_t", "_n", "_r", "_v", "_f", "_0", "_m", "_p", "_d", "_o", "_c"),
// a run of two or more of one of them written once with its count between
// ("_3s" for three spaces); "_x" and two hex digits for any other byte.
std::string testName(std::string_view bytes) {
  static constexpr std::string_view kBytes("_ \t\n\r\v\f\0-+$()", 13);
  static constexpr std::string_view kNames = "_stnrvf0mpdoc";
  std::string name;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      name += static_cast<char>(c);
      continue;
    }
    size_t named = kBytes.find(static_cast<char>(c));
    if (named == std::string_view::npos) {
      const char* hex = "0123456789abcdef";
      name += {'_', 'x', hex[c >> 4], hex[c & 0xf]};
      continue;
    }
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    name += '_';
    if (run > 1) name += std::to_string(run);
    name += kNames[named];
    i += run - 1;
  }
  return name;
}

struct AddrCase {
  std::string line;
  const char* addr;  // as it stands in the entry
};

// What a failure shows of a case.
void PrintTo(const AddrCase& c, std::ostream* os) {
  *os << "\"" << ref::shown(c.line) << "\" giving $" << c.addr;
}

class AddressForms : public testing::TestWithParam<AddrCase> {};

TEST_P(AddressForms, GiveTheEntry) {
  const AddrCase& c = GetParam();
  PieceResult t = translate(c.line);
  EXPECT_EQ(t.line.kind, Kind::kEntry);
  EXPECT_EQ(t.out, orgEntry(c.addr, t.line.sym));
  EXPECT_EQ(t.count, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Scan, AddressForms,
    testing::Values(AddrCase{"_reset  F800\n", "f800"}, AddrCase{"_putc   f808   (R )\n", "f808"},
                    AddrCase{"_main\t0x00ff\n", "00ff"}, AddrCase{"_main\t0XAbC\n", "0abc"},
                    AddrCase{"_main\tFFFF", "ffff"},     // last line, no newline
                    AddrCase{"_main\t12345\n", "2345"},  // above 16 bits
                    AddrCase{"_main\tFFFFFFFF\n", "ffff"},
                    AddrCase{"_main\t123456789ABC\n", "9abc"},  // wider than 32 bits
                    AddrCase{"_main\t-1\n", "ffff"}, AddrCase{"_main\t-0x10\n", "fff0"},
                    AddrCase{"_main\t-123456789\n", "9877"},  // low 16 bits, then negated
                    AddrCase{"_main\t+1a\n", "001a"},
                    AddrCase{"_main\t8000h\n", "8000"},  // the number ends at h
                    AddrCase{"_main 0\n", "0000"},
                    AddrCase{"_main 0x\n", "0000"},  // "0x" alone is 0
                    AddrCase{"_main 0xzz\n", "0000"}, AddrCase{"_main -0x\n", "0000"},
                    AddrCase{"_a 10 20\n", "0010"},  // what follows is ignored
                    AddrCase{"_a 1234 word\n", "1234"},
                    AddrCase{"_a\v\f \t5\n", "0005"},     // every kind of white space
                    AddrCase{"_foo 1234\r\n", "1234"},    // CR LF line end
                    AddrCase{"_foo\r1234\n", "1234"},     // CR ends the name
                    AddrCase{"_foo 12\0 34\n"s, "0012"},  // NUL ends the piece
                    AddrCase{"_foo 1\0"s
                             "2\n",
                             "0001"},
                    // What is no mark of dasm's for a symbol it could not resolve.
                    AddrCase{"_a 1 ???\n", "0001"}, AddrCase{"_a 1 ?????\n", "0001"},
                    AddrCase{"_a 1????\n", "0001"}, AddrCase{"_a 1 x ????\n", "0001"},
                    AddrCase{"_a 1\0 ????\n"s, "0001"}, AddrCase{"_a 1 \0????\n"s, "0001"},
                    // Nor for a string symbol.
                    AddrCase{"_a 1 strx\n", "0001"}, AddrCase{"_a 1 STR\n", "0001"},
                    AddrCase{"_a 1 st r\n", "0001"}, AddrCase{"_a 1str\n", "0001"},
                    AddrCase{"_a 1 eqm str\n", "0001"}, AddrCase{"_a 1 (R )\n", "0001"},
                    AddrCase{"_a 1 \0str\n"s, "0001"}, AddrCase{"_a 1 s\0tr\n"s, "0001"}),
    [](const testing::TestParamInfo<AddrCase>& info) { return testName(info.param.line); });

// The name and the address are found from the masks of a piece's first 64
// bytes, and byte by byte where the name or the padding runs past them.
// Every length of name and of padding up to and past those bounds, with
// every address form, must give the same fields, with the piece ending
// right after the field or going on. "$" stands in for "0x", but unlike
// "0x" it must be followed by a digit.
TEST(TranslateLine, AddressFormsWithNamesAndPaddingOfEveryLength) {
  struct {
    std::string field;
    const char* addr;  // nullptr: no address
  } forms[] = {
      {"f808", "f808"},           // bare hex digits
      {"0x1234", "1234"},         // a "0x" prefix
      {"-1", "ffff"},             // a sign
      {"12345", "2345"},          // above 16 bits
      {"zz", nullptr},            // no digit
      {"", nullptr},              // no field at all
      {"+", nullptr},             // a sign alone
      {"$F800", "f800"},          // as Motorola tools write it
      {"$f800", "f800"},          // either case
      {"$0040", "0040"},          // four digits, the common form
      {"$1", "0001"},             // fewer digits
      {"$abc", "0abc"},           // both cases of digit
      {"$12345", "2345"},         // above 16 bits
      {"$123456789ABC", "9abc"},  // wider than 32 bits
      {"-$10", "fff0"},           // the sign comes before the prefix
      {"-$1", "ffff"},            // two's complement
      {"-$8000", "8000"},         // its own negation
      {"+$1a", "001a"},           // a plus sign
      {"$0x10", "0000"},          // the digits stop at x
      {"$0X", "0000"},            // and at X
      {"0$1", "0000"},            // "$" is no prefix after a digit
      {"0x$10", "0000"},          // "0x" alone is 0; no "$" after it
      {"-0x$1", "0000"},          // also after a sign
      {"$F800h", "f800"},         // the number ends at h
      {"$F800$1", "f800"},        // and at "$"
      {"$1\0 2"s, "0001"},        // NUL ends the piece
      {"$", nullptr},             // "$" needs a digit
      {"$zz", nullptr},           // a non-digit after it
      {"$-1", nullptr},           // no sign after "$"
      {"$+1", nullptr},           // of either kind
      {"-$", nullptr},            // a sign and "$" alone
      {"+$", nullptr},            // the same with plus
      {"$$10", nullptr},          // one "$" only
      {"$x10", nullptr},          // no "x" after "$"
      {"$ 10", nullptr},          // no white space after "$"
      {"$\tF800", nullptr},       // nor a tab
      {"$\0F800"s, nullptr},      // NUL right after "$"
  };
  // Names and padding of the lengths around the bounds of the masks are
  // tried with each of the tails; all others with one, which alternates.
  const std::set<size_t> nearBoundsNames = {1,  2,  5,  6,  17, 25, 26, 27, 28, 29,
                                            30, 31, 32, 33, 40, 60, 63, 64, 65};
  const std::set<size_t> nearBoundsPads = {1,  2,  3,  6,  10, 20, 24, 25, 26,
                                           27, 28, 29, 30, 31, 32, 40, 62};
  const std::vector<const char*> everyTail = {"", "\n", "\r\n", "   (R )\n",
                                              "                        x\n"};
  for (size_t nameLen = 1; nameLen <= 72; ++nameLen) {
    std::string name(nameLen, 'n');
    name[0] = '_';
    for (size_t pad = 1; pad <= 72; ++pad) {
      std::string gap(pad, ' ');
      if (pad % 3 == 0) gap[pad / 2] = '\t';
      std::vector<const char*> tails = {pad % 2 ? "   (R )\n" : ""};
      if (nearBoundsNames.count(nameLen) && nearBoundsPads.count(pad)) tails = everyTail;
      for (const auto& f : forms) {
        for (const char* tail : tails) {
          std::string line = name + gap + f.field + tail;
          if (line.size() > 127) continue;
          SCOPED_TRACE(testing::Message() << '"' << ref::shown(line) << '"');
          PieceResult t = translate(line);
          EXPECT_EQ(t.line.sym, name);
          if (f.addr) {
            EXPECT_EQ(t.line.kind, Kind::kEntry);
            EXPECT_EQ(t.out, orgEntry(f.addr, name));
            EXPECT_EQ(t.count, 1u);
          } else {
            EXPECT_EQ(t.line.kind, Kind::kNoAddress);
            EXPECT_EQ(t.out, "");
            EXPECT_EQ(t.count, 0u);
          }
        }
      }
    }
  }
}

TEST(TranslateLine, TakesTheNameUnchanged) {
  struct {
    std::string line, sym;
  } cases[] = {
      {"_reset  F800\n", "_reset"}, {"_ 1\n", "_"},
      {"__x.y$z 1\n", "__x.y$z"},   {"_caf\xc3\xa9\x01 1\n", "_caf\xc3\xa9\x01"},
      {"_foo\r 1\n", "_foo"},       {"_a\tb 1\n", "_a"},
  };
  for (const auto& c : cases) {
    PieceResult t = translate(c.line);
    EXPECT_EQ(t.line.kind, Kind::kEntry) << ref::shown(c.line);
    EXPECT_EQ(t.line.sym, c.sym);
  }
}

TEST(TranslateLine, LongNamesAreNeverCut) {
  std::string name = "_" + std::string(99, 'n');
  PieceResult t = translate(name + " beef\n");
  EXPECT_EQ(t.out, orgEntry("beef", name));

  // A name that fills its whole piece leaves no room for an address.
  std::string full(127, 'm');
  full[0] = '_';
  t = translate(full);
  EXPECT_EQ(t.line.kind, Kind::kNoAddress);
  EXPECT_EQ(t.line.sym, full);
}

TEST(TranslateLine, SkipsPiecesNotBeginningWithUnderscore) {
  for (std::string line : {""s, "\n"s, " _foo 12\n"s, "\t_foo 12\n"s, "foo 12\n"s, "#_x 1\n"s,
                           "\0_foo 12\n"s, "\r\n"s}) {
    tool::Translated t = tool::translateListing(line);
    EXPECT_TRUE(t.lines.empty()) << ref::shown(line);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.entries, 0u);
    EXPECT_TRUE(t.readToEnd);
  }
}

TEST(TranslateLine, MissingAddressWritesNothing) {
  struct {
    std::string line, sym;
  } cases[] = {
      {"_foo\n", "_foo"},
      {"_foo", "_foo"},
      {"_foo zz\n", "_foo"},
      {"_foo +\n", "_foo"},
      {"_foo -\n", "_foo"},
      {"_foo + 12\n", "_foo"},
      {"_foo x12\n", "_foo"},
      {"_foo\r\n", "_foo"},
      {"_foo\0 12\n"s, "_foo"},
      {"_fo\0o 12\n"s, "_fo"},
      {"_\n", "_"},
      // dasm's mark of a symbol it could not resolve, after any white space,
      // before white space or the piece's end, as a NUL makes it.
      {"_outch                   0000 ????             \n", "_outch"},
      {"_pputc 0000\t????\t(R )\n", "_pputc"},
      {"_x 0x1  ????\r\n", "_x"},
      {"_x 1 ????", "_x"},
      {"_x 1 ????\0 2"s, "_x"},
      // dasm's mark of a string symbol, whose value is no address.
      {"_msg                     68656c6c6f      str          \"hello\"\n", "_msg"},
      {"_REGS                    0000      str eqm ( S) \"$1000\"\n", "_REGS"},
      {"_x 1\tstr", "_x"},
      {"_x 1 str\0x"s, "_x"},
  };
  for (const auto& c : cases) {
    PieceResult t = translate(c.line);
    EXPECT_EQ(t.line.kind, Kind::kNoAddress) << ref::shown(c.line);
    EXPECT_EQ(t.line.sym, c.sym);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.count, 0u);
  }
}

// A line longer than the mask, with its four digits early and dasm's mark
// after white space that runs past the mask, from every place in the
// reader's 64-byte blocks: the mark is seen wherever the line begins,
// also where its piece's end lies in the block after next, and where the
// white space runs to a cut piece's end or the mark crosses it.
TEST(TranslateLine, MarkPastTheMaskFromEveryPlaceInABlock) {
  for (const char* mark : {"????", "str", "(R"}) {
    // The word at the mask's end, inside and at the end of the 16 bytes
    // after it, past them, and at a cut piece's end.
    for (size_t gap : {56, 60, 71, 72, 80, 117, 118, 119, 121}) {
      std::string line = "_ab 1234";
      line.append(gap, ' ').append(mark).append("\n_b 2\n");
      const bool entry = mark == "(R"sv;
      const std::vector<ref::Line> want = {{entry ? Kind::kEntry : Kind::kNoAddress, "_ab",
                                            static_cast<uint16_t>(entry ? 0x1234 : 0)},
                                           {Kind::kEntry, "_b", 2}};
      for (size_t at = 0; at < tool::kBlock; ++at) {
        std::string text(at, 'x');
        if (at > 0) text.back() = '\n';
        text.append(line).append(2 * tool::kBlock, 'x');  // no NUL in the line's blocks
        EXPECT_EQ(tool::read(text).lines, want) << mark << " after " << gap << ", at byte " << at;
        EXPECT_EQ(ref::pick(text).lines, want);
      }
    }
  }
}

// The word after an address is the line's own: where the white space runs
// to the line's end, what the next line begins with, a mark or more white
// space, is none of it. The lines that follow them keep the input's end,
// and the NULs after it, out of their blocks, so that the masks are used.
TEST(TranslateLine, TheNextLineBeginsNoWordOfThisOne) {
  std::string text = "_a 1234\n????\n_b 1234  \nstr\n_c 1234\n  ????\n_d 1234\n\t str\n";
  text.append(3 * tool::kBlock, 'x');
  const std::vector<ref::Line> want = {{Kind::kEntry, "_a", 0x1234},
                                       {Kind::kEntry, "_b", 0x1234},
                                       {Kind::kEntry, "_c", 0x1234},
                                       {Kind::kEntry, "_d", 0x1234}};
  EXPECT_EQ(tool::read(text).lines, want);
  EXPECT_EQ(ref::pick(text).lines, want);
}

TEST(TranslateLine, EntriesFollowOneAnother) {
  tool::Translated t = tool::translateListing("_a 1\nx\n_b 2\n_a 1\n_c\n");
  EXPECT_EQ(t.out, orgEntry("0001", "_a") + orgEntry("0002", "_b") + orgEntry("0001", "_a"));
  EXPECT_EQ(t.entries, 3u);
  EXPECT_EQ(t.lines, (std::vector<ref::Line>{{Kind::kEntry, "_a", 1},
                                             {Kind::kEntry, "_b", 2},
                                             {Kind::kEntry, "_a", 1},
                                             {Kind::kNoAddress, "_c", 0}}));
  EXPECT_TRUE(t.readToEnd);
}

// The loop over a file says whether a read error cut it short, and keeps
// the entries of every piece read whole before it.
TEST(RunFile, TellsWhetherTheFileWasReadToItsEnd) {
  struct {
    std::string text;
    bool failAtEnd;
    std::string out;
  } cases[] = {
      {"_a 1\n_b 2\n", false, orgEntry("0001", "_a") + orgEntry("0002", "_b")},
      {"_a 1\n_b 2", false, orgEntry("0001", "_a") + orgEntry("0002", "_b")},
      {"_a 1\n_b 2\n", true, orgEntry("0001", "_a") + orgEntry("0002", "_b")},
      {"_a 1\n_b 2", true, orgEntry("0001", "_a")},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    tool::Translated t = tool::translateListing(c.text, c.failAtEnd);
    EXPECT_EQ(t.out, c.out) << ref::shown(c.text);
    EXPECT_EQ(t.readToEnd, !c.failAtEnd) << ref::shown(c.text);
  }
}

// A symbol line whose piece ends at its 127th character after inPiece, and
// which goes on with goesOn; the entry's address, or nullptr for none.
struct CutCase {
  std::string inPiece, goesOn;
  const char* addr;
  std::string line() const {
    return listings::name(126 - inPiece.size(), 'c') + " " + inPiece + goesOn;
  }
};

const CutCase kCutCases[] = {
    {"f8", "00\n", nullptr},  // the digits run on
    {"0", "5\n", nullptr},    // also after a 0
    {"0x", "5\n", nullptr},   // and after a bare 0x
    {"-0x", "a\n", nullptr},  // with a sign
    {"0", "x5\n", nullptr},   // a bare 0 that the line makes a prefix
    {"0", "X5\n", nullptr},   // in either case
    {"-0", "xa (R )\n", nullptr},
    {"0", "x", "0000"},  // no digit after the x: still 0
    {"0", "xg\n", "0000"},
    {"$0", "x5\n", "0000"},  // no x after "$"
    {"12", "x5\n", "0012"},  // nor after any digit but a bare 0
    {"0x", "g\n", "0000"},   // "0x" alone
    {"f800", "\n", "f800"},  // what cannot continue a number
    {"f800", "", "f800"},
    {"f800", " (R )\n", "f800"},
    {"f800", "\r\n", "f800"},
    {"f800", "h\n", "f800"},
    {"f800", "(R)\n", "f800"},
    {"f800", "g\n", "f800"},
    {"f800",
     "\0"s
     "1\n",
     "f800"},
    {"+", "12\n", nullptr},  // no number in the piece, as before
    {"$", "12\n", nullptr},
    {"0000", std::string(130, ' ') + "????\n", "0000"},  // a mark past the next piece
    {"0000 ??", "\0??\n"s, "0000"},                      // a NUL ends the word
    {"0000 ", "\0????\n"s, "0000"},
};

// dasm's marks, "????" and "str", after one space and after six, with the
// piece's end at every place from the digits' end to the mark's, and past
// it; and their neighbours that are no mark, each where the line ends
// there, goes on with more, or ends the file.
std::vector<CutCase> marksAcrossThePiecesEnd() {
  std::vector<CutCase> cases;
  for (const char* word : {"????", "str", "?????", "???", "strx", "st", "STR", "(R"}) {
    const bool mark = word == "????"sv || word == "str"sv;
    for (const std::string& gap : {" "s, "      "s, ""s}) {
      const std::string after = gap + word;
      for (const char* tail : {"\n", " (R )\n", ""}) {
        for (size_t k = 0; k <= after.size(); ++k)
          cases.push_back({"0000" + after.substr(0, k), after.substr(k) + tail,
                           mark && !gap.empty() ? nullptr : "0000"});
      }
    }
  }
  return cases;
}

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << "\"" << ref::shown(c.inPiece) << "\" at the piece's end, then \"" << ref::shown(c.goesOn)
      << "\"";
}

ref::Line cutLine(const CutCase& c) {
  return {c.addr ? Kind::kEntry : Kind::kNoAddress, c.line().substr(0, c.line().find(' ')),
          c.addr ? static_cast<uint16_t>(std::stoul(c.addr, nullptr, 16)) : uint16_t{0}};
}

class CutPiece : public testing::TestWithParam<CutCase> {};

// The case's line between two symbol lines (the second where the line
// ends with a newline), and what the three give.
std::string between(const CutCase& c) {
  return "_a 1\n" + c.line() + (c.goesOn.empty() || c.goesOn.back() != '\n' ? "" : "_b 2\n");
}

std::vector<ref::Line> linesBetween(const CutCase& c) {
  std::vector<ref::Line> lines = {{Kind::kEntry, "_a", 1}, cutLine(c)};
  if (!c.goesOn.empty() && c.goesOn.back() == '\n') lines.push_back({Kind::kEntry, "_b", 2});
  return lines;
}

// The loop over a listing; the reference agrees.
void expectCutLine(const CutCase& c) {
  tool::Translated t = tool::translateListing(between(c));
  EXPECT_EQ(t.lines, linesBetween(c));
  EXPECT_EQ(ref::pick(between(c)).lines, linesBetween(c));
  EXPECT_EQ(t.entries, linesBetween(c).size() - (c.addr ? 0 : 1));
}

// The same where the reader's reads end at the piece's end, one or two
// characters after it or within its line's next piece, so that the line
// goes on only in a later read; and where the piece's end falls at the
// end of the reader's buffer, or one or two characters before or after
// it: nothing is lost, read twice or reordered.
void expectCutLineAtReadEnds(const CutCase& c) {
  const std::string text = between(c);
  for (size_t read : {5 + 127, 5 + 128, 5 + 129, 5 + 133}) {
    EXPECT_EQ(tool::read(text, {read}).lines, linesBetween(c)) << "reads of " << read;
  }
  constexpr size_t kBuffer = 128 * 1024;  // what the reader reads at once
  for (size_t back = 0; back <= 4; ++back) {
    // Lines to pass over, then the piece from 5 bytes into the text on.
    std::string filled(kBuffer - 5 - 127 + 2 - back, 'x');
    for (size_t at = 63; at < filled.size(); at += 64) filled[at] = '\n';
    filled.back() = '\n';
    filled += text;
    tool::Read r = tool::read(filled);
    ref::Picked want = ref::pick(filled);
    ASSERT_EQ(r.pieces, want.pieces)
        << "the piece's end " << back << " - 2 bytes before the buffer's";
    EXPECT_EQ(r.lines, want.lines);
    EXPECT_EQ(std::vector<ref::Line>(r.lines.end() - linesBetween(c).size(), r.lines.end()),
              linesBetween(c));
  }
}

TEST_P(CutPiece, NumberThatTheLineContinuesHasNoAddress) { expectCutLine(GetParam()); }

TEST_P(CutPiece, TheSameWhereTheBytesReadEndAtThePiecesEnd) { expectCutLineAtReadEnds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scan, CutPiece, testing::ValuesIn(kCutCases));

// dasm's marks: one test for the table, whose cases are many.
TEST(CutPiece, DasmsMarksWhereverThePieceEnds) {
  for (const CutCase& c : marksAcrossThePiecesEnd()) {
    SCOPED_TRACE(testing::PrintToString(c));
    expectCutLine(c);
    expectCutLineAtReadEnds(c);
  }
}

// A read error within a cut piece's next piece, or right after the cut
// piece: the line is dropped, as the piece the error breaks into is, as
// what was never read could continue its number or its word; the loop
// says that the file was not read to its end. Where the next piece was
// read in full first, the line is judged on it.
TEST(CutPiece, AReadErrorInTheNextPiece) {
  const struct {
    std::string inPiece, read;
    bool judged;
  } cases[] = {
      {"f800", "", false},         {"f800", "0", false},
      {"f800", " ", false},        {"0", "x", false},
      {"f8 (R", "", false},        {"0000 ??", "??", false},
      {"0000 ??", "??\n", true},   {"f800", " (R )\n", true},
      {"f800", " (R )\n_b", true}, {"f800", std::string(127, ' '), true},
      {"0000", " ????", false},    {"0000", std::string(126, ' '), false},
  };
  for (const auto& c : cases) {
    const CutCase cut{c.inPiece, c.read, nullptr};
    const std::string text = "_a 1\n" + cut.line();
    tool::Translated t = tool::translateListing(text, true);
    std::vector<ref::Line> want = {{Kind::kEntry, "_a", 1}};
    if (c.judged) want.push_back(ref::scan(text.substr(5, 127), text.substr(5 + 127)));
    EXPECT_EQ(t.lines, want) << "\"" << ref::shown(c.inPiece) << "\", then \"" << ref::shown(c.read)
                             << "\" and the error";
    EXPECT_FALSE(t.readToEnd);
    EXPECT_EQ(ref::pick(text, true).lines, t.lines);
  }
}

// A piece's name is at most the piece: a build with assertions stops at a
// longer one where it is made, before the writer could copy past the
// room it reserves.
TEST(PieceNameDeathTest, LongerThanItsPieceStops) {
  EXPECT_EQ(tool::nameOf("_ab 1\n", 3), "_ab");
  EXPECT_EQ(tool::nameOf("_ab", 3), "_ab");
#ifdef NDEBUG
  GTEST_SKIP() << "this build drops assertions";
#else
  EXPECT_DEATH(static_cast<void>(tool::nameOf("_ab", 4)), "Assertion `n <= piece.size");
#endif
}

// Both scans take only a piece that begins with "_", as the reader hands
// out; a build with assertions stops at any other, which would otherwise
// give its first word as a name.
TEST(ScanDeathTest, APieceWithoutUnderscoreStops) {
  EXPECT_EQ(tool::scanAnyPiece("_abc 12\n", false), (ref::Line{Kind::kEntry, "_abc", 0x12}));
  EXPECT_EQ(tool::scanAnyPiece("_abc 12\n", true), (ref::Line{Kind::kEntry, "_abc", 0x12}));
#ifdef NDEBUG
  GTEST_SKIP() << "this build drops assertions";
#else
  for (bool byteByByte : {false, true}) {
    for (std::string piece : {"abc 12\n"s, " _abc 12\n"s, ""s}) {
      EXPECT_DEATH(tool::scanAnyPiece(piece, byteByByte), "Assertion `piece.size > 0 &&")
          << ref::shown(piece) << (byteByByte ? ", byte by byte" : "");
    }
  }
#endif
}

}  // namespace
