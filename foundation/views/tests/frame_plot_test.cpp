// The direction marker in a view's frame buffer: a yellow disc at the point and a line of
// the direction's pixels, nothing at all within 3 pixels of the view's edge. The grid of a
// view plane: where its lines lie, the 5-pixel threshold, and views whose zoom and pan once
// hung the drawing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "foundation/views/frame_plot.h"

namespace {

constexpr std::uint32_t kYellow = 0x00FFFF;  // red in the low byte

TEST(DirectionMarker, ADiscAndALineInsideTheViewNothingNearItsEdge) {
    FrameBuffer fb;
    fb.SetRect(0, 0, 99, 79);
    ASSERT_TRUE(fb.AllocFrameBuffer());
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 99, 79);  // centre (49, 39), one pixel a unit
    const Transform identity;
    struct Case {
        const char* name;
        Vec3 point, direction;
        bool drawn;
        int lineEndX, lineEndY;
    } cases[] = {
        {"a line up and right", Vec3(0, 0, 0), Vec3(10, 5, 0), true, 59, 34},
        {"no length: the disc alone", Vec3(10, 10, 0), Vec3(0, 0, 0), true, 59, 29},
        {"rounded to whole pixels", Vec3(0, 0, 0), Vec3(-7.6f, -2.4f, 3), true, 41, 41},
        {"4 pixels from the left edge", Vec3(-45, 0, 0), Vec3(0, 10, 0), true, 4, 29},
        {"3 pixels from the left edge", Vec3(-46, 0, 0), Vec3(0, 10, 0), false, 0, 0},
        {"3 pixels from the bottom edge", Vec3(0, -37, 0), Vec3(10, 0, 0), false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fb.ClearFrameBuffer();
        EXPECT_EQ(DrawDirectionMarker(&fb, view, identity, k.point, k.direction), k.drawn);
        const int x = 49 + int(k.point.x), y = 39 - int(k.point.y);
        int lit = 0;
        for (int py = 0; py < 80; ++py)
            for (int px = 0; px < 100; ++px) lit += fb.GetFrameBufferPixel(px, py) != 0;
        if (!k.drawn) {
            EXPECT_EQ(lit, 0);
            continue;
        }
        // The disc: radius 3, its corners left dark.
        EXPECT_EQ(fb.GetFrameBufferPixel(x, y), kYellow);
        EXPECT_EQ(fb.GetFrameBufferPixel(x - 3, y), kYellow);
        EXPECT_EQ(fb.GetFrameBufferPixel(x + 2, y + 2), kYellow);
        EXPECT_EQ(fb.GetFrameBufferPixel(x + 3, y + 3), 0u);
        EXPECT_EQ(fb.GetFrameBufferPixel(k.lineEndX, k.lineEndY), kYellow);
    }
}

constexpr std::uint32_t kGrey = 0x808080;

// The columns and rows of the frame buffer that the grid drew whole (every pixel grey).
struct GridSeen {
    std::vector<int> columns, rows;
};
GridSeen SeeGrid(const FrameBuffer& fb, const ViewGeometry& v) {
    GridSeen seen;
    for (int x = v.left; x <= v.right; ++x) {
        bool whole = true;
        for (int y = v.top; y <= v.bottom && whole; ++y) whole = fb.GetFrameBufferPixel(x, y) == kGrey;
        if (whole) seen.columns.push_back(x);
    }
    for (int y = v.top; y <= v.bottom; ++y) {
        bool whole = true;
        for (int x = v.left; x <= v.right && whole; ++x) whole = fb.GetFrameBufferPixel(x, y) == kGrey;
        if (whole) seen.rows.push_back(y);
    }
    return seen;
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        fb.SetRect(0, 0, 199, 149);
        ASSERT_TRUE(fb.AllocFrameBuffer());
        SetViewRect(&view, 0, 0, 199, 149);  // centre (99, 74)
    }
    GridSeen Draw(float spacing, float scale, float panX, float panY, float aspect = 1) {
        view.scale = scale;
        view.panX = panX;
        view.panY = panY;
        view.aspect = aspect;
        fb.ClearFrameBuffer();
        EXPECT_TRUE(PlotFrameGrid(&fb, view, spacing, kGrey));
        return SeeGrid(fb, view);
    }
    FrameBuffer fb;
    ViewGeometry view;
};

