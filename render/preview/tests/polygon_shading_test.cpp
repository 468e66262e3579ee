// The polygon stage of the preview: which pixels a piece covers, the depth test, lights,
// unlit colours, pictures glued on a patch, fog, rejection, the plain grey of a surface without material, and
// the passes that blend several drawings.
#include "render/preview/polygon_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/patch/map_kinds.h"
#include "render/preview/shaded_patches.h"
#include "render/preview/view_passes.h"
#include "render/tests/glued_picture.h"

namespace {

constexpr int kW = 40, kH = 30;

std::uint32_t Bgr(float red, float green, float blue) {
    auto b = [](float v) { return static_cast<std::uint32_t>(v * 255.0f); };
    return b(blue) | (b(green) << 8) | (b(red) << 16) | 0xFF000000u;
}

// A 40 x 30 parallel view, one pixel a unit, centred at (20, 15); one white sun at `sun`.
class PolygonShading : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.SetRect(0, 0, kW - 1, kH - 1);
        SetViewRect(&r.view, 0, 0, kW - 1, kH - 1);
        r.canvas = &canvas;
        sun.type = kLightSun;
        sun.direction = Vec3(0, 0, 1);
        sun.colour = Vec3(1, 1, 1);
        r.SetLights(&sun, nullptr);
        r.BeginView();
    }
    // A flat rectangle facing the eye at depth z, in the colour given.
    void Draw(float x0, float y0, float x1, float y1, float z, const float* rgb, int number = 1) {
        const Vec3 c[4] = {Vec3(x0, y0, z), Vec3(x1, y0, z), Vec3(x1, y1, z), Vec3(x0, y1, z)};
        const Vec3 n[4] = {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)};
        PreviewSurface s;
        s.directColour = rgb;
        s.patchNumber = number;
        r.BeginPatch(s);
        r.RenderPolygons(c, n, 0, 1, 0, 1);
    }
    PreviewCanvas canvas;
    PreviewRenderer r;
    Light sun;
};

const float kBlue[3] = {0.2f, 0.4f, 0.6f}, kRed[3] = {0.9f, 0.1f, 0.1f};

TEST_F(PolygonShading, CoversThePixelsOfTheScanRule) {
    Draw(-5, -3, 5, 3, 0, kBlue);
    // The view's centre is (19, 14): X runs 14 .. 24 and Y 11 .. 17: rows whose centre lies
    // inside (11 .. 16), columns from ceil(14 - 0.5) to floor(24 + 0.5).
    ASSERT_EQ(19, r.view.centerX);
    ASSERT_EQ(14, r.view.centerY);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside = y >= 11 && y <= 16 && x >= 14 && x <= 24;
            ASSERT_EQ(inside ? Bgr(0.2f, 0.4f, 0.6f) : 0u, canvas.Pixel(x, y)) << x << "," << y;
            EXPECT_EQ(inside ? 1 : 0, canvas.PatchAt(x, y));
            if (inside) {
                EXPECT_FLOAT_EQ(0.0f, canvas.GetViewDepth(x, y));
            }
        }
    EXPECT_EQ(66, r.pixelsShaded);
}

TEST_F(PolygonShading, TheNearerSurfaceWinsInEitherOrder) {
    for (bool nearFirst : {false, true}) {
        SCOPED_TRACE(nearFirst);
        canvas.Clear();
        if (nearFirst) {
            Draw(-5, -5, 5, 5, -5, kRed, 2);
            Draw(-10, -10, 0, 0, -10, kBlue, 1);
        } else {
            Draw(-10, -10, 0, 0, -10, kBlue, 1);
            Draw(-5, -5, 5, 5, -5, kRed, 2);
        }
        EXPECT_EQ(Bgr(0.9f, 0.1f, 0.1f), canvas.Pixel(17, 16));  // both cover it
        EXPECT_EQ(2, canvas.PatchAt(17, 16));
        EXPECT_EQ(Bgr(0.2f, 0.4f, 0.6f), canvas.Pixel(11, 21));  // only the far one
        EXPECT_FLOAT_EQ(-5.0f, canvas.GetViewDepth(17, 16));
    }
    EXPECT_EQ(kPreviewOutsideDepth, canvas.GetViewDepth(-1, 0));
    EXPECT_EQ(kPreviewEmptyDepth, canvas.GetViewDepth(0, 0));
}

