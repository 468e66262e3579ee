// The guarded pool blocks' checking mode (Windows only): a use after the free, or past the
// end, ends the process at once with a report that names where the block was freed.
#include "foundation/util/guarded_blocks.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/util/memory_pool.h"

#if defined(_WIN32)

namespace {

void ReadAfterTheFree() {
    BlockPool pool;
    char* p = static_cast<char*>(pool.Alloc(40));
    pool.Free(p);
    volatile char c = p[3];
    (void)c;
}

void WritePastTheEnd() {
    BlockPool pool;
    char* p = static_cast<char*>(pool.Alloc(40));
    p[48] = 1;  // the block holds 48 bytes: the next byte is the page after it
}

void FreeTwice() {
    BlockPool pool;
    void* p = pool.Alloc(40);
    pool.Free(p);
    ClearPoolError();
    pool.Free(p);
    // The second free changes nothing and is flagged, as without the mode.
    std::exit(PoolErrorOccurred() ? 7 : 0);
}

TEST(GuardedBlocksDeathTest, AUseAfterTheFreeOrPastTheEndFaultsWhereItHappens) {
    // Each case runs in a child process, which reads the switch as it starts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    _putenv("KX_GUARDED_BLOCKS=1");
    EXPECT_EXIT(ReadAfterTheFree(), ::testing::ExitedWithCode(3),
                "read of \\w+ at kx_util_tests.exe\\+0x\\w+\\s+in a block freed at: kx_util_tests.exe\\+0x");
    EXPECT_EXIT(WritePastTheEnd(), ::testing::ExitedWithCode(3),
                "write of \\w+ at kx_util_tests.exe\\+0x\\w+\\s+past the end of a live block");
    EXPECT_EXIT(FreeTwice(), ::testing::ExitedWithCode(7), "freed and no live block\\s+now at: kx_util_tests.exe\\+0x\\w+");
    _putenv("KX_GUARDED_BLOCKS=");
}

}  // namespace

#endif
