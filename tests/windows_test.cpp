// The Windows build under wine: the C runtime's text mode reads CR LF as
// LF and stops at a 0x1A byte, and writes every LF as CR LF; the messages
// and exit statuses are those of every other build.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "listings.h"
#include "run_tool.h"

namespace {

// Whether a run's standard error shows wine failing around the program,
// rather than the program failing. On a loaded machine wine's client loses
// its server now and then, and writes "wine client error:TID: " (TID the
// thread's id in hex) and what failed, on a line of its own; or the
// program's messages never arrive, so that a program that always writes (the
// tool writes its usage or its total line on every run) has an empty
// standard error. Wine's report of an exception in the program (its
// "wine: Unhandled page fault ...", the debugger's "Unhandled exception:
// ...") is the program's own failure, whatever else the run wrote.
bool wineFailedAround(const std::string& err, bool alwaysWrites) {
  if (err.empty()) return alwaysWrites;
  std::string lower = err;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"unhandled", "exception", "unimplemented function"}) {
    if (lower.find(word) != std::string::npos) return false;
  }
  static constexpr std::string_view kClient = "wine client error:";
  for (size_t line = 0; line < err.size();) {
    if (err.compare(line, kClient.size(), kClient) == 0) {
      const size_t id = line + kClient.size();
      size_t end = id;
      while (end < err.size() && std::isxdigit(static_cast<unsigned char>(err[end]))) ++end;
      if (end > id && err.compare(end, 2, ": ") == 0) return true;
    }
    const size_t newline = err.find('\n', line);
    if (newline == std::string::npos) break;
    line = newline + 1;
  }
  return false;
}

// Runs a Windows program under wine, and runs it again, twice at most,
// after each run that wine failed around (wineFailedAround), saying so;
// a program that wine keeps failing around so fails all three times. Any
// other run is handed back as it is: a program that crashes, with wine
// reporting its exception, fails its test, even where its next run would
// work.
ToolResult runUnderWine(const std::vector<std::string>& argv, const ToolOptions& opts,
                        bool alwaysWrites) {
  ToolResult r = runTool(argv, opts);
  for (int again = 0; again < 2 && wineFailedAround(r.err, alwaysWrites); ++again) {
    std::cerr << "wine failed around " << argv[1] << " (standard error: \"" << r.err
              << "\"); running it again\n";
    r = runTool(argv, opts);
  }
  return r;
}

// The text as the Windows build writes it.
std::string crlf(const std::string& text) { return withCrLf(text); }
std::string total(unsigned long n) { return crlf(totalLine(n)); }
std::string entry(const char* addr, const std::string& sym) { return crlf(orgEntry(addr, sym)); }

