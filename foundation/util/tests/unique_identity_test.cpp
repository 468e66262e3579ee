// Identities drawn from the system's random source: never twice, never a number an earlier
// version counted out, each bit as often set as not (no counter, no clock alone); written as
// 16 hexadecimal digits and read back from any case, nothing else taken.
#include "foundation/util/unique_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_set>

TEST(UniqueIdentity, NeverGivenTwiceNeverACountersNumberAndEveryBitDrawn) {
    constexpr int kDraws = 20000;
    std::unordered_set<std::uint64_t> given;
    int set[64] = {0};
    for (int i = 0; i < kDraws; ++i) {
        const std::uint64_t id = NewUniqueIdentity();
        ASSERT_GE(id, std::uint64_t(1) << 32) << i;
        ASSERT_TRUE(given.insert(id).second) << "given twice at draw " << i;
        for (int b = 0; b < 64; ++b) set[b] += int((id >> b) & 1);
    }
    // A counter or a clock would leave the high bits fixed and the low ones marching; random
    // bits are each set in about half the draws (within 5.6 standard deviations of half).
    for (int b = 0; b < 64; ++b) {
        EXPECT_GT(set[b], kDraws / 2 - 400) << "bit " << b;
        EXPECT_LT(set[b], kDraws / 2 + 400) << "bit " << b;
    }
}

TEST(UniqueIdentity, WrittenInSixteenHexadecimalDigitsAndReadBackFromAnyCase) {
    for (const std::uint64_t id : {std::uint64_t(1), std::uint64_t(0xFFFFFFFFull), std::uint64_t(0x0123456789abcdefull),
                                   ~std::uint64_t(0), NewUniqueIdentity()}) {
        const std::string text = IdentityText(id);
        ASSERT_EQ(text.size(), 16u) << text;
        std::uint64_t read = 0;
        ASSERT_TRUE(ReadIdentityText(text.c_str(), text.size(), &read)) << text;
        EXPECT_EQ(read, id);
    }
    std::uint64_t read = 0;
    EXPECT_TRUE(ReadIdentityText("AbCdEf", 6, &read));
    EXPECT_EQ(read, 0xabcdefull);
    for (const char* bad : {"", "12345678901234567", "12g4", "-1", "0x10", " 10", "10 "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ReadIdentityText(bad, std::strlen(bad), &read));
    }
}
