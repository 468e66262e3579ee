/*
 * Checks that size arithmetic goes bad once a result leaves the range 0 to 0xFFFFFFFF, whatever
 * the width of the build's size_t. The table does its sums while it is initialised, and the first
 * test then only queries the results. The second test holds good values against a caller's limit.
 */
#include "foundation/util/checked_size.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Products and sums as readers form them from a file's fields. Each that wraps in 32 bits
// (where the 32-bit program's size_t would give the small number in `wrapped`) is bad on
// every build; the ones just inside stay good with their exact value.
struct Case {
    const char* what;
    CheckedSize made;
    bool good;
    std::uint64_t value;  // when good
};

// For example, 46614 x 30713 is 1431655782 and fits, but times 3 it is 4294967346, which is 2^32 +
// 50. Badness sticks: a later factor of zero or an added 1 does not make a value good again.
const Case kCases[] = {
    {"a polygon mesh of 1300 x 3303821 (4 in 32 bits)", CheckedSize(1300) * 3303821, false, 0},
    {"a polygon mesh of 1431655766 x 3 (2 in 32 bits)", CheckedSize(1431655766L) * 3, false, 0},
    {"an AVI frame of 46614 x 30713 x 3 bytes (50 in 32 bits)", CheckedSize(46614) * 30713 * 3, false, 0},
    {"its pixels alone", CheckedSize(46614) * 30713, true, 1431655782u},
    {"Targa developer items 119304648 x 36 (32 in 32 bits)", CheckedSize(119304648u) * 36, false, 0},
    {"65536 x 65536 (0 in 32 bits)", CheckedSize(65536) * 65536, false, 0},
    {"65536 x 65535, just inside", CheckedSize(65536) * 65535, true, 4294901760u},
    {"the largest quantity", CheckedSize(0xFFFFFFFFu) * 1, true, 0xFFFFFFFFu},
    {"one past it by a sum (0 in 32 bits)", CheckedSize(0xFFFFFFFFu) + 1, false, 0},
    {"an offset and a count just inside", CheckedSize(0xFFFFFF00u) + 255, true, 0xFFFFFFFFu},
    {"a block offset past 4 GB and its header", CheckedSize(std::uint64_t(1) << 32) + 24, false, 0},
    {"a count of zero times a wrapped product", CheckedSize(0) * (CheckedSize(65536) * 65536), false, 0},
    {"a negative count", CheckedSize(-1) * 36, false, 0},
    {"the most negative int, as a DXF corner number gives it", CheckedSize(INT32_MIN) + 1, false, 0},
    {"a 64-bit field past 4 GB", CheckedSize(std::int64_t(5000000000)), false, 0},
    {"nothing", CheckedSize(0) * 36 + 0, true, 0},
};

TEST(CheckedSize, ProductsAndSumsThatWrapIn32BitsAreBadOnEveryBuild) {
    for (const Case& c : kCases) {
        EXPECT_EQ(c.made.Good(), c.good) << c.what;
        if (c.good) {
            EXPECT_EQ(c.made.Value(), c.value) << c.what;
            EXPECT_EQ(c.made.Size(), static_cast<std::size_t>(c.value)) << c.what;
        } else {
            EXPECT_EQ(c.made.Size(), 0u) << c.what;
            // The limit is the largest 64-bit number, so only badness, not magnitude, can make
            // this false.
            EXPECT_FALSE(c.made.Within(~std::uint64_t(0))) << c.what;
        }
    }
}

TEST(CheckedSize, WithinHoldsAGoodValueToALimit) {
    const std::uint64_t limit = std::uint64_t(1) << 30;
    // 2^14 x 2^14 x 2^2 is exactly 2^30, so the limit itself is allowed.
    EXPECT_TRUE((CheckedSize(16384) * 16384 * 4).Within(limit));
    // 2^30 + 1 still fits in 32 bits, so the limit alone refuses it.
    EXPECT_FALSE((CheckedSize(16384) * 16384 * 4 + 1).Within(limit));
    EXPECT_TRUE(CheckedSize(0).Within(0));
}

}  // namespace
