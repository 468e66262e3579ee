// What a Direction view draws of the camera, its target and the lights, worked out without
// a window and checked against geometry computed here.
#include "choreography/scene_overlays.h"

#include <gtest/gtest.h>

#include <cmath>

#include "choreography/tests/scene_helpers.h"
#include "model/channel/channel_eval.h"

namespace {

class Overlays : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
        c.length = 30;
    }
    Choreography c;
    SceneGuard guard{&c};
    Transform identity;
};

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return std::sqrt(DotProduct(d, d));
}

// The camera 400 units in front of its target: the far rectangle lies around the target,
// 320 x dist / (6 x focal) wide on each side, as tall as the picture's proportions give.
TEST_F(Overlays, TheCameraPyramidReachesThroughTheTargetsPlane) {
    c.camera->path = AddPath(&c, {Vec3(0, 0, 400)});
    c.outputWidth = 320;
    c.outputHeight = 240;
    OverlayLines cone = CameraConeLines(&c, 1, identity, 4);
    ASSERT_EQ(cone.from.size(), 9u);
    EXPECT_EQ(cone.colour, 0xFF00FFu);
    const float hw = 320.0f * 400 / 600.0f, hh = hw * 240 / 320;
    // The four corners of the far rectangle, around the target at the origin.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(cone.from[i].z, 0, 1e-3) << i;
        EXPECT_NEAR(std::fabs(cone.from[i].x), hw, 1e-2) << i;
        EXPECT_NEAR(std::fabs(cone.from[i].y), hh, 1e-2) << i;
    }
    // The tick over the middle of the top edge.
    EXPECT_NEAR(cone.from[4].x, 0, 1e-3);
    EXPECT_NEAR(std::fabs(cone.from[4].y), 1.1f * hh, 1e-2);
    // The edges start at the camera and pass through the corners.
    for (int i = 5; i < 9; ++i) {
        EXPECT_NEAR(Distance(cone.from[i], Vec3(0, 0, 400)), 0, 1e-3);
        EXPECT_NEAR(cone.to[i].z, 400 - 200 * 400, 1);
    }
    // None in the camera's own view; a picture of no height does not divide by zero.
    EXPECT_TRUE(CameraConeLines(&c, 1, identity, 7).from.empty());
    for (auto [w, h] : {std::pair{320, 0}, {0, 240}, {0, 0}}) {
        c.outputWidth = std::int16_t(w);
        c.outputHeight = std::int16_t(h);
        cone = CameraConeLines(&c, 1, identity, 4);
        ASSERT_EQ(cone.from.size(), 9u);
        for (const Vec3& p : cone.from) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << w << " x " << h;
    }
    // A camera on no path stands at the global view vector.
    c.camera->path = nullptr;
    EXPECT_EQ(CameraPositionAt(&c, 1).y, GlobalViewVector().y);
}

TEST_F(Overlays, LightBeamsByTypeAndTheirPens) {
    SceneLight* light = c.lights;
    light->set->path = AddPath(&c, {Vec3(0, 0, 0)});
    light->set->target = NewTargetSet(String("Light Target"));
    light->set->target->path = AddPath(&c, {Vec3(300, 400, 0)});
    struct Case {
        float type, intensity;
        int lines, width;
    } cases[] = {{0, 100, 1, 1}, {1, 150, 48, 2}, {2, 30, 2, 1}, {3, 300, 2, 5}};
    for (const Case& k : cases) {
        ASSERT_EQ(SetChannelKey(light->set, kLightType, 1, k.type), 1);
        ASSERT_EQ(SetChannelKey(light->set, kLightIntensity, 1, k.intensity), 1);
        const OverlayLines beam = LightBeamLines(&c, light, 1, identity);
        EXPECT_EQ(int(beam.from.size()), k.lines) << k.type;
        EXPECT_EQ(beam.width, k.width) << k.type;
        EXPECT_EQ(beam.colour, 0xBFBFBFu);  // 191, 191, 191
        if (k.type == 0) {
            EXPECT_NEAR(Distance(beam.to[0], Vec3(300, 400, 0)), 0, 1e-3);
        }
        if (k.type == 1) {
            EXPECT_NEAR(Distance(beam.from[0], Vec3(500, 0, 0)), 0, 1e-3);  // radius: the distance
        }
        if (k.type == 2) {
            // Two lines 2 x 50 apart, each as long as the way to the target.
            EXPECT_NEAR(Distance(beam.from[0], beam.from[1]), 100, 1e-3);
            EXPECT_NEAR(Distance(beam.from[0], beam.to[0]), 500, 1e-2);
            EXPECT_EQ(beam.from[0].z, -10.0f);
        }
    }
    // A Spot whose target stands on it in the view plane draws nothing.
    ASSERT_EQ(SetChannelKey(light->set, kLightType, 1, 2), 1);
    light->set->target->path = AddPath(&c, {Vec3(0, 0, 500)});
    EXPECT_TRUE(LightBeamLines(&c, light, 1, identity).from.empty());
}

