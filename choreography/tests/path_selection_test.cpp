// The path points as the Direction windows select, hide, delete, move and undo them, on a
// scene of three paths: an open one of three points with the camera's fixed frame on its
// middle point, a lone point the walker rides on, and a loop of two points.
#include "choreography/path_selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "choreography/direction_settings.h"
#include "choreography/tests/scene_helpers.h"
#include "testing/recording_seam.h"

namespace {

// A scene of six points in three paths. The first test rebuilds it for every row of its table, so
// SetUp and TearDown must also work when called by hand on the same fixture object.
class PathSelection : public ::testing::Test {
public:
    RecordingSeam seam;
    Choreography c;
    // Declared after the scene it points to, so it is destroyed first, while the scene still
    // exists.
    SceneGuard guard{&c};
    Path* open = nullptr;
    Path* lone = nullptr;
    Path* loop = nullptr;

    // The counts in the tests come from here: 3 points on the open path, 1 on the lone one and 2
    // on the loop, 6 in all. A point added here changes those numbers.
    void SetUp() override {
        ResetPathEditState();
        open = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(200, 0, 50)});
        lone = AddPath(&c, {Vec3(0, 0, 300)});
        loop = AddPath(&c, {Vec3(-100, 0, 0), Vec3(-200, 0, 0)}, true);
        FigureNode* walker = AddFigure(&c.figures, "walker.fig");
        // Riding the lone path is what makes it occupied, so a delete refuses to take its point.
        walker->set->path = lone;
        c.cameraKeys = new KeyNode{open->spline->next, 12.0f, nullptr};
        // The commands that work on one path only take this one.
        c.currentPath = open;
    }
    // The edit state is not a member of the fixture. Without the reset, its selection and current
    // point would carry over into the next scene, pointing at points of this one.
    void TearDown() override { ResetPathEditState(); }
    PathEditState& state() { return GetPathEditState(); }
    // Counts the nodes of the list, not distinct points, so a point that was selected twice shows
    // up as one too many.
    int Selected() {
        int n = 0;
        for (SelectionNode* s = state().selection; s; s = s->next) ++n;
        return n;
    }
    int Points(const Path* p) { return int(PathPoints(p).size()); }
    void Select(ControlPoint* cp) { AddToSelection(&state().selection, cp, nullptr); }
};

// The steps get the fixture as an argument and look its points up when they run. Pointers captured
// while the table is built would be stale, since the scene is rebuilt before each row.
struct Case {
    const char* name;
    std::function<void(PathSelection&)> act;
    std::function<void(PathSelection&)> check;
};

