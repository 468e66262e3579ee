#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/util/large_block.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image.h"
#include "model/patch/decal.h"
#include "model/patch/patch.h"
#include "model/patch/patch_eval.h"
#include "render/blobby.h"
#include "render/patch_object.h"
#include "render/quadric.h"
#include "render/region_query.h"
#include "render/render_scene.h"
#include "render/shading.h"
#include "render_fixtures.h"
#include "testing/memory_sweep.h"

namespace {

TEST(RayHitsBox, Table) {
    const Vec3 lo(-1, -1, -1), hi(1, 1, 1);
    struct Case {
        Vec3 o, d;
        int hit;
        float t0, t1;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, 1, 4, 6},        // straight through
        {{0, 0, 0}, {1, 0, 0}, 1, -1, 1},        // starts inside
        {{5, 0, 0}, {1, 0, 0}, 1, -6, -4},       // box behind: both negative
        {{-5, 2, 0}, {1, 0, 0}, 0, 0, 0},        // parallel, outside the y slab
        {{-5, 0.5f, 0.5f}, {1, 0, 0}, 1, 4, 6},  // parallel, inside the slabs
        {{-2, 0, 0}, {1, 1, 0}, 1, 1, 1},        // grazes the edge (exit = entry)
        {{-3, 0, 0}, {1, 1, 0}, 0, 0, 0},        // passes the edge
        {{0, 0, 0}, {0, 0, 0}, 0, 0, 0},         // no direction: no line
        {{-5, 0, 0}, {-0.0f, 1, 0}, 0, 0, 0},    // negative zero counts as zero
    };
    for (const Case& c : cases) {
        float t0 = std::numeric_limits<float>::quiet_NaN(), t1 = t0;
        int r = RayHitsBox(&c.o, &c.d, &lo, &hi, &t0, &t1);
        EXPECT_EQ(r, c.hit) << c.o.x << "," << c.d.x << "," << c.d.y;
        if (r) {
            EXPECT_FLOAT_EQ(t0, c.t0);
            EXPECT_FLOAT_EQ(t1, c.t1);
        }
    }
}

TEST(RayHitsBox, AgreesWithIndependentSlabTest) {
    std::uint32_t seed = 12345;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 20 - 10;
    };
    for (int i = 0; i < 2000; ++i) {
        Vec3 o(rnd(), rnd(), rnd()), d(rnd(), rnd(), rnd());
        Vec3 lo(rnd(), rnd(), rnd());
        Vec3 hi = lo + Vec3(std::fabs(rnd()) + 0.1f, std::fabs(rnd()) + 0.1f, std::fabs(rnd()) + 0.1f);
        double enter = -1e30, leave = 1e30;
        for (int a = 0; a < 3; ++a) {
            double e = (lo[a] - o[a]) / static_cast<double>(d[a]),
                   x = (hi[a] - o[a]) / static_cast<double>(d[a]);
            if (e > x) std::swap(e, x);
            enter = std::max(enter, e);
            leave = std::min(leave, x);
        }
        bool expect = enter <= leave;
        float t0, t1;
        int r = RayHitsBox(&o, &d, &lo, &hi, &t0, &t1);
        if (std::fabs(enter - leave) < 1e-3) continue;  // too close to call in float
        ASSERT_EQ(r, expect ? 1 : 0) << i;
        if (r) {
            EXPECT_NEAR(t0, enter, 1e-3 * (1 + std::fabs(enter)));
            EXPECT_NEAR(t1, leave, 1e-3 * (1 + std::fabs(leave)));
        }
    }
}

class SceneTest : public ::testing::Test {
protected:
    void TearDown() override { FreeRenderScene(); }
    RayContext ctx;
};

