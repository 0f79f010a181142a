// The tool through its real binary when its files and streams misbehave:
// odd operands, huge and hostile inputs, pipes, readers that go away, and
// calls that go wrong once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "expected.h"
#include "reference.h"
#include "run_tool.h"

namespace {

long peakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class Faults : public testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(Faults, SymbolicLinkToNowhere) {
  std::string link = dir.path() + "/dangling.sym";
  ASSERT_EQ(symlink((dir.path() + "/no/such/file").c_str(), link.c_str()), 0);
  ToolResult r = runTambril({link, dir.write("a.sym", "_a 1\n")});
  EXPECT_EQ(r.out, orgEntry("0001", "_a"));
  EXPECT_EQ(r.err, "Couldn't open file " + link + "\n" + totalLine(1));
  EXPECT_EQ(r.status, 1);
}

TEST_F(Faults, RandomBytesGiveTheReferencesEntriesAndMessages) {
  std::mt19937 rng(11);
  std::string bytes;
  for (int i = 0; i < (1 << 20); ++i) {
    // Plenty of underscores, digits and white space, so that symbol lines
    // of every shape turn up.
    unsigned r = rng() % 16;
    bytes += r < 2   ? '_'
             : r < 4 ? '\n'
             : r < 5 ? ' '
             : r < 7 ? "0123456789abcdefxX+-"[rng() % 20]
                     : static_cast<char>(rng());
  }
  std::string file = dir.write("random", bytes);
  ToolResult r = runTambril({file});
  ref::Run want;
  want.addFile(bytes, file);
  ASSERT_GT(want.entries, 1000u);
  ASSERT_GT(want.noAddress, 100u);
  EXPECT_TRUE(r.out == want.out) << ref::firstDifference(r.out, want.out);
  EXPECT_TRUE(r.err == want.err()) << ref::firstDifference(r.err, want.err());
  EXPECT_EQ(r.status, 0);
}

TEST_F(Faults, MegabyteLineWithoutNewline) {
  // 127-character units, each a piece of its own that begins with "_".
  std::string line, want;
  for (int i = 0; i < 8256; ++i) {
    std::string unit = "_s" + std::to_string(i) + " 10 ";
    unit += std::string(127 - unit.size(), 'x');
    line += unit;
    want += orgEntry("0010", "_s" + std::to_string(i));
  }
  line += "xyz";
  ToolResult r = runTambril({dir.write("long", line)});
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, totalLine(8256));
  EXPECT_EQ(r.status, 0);
}

TEST_F(Faults, HundredThousandSymbolLines) {
  std::string listing, want;
  for (int i = 0; i < 100000; ++i) {
    char line[64], entry[64];
    snprintf(line, sizeof line, "_sym%-20d %04x   (R )\n", i, i & 0xffff);
    snprintf(entry, sizeof entry, "\tORG\t$%04x\n_sym%d\n", i & 0xffff, i);
    listing += line;
    want += entry;
  }
  ToolResult r = runTambril({dir.write("big.sym", listing)});
  EXPECT_TRUE(r.out == want);
  EXPECT_EQ(r.err, totalLine(100000));
  EXPECT_EQ(r.status, 0);
}

// A gigabyte through a FIFO: streamed in constant memory, nothing lost.
TEST_F(Faults, GigabyteThroughAPipe) {
  std::string fifo = dir.path() + "/listing.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string chunk = "_chunk   1234   (R )\n";
  while (chunk.size() < (1u << 20) - 40) chunk += "  f800  8e 00 ff     lds  #$00ff ; x\n";
  chunk += std::string((1u << 20) - 1 - chunk.size(), ' ') + "\n";
  ASSERT_EQ(chunk.size(), 1u << 20);
  const int kChunks = 1024;

  // The peak resident size comes from Linux's /proc; elsewhere only the
  // output is checked.
  const bool havePeak = access("/proc/self/status", R_OK) == 0;
  long early = -1, late = -1;
  ToolOptions opts;
  opts.whileRunning = [&](pid_t pid) {
    signal(SIGPIPE, SIG_IGN);  // a tool that died early is a failed write
    int fd = openFifoForWriting(fifo, 5);
    if (fd < 0) kill(pid, SIGKILL);  // no need to wait for it
    ASSERT_GE(fd, 0) << "the tool never opened the FIFO";
    for (int i = 0; i < kChunks; ++i) {
      for (size_t done = 0; done < chunk.size();) {
        ssize_t n = write(fd, chunk.data() + done, chunk.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
      }
      if (havePeak && i == kChunks / 10) early = peakKb(pid);
    }
    if (havePeak) late = peakKb(pid);
    close(fd);
  };
  ToolResult r = runTambril({fifo}, opts);
  if (HasFatalFailure()) return;
  std::string want;
  for (int i = 0; i < kChunks; ++i) want += orgEntry("1234", "_chunk");
  EXPECT_TRUE(r.out == want);
  EXPECT_EQ(r.err, totalLine(kChunks));
  EXPECT_EQ(r.status, 0);
  if (!havePeak) GTEST_SKIP() << "no /proc/self/status here: the peak size is not checked";
  ASSERT_GT(early, 0);
  EXPECT_LE(late, early + 64) << "peak grew from " << early << " KiB to " << late << " KiB";
}

// A listing of many symbol lines, some without an address, and what the
// tool makes of it.
std::string bigListing(const ScratchDir& dir, const std::string& name, int n, ref::Run& want) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "_s" + std::to_string(i) + (i % 1000 == 1 ? "\n" : "   f800   (R )\n");
  std::string file = dir.write(name, text);
  want.addFile(text, file);
  return file;
}

