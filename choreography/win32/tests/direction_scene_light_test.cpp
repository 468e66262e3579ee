// The Direction window's shaded camera view lights the scene as a z-buffer frame does, under
// Wine's null driver, on the spot-box scene (a box over a plane under an orange Spot light,
// a two-colour rotoscope behind the camera): the box's shadow lies where the frame puts it,
// the light's colour is on the plane, and the rotoscope fills
// the camera frame, shaded or in lines; the photo preview lights it as the ray-traced frame
// does; Template List gives a fixed view a rotoscope kept
// with the scene.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/choreography_views.h"
#include "choreography/win32/tests/direction_scene_test.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/frame/view_dialogs.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/gassist/graphics_assist.h"
#include "imaging/image_cache.h"
#include "render/blobby.h"
#include "staging/posed_scene.h"
#include "staging/posed_preview.h"
#include "render/frame_driver.h"
#include "render/render_flags.h"
#include "render/scan_loops.h"
#include "resources/resource_ids.h"
#include "testing/preview_renderers.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kSpotBox = std::string(KX_TEST_DATA) + "/spotbox/";

struct Rgb {
    int r, g, b;
};
Rgb FromColorRef(std::uint32_t c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }
Rgb FromCanvas(std::uint32_t p) { return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; }
int Brightness(const Rgb& c) { return c.r + c.g + c.b; }
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class DirectionSceneLight : public DirectionSceneTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            OpenScene(kSpotBox, {"spotbox.cho", "spotbox.fig", "box.seg", "plane.seg", "backdrop.tga"}));
        c.renderFlags |= kRenderShadows;
    }
    void TearDown() override {
        DirectionSceneTest::TearDown();
        FreeAllImages();
    }
    // The z-buffer frame of the scene at the window's frame, as the renders make it.
    std::vector<Rgb> Frame(DirectionWindow* w, bool shadows) {
        const std::uint32_t flags = c.renderFlags;
        if (!shadows) c.renderFlags &= ~kRenderShadows;
        PosedScene scene;
        PreviewSession session;
        EXPECT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, w->GetCurrentFrame(), c.outputWidth, c.outputHeight,
                                                 GetGraphicsAssistDetail(), GetGraphicsAssistTolerance(), &session));
        c.renderFlags = flags;
        std::vector<Rgb> out;
        for (int y = 0; y < c.outputHeight; ++y)
            for (int x = 0; x < c.outputWidth; ++x) out.push_back(FromCanvas(session.Canvas().Pixel(x, y)));
        return out;
    }
    static Rgb At(DirectionWindow* w, int x, int y) { return FromColorRef(GetPixel(w->DeviceContext(), x, y)); }

    // The output frame in the view, from the view's zoom: 640 pixels of zoom 1 a frame two
    // pixels wider than the picture, centred on the view.
    float PerPixel(DirectionWindow* w) const {
        return w->View().scale * 640.0f / static_cast<float>(c.outputWidth + 2);
    }
    int WindowX(DirectionWindow* w, int i) const {
        return w->View().centerX + static_cast<int>(std::lround((i - c.outputWidth / 2) * PerPixel(w)));
    }
    int WindowY(DirectionWindow* w, int j) const {
        return w->View().centerY + static_cast<int>(std::lround((j - c.outputHeight / 2) * PerPixel(w)));
    }

    // The frame's pixels (with and without shadows, rows from the top) looked for in the
    // window's view: the box's shadow (plane pixels the Spot lights without shadows and not
    // with them), what the light reaches, and of that what the orange Spot (255, 128, 64)
    // colours, each counted in the frame and where the window shows it within a pixel.
    struct Seen {
        std::size_t shadow = 0, shadowSeen = 0, light = 0, lightSeen = 0, orange = 0, orangeSeen = 0;
    };
    Seen SeenInWindow(DirectionWindow* w, const std::vector<Rgb>& lit, const std::vector<Rgb>& shaded) const {
        const int W = c.outputWidth, H = c.outputHeight;
        // A pixel of the frame is a pixel and a bit of the view: "within a pixel" of the frame.
        const int reach = static_cast<int>(std::ceil(PerPixel(w)));
        auto windowNear = [&](int i, int j, auto&& test) {
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (test(At(w, WindowX(w, i) + dx, WindowY(w, j) + dy))) return true;
            return false;
        };
        auto isOrange = [](const Rgb& p) { return p.r > p.g + 20 && p.g > p.b + 10; };
        const Rgb blue{0, 0, 255}, green{0, 255, 0};
        Seen n;
        for (int j = 2; j < H - 2; ++j)
            for (int i = 2; i < W - 2; ++i) {
                const Rgb& a = lit[static_cast<std::size_t>(j * W + i)];
                const Rgb& b = shaded[static_cast<std::size_t>(j * W + i)];
                // The rotoscope's pure blue and green are not the scene.
                if (Near(b, blue, 0) || Near(b, green, 0)) continue;
                if (Brightness(a) > 90 && Brightness(b) < 20) {
                    ++n.shadow;
                    n.shadowSeen += windowNear(i, j, [](const Rgb& p) { return Brightness(p) < 20; });
                } else if (Brightness(b) > 90) {
                    ++n.light;
                    n.lightSeen += windowNear(i, j, [&](const Rgb& p) { return Near(p, b, 24); });
                    if (isOrange(b)) {
                        ++n.orange;
                        n.orangeSeen += windowNear(i, j, isOrange);
                    }
                }
            }
        return n;
    }
};

