// The Info panel's values of control points on a segment built in code: Bias drags and
// typed values with their limits and sides, typed positions, and selecting by number.
#include "modelling/point_settings.h"

#include <gtest/gtest.h>

#include "modelling/tests/test_segment.h"

namespace {

struct Fixture : SplineSegment {
    Fixture() : SplineSegment({{0, 0, 0}, {10, 0, 0}, {20, 5, 0}}) {}
};

TEST(SettingDrag, OneDegreeAPixelHeldAtTheLimitAndBackAtOnce) {
    Fixture f;
    ControlPoint* p = f.points[1];
    f.t->MakeCurrent(p, false);  // stepping backwards: the Out side
    f.t->Select(p);
    p->flags &= ~CP_SMOOTH;
    SettingDrag drag;
    ASSERT_TRUE(BeginSettingDrag(f.S(), kSettingAlpha, 100, &drag));
    EXPECT_EQ(30.0f, SettingDragTo(f.S(), &drag, 130));
    EXPECT_EQ(30.0f, p->alphaOut);
    EXPECT_EQ(0.0f, p->alphaIn);  // a peaked point keeps its other side
    EXPECT_EQ(30.0f, f.t->Partner(p)->alphaOut);
    // Past 180 it stays 180; one pixel back gives 179.
    EXPECT_EQ(180.0f, SettingDragTo(f.S(), &drag, 400));
    EXPECT_EQ(179.0f, SettingDragTo(f.S(), &drag, 399));
}

TEST(SettingDrag, MagnitudeAHundredthAPixelNeverBelowAFiftieth) {
    Fixture f;
    ControlPoint* p = f.points[1];
    f.t->MakeCurrent(p, true);  // forwards: the In side, and a smooth point takes both
    f.t->Select(p);
    SettingDrag drag;
    ASSERT_TRUE(BeginSettingDrag(f.S(), kSettingMagnitude, 0, &drag));
    EXPECT_FLOAT_EQ(1.5f, SettingDragTo(f.S(), &drag, 50));
    EXPECT_FLOAT_EQ(1.5f, p->magnitudeIn);
    EXPECT_FLOAT_EQ(1.5f, p->magnitudeOut);
    EXPECT_FLOAT_EQ(0.05f, SettingDragTo(f.S(), &drag, -500));
    EXPECT_FLOAT_EQ(0.06f, SettingDragTo(f.S(), &drag, -499));
}

TEST(SettingDrag, NeedsACurrentOrASelectedPoint) {
    Fixture f;
    SettingDrag drag;
    EXPECT_FALSE(BeginSettingDrag(f.S(), kSettingGamma, 0, &drag));
    f.t->Select(f.points[2]);
    f.points[2]->gammaOut = 12;
    ASSERT_TRUE(BeginSettingDrag(f.S(), kSettingGamma, 0, &drag));
    EXPECT_EQ(12.0f, drag.startValue);
}

TEST(SettingFields, TypedValuesAreLimitedAndMagnitudesTypedInPercent) {
    const struct {
        int which;
        float typed, expected;
    } cases[] = {
        {kSettingAlpha, 45, 45},      {kSettingAlpha, 200, 180},   {kSettingGamma, -999, -180},
        {kSettingMagnitude, 150, 1.5f}, {kSettingMagnitude, 2, 0.05f}, {kSettingMagnitude, -10, 0.05f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(c.expected, SettingFromField(c.which, c.typed)) << c.which << " " << c.typed;
    Fixture f;
    for (ControlPoint* cp : f.points) f.t->Select(cp);
    SetSelectedSetting(f.S(), kSettingGamma, SettingFromField(kSettingGamma, 30));
    for (ControlPoint* cp : f.points) {
        EXPECT_EQ(30.0f, cp->gammaOut);
        EXPECT_EQ(30.0f, f.t->Partner(cp)->gammaOut);
    }
    EXPECT_EQ(30.0f, CurrentSideSettings(f.points[0], false).gamma);
}

TEST(PositionFields, TheSelectionMovesByTheTypedPositionLessTheCurrentPoints) {
    Fixture f;
    EXPECT_FALSE(MoveCurrentPointTo(f.S(), Vec3(1, 2, 3)));
    f.t->MakeCurrent(f.points[1], true);
    f.t->Select(f.points[1]);
    f.t->Select(f.points[2]);
    ASSERT_TRUE(MoveCurrentPointTo(f.S(), Vec3(11, 2, -3)));
    ExpectSamePositions({Vec3(0, 0, 0), Vec3(11, 2, -3), Vec3(21, 7, -3)}, Positions(f.t->Model()));
    ExpectSamePositions(Positions(f.t->Model()), Positions(f.S()->workingSplines));
}

TEST(SelectCpByNumber, MinusTwelveSelectsTwelveSteppingBackwards) {
    ModelBuilder b;
    std::vector<Vec3> row;
    for (int i = 0; i < 14; ++i) row.push_back(Vec3(static_cast<float>(i), 0, 0));
    b.AddSpline(row);
    b.AttachCoincident();
    TestSegment t(b);
    Segment* s = &t.segment;
    EXPECT_EQ(-12, SelectCpByNumber(s, -12));
    ASSERT_NE(nullptr, s->editState->currentPoint);
    EXPECT_EQ(12u, s->editState->currentPoint->number);
    EXPECT_TRUE(s->editState->flags & EDIT_STEP_FORWARD);
    EXPECT_EQ(t.Partner(s->editState->currentPoint), s->editState->currentPartner);
    EXPECT_TRUE(s->editState->currentPoint->flags & CP_SELECTED);
    // A number nobody has: nothing changes, the field shows the current point again.
    EXPECT_EQ(-12, SelectCpByNumber(s, 99));
    EXPECT_EQ(12u, s->editState->currentPoint->number);
    EXPECT_EQ(3, SelectCpByNumber(s, 3));
    EXPECT_FALSE(s->editState->flags & EDIT_STEP_FORWARD);
    // Both stay selected: a typed number adds to the selection.
    int selected = 0;
    for (SelectionNode* n = s->editState->selection; n; n = n->next) ++selected;
    EXPECT_EQ(2, selected);
}

}  // namespace