TEST_F(PolygonShading, GluedPicturesColourTheSurfaceWhereTheyLie) {
    r.renderFlags |= kPreviewUnlit;
    const Vec3 c[4] = {Vec3(-5, -5, 0), Vec3(5, -5, 0), Vec3(5, 5, 0), Vec3(-5, 5, 0)};
    const Vec3 n[4] = {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)};
    auto draw = [&](const GluedPicture& glued) {
        canvas.Clear();
        PreviewSurface s;
        s.directColour = kBlue;
        s.decals = &glued.item;
        r.BeginPatch(s);
        r.RenderPolygons(c, n, 0, 1, 0, 1);
    };
    // The quarters of the square on the screen: bottom left, bottom right, top left, top
    // right (the screen's rows run down).
    const int at[4][2] = {{17, 17}, {22, 17}, {17, 12}, {22, 12}};
    const GluedPicture colour(kMapColor);
    draw(colour);
    EXPECT_EQ(Bgr(1, 0, 0), canvas.Pixel(at[0][0], at[0][1]));
    EXPECT_EQ(Bgr(0, 1, 0), canvas.Pixel(at[1][0], at[1][1]));
    EXPECT_EQ(Bgr(0, 0, 1), canvas.Pixel(at[2][0], at[2][1]));
    // Where the picture is clear the patch's own colour shows.
    EXPECT_EQ(Bgr(0.2f, 0.4f, 0.6f), canvas.Pixel(at[3][0], at[3][1]));
    // A cookie-cut picture takes the surface away where it is clear.
    const GluedPicture cookie(kMapCookieCut);
    draw(cookie);
    EXPECT_EQ(Bgr(1, 0, 0), canvas.Pixel(at[0][0], at[0][1]));
    EXPECT_EQ(0u, canvas.Pixel(at[3][0], at[3][1]));
    EXPECT_EQ(0, canvas.PatchAt(at[3][0], at[3][1]));
    // With decals off the patch is its plain colour everywhere.
    r.renderFlags &= ~kPreviewDecals;
    draw(colour);
    for (const auto& p : at) EXPECT_EQ(Bgr(0.2f, 0.4f, 0.6f), canvas.Pixel(p[0], p[1]));
}

TEST_F(PolygonShading, LightsUnlitColoursAndGrey) {
    // A sun from 0.6 / 0.8: the facing surface gets 0.8 of its colour; unlit, all of it.
    sun.direction = Vec3(0.6f, 0, 0.8f);
    r.SetLights(&sun, nullptr);
    const float white[3] = {1, 1, 1};
    Draw(-5, -5, 5, 5, 0, white);
    EXPECT_EQ(Bgr(0.8f, 0.8f, 0.8f), canvas.Pixel(19, 14));
    canvas.Clear();
    r.renderFlags |= kPreviewUnlit;
    Draw(-5, -5, 5, 5, 0, kBlue);
    EXPECT_EQ(Bgr(0.2f, 0.4f, 0.6f), canvas.Pixel(19, 14));
    // A surface with neither a material nor a colour is a light grey, not black.
    canvas.Clear();
    const Vec3 c[4] = {Vec3(-5, -5, 0), Vec3(5, -5, 0), Vec3(5, 5, 0), Vec3(-5, 5, 0)};
    const Vec3 n[4] = {Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(0, 0, 1)};
    r.BeginPatch(PreviewSurface());
    r.RenderPolygons(c, n, 0, 1, 0, 1);
    EXPECT_EQ(Bgr(kPlainMaterialGrey, kPlainMaterialGrey, kPlainMaterialGrey), canvas.Pixel(19, 14));
    // Normals facing away are turned round: both sides are lit.
    canvas.Clear();
    r.renderFlags &= ~kPreviewUnlit;
    sun.direction = Vec3(0, 0, 1);
    r.SetLights(&sun, nullptr);
    const Vec3 back[4] = {Vec3(0, 0, -1), Vec3(0, 0, -1), Vec3(0, 0, -1), Vec3(0, 0, -1)};
    PreviewSurface s;
    s.directColour = white;
    r.BeginPatch(s);
    r.RenderPolygons(c, back, 0, 1, 0, 1);
    EXPECT_EQ(Bgr(1, 1, 1), canvas.Pixel(19, 14));
}

