// The shaded preview against the ray tracer on the same scenes, through the same camera:
// a sphere of patches over a plane shows the same silhouettes, and a box over a plane
// under a Spot light throws its shadow where the ray tracer's shadow rays put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <vector>

#include "imaging/image.h"
#include "render/frame_driver.h"
#include "render/preview/polygon_shading.h"
#include "render/preview/shaded_patches.h"
#include "render/preview/shadow_maps.h"
#include "render/preview/tests/preview_fixtures.h"
#include "render/shading.h"

namespace {

constexpr int kW = 240, kH = 180;
constexpr float kFocal = -600;  // the perspective distance of both cameras

// Labels of a picture: 0 nothing, else the scene part seen at the pixel.
using Labels = std::vector<int>;

struct Part {
    std::vector<PatchFixture>* patches;
    int label;
    const std::vector<MapItem>* maps;
    Vec3 modelMin, modelMax;
};

// Both renderers on one scene.
class SameScene {
public:
    SameScene(const Vec3& eye, const Vec3& target) : eye_(eye), view_(preview_test::LookAt(eye, target)) {
        canvas_.SetRect(0, 0, kW - 1, kH - 1);
        SetViewRect(&renderer_.view, 0, 0, kW - 1, kH - 1);
        renderer_.view.perspective = kFocal;
        renderer_.viewTransform = view_;
        renderer_.canvas = &canvas_;
        renderer_.BeginView();
    }
    ~SameScene() { FreeRenderScene(); }

    // A part of the scene, with the projection maps laid over its model box (the scene's
    // own space) in both renderers.
    void Add(std::vector<PatchFixture>* patches, int label, const std::vector<MapItem>* maps = nullptr,
             const Vec3& modelMin = Vec3(-10, -10, -10), const Vec3& modelMax = Vec3(10, 10, 10)) {
        SceneSegment* s = scene_.figure->AddSegment();
        s->name = "part.seg";
        for (PatchFixture& f : *patches) s->patches.push_back(&f.patch);
        s->material.red = s->material.green = s->material.blue = kPlainMaterialGrey;
        if (maps) s->maps = *maps;
        s->modelMin = modelMin;
        s->modelMax = modelMax;
        parts_.push_back({patches, label, maps, modelMin, modelMax});
        segments_.push_back(s);
    }

    // The colours (blue, green, red) of the last pictures.
    const std::vector<Vec3>& TracedColours() const { return tracedColours_; }
    const std::vector<Vec3>& PreviewColours() const { return previewColours_; }

    // The ray tracer's picture: the part hit through each pixel's centre, and its brightness
    // with shadows and without.
    void Trace(Light* lights, Labels* labels, std::vector<float>* brightness, std::vector<float>* unshadowed) {
        ASSERT_EQ(0, BuildRenderScene(scene_.figure, nullptr, nullptr));
        RenderContext rc;
        rc.lights = lights;
        rc.renderFlags = kRenderShadows;
        FrameCamera camera;
        camera.view = view_;
        camera.eye = eye_;
        camera.projectionDepth = kFocal;
        FrameTracer tracer(&rc, camera);
        labels->assign(kW * kH, 0);
        brightness->assign(kW * kH, 0);
        unshadowed->assign(kW * kH, 0);
        tracedColours_.assign(kW * kH, Vec3());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                Vec3 origin, dir;
                tracer.PrimaryRay(x + 0.5f - renderer_.view.centerX, renderer_.view.centerY - (y + 0.5f), &origin,
                                  &dir);
                Vec3 colour, free;
                float t = 1;
                RayHit hit;
                if (TraceRay(&rc, 0, 1, origin, dir, &colour, 1, &free, &t, &hit, 0) >= kFarDistance) continue;
                const SceneSegment* seg = HitSegment(hit);
                for (std::size_t i = 0; i < segments_.size(); ++i)
                    if (segments_[i] == seg) (*labels)[y * kW + x] = parts_[i].label;
                (*brightness)[y * kW + x] = (colour.x + colour.y + colour.z) / 3;
                tracedColours_[y * kW + x] = colour;
                (*unshadowed)[y * kW + x] = (free.x + free.y + free.z) / 3;
            }
    }