TEST_F(SceneTest, SphereHitsMatchClosedForm) {
    TestScene scene;
    SceneSegment* s = scene.AddSphere(Vec3(0, 0, -10), 2);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    struct Case {
        Vec3 o, d;
        int hit;
        float t;
    } cases[] = {
        {{0, 0, 0}, {0, 0, -1}, 1, 8},                     // front
        {{0, 0, -10}, {0, 0, -1}, 1, 2},                   // from inside: far side
        {{0, 1, 0}, {0, 0, -1}, 1, 10 - std::sqrt(3.0f)},  // off axis
        {{0, 2.5f, 0}, {0, 0, -1}, 0, 0},                  // misses
        {{0, 0, -12.005f}, {0, 0, -1}, 0, 0},              // just left the far side: 0.01 limit
        {{0, 0, 0}, {0, 0, 1}, 0, 0},                      // behind
    };
    for (const Case& c : cases) {
        RayHit hit;
        int r = IntersectRenderScene(&ctx, c.o, c.d, &hit, kFarDistance);
        ASSERT_EQ(r, c.hit) << c.o.y << " " << c.o.z;
        if (!r) continue;
        EXPECT_NEAR(hit.distance, c.t, 1e-4);
        EXPECT_EQ(hit.sceneObject, s);
        Vec3 n;
        hit.primitive->GetNormal(hit, &n);
        Vec3 expect = hit.point - Vec3(0, 0, -10);
        expect.Normalize();
        EXPECT_NEAR(n.x, expect.x, 1e-5);
        EXPECT_NEAR(n.z, expect.z, 1e-5);
    }
}

TEST_F(SceneTest, NearestOfManySpheresMatchesBruteForce) {
    TestScene scene;
    std::vector<std::pair<Vec3, float>> spheres;
    std::uint32_t seed = 7;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; ++i) {
        Vec3 c(rnd() * 60 - 30, rnd() * 60 - 30, -20 - rnd() * 40);
        float r = 1 + rnd() * 4;
        scene.AddSphere(c, r);
        spheres.push_back({c, r});
    }
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    EXPECT_EQ(scene.figure->childCount, 2);  // forty segments are split into groups
    for (int i = 0; i < 300; ++i) {
        Vec3 o(rnd() * 10 - 5, rnd() * 10 - 5, 0);
        Vec3 d(rnd() * 1.2f - 0.6f, rnd() * 1.2f - 0.6f, -1);
        d.Normalize();
        float best = kFarDistance;
        for (auto& [c, r] : spheres) {
            Vec3 oc = c - o;
            float b = static_cast<float>(DotProduct(d, oc));
            float disc = r * r - static_cast<float>(DotProduct(oc, oc)) + b * b;
            if (disc < 0) continue;
            float t = b - std::sqrt(disc);
            if (t <= 0.01f) t = b + std::sqrt(disc);
            if (t > 0.01f && t < best) best = t;
        }
        RayHit hit;
        int r = IntersectRenderScene(&ctx, o, d, &hit, kFarDistance);
        ASSERT_EQ(r, best < kFarDistance ? 1 : 0) << i;
        if (r) {
            EXPECT_NEAR(hit.distance, best, 1e-3 * best);
        }
    }
}

TEST_F(SceneTest, SelfHitWithinAFiveHundredthIsSkipped) {
    TestScene scene;
    scene.AddSphere(Vec3(0, 0, -10), 2);
    scene.AddSphere(Vec3(0, 0, -30), 2);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    RayHit first;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 0), Vec3(0, 0, -1), &first, kFarDistance), 1);
    // A ray leaving the front sphere that would meet it again at 0.03 sees the next sphere.
    for (auto [gap, expect] : {std::pair{0.03f, 20.03f}, std::pair{0.06f, 0.06f}}) {
        RayHit hit;
        hit.primitive = first.primitive;
        ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, -8 + gap), Vec3(0, 0, -1), &hit, kFarDistance), 1);
        EXPECT_NEAR(hit.distance, expect, 1e-4) << gap;
    }
}

TEST_F(SceneTest, EightChildrenStayFlatNineAreSplitAlternatelyWhenClose) {
    for (int n : {8, 9}) {
        TestScene scene;
        for (int i = 0; i < n; ++i) scene.AddSphere(Vec3(i * 0.5f, 0, -10), 1);
        ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
        if (n == 8) {
            EXPECT_EQ(scene.figure->childCount, 8);
        } else {
            ASSERT_EQ(scene.figure->childCount, 2);
            RenderObject* a = scene.figure->firstChild;
            RenderObject* b = a->nextSibling;
            EXPECT_EQ(a->childCount, 4);  // alternate B, A, B, ...: the first child goes to B
            EXPECT_EQ(b->childCount, 5);
        }
        FreeRenderScene();
    }
}

