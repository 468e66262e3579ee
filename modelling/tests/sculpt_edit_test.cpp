// Editing rules of the Sculpture window on a segment built in code: moving, deleting,
// breaking, snapping, and the undo record with its redo.
#include "modelling/sculpt_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/patch/tests/model_builder.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_edit.h"
#include "modelling/tests/test_segment.h"

namespace {

// Both members of one chain are selected, so a move applied once per selected point would shift
// the shared place by two offsets. The head stands at x = 10, and 10 + 1 = 11 is expected of each
// member; moving twice would give 12.
TEST(MoveSelection, AChainMovesOnceAndItsMembersMeetAtTheMovedPoint) {
    ModelBuilder b;
    auto first = b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    auto second = b.AddSpline({{10, 0, 0}, {10, 10, 0}});
    b.AttachCoincident();
    // The shift comes after AttachCoincident, so the chain is already made and stays linked. Were
    // this member moved from its own place it would end at 10.25 + 1 = 11.25; the loop below wants
    // 11, the moved place of the head.
    second[0]->SetPosition(Vec3(10.25f, 0, 0));  // a member slightly off its place
    TestSegment t(b);
    ControlPoint* head = AttachChainHead(t.Model()->first->next);
    t.Select(head);
    t.Select(head->attachNext);
    MoveSelection(t.segment.editState->selection, Vec3(1, 2, 3));
    for (ControlPoint* m = head; m; m = m->attachNext) {
        EXPECT_EQ(m->Position().x, 11.0f);
        EXPECT_EQ(m->Position().y, 2.0f);
        EXPECT_EQ(m->Position().z, 3.0f);
    }
    // The move has to reach the counterpart in the working list as well, since edits keep the two
    // lists in step.
    ControlPoint* partner = t.Partner(head->attachNext);
    EXPECT_EQ(partner->Position().x, 11.0f);
    EXPECT_EQ(t.Model()->first->Position().x, 0.0f);  // unselected points stay
}

// Spline one loses one of its two points and cannot stay with a single one, so it goes whole;
// spline two drops from three points to two. Only the length 2 is left, in the model and in the
// working list alike.
TEST(DeleteSelectedPoints, ASplineLeftWithOnePointGoesFromBothLists) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    b.AddSpline({{0, 5, 0}, {10, 5, 0}, {20, 5, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    ControlPoint* last = t.Model()->next->first->next->next;
    // Read before the deletion, because afterwards the first spline is gone and the same walk
    // through the list would no longer lead to this point. The number becomes the segment's
    // highest once the last point has been deleted.
    const std::uint32_t remainingHighest = t.Model()->next->first->next->number;
    t.Select(t.Model()->first);
    t.Select(last);
    // The current point is one of those deleted, so the edit must also clear it; otherwise the
    // edit state would go on pointing at a removed point.
    t.MakeCurrent(last, false);
    DeleteSelectedPoints(&t.segment);
    EXPECT_EQ(SplineLengths(t.Model()), std::vector<int>({2}));
    EXPECT_EQ(SplineLengths(t.segment.workingSplines), std::vector<int>({2}));
    EXPECT_EQ(nullptr, t.segment.editState->selection);
    EXPECT_EQ(nullptr, t.segment.editState->currentPoint);
    EXPECT_EQ(static_cast<std::int32_t>(remainingHighest), t.segment.highestNumber);
}

TEST(BreakSpline, RefusalsAndCuts) {
    // The step direction picks the span to cut: backwards the one before the current point,
    // forwards the one after it. With four points, index 2 backwards and index 1 forwards both cut
    // between 1 and 2, giving 2 and 2. With three points and index 1, either cut would leave one
    // point alone, so the message comes back and the length stays 3.
    struct Case {
        int points;
        bool closed;
        int current;  // index on the spline
        bool forward;
        int result;
        std::vector<int> lengths;
    } cases[] = {
        {3, false, 1, false, kMsgCantBreakHere, {3}},  // no point before the previous one
        {3, false, 1, true, kMsgCantBreakHere, {3}},   // no point after the next one
        {4, false, 2, false, 0, {2, 2}},
        {4, false, 1, true, 0, {2, 2}},
        {4, true, 0, true, 0, {4}},  // a closed spline opens and stays one spline
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        std::vector<Vec3> positions;
        for (int i = 0; i < c.points; ++i) positions.push_back(Vec3(10.0f * i, static_cast<float>(i % 2), 0));
        b.AddSpline(positions, c.closed);
        b.AttachCoincident();
        TestSegment t(b);
        ControlPoint* cp = t.Model()->first;
        for (int i = 0; i < c.current; ++i) cp = cp->next;
        t.MakeCurrent(cp, c.forward);
        EXPECT_EQ(c.result, BreakSplineAtCurrent(&t.segment)) << c.points << " " << c.current;
        EXPECT_EQ(c.lengths, SplineLengths(t.Model())) << c.points << " " << c.current;
        EXPECT_EQ(c.lengths, SplineLengths(t.segment.workingSplines)) << c.points << " " << c.current;
        // The length is 4 before and after the cut, so only the closed state tells that the spline
        // was really opened.
        if (c.closed) {
            EXPECT_FALSE(CountSplinePoints(t.Model()->first).closed);
        }
    }
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {1, 0, 0}});
    TestSegment t(b);
    // No point was made current here. That is answered with its own message, ahead of any question
    // of whether the spline is long enough to cut.
    EXPECT_EQ(kMsgNoPointSelected, BreakSplineAtCurrent(&t.segment));
}

TEST(AttachCurrentPoint, ClosesJoinsAttachesOrRefuses) {
    {  // The last point of an open spline dropped on its first point closes the spline.
        // Four points become three: the dropped end and the first point merge into one, and the
        // spline closes through it. Both lists must show this, and the current point is cleared.
        ModelBuilder b;
        b.AddSpline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0.5f, 0.5f, 0}});
        b.AttachCoincident();
        TestSegment t(b);
        ControlPoint* first = t.Model()->first;
        t.MakeCurrent(first->next->next->next, true);
        ASSERT_EQ(1, AttachCurrentPoint(&t.segment, first));
        for (SplineNode* list : {t.Model(), t.segment.workingSplines}) {
            const SplineCount c = CountSplinePoints(list->first);
            EXPECT_EQ(3, c.count);
            EXPECT_TRUE(c.closed);
        }
        EXPECT_EQ(nullptr, t.segment.editState->currentPoint);
    }
    {  // An end dropped on the end of another spline joins the two there, the ends made one.
        // The ends lie 10 units apart, so it is the call and not their positions that joins them.
        // Two and two points give three, as the two ends become one.
        ModelBuilder b;
        b.AddSpline({{0, 0, 0}, {10, 0, 0}});
        b.AddSpline({{20, 0, 0}, {30, 0, 0}});
        b.AttachCoincident();
        TestSegment t(b);
        t.MakeCurrent(t.Model()->first->next, true);
        ASSERT_EQ(1, AttachCurrentPoint(&t.segment, t.Model()->next->first));
        EXPECT_EQ(std::vector<int>({3}), SplineLengths(t.Model()));
        EXPECT_EQ(std::vector<int>({3}), SplineLengths(t.segment.workingSplines));
    }
    {  // A middle point joins the target's place and takes its position; a neighbour refuses.
        // Unlike the ends above, middle points keep their splines apart: the lengths stay 3 and 3,
        // and only the attach chain links them.
        ModelBuilder b;
        b.AddSpline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
        b.AddSpline({{10, 5, 0}, {10, 9, 0}, {10, 12, 0}});
        b.AttachCoincident();
        TestSegment t(b);
        ControlPoint* middle = t.Model()->first->next;
        ControlPoint* target = t.Model()->next->first->next;
        t.MakeCurrent(middle, true);
        // A refusal returns 0 and leaves the current point as it was; the next call relies on
        // that, as it attaches the same point without making it current again.
        EXPECT_EQ(0, AttachCurrentPoint(&t.segment, middle->next));
        ASSERT_EQ(1, AttachCurrentPoint(&t.segment, target));
        EXPECT_EQ(AttachChainHead(middle), AttachChainHead(target));
        // The point that is attached takes the target's y of 9, rather than the target coming to
        // the point's y of 0.
        EXPECT_EQ(9.0f, middle->Position().y);
        // The partners must be chained and moved in the working list too, or the two lists would
        // disagree about which points share a place.
        ControlPoint* middlePartner = t.Partner(middle);
        EXPECT_EQ(AttachChainHead(middlePartner), AttachChainHead(t.Partner(target)));
        EXPECT_EQ(9.0f, middlePartner->Position().y);
        EXPECT_EQ(std::vector<int>({3, 3}), SplineLengths(t.Model()));
    }
}

