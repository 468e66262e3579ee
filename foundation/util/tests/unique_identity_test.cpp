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

namespace {

// Sources that fail in the ways a system's may: no bytes at all, all zeros (a stub that says it
// filled the buffer), the same bits again and again. Each counts its calls; past a bound it
// gives random bits, so a draw that waits for the source to change ends, and says it waited.
long g_calls = 0;
constexpr long kPatience = 100000;
bool Patience(std::uint64_t* value) {
    if (++g_calls < kPatience) return false;
    *value = 0x9e3779b97f4a7c15ull * std::uint64_t(g_calls);
    return true;
}
bool GivesNothing(std::uint64_t* value) { return Patience(value); }
bool GivesZeros(std::uint64_t* value) {
    if (Patience(value)) return true;
    *value = 0;
    return true;
}
bool GivesTheSame(std::uint64_t* value) {
    if (Patience(value)) return true;
    *value = 0x0123456789abcdefull;
    return true;
}

}  // namespace

// The system's source failing, or broken: every identity is still one not given before in the
// run, never below 2^32, and each is had at once (one call of the source, not a wait for it to
// change). Before, a source giving zeros held the draw for ever, and one giving the same bits
// gave one identity to every copy (and a caller drawing until it had one no copy holds looped).
TEST(UniqueIdentity, ASourceThatFailsOrGivesTheSameBitsStillGivesEveryIdentityOnce) {
    const struct {
        const char* what;
        bool (*source)(std::uint64_t*);
    } sources[] = {{"gives nothing", GivesNothing}, {"gives zeros", GivesZeros}, {"gives the same bits", GivesTheSame}};
    for (const auto& s : sources) {
        SCOPED_TRACE(s.what);
        g_calls = 0;
        RandomSourceForTests(s.source);
        std::unordered_set<std::uint64_t> given;
        constexpr int kDraws = 2000;
        for (int i = 0; i < kDraws; ++i) {
            const std::uint64_t id = NewUniqueIdentity();
            ASSERT_GE(id, std::uint64_t(1) << 32) << i;
            ASSERT_TRUE(given.insert(id).second) << "given twice at draw " << i;
        }
        RandomSourceForTests(nullptr);
        EXPECT_LT(g_calls, 2 * kDraws) << "the draws waited for the source to change";
    }
    // The system's source is back.
    EXPECT_NE(NewUniqueIdentity(), NewUniqueIdentity());
}