    // The preview's picture, each patch halved until straight within 0.1.
    void Preview(Light* lights, bool shadows, Labels* labels, std::vector<float>* brightness) {
        ShadedPatchTarget target;
        target.renderer = &renderer_;
        target.detail = kAdaptiveDetail;
        target.tolerance = 10;
        if (shadows) {
            auto draw = [&](const ShadedPatchTarget& t, const Transform& lightView) {
                for (Part& p : parts_)
                    for (PatchFixture& f : *p.patches)
                        if (!DrawShadedPatches(t, PieceOfPatch(f.patch, lightView), kLeafShadowMap, nullptr)) return 0;
                return 1;
            };
            ASSERT_EQ(1, BuildShadowMaps(lights, view_, draw, target.detail, target.tolerance));
            renderer_.renderFlags |= kPreviewShadows;
        } else {
            renderer_.renderFlags &= ~kPreviewShadows;
        }
        renderer_.SetLights(lights, &view_);
        canvas_.Clear();
        for (Part& p : parts_) {
            PreviewSurface s;
            s.patchNumber = p.label;
            s.maps = p.maps;
            s.modelMin = p.modelMin;
            s.modelMax = p.modelMax;
            for (PatchFixture& f : *p.patches)
                ASSERT_EQ(1, DrawShadedPatches(target, PieceOfPatch(f.patch, view_), kLeafShade, &s));
        }
        labels->assign(kW * kH, 0);
        brightness->assign(kW * kH, 0);
        previewColours_.assign(kW * kH, Vec3());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                (*labels)[y * kW + x] = canvas_.PatchAt(x, y);
                const std::uint32_t p = canvas_.Pixel(x, y);
                previewColours_[y * kW + x] =
                    Vec3((p & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, ((p >> 16) & 0xFF) / 255.0f);
                (*brightness)[y * kW + x] = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / (3 * 255.0f);
            }
    }

private:
    Vec3 eye_;
    Transform view_;
    TestScene scene_;
    std::vector<Part> parts_;
    std::vector<SceneSegment*> segments_;
    PreviewCanvas canvas_;
    PreviewRenderer renderer_;
    std::vector<Vec3> tracedColours_, previewColours_;
};

// Pixels where a's value is not found within `reach` pixels in b.
int FarFrom(const Labels& a, const Labels& b, int reach) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int want = a[y * kW + x];
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    found = xx >= 0 && yy >= 0 && xx < kW && yy < kH && b[yy * kW + xx] == want;
                }
            n += !found;
        }
    return n;
}

// Marked pixels of a with no marked pixel of b within `reach` pixels.
int MarkedFarFrom(const Labels& a, const Labels& b, int reach) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!a[y * kW + x]) continue;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    found = xx >= 0 && yy >= 0 && xx < kW && yy < kH && b[yy * kW + xx];
                }
            n += !found;
        }
    return n;
}

int Count(const Labels& l, int value) {
    int n = 0;
    for (int v : l) n += v == value;
    return n;
}

TEST(ZBufferAndRayTracer, SphereOverPlaneShowsTheSameSilhouettes) {
    std::vector<PatchFixture> sphere = preview_test::PatchSphere(40, 8, 16);
    std::vector<PatchFixture> plane = {
        PatchFixture::Quad(Vec3(-150, -60, 150), Vec3(150, -60, 150), Vec3(150, -60, -150), Vec3(-150, -60, -150))};
    SameScene scene(Vec3(0, 80, 300), Vec3(0, -10, 0));
    scene.Add(&sphere, 1);
    scene.Add(&plane, 2);
    Light sun;
    sun.direction = Vec3(0.3f, 0.8f, 0.5f).Normalized();
    sun.colour = Vec3(1, 1, 1);
    Labels traced, previewed;
    std::vector<float> tb, tu, pb;
    scene.Trace(&sun, &traced, &tb, &tu);
    scene.Preview(&sun, false, &previewed, &pb);
    // The picture holds both parts and the background.
    ASSERT_GT(Count(traced, 1), 8000);
    ASSERT_GT(Count(traced, 2), 8000);
    ASSERT_GT(Count(traced, 0), 1000);
    // Every pixel of either picture has its part within one pixel in the other.
    EXPECT_EQ(0, FarFrom(traced, previewed, 1));
    EXPECT_EQ(0, FarFrom(previewed, traced, 1));
    // And the two pictures disagree only along the outlines.
    int differ = 0;
    for (int i = 0; i < kW * kH; ++i) differ += traced[i] != previewed[i];
    EXPECT_LT(differ, 600);
}

