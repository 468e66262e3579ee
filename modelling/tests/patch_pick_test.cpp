// The patch under a pixel: the surfaces of a segment's patches projected into a view, the
// nearest one that covers the pixel.
#include "modelling/patch_pick.h"

#include <gtest/gtest.h>

#include "model/patch/patch_finder.h"
#include "model/patch/tests/model_builder.h"

namespace {

TEST(PatchPick, NearestPatchUnderTheOffsetIsPicked) {
    // Four patches 10 wide in the z = 0 plane, and one patch in front of the first at z = 5.
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3, 10.0f);
    b.AddSpline({Vec3(0, 0, 5), Vec3(10, 0, 5), Vec3(10, 10, 5)});
    b.AddSpline({Vec3(0, 0, 5), Vec3(0, 10, 5), Vec3(10, 10, 5)});
    b.AttachCoincident();
    PatchArray patches;
    int count = 0;
    ASSERT_EQ(FindPatches(b.List(), nullptr, &patches, &count, 1), 1);
    ASSERT_EQ(count, 5);
    // Front view, two pixels a unit, the depth toward the viewer being z.
    const PickProjection front = [](const Vec3& p, float* x, float* y, float* depth) {
        *x = p.x * 2;
        *y = p.y * 2;
        *depth = p.z;
        return true;
    };
    auto patchAt = [&](float x, float y) { return PatchAtOffset(patches, count, front, x, y); };
    const int nearFront = patchAt(10, 10);
    ASSERT_GE(nearFront, 0);
    EXPECT_EQ(patches[nearFront].cornerPos[0][2], 5.0f);
    // Each of the other places lies on one lattice patch of its own.
    const int a = patchAt(30, 10), c = patchAt(10, 30), d = patchAt(30, 30);
    EXPECT_GE(a, 0);
    EXPECT_GE(c, 0);
    EXPECT_GE(d, 0);
    EXPECT_NE(a, c);
    EXPECT_NE(c, d);
    EXPECT_NE(a, d);
    EXPECT_EQ(patches[a].cornerPos[0][2], 0.0f);
    // Off the model, and behind the viewer: nothing.
    EXPECT_EQ(patchAt(50, 10), -1);
    const PickProjection hidden = [](const Vec3&, float*, float*, float*) { return false; };
    EXPECT_EQ(PatchAtOffset(patches, count, hidden, 10, 10), -1);

    // The raster of a whole view, centred at (100, 80), names at every pixel the patch the
    // single pick finds there.
    PatchPickRaster raster;
    raster.Build(patches, count, front, 100, 80, 60, 20, 160, 110);
    int covered = 0;
    for (int y = 20; y <= 110; ++y) {
        for (int x = 60; x <= 160; ++x) {
            const int n = raster.PatchAt(x, y);
            EXPECT_EQ(PatchAtOffset(patches, count, front, static_cast<float>(x - 100), static_cast<float>(80 - y)) + 1,
                      n)
                << x << "," << y;
            covered += n > 0;
        }
    }
    // The lattice fills 40 x 40 pixels up and right of the centre.
    EXPECT_GE(covered, 40 * 40);
    EXPECT_LE(covered, 42 * 42);
    EXPECT_EQ(0, raster.PatchAt(59, 70));
    EXPECT_EQ(0, raster.PatchAt(100, 111));
}

}  // namespace