TEST_F(DirectionSceneLight, TheCameraViewShadesWithTheScenesSpotLightItsShadowAndTheRotoscope) {
    DirectionWindow* w = FindDirectionWindow();
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD1, 0);
    ASSERT_EQ(w->ViewNumber(), kCameraView);
    // The camera view's rotoscope is the one the scene's file gave (Template List edits it).
    ASSERT_NE(w->GetRotoscope(), nullptr);
    EXPECT_EQ(std::filesystem::path(w->GetRotoscope()->picture).filename(), "backdrop.tga");
    QuickRenderFlags = kFastPreview | kQuickShadows | kQuickLock;
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_TRUE(seam.boxes.empty());

    const ViewGeometry& v = w->View();
    const int W = c.outputWidth, H = c.outputHeight;
    auto windowX = [&](int i) { return WindowX(w, i); };
    auto windowY = [&](int j) { return WindowY(w, j); };
    const std::vector<Rgb> lit = Frame(w, false), shaded = Frame(w, true);
    const Rgb blue{0, 0, 255}, green{0, 255, 0};
    const Seen n = SeenInWindow(w, lit, shaded);
    ASSERT_GT(n.shadow, 100u) << "the box's shadow on the plane in the frame";
    EXPECT_GE(n.shadowSeen, n.shadow * 98 / 100) << n.shadowSeen << " of " << n.shadow;
    ASSERT_GT(n.light, 5000u);
    EXPECT_GE(n.lightSeen, n.light * 98 / 100) << n.lightSeen << " of " << n.light;
    EXPECT_GE(n.orange, n.light * 9 / 10) << n.orange << " of " << n.light;

    // The rotoscope fills the frame behind the scene: blue over green, its top rows above
    // the plane's far edge; the camera's black background outside the frame.
    for (int i : {4, W / 4, W / 2, W - 5}) {
        const Rgb p = At(w, windowX(i), windowY(3)), q = shaded[3 * W + i];
        EXPECT_TRUE(Near(p, blue, 0)) << i << ": " << p.r << " " << p.g << " " << p.b;
        EXPECT_TRUE(Near(q, blue, 0)) << i << ": " << q.r << " " << q.g << " " << q.b;
    }
    EXPECT_TRUE(Near(At(w, v.left + 2, v.top + 2), Rgb{0, 0, 0}, 0));

    // In lines, the rotoscope stands behind them the same way.
    QuickRenderFlags = savedQuick & ~kQuickLock;
    ASSERT_EQ(w->Redraw(0), 1);
    const Rgb top = At(w, windowX(W / 4), windowY(3)), bottom = At(w, windowX(W / 4), windowY(H - 3));
    EXPECT_TRUE(Near(top, blue, 0)) << top.r << " " << top.g << " " << top.b;
    EXPECT_TRUE(Near(bottom, green, 0)) << bottom.r << " " << bottom.g << " " << bottom.b;
}

