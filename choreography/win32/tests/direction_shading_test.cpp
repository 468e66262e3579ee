// The Direction window's shaded views under Wine's null driver, on the stage scene (a dome of
// patches on a path and a sphere primitive above it, a camera on its path): quick lock draws
// the posed scene shaded over what its lines showed, and takes the lines away; off again, the
// lines come back; the Preview tool's quick render shows the dome by either renderer.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "imaging/abort_poll.h"
#include "imaging/win32/abort_poll_win32.h"
#include "materials/win32/material_panel.h"
#include "resources/material_ids.h"
#include "testing/gui/preview_script.h"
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
    // The window's pixels on the screen (its device context), row by row: of its view, or of
    // the view given (a band narrows the window's view while the band is drawn).
    static std::vector<std::uint32_t> Pixels(DirectionWindow* w) { return Pixels(w, w->View()); }
    static std::vector<std::uint32_t> Pixels(DirectionWindow* w, const ViewGeometry& v) {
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

// The Material window's picker and preview in the Direction window's Front view: the picker
// clicked where the dome's lines are shows the dome's materials; the Preview button, then a
// right drag's band around the dome's top, runs the preview: the band is ray traced (the dome
// lit in it) while the view, the frame and the Picker are disabled; a step of the material
// frame traces the band again, and nothing outside the band changes; Escape ends it.
TEST_F(DirectionShading, TheMaterialPickerAndPreviewWorkInTheView) {
    DirectionWindow* w = FindDirectionWindow();
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);  // the Front view
    ASSERT_EQ(w->Redraw(0), 1);
    const ViewGeometry v = w->View();
    const int width = v.right - v.left + 1;
    const std::vector<std::uint32_t> lines = Pixels(w);
    // The box of the dome's lines, and the line pixel nearest its middle.
    RECT box{v.right, v.bottom, v.left, v.top};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != kFigureLines) continue;
        const int x = v.left + static_cast<int>(i) % width, y = v.top + static_cast<int>(i) / width;
        box = RECT{std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x),
                   std::max<int>(box.bottom, y)};
    }
    ASSERT_LT(box.left + 10, box.right) << "the dome's lines";
    const POINT mid{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    POINT onLine{-1, -1};
    long best = 1L << 30;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != kFigureLines) continue;
        const int x = v.left + static_cast<int>(i) % width, y = v.top + static_cast<int>(i) / width;
        const long d = std::labs(x - mid.x) + std::labs(y - mid.y);
        if (d < best) best = d, onLine = POINT{x, y};
    }

    // The picker: the dome's segment in the Material window.
    SetToolMode(TOOL_MATERIAL_PICKER);
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(onLine.x, onLine.y));
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(onLine.x, onLine.y));
    const HWND panel = GetMaterialPanelHwnd();
    ASSERT_NE(panel, nullptr);
    const HWND segments = GetDlgItem(panel, IDC_MAT_SEGMENT);
    const LRESULT chosen = SendMessageA(segments, CB_GETCURSEL, 0, 0);
    ASSERT_GE(chosen, 0);
    char name[128] = {};
    SendMessageA(segments, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(name));
    EXPECT_NE(std::string(name).find("dome"), std::string::npos) << name;
    // Out of the view's way, so that the view's pixels are all its own: the view as it is
    // drawn before the preview.
    SetWindowPos(panel, nullptr, 3000, 3000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    ASSERT_EQ(w->Redraw(0), 1);
    const std::vector<std::uint32_t> before = Pixels(w);

    // The preview, in the band over the dome's upper half.
    InstallWin32AbortPolling(GetMaterialPanelHwnd, nullptr);
    QuickRenderFlags = kFastPreview;
    SendMessageA(panel, WM_COMMAND, MAKEWPARAM(IDC_MAT_PREVIEW, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(panel, IDC_MAT_PREVIEW)));
    ASSERT_EQ(GetToolMode(), 20);
    const RECT band{box.left - 4, box.top - 4, box.right + 4, mid.y};
    struct Seen {
        bool view, frame, picker;
        RECT drawn;
        std::vector<std::uint32_t> pixels;
    };
    std::vector<Seen> seen;
    auto look = [&] {
        const FrameBuffer& f = w->Frame();
        seen.push_back(Seen{IsWindowEnabled(w->Handle()) != 0, IsWindowEnabled(GetFrameWindow()) != 0,
                            IsWindowEnabled(GetDlgItem(panel, IDC_MAT_PICKER)) != 0,
                            RECT{f.Left(), f.Top(), f.Right(), f.Bottom()}, Pixels(w, v)});
    };
    {
        PreviewScript script(seam, {[&] {
                                        look();
                                        PostMessageA(panel, WM_COMMAND, MAKEWPARAM(IDC_MAT_NEXT_FRAME, BN_CLICKED), 0);
                                    },
                                    [&] {
                                        look();
                                        PreviewScript::PostEscape();
                                    }});
        SendMessageA(w->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(band.left, band.top));
        SendMessageA(w->Handle(), WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(band.right, band.bottom));
        SendMessageA(w->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(band.right, band.bottom));
        EXPECT_EQ(script.StepsTaken(), 2u);
        EXPECT_FALSE(script.Overran());
    }
    ASSERT_EQ(seen.size(), 2u);
    std::size_t domeLit = 0, domeLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int x = v.left + static_cast<int>(i) % width, y = v.top + static_cast<int>(i) / width;
        const bool inBand = x >= band.left && x <= band.right && y >= band.top && y <= band.bottom;
        // Outside the band the view shows its lines as before, through both traces.
        if (!inBand) {
            ASSERT_EQ(seen[0].pixels[i], before[i]) << x << "," << y;
            ASSERT_EQ(seen[1].pixels[i], before[i]) << x << "," << y;
        } else if (lines[i] == kFigureLines) {
            ++domeLines;
            domeLit += seen[1].pixels[i] != 0 && seen[1].pixels[i] != kFigureLines;
        }
    }
    EXPECT_GE(domeLit * 2, domeLines) << domeLit << " of " << domeLines;
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.view);
        EXPECT_FALSE(s.frame);
        EXPECT_FALSE(s.picker);
        EXPECT_EQ(s.drawn.left, band.left);
        EXPECT_EQ(s.drawn.top, band.top);
        EXPECT_EQ(s.drawn.right, band.right);
        EXPECT_EQ(s.drawn.bottom, band.bottom);
    }
    EXPECT_FALSE(IsMaterialPreviewRunning());
    EXPECT_TRUE(IsWindowEnabled(w->Handle()));
    EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
    EXPECT_EQ(QuickRenderFlags, kFastPreview);
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    CloseMaterialPanel();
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
