// The rotate and scale tools and Flip on a segment built in code: drag steps by the mouse,
// typed field values, axis switches, attach chains moved once, and both spline lists.
#include "modelling/transform_tools.h"

#include <gtest/gtest.h>

#include <cmath>

#include "modelling/tests/test_segment.h"

namespace {

constexpr std::uint32_t kAllAxes = 0x1FF;

void ExpectNear(const Vec3& expected, const Vec3& actual, const char* what) {
    EXPECT_NEAR(expected.x, actual.x, 1e-4) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4) << what;
}

// One open spline (0,0,0) (10,0,0) (10,10,0) with its pivot at the origin, all selected.
struct Fixture : SplineSegment {
    Fixture() : SplineSegment({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}) {
        for (ControlPoint* cp : points) t->Select(cp);
    }
    ControlPoint* Point(int i) { return points[static_cast<std::size_t>(i)]; }
};

TEST(RotateDrag, HalfADegreeAPixelFromThePositionsAtTheStart) {
    Fixture f;
    RotateDrag drag;
    ASSERT_TRUE(BeginRotateDrag(f.S(), &drag, 100, 100));
    // Ten pixels down with X rotation on: 5 degrees about X.
    EXPECT_EQ(kFieldX | kFieldY, RotateDragTo(f.S(), &drag, 100, 110, kAllAxes, false, nullptr));
    EXPECT_FLOAT_EQ(5.0f, drag.angles.x);
    EXPECT_FLOAT_EQ(0.0f, drag.angles.y);
    // Each step starts again from the positions of the start, so going back restores them.
    RotateDragTo(f.S(), &drag, 100, 100, kAllAxes, false, nullptr);
    ExpectNear(Vec3(10, 10, 0), f.Point(2)->Position(), "back at the start");
    // Sideways about Y: 90 degrees after 180 pixels; (10, 0, 0) turns to the z axis.
    RotateDragTo(f.S(), &drag, 280, 100, kAxisRotateY | kAllAxes, false, nullptr);
    EXPECT_FLOAT_EQ(90.0f, drag.angles.y);
    ExpectNear(Vec3(0, 0, 0), f.Point(0)->Position(), "on the pivot");
    EXPECT_NEAR(10.0f, std::fabs(f.Point(1)->Position().z), 1e-4);
    EXPECT_NEAR(0.0f, f.Point(1)->Position().x, 1e-4);
    // The working copy follows.
    ExpectNear(f.Point(1)->Position(), f.t->Partner(f.Point(1))->Position(), "partner");
    EndTransformDrag(f.S());
}

TEST(RotateDrag, SwitchingFromYToZKeepsYsAngleAndZStartsFromTheMouseThere) {
    Fixture f;
    RotateDrag drag;
    ASSERT_TRUE(BeginRotateDrag(f.S(), &drag, 0, 0));
    RotateDragTo(f.S(), &drag, 20, 0, kAllAxes, false, nullptr);  // Y 10
    RotateDragTo(f.S(), &drag, 40, 0, kAllAxes, true, nullptr);   // Z from where Y stopped: 10
    EXPECT_FLOAT_EQ(10.0f, drag.angles.y);
    EXPECT_FLOAT_EQ(10.0f, drag.angles.z);
    // Back to Y: it picks up from where the mouse is now, Z keeps 10.
    EXPECT_EQ(kFieldX | kFieldY, RotateDragTo(f.S(), &drag, 50, 0, kAllAxes, false, nullptr));
    EXPECT_FLOAT_EQ(15.0f, drag.angles.y);
    EXPECT_FLOAT_EQ(10.0f, drag.angles.z);
    // With Y switched off, sideways motion turns about Z again, from here.
    EXPECT_EQ(kFieldZ, RotateDragTo(f.S(), &drag, 60, 0, kAxisRotateZ | 0x7, false, nullptr));
    EXPECT_FLOAT_EQ(15.0f, drag.angles.z);
}

TEST(RotateSelectionBy, AMoveAxisSwitchedOffKeepsThatCoordinate) {
    Fixture f;
    // 90 degrees about Z turns (10, 0, 0) to (0, 10, 0); with y movement off it stays at y 0.
    RotateSelectionBy(f.S(), Vec3(0, 0, 90), kAllAxes & ~kAxisMoveY, nullptr);
    EXPECT_NEAR(0.0f, f.Point(1)->Position().y, 1e-4);
    EXPECT_NEAR(0.0f, f.Point(1)->Position().x, 1e-4);
}

TEST(ScaleDrag, AHundredthAPixelAndAFactorOfZeroIsAHundredth) {
    Fixture f;
    ScaleDrag drag;
    ASSERT_TRUE(BeginScaleDrag(f.S(), &drag, 200, 50));
    EXPECT_EQ(kFieldX | kFieldY | kFieldZ, ScaleDragTo(f.S(), &drag, 300, kAllAxes, nullptr));
    EXPECT_FLOAT_EQ(2.0f, drag.factors.x);
    ExpectNear(Vec3(20, 20, 0), f.Point(2)->Position(), "doubled");
    // Exactly 100 pixels left: 0, taken as 0.01.
    ScaleDragTo(f.S(), &drag, 100, kAxisScaleX, nullptr);
    EXPECT_FLOAT_EQ(0.01f, drag.factors.x);
    EXPECT_FLOAT_EQ(2.0f, drag.factors.y);  // y no longer follows and keeps its factor
    ExpectNear(Vec3(0.1f, 20, 0), f.Point(2)->Position(), "flattened");
    EndTransformDrag(f.S());
}

