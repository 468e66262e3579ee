// Normal alignment: which way a neighbour runs a shared side, how a region takes its
// orientation from its seed (turned by the user or not), regions apart from each other,
// and the indexed run against sweeps of the plain propagation.
#include "model/patch/align_normals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A patch array from corner id lists (a three-sided patch repeats its first corner).
void AddPatch(PatchArray* patches, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
              std::uint16_t flags = 0) {
    Patch* p = patches->Append();
    ASSERT_NE(nullptr, p);
    const std::uint32_t ids[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) p->cornerIds[i] = ids[i];
    p->flags = flags;
}

bool Reversed(const PatchArray& patches, int i) { return (patches[i].flags & PATCH_REVERSED) != 0; }

TEST(PatchEdgeDirection, AStepOfTheLoopTheOtherWayOrNone) {
    PatchArray patches;
    AddPatch(&patches, 1, 2, 3, 4);
    AddPatch(&patches, 5, 6, 7, 5);  // three-sided: 5 -> 6 -> 7 -> 5
    const struct {
        int patch;
        std::uint32_t a, b;
        int expected;
    } cases[] = {
        {0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 1, -1},  // the loop's own steps
        {0, 2, 1, 1},  {0, 1, 4, 1},                                  // run the other way
        {0, 1, 3, 0},  {0, 1, 9, 0},                                  // a diagonal, a stranger
        {1, 7, 5, -1}, {1, 5, 7, 1},  {1, 6, 7, -1}, {1, 5, 5, 0},   // the closing side of a triangle
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, PatchEdgeDirection(patches[c.patch], c.a, c.b)) << c.patch << ": " << c.a << "->" << c.b;
}

TEST(AlignPatchOrientation, ANeighbourRunningTheSharedSideTheSameWayIsTurned) {
    // Two quads side by side sharing the side 2-3. The first runs 2 -> 3; the second runs
    // it 2 -> 3 as well (same way: turned), or 3 -> 2 (opposite: kept).
    for (bool same : {true, false}) {
        PatchArray patches;
        AddPatch(&patches, 1, 2, 3, 4);
        if (same) {
            AddPatch(&patches, 2, 3, 6, 5);
        } else {
            AddPatch(&patches, 3, 2, 5, 6);
        }
        EXPECT_TRUE(AlignPatchOrientation(patches, nullptr));
        EXPECT_FALSE(Reversed(patches, 0));
        EXPECT_EQ(same, Reversed(patches, 1)) << same;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(PATCH_ALIGN_DONE, patches[i].flags & (PATCH_ALIGN_DONE | PATCH_ALIGN_QUEUED));
    }
}

TEST(AlignPatchOrientation, AUserTurnedSeedTurnsItsWholeRegionAndOtherRegionsSeedThemselves) {
    // A strip of three quads, every one running its shared sides the opposite way to its
    // neighbour (consistent already), then a lone quad apart, then a pair.
    for (bool turned : {false, true}) {
        PatchArray patches;
        AddPatch(&patches, 1, 2, 3, 4, turned ? PATCH_USER_REVERSED : 0);
        AddPatch(&patches, 4, 3, 6, 5);
        AddPatch(&patches, 5, 6, 8, 7);
        AddPatch(&patches, 20, 21, 22, 23);
        AddPatch(&patches, 30, 31, 32, 33, PATCH_USER_REVERSED);  // lowest of its pair: seeds it
        AddPatch(&patches, 31, 30, 35, 34);
        EXPECT_TRUE(AlignPatchOrientation(patches, nullptr));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(turned, Reversed(patches, i)) << i;
        EXPECT_FALSE(Reversed(patches, 3));
        EXPECT_TRUE(Reversed(patches, 4));
        EXPECT_TRUE(Reversed(patches, 5));
    }
}

TEST(AlignPatchOrientation, StoppedBetweenRegionsItCarriesOnWhereItStopped) {
    PatchArray patches;
    AddPatch(&patches, 1, 2, 3, 4);
    AddPatch(&patches, 2, 3, 6, 5);
    AddPatch(&patches, 10, 11, 12, 13);
    AddPatch(&patches, 11, 12, 15, 14);
    int asked = 0;
    EXPECT_FALSE(AlignPatchOrientation(patches, [&] { return ++asked == 1; }));
    EXPECT_TRUE(patches[0].flags & PATCH_ALIGN_DONE);
    EXPECT_TRUE(patches[1].flags & PATCH_ALIGN_DONE);
    EXPECT_FALSE(patches[2].flags & (PATCH_ALIGN_DONE | PATCH_ALIGN_QUEUED));
    EXPECT_TRUE(AlignPatchOrientation(patches, [&] { return false; }));
    EXPECT_TRUE(Reversed(patches, 1));
    EXPECT_FALSE(Reversed(patches, 2));
    EXPECT_TRUE(Reversed(patches, 3));
}

// The plain run: seeds and sweeps over PropagatePatchOrientation.
void SweepRun(PatchArray& patches) {
    for (;;) {
        int seed = -1;
        for (int i = 0; i < patches.Count() && seed < 0; ++i)
            if (!(patches[i].flags & PATCH_ALIGN_DONE)) seed = i;
        if (seed < 0) return;
        patches[seed].flags |= PATCH_ALIGN_QUEUED;
        if (patches[seed].flags & PATCH_USER_REVERSED) patches[seed].flags |= PATCH_REVERSED;
        for (bool found = true; found;) {
            found = false;
            for (int i = 0; i < patches.Count(); ++i) {
                if (!(patches[i].flags & PATCH_ALIGN_QUEUED)) continue;
                found = true;
                PropagatePatchOrientation(patches, i);
                patches[i].flags = static_cast<std::uint16_t>((patches[i].flags | PATCH_ALIGN_DONE) & ~PATCH_ALIGN_QUEUED);
            }
        }
    }
}

TEST(AlignPatchOrientation, TheIndexedRunMarksWhatSweepsOfThePropagationMark) {
    // Random meshes of quads and triangles over a small set of corners, so sides are shared
    // by two, three or more patches, in either direction, and orientations conflict.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        PatchArray indexed, swept;
        const int count = 1 + static_cast<int>(random() % 40);
        const std::uint32_t corners = 4 + random() % 30;
        for (int i = 0; i < count; ++i) {
            std::uint32_t k[4];
            for (std::uint32_t& c : k) c = 1 + random() % corners;
            if (random() % 3 == 0) k[3] = k[0];
            const std::uint16_t flags = random() % 7 == 0 ? PATCH_USER_REVERSED : 0;
            AddPatch(&indexed, k[0], k[1], k[2], k[3], flags);
            AddPatch(&swept, k[0], k[1], k[2], k[3], flags);
        }
        ASSERT_TRUE(AlignPatchOrientation(indexed, nullptr));
        SweepRun(swept);
        for (int i = 0; i < count; ++i) ASSERT_EQ(swept[i].flags, indexed[i].flags) << "round " << round << " patch " << i;
    }
}

}  // namespace
