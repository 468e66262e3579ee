/*
 * Exercises channel sets from creation to release: keys placed by frame, values read between them,
 * tangents, frame helpers and path lookup. Keys hold x = frame - 1, so a test that sets frame 10
 * expects a key at x 9. The SettingKeys and Values tables build a fresh set for each row, so no
 * key or cursor carries over. The counters of CountingMemory and the window hooks are shared by
 * the whole process, so a test that changes them sets its own start state and puts the hooks or
 * the failure limit back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_notify.h"
#include "model/channel/channel_set.h"
#include "model/channel/path.h"
#include "model/channel/tests/channel_fixtures.h"

namespace {

using KeyList = std::vector<std::pair<float, float>>;

// Owns one pool set for the length of a scope, so a test left early by a failed ASSERT still frees
// it. Pass it by reference: a copy would free the same set again.
struct SetHolder {
    ChannelSet* set;
    explicit SetHolder(short count, const float* defaults = nullptr)
        : set(NewChannelSet(String("test"), count, 1, defaults)) {}
    ~SetHolder() { FreeChannelSet(&set, ChannelPoolFree); }
};

TEST(ChannelSet, NewSetAndRelease) {
    const float defaults[3] = {1, 2, 3};
    ChannelSet* set = NewChannelSet(String("Camera"), 3, 2, defaults);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->type, kChannelSetType);
    EXPECT_EQ(set->kind, 2);
    EXPECT_EQ(set->count, 3);
    EXPECT_STREQ(set->name.c_str(), "Camera");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(set->view[i], -1);
    EXPECT_EQ(set->viewLong, 0);
    EXPECT_EQ(set->viewRange[0], 0);
    EXPECT_EQ(set->viewRange[1], 5.0f);
    EXPECT_EQ(set->viewRange[2], -1.0f);
    EXPECT_EQ(set->viewRange[3], 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(set->channels[i].flags, CHANNEL_SHOWN);
        EXPECT_EQ(set->channels[i].first, nullptr);
    }
    // Counts of 256 and -1 give null, not a set cut down to fit.
    EXPECT_EQ(NewChannelSet(String("x"), 256, 1, nullptr), nullptr);
    EXPECT_EQ(NewChannelSet(String("x"), -1, 1, nullptr), nullptr);

    // Only a set of type 2 is freed on release; the holder is cleared either way.
    set->type = 1;
    // The refused release hands the set back unfreed, which is why its type can be restored and
    // the same memory released for real below.
    ChannelSet* holder = set;
    EXPECT_EQ(ReleaseChannelSet(&holder, ChannelPoolFree), set);
    EXPECT_EQ(holder, nullptr);
    set->type = kChannelSetType;
    holder = set;
    EXPECT_EQ(ReleaseChannelSet(&holder, ChannelPoolFree), nullptr);
    EXPECT_EQ(holder, nullptr);
    EXPECT_FALSE(FreeChannelSet(&holder, ChannelPoolFree));
}

TEST(ChannelSet, FreeingASetFreesItsTargetAndKeys) {
    CountingMemory::Live() = 0;
    ChannelSet* set = NewChannelSetWith(String("figure"), 2, 1, nullptr, CountingMemory::Alloc, CountingMemory::Free);
    // set takes over the target: the single free below must return the blocks of both sets and
    // their keys.
    set->target = NewChannelSetWith(String("CHARACTER TARGET"), 1, 3, GetDefaultChannelValues(),
                                    CountingMemory::Alloc, CountingMemory::Free);
    ASSERT_EQ(SetChannelKeyWithAlloc(set, 1, 5, 2, CountingMemory::Alloc, CountingMemory::Free), 1);
    ASSERT_EQ(SetChannelKeyWithAlloc(set->target, 0, 3, 2, CountingMemory::Alloc, CountingMemory::Free), 1);
    // Shows that the blocks went through the counter; without this the final 0 could mean that
    // nothing was counted.
    EXPECT_GT(CountingMemory::Live(), 0);
    EXPECT_TRUE(FreeChannelSet(&set, CountingMemory::Free));
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(CountingMemory::Live(), 0);
}

struct SetKeyCase {
    const char* name;
    KeyList before;
    float frame;
    float value;
    int result;
    KeyList after;
};

TEST(ChannelKeys, SettingKeys) {
    // Frame 10.4 is x 9.4 and counts as frame 10, so it takes over the key at x 9; 1.3 on an empty
    // channel meets no key to replace and stays at x 0.3. The row writes 1.3f - 1.0f because that
    // float differs from 0.3f and the lists are compared exactly.
    const SetKeyCase cases[] = {
        {"first key at frame 10 adds the default at frame 1", {}, 10, 7, 1, {{0, 2.5f}, {9, 7}}},
        {"first key at frame 5", {}, 5, 7, 1, {{0, 2.5f}, {4, 7}}},
        {"first key at frame 1 is the only key", {}, 1, 7, 1, {{0, 7}}},
        {"a fractional frame keeps its x", {}, 1.3f, 7, 1, {{0, 2.5f}, {1.3f - 1.0f, 7}}},
        {"frame 10.4 replaces the key at x 9", {{0, 1}, {9, 2}}, 10.4f, 5, 1, {{0, 1}, {9, 5}}},
        {"frame 4.4 replaces x 3.0 and keeps its x", {{0, 1}, {3, 2}, {8, 3}}, 4.4f, 5, 1,
         {{0, 1}, {3, 5}, {8, 3}}},
        {"between two keys", {{0, 1}, {9, 2}}, 5, 4, 1, {{0, 1}, {4, 4}, {9, 2}}},
        {"after the last key", {{0, 1}, {9, 2}}, 20, 4, 1, {{0, 1}, {9, 2}, {19, 4}}},
        {"before a first key that was moved on", {{2, 1}, {9, 2}}, 1, 4, 1, {{0, 4}, {2, 1}, {9, 2}}},
        {"frame below 1 refused", {{0, 1}}, 0.4f, 4, 0, {{0, 1}}},
        {"frame 0 refused on an empty channel", {}, 0, 4, 0, {}},
        {"frame above 32767 refused", {{0, 1}}, 32768.5f, 4, 0, {{0, 1}}},
        {"NaN frame refused", {{0, 1}}, NAN, 4, 0, {{0, 1}}},
        {"the last frame", {{0, 1}}, 32767, 4, 1, {{0, 1}, {32766, 4}}},
    };
    const float defaults[1] = {2.5f};
    for (const SetKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetHolder h(1, defaults);
        std::vector<KeySpec> keys;
        for (auto& k : c.before) keys.push_back({k.first, k.second, true});
        if (!keys.empty()) FillChannel(h.set, 0, keys);
        EXPECT_EQ(SetChannelKey(h.set, 0, c.frame, c.value), c.result);
        EXPECT_EQ(Keys(h.set->channels[0]), c.after);
        // Keys() walks next links alone, so the back links are checked here: a key inserted in the
        // middle has to be hooked in on both sides.
        for (const ControlPoint* k = h.set->channels[0].first; k && k->next; k = k->next)
            EXPECT_EQ(k->next->prev, k);
    }
}

TEST(ChannelKeys, CursorFollowsTheLastKeySetAndKeysStayInOrder) {
    SetHolder h(2);
    EXPECT_EQ(SetChannelKey(h.set, 2, 5, 1), 0);   // index out of range
    EXPECT_EQ(SetChannelKey(h.set, -1, 5, 1), 0);
    // Frame 20 comes first and brings the default key at x 0 with it; the second 12 replaces the
    // first one's value. Six calls thus leave six keys.
    for (float frame : {20.0f, 5.0f, 12.0f, 30.0f, 2.0f, 12.0f}) {
        ControlPoint* key = nullptr;
        ASSERT_EQ(SetChannelKeyGetKey(h.set, 1, frame, frame * 10, &key), 1);
        EXPECT_EQ(h.set->channels[1].cursor, key);
        EXPECT_EQ(key->vectors[0], frame - 1);
    }
    EXPECT_EQ(Keys(h.set->channels[1]),
              (KeyList{{0, 0}, {1, 20}, {4, 50}, {11, 120}, {19, 200}, {29, 300}}));
    // Serial numbers are unique and rising in the order keys were made.
    const ControlPoint* k = h.set->channels[1].first;
    // The key at x 1 is skipped: frame 2 was set after frame 5, so its number is higher than that
    // of the key following it.
    EXPECT_LT(k->number, k->next->next->number);
    // A new key copies its predecessor's smooth flag; the caller-memory variant starts peaked.
    EXPECT_TRUE(h.set->channels[1].first->next->flags & CP_SMOOTH);
    ASSERT_EQ(SetChannelKeyWithAlloc(h.set, 0, 3, 1, ChannelPoolAlloc, ChannelPoolFree), 1);
    EXPECT_EQ(h.set->channels[0].first->next->flags, 0);
}

TEST(ChannelKeys, FailedAllocationKeepsTheDefaultKey) {
    const float defaults[1] = {2.5f};
    CountingMemory::Live() = 0;
    // The set is made before the limit is armed, so its own blocks do not use up the two
    // allocations.
    ChannelSet* set = NewChannelSetWith(String("x"), 1, 1, defaults, CountingMemory::Alloc, CountingMemory::Free);
    CountingMemory::FailAfter() = 2;  // the default key and its block, then nothing
    // The call reports 0 but does not undo its first step: the channel goes from no keys to the
    // default key at x 0.
    EXPECT_EQ(SetChannelKeyWithAlloc(set, 0, 10, 7, CountingMemory::Alloc, CountingMemory::Free), 0);
    // The limit is static; left at 0 it would fail the counted allocations of later tests.
    CountingMemory::FailAfter() = -1;
    EXPECT_EQ(Keys(set->channels[0]), (KeyList{{0, 2.5f}}));
    FreeChannelSet(&set, CountingMemory::Free);
    EXPECT_EQ(CountingMemory::Live(), 0);
}

// A set about to be freed is named to the Channel windows first, with its keys still there
// (a window showing it closes then); its target goes the same way.
TEST(ChannelKeys, AFreedSetIsAnnouncedWhileItsKeysAreThere) {
    struct Seen {
        ChannelSet* set;
        float value;
    };
    static std::vector<Seen> seen;
    seen.clear();
    ChannelWindowHooks hooks;
    // Reading the value inside the hook is the proof of order: frame 3 gives 7.5 while the key
    // exists, but the default once the keys are gone.
    hooks.releasing = [](ChannelSet* set) { seen.push_back({set, GetChannelValue(set, 0, 3)}); };
    const ChannelWindowHooks previous = SetChannelWindowHooks(hooks);
    ChannelSet* set = NewChannelSet(String("Light"), 1, 4, nullptr);
    ChannelSet* target = NewChannelSet(String("Light Target"), 1, 3, nullptr);
    ASSERT_TRUE(set && target);
    set->target = target;
    ASSERT_EQ(SetChannelKey(set, 0, 3, 7.5f), 1);
    ASSERT_EQ(SetChannelKey(target, 0, 3, 2.5f), 1);
    ChannelSet* holder = set;
    FreeChannelSet(&holder, ChannelPoolFree);
    // The hooks are global and go back before the size check, which leaves the test when it fails.
    SetChannelWindowHooks(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].set, set);
    EXPECT_EQ(seen[0].value, 7.5f);
    EXPECT_EQ(seen[1].set, target);
    EXPECT_EQ(seen[1].value, 2.5f);
}

TEST(ChannelKeys, ChangesNotifyTheChannelWindowsOfTheSet) {
    static std::vector<ChannelSet*> refreshed;
    refreshed.clear();
    static ChannelSet* shown[2];
    ChannelWindowHooks hooks;
    // Two windows show the set, a third shows another set: the walk asks all three.
    hooks.forEachChannelWindow = [](ChannelSet* set) {
        // The windows are the bare numbers 1 to 3 cast to pointers, usable because the hook below
        // casts them back and does not follow them. UpdateChannelWindowFor returns 1 for window 3
        // too, though it has nothing to refresh.
        for (int w = 0; w < 3; ++w) EXPECT_EQ(UpdateChannelWindowFor(reinterpret_cast<Window*>(w + 1), set), 1);
    };
    hooks.refreshIfShowing = [](Window* window, ChannelSet* set) {
        const std::intptr_t w = reinterpret_cast<std::intptr_t>(window);
        if ((w == 1 || w == 2) && shown[w - 1] == set) refreshed.push_back(set);
    };
    const ChannelWindowHooks previous = SetChannelWindowHooks(hooks);
    SetHolder a(1), b(1);
    shown[0] = shown[1] = a.set;
    SetChannelKey(a.set, 0, 3, 1);
    EXPECT_EQ(refreshed.size(), 2u);
    SetChannelKey(b.set, 0, 3, 1);
    EXPECT_EQ(refreshed.size(), 2u);
    SetChannelKey(a.set, 0, 3, 2);  // a replaced value notifies too
    EXPECT_EQ(refreshed.size(), 4u);
    // Restored before a and b go out of scope, so freeing them runs under the previous hooks.
    SetChannelWindowHooks(previous);
}

struct EvalCase {
    const char* name;
    std::vector<KeySpec> keys;
    float frame;
    float expected;
    float tolerance;
};

TEST(ChannelEval, Values) {
    const float defaults[1] = {2.5f};
    // Frame 6 is x 5, halfway up from 0 to 20, which gives 10; frame 18.5 is x 17.5, so 20 * (20 -
    // 17.5) / 10 = 5.
    const std::vector<KeySpec> peaked = {{0, 0, false}, {10, 20, false}, {20, 0, false}};
    const std::vector<KeySpec> smooth = {{0, 0, true}, {10, 20, true}, {20, 0, true}, {30, 5, true}};
    const EvalCase cases[] = {
        {"no keys: the default", {}, 7, 2.5f, 0},
        {"exactly on a key", smooth, 11, 20, 0},
        {"frame 1 with the first key later", {{4, 9, true}, {10, 1, true}}, 1, 9, 0},
        {"before the first key", {{4, 9, true}, {10, 1, true}}, 2, 9, 0},
        {"after the last key", smooth, 40, 5, 0},
        {"peaked keys: a straight line", peaked, 6, 10, 1e-4f},
        {"peaked keys: a straight line down", peaked, 18.5f, 5, 1e-4f},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetHolder h(1, defaults);
        if (!c.keys.empty()) FillChannel(h.set, 0, c.keys);
        // Neither valid answer is -1, so a call that failed to write keyed would show.
        std::int32_t keyed = -1;
        EXPECT_NEAR(GetChannelValueKeyed(h.set, 0, c.frame, &keyed), c.expected, c.tolerance);
        EXPECT_EQ(keyed, c.keys.empty() ? 0 : 1);
        EXPECT_EQ(GetChannelValueKeyed(h.set, 1, c.frame, &keyed), 0.0f);  // out of range
        EXPECT_EQ(keyed, 0);
    }
}

// Value of the Bezier segment A -> B of keys at x, found by bisection in double.
double BezierValueAt(const ControlPoint* a, const ControlPoint* b, double x) {
    // Inner control points lie a third of a tangent from their key. Tangents run from the next key
    // towards the previous one, hence the minus at a and the plus at b: an inTangent x of -6 at x
    // 4 puts the point at x 6.
    const double px[4] = {a->vectors[0], a->vectors[0] - a->inTangent[0] / 3.0, b->vectors[0] + b->outTangent[0] / 3.0,
                          b->vectors[0]};
    const double py[4] = {a->vectors[1], a->vectors[1] - a->inTangent[1] / 3.0, b->vectors[1] + b->outTangent[1] / 3.0,
                          b->vectors[1]};
    auto at = [](const double* p, double t) {
        const double u = 1 - t;
        return u * u * u * p[0] + 3 * t * u * u * p[1] + 3 * t * t * u * p[2] + t * t * t * p[3];
    };
    // Needs x to rise with t and to lie between the two keys. Each pass keeps the half that
    // contains x; after 60 halvings the interval is about 1e-18 wide.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (at(px, mid) < x ? lo : hi) = mid;
    }
    return at(py, lo);
}

TEST(ChannelEval, FollowsTheKeyCurve) {
    SetHolder h(1);
    FillChannel(h.set, 0, {{0, 0, true}, {10, 20, true}, {20, 0, false}, {30, 5, true}, {32, -40, true}});
    h.set->channels[0].first->next->gammaOut = 20;
    // FillChannel computed the tangents before gammaOut was set, so the angle takes effect with
    // this second update.
    UpdateChannelTangents(h.set, 0);
    for (const ControlPoint* a = h.set->channels[0].first; a->next; a = a->next) {
        const ControlPoint* b = a->next;
        // Eight forward-difference samples joined by straight lines: close to the curve.
        const double span = std::fabs(b->vectors[1] - a->vectors[1]) + std::fabs(a->inTangent[1]) / 3 +
                            std::fabs(b->outTangent[1]) / 3;
        // The keys sit on whole x, so starting at 0.25 and stepping by 0.5 misses them and tests
        // the curve between. A span of 20 allows an error of 0.02 * 20 + 0.05 = 0.45.
        for (float x = a->vectors[0] + 0.25f; x < b->vectors[0]; x += 0.5f)
            EXPECT_NEAR(GetChannelValue(h.set, 0, x + 1), BezierValueAt(a, b, x), 0.02 * span + 0.05)
                << x;
    }
    // Between peaked keys: the straight line.
    SetHolder p(1);
    FillChannel(p.set, 0, {{0, 0, false}, {8, 16, false}});
    for (float x = 0.5f; x < 8; x += 0.5f) EXPECT_NEAR(GetChannelValue(p.set, 0, x + 1), 2 * x, 1e-4f);
}

TEST(ChannelEval, SameValuesInAnyOrder) {
    SetHolder h(1);
    std::vector<KeySpec> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back({i * 7.0f + (i % 3), std::sin(i * 1.3f) * 50, i % 4 != 1});
    FillChannel(h.set, 0, keys);
    h.set->channels[0].first->next->next->gammaIn = 30;  // a shaped key too
    UpdateChannelTangents(h.set, 0);
    std::vector<float> frames;
    // From before the first frame to beyond the last key at frame 80, so both ends are in the
    // comparison.
    for (float f = 0.5f; f < 95; f += 0.75f) frames.push_back(f);
    std::vector<float> ascending;
    for (float f : frames) ascending.push_back(GetChannelValue(h.set, 0, f));
    // Exact equality: a value may not depend on which frame was asked for before it.
    auto check = [&](std::vector<std::size_t> order) {
        for (std::size_t i : order) EXPECT_EQ(GetChannelValue(h.set, 0, frames[i]), ascending[i]) << frames[i];
    };
    std::vector<std::size_t> order(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::reverse(order.begin(), order.end());
    check(order);
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    check(order);
    // The smooth curve passes through every key.
    for (const KeySpec& k : keys) EXPECT_EQ(GetChannelValue(h.set, 0, k.x + 1), k.y);
}

TEST(ChannelEval, KeyTangentRules) {
    SetHolder h(1);
    FillChannel(h.set, 0, {{0, 0, true}, {4, 10, true}, {10, 4, true}, {12, 4, true}, {14, 4, true}});
    // k1 is (4, 10) between (0, 0) and (10, 4), so the chord to the previous key is (-10, -4).
    // inTangent serves the side of the next key, 6 of the 10 frames, and gets (-6, -2.4);
    // outTangent x gets the other 4 tenths, -4.
    const ControlPoint* k1 = h.set->channels[0].first->next;
    // A smooth inner key shares the chord next -> previous by frame distance.
    EXPECT_FLOAT_EQ(k1->inTangent[0], -10 * 6.0f / 10);
    EXPECT_FLOAT_EQ(k1->inTangent[1], -4 * 6.0f / 10);
    EXPECT_FLOAT_EQ(k1->outTangent[0], -10 * 4.0f / 10);
    // A key on a straight line through its neighbours: alpha and gamma within +-90 change nothing.
    ControlPoint* flat = h.set->channels[0].first->next->next->next;
    std::vector<float> before;
    for (float f = 10; f <= 15; f += 0.5f) before.push_back(GetChannelValue(h.set, 0, f));
    flat->gammaIn = 60;
    flat->alphaOut = -45;
    UpdateKeyTangents(flat);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(GetChannelValue(h.set, 0, 10 + 0.5f * i), before[i]);
    // At a peak, gamma bends the tangent within the graph; alpha only shortens it.
    ControlPoint* peak = h.set->channels[0].first->next;
    const Vec3 plain = peak->In();
    peak->alphaIn = 30;
    UpdateKeyTangents(peak);
    const Vec3 tilted = peak->In();
    EXPECT_LT(std::fabs(tilted.x), std::fabs(plain.x));
    // Equal slope with a smaller x means the tangent kept its direction and lost length.
    EXPECT_NEAR(tilted.y / tilted.x, plain.y / plain.x, 1e-5);
    peak->alphaIn = 0;
    peak->gammaIn = 30;
    UpdateKeyTangents(peak);
    EXPECT_GT(std::fabs(peak->In().y / peak->In().x - plain.y / plain.x), 0.1);
    // Neighbours at the same frame give zero tangents.
    SetHolder z(1);
    // Both neighbours of the middle key lie at x 3, so the chord is 0 frames wide and sharing it
    // by distance would divide by 0.
    FillChannel(z.set, 0, {{3, 0, true}, {3.5f, 1, true}, {3, 2, true}});
    EXPECT_EQ(z.set->channels[0].first->next->In(), Vec3());
}

TEST(ChannelFrames, Helpers) {
    float x = 2.5f;
    RoundToFrame(&x);
    EXPECT_EQ(x, 3);
    x = -0.5f;
    RoundToFrame(&x);
    EXPECT_EQ(x, 0);

    SetHolder h(2);
    FillChannel(h.set, 0, {{0, 0, true}, {5, 1, true}, {9, 2, true}});
    FillChannel(h.set, 1, {{0, 0, true}, {7, 1, true}});
    ControlPoint* mid = h.set->channels[0].first->next;
    struct Case {
        float x;
        float keep, snap;
    };
    // mid may move between keys at x 0 and 9. Kept apart by a hundredth, -2 becomes 0.01 and 8.999
    // becomes 8.99; snapped, they become 1 and 8, the nearest whole x not taken by a neighbour.
    for (const Case c : {Case{5.3f, 5.3f, 5}, Case{-2, 0.01f, 1}, Case{8.999f, 8.99f, 8}, Case{0.5f, 0.5f, 1}}) {
        mid->vectors[0] = c.x;
        KeepKeyAfterPrevious(mid);
        EXPECT_FLOAT_EQ(mid->vectors[0], c.keep) << c.x;
        mid->vectors[0] = c.x;
        SnapKeyToFrame(mid);
        EXPECT_FLOAT_EQ(mid->vectors[0], c.snap) << c.x;
    }
    mid->vectors[0] = 5;
    ControlPoint* first = h.set->channels[0].first;
    first->vectors[0] = 3;
    SnapKeyToFrame(first);
    EXPECT_EQ(first->vectors[0], 0);
    KeepKeyAfterPrevious(nullptr);
    SnapKeyToFrame(nullptr);

    EXPECT_TRUE(HasKeyAtFrame(h.set, 0, 6));
    EXPECT_FALSE(HasKeyAtFrame(h.set, 0, 7));
    EXPECT_FALSE(HasKeyAtFrame(h.set, 2, 1));
    // The search spans the channels: after frame 6 comes 8, from x 7 on channel 1, before channel
    // 0's 10. With no later key the given frame comes back.
    EXPECT_EQ(NextKeyFrame(h.set, 1), 6);
    EXPECT_EQ(NextKeyFrame(h.set, 6), 8);
    EXPECT_EQ(NextKeyFrame(h.set, 10), 10);
    SetHolder empty(3);
    EXPECT_EQ(NextKeyFrame(empty.set, 4.5f), 4.5f);
}

TEST(ChannelPaths, FoundByExactNameOnly) {
    Path paths[3] = {};
    paths[0].name = "path1";
    paths[1].name = "Path2";
    paths[2].name = "path2";
    paths[0].next = &paths[1];
    paths[1].next = &paths[2];
    // "Path2" stands earlier in the list, so a search that ignored case would return the wrong one
    // here.
    EXPECT_EQ(FindPathByName(String("path2"), paths), &paths[2]);
    EXPECT_EQ(FindPathByName(String("Path2"), paths), &paths[1]);
    EXPECT_EQ(FindPathByName(String("PATH1"), paths), nullptr);
    EXPECT_EQ(FindPathByName(String("path"), paths), nullptr);
    EXPECT_EQ(FindPathByName(String("path10"), paths), nullptr);
    EXPECT_EQ(FindPathByName(String("path1"), nullptr), nullptr);
}

}  // namespace