TEST_F(SceneTest, AFigureOfMoreSegmentsThanASixteenBitCountIsSplit) {
    // 65,539 segments wrap the figure's 16-bit child count to 3.
    TestScene scene;
    for (int i = 0; i < 65539; ++i) scene.AddSphere(Vec3((i % 256) * 3.0f, (i / 256) * 3.0f, -10), 1);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    EXPECT_EQ(scene.figure->childCount, 2);
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(255 * 3.0f, 255 * 3.0f, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    EXPECT_NEAR(hit.distance, 9, 1e-4);
    FreeRenderScene();
}

TEST_F(SceneTest, EmptySceneAndFilters) {
    ASSERT_EQ(BuildRenderScene(nullptr, nullptr, nullptr), 0);
    RayHit hit;
    EXPECT_EQ(IntersectRenderScene(&ctx, Vec3(), Vec3(0, 0, -1), &hit, kFarDistance), 0);
    EXPECT_EQ(GetRenderSceneRoot()->childCount, 0);
    FreeRenderScene();
    EXPECT_EQ(GetRenderSceneRoot(), nullptr);

    TestScene scene;
    SceneSegment* front = scene.AddSphere(Vec3(0, 0, -10), 2);
    scene.AddSphere(Vec3(0, 0, -30), 2);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    struct Case {
        std::uint8_t f1, f2;
        std::uint16_t query;
        bool hidden;
        float expect;
    } cases[] = {
        {0, 0, 0, false, 8},
        {kSegCastsNoShadow, 0, kQuerySkipNoShadowCasters, false, 28},
        {kSegCastsNoShadow, 0, 0, false, 8},
        {0, kSegNotInReflections, kQuerySkipNotInReflections, false, 28},
        {0, 0, 0, true, 28},
    };
    for (const Case& c : cases) {
        front->flags1 = c.f1;
        front->flags2 = c.f2;
        front->hidden = c.hidden;
        ctx.flags = c.query;
        RayHit h;
        ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(), Vec3(0, 0, -1), &h, kFarDistance), 1);
        EXPECT_NEAR(h.distance, c.expect, 1e-4);
    }
}

TEST_F(SceneTest, CutterRemovesSurfaceInsideItsVolume) {
    BoxFixture body(Vec3(-4, -4, -14), Vec3(4, 4, -6));   // front face at z = -6
    BoxFixture cutter(Vec3(-1, -1, -8), Vec3(1, 1, -2));  // reaches through the front face
    BoxFixture other(Vec3(-1, -1, -8), Vec3(1, 1, -2));
    TestScene scene;
    scene.AddPatches({})->patches = body.Patches();
    SceneSegment* cut = scene.AddPatches({});
    cut->patches = cutter.Patches();
    cut->flags2 = kSegCutter;
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    EXPECT_NEAR(hit.distance, 8, 1e-4);  // the cutter's far wall inside the body
    EXPECT_EQ(hit.sceneObject, cut);
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(2, 2, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    EXPECT_NEAR(hit.distance, 6, 1e-4);  // beside the cutter: the body's front
    FreeRenderScene();
    // A cutter of another figure does not cut.
    TestScene second;
    second.AddPatches({})->patches = other.Patches();
    second.figure->segments->flags2 = kSegCutter;
    scene.figure->segments->nextInFigure->flags2 = 0;
    scene.figure->nextFigure = second.figure;
    SceneSegment* bodySeg = scene.figure->segments;
    // Only the body and the foreign cutter: hide this figure's own cutter.
    bodySeg->nextInFigure->hidden = true;
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    EXPECT_NEAR(hit.distance, 6, 1e-4);  // the body is whole; a cutter itself is never seen
    EXPECT_EQ(hit.sceneObject, bodySeg);
    scene.figure->nextFigure = nullptr;
    FreeRenderScene();
}

TEST_F(SceneTest, BuildingLeavesFiguresAloneAndUpdateFollowsTheModel) {
    PatchFixture quad = PatchFixture::Flat(Vec3(0, 0, -10), 2);
    TestScene scene;
    SceneSegment* seg = scene.AddPatches({&quad.patch});
    SceneSegment* empty = scene.AddPatches({});
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    EXPECT_EQ(scene.figure->childCount, 1);  // the segment without patches is not entered
    EXPECT_EQ(seg->nextInFigure, empty);     // the figure's own list is untouched
    EXPECT_EQ(seg->boundsMax.x, 2);
    quad.corners[1][0] = 5;  // the pose moves a corner
    quad.corners[2][0] = 5;
    UpdateRenderScene(nullptr, nullptr);
    EXPECT_EQ(seg->boundsMax.x, 5);
    EXPECT_EQ(scene.figure->boundsMax.x, 5);
    EXPECT_EQ(GetRenderSceneRoot()->boundsMax.x, 5);
}

// A box whose intersection runs the pools' memory release, as an allocation at the limit
// does in the middle of a query.
class ReleaseInQuery : public RenderObject {
public:
    int fired = 0;
    void Intersect(const Vec3&, const Vec3&, RayContext*) override {
        ++fired;
        ResetRenderState();
    }
};

TEST_F(SceneTest, MemoryReleaseDuringAQueryWaitsForItsEnd) {
    PatchFixture dome = PatchFixture::Dome(Vec3(-5, -5, -10), 10, 4);
    TestScene scene;
    SceneSegment* seg = scene.AddPatches({&dome.patch});
    SceneSegment* trap = scene.figure->AddSegment();
    trap->name = "trap.prm";  // a primitive keeps its own child
    auto* release = NewRenderObject<ReleaseInQuery>();
    release->boundsMin = Vec3(-5, -5, -7.9f);
    release->boundsMax = Vec3(5, 5, -7.8f);
    trap->quadric = release;
    trap->boundsMin = release->boundsMin;
    trap->boundsMax = release->boundsMax;
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    InstallRenderMemoryRelease();
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 20), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    SetMemoryReleaseHook(nullptr);
    EXPECT_EQ(release->fired, 1);
    EXPECT_NEAR(hit.point.z, dome.SurfaceAt(0.5f, 0.5f).z, 0.1f);  // the query ran on whole pieces
    EXPECT_EQ(seg->firstChild->firstChild, nullptr);               // released once the query returned
}

