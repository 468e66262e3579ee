// The figure tools without their windows: one row per tool drag and per field of the Info and
// Constraints panels (within the axis mask), the COG turned with the children kept where they
// stand, limits kept against their bounds and partners, draw modes and stepping the tree.
#include "character/figure_tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "character/pose.h"
#include "character/tests/figure_fixtures.h"

namespace {

// unique_ptr does not call its deleter for a null pointer, so a Tree whose figure is not set yet
// can be destroyed too.
struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};
using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

// body with two children (arm, leg); the arm has a hand.
struct Tree {
    // Owns the tree; the pointers below are borrowed and good only while it lives. Moving a Tree
    // leaves the Figure at its heap address, so the owner pointers set in MakeTree stay right
    // after the return.
    FigurePtr figure;
    Segment *body, *arm, *hand, *leg;
};
Tree MakeTree() {
    Tree t;
    t.body = MakeSegment("body.seg");
    t.figure.reset(new Figure(t.body, "walker.fig"));
    // Offsets count from the parent: at rest the hand stands at (-100, -40, 0) from the body, the
    // arm's (-100, 0, 0) plus its own (0, -40, 0).
    t.arm = MakeSegment("arm.seg", Vec3(-100, 0, 0));
    t.leg = MakeSegment("leg.seg", Vec3(0, -50, 10));
    t.hand = MakeSegment("hand.seg", Vec3(0, -40, 0));
    // The order of the appends matters to the tests: the arm must be the first child for the
    // aiming test, and the stepping test expects body, arm, hand, leg.
    AppendChildSegment(t.body, t.arm);
    AppendChildSegment(t.body, t.leg);
    AppendChildSegment(t.arm, t.hand);
    // Comes after the appends, so that the segments are already reachable from the figure's root
    // when their owner is set.
    SetSegmentOwners(t.figure.get());
    return t;
}

// Sets the global axis mask for one scope. The destructor puts the old mask back even when a
// failed ASSERT leaves the test early, so no mask leaks into the next row or test.
class AxisMaskScope {
public:
    // The initializer list runs before the body, so saved_ takes the old mask before it is
    // overwritten.
    explicit AxisMaskScope(std::uint32_t mask) : saved_(g_figureAxisMask) { g_figureAxisMask = mask; }
    ~AxisMaskScope() { g_figureAxisMask = saved_; }

private:
    std::uint32_t saved_;
};

