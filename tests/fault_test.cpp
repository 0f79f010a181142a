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
#include "run_tool.h"

namespace {

std::string total(unsigned long n) { return totalLine(n); }

ToolResult tambril(std::vector<std::string> operands, ToolOptions opts = {}) {
  return runTool(tambrilCommand(std::move(operands)), opts);
}

// Checks that out is nothing but well-formed entries and returns how many.
size_t countEntries(const std::string& out) {
  size_t entries = 0, at = 0;
  while (at < out.size()) {
    EXPECT_EQ(out.compare(at, 6, "\tORG\t$"), 0) << "at " << at;
    for (size_t i = at + 6; i < at + 10; ++i)
      EXPECT_TRUE(isxdigit(static_cast<unsigned char>(out[i])) && !isupper(out[i]));
    EXPECT_EQ(out[at + 10], '\n');
    size_t nl = out.find('\n', at + 11);
    if (nl == std::string::npos) {
      ADD_FAILURE() << "name line without newline";
      return entries;
    }
    EXPECT_EQ(out[at + 11], '_');
    for (size_t i = at + 11; i < nl; ++i)
      EXPECT_TRUE(out[i] != '\0' && !isspace(static_cast<unsigned char>(out[i])));
    at = nl + 1;
    ++entries;
    if (testing::Test::HasFailure()) return entries;
  }
  return entries;
}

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
  ToolResult r = tambril({link, dir.write("a.sym", "_a 1\n")});
  EXPECT_EQ(r.out, "\tORG\t$0001\n_a\n");
  EXPECT_EQ(r.err, "Couldn't open file " + link + "\n" + total(1));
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
  ToolResult r = tambril({dir.write("random", bytes)});
  EXPECT_EQ(r.status, 0);
  size_t entries = countEntries(r.out);
  EXPECT_GT(entries, 1000u);
  std::string tail = total(entries);
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  // Everything else said is a warning about a symbol line with no address.
  size_t at = 0, warnings = 0;
  while (at < r.err.size() - tail.size()) {
    EXPECT_EQ(r.err.compare(at, 22, "No address for symbol "), 0);
    at = r.err.find(" in file " + dir.path() + "/random\n", at);
    ASSERT_NE(at, std::string::npos);
    at += 9 + dir.path().size() + 8;
    ++warnings;
  }
  EXPECT_GT(warnings, 100u);
}

TEST_F(Faults, MegabyteLineWithoutNewline) {
  // 127-character units, each a piece of its own that begins with "_".
  std::string line, want;
  for (int i = 0; i < 8256; ++i) {
    std::string unit = "_s" + std::to_string(i) + " 10 ";
    unit += std::string(127 - unit.size(), 'x');
    line += unit;
    want += "\tORG\t$0010\n_s" + std::to_string(i) + "\n";
  }
  line += "xyz";
  ToolResult r = tambril({dir.write("long", line)});
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, total(8256));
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
  ToolResult r = tambril({dir.write("big.sym", listing)});
  EXPECT_TRUE(r.out == want);
  EXPECT_EQ(r.err, total(100000));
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
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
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
  ToolResult r = tambril({fifo}, opts);
  std::string want;
  for (int i = 0; i < kChunks; ++i) want += "\tORG\t$1234\n_chunk\n";
  EXPECT_TRUE(r.out == want);
  EXPECT_EQ(r.err, total(kChunks));
  EXPECT_EQ(r.status, 0);
  if (!havePeak) GTEST_SKIP() << "no /proc/self/status here: the peak size is not checked";
  ASSERT_GT(early, 0);
  EXPECT_LE(late, early + 64) << "peak grew from " << early << " KiB to " << late << " KiB";
}

}  // namespace