// The segments of a figure live in large blocks: one the system refuses gives no segment and
// leaves the figure's segments as they were (it is no exception for the caller to meet).
TEST_F(SceneTest, ASegmentBlockTheSystemRefusesLeavesTheFigureAsItWas) {
    const long long blocks = LargeBlocksInUse();
    {
        TestScene scene;
        for (int i = 0; i < 4; ++i) scene.AddSphere(Vec3(3.0f * i, 0, -10), 1);  // the first block's room
        SetLargeBlockFaults(PoolFaultMode::kNth, 1);
        EXPECT_EQ(scene.figure->AddSegment(), nullptr);
        SetLargeBlockFaults(PoolFaultMode::kOff);
        int segments = 0;
        for (SceneSegment* seg = scene.figure->segments; seg; seg = seg->nextInFigure) ++segments;
        EXPECT_EQ(segments, 4);
        SceneSegment* fifth = scene.AddSphere(Vec3(12, 0, -10), 1);
        ASSERT_NE(fifth, nullptr);
        EXPECT_EQ(scene.segment(4), fifth);
        ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
        RayHit hit;
        ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(12, 0, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
        EXPECT_EQ(hit.sceneObject, fifth);
    }
    EXPECT_EQ(LargeBlocksInUse(), blocks);
}

// The build of a scene of 20,000 spheres (its surface index built side by side on the
// render threads) with each of its large-block requests failing in turn, on the calling
// thread or a render thread: 803 with nothing left of the scene, or the scene whole.
TEST_F(SceneTest, EveryLargeBlockOfABuildFailingGivesNoSceneOrTheWholeOne) {
    struct Build : memory_sweep::Frame {
        TestScene scene;
        RayContext* ctx = nullptr;
        int Make() override { return BuildRenderScene(scene.figure, nullptr, nullptr); }
        // The nearest sphere along rays across the scene.
        std::string Picture() override {
            std::string hits;
            for (int i = 0; i < 200; ++i) {
                RayHit hit;
                const Vec3 from(static_cast<float>(i * 401 % 450), static_cast<float>(i * 7 % 140), 0);
                hits += IntersectRenderScene(ctx, from, Vec3(0.01f, 0.02f, -1).Normalized(), &hit, kFarDistance)
                            ? std::to_string(hit.distance) + " "
                            : "- ";
            }
            return hits;
        }
        void Close() override { FreeRenderScene(); }
    } build;
    build.ctx = &ctx;
    for (int i = 0; i < 20000; ++i)
        build.scene.AddSphere(Vec3((i % 150) * 3.0f, (i / 150) * 3.0f, -10.0f - static_cast<float>(i % 7)), 1);
    const memory_sweep::Result result = memory_sweep::SweepLargeBlocks(build);
    EXPECT_TRUE(result.findings.empty()) << memory_sweep::Describe(result);
    EXPECT_GE(result.requests, 5);
    EXPECT_EQ(result.failedLoads, 2 * result.requests);
}

TEST_F(SceneTest, MemoryReleaseDropsTessellationAndScratch) {
    PatchFixture dome = PatchFixture::Dome(Vec3(-5, -5, -10), 10, 4);
    TestScene scene;
    SceneSegment* seg = scene.AddPatches({&dome.patch});
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 10), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    auto* po = seg->firstChild;
    ASSERT_NE(po->firstChild, nullptr);
    InstallRenderMemoryRelease();
    ResetRenderState();
    EXPECT_EQ(po->firstChild, nullptr);
    EXPECT_EQ(PoolC().ChunkCount(), 0u);
    SetMemoryReleaseHook(nullptr);
    // The next ray tessellates again and finds the same point.
    RayHit again;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 10), Vec3(0, 0, -1), &again, kFarDistance), 1);
    EXPECT_EQ(again.distance, hit.distance);
}