// The tolerance is absolute and applies to each component. A failure is reported at these lines,
// so callers that loop over rows add a SCOPED_TRACE to tell which row it was.
void ExpectVec(const Vec3& got, const Vec3& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// --- Tool drags --------------------------------------------------------------------------------

struct DragRow {
    const char* name;
    std::uint32_t mask;
    std::uint32_t input;
    // The drag on a segment at rest with its own starting values.
    std::function<void(FigureDrag*, Segment*)> begin, drag;
    // Expected values after the drag, where {} means zero. Angles are stored as latitude,
    // longitude, roll in x, y, z; rows that do not rotate expect the starting (10, 20, 30) back.
    Vec3 offset, scale, orientation, cog;
};

// Each row starts one drag and moves it once. The translate rows take y growing upward (20 to 12
// gives -8), while rotate and COG take y growing downward (100 to 80 raises the latitude). Angles
// change by half a degree a pixel: 20 pixels across take the longitude from 20 to 30.
TEST(FigureTools, EveryToolDragWithinTheAxisMask) {
    // The view looks along -z with x across and y up: a view turned a quarter about y hands
    // view x to the parent's -z.
    Transform quarter;
    // Roll is counted against longitude: the turn is longitude about y, latitude about x, then
    // roll minus longitude about y. So (0, 90, 90) is a plain quarter turn, while (0, 90, 0) would
    // cancel out to no turn at all.
    MakeTransformYXY(&quarter, Vec3(), Vec3(0, 90, 90));
    // In the row with parent scale (2, 0, 1) a drag of (6, 6) must give (3, 0): x is divided by 2,
    // and the zero scale in y leaves that offset at 0 instead of dividing by it.
    const std::vector<DragRow> rows = {
        {"translate in the view plane", 0xFFF, 0,
         [](FigureDrag* d, Segment* s) { BeginTranslate(d, s, Transform(), Vec3(1, 1, 1), 10, 20); },
         [](FigureDrag* d, Segment*) { DragTranslate(d, 15, 12, 0); }, {5, -8, 0}, {1, 1, 1}, {10, 20, 30}, {}},
        {"translate turned into the parent's frame", 0xFFF, 0,
         [&](FigureDrag* d, Segment* s) { BeginTranslate(d, s, quarter, Vec3(1, 1, 1), 0, 0); },
         [](FigureDrag* d, Segment*) { DragTranslate(d, 4, 0, 0); }, {0, 0, -4}, {1, 1, 1}, {10, 20, 30}, {}},
        {"translate divided by the parent's scale", 0xFFF, 0,
         [](FigureDrag* d, Segment* s) { BeginTranslate(d, s, Transform(), Vec3(2, 0, 1), 0, 0); },
         [](FigureDrag* d, Segment*) { DragTranslate(d, 6, 6, 0); }, {3, 0, 0}, {1, 1, 1}, {10, 20, 30}, {}},
        {"translate with Ctrl: up moves along z", 0xFFF, kToolCtrl,
         [&](FigureDrag* d, Segment* s) { BeginTranslate(d, s, quarter, Vec3(1, 1, 1), 0, 0); },
         [](FigureDrag* d, Segment*) { DragTranslate(d, 3, 7, kToolCtrl); }, {3, 0, 7}, {1, 1, 1}, {10, 20, 30}, {}},
        {"translate with Ctrl and Shift: up moves along y", 0xFFF, 0,
         [&](FigureDrag* d, Segment* s) { BeginTranslate(d, s, quarter, Vec3(1, 1, 1), 0, 0); },
         [](FigureDrag* d, Segment*) { DragTranslate(d, 3, 7, kToolCtrl | kToolShift); }, {3, 7, 0}, {1, 1, 1},
         {10, 20, 30}, {}},
        {"translate with x and z switched off", kAxisMoveY, 0,
         [](FigureDrag* d, Segment* s) { BeginTranslate(d, s, Transform(), Vec3(1, 1, 1), 0, 0); },
         [](FigureDrag* d, Segment*) { DragTranslate(d, 9, 9, 0); }, {0, 9, 0}, {1, 1, 1}, {10, 20, 30}, {}},
        {"rotate: up raises the latitude, across the longitude", 0xFFF, 0,
         [](FigureDrag* d, Segment* s) { BeginRotate(d, s, 100, 100); },
         [](FigureDrag* d, Segment*) { DragRotate(d, 120, 80, 0); }, {}, {1, 1, 1}, {20, 30, 30}, {}},
        {"rotate with Ctrl turns the roll", 0xFFF, kToolCtrl,
         [](FigureDrag* d, Segment* s) { BeginRotate(d, s, 100, 100); },
         [](FigureDrag* d, Segment*) { DragRotate(d, 120, 100, kToolCtrl); }, {}, {1, 1, 1}, {10, 20, 40}, {}},
        {"rotate with only the longitude switched on", kAxisLongitude, kToolCtrl,
         [](FigureDrag* d, Segment* s) { BeginRotate(d, s, 100, 100); },
         [](FigureDrag* d, Segment*) { DragRotate(d, 60, 40, kToolCtrl); }, {}, {1, 1, 1}, {10, 0, 30}, {}},
        {"rotate: the roll when the longitude is off", kAxisRoll, 0,
         [](FigureDrag* d, Segment* s) { BeginRotate(d, s, 100, 100); },
         [](FigureDrag* d, Segment*) { DragRotate(d, 110, 0, 0); }, {}, {1, 1, 1}, {10, 20, 35}, {}},
        {"rotate: latitude stops at its maximum", 0xFFF, 0,
         [](FigureDrag* d, Segment* s) {
             // The drag goes 500 pixels up, which asks for 10 + 250 = 260 degrees, so the expected
             // 45 comes from this limit. The segment belongs to the one row, so the limit does not
             // reach the next.
             s->limits[kLatMax] = 45;
             BeginRotate(d, s, 100, 100);
         },
         [](FigureDrag* d, Segment*) { DragRotate(d, 100, -400, 0); }, {}, {1, 1, 1}, {45, 20, 30}, {}},
        {"scale: a hundred pixels add one to the axes switched on", kAxisScaleX | kAxisScaleZ, 0,
         [](FigureDrag* d, Segment* s) { BeginScale(d, s, 10); },
         [](FigureDrag* d, Segment*) { DragScale(d, 110); }, {}, {2, 1, 2}, {10, 20, 30}, {}},
        {"COG: latitude up, longitude across", 0xFFF, 0,
         [](FigureDrag* d, Segment* s) { BeginPivot(d, s, 0, 0); },
         [](FigureDrag* d, Segment*) { DragPivot(d, 40, -20, 0); }, {}, {1, 1, 1}, {10, 20, 30}, {10, 20, 0}},
        {"COG: roll with the right button", 0xFFF, 0,
         [](FigureDrag* d, Segment* s) { BeginPivot(d, s, 0, 0); },
         [](FigureDrag* d, Segment*) { DragPivot(d, 40, 0, kToolRightButton); }, {}, {1, 1, 1}, {10, 20, 30},
         {0, 0, 20}},
    };
    for (const DragRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Must be in force before the row's begin and drag run, as the tools read the global mask.
        // It ends with the loop body, ahead of the next row.
        AxisMaskScope mask(row.mask);
        Segment s;
        // A start other than zero shows that a drag adds to the angles the segment had instead of
        // replacing them.
        s.orientation = Vec3(10, 20, 30);
        FigureDrag drag;
        row.begin(&drag, &s);
        row.drag(&drag, &s);
        // Each row checks offset, scale, orientation and COG together, so a tool that also changes
        // something outside its own job fails here.
        ExpectVec(s.offset, row.offset);
        ExpectVec(s.scale, row.scale);
        ExpectVec(s.orientation, row.orientation);
        ExpectVec(s.cogRotation, row.cog);
    }
}

// Shift moves the horizontal drag from longitude to roll, and each change of angle takes the
// current mouse x as its new origin. Measured from x = 0 throughout, the second step would give a
// roll of 20 and the third a longitude of 15.
TEST(FigureTools, RotateTurnsEachAngleFromWhereTheMouseBeganOnIt) {
    AxisMaskScope mask(0xFFF);
    Segment s;
    FigureDrag drag;
    BeginRotate(&drag, &s, 0, 0);
    DragRotate(&drag, 20, 0, 0);           // longitude 10
    DragRotate(&drag, 40, 0, kToolShift);  // roll from x = 20: 10
    DragRotate(&drag, 30, 0, 0);           // longitude from x = 40, from 10: 5
    ExpectVec(s.orientation, Vec3(0, 5, 10));
}

// --- Fields ------------------------------------------------------------------------------------

TEST(FigureTools, InfoFieldsStoreWhatTheyShow) {
    Segment s;
    s.orientation = Vec3(170, 20, 0);
    SetOffsetFromFields(&s, Vec3(1, 2, 3));
    ExpectVec(s.offset, Vec3(1, 2, 3));
    // Scale fields are in percent and the index picks the axis, so 150 in field 1 becomes 1.5 in y
    // and leaves x and z alone.
    SetScaleFromField(&s, 1, 150);
    ExpectVec(s.scale, Vec3(1, 1.5f, 1));
    // The angle fields are numbered latitude 0, roll 1, longitude 2, which is not the order in the
    // vector: field 1 writes orientation.z and field 2 writes orientation.y.
    SetAngleFromField(&s, 1, -45);
    EXPECT_FLOAT_EQ(s.orientation.z, -45);
    // Typed past its maximum the latitude takes the limit along, as far as it may go.
    SetAngleFromField(&s, 0, 200);
    EXPECT_FLOAT_EQ(s.limits[kLatMax], 180);
    EXPECT_FLOAT_EQ(s.orientation.x, 180);
    // Raises the minimum above the value typed next. Typing -30 must pull the limit down to -30
    // rather than clamp the angle to 10; the later -400 stops both at -360.
    s.limits[kLonMin] = 10;
    SetAngleFromField(&s, 2, -30);
    EXPECT_FLOAT_EQ(s.limits[kLonMin], -30);
    EXPECT_FLOAT_EQ(s.orientation.y, -30);
    SetAngleFromField(&s, 2, -400);
    EXPECT_FLOAT_EQ(s.limits[kLonMin], -360);
    EXPECT_FLOAT_EQ(s.orientation.y, -360);
}

// --- Limits ------------------------------------------------------------------------------------

struct LimitRow {
    const char* name;
    // In the order of the limit indices: minimum and maximum longitude, then minimum and maximum
    // latitude.
    float limits[4];
    int tool;
    int dx;
    float stored;  // the limit the tool leaves
};

// The tools move a limit by half a degree a pixel and then clamp it: -20 pixels take 200 to 190,
// and -1000 pixels ask for 30 - 500 = -470 and stop at 0 or -180. A negative latitude is the same
// turn as the positive one half a turn of longitude further, so with the full range of longitude
// the minimum stops at 0.
TEST(FigureTools, LimitToolsStopAtTheirBounds) {
    const std::vector<LimitRow> rows = {
        {"minimum latitude with a full longitude range stops at 0", {0, 360, 30, 180}, kLimitMinLatitude, -1000, 0},
        {"minimum latitude with a narrow longitude range stops at -180", {0, 90, 30, 180}, kLimitMinLatitude, -1000,
         -180},
        {"minimum latitude never passes the maximum", {0, 360, 30, 60}, kLimitMinLatitude, 1000, 60},
        {"maximum latitude stops at 180", {0, 360, 0, 100}, kLimitMaxLatitude, 1000, 180},
        {"maximum latitude never below 0 nor the minimum", {0, 360, 20, 100}, kLimitMaxLatitude, -1000, 20},
        {"minimum longitude stops at -360", {0, 360, 0, 180}, kLimitMinLongitude, -2000, -360},
        {"minimum longitude never passes the maximum", {0, 90, 0, 180}, kLimitMinLongitude, 1000, 90},
        {"maximum longitude stops at 360", {0, 200, 0, 180}, kLimitMaxLongitude, 1000, 360},
        {"maximum longitude half a degree a pixel", {0, 200, 0, 180}, kLimitMaxLongitude, -20, 190},
    };
    // Turns a tool into the index of its limit. The subtraction below works only while the tool
    // constants are consecutive in this order, starting at kLimitMinLatitude.
    const int index[] = {kLatMin, kLatMax, kLonMin, kLonMax};
    for (const LimitRow& row : rows) {
        SCOPED_TRACE(row.name);
        Segment s;
        for (int i = 0; i < 4; ++i) s.limits[i] = row.limits[i];
        // Angles that some rows' new limits exclude: a maximum latitude of 20 must bring the 40
        // down to 20 after the drag. The roll of 7 has no limit here and must come through
        // unchanged.
        s.orientation = Vec3(40, 50, 7);
        FigureDrag drag;
        // The drag begins at x = 100, so only the distance row.dx counts and not the mouse
        // position itself.
        BeginLimit(&drag, &s, row.tool, 100);
        DragLimit(&drag, 100 + row.dx);
        const int which = index[row.tool - kLimitMinLatitude];
        EXPECT_FLOAT_EQ(s.limits[which], row.stored);
        // While dragging the segment shows the limit; afterwards its own angles come back,
        // within the new limits.
        EXPECT_FLOAT_EQ(which >= kLatMin ? s.orientation.x : s.orientation.y, row.stored);
        EndLimit(&drag);
        // The expected angle is the one from before the drag, not the limit shown during it. The
        // maximum is applied first and the minimum last.
        EXPECT_FLOAT_EQ(s.orientation.x, std::max(s.limits[kLatMin], std::min(40.0f, s.limits[kLatMax])));
        EXPECT_FLOAT_EQ(s.orientation.y, std::max(s.limits[kLonMin], std::min(50.0f, s.limits[kLonMax])));
        EXPECT_FLOAT_EQ(s.orientation.z, 7);
    }
}

// Typing one limit can change three things: the typed value itself, the minimum latitude when the
// longitude range grows, and the segment's angles. Widening longitude from 0..90 to 0..300 lifts a
// minimum latitude of -50 to 0, and that in turn lifts the segment from -40 to 0.
TEST(FigureTools, TypedLimitsKeepToTheirBoundsAndPartners) {
    struct Row {
        const char* name;
        float limits[4];
        Vec3 angles;
        int index;
        float typed, stored;
        // All four limits afterwards, so a change to a partner that was not meant to move is
        // caught as well.
        float after[4];
        Vec3 anglesAfter;
    };
    const std::vector<Row> rows = {
        {"a maximum latitude of 200 is 180; a segment at 170 keeps it", {0, 360, 0, 180}, {170, 0, 0}, kLatMax, 200,
         180, {0, 360, 0, 180}, {170, 0, 0}},
        {"a minimum longitude above the segment turns the segment", {0, 360, 0, 180}, {0, 30, 0}, kLonMin, 45, 45,
         {45, 360, 0, 180}, {0, 45, 0}},
        {"a minimum latitude above the maximum stops at the maximum", {0, 360, 10, 60}, {20, 0, 0}, kLatMin, 90, 60,
         {0, 360, 60, 60}, {60, 0, 0}},
        {"a maximum longitude below the minimum stops at the minimum", {40, 360, 0, 180}, {0, 90, 0}, kLonMax, 10, 40,
         {40, 40, 0, 180}, {0, 40, 0}},
        {"a negative minimum latitude needs a narrow longitude range", {0, 360, 10, 180}, {20, 0, 0}, kLatMin, -50, 0,
         {0, 360, 0, 180}, {20, 0, 0}},
        {"widening the longitude range lifts a negative minimum latitude", {0, 90, -50, 180}, {-40, 0, 0}, kLonMax,
         300, 300, {0, 300, 0, 180}, {0, 0, 0}},
        {"a minimum longitude below -360 is -360", {0, 90, 0, 180}, {0, 0, 0}, kLonMin, -999, -360,
         {-360, 90, 0, 180}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Segment s;
        for (int i = 0; i < 4; ++i) s.limits[i] = row.limits[i];
        s.orientation = row.angles;
        // The return value is the limit as it was stored, not as it was typed: 200 for a maximum
        // latitude returns 180.
        EXPECT_FLOAT_EQ(SetLimitFromField(&s, row.index, row.typed), row.stored);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s.limits[i], row.after[i]) << i;
        ExpectVec(s.orientation, row.anglesAfter);
    }
}

// --- COG ---------------------------------------------------------------------------------------

struct Placed {
    Vec3 position;
    Transform frame;
};
// Poses the figure at rest, without channels, and copies the results out, because the next posing
// overwrites them in the segments. The order is body, arm, hand, leg, so index 0 is the segment
// whose COG the tests turn.
std::vector<Placed> PoseAll(Tree& t) {
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), t.figure->rootSegment, 1, false);
    std::vector<Placed> out;
    for (Segment* s : {t.body, t.arm, t.hand, t.leg}) out.push_back({s->posePosition, s->childFrame});
    return out;
}

