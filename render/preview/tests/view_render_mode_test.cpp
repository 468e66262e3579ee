// How views choose their drawing, the camera frame inside a view, and the safe frames.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "render/preview/view_render_mode.h"

namespace {

TEST(ViewRenderMode, PreviewToolReadsTheQuickRenderWordElseTheRenderSettings) {
    const struct {
        int tool;
        std::uint32_t quick;
        std::uint8_t mode;
        std::uint32_t flags;
        std::uint8_t antiAlias;
        bool z, ray, shadows, reflections, unlit, decals;
        int zAA, rayAA;
    } cases[] = {
        // Preview tool: the quick word alone decides.
        {20, 0x400, 8, 0x10, 0x21, true, false, false, false, false, false, 0, 0},
        {20, 0x10 | 0x20 | 0x1000 | 0x40, 4, 0, 0, false, true, true, true, false, false, 0, 1},
        {20, 0x10 | 0x2000, 1, 0, 0, false, true, false, false, false, false, 0, 2},
        {20, 0x10 | 0x8000, 1, 0, 0, false, true, false, false, false, false, 0, 3},
        {20, 0x400 | 0x200 | 0x08 | 0x10000, 1, 0, 0, true, false, false, false, true, true, 1, 0},
        {20, 0x400 | 0x20000 | 0x10000, 1, 0, 0, true, false, false, false, false, false, 2, 0},
        // Elsewhere the scene's render settings; refining is the Preview tool's only.
        {11, 0x400, 4, 0x10 | 0x08, 0x20, true, false, true, false, false, true, 2, 0},
        {11, 0x10, 8, 0x20 | 0x01, 0x13, false, true, false, true, true, false, 1, 0},
        {25, 0, 8, 0, 0x02, false, true, false, false, false, false, 0, 2},
        {19, 0x400, 1, 0, 0, false, false, false, false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        ViewRenderMode m = ViewRenderModeOf(c.tool, c.quick, c.mode, c.flags, c.antiAlias);
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << " quick 0x" << std::hex << c.quick);
        EXPECT_EQ(c.z, m.zBuffer);
        EXPECT_EQ(c.ray, m.rayTrace);
        EXPECT_EQ(c.shadows, m.shadows);
        EXPECT_EQ(c.reflections, m.reflections);
        EXPECT_EQ(c.unlit, m.unlit);
        EXPECT_EQ(c.decals, m.decals);
        EXPECT_EQ(c.zAA, m.zAntiAlias);
        EXPECT_EQ(c.rayAA, m.rayAntiAlias);
        EXPECT_EQ(!c.z && !c.ray, m.WireFrame());
    }
}

ViewGeometry View(int width, int height, int number) {
    ViewGeometry v;
    SetViewRect(&v, 0, 0, width - 1, height - 1);
    v.viewNumber = static_cast<std::int16_t>(number);
    v.scale = 2;
    v.panX = 5;
    v.panY = -3;
    return v;
}

TEST(CameraFrame, SizedInsideTheViewAsAMultipleOfFourPixels) {
    const struct {
        int w, h, number;
        int outW, outH;
        bool renderTool;
        float width, height;
    } cases[] = {
        // 400 x 300 for 320 x 240: width 399 - 20 = 379 -> 376, height 282, zoom 0.5875.
        {400, 300, 7, 320, 240, false, 376, 282},
        // A narrow view for a wide picture: 199 - 20 = 179 -> 176 wide.
        {200, 300, 7, 640, 240, false, 176, 66},
        // A wide view for a tall picture: 299 - 20 = 279 high, 279 x 0.5 = 139.5 -> 136 wide.
        {600, 300, 0, 160, 320, false, 136, 272},
        // The Render tool frames the picture itself with one pixel round it.
        {400, 300, 7, 320, 240, true, 322, 242},
        // Views too small for the border still get a frame of 4 pixels and a zoom.
        {20, 16, 7, 320, 240, false, 4, 3},
        {6, 6, 7, 320, 240, false, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ViewGeometry v = View(c.w, c.h, c.number);
        CameraFrame f;
        float depth = 0;
        ComputeCameraFrame(&v, &f, &depth, c.outW, c.outH, 1.0f, c.renderTool);
        EXPECT_FLOAT_EQ(c.width, f.width);
        EXPECT_NEAR(c.height, f.height, 1e-3f);
        EXPECT_FLOAT_EQ(c.renderTool ? -1.0f : v.centerX - c.width / 2, f.left);
        EXPECT_NEAR(c.renderTool ? -1.0f : v.centerY - c.height / 2, f.top, 1e-3f);
        EXPECT_FLOAT_EQ(c.width / 640, f.defaultZoom);
        EXPECT_GT(f.defaultZoom, 0);
        if (c.number == 7) {
            // The camera view takes the default zoom; outside the Render tool its pan goes.
            EXPECT_FLOAT_EQ(f.defaultZoom, v.scale);
            EXPECT_FLOAT_EQ(f.defaultZoom * -600, depth);
            EXPECT_EQ(c.renderTool ? 5.0f : 0.0f, v.panX);
        } else {
            EXPECT_EQ(2.0f, v.scale);
            EXPECT_EQ(5.0f, v.panX);
        }
    }
}

TEST(CameraFrame, ApplyViewZoomScalesAboutTheCentre) {
    ViewGeometry v = View(400, 300, 7);
    CameraFrame f;
    float depth = 0;
    ComputeCameraFrame(&v, &f, &depth, 320, 240, 1.0f, false);
    v.scale = f.defaultZoom * 2;
    ApplyViewZoom(v, &f, &depth);
    EXPECT_FLOAT_EQ(752, f.width);
    EXPECT_FLOAT_EQ(564, f.height);
    EXPECT_FLOAT_EQ(v.centerX - 376.0f, f.left);
    EXPECT_FLOAT_EQ(v.centerY - 282.0f, f.top);
    EXPECT_FLOAT_EQ(v.scale, f.appliedZoom);
    EXPECT_FLOAT_EQ(v.scale * -600, depth);
}

// The camera view keeps the zoom and pan the user gives it from one drawing to the next; the
// frame is sized afresh (zoom and pan back to the frame's own) only when the view is entered
// again or it or the output changes size.
TEST(CameraFrame, TheKeptFrameFollowsTheUsersZoomUntilASizeChanges) {
    ViewGeometry v = View(400, 300, 7);
    KeptCameraFrame kept;
    EXPECT_FALSE(kept.Sized());
    kept.Keep(&v, 320, 240, 1.0f);
    ASSERT_TRUE(kept.Sized());
    const float own = v.scale;
    const CameraFrame first = kept.Frame();
    EXPECT_EQ(0.0f, v.panX);
    // Zoomed in twice and panned by the user: the next drawing keeps both, the frame grows.
    v.scale = own * 2;
    v.panX = 12;
    v.panY = -7;
    kept.Keep(&v, 320, 240, 1.0f);
    EXPECT_EQ(own * 2, v.scale);
    EXPECT_EQ(12.0f, v.panX);
    EXPECT_EQ(-7.0f, v.panY);
    EXPECT_NEAR(first.width * 2, kept.Frame().width, 1.0f);
    EXPECT_NEAR(v.centerX - kept.Frame().width / 2, kept.Frame().left, 1.0f);
    // Each change of size sizes the frame again: the output's, its pixel shape, the view's.
    const struct {
        const char* what;
        int viewWidth, outputWidth;
        float aspect;
    } changes[] = {{"output", 400, 640, 1.0f}, {"pixel aspect", 400, 640, 1.2f}, {"view", 500, 640, 1.2f}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        SetViewRect(&v, 0, 0, change.viewWidth - 1, 299);
        v.scale = 5;
        v.panX = 3;
        kept.Keep(&v, change.outputWidth, 240, change.aspect);
        EXPECT_NE(5.0f, v.scale);
        EXPECT_EQ(0.0f, v.panX);
    }
    // Entered again: sized afresh though nothing changed size.
    v.scale = 5;
    kept.Forget();
    kept.Keep(&v, 640, 240, 1.2f);
    EXPECT_NE(5.0f, v.scale);
    // The perspective is the caller's.
    v.perspective = -123;
    kept.Forget();
    kept.Keep(&v, 640, 240, 1.2f);
    EXPECT_EQ(-123.0f, v.perspective);
}

// Where a view point lands in a geometry (perspective views divide by depth).
std::pair<int, int> PixelOf(const ViewGeometry& v, const Vec3& p) {
    int x = 0, y = 0;
    EXPECT_TRUE(ProjectViewPoint(v, p, &x, &y));
    return {x, y};
}

TEST(RenderViewPlan, SelectionShowsTheBandWhereTheWindowShowsIt) {
    for (const float perspective : {0.0f, -600.0f}) {
        SCOPED_TRACE(perspective);
        ViewGeometry caller = View(400, 300, 0);
        caller.perspective = perspective;
        ViewGeometry band = caller;
        SetViewRect(&band, 120, 50, 219, 129);  // 100 x 80
        const RenderViewPlan plan = PlanRenderView(caller, 320, 240, 1.0f, &band);
        EXPECT_EQ(100, plan.width);
        EXPECT_EQ(80, plan.height);
        EXPECT_EQ(0, plan.view.left);
        EXPECT_EQ(99, plan.view.right);
        EXPECT_EQ(79, plan.view.bottom);
        EXPECT_EQ(caller.scale, plan.view.scale);
        for (const Vec3& p : {Vec3(0, 0, -700), Vec3(-40, 25, -900), Vec3(13.5f, -7.25f, -650)}) {
            const auto window = PixelOf(caller, p), picture = PixelOf(plan.view, p);
            EXPECT_EQ(window.first - 120, picture.first);
            EXPECT_EQ(window.second - 50, picture.second);
        }
    }
}

TEST(RenderViewPlan, OtherViewsFitTheWindowIntoTheOutputPicture) {
    const struct {
        int w, h, outW, outH;
        float scale;  // the window's zoom 2 times the fit
    } cases[] = {
        // As wide as the picture for its height: the width fills it, 320 / 399.
        {400, 300, 320, 240, 2.0f * 320 / 399},
        // A picture wider than the window: the heights agree, 240 / 199.
        {200, 200, 320, 240, 2.0f * 240 / 199},
        // A window wider than the picture: the widths agree, 320 / 399.
        {400, 200, 320, 240, 2.0f * 320 / 399},
        {200, 400, 640, 240, 2.0f * 240 / 399},
        // A tall picture: the width fills it.
        {400, 300, 100, 400, 2.0f * 100 / 399},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.outW << "x" << c.outH);
        const RenderViewPlan plan = PlanRenderView(View(c.w, c.h, 4), c.outW, c.outH, 1.0f, nullptr);
        EXPECT_EQ(c.outW, plan.width);
        EXPECT_EQ(c.outH, plan.height);
        EXPECT_FLOAT_EQ(c.scale, plan.view.scale);
        EXPECT_EQ(c.outW / 2, plan.view.centerX);
        EXPECT_EQ(c.outH / 2, plan.view.centerY);
        EXPECT_EQ(5.0f, plan.view.panX);  // the window's pan
        EXPECT_EQ(-3.0f, plan.view.panY);
    }
    // A window one pixel high divides by nothing.
    const RenderViewPlan thin = PlanRenderView(View(400, 1, 4), 320, 240, 1.0f, nullptr);
    EXPECT_TRUE(std::isfinite(thin.view.scale));
    EXPECT_GT(thin.view.scale, 0);
}

// The camera view renders at the picture's own camera-frame zoom while the window is at its
// own frame's zoom; a window the user zoomed is rendered at its zoom brought to the
// picture's size across the frame's border. The pan goes back to none but in the Render
// tool, and the plan's frame is the picture's camera frame at the zoom it renders at.
TEST(RenderViewPlan, TheCameraViewRendersAtItsFramesZoomUntilTheUserZooms) {
    const struct {
        const char* what;
        int w, h;      // the window's view
        float zoom;    // the window's zoom, 0 for its own frame's
        bool renderTool;
        float scale;   // the picture's zoom
        float panX;
    } cases[] = {
        // 400 x 300 for 320 x 240: the window's frame 376 wide (zoom 0.5875), the picture's
        // 319 - 20 rounded down to 296.
        {"own zoom", 400, 300, 0, false, 296.0f / 640, 0},
        {"own zoom, Render tool", 400, 300, 0, true, 322.0f / 640, 5},
        // Zoomed twice: 1.175 x 320 / (399 - 23).
        {"zoomed in", 400, 300, 2 * 0.5875f, false, 2 * 0.5875f * 320 / 376, 0},
        {"a touch off its own", 400, 300, 0.5875f + 0.001f, false, (0.5875f + 0.001f) * 320 / 376, 0},
        {"within its own", 400, 300, 0.5875f + 0.0004f, false, 296.0f / 640, 0},
        // A window wider than the picture: its frame (199 - 20) x 4 / 3 rounded down to 236
        // wide; zoomed, the heights agree: z x 240 / (199 - 23).
        {"wide, own zoom", 400, 200, 0, false, 296.0f / 640, 0},
        {"wide, zoomed", 400, 200, 2 * 236.0f / 640, false, 2 * 236.0f / 640 * 240 / 176, 0},
        {"wide, zoomed, Render tool", 400, 200, 2 * 236.0f / 640, true, 2 * 236.0f / 640 * 240 / 176, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewGeometry caller = View(c.w, c.h, 7);
        CameraFrame own;
        ComputeCameraFrame(&caller, &own, nullptr, 320, 240, 1.0f, false);
        caller.panX = 5;
        caller.panY = -3;
        if (c.zoom > 0) caller.scale = c.zoom;
        const RenderViewPlan plan = PlanRenderView(caller, 320, 240, 1.0f, nullptr, c.renderTool);
        EXPECT_EQ(320, plan.width);
        EXPECT_EQ(240, plan.height);
        EXPECT_NEAR(c.scale, plan.view.scale, 1e-6f);
        EXPECT_EQ(160, plan.view.centerX);
        EXPECT_EQ(120, plan.view.centerY);
        EXPECT_EQ(c.panX, plan.view.panX);
        EXPECT_EQ(c.panX != 0 ? -3.0f : 0.0f, plan.view.panY);
        // The frame follows the zoom about the picture's centre.
        EXPECT_NEAR(640 * c.scale, plan.frame.width, 1e-2f);
        EXPECT_NEAR(160 - plan.frame.width / 2, plan.frame.left, 1e-2f);
        EXPECT_FLOAT_EQ(plan.view.scale, plan.frame.appliedZoom);
    }
}

TEST(SafeFrames, TvAndTitleSafeInsets) {
    std::vector<SafeFrameRect> r = SafeFrameRects(10, 20, 640, 480, true, true);
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(10, r[0].left);
    EXPECT_EQ(500, r[0].bottom);
    EXPECT_EQ(0, r[0].corner);
    // TV-safe: 56, 36, corner 106; title-safe: 87, 59, corner 92.
    EXPECT_EQ(10 + 56, r[1].left);
    EXPECT_EQ(20 + 36, r[1].top);
    EXPECT_EQ(10 + 640 - 56, r[1].right);
    EXPECT_EQ(20 + 480 - 36, r[1].bottom);
    EXPECT_EQ(106, r[1].corner);
    EXPECT_EQ(10 + 87, r[2].left);
    EXPECT_EQ(20 + 59, r[2].top);
    EXPECT_EQ(92, r[2].corner);
    EXPECT_EQ(1u, SafeFrameRects(0, 0, 100, 100, false, false).size());
}

}  // namespace