TEST(ScaleFields, FiftyPercentHalvesAlongItsAxisOnly) {
    Fixture f;
    ScaleSelectionBy(f.S(), ScaleFieldFactors(0, 50), nullptr);
    ExpectNear(Vec3(5, 10, 0), f.Point(2)->Position(), "half in x");
    ExpectNear(Vec3(0.01f, 1, 1), ScaleFieldFactors(0, 0), "zero percent");
    ExpectNear(Vec3(0, 0, 30), RotateFieldAngles(2, 30), "rotation field z");
}

TEST(ScaleSelectionBy, AChainWithTwoSelectedMembersMovesOnce) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    b.AddSpline({{10, 0, 0}, {10, 10, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    ControlPoint* a = t.Model()->first->next;
    ControlPoint* c = t.Model()->next->first;
    ASSERT_EQ(AttachChainHead(a), AttachChainHead(c));
    t.Select(a);
    t.Select(c);
    ScaleSelectionBy(&t.segment, Vec3(2, 2, 2), nullptr);
    ExpectNear(Vec3(20, 0, 0), a->Position(), "scaled once");
    ExpectNear(Vec3(20, 0, 0), c->Position(), "its chain");
}

TEST(ScaleSelectionBy, AlongTheViewsAxesWithCtrl) {
    Fixture f;
    // The top view looks down the y axis: its x is model x, its y is model -z or z.
    ViewAxes view;
    MakeTransformXZY(&view.toView, Vec3(), Vec3(0, 0, 90));
    TransposeTransform(view.toView, &view.fromView);
    // Doubling the view's x doubles what the view shows across: model z for this turn.
    ScaleSelectionBy(f.S(), Vec3(2, 1, 1), &view);
    ExpectNear(Vec3(10, 10, 0), f.Point(2)->Position(), "z was 0: nothing across changes");
    f.Point(2)->SetPosition(Vec3(0, 0, 5));
    ScaleSelectionBy(f.S(), Vec3(2, 1, 1), &view);
    Vec3 across(0, 0, 5);
    TransformPoint(view.toView, &across);
    across.x *= 2;
    TransformPoint(view.fromView, &across);
    ExpectNear(across, f.Point(2)->Position(), "scaled across the view");
}

TEST(FlipSelected, MirrorsThroughThePivotAndTurnsTheAlphasTwiceBackAgain) {
    Fixture f;
    f.S()->Pivot()[0] = 4;
    ControlPoint* p = f.Point(1);
    p->alphaIn = 12;
    p->alphaOut = -7;
    ControlPoint* partner = f.t->Partner(p);
    partner->alphaIn = 12;
    partner->alphaOut = -7;
    ASSERT_TRUE(FlipSelected(f.S(), 0));
    ExpectNear(Vec3(-2, 0, 0), p->Position(), "mirrored about x = 4");
    ExpectNear(Vec3(-2, 0, 0), partner->Position(), "partner mirrored");
    EXPECT_EQ(-12.0f, p->alphaIn);
    EXPECT_EQ(7.0f, p->alphaOut);
    EXPECT_EQ(-12.0f, partner->alphaIn);
    ASSERT_TRUE(FlipSelected(f.S(), 0));
    ExpectNear(Vec3(10, 0, 0), p->Position(), "flipped back");
    EXPECT_EQ(12.0f, p->alphaIn);
    EXPECT_EQ(-7.0f, p->alphaOut);
    // Nothing selected: nothing to flip.
    ClearSelection(&f.S()->editState->selection);
    EXPECT_FALSE(FlipSelected(f.S(), 1));
}

TEST(SnapSelectionToGrid, EachCoordinateToTheNearestMultipleFromItsWholePart) {
    ModelBuilder b;
    b.AddSpline({{29.9f, -29.9f, 10}, {31, -31, -9.5f}});
    b.AttachCoincident();
    TestSegment t(b);
    ForEachListPoint(t.Model(), [&](ControlPoint* cp) { t.Select(cp); });
    SnapSelectionToGrid(&t.segment, 20);
    // 29.9: whole 29, + 10 = 39, truncated to 20; -29.9: -29 - 10 = -39 -> -20; 10 + 10 -> 20.
    ExpectSamePositions({Vec3(20, -20, 20), Vec3(40, -40, 0)}, Positions(t.Model()));
    ExpectSamePositions(Positions(t.Model()), Positions(t.segment.workingSplines));
    // A spacing of 0 counts as 1 (no division by zero).
    t.Model()->first->SetPosition(Vec3(2.7f, -2.7f, 0));
    SnapSelectionToGrid(&t.segment, 0);
    EXPECT_EQ(2.0f, t.Model()->first->Position().x);
    EXPECT_EQ(-2.0f, t.Model()->first->Position().y);
    // Coordinates past the range of a 32-bit integer snap like any other (a 32-bit long
    // wrapped them round), and one that is no number is left alone.
    t.Model()->first->SetPosition(Vec3(3.0e9f, -5.0e12f, std::nanf("")));
    SnapSelectionToGrid(&t.segment, 20);
    EXPECT_EQ(3.0e9f, t.Model()->first->Position().x);
    EXPECT_EQ(-5.0e12f, t.Model()->first->Position().y);
    EXPECT_TRUE(std::isnan(t.Model()->first->Position().z));
}

}  // namespace
