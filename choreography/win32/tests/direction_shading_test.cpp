// The Direction window's shaded views under Wine's null driver, on the stage scene (a dome of
// patches on a path and a sphere primitive above it, a camera on its path): quick lock draws
// the posed scene shaded over what its lines showed, and takes the lines away; off again, the
// lines come back; the Preview tool's quick render shows the dome by either renderer.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "choreography/scene_overlays.h"
#include "choreography/win32/tests/direction_scene_test.h"
#include "render/blobby.h"
#include "testing/preview_renderers.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// The renderer's stage scene, beside this folder's fixtures.
const std::string kStage = std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/";

constexpr std::uint32_t kFigureLines = 0xFFFF00;  // cyan

class DirectionShading : public DirectionSceneTest {
protected:
    void SetUp() override {
        OpenScene(kStage, {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"});
    }
    // The window's pixels on the screen (its device context), row by row.
    static std::vector<std::uint32_t> Pixels(DirectionWindow* w) {
        const ViewGeometry& v = w->View();
        std::vector<std::uint32_t> out;
        for (int y = v.top; y <= v.bottom; ++y)
            for (int x = v.left; x <= v.right; ++x) out.push_back(GetPixel(w->DeviceContext(), x, y) & 0xFFFFFF);
        return out;
    }
};

TEST_F(DirectionShading, QuickLockShadesThePosedSceneWhereItsLinesWere) {
    DirectionWindow* w = FindDirectionWindow();
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);  // the Front view
    ASSERT_EQ(w->ViewNumber(), 0);
    ASSERT_EQ(w->Redraw(0), 1);
    const std::vector<std::uint32_t> lines = Pixels(w);
    std::size_t figure = 0;
    for (std::uint32_t p : lines) figure += p == kFigureLines;
    ASSERT_GT(figure, 50u) << "the dome's lines";

    QuickRenderFlags = kFastPreview | kQuickLock;
    ASSERT_EQ(w->Redraw(0), 1);
    const std::vector<std::uint32_t> shaded = Pixels(w);
    ASSERT_EQ(shaded.size(), lines.size());
    // Where the dome's lines were, the shaded dome (lit, so not black) within a pixel (its
    // outline may be rounded the other way); no lines are left.
    const int width = w->View().right - w->View().left + 1;
    const int rows = static_cast<int>(lines.size()) / width;
    auto litNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < rows && shaded[ny * width + nx] != 0) return true;
            }
        return false;
    };
    std::size_t covered = 0, lit = 0, cyan = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lit += shaded[i] != 0;
        cyan += shaded[i] == kFigureLines;
        if (lines[i] == kFigureLines) covered += litNear(static_cast<int>(i) % width, static_cast<int>(i) / width);
    }
    EXPECT_GE(covered * 10, figure * 9) << covered << " of " << figure;
    EXPECT_EQ(cyan, 0u);
    // The sphere above the dome is shaded too: more is lit than the dome's lines cover.
    EXPECT_GT(lit, 3 * figure);

    QuickRenderFlags &= ~kQuickLock;
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(Pixels(w), lines);

    // The Preview tool's quick render, by the fast preview and by the ray tracer (the photo
    // preview gathers the figures' patches): the dome where its lines were.
    for (const PreviewRendererCase& r : kPreviewRenderers) {
        QuickRenderFlags = r.flags;
        ASSERT_EQ(w->Redraw(0), 1);
        w->DrawQuickRender();
        const std::vector<std::uint32_t> previewed = Pixels(w);
        std::size_t onDome = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == kFigureLines) onDome += previewed[i] != 0 && previewed[i] != kFigureLines;
        EXPECT_GE(onDome * 2, figure) << r.name << ": " << onDome << " of " << figure;
        EXPECT_TRUE(seam.boxes.empty()) << r.name;
    }
}

// The light view (keypad 3): from the current light toward its aim, so the aim lies in the
// middle of the view and the light at the eye; the scene is seen (and shaded) from there.
TEST_F(DirectionShading, TheLightViewLooksFromTheCurrentLightAtItsAim) {
    DirectionWindow* w = FindDirectionWindow();
    ASSERT_NE(c.lights, nullptr);
    c.currentLight = c.lights->next ? c.lights->next : c.lights;
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD3, 0);
    ASSERT_EQ(w->ViewNumber(), 8);
    char title[128] = {};
    GetWindowTextA(w->Handle(), title, sizeof title);
    EXPECT_STREQ(title, "DIRECTION: [Light] stage");
    const float frame = w->GetCurrentFrame();
    Vec3 aim = LightAimAt(&c, c.currentLight, frame), eye = LightPositionAt(&c, c.currentLight, frame);
    TransformPoint(w->OwnViewTransform(), &aim);
    TransformPoint(w->OwnViewTransform(), &eye);
    EXPECT_NEAR(eye.x, 0, 0.01f);
    EXPECT_NEAR(eye.y, 0, 0.01f);
    EXPECT_NEAR(eye.z, 0, 0.01f);
    int x = 0, y = 0;
    ASSERT_TRUE(ProjectViewPoint(w->View(), aim, &x, &y));
    EXPECT_NEAR(x, w->View().centerX, 1);
    EXPECT_NEAR(y, w->View().centerY, 1);
    // Shaded from the light: something of the scene is in view.
    QuickRenderFlags = kFastPreview | kQuickLock;
    ASSERT_EQ(w->Redraw(0), 1);
    std::size_t lit = 0;
    for (std::uint32_t p : Pixels(w)) lit += p != 0;
    EXPECT_GT(lit, 50u);
}

}  // namespace
