#include "out_buf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

// A commit may keep fewer bytes than were reserved, down to one; the next
// reserve goes on right after them, and one for the whole buffer hands on
// the bytes kept before it first. (The tool's entries are 12 bytes and
// more.) On the heap, where a write past its end is caught.
TEST(OutBuf, KeepsWhatEachCommitKeeps) {
  MemSink sink;
  auto out = std::make_unique<OutBuf>(sink);
  std::string want;
  for (size_t n : {size_t{1}, OutBuf::kSize, OutBuf::kSize, size_t{2}, size_t{12}, OutBuf::kSize}) {
    char* p = out->reserve(n);
    std::memset(p, 'x', n);  // all the room asked for is there
    p[0] = static_cast<char>('a' + want.size());
    out->commit(p + 1);
    want += p[0];
  }
  EXPECT_TRUE(out->flush());
  EXPECT_EQ(sink.text, want);
}

// Nothing to hand on is no failure, also to a sink that fails every write.
TEST(OutBuf, EmptyFlushToAFailingSinkSucceeds) {
  MemSink sink;
  sink.broken = true;
  OutBuf out(sink);
  EXPECT_TRUE(out.flush());
  EXPECT_TRUE(out.flush());
  EXPECT_FALSE(out.failed());
}

}  // namespace