// Callers pass from = 1 to leave out the body, whose own frame is meant to turn with its COG.
// Positions get the wider tolerance because they reach a hundred units, where float rounding is
// coarser than in the matrix entries.
void ExpectSamePlaces(const std::vector<Placed>& a, const std::vector<Placed>& b, size_t from) {
    for (size_t i = from; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectVec(a[i].position, b[i].position, 2e-3f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[i].frame.m[r][c], b[i].frame.m[r][c], 1e-4);
    }
}

TEST(FigureTools, ChangingTheCogLeavesEveryChildWhereItStands) {
    struct Row {
        const char* name;
        Vec3 orientation, scale, oldCog, newCog;
    };
    const std::vector<Row> rows = {
        {"a quarter turn of longitude", {}, {1, 1, 1}, {}, {0, 90, 0}},
        {"from a turned COG and a turned segment", {25, 40, 10}, {1, 1, 1}, {30, -20, 15}, {-10, 60, 5}},
        {"under an uneven scale", {0, 0, 0}, {2, 1, 0.5f}, {0, 0, 0}, {45, 30, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree t = MakeTree();
        t.body->orientation = row.orientation;
        t.body->scale = row.scale;
        t.body->cogRotation = row.oldCog;
        // cogTransform is the matrix form of cogRotation. Writing the angles directly does not
        // update it, so it is rebuilt here before the first posing.
        MakeTransformYXY(&t.body->cogTransform, Vec3(), row.oldCog);
        // With an arm that is itself turned, the hand stays in place only if the arm's orientation
        // is corrected along with its offset.
        t.arm->orientation = Vec3(15, 30, 45);
        const std::vector<Placed> before = PoseAll(t);
        // The children must hold still through three separate changes, one per field, with index 2
        // for longitude and 1 for roll. The scale is needed because a child's offset is multiplied
        // by it when posed: under (2, 1, 0.5) the arm's -100 in x stands at -200.
        SetCogFromField(t.body, 0, row.newCog.x, AccumulatedScale(t.figure.get(), t.body));
        SetCogFromField(t.body, 2, row.newCog.y, AccumulatedScale(t.figure.get(), t.body));
        SetCogFromField(t.body, 1, row.newCog.z, AccumulatedScale(t.figure.get(), t.body));
        ExpectVec(t.body->cogRotation, row.newCog);
        ExpectSamePlaces(before, PoseAll(t), 1);
    }
}

// The drag has two steps, so correcting the children against the previous step instead of the COG
// at BeginPivot would show up as a shift.
TEST(FigureTools, ThePivotToolKeepsTheChildrenAgainstTheCogItStartedFrom) {
    AxisMaskScope mask(0xFFF);
    Tree t = MakeTree();
    const std::vector<Placed> before = PoseAll(t);
    FigureDrag drag;
    BeginPivot(&drag, t.body, 0, 0);
    DragPivot(&drag, 60, 0, 0);  // longitude 30 ...
    DragPivot(&drag, 180, -40, 0);  // ... then 90 and latitude 20
    // The matrix must already follow the drag before EndPivot. With roll 0 the longitude turns
    // cancel around the tilt, leaving 20 degrees about z, so this entry is cos 20, about 0.94.
    EXPECT_NE(t.body->cogTransform.m[0][0], 1.0f);
    EndPivot(&drag, AccumulatedScale(t.figure.get(), t.body));
    ExpectVec(t.body->cogRotation, Vec3(20, 90, 0));
    ExpectSamePlaces(before, PoseAll(t), 1);
    // The offset of the arm is expressed in the turned axes now.
    EXPECT_GT(std::fabs(t.arm->offset.z) + std::fabs(t.arm->offset.y), 1.0f);
}

TEST(FigureTools, AimingTheCogAtTheFirstChild) {
    Tree t = MakeTree();
    const std::vector<Placed> before = PoseAll(t);
    AimCogAtFirstChild(t.body, Vec3(1, 1, 1));
    // The arm lay along -x: the body's axis (-y) turned to it is latitude 90, longitude 90.
    ExpectVec(t.body->cogRotation, Vec3(90, 90, 0), 1e-3f);
    // The distance of 100 is kept, but it now lies along the body's own -y axis.
    ExpectVec(t.arm->offset, Vec3(0, -100, 0), 1e-3f);
    ExpectSamePlaces(before, PoseAll(t), 1);
    // A segment without children gives nothing to aim at and must keep its COG at zero.
    Segment lone;
    AimCogAtFirstChild(&lone, Vec3(1, 1, 1));
    ExpectVec(lone.cogRotation, Vec3());
}

// One turn has several sets of angles: (-30, 200, 10) and (30, 20, 10) give the same matrix, and
// at latitude 0 only the roll can be read from it. The second argument tells AnglesOfTurn which
// set to come back to, so {0, 70, 70} must return its longitude of 70.
TEST(FigureTools, AnglesOfATurnComeBackNearWhereTheyWere) {
    const Vec3 cases[] = {{30, 40, 50}, {-30, 200, 10}, {0, 70, 70}, {120, -50, 300}, {10, 0, 0}};
    for (const Vec3& angles : cases) {
        SCOPED_TRACE(angles.x);
        Transform t;
        MakeTransformYXY(&t, Vec3(), angles);
        const Vec3 back = AnglesOfTurn(t, angles);
        ExpectVec(back, angles, 2e-3f);
    }
}

// --- Draw modes ----------------------------------------------------------------------------------

TEST(FigureTools, DrawModeAndVisibilityCommands) {
    Tree t = MakeTree();
    // A placeholder stands for an attached figure: it stays hidden.
    Segment* placeholder = MakeSegment("sub.fig");
    // Hangs from the placeholder through attachedRoot and not as a child, so branch commands have
    // to follow that pointer to reach it.
    Segment* subRoot = MakeSegment("subroot.seg");
    placeholder->attachedRoot = subRoot;
    // Must read 0x83 after the curved style is set and the branch is hidden and shown again: the
    // style part follows the command while the top bit stays set.
    placeholder->drawMode = 0x82;
    AppendChildSegment(t.hand, placeholder);

    SetBranchDrawMode(t.arm, kStyleCurved);
    EXPECT_EQ(t.arm->drawMode, kStyleCurved);
    EXPECT_EQ(t.hand->drawMode, kStyleCurved);
    EXPECT_EQ(subRoot->drawMode, kStyleCurved);
    EXPECT_EQ(t.body->drawMode, kStyleBound);
    // Mode 4 hides the branch without losing its style, which is why the toggle below brings back
    // exactly kStyleCurved.
    SetBranchDrawMode(t.arm, 4);
    EXPECT_TRUE(t.arm->drawMode & kSegmentHidden);
    EXPECT_TRUE(subRoot->drawMode & kSegmentHidden);
    ToggleBranchHidden(t.arm);  // hidden: the branch shows again
    EXPECT_EQ(t.arm->drawMode, kStyleCurved);
    EXPECT_EQ(placeholder->drawMode, 0x83);
    SetSegmentStyle(t.hand, kStyleVector);
    EXPECT_EQ(t.hand->drawMode, kStyleVector);
    ToggleSegmentHidden(t.leg);
    EXPECT_EQ(t.leg->drawMode, kStyleBound | kSegmentHidden);
    // Flips each segment by its own state instead of setting them alike: the hidden leg shows
    // again while the visible body disappears. The placeholder stays hidden either way.
    ToggleSegmentHiddenCmd(t.figure.get());
    EXPECT_EQ(t.leg->drawMode, kStyleBound);
    EXPECT_TRUE(t.body->drawMode & kSegmentHidden);
    EXPECT_TRUE(subRoot->drawMode & kSegmentHidden);
    EXPECT_TRUE(placeholder->drawMode & kSegmentHidden);
    placeholder->attachedRoot = nullptr;  // the tree frees its own segments only
    delete subRoot;
}

TEST(FigureTools, NextAndPreviousSegmentWrapAround) {
    Tree t = MakeTree();
    Segment* parent = nullptr;
    const std::vector<Segment*> order = {t.body, t.arm, t.hand, t.leg};
    // Runs parallel to order: parents[i] is the parent of order[i], and null for the root.
    const std::vector<Segment*> parents = {nullptr, t.body, t.arm, t.body};
    Segment* s = t.body;
    // Goes one step past the last segment, so the final round checks the wrap from the leg to the
    // body, where parent must become null again.
    for (size_t i = 1; i <= order.size(); ++i) {
        s = SelectNextSegment(t.figure.get(), s, &parent);
        EXPECT_EQ(s, order[i % order.size()]) << i;
        EXPECT_EQ(parent, parents[i % order.size()]) << i;
    }
    EXPECT_EQ(SelectPreviousSegment(t.figure.get(), t.body, &parent), t.leg);
    EXPECT_EQ(parent, t.body);
    EXPECT_EQ(SelectPreviousSegment(t.figure.get(), t.hand, &parent), t.arm);
    EXPECT_EQ(FindParentSegment(t.figure.get(), t.hand), t.arm);
    t.arm->scale = Vec3(2, 1, 1);
    t.hand->scale = Vec3(1, 3, 1);
    // The product runs from the root down and includes the segment's own scale: (2, 1, 1) of the
    // arm times (1, 3, 1) of the hand.
    ExpectVec(AccumulatedScale(t.figure.get(), t.hand), Vec3(2, 3, 1));
    Figure empty;
    // A figure without segments has nowhere to step to, so the result is null.
    EXPECT_EQ(SelectNextSegment(&empty, nullptr, &parent), nullptr);
}

}  // namespace
