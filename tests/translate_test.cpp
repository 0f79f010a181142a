#include "translate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected.h"
#include "mem_io.h"
#include "piece_reader.h"
#include "tool_adapter.h"

namespace {

using namespace std::string_literals;

// What the tool makes of a piece: an entry, a warning, or (for a piece
// that does not begin with "_") nothing at all.
enum class LineKind { kOther, kEntry, kNoAddress };

struct Translated {
  LineKind kind;
  std::string out;
  std::string sym;
  uint64_t count;
};

// Scans one piece that begins with "_" the way the tool does, as it lies
// in the reader's buffer, and writes its entry, checking on the way that
// the one-look scan and the byte-by-byte one agree.
Translated translate(const std::string& piece) {
  tool::InBuffer in(piece);
  const Piece& view = in.piece();
  SymbolLine line = scanSymbolLine(view);
  SymbolLine exact = scanSymbolLineByteByByte(view.text);
  EXPECT_EQ(line.sym, exact.sym) << "one look and byte by byte differ on " << piece;
  EXPECT_EQ(line.addr, exact.addr) << "one look and byte by byte differ on " << piece;
  MemSink sink;
  OutBuf out(sink);
  if (line.addr) writeOrgEntry(out, *line.addr, line.sym);
  out.flush();
  return {line.addr ? LineKind::kEntry : LineKind::kNoAddress, sink.text, std::string(line.sym),
          line.addr ? 1u : 0u};
}

// Runs the tool's loop over a whole listing: the pieces that begin with
// "_", each scanned and written or warned about.
Translated translateText(std::string_view text) {
  static PieceReader reader;  // too large for a test's stack frame
  MemSource src(text);
  reader.reset(src);
  MemSink sink;
  OutBuf out(sink);
  Translated t{LineKind::kOther, "", "", 0};
  Piece piece;
  while (reader.readPiece(&piece, '_')) {
    SymbolLine line = scanSymbolLine(piece);
    t.kind = line.addr ? LineKind::kEntry : LineKind::kNoAddress;
    t.sym = line.sym;
    if (line.addr) {
      writeOrgEntry(out, *line.addr, line.sym);
      ++t.count;
    }
  }
  out.flush();
  t.out = sink.text;
  return t;
}

std::string entry(const char* addr, const std::string& sym) { return orgEntry(addr, sym); }

struct AddrCase {
  std::string line;
  const char* addr;  // as it stands in the entry
};

class AddressForms : public testing::TestWithParam<AddrCase> {};

TEST_P(AddressForms, GiveTheEntry) {
  const AddrCase& c = GetParam();
  Translated t = translate(c.line);
  EXPECT_EQ(t.kind, LineKind::kEntry);
  EXPECT_EQ(t.out, entry(c.addr, t.sym));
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
                             "0001"}));

// The name and the address are found from one look at a piece's first 64
// bytes (16 at a time), and byte by byte where the name or the padding runs
// past them. Every length of name and of padding up to and past those
// bounds must give the same fields, with the piece ending after the field
// or going on.
TEST(TranslateLine, NamesAndPaddingOfEveryLength) {
  struct {
    const char* field;
    const char* addr;  // nullptr: no address
  } forms[] = {{"f808", "f808"}, {"0x1234", "1234"}, {"-1", "ffff"}, {"12345", "2345"},
               {"zz", nullptr},  {"", nullptr},      {"+", nullptr}};
  for (size_t nameLen = 1; nameLen <= 72; ++nameLen) {
    std::string name(nameLen, 'n');
    name[0] = '_';
    for (size_t pad = 1; pad <= 72; ++pad) {
      std::string gap(pad, ' ');
      if (pad % 3 == 0) gap[pad / 2] = '\t';
      for (const auto& f : forms) {
        std::string line = name + gap + f.field + (pad % 2 ? "   (R )\n" : "");
        if (line.size() > 127) continue;
        SCOPED_TRACE(line);
        Translated t = translate(line);
        EXPECT_EQ(t.sym, name);
        if (f.addr) {
          EXPECT_EQ(t.out, entry(f.addr, name));
        } else {
          EXPECT_EQ(t.kind, LineKind::kNoAddress);
        }
      }
    }
  }
}