class Windows : public testing::Test {
 protected:
  void SetUp() override {
    setenv("WINEPREFIX", TAMBRIL_WINEPREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    opts.cwd = dir.path();
  }

  // Operands are names in the scratch folder, which is wine's current one.
  ToolResult run(std::vector<std::string> operands) {
    operands.insert(operands.begin(), {TAMBRIL_WINE, TAMBRIL_WINDOWS_EXE});
    return runUnderWine(operands, opts, true);
  }

  ScratchDir dir;
  ToolOptions opts;
};

TEST_F(Windows, NoOperandPrintsTheUsage) {
  ToolResult r = run({});
  EXPECT_EQ(r.err, crlf("TAMBRIL v" TAMBRIL_VERSION " - Object cross linker tool for 68HC11\n"
                        "\nUsage:\n"
                        "\ttambril <file1> <file2> ... <fileN>\n"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Windows, CrLfAndLfListingsGiveTheSameEntries) {
  std::string lf = "--- Symbol List\n_putc   f830   (R )\n\n_reset  F800\n";
  dir.write("lf.sym", lf);
  dir.write("crlf.sym", crlf(lf));
  std::string want = entry("f830", "_putc") + entry("f800", "_reset");
  for (const char* f : {"lf.sym", "crlf.sym"}) {
    ToolResult r = run({f});
    EXPECT_EQ(r.out, want) << f;
    EXPECT_EQ(r.err, total(2)) << f;
    EXPECT_EQ(r.status, 0);
  }
}

// A 0x1A byte ends the input; a CR that is not before an LF stays, and is
// white space.
TEST_F(Windows, ControlZAndLoneCr) {
  for (const char* listing : {"_a 1\r\n_b 2\x1a_c 3\r\n_d 4\r\n", "_a\r1\r\n_b 2\r\r\n"}) {
    dir.write("t.sym", listing);
    ToolResult r = run({"t.sym"});
    EXPECT_EQ(r.out, entry("0001", "_a") + entry("0002", "_b")) << listing;
    EXPECT_EQ(r.err, total(2)) << listing;
  }
}

TEST_F(Windows, PiecesAreCountedAfterCrLfBecameLf) {
  auto pad = [](std::string s, size_t n) { return s + std::string(n - s.size(), 'z'); };
  // 126 characters and CR LF make one piece of 127; 127 characters and
  // CR LF a piece, and then one that holds only the newline.
  std::string listing = pad("_l126 0126 ", 126) + "\r\n" + pad("_l127 0127 ", 127) + "\r\n" +
                        pad("_l128 0128 ", 127) + "_tail 7\r\n";
  dir.write("long.sym", listing);
  ToolResult r = run({"long.sym"});
  EXPECT_EQ(r.out, entry("0126", "_l126") + entry("0127", "_l127") + entry("0128", "_l128") +
                       entry("0007", "_tail"));
  EXPECT_EQ(r.err, total(4));
}

// A number at a piece's 127th character, with the characters counted
// after CR LF has been read as one newline: where the line goes on with a
// digit, or a bare 0 with x and a digit, there is no address; where it
// ends there, with CR LF or a 0x1A that ends the input, the entry stays.
TEST_F(Windows, NumberCutAtThePiecesEndHasNoAddress) {
  auto line = [](char fill, size_t nameLen, const std::string& rest) {
    std::string name(nameLen, fill);
    name[0] = '_';
    return name + " " + rest;
  };
  dir.write("cut.sym", line('a', 121, "f801\r\n") + line('b', 122, "f802\r\n") +
                           line('c', 123, "f803\r\n") + line('d', 125, "0x12\r\n") +
                           line('e', 122,
                                "f805\x1a"
                                "1\r\n"));
  ToolResult r = run({"cut.sym"});
  EXPECT_EQ(r.out, entry("f801", line('a', 121, "").substr(0, 121)) +
                       entry("f802", line('b', 122, "").substr(0, 122)) +
                       entry("f805", line('e', 122, "").substr(0, 122)));
  EXPECT_EQ(r.err, crlf("No address for symbol " + line('c', 123, "").substr(0, 123) +
                        " in file cut.sym\n" + "No address for symbol " +
                        line('d', 125, "").substr(0, 125) + " in file cut.sym\n") +
                       total(3));
  EXPECT_EQ(r.status, 0);
}

// dasm's marks, ???? and str, where a piece's 127th character, counted
// after CR LF has been read as one newline, falls inside the mark or in
// the white space before it (a lone CR is white space too): the mark is
// read on into the line's next piece, and the line has no address. A word
// that is no mark keeps the entry, and so does a mark that the next
// piece's end cuts short or that begins past it. A 0x1A ends the input,
// also right after a cut piece or inside its next piece: the line is
// judged on what comes before it.
TEST_F(Windows, MarkAcrossThePiecesEndHasNoAddress) {
  struct Line {
    size_t nameLen;
    std::string after;  // what follows the address, before the line's CR LF
    bool kept;          // whether the line keeps its entry
  };
  struct File {
    std::string name;
    std::vector<Line> lines;
  };
  File marks{"marks.sym", {}};
  // The mark ends at the 127th character (????) or fills the piece (str),
  // crosses its end, or lies past it after the white space or after the
  // digits.
  for (const char* mark : {" ????", " str"}) {
    for (size_t nameLen = 117; nameLen <= 122; ++nameLen)
      marks.lines.push_back({nameLen, mark, false});
  }
  // After a lone CR; in the next piece's last characters, and cut short by
  // its end; past the next piece; and words that are no mark, across the
  // end, past it, and glued to the digits.
  const std::vector<Line> others = {
      {121, "\r????", false},
      {121, std::string(124, ' ') + "????", false},
      {121, std::string(125, ' ') + "????", true},
      {121, std::string(128, ' ') + "????", true},
      {119, " ???", true},
      {118, " ?????", true},
      {119, " strx", true},
      {120, " st", true},
      {121, " ???", true},
      {121, " STR", true},
      {122, "????", true},
  };
  marks.lines.insert(marks.lines.end(), others.begin(), others.end());
  // Nothing after the 0x1A is read, the line "_z" neither.
  const std::vector<File> files = {
      marks,
      {"ctrlz-after-the-cut.sym", {{120, " ?\x1a???\r\n_z 9", true}}},
      {"ctrlz-after-the-space.sym", {{121, " \x1a????\r\n_z 9", true}}},
      {"ctrlz-after-the-mark.sym", {{120, " ????\x1a?\r\n_z 9", false}}},
  };

  std::vector<std::string> operands;
  std::string out, err;
  unsigned long kept = 0, n = 0;
  for (const File& f : files) {
    std::string text;
    for (const Line& l : f.lines) {
      const std::string sym = listings::name(l.nameLen, static_cast<char>('a' + n % 26));
      char addr[5];
      std::snprintf(addr, sizeof addr, "%04x", static_cast<unsigned>(0xf800 + n++));
      text += sym + " " + addr + l.after + "\r\n";
      if (l.kept) {
        out += entry(addr, sym);
        ++kept;
      } else {
        err += crlf("No address for symbol " + sym + " in file " + f.name + "\n");
      }
    }
    dir.write(f.name, text);
    operands.push_back(f.name);
  }
  ToolResult r = run(operands);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err + total(kept));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Windows, MessagesAndExitStatuses) {
  dir.write("a.sym", "_a 1\r\n_bare\r\n");
  ToolResult r = run({"nope.sym", "a.sym"});
  EXPECT_EQ(r.out, entry("0001", "_a"));
  EXPECT_EQ(r.err, crlf("Couldn't open file nope.sym\n"
                        "No address for symbol _bare in file a.sym\n") +
                       total(1));
  EXPECT_EQ(r.status, 1);

  r = run({"a.sym"});
  EXPECT_EQ(r.status, 0);

  // Windows opens no folder as a file, so a folder is one that can't be
  // opened, not one that can't be read.
  ASSERT_EQ(mkdir((dir.path() + "/sub").c_str(), 0755), 0);
  r = run({"sub", "a.sym"});
  EXPECT_EQ(r.err, crlf("Couldn't open file sub\n"
                        "No address for symbol _bare in file a.sym\n") +
                       total(1));
  EXPECT_EQ(r.status, 1);

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  opts.stdoutPath = "/dev/full";
  r = run({"a.sym"});
  EXPECT_EQ(r.err, crlf("No address for symbol _bare in file a.sym\n"
                        "Couldn't write to standard output\n") +
                       total(1));
  EXPECT_EQ(r.status, 1);
}

// Each operand's file is closed when its turn ends: the C runtime holds
// about 2,000 open descriptors, and more operands than that all open.
TEST_F(Windows, MoreOperandsThanDescriptorsAllOpen) {
  dir.write("t.sym", "_t 1\n");
  const std::vector<std::string> operands(2100, "t.sym");
  std::string want;
  for (size_t i = 0; i < operands.size(); ++i) want += entry("0001", "_t");
  ToolResult r = run(operands);
  EXPECT_TRUE(r.out == want) << r.out.size() << " bytes of output";
  EXPECT_EQ(r.err, total(2100));
  EXPECT_EQ(r.status, 0);
}

// A message goes out whole whatever its length: odd or even, within the
// 1,024 bytes of one write, at their edge, and past them in several.
TEST_F(Windows, LongMessagesArriveWhole) {
  const std::string head = "Couldn't open file ";  // and the name and "\n"
  for (size_t len : {21u, 22u, 1023u, 1024u, 1025u, 1026u, 2049u}) {
    const std::string name(len - head.size() - 1, 'n');
    ToolResult r = run({name});
    EXPECT_EQ(r.err, crlf(head + name + "\n") + total(0)) << len;
    EXPECT_EQ(r.out, "") << len;
    EXPECT_EQ(r.status, 1) << len;
  }
}

// Names outside the ANSI code page. Wine hands the program a name in
// UTF-16 and spells it on the Unix side in the locale's character set, and
// it takes its ANSI code page from the locale too: C.UTF-8 gives 1252,
// ja_JP.UTF-8 932, and de_DE.ISO-8859-1 1252 with names in ISO-8859-1.
// There a byte is a character, so the bytes of Ω in UTF-8 name a file
// that Windows calls Î©. Either way the operand's bytes name the file on
// disk, and the messages give the Windows name in UTF-8.
struct NameLocale {
  const char* name;
  bool utf8;  // the Unix side spells names in UTF-8, else in ISO-8859-1
};

// Where the system lacks the locale, the one tests/windows/locales.cmake
// made; false if there is neither.
bool useLocale(const char* name) {
  unsetenv("LOCPATH");
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (locale_t l = newlocale(LC_ALL_MASK, name, locale_t())) {
      freelocale(l);
      setenv("LC_ALL", name, 1);
      setenv("LANG", name, 1);
      return true;
    }
    setenv("LOCPATH", TAMBRIL_LOCALES, 1);
  }
  unsetenv("LOCPATH");
  return false;
}

std::string latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xc0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3f));
    }
  }
  return out;
}