TEST_F(Overlays, FogCircleAroundTheCamera) {
    c.camera->path = AddPath(&c, {Vec3(10, 20, 30)});
    EXPECT_TRUE(FogCircleLines(&c, 1, identity).from.empty());
    ASSERT_EQ(SetChannelKey(c.camera, 9, 1, 0.5f), 1);
    EXPECT_TRUE(FogCircleLines(&c, 1, identity).from.empty());  // below one unit: none
    ASSERT_EQ(SetChannelKey(c.camera, 9, 1, 50), 1);
    ASSERT_EQ(SetChannelKey(c.camera, 6, 1, 255), 1);
    const OverlayLines fog = FogCircleLines(&c, 1, identity);
    ASSERT_EQ(fog.from.size(), 48u);
    EXPECT_EQ(fog.colour, 0x0000FFu);
    EXPECT_NEAR(Distance(fog.from[0], Vec3(60, 20, 0)), 0, 1e-3);
}

// A stereo frame's eye stands its spacing to the camera's right (right eye) or left (left
// eye), across the line to the target; a mono frame, or a camera looking straight down,
// keeps the eye.
TEST_F(Overlays, TheStereoEyeStandsBesideTheCamera) {
    float defaults[kCameraChannels];
    for (int i = 0; i < kCameraChannels; ++i) defaults[i] = GetDefaultCameraChannels()[i];
    defaults[11] = 6.5f;  // Stereo Spacing
    c.camera->defaults = defaults;
    struct Case {
        const char* name;
        std::uint32_t flags;
        Vec3 eye, target, expected;
    } cases[] = {
        {"mono", 0, Vec3(0, 0, 100), Vec3(), Vec3(0, 0, 100)},
        // Looking down -z, the camera's right is +x.
        {"right eye", kRenderRightEye, Vec3(0, 0, 100), Vec3(), Vec3(6.5f, 0, 100)},
        {"left eye", kRenderLeftEye, Vec3(0, 0, 100), Vec3(), Vec3(-6.5f, 0, 100)},
        // Looking down +x from below it: the right is +z; height does not enter.
        {"right eye, raised", kRenderRightEye, Vec3(-50, 80, 10), Vec3(50, 0, 10), Vec3(-50, 80, 16.5f)},
        {"straight down", kRenderRightEye, Vec3(0, 500, 0), Vec3(), Vec3(0, 500, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.renderFlags = k.flags;
        const Vec3 eye = StereoEyeAt(&c, 1, k.eye, k.target);
        EXPECT_NEAR(eye.x, k.expected.x, 1e-4);
        EXPECT_NEAR(eye.y, k.expected.y, 1e-4);
        EXPECT_NEAR(eye.z, k.expected.z, 1e-4);
    }
    c.camera->defaults = GetDefaultCameraChannels();
}

TEST(OverlayIcons, ProjectedInsideTheViewAndNotBehindTheEye) {
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 200, 100);
    view.scale = 1;
    Transform t;
    int x, y;
    ASSERT_TRUE(IconPixel(view, t, Vec3(10, 20, 0), &x, &y));
    EXPECT_EQ(x, view.centerX + 10);
    EXPECT_EQ(y, view.centerY - 20);
    EXPECT_TRUE(IconPixel(view, t, Vec3(float(200 - view.centerX), 0, 0), &x, &y));  // the edge counts
    EXPECT_FALSE(IconPixel(view, t, Vec3(float(201 - view.centerX), 0, 0), &x, &y));
    view.perspective = -100;
    EXPECT_FALSE(IconPixel(view, t, Vec3(0, 0, -0.5f), &x, &y));
    EXPECT_TRUE(IconPixel(view, t, Vec3(0, 0, -1.0f), &x, &y));
    EXPECT_EQ(LightStarShape().count, 9);
    EXPECT_EQ(BowTieShape().count, 7);
}

}  // namespace
