#include "out_buf.h"

#include <gtest/gtest.h>

#include <string>

#include "mem_io.h"

namespace {

TEST(OutBuf, WritesEverythingInLargeBlocks) {
  MemSink sink;
  OutBuf out(sink);
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    std::string part = "part " + std::to_string(i) + "\n";
    out.append(part);
    want += part;
  }
  std::string huge(OutBuf::kSize * 2 + 3, 'h');
  out.append(huge);
  want += huge;
  out.append("end\n");
  want += "end\n";
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(sink.text, want);
  EXPECT_LT(sink.writes, want.size() / (OutBuf::kSize / 2));
}

TEST(OutBuf, RemembersAFailedWrite) {
  MemSink sink;
  OutBuf out(sink);
  out.append("kept\n");
  EXPECT_TRUE(out.flush());
  sink.broken = true;
  out.append(std::string(OutBuf::kSize, 'x'));
  out.append("y");  // forces a flush into the broken sink
  EXPECT_TRUE(out.failed());
  sink.broken = false;
  out.append("z");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(sink.text, "kept\n");
}

}  // namespace