// An operand that names standard input opens what the tool was given
// there, also after a file before it was read and closed.
TEST_F(Faults, StandardInputAsALaterOperand) {
  std::string s = dir.write("s.sym", "_s 1\n");
  ToolOptions opts;
  opts.stdinPath = s;
  ToolResult r = runTambril({s, "/dev/stdin"}, opts);
  EXPECT_EQ(r.out, orgEntry("0001", "_s") + orgEntry("0001", "_s"));
  EXPECT_EQ(r.err, totalLine(2));
  EXPECT_EQ(r.status, 0);
}

// A reader of standard error that goes away costs no output: the messages
// are dropped, and the entries and the exit status are those of a run
// whose messages were written.
TEST_F(Faults, MessagesToAClosedPipeAreDropped) {
  ref::Run want;
  std::string a = bigListing(dir, "a.sym", 20000, want);
  std::string missing = dir.path() + "/missing";
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  close(fds[0]);
  ToolOptions opts;
  opts.stderrFd = fds[1];
  ToolResult r = runTambril({missing, a, a}, opts);
  close(fds[1]);
  EXPECT_TRUE(r.out == want.out + want.out) << ref::firstDifference(r.out, want.out + want.out);
  EXPECT_EQ(r.status, 1);
}

std::string shellQuoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The filter's convention stays: when the reader of standard output goes,
// the tool ends by SIGPIPE. Started with SIGPIPE ignored, it learns of the
// failed write instead, and says so.
TEST_F(Faults, StandardOutputToAClosedPipeEndsBySigpipe) {
  ref::Run want;
  std::string a = bigListing(dir, "a.sym", 20000, want);
  std::string tool;
  for (const std::string& word : tambrilCommand({a})) tool += " " + shellQuoted(word);
  for (bool ignored : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    ToolOptions opts;
    opts.stdoutFd = fds[1];
    ToolResult r = ignored ? runTool({"/bin/sh", "-c", "trap '' PIPE; exec" + tool}, opts)
                           : runTambril({a}, opts);
    close(fds[1]);
    if (ignored) {
      EXPECT_EQ(r.err,
                want.warnings + "Couldn't write to standard output\n" + totalLine(want.entries));
      EXPECT_EQ(r.status, 1);
    } else {
      EXPECT_EQ(r.err.find("Couldn't write"), std::string::npos);
      EXPECT_EQ(r.status, 128 + SIGPIPE);
    }
  }
}

