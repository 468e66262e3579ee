// Region queries of the render scene against small hand-made patches: a crossing counts
// only inside the other surface, the other surface's edges through the querying one count
// too, directions point to the asking body's side with the depth it is in by, and a figure
// given as the root answers for itself alone.
#include "render/region_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/render_scene.h"
#include "render/tests/render_fixtures.h"

namespace {

std::vector<SurfacePiece> PiecesOf(std::initializer_list<const Patch*> patches) {
    std::vector<SurfacePiece> pieces;
    for (const Patch* p : patches) AppendPatchPieces(*p, &pieces);
    return pieces;
}

// An upright quadrilateral in the plane y = y0 from x0 to x1, from z = -1 to z = 2: its
// pieces' upright lines (x0, the middle, x1) cross z = 0 between z = -1 and z = 0.5.
PatchFixture Upright(float x0, float x1, float y0) {
    return PatchFixture::Quad(Vec3(x0, y0, -1), Vec3(x1, y0, -1), Vec3(x1, y0, 2), Vec3(x0, y0, 2));
}

// A three-sided floor: its box covers the square 0..10, the patch only the half below the
// diagonal from (0, 0) to (10, 10).
TEST(RegionQuery, ACrossingOfThePlaneCountsOnlyInsideTheOtherSurface) {
    PatchFixture floor = PatchFixture::Quad(Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 10, 0), Vec3(0, 0, 0));
    TestScene other;
    other.AddPatches({&floor.patch});
    ASSERT_EQ(BuildRenderScene(other.figure, nullptr, nullptr), 0);
    struct Case {
        const char* name;
        float x0, x1, y;
        std::size_t entries;
    } const cases[] = {
        {"inside the floor's box, beside the floor", 1, 3, 8, 0},
        {"over the floor", 5.5f, 7, 2, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PatchFixture wall = Upright(k.x0, k.x1, k.y);
        const std::vector<OverlapEntry> entries =
            CollectOverlappingSurface(GetRenderSceneRoot(), PiecesOf({&wall.patch}), nullptr);
        ASSERT_EQ(entries.size(), k.entries);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].owner, other.figure);
            EXPECT_NEAR(entries[i].point.y, k.y, 1e-5);
            EXPECT_NEAR(entries[i].point.z, 0, 1e-5);
        }
    }
}

// The same crossings seen from above and from below the floor, with and without the floor's
// reversed flag: the asking body's side wins over the flag, and the depth is the distance of
// the crossing edge's end on the far side.
TEST(RegionQuery, DirectionsPointToTheAskingBodysSideWithTheDepthItIsIn) {
    struct Case {
        const char* name;
        bool reversed;
        bool withCentre;
        Vec3 centre;
        float dz, depth;
    } const cases[] = {
        {"the floor's own normal, turned round", false, false, Vec3(), -1, 0.5f},
        {"the floor's own normal, reversed", true, false, Vec3(), 1, 1},
        {"a body above", false, true, Vec3(1, 0, 5), 1, 1},
        {"a body above, the floor reversed", true, true, Vec3(1, 0, 5), 1, 1},
        {"a body below", true, true, Vec3(1, 0, -5), -1, 0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PatchFixture floor = PatchFixture::Flat(Vec3(-5, -5, 0), 10);
        if (k.reversed) floor.patch.flags |= PATCH_REVERSED;
        TestScene other;
        other.AddPatches({&floor.patch});
        ASSERT_EQ(BuildRenderScene(other.figure, nullptr, nullptr), 0);
        PatchFixture wall = Upright(0, 2, 0);
        const std::vector<OverlapEntry> entries = CollectOverlappingSurface(
            GetRenderSceneRoot(), PiecesOf({&wall.patch}), nullptr, k.withCentre ? &k.centre : nullptr);
        ASSERT_EQ(entries.size(), 3u);
        for (const OverlapEntry& e : entries) {
            EXPECT_NEAR(e.direction.z, k.dz, 1e-5);
            EXPECT_NEAR(e.depth, k.depth, 1e-5);
        }
    }
}

// A plate asks, a small upright quadrilateral pierces it: the plate's edges miss the
// quadrilateral, but the quadrilateral's upright lines cross the plate. The plate's body
// lies under it, so it leaves downward, by the length of the lines inside its body.
TEST(RegionQuery, TheOtherSurfacesEdgesThroughTheAskingOneAreContactsToo) {
    PatchFixture spike = Upright(1, 1.5f, 2);
    TestScene other;
    other.AddPatches({&spike.patch});
    ASSERT_EQ(BuildRenderScene(other.figure, nullptr, nullptr), 0);
    PatchFixture plate = PatchFixture::Flat(Vec3(-5, -5, 0), 10);
    const Vec3 below(0, 0, -3);
    const std::vector<OverlapEntry> entries =
        CollectOverlappingSurface(GetRenderSceneRoot(), PiecesOf({&plate.patch}), nullptr, &below);
    ASSERT_EQ(entries.size(), 3u);
    const float xs[3] = {1, 1.25f, 1.5f};
    for (const float x : xs) {
        bool found = false;
        for (const OverlapEntry& e : entries) {
            if (std::fabs(e.point.x - x) > 1e-5f) continue;
            found = true;
            EXPECT_NEAR(e.point.y, 2, 1e-5);
            EXPECT_NEAR(e.point.z, 0, 1e-5);
            EXPECT_NEAR(e.direction.z, -1, 1e-5);
            EXPECT_NEAR(e.depth, 1, 1e-5);  // from z = 0 down to the lines' ends at z = -1
        }
        EXPECT_TRUE(found) << x;
    }
}

// Two figures with a floor each: from the scene's root both answer, each entry owned by its
// figure; from one figure as the root only that one; the asking figure never answers.
TEST(RegionQuery, AFigureAsTheRootAnswersForItselfAlone) {
    PatchFixture floorB = PatchFixture::Flat(Vec3(-5, -5, 0), 10);
    PatchFixture floorC = PatchFixture::Flat(Vec3(-5, -5, 0.25f), 10);
    TestScene b, c;
    b.AddPatches({&floorB.patch});
    c.AddPatches({&floorC.patch});
    b.figure->nextFigure = c.figure;
    ASSERT_EQ(BuildRenderScene(b.figure, nullptr, nullptr), 0);
    PatchFixture wall = Upright(0, 2, 0);
    const std::vector<SurfacePiece> pieces = PiecesOf({&wall.patch});
    const std::vector<OverlapEntry> all = CollectOverlappingSurface(GetRenderSceneRoot(), pieces, nullptr);
    EXPECT_EQ(all.size(), 6u);
    int ofB = 0, ofC = 0;
    for (const OverlapEntry& e : all) (e.owner == b.figure ? ofB : ofC) += 1;
    EXPECT_EQ(ofB, 3);
    EXPECT_EQ(ofC, 3);
    for (SceneFigure* root : {b.figure, c.figure}) {
        const std::vector<OverlapEntry> one = CollectOverlappingSurface(root, pieces, nullptr);
        ASSERT_EQ(one.size(), 3u);
        for (const OverlapEntry& e : one) EXPECT_EQ(e.owner, root);
    }
    const std::vector<OverlapEntry> notB = CollectOverlappingSurface(GetRenderSceneRoot(), pieces, b.figure);
    ASSERT_EQ(notB.size(), 3u);
    for (const OverlapEntry& e : notB) EXPECT_EQ(e.owner, c.figure);
    EXPECT_TRUE(CollectOverlappingSurface(b.figure, pieces, b.figure).empty());
    b.figure->nextFigure = nullptr;
    FreeRenderScene();
}

}  // namespace