// A ray-traced frame of the scene's camera as the renders make it (picture pixels, row 0
// at the top).
class FrameSink : public RenderSink {
public:
    FrameSink(int w, int h) : pixels(static_cast<std::size_t>(w * h)), w_(w), h_(h) {}
    std::vector<Rgb> pixels;

    void PutRenderPixel(const Vec3& c, int x, int y) override { Put(c, x, y); }
    void FillRenderBlock(const Vec3& c, int x, int y, int size) override {
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx) Put(c, x + dx, y - dy);
    }

private:
    void Put(const Vec3& c, int x, int y) {
        const int i = x + w_ / 2, j = h_ / 2 - y;
        auto b = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 255.0f)); };
        if (i >= 0 && i < w_ && j >= 0 && j < h_) pixels[static_cast<std::size_t>(j * w_ + i)] = {b(c.z), b(c.y), b(c.x)};
    }
    int w_, h_;
};

// The Preview tool's photo preview of the camera view is lit by the scene's orange Spot,
// with the box's shadow where the ray-traced frame puts it, not by the default light.
TEST_F(DirectionSceneLight, ThePhotoPreviewOfTheCameraViewIsLitByTheScenesSpotAndItsShadow) {
    DirectionWindow* w = FindDirectionWindow();
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD1, 0);
    ASSERT_EQ(w->ViewNumber(), kCameraView);
    const int W = c.outputWidth, H = c.outputHeight;
    auto rendered = [&](bool shadows) {
        const std::uint32_t flags = c.renderFlags;
        if (!shadows) c.renderFlags &= ~kRenderShadows;
        PosedScene scene;
        FrameSink sink(W, H);
        EXPECT_EQ(0, RenderChoreographyFrame(&scene, &c, w->GetCurrentFrame(), 1, kFramePreview, dir.File("temp"),
                                             &sink));
        c.renderFlags = flags;
        return sink;
    };
    const FrameSink lit = rendered(false), shaded = rendered(true);

    QuickRenderFlags = kQuickRayTrace | kQuickShadows;
    ASSERT_EQ(w->Redraw(0), 1);
    w->DrawQuickRender();
    EXPECT_TRUE(seam.boxes.empty());

    const Seen n = SeenInWindow(w, lit.pixels, shaded.pixels);
    ASSERT_GT(n.shadow, 100u) << "the box's shadow on the plane in the frame";
    EXPECT_GE(n.shadowSeen, n.shadow * 98 / 100) << n.shadowSeen << " of " << n.shadow;
    ASSERT_GT(n.light, 5000u);
    EXPECT_GE(n.lightSeen, n.light * 98 / 100) << n.lightSeen << " of " << n.light;
    ASSERT_GE(n.orange, n.light * 9 / 10) << n.orange << " of " << n.light;
    EXPECT_GE(n.orangeSeen, n.orange * 98 / 100) << n.orangeSeen << " of " << n.orange;
}

