// The tool through its real binary at the edges of its fast paths, each
// run checked against the plain reference: every byte value in every place
// of a symbol line, a pipe that hands over 129 and 128 bytes at a time,
// entries that end at the end of an output block, messages longer than
// any message buffer, and runs with standard streams closed or few
// descriptors to spare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "listings.h"
#include "reference.h"
#include "run_tool.h"

namespace {

class Boundaries : public testing::Test {
 protected:
  // Runs the tool over one listing and checks all it writes and says.
  void expectAsReference(const std::string& listing, const std::string& what) {
    std::string file = dir.write("listing.sym", listing);
    ref::Run want;
    want.addFile(listing, file);
    ToolResult r = runTambril({file});
    EXPECT_TRUE(r.out == want.out) << what << ": output " << ref::firstDifference(r.out, want.out);
    EXPECT_TRUE(r.err == want.err())
        << what << ": messages " << ref::firstDifference(r.err, want.err());
    EXPECT_EQ(r.status, 0) << what;
  }

  ScratchDir dir;
};

TEST_F(Boundaries, RunOverEveryByteValueInEveryPlaceOfASymbolLine) {
  // One line in six of the sweep's, and the ends of those that fill a whole
  // piece or reach past it, each byte value in each place.
  std::vector<std::string> bases = listings::baseLines();
  std::string listing;
  auto add = [&](const std::string& line) { listing += line + "\n"; };
  for (size_t i = 0; i < bases.size(); ++i) {
    if (bases[i].size() >= 120)
      listings::forEachMutation(bases[i], add, 118);
    else if (i % 6 == 0)
      listings::forEachMutation(bases[i], add);
  }
  for (const std::string& line : listings::linesAcrossAPiecesEnd())
    listings::forEachMutation(line, add, 118);
  expectAsReference(listing, "mutated symbol lines");
}

// Output in blocks of any power of two from 4 KiB to 256 KiB: an entry
// ends one byte before, at, or one byte after the end of the first block;
// right at the end, also of every later block. Entries follow, so that a
// write past a block's end has something to spoil.
TEST_F(Boundaries, RunWithEntriesEndingAroundEveryOutputBlockEnd) {
  for (size_t len : {1, 12, 31, 32, 33, 63, 64, 100, 124}) {
    for (bool padded : {false, true}) {
      for (int d : {-1, 0, 1}) {
        std::string listing;
        size_t written = 0;
        for (size_t end = 4096; end <= 256 * 1024; end *= 2) {
          size_t filler = end + d - written - (12 + len);
          listing += listings::fillerLines(filler) + listings::symbolLine(len, padded);
          written = end + d;
        }
        for (int i = 0; i < 1000; ++i) listing += listings::symbolLine(1 + i % 124, padded, 'a');
        expectAsReference(listing, "a name of " + std::to_string(len) +
                                       (padded ? ", padded," : "") + " ending " +
                                       std::to_string(d) + " past the block");
        if (HasFailure()) return;
      }
    }
  }
}

// Writes text into the FIFO in writes of the sizes in turn, each once the
// tool has taken everything before it, so that each of its reads gets one
// write. Gives up when the tool hasn't opened the FIFO within a few
// seconds, or has taken nothing of a write for a few seconds.
void feedInPortions(const std::string& fifo, const std::string& text,
                    const std::vector<size_t>& sizes) {
  const auto kPatience = std::chrono::seconds(5);
  int fd = openFifoForWriting(fifo, 5);
  ASSERT_GE(fd, 0) << "the tool never opened the FIFO";
  signal(SIGPIPE, SIG_IGN);  // a tool that died early is a failed write
  size_t next = 0;
  for (size_t done = 0; done < text.size();) {
    size_t n = std::min(sizes[next++ % sizes.size()], text.size() - done);
    ASSERT_EQ(write(fd, text.data() + done, n), static_cast<ssize_t>(n));
    done += n;
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (int waiting = 0;; ++waiting) {
      int left = 0;
      ASSERT_EQ(ioctl(fd, FIONREAD, &left), 0);
      if (left == 0) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "the tool stopped reading, " << done << " bytes in";
      if (waiting > 100) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  close(fd);
}

TEST_F(Boundaries, PipeHandingOverFewBytesAtATime) {
  // Lines of every length around the reader's block and piece ends, at
  // every offset from a block's start.
  std::string listing;
  for (size_t lead = 0; lead < 64; ++lead)
    listing += std::string(lead, 'y') + "\n" + listings::linesAroundEnds();
  std::string fifo = dir.path() + "/listing.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ref::Run want;
  want.addFile(listing, fifo);
  for (std::vector<size_t> sizes : {std::vector<size_t>{129, 128}, {63, 64, 65}}) {
    SCOPED_TRACE("writes of " + std::to_string(sizes[0]) + " bytes and more");
    ToolOptions opts;
    opts.whileRunning = [&](pid_t pid) {
      feedInPortions(fifo, listing, sizes);
      if (HasFatalFailure()) kill(pid, SIGKILL);  // no need to wait for it
    };
    ToolResult r = runTambril({fifo}, opts);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(r.out == want.out) << ref::firstDifference(r.out, want.out);
    EXPECT_EQ(r.err, want.err());
    EXPECT_EQ(r.status, 0);
  }
}

// Messages of lengths around 1 KiB and 2 KiB, and longer, from operands
// and symbol names of those lengths.
TEST_F(Boundaries, LongMessagesArriveWhole) {
  std::string listing = dir.write("f.sym", "_x\n_xx\n");
  std::string folder = dir.path() + "/sub";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The path to what lies at dir/name with "./" over and over in it, to
  // reach a length of at least len.
  auto longPath = [&](const std::string& name, size_t len) {
    std::string path = dir.path() + "/";
    while (path.size() + name.size() < len) path += "./";
    return path + name;
  };
  std::vector<std::string> operands;
  std::string want;
  for (size_t len : {1023, 1024, 1025, 1200, 2047, 2048, 2049, 3100}) {
    // A missing file, its name (too long for a file name) made to measure.
    std::string missing(len - 20, 'm');
    operands.push_back(missing);
    want += "Couldn't open file " + missing + "\n";
    // A folder, which can be opened but not read.
    std::string sub = longPath("sub", len - 20 - 1);
    if (sub.size() < len - 20) sub += "/";
    operands.push_back(sub);
    want += "Couldn't read file " + sub + "\n";
    // A symbol without an address in a file named by a long path; the
    // name of two or three bytes sets the message's length.
    std::string path = longPath("f.sym", len - 32 - 3);
    std::string sym = path.size() == len - 32 - 3 ? "_xx" : "_x";
    operands.push_back(path);
    want += ref::noAddressWarning("_x", path) + ref::noAddressWarning("_xx", path);
    EXPECT_EQ(ref::noAddressWarning(sym, path).size(), len);
  }
  ToolResult r = runTambril(operands);
  EXPECT_TRUE(r.err == want + totalLine(0)) << ref::firstDifference(r.err, want + totalLine(0));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

struct StreamsCase {
  bool closeStdin, closeStdout;
  int symbols;       // in each of two listings
  int maxOpenFiles;  // above 0: ulimit -n
  bool writeFails;   // what the run must say
};

// The case's name, from what it starts the tool with: the streams it
// closes, the symbols in each listing, the descriptors it may open.
std::string caseName(const StreamsCase& c) {
  std::string name = c.closeStdin && c.closeStdout ? "StdinStdout"
                     : c.closeStdin                ? "Stdin"
                     : c.closeStdout               ? "Stdout"
                                                   : "None";
  name += "_" + std::to_string(c.symbols) + "Each";
  if (c.maxOpenFiles > 0) name += "_" + std::to_string(c.maxOpenFiles) + "Fds";
  return name;
}

void PrintTo(const StreamsCase& c, std::ostream* os) {
  *os << (c.closeStdin && c.closeStdout ? "standard input and output closed"
          : c.closeStdin                ? "standard input closed"
          : c.closeStdout               ? "standard output closed"
                                        : "no stream closed")
      << ", " << c.symbols << " symbols in each of two listings";
  if (c.maxOpenFiles > 0) *os << ", " << c.maxOpenFiles << " descriptors";
  *os << (c.writeFails ? ", the write fails" : ", every write succeeds");
}

class ClosedStreams : public Boundaries, public testing::WithParamInterface<StreamsCase> {};

// With standard input closed the first file opened gets descriptor 0, with
// standard output closed descriptor 1; entries that can't be written are
// reported, and a run that has none to write is clean. With standard input
// closed and three descriptors, every operand opens as descriptor 0, once
// the one before has been closed.
TEST_P(ClosedStreams, EntriesOrError) {
  const StreamsCase& c = GetParam();
  // The target's loader that starts the tool in a cross build closes what
  // it opens before the tool runs; an emulator needs descriptors of its own
  // while the tool runs.
  if (c.maxOpenFiles > 0 && !toolIsItsOwnProcess())
    GTEST_SKIP() << "the tool runs under an emulator, which needs descriptors of its own";
#ifdef TAMBRIL_SANITIZED
  // Their runtime moves its own descriptors above 2, and spins where it can't.
  if (c.maxOpenFiles > 0) GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  std::vector<std::string> operands;
  std::string listings[2];
  ref::Run want;
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < c.symbols; ++i)
      listings[f] +=
          "_s" + std::to_string(f) + "_" + std::to_string(i) + " " + std::to_string(i) + "\n";
    operands.push_back(dir.write("l" + std::to_string(f) + ".sym", listings[f]));
    want.addFile(listings[f], operands.back());
  }
  ToolOptions opts;
  opts.closeStdin = c.closeStdin;
  opts.closeStdout = c.closeStdout;
  opts.maxOpenFiles = c.maxOpenFiles;
  ToolResult r = runTambril(operands, opts);
  if (!c.closeStdout) {
    EXPECT_TRUE(r.out == want.out) << ref::firstDifference(r.out, want.out);
  }
  EXPECT_EQ(r.err, (c.writeFails ? "Couldn't write to standard output\n" : "") + want.err());
  EXPECT_EQ(r.status, c.writeFails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, ClosedStreams,
    testing::Values(StreamsCase{true, false, 3, 0, false},
                    StreamsCase{true, false, 20000, 0, false},
                    StreamsCase{true, false, 3, 3, false}, StreamsCase{false, true, 0, 0, false},
                    StreamsCase{false, true, 1, 0, true}, StreamsCase{false, true, 20000, 0, true},
                    StreamsCase{true, true, 1, 0, true}),
    [](const testing::TestParamInfo<StreamsCase>& info) { return caseName(info.param); });

// Every file is closed before the next: forty-one operands with
// descriptors for far fewer.
TEST_F(Boundaries, FortyOneOperandsWithThirtyTwoDescriptors) {
  std::vector<std::string> operands;
  ref::Run want;
  for (int i = 0; i < 41; ++i) {
    std::string text = "_f" + std::to_string(i % 40) + " " + std::to_string(i) + "\n";
    operands.push_back(dir.write(std::to_string(i) + ".sym", text));
    want.addFile(text, operands.back());
  }
  ToolOptions opts;
  opts.maxOpenFiles = 32;
  ToolResult r = runTambril(operands, opts);
  EXPECT_EQ(r.out, want.out);
  EXPECT_EQ(r.err, want.err());
  EXPECT_EQ(r.status, 0);
}

}  // namespace
