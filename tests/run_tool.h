// Runs a program as a user would, with its standard streams in files, and a
// scratch folder for the listings a test gives it.
#ifndef TAMBRIL_TESTS_RUN_TOOL_H_
#define TAMBRIL_TESTS_RUN_TOOL_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ToolResult {
  int status;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  // The calls ToolOptions::strike made go wrong, a line each.
  std::string struck;
};

struct ToolOptions {
  std::string cwd;  // empty: the test's own
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;          // empty: captured into out
  unsigned long stackLimitKb = 0;  // 0: the test's own
  // Start it with standard input or standard output closed (<&-, >&-).
  bool closeStdin = false;
  bool closeStdout = false;
  // Above 0: its limit of open descriptors (ulimit -n).
  int maxOpenFiles = 0;
  // Descriptors the program gets as its standard output or error in place
  // of a file (-1: a file); the test keeps its own and reads the other end.
  int stdoutFd = -1;
  int stderrFd = -1;
  // A fault the kernel plays on the program's standard output, through a
  // system call filter (seccomp): every write() on descriptor 1 returns 0,
  // taking nothing, and its close() returns 0, leaving it open; or its
  // close() fails with EIO. See canFilterSystemCalls.
  enum class StdoutFault { kNone, kWriteTakesNothing, kCloseFails };
  StdoutFault stdoutFault = StdoutFault::kNone;
  // One call of the program's that goes wrong once, through a library
  // preloaded into it: "call fd nth how", as tests/strike_once.cpp says.
  // Empty: none. See canStrikeOnce.
  std::string strike;
  // Called with the running program's process id; the program is waited
  // for once it returns.
  std::function<void(pid_t)> whileRunning;
  // A program still running after timeLimit seconds is killed, and one
  // that writes a file past outputLimit bytes (its standard output and
  // error among them) is stopped there; either fails the test.
  double timeLimit = 60;
  long outputLimit = 64L << 20;
};

// argv[0] is the program's path. The program dies with the test.
ToolResult runTool(const std::vector<std::string>& argv, const ToolOptions& opts = {});

// Whether programs can be started here with the filter that plays a
// StdoutFault: Linux with seccomp, and the tests not under an emulator.
bool canFilterSystemCalls();

// Whether the tests have the library that plays ToolOptions::strike. It
// reaches a program started directly or through its loader, not one under
// an emulator.
bool canStrikeOnce();

// A fresh folder, removed again with the object, whatever the test left in
// it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file in the folder and returns its full path.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);

// The command line that starts the tool on operands: the words the build
// passes in (in a cross build the emulator or the target's loader and its
// options, then the tool's binary), then the operands.
std::vector<std::string> tambrilCommand(std::vector<std::string> operands);

// Whether tambrilCommand makes the tool a process of its own: the binary
// run directly, or through the target's loader, which runs inside the
// tool's process. Under an emulator the process is the emulator's: a
// library preloaded into it (ToolOptions::strike) or a system call filter
// (ToolOptions::stdoutFault) reaches the emulator, and the emulator needs
// descriptors of its own.
bool toolIsItsOwnProcess();

// Runs the tool on operands: runTool with tambrilCommand.
ToolResult runTambril(std::vector<std::string> operands, const ToolOptions& opts = {});

// Opens the FIFO at path for writing once a reader has opened it, waiting
// at most the given seconds for one; -1 if none came. The descriptor it
// returns blocks as a plain open's does.
int openFifoForWriting(const std::string& path, double seconds);

#endif  // TAMBRIL_TESTS_RUN_TOOL_H_