TEST(ZBufferAndRayTracer, BoxOverPlaneCastsItsShadowWhereTheRayTracerDoes) {
    BoxFixture boxFaces(Vec3(-15, 0, -15), Vec3(15, 30, 15));
    std::vector<PatchFixture> box(std::begin(boxFaces.faces), std::end(boxFaces.faces));
    std::vector<PatchFixture> plane = {
        PatchFixture::Quad(Vec3(-120, -40, 120), Vec3(120, -40, 120), Vec3(120, -40, -120), Vec3(-120, -40, -120))};
    SameScene scene(Vec3(0, 160, 260), Vec3(0, -30, 0));
    scene.Add(&box, 1);
    scene.Add(&plane, 2);
    // A spot high up to the right, its beam down onto the middle of the plane.
    Light spot;
    spot.type = kLightSpot;
    spot.position = Vec3(100, 300, 50);
    spot.direction = (spot.position - Vec3(0, -40, 0)).Normalized();
    spot.beamRadius = 90;
    spot.intensity = 1e9f;
    spot.colour = Vec3(1, 1, 1);
    Labels traced, previewed, unlitPreview;
    std::vector<float> tb, tu, pb, pu;
    scene.Trace(&spot, &traced, &tb, &tu);
    scene.Preview(&spot, false, &unlitPreview, &pu);
    scene.Preview(&spot, true, &previewed, &pb);
    ASSERT_TRUE(spot.shadowMap.tiles != nullptr);

    // Shadow on the plane: seen as plane by both, inside the beam (lit without shadows) and
    // dark with them.
    Labels tShadow(kW * kH, 0), pShadow(kW * kH, 0);
    long long tx = 0, ty = 0, tn = 0, px = 0, py = 0, pn = 0;
    int both = 0, either = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int i = y * kW + x;
            if (traced[i] != 2 || previewed[i] != 2 || tu[i] < 0.2f || pu[i] < 0.2f) continue;
            const bool ts = tb[i] < 0.05f, ps = pb[i] < 0.05f;
            tShadow[i] = ts;
            pShadow[i] = ps;
            if (ts) tx += x, ty += y, ++tn;
            if (ps) px += x, py += y, ++pn;
            both += ts && ps;
            either += ts || ps;
        }
    // The shadow falls away from the light, off the box's footprint, and is sizeable.
    ASSERT_GT(tn, 300);
    ASSERT_GT(pn, 300);
    // Same place: centres within a pixel and a half, overlap of most of the area.
    EXPECT_NEAR(static_cast<double>(tx) / tn, static_cast<double>(px) / pn, 1.5);
    EXPECT_NEAR(static_cast<double>(ty) / tn, static_cast<double>(py) / pn, 1.5);
    EXPECT_GT(static_cast<double>(both) / either, 0.85);
    // No shadow pixel of one further than three pixels from the other's shadow.
    EXPECT_EQ(0, MarkedFarFrom(tShadow, pShadow, 3));
    EXPECT_EQ(0, MarkedFarFrom(pShadow, tShadow, 3));
    if (const char* dir = std::getenv("KX_FRAME_DUMP")) {
        for (int k = 0; k < 2; ++k) {
            std::string name = std::string(dir) + (k ? "/shadow_preview.pgm" : "/shadow_traced.pgm");
            FILE* f = std::fopen(name.c_str(), "wb");
            std::fprintf(f, "P5\n%d %d\n255\n", kW, kH);
            for (int i = 0; i < kW * kH; ++i) std::fputc(static_cast<int>(std::min(1.0f, (k ? pb : tb)[i]) * 255), f);
            std::fclose(f);
        }
    }
}

}  // namespace

