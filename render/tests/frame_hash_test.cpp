// Frames that must not change when the ray tracer only gets faster: each scene is rendered
// and the bytes of its colour and shadow pictures are hashed; the expected hashes were taken
// from frames rendered before the scene query, the shadow rays and the patch normals were
// reworked. The scenes use only arithmetic and square roots (no highlights, fog or shadows
// through transparent surfaces, whose pow and exp may round differently in another C
// library), so every build gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/pinhole_camera.h"
#include "render/render_scene.h"
#include "render/scan_loops.h"
#include "render/shading.h"
#include "render_fixtures.h"

namespace {

constexpr int kWidth = 120, kHeight = 90;

// FNV-1a over the shadow-ratio bytes and the colour bytes of every pixel, pixel by pixel
// in the order the pixels are shown: each pixel's samples' ratios, then its colour.
class HashSink : public RenderSink {
public:
    std::uint64_t hash = 1469598103934665603ull;
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kWidth * kHeight * 3);
    std::vector<std::uint8_t> ratios;  // the samples' ratio bytes not yet shown
    void Add(std::uint8_t b) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    void AddColour(const Vec3& c, int x, int y) {
        std::uint8_t* p = &rgb[((kHeight / 2 - 1 - y) * kWidth + x + kWidth / 2) * 3];
        for (int k = 0; k < 3; ++k) Add(p[2 - k] = static_cast<std::uint8_t>(std::clamp(c[k], 0.0f, 255.0f)));
    }
    void PutRenderPixel(const Vec3& c, int x, int y) override {
        for (std::uint8_t b : ratios) Add(b);
        ratios.clear();
        AddColour(c, x, y);
    }
    // A row of pixels of one sample each: each pixel's ratio goes in before its colour, as
    // when the pixels are shown one at a time.
    void PutRenderRow(const Vec3* c, int x, int y, int count) override {
        if (ratios.size() != static_cast<std::size_t>(count) * 3) {
            RenderSink::PutRenderRow(c, x, y, count);
            return;
        }
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) Add(ratios[i * 3 + k]);
            AddColour(c[i], x + i, y);
        }
        ratios.clear();
    }
    // With KX_FRAME_DUMP set, the frame is also written as a PPM picture there (to look at
    // a frame whose hash changed).
    void Dump() const {
        const char* dir = std::getenv("KX_FRAME_DUMP");
        if (!dir) return;
        std::string name = std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm";
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::fwrite(rgb.data(), 1, rgb.size(), f);
            std::fclose(f);
        }
    }
};

// The camera's shadow ratio goes into the hash too.
class HashingCamera : public PinholeCamera {
public:
    HashingCamera(RenderContext* rc, HashSink* sink) : PinholeCamera(rc, Vec3(), 110), sink_(sink) {}
    float TracePixel(float x, float y, Vec3* colour, Vec3* ratio, float* transmission) override {
        float d = PinholeCamera::TracePixel(x, y, colour, ratio, transmission);
        for (int k = 0; k < 3; ++k)
            sink_->ratios.push_back(static_cast<std::uint8_t>(std::clamp((*ratio)[k], 0.0f, 1.0f) * 255));
        return d;
    }

private:
    HashSink* sink_;
};

std::uint64_t RenderHash(TestScene& scene, std::uint32_t flags, int (*scan)(const ScanSetup&) = ScanPlain) {
    EXPECT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    RenderContext rc;
    Light sun, bulb;
    sun.type = kLightSun;
    sun.direction = Vec3(0.3f, 0.6f, 0.75f).Normalized();
    sun.colour = Vec3(0.5f, 0.55f, 0.6f);
    bulb.type = kLightBulb;
    bulb.position = Vec3(-40, 50, 10);
    bulb.intensity = 4000;
    bulb.colour = Vec3(0.7f, 0.6f, 0.5f);
    sun.next = &bulb;
    rc.lights = &sun;
    rc.ambient = 0.15f;
    rc.renderFlags = flags;
    rc.background = Vec3(0.1f, 0.2f, 0.3f);
    HashSink sink;
    HashingCamera camera(&rc, &sink);
    ScanSetup s;
    s.x0 = -kWidth / 2, s.x1 = kWidth / 2 - 1, s.y0 = -kHeight / 2, s.y1 = kHeight / 2 - 1;
    s.background = rc.background;
    s.tracer = &camera;
    s.sink = &sink;
    EXPECT_EQ(scan(s), 0);
    for (std::uint8_t b : sink.ratios) sink.Add(b);
    sink.Dump();
    ResetRenderScene();
    FreeRenderScene();
    return sink.hash;
}

