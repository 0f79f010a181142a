// The POSIX host's input file through its own interface: a handle opened
// again, closed twice or destroyed gives back the descriptor it holds and
// no other, so that any number of operands can be read one after another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tool_adapter.h"

namespace {

std::string tempFile(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + "tambril-host-" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The lowest descriptor number free, which the next open gets.
int lowestFree() {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

TEST(InputFile, ReopenedAndDestroyedHandlesGiveTheirDescriptorBack) {
  const std::string a = tempFile("a", "first\n"), b = tempFile("b", "second\n");
  const int free = lowestFree();
  {
    tool::InputFile f;
    ASSERT_TRUE(f.open(a));
    ASSERT_TRUE(f.open(b));  // a is closed first
    EXPECT_EQ(f.readAll(), "second\n");
    ASSERT_TRUE(f.open(a));
    EXPECT_EQ(f.readAll(), "first\n");
    EXPECT_FALSE(f.open("/no/such/file"));  // a is closed, and nothing is open
    EXPECT_EQ(lowestFree(), free);
    ASSERT_TRUE(f.open(b));
  }
  EXPECT_EQ(lowestFree(), free) << "the destroyed handle kept a descriptor";

  // A handle closed twice, or destroyed after its close, leaves alone the
  // descriptor that now has the number it had, and standard input, whose
  // number a handle that forgot its own would hold (where standard input is
  // closed, that is the number the other descriptor gets).
  const bool stdinOpen = fcntl(0, F_GETFD) != -1;
  int other = -1;
  {
    tool::InputFile f;
    ASSERT_TRUE(f.open(a));
    f.close();
    other = open(b.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(other, free);
    f.close();
  }
  EXPECT_NE(fcntl(other, F_GETFD), -1) << "a closed handle closed another's descriptor";
  EXPECT_EQ(fcntl(0, F_GETFD) != -1, stdinOpen) << "a closed handle closed standard input";
  close(other);
  unlink(a.c_str());
  unlink(b.c_str());
}

// The set-up is once in a process: a second call would find the rule the
// first one set in place of the one the tool was started with, and a
// build with assertions stops there. Two calls stop whatever ran before in
// this process (after an earlier call, the first of them does), so the
// test holds in any order; that one call passes, every run of the tool's
// own binary in a build with assertions shows.
TEST(SetUpDeathTest, ASecondCallStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "this build drops assertions";
#else
  EXPECT_DEATH(tool::setUpTimes(2), "Assertion `firstOne\\(\\)' failed");
#endif
}

}  // namespace