// The warnings of a listing come before its entries; the pipeline's
// reader takes the first message and goes. The entries still reach the
// file, and the tool's status is that of a run whose messages were read.
TEST_F(Faults, HeadOfTheMessagesKeepsTheEntries) {
  std::string text, entries;
  for (int i = 0; i < 20000; ++i) text += "_bare" + std::to_string(i) + "\n";
  for (int i = 0; i < 100; ++i) {
    char addr[8];
    std::snprintf(addr, sizeof addr, "%04x", i);
    text += "_s" + std::to_string(i) + " " + addr + "\n";
    entries += orgEntry(addr, "_s" + std::to_string(i));
  }
  dir.write("w.sym", text);
  std::string tool;
  for (const std::string& word : tambrilCommand({"w.sym"})) tool += shellQuoted(word) + " ";
  ToolOptions opts;
  opts.cwd = dir.path();
  ToolResult r =
      runTool({"/bin/sh", "-c", "{ " + tool + "2>&1 >w.inc; echo $? >status; } | head -1"}, opts);
  EXPECT_EQ(r.out, "No address for symbol _bare0 in file w.sym\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(dir.path() + "/status"), "0\n");
  EXPECT_TRUE(readFile(dir.path() + "/w.inc") == entries);
}

// One call goes wrong once, as a signal or a slow device makes it go in
// real life, through a library preloaded into the tool: by the host's
// loader, or by the target's loader that starts it in a cross build.
class StruckOnce : public Faults {
 protected:
  void SetUp() override {
    if (!toolIsItsOwnProcess())
      GTEST_SKIP() << "the tool runs under an emulator, which a preloaded library would not reach";
    if (!canStrikeOnce()) GTEST_SKIP() << "no library here to strike a call with";
  }
};

// An interrupted call is made again, a short one is followed by the rest:
// the run is that of an untroubled one. Descriptor 1 is standard output,
// 2 standard error, 3 the input file; an input file's close is not
// checked.
TEST_F(StruckOnce, InterruptedOrShortCallsLoseNothing) {
  ref::Run want;
  std::string a = bigListing(dir, "a.sym", 20000, want);
  std::string b = dir.write("b.sym", "_b 2\n_bare\n");
  want.addFile("_b 2\n_bare\n", b);
  ASSERT_GT(want.out.size(), 4u * 64 * 1024);
  for (const char* strike :
       {"open -1 1 eintr", "open -1 2 eintr", "read 3 1 eintr", "read 3 2 eintr", "read 3 1 one",
        "write 1 1 eintr", "write 1 3 eintr", "write 1 1 one", "write 1 2 one", "write 2 1 eintr",
        "write 2 1 one", "close 3 1 eintr"}) {
    ToolOptions opts;
    opts.strike = strike;
    ToolResult r = runTambril({a, b}, opts);
    EXPECT_EQ(r.struck, std::string(strike) + "\n");
    EXPECT_TRUE(r.out == want.out) << strike << ": " << ref::firstDifference(r.out, want.out);
    EXPECT_EQ(r.err, want.err()) << strike;
    EXPECT_EQ(r.status, 0) << strike;
  }
}

// An open interrupted once and then given descriptor 0, as standard input
// is closed, holds that descriptor and no other; standard input as a later
// operand is then missing.
TEST_F(StruckOnce, OpenInterruptedWithStandardInputClosed) {
  std::string a = dir.write("a.sym", "_a 1\n");
  ToolOptions opts;
  opts.closeStdin = true;
  opts.strike = "open -1 1 eintr";
  ToolResult r = runTambril({a, "/dev/stdin"}, opts);
  EXPECT_EQ(r.struck, "open -1 1 eintr\n");
  EXPECT_EQ(r.out, orgEntry("0001", "_a"));
  EXPECT_EQ(r.err, "Couldn't open file /dev/stdin\n" + totalLine(1));
  EXPECT_EQ(r.status, 1);
}

// A write interrupted and then taking nothing fails, and the tool does not
// spin on it; a close of standard output interrupted may have lost what it
// held, and fails too.
TEST_F(StruckOnce, InterruptedWriteOrCloseOfStandardOutputFails) {
  ref::Run want;
  std::string a = bigListing(dir, "a.sym", 20000, want);
  for (const char* strike :
       {"write 1 1 eintr-nothing", "write 1 2 eintr-nothing", "close 1 1 eintr"}) {
    ToolOptions opts;
    opts.strike = strike;
    opts.timeLimit = 20;
    ToolResult r = runTambril({a}, opts);
    EXPECT_EQ(r.struck, std::string(strike) + "\n");
    // What went through before the fault, and nothing after it.
    if (std::string(strike).rfind("close", 0) == 0) {
      EXPECT_TRUE(r.out == want.out) << strike << ": " << ref::firstDifference(r.out, want.out);
    } else {
      EXPECT_TRUE(want.out.compare(0, r.out.size(), r.out) == 0) << strike;
      EXPECT_LT(r.out.size(), want.out.size()) << strike;
    }
    EXPECT_EQ(r.err,
              want.warnings + "Couldn't write to standard output\n" + totalLine(want.entries))
        << strike;
    EXPECT_EQ(r.status, 1) << strike;
  }
}

}  // namespace