TEST_F(PolygonShading, BulbFallsOffAndSpotLightsOnlyItsBeam) {
    const float white[3] = {1, 1, 1};
    Light bulb;
    bulb.type = kLightBulb;
    bulb.position = Vec3(0, 0, 20);
    bulb.colour = Vec3(1, 1, 1);
    bulb.intensity = 100;  // a quarter of the light at 20 units
    r.SetLights(&bulb, nullptr);
    Draw(-1, -1, 1, 1, 0, white);
    EXPECT_EQ(Bgr(0.25f, 0.25f, 0.25f), canvas.Pixel(19, 14));
    // A spot of radius 4 down -z: inside its beam lit, outside dark.
    canvas.Clear();
    Light spot;
    spot.type = kLightSpot;
    spot.position = Vec3(0, 0, 50);
    spot.direction = Vec3(0, 0, 1);
    spot.beamRadius = 4;
    spot.intensity = 1e9f;
    spot.colour = Vec3(1, 1, 1);
    r.SetLights(&spot, nullptr);
    Draw(-15, -10, 15, 10, 0, white);
    EXPECT_EQ(Bgr(1, 1, 1), canvas.Pixel(19, 14));
    EXPECT_EQ(Bgr(0, 0, 0), canvas.Pixel(29, 14));
}

TEST_F(PolygonShading, PiecesOutsideOrBehindTheEyeDrawNothing) {
    Draw(50, 0, 60, 5, 0, kBlue);   // right of the frame
    Draw(-5, 40, 5, 50, 0, kBlue);  // above it
    EXPECT_EQ(0, r.piecesDrawn);
    // In perspective a piece reaching past the near plane is left out.
    r.view.perspective = -30;
    r.BeginView();
    Draw(-5, -5, 5, 5, -0.5f, kBlue);
    EXPECT_EQ(0, r.piecesDrawn);
    Draw(-5, -5, 5, 5, -30, kBlue);  // at the perspective distance: as in the parallel view
    EXPECT_EQ(1, r.piecesDrawn);
    EXPECT_EQ(Bgr(0.2f, 0.4f, 0.6f), canvas.Pixel(15, 12));
    EXPECT_EQ(0u, canvas.Pixel(13, 14));
}

// What the graphics-assist plug-in is handed instead of the drawn pixels.
struct RecordedPolygons : PolygonAssist {
    void DrawPolygon(const Vec3 corners[4], const Vec3 normals[4]) override {
        for (int i = 0; i < 4; ++i) {
            this->corners.push_back(corners[i]);
            this->normals.push_back(normals[i]);
        }
    }
    std::vector<Vec3> corners, normals;
};

TEST_F(PolygonShading, ThePlugInGetsPixelCornersAndNormalsTurnedToTheEye) {
    RecordedPolygons plugIn;
    r.assist = &plugIn;
    // Each normal reaches the plug-in on the eye's side, as the program's own shading takes
    // it: one pointing away from the eye (inside a dome seen from the front) is turned.
    const struct {
        Vec3 given, handed;
    } cases[] = {{Vec3(0, 0, 1), Vec3(0, 0, 1)},
                 {Vec3(0, 0, -1), Vec3(0, 0, 1)},
                 {Vec3(0.6f, -0.8f, 0), Vec3(0.6f, -0.8f, 0)},
                 {Vec3(0.3f, 0.4f, -0.866f), Vec3(-0.3f, -0.4f, 0.866f)}};
    for (const auto& k : cases) {
        plugIn.corners.clear();
        plugIn.normals.clear();
        const Vec3 c[4] = {Vec3(-5, -3, -7), Vec3(5, -3, -7), Vec3(5, 3, -7), Vec3(-5, 3, -7)};
        const Vec3 n[4] = {k.given, k.given, k.given, k.given};
        r.RenderPolygons(c, n, 0, 1, 0, 1);
        ASSERT_EQ(4u, plugIn.normals.size());
        for (const Vec3& got : plugIn.normals) {
            EXPECT_FLOAT_EQ(k.handed.x, got.x);
            EXPECT_FLOAT_EQ(k.handed.y, got.y);
            EXPECT_FLOAT_EQ(k.handed.z, got.z);
        }
        // Corners in the window's pixels (centre (19, 14), y downward) and the view's depth.
        EXPECT_FLOAT_EQ(14, plugIn.corners[0].x);
        EXPECT_FLOAT_EQ(17, plugIn.corners[0].y);
        EXPECT_FLOAT_EQ(-7, plugIn.corners[0].z);
    }
    // The plug-in draws them: nothing is drawn into the program's own picture.
    EXPECT_EQ(0, r.piecesDrawn);
    EXPECT_EQ(0u, canvas.Pixel(19, 14));
}

