// A segment drawn by its draw mode into a view that draws into a memory bitmap: the bound
// box, straight lines, curves, hidden points and hidden segments.
#include "modelling/win32/segment_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/math/view_transform.h"
#include "foundation/windows/memory_bitmap.h"
#include "foundation/views/view_window.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"

namespace {

// A view of 120 x 100 pixels drawing into a 32-bit memory bitmap, front view at zoom 1.
class MemoryView : public ViewWindow {
public:
    MemoryView() : bitmap_(kWidth, kHeight) {
        dc_ = bitmap_.Dc();
        SetViewRect(&view_, 0, 0, kWidth - 1, kHeight - 1);
        SetViewTransform(&viewTransform_);
        SetPen(RGB(255, 255, 255));
        SetDrawMode(R2_XORPEN);
    }
    ~MemoryView() override { dc_ = nullptr; }
    void Clear() { std::memset(bitmap_.Bits(), 0, kWidth * kHeight * 4); }
    std::uint32_t Pixel(int x, int y) const { return bitmap_.Pixel(x, y); }
    int Lit() const {
        int n = 0;
        for (std::uint32_t p : bitmap_.Pixels()) n += (p & 0xFFFFFF) != 0;
        return n;
    }
    // The pixel of a model point at zoom 1 in the front view (the placement moves it by 10).
    POINT At(float x, float y) const {
        return POINT{view_.centerX + static_cast<int>(x + 10), view_.centerY - static_cast<int>(y)};
    }
    static constexpr int kWidth = 120, kHeight = 100;

private:
    MemoryBitmap bitmap_;
};

// A segment of one spline through the points (closed when asked).
void MakeSpline(Segment* s, const std::vector<Vec3>& points, bool closed) {
    s->SetModelRecord(NewEmptyModelRecord());
    ControlPoint* first = nullptr;
    ControlPoint* cp = nullptr;
    for (const Vec3& p : points) {
        cp = InsertControlPoint(cp, p);
        if (!first) first = cp;
    }
    if (closed) {
        cp->flags |= CP_LOOP_END;
        cp->next = first;
        first->prev = cp;
    }
    *s->ModelSplines() = NewSplineNode(first);
    UpdateSplines(*s->ModelSplines());
    s->boundsMin[0] = -20, s->boundsMin[1] = -15, s->boundsMin[2] = -5;
    s->boundsMax[0] = 20, s->boundsMax[1] = 15, s->boundsMax[2] = 5;
}

Transform Shifted() {
    Transform t;
    t.t = Vec3(10, 0, 0);
    return t;
}

TEST(SegmentDrawing, EachDrawModeDrawsWhatItNames) {
    MemoryView view;
    Segment segment;
    // A square of four points, closed: its closing side is drawn once.
    MakeSpline(&segment, {{-20, -15, 0}, {20, -15, 0}, {20, 15, 0}, {-20, 15, 0}}, true);

    // Vector: the four sides as straight lines (drawn in XOR, so a side drawn twice would
    // vanish); the middle of each side is lit, the middle of the square is not.
    segment.drawMode = kStyleVector;
    view.Clear();
    EXPECT_EQ(0, DrawSegmentModel(&view, Shifted(), 0, &segment));
    const POINT bottom = view.At(0, -15), left = view.At(-20, 0), centre = view.At(0, 0);
    EXPECT_NE(0u, view.Pixel(bottom.x, bottom.y));
    EXPECT_NE(0u, view.Pixel(left.x, left.y)) << "the closing side";
    EXPECT_EQ(0u, view.Pixel(centre.x, centre.y));
    const int vector = view.Lit();

    // Curved: the sides bulge, so the middle of the bottom side is not on the curve.
    segment.drawMode = kStyleCurved;
    view.Clear();
    EXPECT_EQ(0, DrawSegmentModel(&view, Shifted(), 0, &segment));
    EXPECT_GT(view.Lit(), 40);

    // A hidden point takes both sides that touch it away.
    (*segment.ModelSplines())->first->next->flags |= CP_HIDDEN;  // (20, -15)
    segment.drawMode = kStyleVector;
    view.Clear();
    DrawSegmentModel(&view, Shifted(), 0, &segment);
    const POINT right = view.At(20, 0);
    EXPECT_EQ(0u, view.Pixel(bottom.x, bottom.y));
    EXPECT_EQ(0u, view.Pixel(right.x, right.y));
    EXPECT_NE(0u, view.Pixel(left.x, left.y));
    EXPECT_LT(view.Lit(), vector);

    // Bound: the box's edges, asked by the segment's draw mode or by the caller.
    view.SetDrawMode(R2_COPYPEN);
    for (int mode : {0, static_cast<int>(kStyleBound)}) {
        segment.drawMode = mode == kStyleBound ? kStyleVector : kStyleBound;
        view.Clear();
        DrawSegmentModel(&view, Shifted(), mode, &segment);
        EXPECT_NE(0u, view.Pixel(bottom.x, bottom.y)) << mode;
        EXPECT_NE(0u, view.Pixel(left.x, left.y)) << mode;
        EXPECT_NE(0u, view.Pixel(right.x, right.y)) << mode;  // the hidden point does not matter
        EXPECT_EQ(0u, view.Pixel(centre.x, centre.y)) << mode;
    }

    // Hidden segments and the shaded mode draw nothing here.
    for (std::uint8_t drawMode : {std::uint8_t(kStyleCurved | kSegmentHidden), std::uint8_t(kStyleShaded)}) {
        segment.drawMode = drawMode;
        view.Clear();
        EXPECT_EQ(0, DrawSegmentModel(&view, Shifted(), 0, &segment));
        EXPECT_EQ(0, view.Lit()) << int(drawMode);
    }
}

}  // namespace