// A picture of 2 x 2 blocks of 8 x 8 pixels: red, green above blue, yellow (rows run down).
Image BlockPicture() {
    Image picture;
    picture.width = 16;
    picture.height = 16;
    picture.channels = 4;
    picture.flags = kImagePlainRows;
    picture.rows.assign(16 * 4, std::vector<std::uint8_t>(16, 0));
    const std::uint8_t blocks[2][2][3] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 0}}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            for (int c = 0; c < 3; ++c) picture.rows[y * 4 + c][x] = blocks[y / 8][x / 8][c];
            picture.rows[y * 4 + 3][x] = 255;
        }
    return picture;
}

// A planar projection map over a square facing the camera, lit head-on: both renderers lay
// the picture's four blocks on the same pixels in the same colours, but for the pixels
// along the blocks' edges (one pixel either way) and the square's outline.
TEST(ZBufferAndRayTracer, APlanarProjectionMapLooksTheSameInBoth) {
    Image picture = BlockPicture();
    std::vector<MapItem> maps(1);
    maps[0].kind = kMapColor;
    maps[0].technique = kMapPlanar;
    maps[0].image = &picture;
    std::vector<PatchFixture> square = {
        PatchFixture::Quad(Vec3(-80, -60, 0), Vec3(80, -60, 0), Vec3(80, 60, 0), Vec3(-80, 60, 0))};
    SameScene scene(Vec3(0, 0, 300), Vec3(0, 0, 0));
    scene.Add(&square, 1, &maps, Vec3(-80, -60, 0), Vec3(80, 60, 0));
    Light sun;
    sun.direction = Vec3(0, 0, 1);
    sun.colour = Vec3(1, 1, 1);
    Labels traced, previewed;
    std::vector<float> tb, tu, pb;
    scene.Trace(&sun, &traced, &tb, &tu);
    scene.Preview(&sun, false, &previewed, &pb);
    ASSERT_GT(Count(traced, 1), 15000);
    const std::vector<Vec3>& t = scene.TracedColours();
    const std::vector<Vec3>& p = scene.PreviewColours();
    // Pixels well inside the square whose neighbours (one pixel either way) agree with them
    // in the ray tracer's picture: away from the blocks' edges.
    auto same = [](const Vec3& a, const Vec3& b, float tolerance) {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
               std::fabs(a.z - b.z) <= tolerance;
    };
    int inside = 0, differ = 0, blocks[4] = {0, 0, 0, 0};
    for (int y = 1; y < kH - 1; ++y)
        for (int x = 1; x < kW - 1; ++x) {
            bool interior = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int n = (y + dy) * kW + x + dx;
                    interior = interior && traced[n] == 1 && previewed[n] == 1 && same(t[n], t[y * kW + x], 0.02f);
                }
            if (!interior) continue;
            ++inside;
            const Vec3& c = t[y * kW + x];  // blue, green, red
            blocks[(c.z > 0.5f && c.y > 0.5f) ? 3 : c.z > 0.5f ? 0 : c.y > 0.5f ? 1 : 2]++;
            if (!same(c, p[y * kW + x], 0.04f)) ++differ;
        }
    ASSERT_GT(inside, 12000);
    for (int b = 0; b < 4; ++b) EXPECT_GT(blocks[b], 2000) << "block " << b;
    EXPECT_LT(differ, inside / 100) << "of " << inside;
    // The red block lies top left, as the picture shows it.
    const Vec3 topLeft = t[(kH / 2 - 30) * kW + kW / 2 - 40];
    EXPECT_GT(topLeft.z, 0.9f);
    EXPECT_LT(topLeft.y, 0.1f);
}
