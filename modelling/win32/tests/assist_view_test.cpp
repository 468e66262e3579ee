// The Sculpture view drawn through the OpenGL plug-in on a real display (Xvfb, Wine's X11
// driver): the window shows the patch of a segment filled where the view's own projection
// puts it, and the view cleared around it. Runs only as the screen test (KX_SCREEN_TESTS).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <string>

#include "testing/gui/test_windows.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "modelling/win32/sculpture_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The pixel at a client position as the window shows it: read from its own device
// context, where the plug-in copies each finished frame.
Rgb ShownPixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    // A window that cannot be read (a child with a pixel format under Wine) answers this.
    EXPECT_NE(CLR_INVALID, c) << x << "," << y;
    return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
}

bool Grey(const Rgb& c) {
    const int low = std::min({c.r, c.g, c.b}), high = std::max({c.r, c.g, c.b});
    return low > 20 && high - low < 24;
}

TEST(OnScreenAssist, SculptureViewDrawnThroughOpenGl) {
    if (!std::getenv("KX_SCREEN_TESTS")) GTEST_SKIP() << "needs a display (the screen test runs it)";
    RecordingSeam seam;
    TempDir dir;
    // The plug-ins lie beside the program.
    SetDllDirectoryA(KX_PROGRAM_DIR);
    const std::string path = dir.File("one_patch.seg");
    ASSERT_TRUE(WriteFileBytes(path, ReadFileBytes(std::string(KX_TEST_DATA) + "/one_patch.seg")));
    ASSERT_TRUE(OpenSegmentWindow(path));
    auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    ShowWindow(w->Handle(), SW_SHOWNORMAL);
    Pump();

    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("opengl.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    SetGraphicsAssistFlags(GA_USE | GA_USE_PATCHES | GA_DRIVER_XFORM | GA_CLIP_CHILDREN);
    ResetGraphicsAssistContext(w, nullptr);
    ASSERT_NE(nullptr, w->AssistContext());
    ASSERT_EQ(1, w->Redraw(0));

    // The square patch from (0, 0) to (10, 10), where the view puts it.
    const ViewGeometry& v = w->View();
    auto pixel = [&](float x, float y) {
        const int px = v.centerX + static_cast<int>((x + v.panX) * v.scale);
        const int py = v.centerY - static_cast<int>((y + v.panY) * v.scale * v.aspect);
        return ShownPixel(w->Handle(), px, py);
    };
    for (const auto& p : {std::pair<float, float>{5, 5}, {2, 8}, {8, 2}}) {
        const Rgb c = pixel(p.first, p.second);
        EXPECT_TRUE(Grey(c)) << p.first << "," << p.second << ": " << c.r << " " << c.g << " " << c.b;
    }
    // The patch's edges lie where the program's own drawing puts them: a few pixels inside
    // each edge is patch, a few pixels outside is not.
    const float step = 3.0f / v.scale;
    for (const auto& p : {std::pair<float, float>{step, 5}, {10 - step, 5}, {5, step}, {5, 10 - step}}) {
        const Rgb c = pixel(p.first, p.second);
        EXPECT_TRUE(Grey(c)) << p.first << "," << p.second << ": " << c.r << " " << c.g << " " << c.b;
    }
    for (const auto& p : {std::pair<float, float>{-step, 5}, {10 + step, 5}, {5, -step}, {5, 10 + step}}) {
        const Rgb c = pixel(p.first, p.second);
        EXPECT_EQ(0, c.r + c.g + c.b) << p.first << "," << p.second << ": " << c.r << " " << c.g << " " << c.b;
    }
    for (const auto& p : {std::pair<float, float>{-2, 5}, {12, 5}}) {  // the view is wider than high
        const Rgb c = pixel(p.first, p.second);
        EXPECT_EQ(0, c.r + c.g + c.b) << p.first << "," << p.second << ": " << c.r << " " << c.g << " " << c.b;
    }

    w->DeleteAssistContext();
    ShutdownGraphicsAssist();
    UnloadGraphicsAssistDriver();
    SetGraphicsAssistFlags(0);
    w->Document()->flags = 0;
    DestroyAllRegistered();
    Pump();
    SetDllDirectoryA(nullptr);
}

}  // namespace
