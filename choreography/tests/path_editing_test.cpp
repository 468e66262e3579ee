// The Direction mouse's work on paths without a window: picking, adding and extending,
// closing a path by dropping one end on the other (fixed frames at the dropped point kept),
// dragging within the axis limits, the bias tools and fields, the box of the paths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "choreography/choreography_file.h"
#include "choreography/direction_settings.h"
#include "choreography/path_editing.h"
#include "choreography/path_selection.h"
#include "choreography/scene_evaluation.h"
#include "choreography/tests/scene_helpers.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/input_state.h"
#include "model/spline/selection.h"
#include "testing/temp_dir.h"

namespace {

PathEditState& Edit() { return GetPathEditState(); }
void Select(ControlPoint* p) { AddToSelection(&GetPathEditState().selection, p, nullptr); }

// A 400 x 300 view at a quarter scale, no pan: the Top view (looking down -y) or the Front.
PathView MakeView(bool top = true) {
    PathView v;
    SetViewRect(&v.geometry, 0, 0, 399, 299);
    v.geometry.scale = 0.25f;
    MakeTransformXZY(&v.transform, Vec3(), top ? Vec3(90, 0, 0) : Vec3(0, 0, 0));
    return v;
}

void MouseAt(PathView* v, int x, int y) {
    v->geometry.mouseX = std::int16_t(x);
    v->geometry.mouseY = std::int16_t(y);
}

// The pixel a world point is drawn at, from the view's own numbers.
void Pixel(const PathView& v, const Vec3& world, int* x, int* y) {
    float sx = 0, sy = 0;
    ASSERT_TRUE(PathPointOffset(v, world, &sx, &sy, nullptr));
    *x = v.geometry.centerX + int(std::trunc(sx));
    *y = v.geometry.centerY - int(std::trunc(sy));
}

int Count(const Path* p) { return CountSplinePoints(p->spline).count; }
int PathCount(const Choreography& c) {
    int n = 0;
    for (const Path* p = c.paths; p; p = p->next) ++n;
    return n;
}
ControlPoint* PointAt(Path* p, int index) {
    ControlPoint* cp = p->spline;
    while (index-- > 0) cp = cp->next;
    return cp;
}

class PathEditing : public ::testing::Test {
protected:
    Choreography c;
    SceneGuard guard{&c};
    PathView view = MakeView();
    void SetUp() override { c.displayFlags = kDirectionLimits; }
    void TearDown() override { ResetPathEditState(); }
};

TEST_F(PathEditing, PickTakesTheNearestVisiblePointAndTheOneNearerTheEyeOnATie) {
    // In the Front view (looking down -z) the three points share a pixel; the one with the
    // greatest z is nearest the eye.
    PathView front = MakeView(false);
    Path* a = AddPath(&c, {Vec3(0, 0, -50), Vec3(400, 0, 0)});
    Path* b = AddPath(&c, {Vec3(0, 0, 30), Vec3(0, 0, 90)});
    PointAt(b, 1)->flags |= CP_HIDDEN;  // hidden: never picked
    struct Case {
        float x, y;
        const ControlPoint* excluded;
        const ControlPoint* expected;
        float distance;
    } cases[] = {
        {0, 0, nullptr, PointAt(b, 0), 0},
        {0, 0, PointAt(b, 0), PointAt(a, 0), 0},
        {97, 4, nullptr, PointAt(a, 1), 5},  // (400 * 0.25 = 100, 0)
    };
    for (const Case& k : cases) {
        const float d = PickPathPoint(&c, front, k.x, k.y, k.excluded);
        EXPECT_EQ(Edit().currentPoint, k.expected);
        EXPECT_EQ(c.currentPath, FindPathOfPoint(&c, k.expected));
        EXPECT_NEAR(d, k.distance, 1e-4);
    }
    // Behind the eye of a perspective view nothing is picked.
    front.geometry.perspective = -600;
    front.transform.t.z = 200;  // every point now lies in front of the near plane's wrong side
    EXPECT_EQ(PickPathPoint(&c, front, 0, 0, nullptr), 1e4f);
    EXPECT_EQ(Edit().currentPoint, nullptr);
}

TEST_F(PathEditing, AddPutsThePointUnderTheMouseAndAClickNearAPointGrowsItsPath) {
    MouseAt(&view, 249, 99);  // 50 pixels right of and above the centre (199, 149)
    ControlPoint* first = AddPathPointAtMouse(&c, view, 0);
    ASSERT_NE(first, nullptr);
    // Top view: right is +x, up the screen is -z, on the ground (y = 0).
    EXPECT_NEAR(first->Position().x, 200, 1e-3);
    EXPECT_EQ(first->Position().y, 0);  // on the ground exactly
    EXPECT_NEAR(first->Position().z, -200, 1e-3);
    EXPECT_TRUE(IsSelected(first));
    EXPECT_TRUE(c.displayFlags & kDirectionJustAdded);
    // Far from every point: a second path; its point is under the mouse.
    MouseAt(&view, 60, 250);
    ControlPoint* second = AddPathPointAtMouse(&c, view, 0);
    ASSERT_EQ(PathCount(c), 2);
    int x = 0, y = 0;
    Pixel(view, second->Position(), &x, &y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 250);
    // The first point left the selection when the user went on.
    EXPECT_FALSE(IsSelected(first));
    // 9 pixels from the first point: the first path gets a point after it (one point) and
    // then, out side chosen, in front of the hit point.
    MouseAt(&view, 258, 99);
    ControlPoint* third = AddPathPointAtMouse(&c, view, 0);
    EXPECT_EQ(PathCount(c), 2);
    EXPECT_EQ(first->next, third);
    MouseAt(&view, 249, 108);
    c.displayFlags &= ~kDirectionInSide;
    ControlPoint* fourth = AddPathPointAtMouse(&c, view, 0);
    EXPECT_EQ(c.paths->spline, fourth);
    EXPECT_EQ(fourth->next, first);
    EXPECT_EQ(Count(c.paths), 3);
    EXPECT_EQ(Edit().currentPoint, fourth);
}

TEST_F(PathEditing, ThreeClicksOfThePermanentAddToolMakeFourPoints) {
    const int clicks[][2] = {{100, 100}, {200, 120}, {300, 80}};
    for (const auto& k : clicks) {
        MouseAt(&view, k[0], k[1]);
        ASSERT_NE(ExtendPathAtMouse(&c, view, 0), nullptr);
    }
    ASSERT_EQ(PathCount(c), 1);
    ASSERT_EQ(Count(c.paths), 4);
    EXPECT_EQ(PointAt(c.paths, 0)->Position(), PointAt(c.paths, 1)->Position());
    EXPECT_EQ(Edit().currentPoint, PointAt(c.paths, 3));
    // Only the last point is selected: each click drops the one before.
    int selected = 0;
    for (SelectionNode* n = Edit().selection; n; n = n->next) ++selected;
    EXPECT_EQ(selected, 1);
}

TEST_F(PathEditing, DroppingAnEndOnTheOtherClosesPathsOfFourOrMorePoints) {
    struct Case {
        const char* name;
        int points;
        int dragged;   // index of the dragged point; -1 the last
        float gap;     // pixels between the dropped point and the other end
        bool otherPath;
        int expected;
    } cases[] = {
        {"three points", 3, -1, 0, false, 0},
        {"four, last on first", 4, -1, 4, false, 1},
        {"four, first on last", 4, 0, 8, false, 1},
        {"just too far", 4, -1, 8.04f, false, 0},
        {"middle point", 5, 2, 0, false, 0},
        {"end of another path", 4, -1, 0, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ResetPathEditState();
        Choreography s;
        SceneGuard g{&s};
        // Points 400 units (100 pixels) apart along x; the dropped end is put `gap` pixels
        // from the other end.
        Path* path = CreatePath(&s);
        ControlPoint* last = nullptr;
        for (int i = 0; i < k.points; ++i) {
            last = InsertControlPoint(last, Vec3(400.0f * float(i), 0, float(-400 * (i % 2))));
            if (i == 0) path->spline = last;
        }
        ControlPoint* head = path->spline;
        ControlPoint* dragged = k.dragged < 0 ? last : PointAt(path, k.dragged);
        ControlPoint* other = k.dragged == 0 ? last : head;
        if (k.otherPath) {
            Path* extra = AddPath(&s, {Vec3(-4000, 0, 0), Vec3(-3000, 0, 0)});
            other = extra->spline;
        }
        dragged->SetPosition(other->Position() + Vec3(k.gap * 4.0f, 0, 0));
        // Fixed frames of the camera at the dragged point and at the kept one.
        s.cameraKeys = new KeyNode{dragged, 10, new KeyNode{other, 20, nullptr}};
        Select(dragged);
        s.displayFlags |= kDirectionJustAdded;
        SetCurrentPathPoint(&s, path, dragged);
        ASSERT_EQ(ClosePathAtDrop(&s, view), k.expected);
        if (!k.expected) {
            EXPECT_EQ(Edit().currentPoint, dragged);
            EXPECT_EQ(s.currentPath, path);
            EXPECT_EQ(Count(path), k.points);
            continue;
        }
        // The path's last point went; the one before it closes the loop onto the first.
        const SplineCount n = CountSplinePoints(path->spline);
        EXPECT_EQ(n.count, k.points - 1);
        EXPECT_TRUE(n.closed);
        EXPECT_EQ(path->spline, head);
        EXPECT_EQ(head->prev->next, head);
        EXPECT_TRUE(head->prev->flags & CP_LOOP_END);
        EXPECT_EQ(Edit().selection, nullptr);
        EXPECT_FALSE(s.displayFlags & kDirectionJustAdded);
        EXPECT_EQ(Edit().currentPoint, nullptr);
        EXPECT_EQ(s.currentPath, nullptr);
        // Both fixed frames now name the kept point; none names the freed one.
        ASSERT_NE(s.cameraKeys, nullptr);
        EXPECT_EQ(s.cameraKeys->point, head);
        EXPECT_EQ(s.cameraKeys->next->point, head);
    }
}

TEST_F(PathEditing, AClosedPathWithAFixedFrameAtTheDroppedPointSavesAndReadsBack) {
    TempDir dir;
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(400, 0, 0), Vec3(400, 0, -400), Vec3(2, 0, 0)});
    c.camera = NewCameraSet(String("CAMERA"));
    c.camera->path = path;
    ControlPoint* dropped = PointAt(path, 3);
    c.cameraKeys = new KeyNode{dropped, 12, nullptr};
    SetCurrentPathPoint(&c, path, dropped);
    ASSERT_EQ(ClosePathAtDrop(&c, view), 1);
    const std::string file = dir.File("closed.cho");
    ASSERT_EQ(SaveChoreography(&c, String(file.c_str())), 1);
    Choreography back;
    SceneGuard g{&back};
    ASSERT_TRUE(OpenChoreography(String(file.c_str()), &back));
    ASSERT_NE(back.paths, nullptr);
    const SplineCount n = CountSplinePoints(back.paths->spline);
    EXPECT_EQ(n.count, 3);
    EXPECT_TRUE(n.closed);
    ASSERT_NE(back.cameraKeys, nullptr);
    EXPECT_EQ(back.cameraKeys->point, back.paths->spline);
    EXPECT_EQ(back.cameraKeys->frame, 12);
}

