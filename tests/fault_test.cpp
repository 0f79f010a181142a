// The tool through its real binary when its files and streams misbehave:
// odd operands, huge and hostile inputs, pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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

TEST_F(Faults, RandomBytes) {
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

}  // namespace
