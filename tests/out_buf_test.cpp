#include "out_buf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mem_io.h"

namespace {

void append(OutBuf& out, std::string_view s) {
  char* p = out.reserve(s.size());
  std::memcpy(p, s.data(), s.size());
  out.commit(p + s.size());
}

TEST(OutBuf, WritesEverythingInLargeBlocks) {
  MemSink sink;
  OutBuf out(sink);
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    std::string part = "part " + std::to_string(i) + "\n";
    append(out, part);
    want += part;
  }
  std::string full(OutBuf::kSize, 'h');
  append(out, full);
  want += full;
  append(out, "end\n");
  want += "end\n";
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(sink.text, want);
  EXPECT_LT(sink.writes, want.size() / (OutBuf::kSize / 2));
}

TEST(OutBuf, RemembersAFailedWrite) {
  MemSink sink;
  OutBuf out(sink);
  append(out, "kept\n");
  EXPECT_TRUE(out.flush());
  sink.broken = true;
  append(out, std::string(OutBuf::kSize, 'x'));
  append(out, "y");  // forces a flush into the broken sink
  EXPECT_TRUE(out.failed());
  sink.broken = false;
  append(out, "z");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(sink.text, "kept\n");
}

}  // namespace
