// The tool through its real binary: operands, messages, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "expected.h"
#include "reference.h"
#include "run_tool.h"

namespace {

using namespace std::string_literals;

const std::string kUsage = "TAMBRIL v" TAMBRIL_VERSION
                           " - Object cross linker tool for 68HC11\n"
                           "\nUsage:\n"
                           "\ttambril <file1> <file2> ... <fileN>\n";

// A symbol list as an assembler writes it, with a few lines that are not
// symbol lines.
const std::string kMonitor =
    "--- Symbol List (sorted by symbol)\n"
    "_putc                    f808   (R )\n"
    "_reset                   f800   (R )\n"
    "\n"
    " _indented               f000\n"
    "_ticks                   0040   (R )\n"
    "--- End of Symbol List.\n";
const std::string kMonitorOut =
    orgEntry("f808", "_putc") + orgEntry("f800", "_reset") + orgEntry("0040", "_ticks");

class Cli : public testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(Cli, NoOperandPrintsTheUsage) {
  ToolResult r = runTambril({});
  EXPECT_EQ(r.err, kUsage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, TranslatesAListing) {
  ToolResult r = runTambril({dir.write("mon.sym", kMonitor)});
  EXPECT_EQ(r.out, kMonitorOut);
  EXPECT_EQ(r.err, totalLine(3));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, EmptyAndSymbolFreeFilesGiveNothing) {
  ToolResult r = runTambril({dir.write("empty", ""), dir.write("none", "x 1\n _a 2\n")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, totalLine(0));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, MissingFile) {
  ToolResult r = runTambril({dir.path() + "/nope.sym"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Couldn't open file " + dir.path() + "/nope.sym\n" + totalLine(0));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, PresentAndMissingOperandsInOrder) {
  std::string a = dir.write("a.sym", "_a 1\n");
  std::string b = dir.write("b.sym", "_b 2\n_c 3");
  ToolResult r = runTambril({"missing1", a, "missing2", b, "missing1"});
  EXPECT_EQ(r.out, orgEntry("0001", "_a") + orgEntry("0002", "_b") + orgEntry("0003", "_c"));
  EXPECT_EQ(r.err,
            "Couldn't open file missing1\nCouldn't open file missing2\n"
            "Couldn't open file missing1\n" +
                totalLine(3));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, SameFileTwice) {
  std::string mon = dir.write("mon.sym", kMonitor);
  ToolResult r = runTambril({mon, mon});
  EXPECT_EQ(r.out, kMonitorOut + kMonitorOut);
  EXPECT_EQ(r.err, totalLine(6));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, OperandsBeginningWithDashOrSlashAreFiles) {
  dir.write("-", "_dash 1\n");
  dir.write("-v", "_v 2\n");
  ToolOptions inDir;
  inDir.cwd = dir.path();
  inDir.stdinPath = dir.write("stdin", "_stdin 3\n");
  ToolResult r = runTambril({"-", "-v", "--help", dir.path() + "/-v"}, inDir);
  EXPECT_EQ(r.out, orgEntry("0001", "_dash") + orgEntry("0002", "_v") + orgEntry("0002", "_v"));
  EXPECT_EQ(r.err, "Couldn't open file --help\n" + totalLine(3));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, FolderCannotBeRead) {
  std::string sub = dir.path() + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string a = dir.write("a.sym", "_a 1\n");
  ToolResult r = runTambril({a, sub, a});
  EXPECT_EQ(r.out, orgEntry("0001", "_a") + orgEntry("0001", "_a"));
  EXPECT_EQ(r.err, "Couldn't read file " + sub + "\n" + totalLine(2));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Cli, FullStandardOutputGivesTheWriteMessageAndStatus1) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  ToolOptions full;
  full.stdoutPath = "/dev/full";
  // A single entry stays in the tool's buffer until the end, so this also
  // shows that the last flush is checked.
  ToolResult r = runTambril({dir.write("a.sym", "_a 1\n")}, full);
  EXPECT_EQ(r.err, "Couldn't write to standard output\n" + totalLine(1));
  EXPECT_EQ(r.status, 1);

  std::string many;
  for (int i = 0; i < 20000; ++i) many += "_sym" + std::to_string(i) + " 1\n";
  r = runTambril({dir.write("many.sym", many)}, full);
  EXPECT_EQ(r.err, "Couldn't write to standard output\n" + totalLine(20000));
  EXPECT_EQ(r.status, 1);
}

// A CR where it ends a line's last field, a name or an address, or where it
// stands between the two, is white space like any other.
TEST_F(Cli, CrLfListingsGiveTheSameEntries) {
  ToolResult r = runTambril({dir.write("crlf.sym", withCrLf(kMonitor))});
  EXPECT_EQ(r.out, kMonitorOut);
  EXPECT_EQ(r.err, totalLine(3));

  std::string f = dir.write("ends.sym", withCrLf("_bare\n_addr f808\n_dollar $12\n") +
                                            "_gap\r f800\r\n_tabs\t\r\t0x40\r\n");
  r = runTambril({f});
  EXPECT_EQ(r.out, orgEntry("f808", "_addr") + orgEntry("0012", "_dollar") +
                       orgEntry("f800", "_gap") + orgEntry("0040", "_tabs"));
  EXPECT_EQ(r.err, "No address for symbol _bare in file " + f + "\n" + totalLine(4));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, LongLinesAreReadIn127CharacterPieces) {
  auto pad = [](std::string s, size_t n) { return s + std::string(n - s.size(), 'z'); };
  std::string listing = pad("_l126 0126 ", 126) + "\n" +  // one piece
                        pad("_l127 0127 ", 127) + "\n" +  // a piece, then "\n" alone
                        pad("_l128 0128 ", 127) +
                        "_tail 7\n" +  // the 128th character begins a piece
                        pad("_l200 0200 ", 127) + pad("_second 2 ", 73) + "\n" + pad("x", 127) +
                        pad(" _not 1 ", 73) + "\n";
  ToolResult r = runTambril({dir.write("long.sym", listing)});
  EXPECT_EQ(r.out, orgEntry("0126", "_l126") + orgEntry("0127", "_l127") +
                       orgEntry("0128", "_l128") + orgEntry("0007", "_tail") +
                       orgEntry("0200", "_l200") + orgEntry("0002", "_second"));
  EXPECT_EQ(r.err, totalLine(6));
}

TEST_F(Cli, LongNamesAreKeptWhole) {
  std::string name = "_" + std::string(110, 'n');
  ToolResult r = runTambril({dir.write("long.sym", name + " 1\n")});
  EXPECT_EQ(r.out, orgEntry("0001", name));
  EXPECT_EQ(r.err, totalLine(1));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, MissingAddressIsWarnedAndSkipped) {
  std::string f = dir.write("f.sym", "_ok 10\n_bare\n_zz zz\n_sign +\n_ok2 0x\n");
  ToolResult r = runTambril({f});
  EXPECT_EQ(r.out, orgEntry("0010", "_ok") + orgEntry("0000", "_ok2"));
  EXPECT_EQ(r.err, "No address for symbol _bare in file " + f + "\n" +
                       "No address for symbol _zz in file " + f + "\n" +
                       "No address for symbol _sign in file " + f + "\n" + totalLine(2));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, DollarAddresses) {
  std::string f = dir.write("moto.sym",
                            "_reset                   $F800   (R )\n"
                            "_neg -$10\n"
                            "_bare $\n"
                            "_sign $-1\n"
                            "_wide $12345");
  ToolResult r = runTambril({f});
  EXPECT_EQ(r.out,
            orgEntry("f800", "_reset") + orgEntry("fff0", "_neg") + orgEntry("2345", "_wide"));
  EXPECT_EQ(r.err, "No address for symbol _bare in file " + f + "\n" +
                       "No address for symbol _sign in file " + f + "\n" + totalLine(3));
  EXPECT_EQ(r.status, 0);
}

// Every byte value inside a name, once in a line without an address and
// once in one with an address. The warning shows the bytes that could
// drive a terminal and the backslash as \xhh (a byte 0x80 to 0x9f alone is
// a C1 control), every other byte as it is.
// NUL and white space end the name, so they never show in it; the entry
// carries the name exactly as read.
TEST_F(Cli, WarningEscapesTheNameAndTheEntryKeepsIt) {
  std::string listing, wantOut, wantErr;
  const std::string file = dir.path() + "/bytes.sym";
  unsigned long entries = 0;
  for (int v = 0; v < 256; ++v) {
    auto b = static_cast<unsigned char>(v);
    std::string name = "_x"s + static_cast<char>(b) + "y";
    listing += name + "\n" + name + " 1\n";
    bool endsName = b == 0 || b == ' ' || (b >= '\t' && b <= '\r');
    if (endsName) {
      // The name is "_x" both times: "y" is no address.
      wantErr += ref::noAddressWarning("_x", file) + ref::noAddressWarning("_x", file);
    } else {
      wantErr += ref::noAddressWarning(name, file);
      wantOut += orgEntry("0001", name);
      ++entries;
    }
  }
  EXPECT_EQ(dir.write("bytes.sym", listing), file);
  ToolResult r = runTambril({file});
  EXPECT_EQ(r.out, wantOut);
  EXPECT_EQ(r.err, wantErr + totalLine(entries));
  EXPECT_EQ(entries, 256u - 7u);
  EXPECT_EQ(r.status, 0);

  // The same rules written out, for names a listing could use against a
  // terminal.
  std::string f = dir.write("hostile.sym",
                            "_x\x1b]0;title\x07 zz\n"
                            "_a\\b\x7f\x1f\x01 -\n"
                            "_caf\xc3\xa9\x80\xff $\n");
  r = runTambril({f});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "No address for symbol _x\\x1b]0;title\\x07 in file " + f + "\n" +
                       "No address for symbol _a\\x5cb\\x7f\\x1f\\x01 in file " + f + "\n" +
                       "No address for symbol _caf\xc3\xa9\\x80\xff in file " + f + "\n" +
                       totalLine(0));
}

// C1 controls in a name: U+0080 to U+009F in UTF-8, and a byte 0x80 to
// 0x9f that is no part of a well-formed UTF-8 character, are escaped byte
// by byte; a well-formed character outside C1 goes out as it is, also
// where its later bytes lie in 0x80 to 0x9f.
TEST_F(Cli, WarningEscapesC1Controls) {
  const std::pair<std::string, std::string> cases[] = {
      {"_a\x01\x1b", "_a\\x01\\x1b"},                                  // C0
      {"_a\x7f\\", "_a\\x7f\\x5c"},                                    // DEL, backslash
      {"_x\xc2\x9b\x32J", "_x\\xc2\\x9b2J"},                           // CSI in UTF-8
      {"_\xc2\x80\xc2\x9f\xc2\xa0", "_\\xc2\\x80\\xc2\\x9f\xc2\xa0"},  // C1's ends; NBSP
      {"_x\x9b\x32J\x80\x9f\xa0\xff", "_x\\x9b2J\\x80\\x9f\xa0\xff"},  // bytes alone
      {"_caf\xc3\xa9", "_caf\xc3\xa9"},                                // é
      // Well-formed, with bytes in 0x80 to 0x9f after the first: U+0100,
      // U+0800, U+201C, U+D7FF, U+10000, U+1F600, U+10FFFF.
      {"_\xc4\x80\xe0\xa0\x80\xe2\x80\x9c\xed\x9f\xbf",
       "_\xc4\x80\xe0\xa0\x80\xe2\x80\x9c\xed\x9f\xbf"},
      {"_\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "_\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      // Cut short, at the end or by another byte.
      {"_\xe2\x80", "_\xe2\\x80"},
      {"_\xf0\x9f\x98y", "_\xf0\\x9f\\x98y"},
      {"_\xc2", "_\xc2"},
      {"_\xc2\xc2\x9b", "_\xc2\\xc2\\x9b"},
      {"_\xc3\x1b", "_\xc3\\x1b"},
      // Overlong forms, of NUL and of U+009B in two, three and four bytes.
      {"_\xc0\x80\xc1\x9b", "_\xc0\\x80\xc1\\x9b"},
      {"_\xe0\x82\x9b\xf0\x80\x82\x9b", "_\xe0\\x82\\x9b\xf0\\x80\\x82\\x9b"},
      // Surrogates and values past U+10FFFF.
      {"_\xed\xa0\x80\xed\xb2\x9b", "_\xed\xa0\\x80\xed\xb2\\x9b"},
      {"_\xf4\x90\x80\x80\xf5\x80", "_\xf4\\x90\\x80\\x80\xf5\\x80"},
  };
  std::string listing, want;
  const std::string file = dir.path() + "/c1.sym";
  for (const auto& [name, shown] : cases) {
    listing += name + "\n";
    want += "No address for symbol " + shown + " in file " + file + "\n";
    EXPECT_EQ(ref::escaped(name), shown) << ref::shown(name);
  }
  EXPECT_EQ(dir.write("c1.sym", listing), file);
  ToolResult r = runTambril({file});
  EXPECT_TRUE(r.err == want + totalLine(0)) << ref::firstDifference(r.err, want + totalLine(0));
  EXPECT_EQ(r.status, 0);
}

// Names on each side of UTF-8's bounds, in lines without an address: the
// lead bytes (C2 the least, F4 the greatest), the least and greatest second
// byte after E0, ED, F0 and F4, the continuation bytes' range, and
// characters cut short by the name's end: white space, a NUL, or the end of
// a 127-character piece, where the next piece's bytes lie right after the
// name in memory. A sequence taken as a character that is none lets its
// bytes 0x80 to 0x9f through raw. Each line's warning is written out here
// and checked against the reference, which also splits the pieces; the
// tool must give the reference's run.
TEST_F(Cli, WarningsAtUtf8Edges) {
  const std::string a124(124, 'a'), a125(125, 'a'), a123(123, 'a');
  const std::pair<std::string, std::string> cases[] = {
      // Two bytes: C2 before a byte below 80 stands alone; U+0080 to U+009F
      // are C1, U+00A0 is not.
      {"_\xc2\x7f", "_\xc2\\x7f"},
      {"_\xc2\x80", "_\\xc2\\x80"},
      {"_\xc2\x9f", "_\\xc2\\x9f"},
      {"_\xc2\xa0", "_\xc2\xa0"},
      {"_\xdf\xbf", "_\xdf\xbf"},  // U+07FF
      // C0 and C1 lead only overlong forms (here of NUL, "_" and DEL).
      {"_\xc0\x80", "_\xc0\\x80"},
      {"_\xc1\x9f\xc1\xbf", "_\xc1\\x9f\xc1\xbf"},
      // Three bytes: after E0 from A0 (below, overlong), after ED up to 9F
      // (above, a surrogate); every other lead takes 80 to BF.
      {"_\xe0\x9f\xbf", "_\xe0\\x9f\xbf"},
      {"_\xe0\xa0\x80", "_\xe0\xa0\x80"},
      {"_\xed\x9f\xbf", "_\xed\x9f\xbf"},
      {"_\xed\xa0\x80", "_\xed\xa0\\x80"},
      {"_\xe2\x80\x80\xef\xbf\xbf", "_\xe2\x80\x80\xef\xbf\xbf"},  // U+2000, U+FFFF
      {"_\xe2\xbf\x80", "_\xe2\xbf\x80"},
      {"_\xe2\xc0\x80", "_\xe2\xc0\\x80"},
      {"_\xe2\x7f\x80", "_\xe2\\x7f\\x80"},
      {"_\xe2\x80\xc0\x9b", "_\xe2\\x80\xc0\\x9b"},  // the third byte's bound
      // Four bytes: after F0 from 90 (below, overlong), after F4 up to 8F
      // (above, past U+10FFFF); F5 and up lead nothing.
      {"_\xf0\x8f\xbf\xbf", "_\xf0\\x8f\xbf\xbf"},
      {"_\xf0\x90\x80\x80", "_\xf0\x90\x80\x80"},
      {"_\xf4\x8f\xbf\xbf", "_\xf4\x8f\xbf\xbf"},
      {"_\xf4\x90\x80\x80", "_\xf4\\x90\\x80\\x80"},
      {"_\xf5\x80\x80\x80", "_\xf5\\x80\\x80\\x80"},
      {"_\xf7\xbf\xbf\xbf\xff\x80", "_\xf7\xbf\xbf\xbf\xff\\x80"},
      // Cut by the name's end: white space, a NUL, the piece's 127th byte.
      {"_\xe2\x82 zz", "_\xe2\\x82"},
      {"_\xf0\x9f\x98\t\x80 zz", "_\xf0\\x9f\\x98"},
      {"_\xe2\x82\0\x80\x80 zz"s, "_\xe2\\x82"},
      {"_" + a124 + "\xe2\x82\x80\x80 zz", "_" + a124 + "\xe2\\x82"},
      {"_" + a125 + "\xc2\x9b zz", "_" + a125 + "\xc2"},
      {"_" + a123 + "\xf0\x9f\x98\x80 zz", "_" + a123 + "\xf0\\x9f\\x98"},
  };
  const std::string file = dir.path() + "/edges.sym";
  std::string listing;
  std::vector<std::string> warnings;
  for (const auto& [line, shown] : cases) {
    listing += line + "\n";
    ref::Run one;
    one.addFile(line + "\n", file);
    warnings.push_back(one.warnings);
    EXPECT_EQ(one.warnings, "No address for symbol " + shown + " in file " + file + "\n")
        << ref::shown(line);
  }
  ref::Run want;
  want.addFile(listing, file);
  EXPECT_EQ(dir.write("edges.sym", listing), file);
  ToolResult r = runTambril({file});
  // Line by line first, so that a failure names the line it is about.
  size_t at = 0;
  for (size_t i = 0; i < warnings.size() && at < r.err.size(); ++i) {
    size_t end = std::min(r.err.find('\n', at), r.err.size() - 1) + 1;
    EXPECT_EQ(ref::shown(r.err.substr(at, end - at)), ref::shown(warnings[i]))
        << "for the line " << ref::shown(cases[i].first);
    at = end;
  }
  EXPECT_TRUE(r.err == want.err()) << ref::firstDifference(r.err, want.err());
  EXPECT_EQ(r.out, want.out);
  EXPECT_EQ(r.status, 0);
}

// A name of control bytes comes out four times as long, and with a long
// file name the message outgrows the tool's line for standard error: it
// must still come out whole, after the one before and before the next. The
// file name goes out as given, control bytes and all.
TEST_F(Cli, LongWarningsStayWhole) {
  std::string ctl;
  for (int i = 0; i < 126; ++i) ctl += static_cast<char>(1 + i % 8);
  const std::string ctlShown = ref::escaped(ctl);
  const std::string base = "f\x1b[31m\\.sym";
  dir.write(base, "_" + ctl + "\n_b\\" + ctl.substr(0, 60) + " $zz\n_ok $1\n");
  std::string operand;
  while (operand.size() < 1500) operand += "./";
  operand += base;
  ToolOptions inDir;
  inDir.cwd = dir.path();
  ToolResult r = runTambril({operand, operand}, inDir);
  std::string once = "No address for symbol _" + ctlShown + " in file " + operand + "\n" +
                     "No address for symbol _b\\x5c" + ctlShown.substr(0, 240) + " in file " +
                     operand + "\n";
  ASSERT_GT(operand.size(), 1024u);
  EXPECT_EQ(r.err, once + once + totalLine(2));
  EXPECT_EQ(r.out, orgEntry("0001", "_ok") + orgEntry("0001", "_ok"));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, NulBytesNeverReachTheOutput) {
  std::string f = dir.write("nul.sym", "_a\0b 1\n_c 2\0 3\n\0_d 4\n"s);
  ToolResult r = runTambril({f});
  EXPECT_EQ(r.out, orgEntry("0002", "_c"));
  EXPECT_EQ(r.err, "No address for symbol _a in file " + f + "\n" + totalLine(1));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, CountsPast16Bits) {
  std::string listing;
  for (int i = 0; i < 70000; ++i) listing += "_s 1\n";
  ToolResult r = runTambril({dir.write("big.sym", listing)});
  EXPECT_EQ(r.err, totalLine(70000));
  EXPECT_EQ(r.out.size(), 70000u * orgEntry("0001", "_s").size());
}

// The reader's and the output's buffers are not on the stack: with a stack
// limit of 32 KiB the tool still reads a listing larger than both and
// writes its entries.
TEST_F(Cli, RunsWithA32KiBStack) {
  std::string listing, want;
  for (int i = 0; i < 20000; ++i) {
    listing += "_s" + std::to_string(i) + "   f800   (R )\n  f800  8e 00 ff   lds #$00ff\n";
    want += orgEntry("f800", "_s" + std::to_string(i));
  }
  ToolOptions small;
  small.stackLimitKb = 32;
  ToolResult r = runTambril({dir.write("a.sym", listing), dir.path() + "/nope"}, small);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out == want) << "output of " << r.out.size() << " bytes";
  EXPECT_EQ(r.err, "Couldn't open file " + dir.path() + "/nope\n" + totalLine(20000));

  r = runTambril({}, small);
  EXPECT_EQ(r.err, kUsage);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
