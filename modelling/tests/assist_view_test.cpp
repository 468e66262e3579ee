// The Sculpture view drawn through the OpenGL plug-in on a real display (Xvfb, Wine's X11
// driver): the patch of a segment is filled where the view's own projection puts it, and
// the view is cleared around it. Runs only as the screen test (KX_SCREEN_TESTS).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <string>

#include "foundation/app/tests/test_windows.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "modelling/sculpture_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The pixel at a client position of the window in the frame the plug-in drew. Under Wine
// a child window's OpenGL drawable keeps the frame in its back buffer after the swap, and
// its front buffer reads back empty, so the back buffer is read.
Rgb FramePixel(HWND window, int x, int y) {
    RECT client{};
    GetClientRect(window, &client);
    unsigned char c[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, client.bottom - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c);
    return Rgb{c[0], c[1], c[2]};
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
        return FramePixel(w->Handle(), px, py);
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
    for (const auto& p : {std::pair<float, float>{-2, 5}, {12, 5}, {5, 12}}) {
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
