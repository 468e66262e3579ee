// The direction marker in a view's frame buffer: a yellow disc at the point and a line of
// the direction's pixels, nothing at all within 3 pixels of the view's edge.
#include <gtest/gtest.h>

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

}  // namespace
