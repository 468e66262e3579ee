/*
 * Key reduction is tested by filling two channels from the same keys, reducing one and comparing
 * the curves at whole frames. Reduced does this in its constructor and keeps the key counts and
 * the largest difference, which the first three tests judge. The last two work on a channel set
 * directly: one compares the chain ReduceKeyChain returns with the keys still in the channel, the
 * other makes memory run out during the reduction and expects the channel unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/channel/tests/channel_fixtures.h"

namespace {

constexpr float kPi = 3.14159265f;

struct Reduced {
    ChannelSet* original;
    ChannelSet* reduced;
    int keysBefore = 0;
    int keysAfter = 0;
    float worst = 0;
    Reduced(const std::vector<KeySpec>& keys, float tolerance) {
        original = NewChannelSet(String("original"), 1, 18, nullptr);
        reduced = NewChannelSet(String("reduced"), 1, 18, nullptr);
        FillChannel(original, 0, keys);
        FillChannel(reduced, 0, keys);
        ReduceKeys(reduced, 0, tolerance, ChannelPoolFree);
        keysBefore = CountSplinePoints(original->channels[0].first).count;
        keysAfter = CountSplinePoints(reduced->channels[0].first).count;
        // Tangents as a reader would compute them: the reduced curve must survive a save.
        UpdateChannelTangents(reduced, 0);
        // The key list must not be empty. Frames run from 1 to one more than the last x, so 240
        // samples, at x 0 to 239, are compared at frames 1 to 240.
        const float last = keys.back().x + 1;
        for (float frame = 1; frame <= last; frame += 1) {
            const float e = std::fabs(GetChannelValue(reduced, 0, frame) - GetChannelValue(original, 0, frame));
            worst = std::max(worst, e);
        }
    }
    // Both sets belong to this struct, so key pointers a test takes from them hold only while the
    // object lives.
    ~Reduced() {
        FreeChannelSet(&original, ChannelPoolFree);
        FreeChannelSet(&reduced, ChannelPoolFree);
    }
};

std::vector<KeySpec> Sampled(int frames, const std::function<float(int)>& f) {
    std::vector<KeySpec> keys;
    for (int i = 0; i < frames; ++i) keys.push_back({static_cast<float>(i), f(i), true});
    return keys;
}

TEST(KeyReduction, ReducedCurveStaysWithinTolerance) {
    struct Case {
        const char* name;
        std::vector<KeySpec> keys;
        float tolerance;
        int atMost;  // keys kept at most
    };
    // The limits on kept keys make a reducer that drops too little fail: the ramp must go from 200
    // keys to 3 or fewer. The noise may keep all of its 120, so there the tolerance is the real
    // check. Its values run from -6 to 6; i = 7 gives 55433 % 13 - 6 = -5.
    const Case cases[] = {
        // Rotation-matrix-like values: all within +-1.
        {"cosine within +-1", Sampled(240, [](int i) { return std::cos(i * 0.05f); }), 0.02f, 60},
        {"sine of two waves within +-1",
         Sampled(300, [](int i) { return 0.6f * std::sin(i * 0.07f) + 0.3f * std::sin(i * 0.31f); }), 0.01f, 200},
        {"large values", Sampled(400, [](int i) { return 5000 * std::sin(i * 0.02f) + 40000; }), 10, 80},
        {"a step", Sampled(100, [](int i) { return i < 50 ? 0.0f : 100.0f; }), 1, 20},
        {"noise", Sampled(120, [](int i) { return static_cast<float>((i * 7919) % 13) - 6; }), 2, 120},
        {"a straight ramp", Sampled(200, [](int i) { return i * 0.5f; }), 0.1f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reduced r(c.keys, c.tolerance);
        EXPECT_LE(r.worst, c.tolerance);
        EXPECT_LE(r.keysAfter, c.atMost);
        EXPECT_GE(r.keysAfter, 2);
        for (const ControlPoint* k = r.reduced->channels[0].first; k; k = k->next)
            EXPECT_FALSE(k->flags & kTurningKeyFlag);
    }
}

std::vector<float> KeyFrames(const Channel& ch) {
    std::vector<float> xs;
    for (const ControlPoint* k = ch.first; k; k = k->next) xs.push_back(k->vectors[0]);
    return xs;
}

TEST(KeyReduction, SmallValuesReduceLikeLargeOnes) {
    // Values within +-1 (a rotation matrix element) keep their turning points just as the
    // same curve scaled by 1000 does with a tolerance scaled alike.
    auto wave = [](float scale) {
        return Sampled(200, [scale](int i) { return scale * 0.3f * std::sin(i * kPi / 20); });
    };
    Reduced small(wave(1), 0.4f);
    Reduced large(wave(1000), 400);
    EXPECT_EQ(KeyFrames(small.reduced->channels[0]), KeyFrames(large.reduced->channels[0]));
    // A straight line between the end keys would miss this wave by about 0.34 at most, inside the
    // 0.4 allowed, so the error check alone would accept two keys.
    EXPECT_GT(small.keysAfter, 2);
    EXPECT_LE(small.worst, 0.4f);
}

TEST(KeyReduction, SmallChainsAndConstants) {
    {
        Reduced constant(Sampled(30, [](int) { return 4.0f; }), 0);
        EXPECT_EQ(constant.keysAfter, 2);
        EXPECT_EQ(constant.worst, 0);
    }
    {
        // Three keys: the copy starts with the first and ends with the last.
        Reduced three({{0, 0, true}, {5, 10, true}, {10, 0, true}}, 1);
        const ControlPoint* first = three.reduced->channels[0].first;
        EXPECT_EQ(first->vectors[0], 0);
        const ControlPoint* last = first;
        while (last->next) last = last->next;
        EXPECT_EQ(last->vectors[0], 10);
        // Without the key at 5 the curve would lie flat at 0 and miss the peak by 10, far beyond
        // the tolerance of 1.
        EXPECT_LE(three.worst, 1);
        EXPECT_EQ(three.keysAfter, 3);  // the peak is needed
    }
    {
        Reduced two({{0, 0, true}, {5, 10, true}}, 1);  // fewer than three keys: left alone
        EXPECT_EQ(two.keysAfter, 2);
    }
}

TEST(KeyReduction, ReducingBuildsANewChainBesideTheOld) {
    ChannelSet* set = NewChannelSet(String("x"), 1, 18, nullptr);
    FillChannel(set, 0, Sampled(50, [](int i) { return std::sin(i * 0.3f); }));
    std::vector<std::pair<float, float>> before = Keys(set->channels[0]);
    ControlPoint* chain = ReduceKeyChain(&set->channels[0], 0.1f);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(Keys(set->channels[0]), before);
    // With no key shared between the chains, each can be freed on its own. The new one was not put
    // into the set, so freeing the set would not release it.
    for (const ControlPoint* k = chain; k; k = k->next)
        for (const ControlPoint* o = set->channels[0].first; o; o = o->next) EXPECT_NE(k, o);
    FreeChannelKeys(chain, ChannelPoolFree);
    FreeChannelSet(&set, ChannelPoolFree);
}

TEST(KeyReduction, RunningOutOfMemoryLeavesTheOldKeys) {
    ChannelSet* set = NewChannelSet(String("x"), 1, 18, nullptr);
    FillChannel(set, 0, Sampled(5000, [](int i) { return 40 * std::sin(i * 0.2f); }));
    const std::vector<std::pair<float, float>> before = Keys(set->channels[0]);
    const long long total = GetCountedTotal();
    const long long limit = GetMemoryLimit();
    // Only 1000 more than the present total may be used, too little for the keys this tight
    // tolerance keeps out of 5000.
    SetMemoryLimit(total + 1000);
    const bool done = RunWithMemoryRecovery([&] { ReduceKeys(set, 0, 0.01f, ChannelPoolFree); });
    // Put back before the checks, because later tests would otherwise run under the lowered limit.
    SetMemoryLimit(limit);
    EXPECT_FALSE(done);
    EXPECT_EQ(Keys(set->channels[0]), before);
    EXPECT_EQ(GetCountedTotal(), total);  // every block of the half-made chain went back
    FreeChannelSet(&set, ChannelPoolFree);
}

}  // namespace
