// The tool through its real binary on a listing past 2 GiB: a 32-bit
// host opens such a file only with large-file support, and reads every
// byte of it to the last entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "expected.h"
#include "run_tool.h"

namespace {

// The test makes its file with offsets past 2 GiB, as the tool reads it.
static_assert(sizeof(off_t) >= 8, "the tests are built without large-file support");

constexpr off_t kTwoGiB = off_t{1} << 31;

// Writes text at offset in the open file fd; bytes not written stay a
// hole, which takes no room on the disk and reads as NUL bytes.
void writeAt(int fd, off_t offset, const std::string& text) {
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), offset), static_cast<ssize_t>(text.size()));
}

// One symbol line at the start and one past 2 GiB, with 2 GiB of NUL bytes
// between them and no newline among those: their pieces begin with NUL and
// are skipped. The newline that ends the last of them starts the last
// symbol line on a piece of its own.
TEST(LargeFile, ReadsAListingPast2GiBToItsLastEntry) {
  ScratchDir dir;  // its destructor removes the file, whatever the test does
  const std::string path = dir.path() + "/large.sym";
  const std::string first = "_first   f800   (R )\n";
  const std::string last = "\n_last    0040   (R )\n";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_NO_FATAL_FAILURE(writeAt(fd, 0, first));
  ASSERT_NO_FATAL_FAILURE(writeAt(fd, kTwoGiB, last));
  ASSERT_EQ(close(fd), 0);

  ToolOptions slow;
  slow.timeLimit = 240;  // a watchdog only: the tool reads all 2 GiB
  ToolResult r = runTambril({path}, slow);
  EXPECT_EQ(r.out, orgEntry("f800", "_first") + orgEntry("0040", "_last"));
  EXPECT_EQ(r.err, totalLine(2));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