TEST_F(PathEditing, DragDeltaFollowsTheViewAndTheAxisLimits) {
    Transform inverse;
    ASSERT_TRUE(InvertTransform(view.transform, &inverse));  // Top view
    struct Case {
        const char* name;
        std::uint32_t input, flags;
        Vec3 expected;
    } cases[] = {
        // Right and up the screen: +x and -z on the ground.
        {"all axes", 0, kDirectionLimits, Vec3(3, 0, -5)},
        {"X off", 0, kDirectionLimitY | kDirectionLimitZ, Vec3(0, 0, -5)},
        {"Z off", 0, kDirectionLimitX | kDirectionLimitY, Vec3(3, 0, 0)},
        {"Ctrl: vertical motion along z", kInputCtrl, kDirectionLimits, Vec3(3, 0, 5)},
        {"Ctrl+Shift: unturned", kInputCtrl | kInputShift, kDirectionLimits, Vec3(3, 5, 0)},
        {"Ctrl+right button: unturned", kInputCtrl | kInputRight, kDirectionLimitY, Vec3(0, 5, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Vec3 d = PathDragDelta(3, 5, k.input, inverse, k.flags);
        EXPECT_NEAR(d.x, k.expected.x, 1e-5);
        EXPECT_NEAR(d.y, k.expected.y, 1e-5);
        EXPECT_NEAR(d.z, k.expected.z, 1e-5);
    }
}

TEST_F(PathEditing, BiasDragsHoldAtTheirLimitsAndMoveBackAtOnce) {
    struct Case {
        int which;
        float start;
        int moves[3];
        float expected[3];
    } cases[] = {
        {kBiasAlpha, 170, {20, 40, 35}, {180, 180, 175}},
        {kBiasGamma, -170, {-20, -5, 0}, {-180, -165, -160}},
        {kBiasMagnitude, 0.5f, {-60, -80, -70}, {0, 0, 0.1f}},
        {kBiasMagnitude, 1.0f, {500, 0, 0}, {6.0f, 1.0f, 1.0f}},  // no upper limit
    };
    for (const Case& k : cases) {
        BiasDrag drag;
        drag.Begin(k.which, 0, k.start);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(drag.Move(k.moves[i]), k.expected[i], 1e-4) << k.which << " " << i;
    }
}

TEST_F(PathEditing, BiasFieldsClampAndActOnTheChosenSideOfTheSelection) {
    struct Field {
        int which;
        float typed;
        float value;
        const char* shown;
    } fields[] = {
        {kBiasAlpha, 200, 180, "180.00"},
        {kBiasGamma, -45.5f, -45.5f, "-45.50"},
        {kBiasMagnitude, -50, 0, "0.00"},
        {kBiasMagnitude, 150, 1.5f, "150.00"},
    };
    for (const Field& f : fields) {
        EXPECT_FLOAT_EQ(ClampBiasField(f.which, f.typed), f.value);
        EXPECT_EQ(FormatBiasField(f.which, ClampBiasField(f.which, f.typed)), f.shown);
    }
    std::string texts[3];
    CurrentPointBiasTexts(&c, texts);
    EXPECT_EQ(texts[0] + " " + texts[1] + " " + texts[2], "0.00 0.00 100.00");

    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 0)});
    ControlPoint* smooth = PointAt(path, 0);
    ControlPoint* peak = PointAt(path, 1);
    peak->flags &= ~CP_SMOOTH;
    Select(smooth);
    Select(peak);
    c.displayFlags |= kDirectionInSide;
    SetSelectionBias(&c, kBiasAlpha, 30);
    EXPECT_EQ(smooth->alphaIn, 30);
    EXPECT_EQ(smooth->alphaOut, 30);  // smooth: both sides
    EXPECT_EQ(peak->alphaIn, 30);
    EXPECT_EQ(peak->alphaOut, 0);
    SetCurrentPathPoint(&c, path, peak);
    CurrentPointBiasTexts(&c, texts);
    EXPECT_EQ(texts[0], "30.00");
    c.displayFlags &= ~kDirectionInSide;
    CurrentPointBiasTexts(&c, texts);
    EXPECT_EQ(texts[0], "0.00");
}