TEST(InsertPointOnSpline, AThirdOfATangentAwayOnTheSideOfTheStep) {
    for (bool forward : {true, false}) {
        ModelBuilder b;
        b.AddSpline({{0, 0, 0}, {10, 0, 0}, {20, 6, 0}});
        b.AttachCoincident();
        TestSegment t(b);
        ControlPoint* middle = t.Model()->first->next;
        t.MakeCurrent(middle, forward);
        // Worked out before the insertion, from the tangents of the three-point spline. Stepping
        // forwards goes against In, stepping backwards goes along Out, each by a third of its
        // length.
        const Vec3 expected = forward ? middle->Position() - middle->In() * (1.0f / 3.0f)
                                      : middle->Position() + middle->Out() * (1.0f / 3.0f);
        ASSERT_EQ(1, InsertPointOnSpline(&t.segment));
        EXPECT_EQ(std::vector<int>({4}), SplineLengths(t.Model()));
        EXPECT_EQ(std::vector<int>({4}), SplineLengths(t.segment.workingSplines));
        ControlPoint* added = t.segment.editState->currentPoint;
        ASSERT_NE(nullptr, added);
        // The new point sits next to the old one on the side of the step, and it becomes both
        // current and selected, so a further edit carries on from it.
        EXPECT_EQ(forward ? middle->next : middle->prev, added);
        EXPECT_EQ(expected.x, added->Position().x);
        EXPECT_EQ(expected.y, added->Position().y);
        EXPECT_TRUE(IsSelected(added));
        // With the selection cleared there is no point to insert beside, and the call returns 0.
        ClearSculptSelection(&t.segment);
        EXPECT_EQ(0, InsertPointOnSpline(&t.segment));
    }
}