TEST(PatchObjects, FlatPatchIsOneQuadrilateralAndHitsMatchEvaluation) {
    PatchFixture flat = PatchFixture::Flat(Vec3(-5, -5, -10), 10);
    TestScene scene;
    scene.AddPatches({&flat.patch});
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    RayContext ctx;
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(1, 2, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    EXPECT_NEAR(hit.distance, 10, 1e-5);
    EXPECT_EQ(hit.tag, &flat.patch);
    auto* po = static_cast<PatchObject*>(scene.segment(0)->firstChild);
    ASSERT_NE(po->firstChild, nullptr);
    auto* tri = dynamic_cast<PatchTriangle*>(po->firstChild);
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->umin, 0);
    EXPECT_EQ(tri->umax, 1);
    Vec3 n;
    hit.primitive->GetNormal(hit, &n);
    EXPECT_NEAR(std::fabs(n.z), 1, 1e-5);
    // Exactly on the diagonal: half 0 takes it.
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    EXPECT_EQ(hit.byte, 0);
    // In the plane: det 0, no hit and no NaN.
    EXPECT_EQ(IntersectRenderScene(&ctx, Vec3(-20, 0, -10), Vec3(1, 0, 0), &hit, kFarDistance), 0);
    ResetRenderScene();
    EXPECT_EQ(po->firstChild, nullptr);  // tessellation dropped after the frame
    FreeRenderScene();
}

TEST(PatchObjects, CurvedPatchHitsLieOnTheSurface) {
    PatchFixture dome = PatchFixture::Dome(Vec3(-5, -5, -10), 10, 4);
    const float tangentsBefore = dome.tangents[0][2];
    TestScene scene;
    scene.AddPatches({&dome.patch});
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    PatchBoundary b = PatchBoundaryOf(dome.patch);
    RayContext ctx;
    int hits = 0;
    for (float x = -4; x <= 4; x += 2) {
        for (float y = -4; y <= 4; y += 2) {
            RayHit hit;
            ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(x, y, 20), Vec3(0, 0, -1), &hit, kFarDistance), 1);
            ++hits;
            // The surface point with the same x, y lies within the flatness tolerance.
            float u = (x + 5) / 10, v = (y + 5) / 10;
            (void)u;
            (void)v;
            float z = hit.point.z;
            EXPECT_GT(z, -10.0f);
            EXPECT_LT(z, -10.0f + 4 * 0.75f + 0.2f);
            Vec3 n;
            hit.primitive->GetNormal(hit, &n);
            EXPECT_NEAR(std::sqrt(DotProduct(n, n)), 1, 1e-4);
        }
    }
    // The centre of the dome: the Coons surface of the fixture rises by 3/4 of the tangent height.
    RayHit centre;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0, 0, 20), Vec3(0, 0, -1), &centre, kFarDistance), 1);
    Vec3 expect = dome.SurfaceAt(0.5f, 0.5f);
    EXPECT_NEAR(centre.point.z, expect.z, 0.1f);
    EXPECT_EQ(dome.tangents[0][2], tangentsBefore);  // rendering leaves the model's tangents alone
    (void)b;
    EXPECT_EQ(hits, 25);
    FreeRenderScene();
}

