// The decal sprite over a window: its key colour lets the window show through, the pixels
// under it come back when it goes, a cross box stands in while input waits, and the glue
// mask keeps its rows on 16-bit boundaries.
#include "modelling/win32/decal_overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/windows/app_handles.h"
#include "imaging/image_cache.h"
#include "testing/temp_dir.h"
#include "testing/test_pictures.h"

namespace {

DWORD g_time = 0;
DWORD Clock() { return g_time += 1000; }
bool g_input = false;
bool Input() { return g_input; }

class DecalOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Black on the left (the key colour of a picture read without one), red on the right.
        const auto half = [](int x, int) { return x < 10 ? TestRgb{} : TestRgb{255, 0, 0}; };
        ASSERT_TRUE(WriteFileBytes(dir.File("half.tga"), TestTarga(20, 10, half)));
        picture = GetImage(dir.File("half.tga"), 0, kLoadPlainRows);
        ASSERT_NE(nullptr, picture);
        window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr,
                                 GetInstance(), nullptr);
        ASSERT_TRUE(window);
        Fill(RGB(0, 255, 0));
        overlay.SetClock(Clock);
        overlay.SetInputProbe(Input);
        g_input = false;
    }
    void TearDown() override {
        overlay.Free();
        DestroyWindow(window);
        FreeAllImages();
    }
    void Fill(COLORREF colour) {
        HDC dc = GetDC(window);
        HBRUSH brush = CreateSolidBrush(colour);
        RECT r{0, 0, 200, 120};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ReleaseDC(window, dc);
    }
    COLORREF Pixel(int x, int y) {
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }
    TempDir dir;
    Image* picture = nullptr;
    HWND window = nullptr;
    DecalOverlay overlay;
};

TEST_F(DecalOverlayTest, KeyColourShowsTheWindowAndErasePutsItBack) {
    if (Pixel(5, 5) != RGB(0, 255, 0)) GTEST_SKIP() << "this display keeps no window pixels";
    ASSERT_TRUE(overlay.Make(window, *picture, false));
    EXPECT_EQ(20, overlay.PictureWidth());
    // Twice the picture's size at (10, 10): its key half over x 10-29, its red half 30-49.
    overlay.Draw(window, 10, 10, 40, 20);
    EXPECT_TRUE(overlay.Shown());
    EXPECT_FALSE(overlay.CrossBox());
    EXPECT_EQ(RGB(0, 255, 0), Pixel(15, 15));
    EXPECT_EQ(RGB(255, 0, 0), Pixel(35, 15));
    EXPECT_EQ(RGB(255, 0, 0), Pixel(48, 28));
    EXPECT_EQ(RGB(0, 255, 0), Pixel(55, 15));
    // Moving it puts back what was under it.
    overlay.Draw(window, 100, 60, 20, 10);
    EXPECT_EQ(RGB(0, 255, 0), Pixel(35, 15));
    EXPECT_EQ(RGB(255, 0, 0), Pixel(115, 65));
    overlay.Erase();
    EXPECT_FALSE(overlay.Shown());
    EXPECT_EQ(RGB(0, 255, 0), Pixel(115, 65));
}

TEST_F(DecalOverlayTest, CrossBoxWhileInputWaitsDrawnTwiceIsGone) {
    if (Pixel(5, 5) != RGB(0, 255, 0)) GTEST_SKIP() << "this display keeps no window pixels";
    ASSERT_TRUE(overlay.Make(window, *picture, false));
    g_input = true;
    overlay.Draw(window, 10, 10, 40, 20);
    EXPECT_TRUE(overlay.CrossBox());
    // Its outline XOR-ed onto the green (white over green gives magenta); inside, away
    // from the diagonals, the window stays as it was.
    EXPECT_EQ(RGB(255, 0, 255), Pixel(20, 10));
    EXPECT_EQ(RGB(255, 0, 255), Pixel(10, 20));
    EXPECT_EQ(RGB(255, 0, 255), Pixel(49, 20));
    EXPECT_EQ(RGB(0, 255, 0), Pixel(30, 12));
    overlay.Erase();
    EXPECT_EQ(RGB(0, 255, 0), Pixel(20, 10));
    EXPECT_EQ(RGB(0, 255, 0), Pixel(49, 20));
}

TEST_F(DecalOverlayTest, GlueMaskMarksTheOpaquePixelsRowByRow) {
    ASSERT_TRUE(overlay.Make(window, *picture, false));
    // Widths that are not whole 16-pixel words: each row starts on its own boundary.
    for (int width : {20, 40, 9}) {
        DecalMask mask;
        ASSERT_TRUE(overlay.MakeMask(width, 3, &mask)) << width;
        EXPECT_EQ(DecalMask::StrideFor(width) * 3, static_cast<int>(mask.bits.size()));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                // The picture is opaque from its middle on.
                const bool opaque = x * 2 >= width;
                if (x * 2 == width - 1 || x * 2 == width) continue;  // the seam may go either way
                EXPECT_EQ(opaque, mask.Opaque(x, y)) << width << ": " << x << "," << y;
            }
        }
    }
    EXPECT_FALSE(overlay.MakeMask(0, 3, nullptr));
}

TEST_F(DecalOverlayTest, SeeThruShowsTheWindowThroughEveryOtherPixel) {
    ASSERT_TRUE(overlay.Make(window, *picture, true));
    DecalMask mask;
    ASSERT_TRUE(overlay.MakeMask(20, 10, &mask));
    int opaque = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) opaque += mask.Opaque(x, y) ? 1 : 0;
    EXPECT_EQ(50, opaque);
}

}  // namespace
