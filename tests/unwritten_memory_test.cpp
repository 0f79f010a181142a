// The memory the tests and the fuzz target make their readers in, on its
// own: it keeps the pattern whatever is made in it, the block of the last
// object freed waits for the next one, and an object read while its block
// waits is reported.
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

// Of two objects freed, the second's block is the one the next is made in.
TEST(UnwrittenMemory, TheBlockOfTheLastObjectFreedIsKept) {
  tool::UnwrittenPtr<Defaulted> first = tool::makeUnwritten<Defaulted>();
  tool::UnwrittenPtr<Defaulted> second = tool::makeUnwritten<Defaulted>();
  const void* const secondBlock = second.get();
  first.reset();
  second.reset();
  EXPECT_EQ(tool::makeUnwritten<Defaulted>().get(), secondBlock);
}

// Under memcheck a waiting block may not be touched, so that a read of an
// object that is gone is reported as an invalid read; made in again, it
// holds nothing written. VALGRIND_GET_VBITS gives 3 where some byte may
// not be touched, else 1 and each byte's bits, set where unwritten.
TEST(UnwrittenMemory, AWaitingBlockIsOffLimitsToMemcheck) {
  if (!RUNNING_ON_VALGRIND) GTEST_SKIP() << "this run is not under valgrind's memcheck";
  unsigned char bits[sizeof(Defaulted)];
  const Defaulted* gone = tool::makeUnwritten<Defaulted>().get();
  EXPECT_EQ(VALGRIND_GET_VBITS(gone, bits, sizeof bits), 3u);
  tool::UnwrittenPtr<Defaulted> next = tool::makeUnwritten<Defaulted>();
  ASSERT_EQ(static_cast<const void*>(next.get()), static_cast<const void*>(gone));
  ASSERT_EQ(VALGRIND_GET_VBITS(next.get(), bits, sizeof bits), 1u);
  for (unsigned char b : bits) ASSERT_EQ(b, 0xff);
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
