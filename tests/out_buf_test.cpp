// The output buffer through its own interface.
#include <gtest/gtest.h>

#include <string>

#include "tool_adapter.h"

namespace {

TEST(OutBuf, WritesEverythingInLargeBlocks) {
  tool::Output out;
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    std::string part = "part " + std::to_string(i) + "\n";
    out.append(part);
    want += part;
  }
  std::string full(tool::kOutBlock, 'h');
  out.append(full);
  want += full;
  out.append("end\n");
  want += "end\n";
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.taken(), want);
  EXPECT_LT(out.writes(), want.size() / (tool::kOutBlock / 2));
}

TEST(OutBuf, RemembersAFailedWrite) {
  tool::Output out;
  out.append("kept\n");
  EXPECT_TRUE(out.flush());
  out.breakSink(true);
  out.append(std::string(tool::kOutBlock, 'x'));
  size_t writes = out.writes();
  out.append("y");  // forces a flush into the broken sink
  EXPECT_EQ(out.writes(), writes + 1);
  out.breakSink(false);
  out.append("z");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.taken(), "kept\n");
}

// A commit may keep fewer bytes than were reserved, down to one; the next
// reserve goes on right after them, and one for the whole buffer hands on
// the bytes kept before it first. (The tool's entries are 12 bytes and
// more.)
TEST(OutBuf, KeepsWhatEachCommitKeeps) {
  tool::Output out;
  std::string want;
  for (size_t n :
       {size_t{1}, tool::kOutBlock, tool::kOutBlock, size_t{2}, size_t{12}, tool::kOutBlock}) {
    char kept = static_cast<char>('a' + want.size());
    out.reserveAndKeepOne(n, kept);
    want += kept;
  }
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.taken(), want);
}

// Nothing to hand on is no failure, also to a sink that fails every write.
TEST(OutBuf, EmptyFlushToAFailingSinkSucceeds) {
  tool::Output out;
  out.breakSink(true);
  EXPECT_TRUE(out.flush());
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.writes(), 0u);
  out.breakSink(false);
  out.append("kept\n");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.taken(), "kept\n");
}

}  // namespace