TEST_F(PathEditing, TheTangentSideFollowsThePointer) {
    // Along +x in the Top view: the In tangent leaves toward the next point (screen right).
    Path* path = AddPath(&c, {Vec3(0, 0, 0), Vec3(400, 0, 0), Vec3(800, 0, 0)});
    ControlPoint* middle = PointAt(path, 1);
    ChooseTangentSide(&c, view, middle, 90, 0);  // left of the point (it is at x = 100)
    const bool left = (c.displayFlags & kDirectionInSide) != 0;
    ChooseTangentSide(&c, view, middle, 110, 0);
    const bool right = (c.displayFlags & kDirectionInSide) != 0;
    EXPECT_NE(left, right);
}

TEST_F(PathEditing, BoundsCoverTheVisiblePointsAndKeepTheCurrentPath) {
    Vec3 lo, hi;
    EXPECT_FALSE(ComputePathBounds(&c, view.transform, &lo, &hi));
    Path* a = AddPath(&c, {Vec3(-100, 0, 0), Vec3(300, 0, -200)});
    Path* b = AddPath(&c, {Vec3(0, 50, 100), Vec3(5000, 0, 0)});
    PointAt(b, 1)->flags |= CP_HIDDEN;
    c.currentPath = a;
    ASSERT_TRUE(ComputePathBounds(&c, view.transform, &lo, &hi));
    EXPECT_EQ(c.currentPath, a);
    // Top view: view x = world x, view y = -world z, view z = world y.
    EXPECT_NEAR(lo.x, -100, 1e-3);
    EXPECT_NEAR(hi.x, 300, 1e-3);
    EXPECT_NEAR(lo.y, -100, 1e-3);
    EXPECT_NEAR(hi.y, 200, 1e-3);
    EXPECT_NEAR(hi.z, 50, 1e-3);
}

TEST_F(PathEditing, TheSceneDepthIsTheMeanOfTheShownPoints) {
    // Front view (depth = world z); the view spans x -796..800 units.
    PathView front = MakeView(false);
    EXPECT_EQ(MeanPathViewDepth(&c, front), 0.0f);
    Path* path = AddPath(&c, {Vec3(0, 0, -100), Vec3(100, 0, -300), Vec3(5000, 0, 900), Vec3(-50, 0, 40)});
    PointAt(path, 3)->flags |= CP_HIDDEN;  // hidden, and the third lies outside the view
    EXPECT_NEAR(MeanPathViewDepth(&c, front), -200, 1e-3);
    // The eye's offset does not enter.
    front.transform.t.z = -600;
    EXPECT_NEAR(MeanPathViewDepth(&c, front), -200, 1e-3);
}

}  // namespace