// Windows > Template List... in the Direction window: a picture chosen for the Front view
// stands behind its lines at the template's place, the scene is marked changed, and the
// picture goes with the scene's file and comes back with it.
TEST_F(DirectionSceneLight, TemplateListGivesTheFrontViewARotoscopeKeptWithTheScene) {
    DirectionWindow* w = FindDirectionWindow();
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);  // the Front view
    ASSERT_EQ(w->ViewNumber(), 0);
    c.changed = false;
    std::vector<std::string> lines;
    DriveDialogs({{"Template Settings",
                   [&](HWND dialog) {
                       lines = DialogListItems(dialog, IDC_TS_LIST);
                       EXPECT_EQ(1, TakeTemplateFile(dialog, dir.File("backdrop.tga")));
                       DialogCommand(dialog, IDOK);
                   }}},
                 [&] { SendMessageA(w->Handle(), WM_COMMAND, CMD_TEMPLATE_LIST, 0); });
    // The six fixed views and the camera's, which has the scene's picture.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Front\tNO TEMPLATE");
    EXPECT_EQ(lines[6], "Camera\tbackdrop.tga");
    EXPECT_TRUE(c.changed);
    ASSERT_NE(c.views, nullptr);
    EXPECT_EQ(c.views->rotoscopes[0].picture, dir.File("backdrop.tga"));

    // Behind the lines at the view's zoom, centred on the scene's origin (no offsets): each
    // picture pixel covers `scale` window pixels; blue above green.
    ASSERT_EQ(w->Redraw(0), 1);
    const ViewGeometry& v = w->View();
    int ox = 0, oy = 0;
    Vec3 origin;
    TransformPoint(w->OwnViewTransform(), &origin);
    ASSERT_TRUE(ProjectViewPoint(v, origin, &ox, &oy));
    const int half = static_cast<int>(192 * v.scale) / 2;
    ASSERT_GT(half, 4) << "the picture is large enough in the view to be seen";
    EXPECT_EQ(FromColorRef(GetPixel(w->DeviceContext(), ox + 1, oy - half / 2)).b, 255);
    EXPECT_EQ(FromColorRef(GetPixel(w->DeviceContext(), ox + 1, oy + half / 2)).g, 255);

    // Saved with the scene and read back with it.
    ASSERT_EQ(SaveChoreography(&c, c.filePath), 1);
    c.changed = false;
    CloseDocumentWindows();
    FreeChoreographyObjects(&c);
    ASSERT_EQ(OpenDirectionWindow(dir.File("spotbox.cho")), 0);
    ASSERT_NE(c.views, nullptr);
    EXPECT_EQ(std::filesystem::path(c.views->rotoscopes[0].picture).filename(), "backdrop.tga");
    EXPECT_EQ(std::filesystem::path(c.views->cameraRotoscope.picture).filename(), "backdrop.tga");
}

// A rotoscope of the views follows the scene frame through its sequence: none before the
// wait is over, and a Stop sequence shows nothing after its end.
TEST_F(DirectionSceneLight, TheRotoscopePictureFollowsItsSequence) {
    Rotoscope t;
    t.picture = dir.File("backdrop.tga");
    struct Case {
        std::int32_t wait, start, end;
        std::int16_t mode;
        float frame;
        bool shown;
    };
    const Case cases[] = {
        {0, 1, 1, kTemplateHoldLastFrame, 1, true},  {5, 1, 1, kTemplateHoldLastFrame, 5, false},
        {5, 1, 1, kTemplateHoldLastFrame, 6, true},  {0, 1, 1, kTemplateHoldLastFrame, 40, true},
        {0, 1, 1, kTemplateStop, 1, true},           {0, 1, 1, kTemplateStop, 3, false},
    };
    for (const Case& k : cases) {
        t.frames[0] = k.wait;
        t.frames[1] = k.start;
        t.frames[2] = k.end;
        t.mode = k.mode;
        EXPECT_EQ(RotoscopePicture(t, k.frame) != nullptr, k.shown) << k.wait << " " << k.mode << " " << k.frame;
    }
    t.picture.clear();
    EXPECT_EQ(RotoscopePicture(t, 1), nullptr);
}

}  // namespace
