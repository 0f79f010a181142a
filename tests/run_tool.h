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
};

struct ToolOptions {
  std::string cwd;  // empty: the test's own
  std::string stdinPath = "/dev/null";
  std::string stdoutPath;          // empty: captured into out
  unsigned long stackLimitKb = 0;  // 0: the test's own
  // Called with the running program's process id; the program is waited
  // for once it returns.
  std::function<void(pid_t)> whileRunning;
};

// argv[0] is the program's path.
ToolResult runTool(const std::vector<std::string>& argv, const ToolOptions& opts = {});

// A fresh folder, removed again with the object.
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
// passes in (in a cross build the emulator and its options, then the
// tool's binary), then the operands.
std::vector<std::string> tambrilCommand(std::vector<std::string> operands);

#endif  // TAMBRIL_TESTS_RUN_TOOL_H_
