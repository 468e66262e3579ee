// The stand-in board's picture: a patch command fills the pixels its grid covers, shaded
// between its points' intensities in its colour, and nothing outside it or the frame.
#include "plugins/boardassist/nvapi_standin/board_raster.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The grid of a square from (left, top) to (left + 2 step, top + 2 step) in pixels, the
// intensity of each column given, in the colour.
void SquarePatch(float left, float top, float step, const std::int16_t shade[3], std::uint16_t colour,
                 std::uint16_t values[28]) {
    for (int i = 0; i < 9; ++i) {
        values[3 * i] = static_cast<std::uint16_t>(static_cast<std::int16_t>((left + step * (i % 3)) * 16));
        values[3 * i + 1] = static_cast<std::uint16_t>(static_cast<std::int16_t>((top + step * (i / 3)) * 16));
        values[3 * i + 2] = static_cast<std::uint16_t>(shade[i % 3]);
    }
    values[27] = colour;
}

std::uint32_t At(const BoardFrame& f, int x, int y) { return f.pixels[static_cast<std::size_t>(y * f.width + x)]; }

TEST(BoardRaster, PatchFillsItsSquareInItsColourAndShade) {
    struct Case {
        const char* what;
        std::int16_t shade[3];
        std::uint16_t colour;
        std::uint32_t middle;
    } cases[] = {
        {"white, full light", {32767, 32767, 32767}, 0x7FFF, 0xFFFFFF},
        {"red in the low bits", {32767, 32767, 32767}, 0x001F, 0xFF0000},
        {"blue in the high bits, half lit", {16384, 16384, 16384}, 0x7C00, 0x000080},
        {"turned away: the ambient level", {-32767, -32767, -32767}, 0x7FFF, 0x333333},
        {"dim green, the ambient level", {0, 1000, 6000}, 0x03E0, 0x003300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardFrame f;
        ClearBoardFrame(&f, 40, 30);
        std::uint16_t values[28];
        SquarePatch(10, 5, 10, c.shade, c.colour, values);
        FillBoardPatch(&f, values);
        EXPECT_EQ(c.middle, At(f, 20, 15));
        EXPECT_EQ(c.middle, At(f, 11, 6));
        EXPECT_EQ(c.middle, At(f, 28, 23));
        for (auto [x, y] : {std::pair{8, 15}, {31, 15}, {20, 3}, {20, 26}}) EXPECT_EQ(0u, At(f, x, y)) << x << "," << y;
    }
}

TEST(BoardRaster, ShadeRunsBetweenThePoints) {
    BoardFrame f;
    ClearBoardFrame(&f, 40, 30);
    const std::int16_t shade[3] = {6553, 19660, 32767};
    std::uint16_t values[28];
    SquarePatch(10, 5, 10, shade, 0x7FFF, values);
    FillBoardPatch(&f, values);
    int previous = -1;
    for (int x = 10; x < 30; ++x) {
        const int grey = static_cast<int>(At(f, x, 15) & 0xFF);
        EXPECT_GT(grey, previous) << x;
        previous = grey;
    }
    EXPECT_NEAR(157, static_cast<int>(At(f, 20, 15) & 0xFF), 8);
}

TEST(BoardRaster, PatchesBeyondTheFrameAndOddSizesAreClipped) {
    const std::int16_t full[3] = {32767, 32767, 32767};
    BoardFrame f;
    ClearBoardFrame(&f, 20, 10);
    std::uint16_t values[28];
    SquarePatch(-1000, -1000, 1000, full, 0x7FFF, values);  // covers the frame and far beyond
    FillBoardPatch(&f, values);
    for (std::uint32_t p : f.pixels) EXPECT_EQ(0xFFFFFFu, p);
    // A new frame starts black; sizes out of range are kept within bounds.
    ClearBoardFrame(&f, 20, 10);
    for (std::uint32_t p : f.pixels) EXPECT_EQ(0u, p);
    ClearBoardFrame(&f, -5, 100000);
    EXPECT_EQ(0, f.width);
    EXPECT_EQ(4096, f.height);
    FillBoardPatch(&f, values);  // nothing to fill
    EXPECT_TRUE(f.pixels.empty());
    // A degenerate patch (every point alike) fills nothing.
    ClearBoardFrame(&f, 20, 10);
    SquarePatch(5, 5, 0, full, 0x7FFF, values);
    FillBoardPatch(&f, values);
    for (std::uint32_t p : f.pixels) EXPECT_EQ(0u, p);
}

}  // namespace