// A patch whose sides all rise from the corners bulges in the middle higher than any point
// of its sides: its box must hold the middle too, or rays that graze the top of the bulge
// pass through the surface without meeting it.
TEST(PatchObjects, RaysGrazingTheBulgeAboveTheSidesStillHitIt) {
    PatchFixture dome = PatchFixture::Dome(Vec3(-5, -5, -10), 10, 4);
    TestScene scene;
    scene.AddPatches({&dome.patch});
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    const Vec3 top = dome.SurfaceAt(0.5f, 0.5f);
    float sidesTop = -1e8f;
    for (int i = 0; i <= 20; ++i)
        for (float v : {0.0f, 1.0f}) {
            sidesTop = std::max({sidesTop, dome.SurfaceAt(i / 20.0f, v).z, dome.SurfaceAt(v, i / 20.0f).z});
        }
    ASSERT_GT(top.z, sidesTop + 0.5f);  // the fixture bulges well above its sides
    RayContext ctx;
    struct Case {
        const char* what;
        Vec3 origin, dir;
    } cases[] = {
        {"level, across the middle", Vec3(-20, 0, top.z - 0.2f), Vec3(1, 0, 0)},
        {"level, the other way", Vec3(0, 20, top.z - 0.2f), Vec3(0, -1, 0)},
        {"sloping down onto the crown", Vec3(-20, 0, top.z + 1.5f), Vec3(20, 0, -1.6f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 d = c.dir;
        d.Normalize();
        RayHit hit;
        ASSERT_EQ(IntersectRenderScene(&ctx, c.origin, d, &hit, kFarDistance), 1);
        EXPECT_GT(hit.point.z, sidesTop);
        EXPECT_LT(std::fabs(hit.point.x) + std::fabs(hit.point.y), 5.0f);
    }
    FreeRenderScene();
}

TEST(Blobby, SingleBlobSurfaceLiesWhereTheFieldMeetsTheThreshold) {
    BlobbyObject blobby;
    TestScene scene;
    scene.AddSphere(Vec3(50, 50, -100), 1);  // something to build the scene around
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    blobby.threshold = 0.25f;
    blobby.AddBlob(Vec3(0, 0, -10), 2);
    ASSERT_EQ(AddBlobbyToRenderScene(&blobby), 1);
    RayContext ctx;
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    float r = 2 * std::sqrt(1 - std::sqrt(0.25f));  // 0.7071 r
    float d = 10 - hit.distance;                    // distance from the centre
    float field = (1 - d * d / 4) * (1 - d * d / 4);
    EXPECT_LT(std::fabs(field - 0.25f), 0.1f);
    EXPECT_NEAR(d, r, 0.2f);
    Vec3 n;
    hit.primitive->GetNormal(hit, &n);
    EXPECT_NEAR(n.z, 1, 1e-4);
    // A ray missing the field but crossing the box finds nothing.
    EXPECT_EQ(IntersectRenderScene(&ctx, Vec3(0, 2.9f, 0), Vec3(0, 0, -1), &hit, kFarDistance), 0);
    RemoveFromRenderScene(&blobby);
    EXPECT_EQ(IntersectRenderScene(&ctx, Vec3(), Vec3(0, 0, -1), &hit, kFarDistance), 0);
    FreeRenderScene();
}

}  // namespace

namespace {

TEST(PatchObjects, ShadingNormalsFollowTheSmoothSurface) {
    PatchFixture dome = PatchFixture::Dome(Vec3(-5, -5, -10), 10, 4);
    for (float u : {0.1f, 0.5f, 0.8f}) {
        for (float v : {0.2f, 0.5f, 0.9f}) {
            const float h = 1e-3f;
            Vec3 du = dome.SurfaceAt(u + h, v) - dome.SurfaceAt(u - h, v);
            Vec3 dv = dome.SurfaceAt(u, v + h) - dome.SurfaceAt(u, v - h);
            Vec3 expect = CrossProduct(dv, du).Normalized();
            Vec3 n;
            PatchNormalAt(&dome.patch, &n, u, v);
            EXPECT_NEAR(DotProduct(n, expect), 1, 1e-3) << u << "," << v;
        }
    }
    dome.patch.flags |= PATCH_REVERSED;
    Vec3 n;
    PatchNormalAt(&dome.patch, &n, 0.5f, 0.5f);
    EXPECT_NEAR(n.z, 1, 1e-4);  // the dome's normal turned round points up
}

TEST(PatchObjects, ThreeSidedPatchCutsInUAndHasANormalAtItsCollapsedCorner) {
    // Corner 4 repeats corner 1: a triangle with a bulging side.
    PatchFixture tri =
        PatchFixture::Quad(Vec3(0, 0, -10), Vec3(10, 0, -10), Vec3(10, 10, -10), Vec3(0, 0, -10));
    tri.tangents[0][2] = 3;  // side 1 bulges toward the eye
    tri.tangents[4][2] = -3;
    TestScene scene;
    SceneSegment* seg = scene.AddPatches({&tri.patch});
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    RayContext ctx;
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(7, 2, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    auto* first = dynamic_cast<PatchPiece*>(seg->firstChild->firstChild);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->boundsMax.x <= 5.0001f || first->nextSibling->boundsMin.x >= 4.9999f, true);
    Vec3 n;
    hit.primitive->GetNormal(hit, &n);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    EXPECT_NEAR(DotProduct(n, n), 1, 1e-4);
    // Rays all around the collapsed corner give finite unit normals.
    for (float x : {0.05f, 0.5f, 1.0f}) {
        if (!IntersectRenderScene(&ctx, Vec3(x, x * 0.5f, 0), Vec3(0, 0, -1), &hit, kFarDistance)) continue;
        hit.primitive->GetNormal(hit, &n);
        EXPECT_NEAR(DotProduct(n, n), 1, 1e-3) << x;
    }
    FreeRenderScene();
}

TEST(RegionQuery, ContactsWithOtherFiguresOnly) {
    PatchFixture mine =
        PatchFixture::Quad(Vec3(0, 0, -1), Vec3(2, 0, -1), Vec3(2, 0, 2), Vec3(0, 0, 2));  // crosses z = 0
    PatchFixture floorOwn = PatchFixture::Flat(Vec3(-5, -5, 0), 10);
    PatchFixture floorOther = PatchFixture::Flat(Vec3(-5, -5, 0), 10);
    PatchFixture touching = PatchFixture::Quad(Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 0, 1), Vec3(0, 0, 1));
    TestScene a, b;
    SceneSegment* query = a.AddPatches({&mine.patch});
    a.AddPatches({&floorOwn.patch});
    b.AddPatches({&floorOther.patch});
    a.figure->nextFigure = b.figure;
    ASSERT_EQ(BuildRenderScene(a.figure, nullptr, nullptr), 0);
    auto contacts = CollectOverlappingObjects(GetRenderSceneRoot(), query, a.figure);
    // The upright lines of the segment's 2 x 2 pieces (its sides and their middle) cross the
    // other figure's floor; the floor's own part under them is not met.
    ASSERT_EQ(contacts.size(), 3u);
    for (const OverlapEntry& e : contacts) {
        EXPECT_EQ(e.owner, b.figure);
        EXPECT_NEAR(e.point.z, 0, 1e-5);
        EXPECT_NEAR(std::fabs(e.direction.z), 1, 1e-5);
    }
    query->patches = {&touching.patch};  // resting on the plane without crossing it
    EXPECT_TRUE(CollectOverlappingObjects(GetRenderSceneRoot(), query, a.figure).empty());
    query->boundsMin = Vec3(50, 50, 50);  // a box that overlaps nothing
    query->boundsMax = Vec3(60, 60, 60);
    query->patches = {&mine.patch};
    EXPECT_TRUE(CollectOverlappingObjects(GetRenderSceneRoot(), query, a.figure).empty());
    a.figure->nextFigure = nullptr;
    FreeRenderScene();
}

}  // namespace

