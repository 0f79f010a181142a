// The command that starts the tool under test, which the build passes in:
// the binary, behind its emulator or its loader in a cross build.
#include <string>
#include <utility>
#include <vector>

#include "run_tool.h"

std::vector<std::string> tambrilCommand(std::vector<std::string> operands) {
  std::vector<std::string> argv{TAMBRIL_COMMAND};
  argv.insert(argv.end(), operands.begin(), operands.end());
  return argv;
}

bool toolIsItsOwnProcess() { return TAMBRIL_TOOL_OWN_PROCESS; }

ToolResult runTambril(std::vector<std::string> operands, const ToolOptions& opts) {
  return runTool(tambrilCommand(std::move(operands)), opts);
}