TEST(FogShare, EndsExactlyAtTheFogColour) {
    EXPECT_EQ(0.0f, FogShare(0));
    EXPECT_EQ(0.0f, FogShare(-3));  // in front of the eye nothing
    EXPECT_EQ(1.0f, FogShare(1.0f));
    EXPECT_EQ(1.0f, FogShare(2.5f));
    // The curve's own shape, scaled to reach 1: (1 - e^-5.4365636f + f) / (2 - e^-5.4365636).
    const float end = 2.0f - std::exp(-5.4365636f);
    EXPECT_NEAR((1 - std::exp(-5.4365636f * 0.5f) + 0.5f) / end, FogShare(0.5f), 1e-6f);
    float previous = 0;
    for (float f = 0.01f; f < 1.0f; f += 0.01f) {
        EXPECT_GT(FogShare(f), previous);
        previous = FogShare(f);
    }
}

TEST_F(PolygonShading, FogOnlyInTheCameraView) {
    const float white[3] = {1, 1, 1};
    r.fogDistance = 10;
    r.fogColour = Vec3(0, 0, 1);  // red
    Draw(-5, -5, 5, 5, -10, white);
    EXPECT_EQ(Bgr(1, 1, 1), canvas.Pixel(19, 14));
    canvas.Clear();
    r.cameraView = true;
    Draw(-5, -5, 5, 5, -10, white);
    EXPECT_EQ(Bgr(1, 0, 0), canvas.Pixel(19, 14));
}

TEST_F(PolygonShading, PassesAverageShiftedDrawings) {
    const float white[3] = {1, 1, 1};
    int calls = 0;
    std::vector<float> frames;
    auto draw = [&](float dx, float dy, float frameOffset) {
        ++calls;
        frames.push_back(frameOffset);
        r.view.panX = dx;  // one pixel a unit: a pan of dx moves the picture dx pixels
        r.view.panY = dy;
        r.BeginView();
        Draw(-5.5f, -5, 5.5f, 5, 0, white);
        return 1;
    };
    EXPECT_EQ(1, DrawViewPasses(canvas, kPreviewAntiAliasNone, draw));
    EXPECT_EQ(1, calls);
    calls = 0;
    EXPECT_EQ(1, DrawViewPasses(canvas, kPreviewAntiAliasLow, draw));
    EXPECT_EQ(4, calls);
    // Inside: white; the left edge (X = 13.5 moved by -0.375 .. +0.375) only partly covered.
    EXPECT_EQ(Bgr(1, 1, 1), canvas.Pixel(19, 14));
    const std::uint32_t edge = canvas.Pixel(13, 14) & 0xFF;
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u);
    calls = 0;
    frames.clear();
    EXPECT_EQ(1, DrawViewPasses(canvas, kPreviewAntiAliasBlur, draw));
    ASSERT_EQ(9, calls);
    EXPECT_FLOAT_EQ(0.0f, frames[0]);
    EXPECT_NEAR(8.0f / 18.0f, frames[8], 1e-6f);
    // A pass that stops stops them all.
    EXPECT_EQ(0, DrawViewPasses(canvas, kPreviewAntiAliasLow, [](float, float, float) { return 0; }));
}

}  // namespace
