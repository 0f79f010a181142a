// The memory the tests and the fuzz target make their readers in, on its
// own: it keeps the pattern whatever is made in it, and an object read
// after it is gone is reported.
#include <gtest/gtest.h>

#include <cstring>

#include "tool_adapter.h"

namespace {

// A type whose default constructor is not its own: value-initialising it
// would zero its bytes before the constructor runs.
struct Defaulted {
  Defaulted() = default;
  unsigned char bytes[256];
};

TEST(UnwrittenMemory, ATypeWithADefaultedConstructorKeepsThePattern) {
  for (int round = 0; round < 2; ++round) {  // a new block, then the one kept
    tool::UnwrittenPtr<Defaulted> made = tool::makeUnwritten<Defaulted>();
    // Memcheck counts the bytes as unwritten; this test reads them on
    // purpose.
    VALGRIND_MAKE_MEM_DEFINED(made.get(), sizeof(Defaulted));
    unsigned char bytes[sizeof made->bytes];
    std::memcpy(bytes, made->bytes, sizeof bytes);
    for (unsigned char b : bytes) ASSERT_EQ(b, tool::kUnwrittenByte) << "round " << round;
  }
}

// The block of an object that is gone waits for the next one, poisoned, so
// that AddressSanitizer reports a read of it as it would a read of freed
// memory.
TEST(UnwrittenMemoryDeathTest, AnObjectReadAfterItIsGoneIsReported) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "this build has no AddressSanitizer to report it";
#else
  EXPECT_DEATH(
      {
        const Defaulted* gone = tool::makeUnwritten<Defaulted>().get();
        const volatile unsigned char b = gone->bytes[0];
        static_cast<void>(b);
      },
      "use-after-poison");
#endif
}

}  // namespace
