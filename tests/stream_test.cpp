// The tool through its real binary when its standard output does what a
// disk file seldom does: a write that takes nothing, a close that reports
// lost output after every write went through, writes cut short; and each
// message on standard error in a write of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expected.h"
#include "reference.h"
#include "run_tool.h"

namespace {

using Fault = ToolOptions::StdoutFault;

class Streams : public testing::Test {
 protected:
  // A listing of n symbol lines, the second without an address, written
  // to a file, and what the tool makes of it.
  std::string listing(int n, ref::Run& want) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text.append("_sym").append(std::to_string(i));
      if (i != 1) text.append("   ").append(std::to_string(i));
      text += '\n';
    }
    std::string file = dir.write(std::to_string(n) + ".sym", text);
    want.addFile(text, file);
    return file;
  }

  ScratchDir dir;
};

// Faults the kernel plays on standard output through a system call filter,
// which holds for the tool's process, the target's loader that starts it
// in a cross build among it.
class PlayedFaults : public Streams {
 protected:
  void SetUp() override {
    if (!toolIsItsOwnProcess())
      GTEST_SKIP() << "the tool runs under an emulator, which the filter would see instead";
    if (!canFilterSystemCalls()) GTEST_SKIP() << "no system call filter (seccomp) here";
  }
};

// write() returning 0 for a count above 0 takes nothing and says nothing;
// a tool that tried again would spin for ever. One entry is written at the
// end only, many in blocks on the way. The close of standard output then
// reports success, so the tool knows of the fault from the writes alone.
TEST_F(PlayedFaults, WriteThatTakesNothingFails) {
  for (int n : {1, 20000}) {
    ref::Run want;
    std::string file = listing(n, want);
    ToolOptions opts;
    opts.stdoutFault = Fault::kWriteTakesNothing;
    opts.timeLimit = 20;
    ToolResult r = runTambril({file}, opts);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              want.warnings + "Couldn't write to standard output\n" + totalLine(want.entries))
        << n << " symbol lines";
    EXPECT_EQ(r.status, 1) << n << " symbol lines";
  }
}

// A file system may report a lost write only when the file is closed, as
// NFS and FUSE file systems can: every byte went through write(), and the
// run still fails.
TEST_F(PlayedFaults, CloseThatFailsLosesOutput) {
  for (int n : {3, 20000}) {
    ref::Run want;
    std::string file = listing(n, want);
    ToolOptions opts;
    opts.stdoutFault = Fault::kCloseFails;
    ToolResult r = runTambril({file}, opts);
    EXPECT_TRUE(r.out == want.out) << ref::firstDifference(r.out, want.out);
    EXPECT_EQ(r.err,
              want.warnings + "Couldn't write to standard output\n" + totalLine(want.entries))
        << n << " symbol lines";
    EXPECT_EQ(r.status, 1) << n << " symbol lines";
  }
}

bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The count of write() calls a process has made, from Linux's /proc; -1
// where it can't be read.
long writeCalls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long n = -1;
  while (io >> key >> n) {
    if (key == "syscw:") return n;
  }
  return -1;
}

// A pipe of one page, read once it holds something; each time, the tool
// is stopped and continued first, which ends the write() it is blocked in
// with the count taken so far, a page of its 64 KiB block. What follows
// must be the rest of the block, once.
TEST_F(Streams, WritesCutShortLoseNothing) {
  ref::Run want;
  std::string file = listing(40000, want);
  ASSERT_GT(want.out.size(), 10u * 64 * 1024);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const int page = fcntl(fds[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(page, 0);
  std::string got;
  long writes = -1;
  int stops = 0;
  ToolOptions opts;
  opts.stdoutFd = fds[1];
  opts.whileRunning = [&](pid_t pid) {
    close(fds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::vector<char> buf(1 << 16);
    for (;;) {
      int queued = 0;
      while (ioctl(fds[0], FIONREAD, &queued) == 0 && queued == 0 && !hasEnded(pid)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the tool stopped writing";
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      // By now the tool has filled the pipe and waits in a write that has
      // more to go, or is between two blocks.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (!hasEnded(pid)) {
        kill(pid, SIGSTOP);
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT);
        kill(pid, SIGCONT);
        ++stops;
      }
      ssize_t n = read(fds[0], buf.data(), buf.size());
      ASSERT_GE(n, 0);
      if (n == 0) break;
      got.append(buf.data(), static_cast<size_t>(n));
    }
    writes = writeCalls(pid);
  };
  ToolResult r = runTambril({file}, opts);
  close(fds[0]);
  EXPECT_TRUE(got == want.out) << ref::firstDifference(got, want.out);
  EXPECT_EQ(r.err, want.err());
  EXPECT_EQ(r.status, 0);
  // Most stops cut a write short: there were many more writes than blocks.
  EXPECT_GT(stops, 100);
  if (writes >= 0) {
    EXPECT_GT(writes, static_cast<long>(want.out.size() / (64 * 1024)) + 100);
  }
}

// The messages of a run as standard error receives them: a socket that
// keeps write boundaries gives one record for every write.
std::vector<std::string> records(int fd) {
  std::vector<std::string> got;
  std::vector<char> buf(1 << 16);
  for (ssize_t n; (n = recv(fd, buf.data(), buf.size(), 0)) > 0;)
    got.emplace_back(buf.data(), static_cast<size_t>(n));
  return got;
}

// Runs the tool on operands with a socket as its standard error; got is
// set to the records it received.
ToolResult runWithMessageSocket(std::vector<std::string> operands, ToolOptions opts,
                                std::vector<std::string>& got) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    ADD_FAILURE() << "no socket pair";
    return {};
  }
  opts.stderrFd = fds[1];
  opts.whileRunning = [&](pid_t) {
    close(fds[1]);
    got = records(fds[0]);
  };
  ToolResult r = runTambril(std::move(operands), opts);
  close(fds[0]);
  return r;
}

// Every message, also one built of many parts such as a warning with an
// escaped name, goes out in one write of its own, so that messages of
// programs sharing a terminal or a log don't interleave inside a line.
TEST_F(Streams, EachMessageInOneWrite) {
  std::string listing = dir.write("f.sym", "_a 1\n_x\x1b[31m\\y\x01z\n_b 2\n_c zz\n");
  std::string sub = dir.path() + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string missing = dir.path() + "/missing";
  std::vector<std::string> got;
  ToolOptions noStdout;
  noStdout.closeStdout = true;
  ToolResult r = runWithMessageSocket({missing, listing, sub}, noStdout, got);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Couldn't open file " + missing + "\n",
                     "No address for symbol _x\\x1b[31m\\x5cy\\x01z in file " + listing + "\n",
                     ref::noAddressWarning("_c", listing),
                     "Couldn't read file " + sub + "\n",
                     "Couldn't write to standard output\n",
                     totalLine(2),
                 }));

  r = runWithMessageSocket({}, {}, got);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(got, (std::vector<std::string>{"TAMBRIL v" TAMBRIL_VERSION
                                           " - Object cross linker tool for 68HC11\n"
                                           "\nUsage:\n"
                                           "\ttambril <file1> <file2> ... <fileN>\n"}));
}

}  // namespace