class WindowsNames : public Windows {
 protected:
  void SetUp() override {
    Windows::SetUp();
    for (const char* var : {"LC_ALL", "LANG", "LOCPATH"}) {
      const char* value = std::getenv(var);
      saved.emplace_back(var, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [var, value] : saved) {
      if (value) {
        setenv(var.c_str(), value->c_str(), 1);
      } else {
        unsetenv(var.c_str());
      }
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Every operand opens the file it names, beside a decoy with the name's
// spelling in code page 1252 (Ω is O there); the messages give the names
// in UTF-8, whatever the locale.
TEST_F(WindowsNames, EveryNameOpensItsOwnFile) {
  struct Named {
    std::string name;
    const char* addr;
    const char* sym;
  };
  const Named files[] = {
      {"Ω", "0001", "_omega"}, {"日本", "0002", "_nihon"}, {"😀", "0003", "_smile"}};
  for (const Named& f : files)
    dir.write(f.name + ".sym", std::string(f.sym) + " " + f.addr + "\n_bare\n");
  for (const char* decoy : {"O.sym", "gone-O.sym"}) dir.write(decoy, "_decoy 9\n");

  int tried = 0;
  for (NameLocale loc : {NameLocale{"C.UTF-8", true}, NameLocale{"ja_JP.UTF-8", true},
                         NameLocale{"de_DE.ISO-8859-1", false}}) {
    if (!useLocale(loc.name)) continue;
    ++tried;
    auto shown = [&](const std::string& bytes) { return loc.utf8 ? bytes : latin1ToUtf8(bytes); };
    std::vector<std::string> operands;
    std::string out, err;
    for (const Named& f : files) {
      operands.push_back(f.name + ".sym");
      out += entry(f.addr, f.sym);
      err += crlf("No address for symbol _bare in file " + shown(f.name) + ".sym\n");
    }
    // A missing file, also beside a decoy.
    for (const Named& f : files) {
      operands.push_back("gone-" + f.name + ".sym");
      err += crlf("Couldn't open file gone-" + shown(f.name) + ".sym\n");
    }
    ToolResult r = run(operands);
    EXPECT_EQ(r.out, out) << loc.name;
    EXPECT_EQ(r.err, err + total(3)) << loc.name;
    EXPECT_EQ(r.status, 1) << loc.name;
  }
  if (tried < 2) GTEST_SKIP() << "fewer than two of the locales are there or could be made";
}

// A Windows name may hold a lone surrogate, which no UTF-8 can spell, and
// which a message shows as U+FFFD. The operand opens the file of its own
// name, where wine can make one, else nothing; never the decoy that U+FFFD
// names. Only a Windows program can pass such a name: wide_run.
TEST_F(WindowsNames, LoneSurrogateOpensNoOtherFile) {
  if (!useLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale here or made";
  const std::string shown = "lone-\xef\xbf\xbd.sym";  // U+FFFD in UTF-8
  dir.write(shown, "_decoy 9\n");
  std::string exe = std::string("Z:") + TAMBRIL_WINDOWS_EXE;
  for (char& c : exe) c = c == '/' ? '\\' : c;
  for (const char* lone : {"lone-\\uD800.sym", "lone-\\uDC00.sym"}) {
    bool made = runUnderWine({TAMBRIL_WINE, TAMBRIL_WIDE_RUN, "make", lone, "_lone 1"}, opts, false)
                    .status == 0;
    ToolResult r = runUnderWine({TAMBRIL_WINE, TAMBRIL_WIDE_RUN, "run", exe, lone}, opts, true);
    if (made) {
      EXPECT_EQ(r.out, entry("0001", "_lone")) << lone;
      EXPECT_EQ(r.err, total(1)) << lone;
      EXPECT_EQ(r.status, 0) << lone;
    } else {
      EXPECT_EQ(r.out, "") << lone;
      EXPECT_EQ(r.err, crlf("Couldn't open file " + shown + "\n") + total(0)) << lone;
      EXPECT_EQ(r.status, 1) << lone;
    }
  }
}

// The longest command line Windows takes, 32,767 UTF-16 units with its
// terminator (wine refuses one unit more), holds one name: wine passes the
// program's path as "Z:\...\tambril.exe", in quotes, and a space, and the
// name fills the rest in characters of one unit and three UTF-8 bytes
// each, so that the arguments' UTF-8 comes near three bytes a unit, the
// most it can take. The message shows the name whole. (Linux takes an
// argument of up to 128 KiB, and a path of 4,096 bytes at most leaves the
// name over 28,000 characters.)
TEST_F(WindowsNames, NameFillingTheCommandLineShowsWhole) {
  if (!useLocale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale here or made";
  constexpr size_t kBound = 32767;
  // The path's bytes, at least as many as its units.
  const size_t pathUnits = std::string("\"Z:" TAMBRIL_WINDOWS_EXE "\"").size();
  const size_t chars = kBound - pathUnits - 1 - 1;  // and a space and the terminator
  std::string name;
  for (size_t i = 0; i < chars; ++i) name += "日";
  ToolResult r = run({name});
  const std::string want = crlf("Couldn't open file " + name + "\n") + total(0);
  const size_t same =
      std::mismatch(want.begin(), want.end(), r.err.begin(), r.err.end()).first - want.begin();
  EXPECT_TRUE(r.err == want) << chars << " characters: " << r.err.size() << " bytes of messages, "
                             << want.size() << " wanted, the same for the first " << same;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

// The rerun goes only where wine failed around the program: its client's
// error, or nothing at all from a program that always writes. Wine's
// report of the program's exception, and the tool's own messages, are the
// run's result.
TEST(WineFailedAround, OnlyWinesOwnFailuresGoAgain) {
  const std::string clientError = "wine client error:0: recvmsg: Connection reset by peer\n";
  const std::string pageFault =
      "wine: Unhandled page fault on write access to 0000000000000000 at address "
      "000000014000276E (thread 0024), starting debugger...\n";
  struct Case {
    const char* what;
    std::string err;
    bool alwaysWrites;
    bool again;
  };
  const Case cases[] = {
      {"the client's error", clientError, true, true},
      {"the client's error, from a program that may write nothing", clientError, false, true},
      {"a client error after the tool's message",
       crlf("No address for symbol _bare in file a.sym\n") +
           "wine client error:1c: write: Bad file descriptor\n",
       true, true},
      {"nothing, from a program that always writes", "", true, true},
      {"nothing, from a program that may write nothing", "", false, false},
      {"wine's page fault", pageFault, true, false},
      {"wine's page fault and the debugger's report",
       pageFault +
           "Unhandled exception: page fault on write access to 0x0000000000000000 in 64-bit code "
           "(0x0000014000276e).\n",
       true, false},
      {"a page fault beside a client error", clientError + pageFault, true, false},
      {"an exception the program raised",
       "wine: Unhandled exception 0x20474343 in thread 24 at address 000000007B012345 (thread "
       "0024), starting debugger...\n",
       true, false},
      {"a call to a function wine lacks",
       "wine: Call from 000000007B012345 to unimplemented function KERNEL32.dll.Foo, aborting\n",
       true, false},
      {"the tool's messages and its total", crlf("Couldn't open file nope.sym\n") + total(0), true,
       false},
      {"the total alone", total(3), true, false},
      {"the client's words within a message",
       crlf("Couldn't open file wine client error:0: x.sym\n") + total(0), true, false},
      {"a client error without its thread", "wine client error: recvmsg\n", true, false},
      {"another of wine's messages", "wine: configuration in L\"/tmp/p\" has been updated.\n", true,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wineFailedAround(c.err, c.alwaysWrites), c.again) << c.what;
  }
}

// fails_once, whose first run in a folder fails and whose next one works,
// in a folder of its own; the file "runs" there has a line for each run.
class WindowsFailsOnce : public Windows {
 protected:
  ToolResult run(const char* mode) {
    return runUnderWine({TAMBRIL_WINE, TAMBRIL_FAILS_ONCE, mode}, opts, true);
  }
  std::string runs() const { return readFile(dir.path() + "/runs"); }
};

// A crash that comes and goes fails the run: the crash comes back as wine
// reported it, after the one run.
TEST_F(WindowsFailsOnce, CrashIsHandedBack) {
  ToolResult r = run("crash");
  EXPECT_NE(r.err.find("Unhandled"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("second run"), std::string::npos) << r.err;
  EXPECT_EQ(runs(), "run\n");
  // The next run works, so the one handed back was the crash.
  r = run("crash");
  EXPECT_EQ(r.err, crlf("second run\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(runs(), "run\nrun\n");
}

// A program that always writes and wrote nothing goes again, and the
// second run is the result.
TEST_F(WindowsFailsOnce, SilentRunGoesAgain) {
  ToolResult r = run("quiet");
  EXPECT_EQ(r.err, crlf("second run\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(runs(), "run\nrun\n");
}

}  // namespace