// "$" stands in for "0x", but unlike "0x" it must be followed by a digit.
// Every form is tried in short pieces and in pieces up to and past the
// scanner's 64-byte look, with names and padding of several lengths, and
// with the piece ending right after the field as well as with text after
// it.
TEST(TranslateLine, DollarPrefix) {
  struct {
    std::string field;
    const char* addr;  // nullptr: no address
  } forms[] = {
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
  std::vector<std::string> names = {"_"};
  for (size_t len : {2, 5, 6, 17, 25, 26, 27, 28, 29, 30, 31, 32, 33, 40, 60, 63, 64, 65})
    names.push_back("_" + std::string(len - 1, 'n'));
  for (const std::string& name : names) {
    for (size_t pad : {1, 2, 3, 6, 10, 20, 24, 25, 26, 27, 28, 29, 30, 31, 32, 40, 62}) {
      std::string gap(pad, ' ');
      if (pad % 3 == 0) gap[pad / 2] = '\t';
      for (const auto& f : forms) {
        for (const char* tail : {"", "\n", "\r\n", "   (R )\n", "                        x\n"}) {
          std::string line = name + gap + f.field + tail;
          if (line.size() > 127) continue;
          SCOPED_TRACE(line);
          Translated t = translate(line);
          EXPECT_EQ(t.sym, name);
          if (f.addr) {
            EXPECT_EQ(t.kind, LineKind::kEntry);
            EXPECT_EQ(t.out, entry(f.addr, name));
            EXPECT_EQ(t.count, 1u);
          } else {
            EXPECT_EQ(t.kind, LineKind::kNoAddress);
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
    Translated t = translate(c.line);
    EXPECT_EQ(t.kind, LineKind::kEntry) << c.line;
    EXPECT_EQ(t.sym, c.sym);
  }
}

TEST(TranslateLine, LongNamesAreNeverCut) {
  std::string name = "_" + std::string(99, 'n');
  Translated t = translate(name + " beef\n");
  EXPECT_EQ(t.out, entry("beef", name));

  // A name that fills its whole piece leaves no room for an address.
  std::string full = "_" + std::string(126, 'm');
  t = translate(full);
  EXPECT_EQ(t.kind, LineKind::kNoAddress);
  EXPECT_EQ(t.sym, full);
}

TEST(TranslateLine, SkipsEveryOtherPiece) {
  for (std::string line : {""s, "\n"s, " _foo 12\n"s, "\t_foo 12\n"s, "foo 12\n"s, "#_x 1\n"s,
                           "\0_foo 12\n"s, "\r\n"s}) {
    Translated t = translateText(line);
    EXPECT_EQ(t.kind, LineKind::kOther) << line;
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.count, 0u);
  }
}

TEST(TranslateLine, MissingAddressWritesNothing) {
  struct {
    std::string line, sym;
  } cases[] = {
      {"_foo\n", "_foo"},      {"_foo", "_foo"},     {"_foo zz\n", "_foo"},
      {"_foo +\n", "_foo"},    {"_foo -\n", "_foo"}, {"_foo + 12\n", "_foo"},
      {"_foo x12\n", "_foo"},  {"_foo\r\n", "_foo"}, {"_foo\0 12\n"s, "_foo"},
      {"_fo\0o 12\n"s, "_fo"}, {"_\n", "_"},
  };
  for (const auto& c : cases) {
    Translated t = translate(c.line);
    EXPECT_EQ(t.kind, LineKind::kNoAddress) << c.line;
    EXPECT_EQ(t.sym, c.sym);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.count, 0u);
  }
}

TEST(TranslateLine, EntriesFollowOneAnother) {
  Translated t = translateText("_a 1\nx\n_b 2\n_a 1\n_c\n");
  EXPECT_EQ(t.out, entry("0001", "_a") + entry("0002", "_b") + entry("0001", "_a"));
  EXPECT_EQ(t.count, 3u);
}

}  // namespace