TEST(HideUnselected, HidesAroundTheSelectionAndAPlainHideShowsAllAgain) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    b.AddSpline({{10, 0, 0}, {10, 10, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    // With nothing selected and nothing hidden the call only answers with a message; 0 stands for
    // success.
    EXPECT_EQ(kMsgNothingGrouped, HideUnselected(&t.segment, false));
    ControlPoint* corner = t.Model()->first->next;
    t.Select(corner);
    ASSERT_EQ(0, HideUnselected(&t.segment, false));
    EXPECT_TRUE(IsHiding(&t.segment));
    // Hiding also empties the selection, which matters for the second call below.
    EXPECT_EQ(nullptr, SelectionOf(&t.segment));
    std::vector<bool> hidden;
    // The flags are gathered model first, then working list, four points each in spline order, so
    // the second half of the expected row must repeat the first.
    for (SplineNode* list : {t.Model(), t.segment.workingSplines})
        ForEachListPoint(list, [&](ControlPoint* cp) { hidden.push_back((cp->flags & CP_HIDDEN) != 0); });
    // The corner's place (on both splines) stays; the two far ends go, in both lists.
    EXPECT_EQ(std::vector<bool>({true, false, false, true, true, false, false, true}), hidden);
    // The selection is empty again, yet this call succeeds where the first one was refused: while
    // points are hidden, it shows them all instead.
    ASSERT_EQ(0, HideUnselected(&t.segment, false));
    EXPECT_FALSE(IsHiding(&t.segment));
    ForEachListPoint(t.segment.workingSplines, [](ControlPoint* cp) { EXPECT_FALSE(cp->flags & CP_HIDDEN); });
}

TEST(SnapToGrid, HalvesGoAwayFromZeroAndABadSpacingCountsAsOne) {
    // The value is divided by the spacing, rounded and multiplied back: 29.9 / 20 = 1.495 gives 1
    // and so 20, while 30 / 20 = 1.5 gives 2 and so 40. For -10 the quotient -0.5 must become -1,
    // where adding a half and rounding down would give 0. A spacing of 0 or less is taken as 1, so
    // -2.6 with -5 gives -3, not -5.
    const struct {
        float value;
        int spacing;
        float expected;
    } cases[] = {{10.0f, 20, 20.0f}, {-10.0f, 20, -20.0f}, {9.9f, 20, 0.0f}, {0.0f, 20, 0.0f},
                 {29.9f, 20, 20.0f}, {30.0f, 20, 40.0f},   {2.4f, 0, 2.0f},  {-2.6f, -5, -3.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, SnapToGrid(c.value, c.spacing)) << c.value << " " << c.spacing;
}

// Save has to come before the edit, as it records the state to go back to. The record then holds
// one step: after Undo only Redo has something to do, and after Redo only Undo, so a repeated call
// returns false.
TEST(SculptUndo, PositionsComeBackExactlyAndRedoPutsTheMoveBack) {
    ModelBuilder b;
    b.AddSpline({{0.1f, 0.2f, 0.3f}, {10, 0, 0}, {20, 5, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    t.Select(t.Model()->first->next);
    t.Model()->first->next->alphaIn = 12.5f;
    const std::vector<Vec3> before = Positions(t.Model());
    SculptUndo undo;
    ASSERT_TRUE(undo.Save(&t.segment, kUndoPositions, true));
    EXPECT_FALSE(undo.CanRedo());
    MoveSelection(t.segment.editState->selection, Vec3(0.3f, -7.77f, 1e-3f));
    t.Model()->first->next->alphaIn = -3;
    UpdateSplines(t.Model());
    const std::vector<Vec3> moved = Positions(t.Model());
    ASSERT_TRUE(undo.Undo(&t.segment));
    ExpectSamePositions(before, Positions(t.Model()));
    // Undo writes the working list too, not just the model that the selection points into.
    ExpectSamePositions(before, Positions(t.segment.workingSplines));
    // A positions record also carries the points' bias values: 12.5 at the time of Save, -3 after
    // the edit.
    EXPECT_EQ(12.5f, t.Model()->first->next->alphaIn);
    EXPECT_TRUE(IsSelected(t.Model()->first->next));  // the selection is not undone
    EXPECT_FALSE(undo.Undo(&t.segment));
    ASSERT_TRUE(undo.Redo(&t.segment));
    ExpectSamePositions(moved, Positions(t.Model()));
    ExpectSamePositions(moved, Positions(t.segment.workingSplines));
    EXPECT_EQ(-3.0f, t.Model()->first->next->alphaIn);
    EXPECT_FALSE(undo.Redo(&t.segment));
}

// Two selected members of one attach chain: the chain is kept once, so that Redo gives
// back the moved positions and flags rather than the ones Undo put back.
TEST(SculptUndo, RedoPutsBackAChainWhoseMembersAreBothSelected) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    b.AddSpline({{10, 0, 0}, {10, 10, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    ControlPoint* onFirst = t.Model()->first->next;
    ControlPoint* onSecond = t.Model()->next->first;
    ASSERT_EQ(AttachChainHead(onFirst), AttachChainHead(onSecond));
    t.Select(onFirst);
    t.Select(onSecond);
    const std::vector<Vec3> before = Positions(t.Model());
    SculptUndo undo;
    ASSERT_TRUE(undo.Save(&t.segment, kUndoPositions, true));
    // The shared place goes from y = 0 to y = 5. If the chain were kept twice, the second copy
    // could be taken after the first had been put back, and would hold 0 where Redo needs 5.
    MoveSelection(t.segment.editState->selection, Vec3(0, 5, 0));
    // Set after Save, so Undo must clear the flag and Redo must set it again, together with the
    // positions.
    onFirst->flags |= 0x02;  // the normals turned by the user
    UpdateSplines(t.Model());
    const std::vector<Vec3> moved = Positions(t.Model());
    ASSERT_TRUE(undo.Undo(&t.segment));
    ExpectSamePositions(before, Positions(t.Model()));
    EXPECT_FALSE(onFirst->flags & 0x02);
    ASSERT_TRUE(undo.Redo(&t.segment));
    ExpectSamePositions(moved, Positions(t.Model()));
    ExpectSamePositions(moved, Positions(t.segment.workingSplines));
    EXPECT_TRUE(onFirst->flags & 0x02);
    // Undoing once more after a redo shows that the record still holds the old state and can go
    // back and forth.
    ASSERT_TRUE(undo.Undo(&t.segment));
    ExpectSamePositions(before, Positions(t.Model()));
}

TEST(SculptUndo, AMoveUnderAStructuralEditFindsItsPointsInTheRestoredModel) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    TestSegment t(b);
    // Positions gives values, not pointers, so these lists can still be compared after the model
    // has been replaced by a copy.
    const std::vector<Vec3> before = Positions(t.Model());
    t.Select(t.Model()->first->next);
    // Both records are made on the heap so that the structural one can be deleted while the move
    // is still in use.
    auto* move = new SculptUndo;
    ASSERT_TRUE(move->Save(&t.segment, kUndoPositions, true));
    MoveSelection(t.segment.editState->selection, Vec3(0, 5, 0));
    UpdateSplines(t.Model());
    const std::vector<Vec3> moved = Positions(t.Model());
    // Saved after the move, so undoing the deletion brings back the middle point at y = 5, and
    // only the undo of the move takes it to 0.
    auto* remove = new SculptUndo;
    ASSERT_TRUE(remove->Save(&t.segment, kUndoStructure, true));
    DeleteSelectedPoints(&t.segment);
    // Undo in stack order: the model comes back as a copy, and the move finds its point there.
    ASSERT_TRUE(remove->Undo(&t.segment));
    ExpectSamePositions(moved, Positions(t.Model()));
    ASSERT_TRUE(move->Undo(&t.segment));
    ExpectSamePositions(before, Positions(t.Model()));
    ExpectSamePositions(before, Positions(t.segment.workingSplines));
    // The structural command goes (a new edit cleared the redo list); the move still redoes.
    delete remove;
    // The move can no longer lean on anything the deleted record held; it has to work on the
    // points now in the segment.
    ASSERT_TRUE(move->Redo(&t.segment));
    ExpectSamePositions(moved, Positions(t.Model()));
    delete move;
}

TEST(SculptUndo, AsAStackCommandItAnswersItselfAndNamesTheEdit) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    TestSegment t(b);
    t.Select(t.Model()->first);
    UndoStack stack;
    auto* command = new SculptUndo;
    ASSERT_TRUE(command->Save(&t.segment, kUndoPositions, true));
    // The edit's name comes from this number, which GetName turns into the text checked below.
    command->SetNameId(772);
    stack.PushUndo(command, true);
    MoveSelection(t.segment.editState->selection, Vec3(3, 0, 0));
    std::string name;
    stack.UndoTop()->GetName(&name);
    EXPECT_EQ("Move", name);
    UndoCommand* popped = stack.PopUndo();
    // Called through the base class with null, the command must work on the segment it was given
    // in Save. It returns itself, and that same pointer is what goes on the redo list.
    EXPECT_EQ(popped, popped->Undo(nullptr));
    EXPECT_EQ(0.0f, t.Model()->first->Position().x);
    stack.PushRedo(popped);
    UndoCommand* again = stack.PopRedo();
    EXPECT_EQ(again, again->Redo(nullptr));
    EXPECT_EQ(3.0f, t.Model()->first->Position().x);
    // The test never deletes the command, so it is handed back to the stack at the end. The flag
    // is true for the fresh edit above and false here, where the command returns from a redo.
    stack.PushUndo(again, false);
}

TEST(SculptUndo, StructuralEditsComeBackOnlyWhileStructuralUndoIsOn) {
    for (bool on : {true, false}) {
        ModelBuilder b;
        b.AddSpline({{0, 0, 0}, {10, 0, 0}});
        b.AddSpline({{0, 5, 0}, {10, 5, 0}, {20, 5, 0}});
        b.AttachCoincident();
        TestSegment t(b);
        // Deleting the last point changes the highest number as well, so the record has to bring
        // it back with the splines.
        const std::int32_t highest = t.segment.highestNumber;
        SculptUndo undo;
        // Save succeeds even with structural undo off; the difference shows only in Undo, which
        // then returns false and leaves the shortened spline as it is.
        ASSERT_TRUE(undo.Save(&t.segment, kUndoStructure, on));
        t.Select(t.Model()->next->first->next->next);
        DeleteSelectedPoints(&t.segment);
        EXPECT_EQ(on, undo.Undo(&t.segment));
        if (!on) {
            EXPECT_EQ(SplineLengths(t.Model()), std::vector<int>({2, 2}));
            continue;
        }
        EXPECT_EQ(SplineLengths(t.Model()), std::vector<int>({2, 3}));
        EXPECT_EQ(SplineLengths(t.segment.workingSplines), std::vector<int>({2, 3}));
        EXPECT_EQ(highest, t.segment.highestNumber);
        ASSERT_TRUE(undo.Redo(&t.segment));
        EXPECT_EQ(SplineLengths(t.Model()), std::vector<int>({2, 2}));
        EXPECT_EQ(SplineLengths(t.segment.workingSplines), std::vector<int>({2, 2}));
        // A new record drops the redo.
        ASSERT_TRUE(undo.Save(&t.segment, kUndoNothing, on));
        // After the Redo above, the old record could have been undone again. Saving anew drops
        // that too, and a record of nothing has nothing to undo or redo.
        EXPECT_FALSE(undo.Undo(&t.segment));
        EXPECT_FALSE(undo.Redo(&t.segment));
    }
}

TEST(SculptUndo, PivotComesBack) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    TestSegment t(b);
    SculptUndo undo;
    t.segment.Pivot()[1] = 4;
    // The switch for structural undo is off here, and the pivot still comes back: it only governs
    // structure records. Undo gives 4 and Redo gives 9.
    ASSERT_TRUE(undo.Save(&t.segment, kUndoPivot, false));
    t.segment.Pivot()[1] = 9;
    ASSERT_TRUE(undo.Undo(&t.segment));
    EXPECT_EQ(4.0f, t.segment.Pivot()[1]);
    ASSERT_TRUE(undo.Redo(&t.segment));
    EXPECT_EQ(9.0f, t.segment.Pivot()[1]);
}

}  // namespace
