/*
 * Draws control point markers, single spline segments and whole splines into an in-memory view and
 * reads the pixels back. Each test either compares full pixel snapshots around a call or probes
 * pixels at projected positions. Draw mode and pen belong to the view and carry over between
 * calls, so the order of setting and drawing matters.
 */
#include "modelling/win32/point_drawing.h"

#include <gtest/gtest.h>

#include "foundation/views/tests/memory_view.h"
#include "model/spline/cubic_segment.h"

namespace {

using PointDrawing = MemoryViewTest;

TEST_F(PointDrawing, MarkerStylesAndXorTwiceLeavesTheBitmapUnchanged) {
    const std::vector<std::uint32_t> before = view_->Pixels();
    const Vec3 at(5, 3, 0);  // pixel (centre + 10, centre - 6)
    const int cx = view_->View().centerX, cy = view_->View().centerY;
    // The XOR markers need another mode than this one, so finding it unchanged after the loop
    // shows that the marker call puts the caller's mode back.
    view_->SetDrawMode(R2_MASKPEN);
    for (int style : {kMarkerXorRed, kMarkerXorGreen}) {
        DrawControlPointMarker(view_, at, style);
        EXPECT_NE(before, view_->Pixels());
        DrawControlPointMarker(view_, at, style);
        EXPECT_EQ(before, view_->Pixels()) << style;
    }
    EXPECT_EQ(R2_MASKPEN, view_->GetDrawMode());
    for (int style : {0, 6}) {
        DrawControlPointMarker(view_, at, style);
        EXPECT_EQ(before, view_->Pixels());
    }
    // Style 2: the eight outline pixels in red, the centre untouched.
    view_->SetDrawMode(R2_COPYPEN);
    DrawControlPointMarker(view_, at, kMarkerCopyRed);
    const int px = cx + 10, py = cy - 6;
    int red = 0;
    // The 5 x 5 scan reaches one pixel past the 3 x 3 marker on each side, so stray red there
    // would lift the count above 3 * 3 - 1 = 8.
    for (int y = py - 2; y <= py + 2; ++y)
        for (int x = px - 2; x <= px + 2; ++x) red += view_->Pixel(x, y) == 0xFF0000;
    EXPECT_EQ(8, red);
    EXPECT_NE(0xFF0000u, view_->Pixel(px, py));
}

TEST_F(PointDrawing, MarkerOnTheFrameEdgeOnlyWhenItsCornerIsInside) {
    ViewGeometry& v = view_->View();
    const std::vector<std::uint32_t> before = view_->Pixels();
    // x such that the corner (px - 1) lies exactly on the left edge.
    const float onEdge = static_cast<float>(v.left + 1 - v.centerX) / v.scale;
    DrawControlPointMarker(view_, Vec3(onEdge, 0, 0), kMarkerCopyRed);
    EXPECT_NE(before, view_->Pixels());
    const std::vector<std::uint32_t> drawn = view_->Pixels();
    // At two pixels per unit, 0.5 to the left puts the corner at left - 1. Yellow differs from the
    // red already drawn, so a marker that slipped through would show.
    DrawControlPointMarker(view_, Vec3(onEdge - 0.5f, 0, 0), kMarkerCopyYellow);  // one pixel outside
    EXPECT_EQ(drawn, view_->Pixels());
}

TEST_F(PointDrawing, SegmentWithoutPluginIsEightClippedLinesAndXorErasesIt) {
    ControlPoint* a = InsertControlPoint(nullptr, Vec3(-8, -5, 0));
    ControlPoint* b = InsertControlPoint(a, Vec3(8, 6, 0));
    ComputeTangents(a);
    ComputeTangents(b);
    const std::vector<std::uint32_t> before = view_->Pixels();
    view_->SetPen(RGB(255, 255, 255));
    // White under XOR inverts each colour bit, so a touched pixel changes on any background. The
    // second pass flips the same pixels equally often, which restores even those shared by two
    // pieces.
    view_->SetDrawMode(R2_XORPEN);
    DrawSplineSegment(view_, a);
    EXPECT_NE(before, view_->Pixels());
    DrawSplineSegment(view_, a);
    EXPECT_EQ(before, view_->Pixels());
    // Drawn in copy mode the curve starts at the next point's pixel.
    view_->SetDrawMode(R2_COPYPEN);
    view_->SetPen(RGB(0, 0, 255));
    DrawSplineSegment(view_, a);
    int x0, y0;
    ASSERT_EQ(1, ProjectToView(view_, b->Position(), &x0, &y0));  // the first piece starts there
    // Pixel has red in the high byte, unlike the COLORREF given to SetPen, so blue reads as
    // 0x0000FF.
    EXPECT_EQ(0x0000FFu, view_->Pixel(x0, y0));
    FreeSpline(a);
}

TEST_F(PointDrawing, SplinePointMarkersStopAtTheLoopEndAndSkipHiddenPoints) {
    // A closed spline of four points; the second is hidden and the third selected.
    ControlPoint* first = InsertControlPoint(nullptr, Vec3(-10, 0, 0));
    ControlPoint* cp = first;
    for (float x : {-4.0f, 2.0f, 8.0f}) cp = InsertControlPoint(cp, Vec3(x, 0, 0));
    // The ring is closed by hand. Its next links never reach null, so the walk has to stop at this
    // flag.
    cp->flags |= CP_LOOP_END;
    cp->next = first;
    first->prev = cp;
    first->next->flags |= CP_HIDDEN;
    first->next->next->flags |= CP_SELECTED;
    view_->SetDrawMode(R2_COPYPEN);
    DrawSplinePoints(view_, first);
    auto colourAt = [&](float x) {
        int px, py;
        ProjectToView(view_, Vec3(x, 0, 0), &px, &py);
        // Reads a corner of the outline, because the marker leaves its centre pixel alone.
        return view_->Pixel(px - 1, py - 1);
    };
    EXPECT_EQ(0x00FF00u, colourAt(-10));
    EXPECT_NE(0x00FF00u, colourAt(-4));
    EXPECT_NE(0xFF0000u, colourAt(-4));
    EXPECT_EQ(0xFF0000u, colourAt(2));
    EXPECT_EQ(0x00FF00u, colourAt(8));
    // Opens the ring so that FreeSpline gets a chain ending in null.
    cp->next = nullptr;
    first->prev = nullptr;
    FreeSpline(first);
}

}  // namespace