// A line wherever a view-plane coordinate is a whole number of spacings, at the pixel a point
// there is drawn at; none once the lines would lie 5 pixels apart or closer.
TEST_F(GridTest, LinesLieOnTheSpacingsMultiplesAndNeverFiveOrFewerPixelsApart) {
    using Lines = std::vector<int>;
    struct Case {
        const char* name;
        float spacing, scale, panX, panY, aspect;
        Lines columns, rows;
    } cases[] = {
        {"20 units at one pixel a unit", 20, 1, 0, 0, 1,
         Lines{19, 39, 59, 79, 99, 119, 139, 159, 179, 199}, Lines{14, 34, 54, 74, 94, 114, 134}},
        // (20k + 7.5) x 2 pixels right of the centre: 99 - 65, -25, 15, 55, 95; rows 74 - 40k.
        {"panned 7.5 across at two pixels a unit", 20, 2, 7.5f, 0, 1, Lines{34, 74, 114, 154, 194},
         Lines{34, 74, 114}},
        {"the rows spaced by the aspect", 20, 1, 0, 0, 2, Lines{19, 39, 59, 79, 99, 119, 139, 159, 179, 199},
         Lines{34, 74, 114}},
        {"a pan of -5 moves the rows 5 down", 20, 1, 0, -5, 1,
         Lines{19, 39, 59, 79, 99, 119, 139, 159, 179, 199}, Lines{19, 39, 59, 79, 99, 119, 139}},
        {"20 units at 0.25: 5 pixels apart, none", 20, 0.25f, 0, 0, 1, Lines{}, Lines{}},
        {"10 units at 0.5: 5 pixels apart, none", 10, 0.5f, 0, 0, 1, Lines{}, Lines{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GridSeen seen = Draw(c.spacing, c.scale, c.panX, c.panY, c.aspect);
        EXPECT_EQ(seen.columns, c.columns);
        EXPECT_EQ(seen.rows, c.rows);
    }
    // At 0.26 the lines are 5.2 pixels apart and drawn: x = 99 + trunc(5.2 k).
    const GridSeen fine = Draw(20, 0.26f, 0, 0);
    ASSERT_FALSE(fine.columns.empty());
    EXPECT_EQ(std::set<int>(fine.columns.begin(), fine.columns.end()).count(99), 1u);
    EXPECT_EQ(std::set<int>(fine.columns.begin(), fine.columns.end()).count(104), 1u);
    EXPECT_EQ(fine.columns.size(), 39u);  // k = -19 (x = 1) to 19 (x = 197)
}

// Zooms and pans that once hung the drawing (a spacing of more than 2^31 pixels made every
// line's column INT_MIN) or overflowed its pixels: each drawing ends at once, with no more
// lines than fit the view, and where the lines can still be placed exactly they are.
TEST_F(GridTest, ExtremeZoomsAndPansDrawAtOnceAndNoMoreLinesThanFit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float scale, panX, panY;
        int centreLines;  // -1: not checked; else whether the lines through the origin show
    } cases[] = {
        {1e8f, 0, 0, 1}, {1e10f, 0, 0, 1}, {1e30f, 0, 0, 1}, {1, 1e11f, 0, -1}, {1, 1e12f, -1e12f, -1},
        {1, -1e30f, 1e30f, -1}, {1e10f, 1e12f, 0, -1}, {0.26f, 1e12f, 1e12f, -1}, {nan, 0, 0, 0},
        {1, nan, nan, -1}, {std::numeric_limits<float>::infinity(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.panX << " " << c.panY);
        const auto start = std::chrono::steady_clock::now();
        const GridSeen seen = Draw(20, c.scale, c.panX, c.panY);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_LE(seen.columns.size(), 200u / 5 + 2);
        EXPECT_LE(seen.rows.size(), 150u / 5 + 2);
        if (c.centreLines == 1) {
            EXPECT_EQ(seen.columns, std::vector<int>{99});
            EXPECT_EQ(seen.rows, std::vector<int>{74});
        }
        if (c.centreLines == 0) {
            EXPECT_TRUE(seen.columns.empty());
            EXPECT_TRUE(seen.rows.empty());
        }
    }
    // Panned a million million units (999999995904 as a float, 4 past a multiple of 20):
    // the lines are still placed to the pixel, 4 right of where they lie unpanned.
    const GridSeen panned = Draw(20, 1, 1e12f, 0);
    EXPECT_EQ(panned.columns, (std::vector<int>{3, 23, 43, 63, 83, 103, 123, 143, 163, 183}));
}

}  // namespace