TEST_F(PathSelection, CommandsOnTheSharedSelection) {
    using T = PathSelection;
    const Case cases[] = {
        {"select all selects every point even when some were selected",
         [](T& t) {
             // One point is selected beforehand. The total must still be 6; a second node for this
             // point would make it 7.
             t.Select(t.open->spline);
             SelectAllPathPoints(&t.c);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 6); }},
        {"complement spline flips the current path's points only",
         [](T& t) {
             // One of the open path's three points is selected, so the flip leaves its other two.
             // Had the other paths been flipped as well, the count would be 5.
             t.Select(t.open->spline);
             EXPECT_TRUE(ComplementPathPoints(&t.c, false));
         },
         [](T& t) {
             EXPECT_EQ(t.Selected(), 2);
             EXPECT_FALSE(IsSelected(t.open->spline));
         }},
        {"complement all flips every path",
         [](T& t) { EXPECT_TRUE(ComplementPathPoints(&t.c, true)); },
         [](T& t) { EXPECT_EQ(t.Selected(), 6); }},
        {"complement point without a current point does nothing",
         [](T& t) { EXPECT_FALSE(ComplementCurrentPoint(&t.c)); },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"complement point adds, then removes the current point",
         [](T& t) {
             t.state().currentPoint = t.open->spline;
             ComplementCurrentPoint(&t.c);
             EXPECT_EQ(t.Selected(), 1);
             ComplementCurrentPoint(&t.c);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"a just-added point only loses its mark",
         [](T& t) {
             t.state().currentPoint = t.open->spline;
             t.Select(t.open->spline);
             // While this mark is set, the toggle clears the mark and keeps the point, where an
             // unmarked selected point would be taken out as in the case above.
             t.c.displayFlags |= kDirectionJustAdded;
             ComplementCurrentPoint(&t.c);
         },
         [](T& t) {
             EXPECT_EQ(t.Selected(), 1);
             EXPECT_FALSE(t.c.displayFlags & kDirectionJustAdded);
         }},
        {"deselect all drops a just-added point and empties the selection",
         [](T& t) {
             SelectAllPathPoints(&t.c);
             EXPECT_TRUE(DeselectAllPathPoints(&t.c));
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"deselect all without a current path does nothing",
         [](T& t) {
             t.Select(t.open->spline);
             // The selected point lies on a path, but with no current path the command returns
             // false and leaves the selection at 1.
             t.c.currentPath = nullptr;
             EXPECT_FALSE(DeselectAllPathPoints(&t.c));
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 1); }},
        {"hide unselected, then show all",
         [](T& t) {
             t.Select(t.open->spline);
             t.state().currentPoint = t.open->spline;
             // The first call hides by the selection and then empties it, together with the
             // current point. The second call therefore has no selection to go by and must bring
             // back every point from the flags alone.
             ToggleHideUnselected(&t.c);
             EXPECT_TRUE(t.open->spline->next->flags & CP_HIDDEN);
             EXPECT_FALSE(t.open->spline->flags & CP_HIDDEN);
             EXPECT_EQ(t.state().currentPoint, nullptr);
             EXPECT_EQ(t.Selected(), 0);
             ToggleHideUnselected(&t.c);
         },
         [](T& t) {
             for (Path* p = t.c.paths; p; p = p->next)
                 for (ControlPoint* cp : PathPoints(p)) EXPECT_FALSE(cp->flags & CP_HIDDEN);
             EXPECT_FALSE(t.c.displayFlags & kDirectionHideUnselected);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The order matters: the edit state lets go of the points before they are freed, and the
        // objects are freed before the assignment overwrites the pointers that lead to them. The
        // guard stays valid because the scene is assigned to, not replaced.
        TearDown();
        FreeChoreographyObjects(&c);
        c = Choreography();
        SetUp();
        k.act(*this);
        k.check(*this);
    }
}

TEST_F(PathSelection, DeleteTakesPointsFromTheirPathsAndKeepsOccupiedPaths) {
    // The middle point carries the camera's fixed frame: the key goes with it.
    Select(open->spline->next);
    Select(lone->spline);
    Select(loop->spline->next);
    state().currentPoint = open->spline->next;
    // This is the call that deletes the selection. Of the three selected points one is removed and
    // one refused; the loop's point counts as neither, because taking it only opens the loop.
    const PathDeleteResult r = AssignSelectionToPath(&c);
    EXPECT_EQ(r.removedPoints, 1);
    EXPECT_EQ(r.occupiedRefusals, 1);
    EXPECT_EQ(Points(open), 2);
    // The former third point has moved up behind the first one, so the links were closed over the
    // gap.
    EXPECT_EQ(open->spline->next->Position(), Vec3(200, 0, 50));
    EXPECT_EQ(c.cameraKeys, nullptr);
    // The walker's lone point stays; the loop of two is opened, both points kept.
    EXPECT_EQ(Points(lone), 1);
    EXPECT_EQ(Points(loop), 2);
    // In a closed path the first point links back to the last. A null link here shows that the
    // ring was cut.
    EXPECT_EQ(loop->spline->prev, nullptr);
    // The current point was the deleted one and must not be left pointing at it.
    EXPECT_EQ(state().currentPoint, nullptr);
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(c.changed);
    // A free lone point takes its path with it.
    c.figures->set->path = nullptr;
    // The same point that was refused above can go now that no figure uses its path. The check
    // that follows looks the path up by name, since the pointer to it is no longer usable.
    Select(lone->spline);
    EXPECT_EQ(AssignSelectionToPath(&c).removedPaths, 1);
    EXPECT_EQ(FindPathByName(String("path1"), c.paths), nullptr);
}

// Delete that removes nothing leaves the scene unchanged (no question on closing), its
// current point and its undo as they were.
TEST_F(PathSelection, DeleteOfNothingOrOfAnOccupiedPathLeavesTheSceneUnchanged) {
    const struct {
        const char* name;
        bool selectOccupied;
        int refusals;
    } cases[] = {{"nothing selected", false, 0}, {"only the occupied path's point", true, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The rows share one scene, so the values the delete must not touch are set again for each
        // row.
        c.changed = false;
        state().currentPoint = open->spline;
        state().undoKind = kPathUndoAdd;
        if (k.selectOccupied) Select(lone->spline);
        const PathDeleteResult r = AssignSelectionToPath(&c);
        EXPECT_EQ(r.removedPoints, 0);
        EXPECT_EQ(r.occupiedRefusals, k.refusals);
        EXPECT_FALSE(c.changed);
        EXPECT_EQ(state().currentPoint, open->spline);
        EXPECT_EQ(state().undoKind, kPathUndoAdd);
        EXPECT_EQ(Points(lone), 1);
        // A refused point is taken out of the selection too, even though it stays on its path.
        EXPECT_EQ(Selected(), 0);
    }
}

TEST_F(PathSelection, UndoPutsMovedPointsBackAndRemovesAnAddedOne) {
    Select(open->spline->next);
    // The move saves its own undo state: (100, 0, 0) plus (5, -5, 10) gives (105, -5, 10), and the
    // undo finds the old position without a separate save.
    ASSERT_TRUE(MoveSelectedPathPoints(&c, Vec3(5, -5, 10)));
    EXPECT_EQ(open->spline->next->Position(), Vec3(105, -5, 10));
    EXPECT_TRUE(RestorePathUndoState(&c));
    EXPECT_EQ(open->spline->next->Position(), Vec3(100, 0, 0));
    // One level only: a second undo has nothing left.
    EXPECT_FALSE(RestorePathUndoState(&c));
    // The undo of an Add removes the point the Add made.
    ClearSelection(&state().selection);
    ControlPoint* added = InsertControlPoint(open->spline->next->next, Vec3(300, 0, 0));
    // Saving takes only the kind of undo, and the selection is empty, so the current point is what
    // tells which point was added. It has to be set before the save.
    state().currentPoint = added;
    SavePathUndoState(kPathUndoAdd);
    EXPECT_EQ(Points(open), 4);
    EXPECT_TRUE(RestorePathUndoState(&c));
    EXPECT_EQ(Points(open), 3);
    EXPECT_EQ(state().currentPoint, nullptr);
}

}  // namespace
