// The helper that starts programs for the tests can't run away: a program
// that loops or writes without end is stopped and fails its test, and a
// failed test leaves no scratch folder behind.
#include "run_tool.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

ToolResult result;  // what the helper returned inside the failure checks below

TEST(RunTool, KillsAProgramThatRunsTooLong) {
  EXPECT_NONFATAL_FAILURE(
      {
        ToolOptions opts;
        opts.timeLimit = 0.5;
        result = runTool({"/bin/sh", "-c", "while :; do :; done"}, opts);
      },
      "/bin/sh was still running after 0.5 s and was killed");
  EXPECT_EQ(result.status, 128 + 9);
}

TEST(RunTool, StopsAProgramThatWritesTooMuch) {
  EXPECT_NONFATAL_FAILURE(
      {
        ToolOptions opts;
        opts.outputLimit = 1 << 20;
        result = runTool({"/usr/bin/yes"}, opts);
      },
      "/usr/bin/yes wrote more than 1048576 bytes to a file and was stopped");
  EXPECT_LE(result.out.size(), 1u << 20);
}

std::string scratch;

TEST(RunTool, AFailedTestLeavesNoScratchFolder) {
  EXPECT_FATAL_FAILURE(
      {
        ScratchDir dir;
        scratch = dir.path();
        std::string locked = dir.path() + "/locked";
        ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
        dir.write("locked/a.sym", "_a 1\n");
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        FAIL() << "the test failed";
      },
      "the test failed");
  ASSERT_FALSE(scratch.empty());
  EXPECT_FALSE(std::filesystem::exists(scratch)) << scratch;
}

}  // namespace
