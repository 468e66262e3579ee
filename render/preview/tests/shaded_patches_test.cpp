// Subdivision of a patch into final pieces: fixed detail, halving until straight, three-sided
// patches, and the leaf actions the pieces go to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "model/io/quad_source.h"
#include "render/light.h"
#include "render/preview/tests/preview_fixtures.h"
#include "render/preview/shaded_patches.h"

namespace {

class RecordingSink : public QuadSink {
public:
    std::vector<std::array<Vec3, 4>> quads;
    int refuseAt = -1;  // the call that is refused (0-based), -1 none
    int calls = 0;
    int AddQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) override {
        if (calls++ == refuseAt) return 0;
        quads.push_back({a, b, c, d});
        return 1;
    }
};

std::vector<std::array<Vec3, 4>> Pieces(const Patch& patch, int detail, float tolerance = 1) {
    RecordingSink sink;
    ShadedPatchTarget t;
    t.quads = &sink;
    t.detail = static_cast<std::int16_t>(detail);
    t.tolerance = tolerance;
    EXPECT_EQ(1, DrawShadedPatches(t, PieceOfPatch(patch, Transform()), kLeafDxfFace, nullptr));
    return sink.quads;
}

float Area(const std::array<Vec3, 4>& q) {
    Vec3 n = CrossProduct(q[2] - q[0], q[3] - q[1]);
    return 0.5f * std::sqrt(static_cast<float>(DotProduct(n, n)));
}

TEST(ShadedPatches, FixedDetailTilesTheSquareInTwoToTheDetailPieces) {
    const struct {
        int detail, pieces, grid;
    } cases[] = {{0, 1, 1}, {2, 4, 2}, {4, 16, 4}, {6, 64, 8}};
    PatchFixture square = PatchFixture::Quad(Vec3(0, 0, 0), Vec3(16, 0, 0), Vec3(16, 16, 0), Vec3(0, 16, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        auto pieces = Pieces(square.patch, c.detail);
        ASSERT_EQ(c.pieces, static_cast<int>(pieces.size()));
        EXPECT_EQ(c.pieces, FixedPieceCount(c.detail));
        // Every corner is a point of the regular grid, and the pieces cover the square once.
        float area = 0;
        std::set<std::pair<int, int>> corners;
        const float step = 16.0f / c.grid;
        for (const auto& q : pieces) {
            area += Area(q);
            for (const Vec3& p : q) {
                const float gx = p.x / step, gy = p.y / step;
                EXPECT_NEAR(gx, std::round(gx), 1e-4f);
                EXPECT_NEAR(gy, std::round(gy), 1e-4f);
                corners.insert({static_cast<int>(std::lround(gx)), static_cast<int>(std::lround(gy))});
            }
        }
        EXPECT_NEAR(256.0f, area, 1e-2f);
        EXPECT_EQ(static_cast<std::size_t>((c.grid + 1) * (c.grid + 1)), corners.size());
    }
}

TEST(ShadedPatches, AdaptiveHalvesOnlyWhatIsCurved) {
    PatchFixture flat = PatchFixture::Quad(Vec3(0, 0, 0), Vec3(40, 0, 0), Vec3(40, 30, 0), Vec3(0, 30, 0));
    EXPECT_EQ(1u, Pieces(flat.patch, kAdaptiveDetail).size());
    // A dome: the finer the tolerance, the more pieces, never past ten halvings.
    PatchFixture dome = PatchFixture::Dome(Vec3(), 40, 30);
    const std::size_t coarse = Pieces(dome.patch, kAdaptiveDetail, 0.2f).size();
    const std::size_t fine = Pieces(dome.patch, kAdaptiveDetail, 10.0f).size();
    const std::size_t finest = Pieces(dome.patch, kAdaptiveDetail, 1e6f).size();
    EXPECT_GT(coarse, 1u);
    EXPECT_GT(fine, coarse);
    EXPECT_LE(finest, 1024u);
    EXPECT_GE(finest, fine);
}

TEST(ShadedPatches, ThreeSidedPiecesKeepTheirApex) {
    std::vector<PatchFixture> sphere = preview_test::PatchSphere(50, 4, 6);
    const Patch& cap = sphere[0].patch;  // north cap: the pole is corners 1 and 4
    ASSERT_TRUE(cap.IsThreeSided());
    const Vec3 pole(0, 50, 0);
    for (int detail : {4, static_cast<int>(kAdaptiveDetail)}) {
        SCOPED_TRACE(detail);
        auto pieces = Pieces(cap, detail, 20);
        ASSERT_GT(pieces.size(), 1u);
        int atPole = 0;
        for (const auto& q : pieces) {
            const bool touches = q[0] == pole || q[1] == pole || q[2] == pole || q[3] == pole;
            if (!touches) continue;
            ++atPole;
            // Only as the collapsed side: corners 1 and 4 both.
            EXPECT_TRUE(q[0] == pole && q[3] == pole);
        }
        EXPECT_GT(atPole, 0);
    }
}

TEST(ShadedPatches, LeafActionsTakeTheFinalPieces) {
    PatchFixture dome = PatchFixture::Dome(Vec3(), 20, 8);
    // A refused quadrilateral stops the patch there.
    RecordingSink refusing;
    refusing.refuseAt = 2;
    ShadedPatchTarget t;
    t.quads = &refusing;
    t.detail = 4;
    EXPECT_EQ(0, DrawShadedPatches(t, PieceOfPatch(dome.patch, Transform()), kLeafObjQuad, nullptr));
    EXPECT_EQ(3, refusing.calls);
    // Without a sink an export leaf fails at once.
    t.quads = nullptr;
    EXPECT_EQ(0, DrawShadedPatches(t, PieceOfPatch(dome.patch, Transform()), kLeafDxfFace, nullptr));

    // The shadow-map leaf draws into the map: a box seen from its light covers tiles.
    BoxFixture box(Vec3(-10, -10, -40), Vec3(10, 10, -20));
    DepthTileMap map;
    ASSERT_EQ(1, InitDepthTiles(&map, 64));
    t.shadowMap = &map;
    t.detail = 0;
    for (Patch* p : box.Patches()) EXPECT_EQ(1, DrawShadedPatches(t, PieceOfPatch(*p, Transform()), kLeafShadowMap, nullptr));
    EXPECT_GT(CountDepthTiles(&map), 0);
    // Front (-20) and back (-40) confirm the nearer depth at the middle of the map.
    EXPECT_FLOAT_EQ(-20.0f, ReadDepth(&map, 128, 128));
}

TEST(ShadedPatches, PieceOfPatchCarriesTangentsAsDirections) {
    PatchFixture dome = PatchFixture::Dome(Vec3(), 10, 5);
    Transform t;
    t.t = Vec3(100, 200, 300);
    PreviewPiece moved = PieceOfPatch(dome.patch, t), still = PieceOfPatch(dome.patch, Transform());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(moved.p[i] == still.p[i] + t.t);
        EXPECT_TRUE(moved.s[i] == still.s[i]);
        EXPECT_TRUE(moved.e[i] == still.e[i]);
    }
}

}  // namespace