void Colour(SceneSegment* s, TestRandom& rnd) {
    s->material.red = 0.3f + 0.7f * rnd.Next();
    s->material.green = 0.3f + 0.7f * rnd.Next();
    s->material.blue = 0.3f + 0.7f * rnd.Next();
}

TEST(FrameHash, ManySpheresWithShadowsAndReflections) {
    TestScene scene;
    TestRandom rnd{41};
    for (int i = 0; i < 400; ++i) {
        Vec3 c(rnd.Next() * 120 - 60, rnd.Next() * 90 - 45, -60 - rnd.Next() * 80);
        SceneSegment* s = scene.AddSphere(c, 1.5f + rnd.Next() * 4);
        Colour(s, rnd);
        if (i % 7 == 0)
            for (float& r : s->material.reflectivity) r = 0.4f;
        if (i % 11 == 0) s->flags1 |= kSegCastsNoShadow;
    }
    EXPECT_EQ(RenderHash(scene, kRenderShadows | kRenderReflections), 0x409E0A947E06B6A2ull);
}

TEST(FrameHash, CurvedPatchesOverAFloorWithShadows) {
    TestScene scene;
    TestRandom rnd{5};
    std::vector<std::unique_ptr<PatchFixture>> patches;
    auto add = [&](PatchFixture f) {
        patches.push_back(std::make_unique<PatchFixture>(f));
        return &patches.back()->patch;
    };
    SceneSegment* floor = scene.AddPatches({});
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            float x = -60 + i * 20.0f, z = -60 - j * 20.0f;
            floor->patches.push_back(add(PatchFixture::Quad(Vec3(x, -45, z), Vec3(x + 20, -45, z),
                                                            Vec3(x + 20, -45, z - 20), Vec3(x, -45, z - 20))));
        }
    }
    Colour(floor, rnd);
    for (int k = 0; k < 3; ++k) {
        SceneSegment* seg = scene.AddPatches({});
        for (int i = 0; i < 12; ++i) {
            Vec3 base(rnd.Next() * 90 - 50, rnd.Next() * 60 - 35, -70 - rnd.Next() * 60);
            seg->patches.push_back(add(PatchFixture::Dome(base, 8 + rnd.Next() * 10, (rnd.Next() - 0.5f) * 12)));
        }
        Colour(seg, rnd);
    }
    // A three-sided patch: corner 4 repeats corner 1, side 1 bulging.
    PatchFixture tri = PatchFixture::Quad(Vec3(20, 10, -60), Vec3(35, 10, -60), Vec3(35, 25, -60), Vec3(20, 10, -60));
    tri.tangents[0][2] = 6;
    tri.tangents[4][2] = -6;
    SceneSegment* triSeg = scene.AddPatches({add(tri)});
    Colour(triSeg, rnd);
    for (int i = 0; i < 5; ++i) {
        SceneSegment* s = scene.AddSphere(Vec3(-40 + i * 18.0f, -30 + i * 4.0f, -90 - i * 5.0f), 5);
        Colour(s, rnd);
    }
    // Taken again when the domes' boxes came to hold their middles: rays grazing a dome
    // above its sides had passed through it (larger boxes only add hits that were missed).
    EXPECT_EQ(RenderHash(scene, kRenderShadows), 0xC876D8D6199208C4ull);
}

TEST(FrameHash, CutterGlassAndHiddenSegmentsAntiAliased) {
    BoxFixture body(Vec3(-30, -20, -110), Vec3(10, 20, -70));
    BoxFixture cutter(Vec3(-20, -10, -80), Vec3(0, 10, -50));
    TestScene scene;
    TestRandom rnd{9};
    SceneSegment* b = scene.AddPatches({});
    b->patches = body.Patches();
    Colour(b, rnd);
    SceneSegment* c = scene.AddPatches({});
    c->patches = cutter.Patches();
    c->flags2 = kSegCutter;
    Colour(c, rnd);
    SceneSegment* glass = scene.AddSphere(Vec3(25, 0, -60), 12);
    Colour(glass, rnd);
    for (float& t : glass->material.transparency) t = 0.6f;
    glass->material.refraction = 1.3f;
    glass->flags1 |= kSegCastsNoShadow;  // no pow-dependent shadow through glass
    SceneSegment* hidden = scene.AddSphere(Vec3(0, 0, -40), 10);
    hidden->hidden = true;
    for (int i = 0; i < 20; ++i) {
        SceneSegment* s = scene.AddSphere(Vec3(rnd.Next() * 100 - 50, rnd.Next() * 80 - 40, -130), 6);
        Colour(s, rnd);
    }
    EXPECT_EQ(RenderHash(scene, kRenderShadows | kRenderReflections, ScanAnim), 0xAC6361E2E37BC0B4ull);
}

}  // namespace