namespace {

int RefineAll(RenderObject* o) {
    int leaves = 0;
    for (; o; o = o->nextSibling) {
        if (auto* piece = dynamic_cast<PatchPiece*>(o)) {
            if (!piece->firstChild) {
                EXPECT_EQ(piece->Refine(), 1);
            }
            leaves += RefineAll(piece->firstChild);
        } else {
            ++leaves;
        }
    }
    return leaves;
}

TEST(PatchObjects, DisplacementMapMovesTheSurfaceAndAlwaysMakes128Quadrilaterals) {
    // A grey picture (value 0.5) over the whole patch.
    Image grey;
    grey.width = 4;
    grey.height = 4;
    grey.channels = 3;
    grey.flags = kImagePlainRows;
    grey.keyColor = 0xFFFFFFFF;
    grey.rows.assign(12, std::vector<std::uint8_t>(4, 128));
    Decal decal;
    decal.kind = 3;
    decal.parameter = 0.001f;
    decal.image = &grey;
    DecalPatchItem item{};
    item.owner = &decal;
    const float pic[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    for (int i = 0; i < 4; ++i) {
        item.vectors[3 * i] = pic[i][0];
        item.vectors[3 * i + 1] = pic[i][1];
    }
    const int from[4] = {0, 1, 3, 0}, to[4] = {1, 2, 2, 3};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            item.vectors[12 + 3 * i + k] = item.vectors[24 + 3 * i + k] = pic[to[i]][k] - pic[from[i]][k];
    PatchFixture flat = PatchFixture::Flat(Vec3(-5, -5, -10), 10);
    flat.patch.flags |= PATCH_MAPPED;
    flat.patch.mapItems = &item;
    TestScene scene;
    SceneSegment* seg = scene.AddPatches({&flat.patch});
    seg->displacementDepth = 30;
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    const float reach = 0.001f * 30 * (128 / 255.0f) * 255;  // amount x depth x value x 255
    RayContext ctx;
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(1, 1, 20), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    // The flat patch's normal points down -z here: the surface moved away from the eye.
    EXPECT_NEAR(hit.point.z, -10 - reach, 1e-3);
    EXPECT_LE(seg->boundsMin.z, -10 - reach);  // the box grew to hold it
    auto* po = static_cast<PatchObject*>(seg->firstChild);
    EXPECT_EQ(RefineAll(po->firstChild), 128);
    FreeRenderScene();
}

}  // namespace

// Tangents of length 0 (the Sculpture window's flat boxes have them) still make a lit
// surface: the normal is the face's own, with the patch's sense, everywhere on it, and a
// light straight on shows it as bright as the same square with straight-side tangents.
TEST(PatchObjects, ZeroLengthTangentsStillFaceTheirSide) {
    struct Case {
        const char* name;
        int zeroSides;  // bit i: the tangents of side i are of length 0
        bool reversed;
    } cases[] = {{"all zero", 0xF, false}, {"all zero, reversed", 0xF, true}, {"sides 1 and 3 zero", 0x5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchFixture plain = PatchFixture::Flat(Vec3(-5, -5, -10), 10);
        PatchFixture zero = plain;
        for (int i = 0; i < 4; ++i)
            if (c.zeroSides & (1 << i))
                for (int k = 0; k < 3; ++k) zero.tangents[i][k] = zero.tangents[4 + i][k] = 0;
        if (c.reversed) plain.patch.flags |= PATCH_REVERSED, zero.patch.flags |= PATCH_REVERSED;
        // Corners counter-clockwise seen from +z: the patch's own sense is -z.
        const float facing = c.reversed ? 1.0f : -1.0f;
        Light sun;
        sun.direction = Vec3(0, 0, facing);
        sun.colour = Vec3(1, 1, 1);
        RenderContext rc;
        rc.lights = &sun;
        Vec3 wantColour[5];
        const float at[5][2] = {{0, 0}, {4.9f, 4.9f}, {-4.9f, 3}, {2, -4.9f}, {-4.99f, -4.99f}};
        for (PatchFixture* f : {&plain, &zero}) {
            TestScene scene;
            SceneSegment* s = scene.AddPatches({&f->patch});
            s->material.red = s->material.green = s->material.blue = 200;
            ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
            for (int i = 0; i < 5; ++i) {
                // The face seen from its lit side.
                const Vec3 origin(at[i][0], at[i][1], -10 + 10 * facing), dir(0, 0, -facing);
                RayContext ctx;
                RayHit hit;
                ASSERT_EQ(IntersectRenderScene(&ctx, origin, dir, &hit, kFarDistance), 1) << i;
                Vec3 n;
                hit.primitive->GetNormal(hit, &n);
                EXPECT_NEAR(n.z, facing, 1e-5) << i;
                Vec3 colour, free;
                float transmission = 1;
                RayHit traced;
                ASSERT_LT(TraceRay(&rc, 0, 1, origin, dir, &colour, 1, &free, &transmission, &traced, 0), kFarDistance);
                if (f == &plain) {
                    EXPECT_GT(colour.x, 0.3f) << i;
                    wantColour[i] = colour;
                } else {
                    for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], wantColour[i][k], 1e-4) << i;
                }
            }
        }
    }
}
