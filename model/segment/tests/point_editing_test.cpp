/*
 * Exercises point editing on a segment that keeps a model spline list and a working copy of it
 * side by side. The tests build splines with ModelBuilder, hand them to the Editing fixture, run
 * one command such as insert, extrude, scale or area selection, and then inspect the edit state
 * and both lists. Selection entries pair a model point with its working partner, so an edit has to
 * reach both lists. Commands that add points are followed by ExpectInStep, which checks that the
 * two lists still match in shape and linkage. Coincident points are joined into attach chains by
 * AttachCoincident before the segment takes the splines over.
 */
#include "model/segment/point_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "model/patch/tests/model_builder.h"
#include "foundation/util/memory_pool.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_edit.h"
#include "testing/temp_dir.h"
#include "testing/recording_seam.h"

namespace {

Vec3 V(float x, float y, float z = 0) { return Vec3(x, y, z); }

// A segment whose model splines come from the builder, with a working copy and an edit state.
struct Editing {
    Segment seg;
    // Takes the splines out of the builder, so the builder's own list is no longer the place to
    // look for them; tests reach them through Model() or through point pointers kept from
    // AddSpline. The working copy must be made after the model list is filled, and highestNumber
    // is read from the finished model so that inserted points continue the numbering: three points
    // give 3, and the next one gets 4.
    explicit Editing(ModelBuilder& b) {
        seg.SetModelRecord(NewEmptyModelRecord());
        *seg.ModelSplines() = b.Release();
        CopyModelToWorking(&seg);
        seg.highestNumber = static_cast<std::int32_t>(MaxCpNumber(Model()));
        seg.editState = new EditState;
    }
    SplineNode* Model() { return *seg.ModelSplines(); }
    EditState* State() { return seg.editState; }
    // Looks the partner up at the moment of selecting, so both lists must still be in step here.
    void Select(ControlPoint* cp) { AddToSelection(&State()->selection, cp, FindPartnerPoint(Model(), seg.workingSplines, cp)); }
    // Both indices count from 0 and nothing is checked: the spline and the point must exist. On a
    // closed spline the last point links back to the first, so a point index past the end would
    // wrap around.
    ControlPoint* Nth(int spline, int point) {
        SplineNode* n = Model();
        while (spline--) n = n->next;
        ControlPoint* cp = n->first;
        while (point--) cp = cp->next;
        return cp;
    }
};

int SelectionSize(const SelectionNode* s) {
    int n = 0;
    for (; s; s = s->next) ++n;
    return n;
}

// Both lists have one shape, every link pairs up, and chains of the model list stay in it.
void ExpectInStep(Editing& e) {
    SplineNode *m = e.Model(), *w = e.seg.workingSplines;
    // The loop stops at the shorter list, so the two null checks after it are what catch a spline
    // present in one list and missing from the other.
    for (; m && w; m = m->next, w = w->next) {
        EXPECT_EQ(CountSplinePoints(m->first).count, CountSplinePoints(w->first).count);
        EXPECT_EQ(CountSplinePoints(m->first).closed, CountSplinePoints(w->first).closed);
    }
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(w, nullptr);
    for (SplineNode* list : {e.Model(), e.seg.workingSplines})
        ForEachListPoint(list, [&](ControlPoint* cp) {
            EXPECT_TRUE(!cp->next || cp->next->prev == cp);
            EXPECT_TRUE(!cp->attachNext || cp->attachNext->attachPrev == cp);
            EXPECT_TRUE(!cp->attachPrev || cp->attachPrev->attachNext == cp);
            // Starts from the head of the chain and looks up each member in the list being walked.
            // A link that led from a model point to a working point would fail here even though
            // its next and previous pointers pair up.
            for (ControlPoint* a = AttachChainHead(cp); a; a = a->attachNext) EXPECT_NE(FindSplineOfCp(list, a), nullptr);
        });
}

// Without EDIT_STEP_FORWARD the new point goes in front of the current one. In front of the first
// point of a ring, that means the spline's first pointer has to move to the new point and the last
// point has to link to it. The new point becomes current and selected, and both copies carry
// number 4.
TEST(InsertCp, BeforeTheFirstPointOfAClosedSpline) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0), V(1, 1)}, true);
    b.AttachCoincident();
    Editing e(b);
    ControlPoint* first = e.Nth(0, 0);
    ControlPoint* last = e.Nth(0, 2);
    e.State()->currentPoint = first;
    e.State()->currentPartner = FindPartnerPoint(e.Model(), e.seg.workingSplines, first);
    ASSERT_EQ(InsertCp(&e.seg, V(-1, -1), nullptr, nullptr, 1), 1);
    ControlPoint* added = e.State()->currentPoint;
    EXPECT_EQ(e.Model()->first, added);
    EXPECT_EQ(last->next, added);
    EXPECT_EQ(first->prev, added);
    EXPECT_EQ(added->number, 4u);
    EXPECT_EQ(e.State()->currentPartner->number, 4u);
    EXPECT_TRUE(e.State()->flags & EDIT_CURRENT_SELECTED);
    EXPECT_EQ(e.State()->selection->point, added);
    ExpectInStep(e);
}

// With EDIT_STEP_FORWARD the new point follows the current one. Behind the last point of a ring,
// the CP_LOOP_END mark must pass to the new point: left on the old one, the ring would have its
// end mark in the wrong place and the count would not come to 4.
TEST(InsertCp, AfterTheLoopEndPointTakesTheLoopEnd) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0), V(1, 1)}, true);
    b.AttachCoincident();
    Editing e(b);
    ControlPoint* last = e.Nth(0, 2);
    e.State()->currentPoint = last;
    e.State()->currentPartner = FindPartnerPoint(e.Model(), e.seg.workingSplines, last);
    e.State()->flags |= EDIT_STEP_FORWARD;
    ASSERT_EQ(InsertCp(&e.seg, V(0, 1), nullptr, nullptr, 1), 1);
    EXPECT_FALSE(last->flags & CP_LOOP_END);
    EXPECT_TRUE(e.State()->currentPoint->flags & CP_LOOP_END);
    EXPECT_EQ(CountSplinePoints(e.Model()->first).count, 4);
    ExpectInStep(e);
}

// With no current point, InsertCp fills the empty spline whose first pointers are passed in, and
// one call creates two points there. The model points continue the numbering as 3 and 4. The
// working copy's first point stays at kUnassignedNumber while its second has 4, and the second
// model point is the one left selected.
TEST(InsertCp, NewSplineOfTwoPointsWithoutACurrentPoint) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0)});
    b.AttachCoincident();
    Editing e(b);
    // An empty node is appended to both lists, because InsertCp is given a place for the new
    // points in each of them.
    SplineNode* modelNode = NewSplineNode(nullptr);
    SplineNode* workingNode = NewSplineNode(nullptr);
    *SplineListTail(e.seg.ModelSplines()) = modelNode;
    *SplineListTail(&e.seg.workingSplines) = workingNode;
    ASSERT_EQ(InsertCp(&e.seg, V(5, 5), &modelNode->first, &workingNode->first, 0), 1);
    ASSERT_NE(modelNode->first, nullptr);
    EXPECT_EQ(CountSplinePoints(modelNode->first).count, 2);
    EXPECT_EQ(CountSplinePoints(workingNode->first).count, 2);
    EXPECT_EQ(modelNode->first->number, 3u);
    EXPECT_EQ(modelNode->first->next->number, 4u);
    EXPECT_EQ(workingNode->first->number, kUnassignedNumber);
    EXPECT_EQ(workingNode->first->next->number, 4u);
    EXPECT_EQ(SelectionSize(e.State()->selection), 1);
    EXPECT_EQ(e.State()->selection->point, modelNode->first->next);
    ExpectInStep(e);
}

// One row of the extrusion table: a single spline, the points selected on it, and the counts
// expected afterwards.
struct ExtrudeCase {
    const char* name;
    bool closed;
    int points;
    std::vector<int> selected;  // indices on the spline
    int newSplines;             // splines added to each list
    int selectionAfter;
};

class Extrude : public ::testing::TestWithParam<ExtrudeCase> {};

// Extrudes a selection on a single spline and leaves the copies where they were made, so the
// checks concern structure, not positions. Splines, selection size, numbering and links are
// compared with the table row.
TEST_P(Extrude, CopiesAndJoins) {
    RecordingSeam seam;
    const ExtrudeCase& c = GetParam();
    ModelBuilder b;
    std::vector<Vec3> pts;
    // The y value alternates between 0 and 1, so the points zigzag and no two share a place.
    // AttachCoincident therefore joins nothing before the extrusion, and attachments found later
    // come from the extrusion.
    for (int i = 0; i < c.points; ++i) pts.push_back(V(float(i), float(i % 2)));
    b.AddSpline(pts, c.closed);
    b.AttachCoincident();
    Editing e(b);
    for (int i : c.selected) e.Select(e.Nth(0, i));
    ASSERT_EQ(ExtrudeSelected(&e.seg), 1);
    // The source spline is subtracted, which leaves the copy and the joiners.
    EXPECT_EQ(CountSplines(e.Model()) - 1, c.newSplines);
    EXPECT_EQ(SelectionSize(e.State()->selection), c.selectionAfter);
    ExpectInStep(e);
    // Every model point is numbered, uniquely.
    std::set<std::uint32_t> numbers;
    // insert reports false for a number already in the set, so a number used twice fails here.
    ForEachListPoint(e.Model(), [&](ControlPoint* cp) {
        EXPECT_LT(cp->number, kUnassignedNumber);
        EXPECT_TRUE(numbers.insert(cp->number).second);
    });
    // Extruded places: each source place now holds a joining point, each copy place too.
    if (c.newSplines > 0) {
        for (SelectionNode* n = e.State()->selection; n; n = n->next) {
            // A selected copy must belong to an attach chain, as a neighbour on either side shows;
            // a copy on its own would not be joined to its source.
            EXPECT_NE(n->point->attachNext != nullptr || n->point->attachPrev != nullptr, false);
            EXPECT_TRUE(n->point->flags & CP_SELECTED);
        }
    }
    // The working copies carry the model's numbers, so the patch finder tells places apart.
    for (SplineNode *m = e.Model(), *w = e.seg.workingSplines; m && w; m = m->next, w = w->next)
        for (ControlPoint *p = m->first, *q = w->first; p && q; p = SplineWalkNext(p), q = SplineWalkNext(q))
            EXPECT_EQ(p->number, q->number);
}

// A copied run adds one spline, and a selected point inside a spline adds a joiner, while an open
// end is prolonged instead. The ring has no ends, so its 4 points give 1 + 4 splines. For points 2
// and 3 of an open spline, point 3 is an end, so there is 1 copy and 1 joiner. A lone middle point
// adds no spline and stays the selection.
const ExtrudeCase kExtrudes[] = {
    // n = 4 open: one copy of 4, the source prolonged at both ends, 2 joiners.
    {"OpenSplineWhole", false, 4, {0, 1, 2, 3}, 1 + 2, 4},
    {"ClosedSplineWhole", true, 4, {0, 1, 2, 3}, 1 + 4, 4},
    {"LoneMiddlePoint", false, 3, {1}, 0, 1},
    {"EndRun", false, 4, {2, 3}, 1 + 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, Extrude, ::testing::ValuesIn(kExtrudes),
                         [](const ::testing::TestParamInfo<ExtrudeCase>& i) { return std::string(i.param.name); });

// Extrudes a row of four points and lifts the copies, which leaves a band four points wide between
// two rows. That is 4 - 1 = 3 patches.
TEST(Extrude, MovedCopiesPullOutABandOfPatches) {
    RecordingSeam seam;
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0), V(2, 0), V(3, 0)});
    b.AttachCoincident();
    Editing e(b);
    for (int i = 0; i < 4; ++i) e.Select(e.Nth(0, i));
    ASSERT_EQ(ExtrudeSelected(&e.seg), 1);
    // Move the copies (the new selection) up by one in both lists.
    for (SelectionNode* n = e.State()->selection; n; n = n->next) {
        // Moves the whole chain at a place, so the copy and the joining points attached to it stay
        // coincident. This relies on the selection holding one point of a place; with two from the
        // same chain, that place would rise by 2.
        for (ControlPoint* cp : {n->point, n->partner})
            for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext) m->SetPosition(m->Position() + V(0, 0, 1));
    }
    // Positions were written directly, so the working splines are updated and the patches marked
    // stale before the patches are searched for.
    UpdateSplines(e.seg.workingSplines);
    e.seg.flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(FindSegmentPatches(&e.seg, 1), 1);
    EXPECT_EQ(e.seg.patchCount, 3);
}

// Two selected points share the place (2, 0). Scaling x by 2 about the origin must give 4;
// applying it once for each selected point would give 8. The mirror about x = 1 then gives 1 - (4
// - 1) = -2. The partner in the working list has to move along.
TEST(PointEditing, ScalingMovesASharedPlaceOnce) {
    ModelBuilder b;
    auto s1 = b.AddSpline({V(0, 0), V(2, 0)});
    auto s2 = b.AddSpline({V(2, 0), V(2, 2)});
    b.AttachCoincident();
    Editing e(b);
    e.Select(s1[1]);
    e.Select(s2[0]);
    ScaleSelected(e.State(), V(0, 0), 2, 1, 1);
    EXPECT_EQ(s1[1]->Position(), V(4, 0));
    EXPECT_EQ(s2[0]->Position(), V(4, 0));
    EXPECT_EQ(e.State()->selection->partner->Position(), V(4, 0));
    // Flip X mirrors about the centre.
    ScaleSelected(e.State(), V(1, 0), -1, 1, 1);
    EXPECT_EQ(s1[1]->Position(), V(-2, 0));
}

TEST(PointEditing, RotationKeepsLockedAxes) {
    ModelBuilder b;
    auto s = b.AddSpline({V(0, 0), V(1, 0, 1)});
    b.AttachCoincident();
    Editing e(b);
    e.Select(s[1]);
    // The axis locks are a global, so the old value is kept and put back right after the rotation;
    // otherwise later tests would run with these locks.
    std::uint32_t saved = g_axisLocks;
    g_axisLocks = 0x01 | 0x02;  // z keeps its value
    RotateSelected(e.State(), V(0, 0), V(0, 90, 0));  // 90 degrees about z
    g_axisLocks = saved;
    EXPECT_NEAR(s[1]->vectors[0], 0, 1e-5);
    EXPECT_NEAR(s[1]->vectors[1], 1, 1e-5);
    EXPECT_EQ(s[1]->vectors[2], 1);
}

// Works on the builder's own points without a segment, so the selection entries have no partner.
// With the whole ring selected the copy has to be a ring too, and it keeps the numbers of its
// source points. The pairs record one entry for each of the 3 copied points.
TEST(PointEditing, CopySelectedClosesAWholeClosedSpline) {
    ModelBuilder b;
    auto ring = b.AddSpline({V(0, 0), V(1, 0), V(1, 1)}, true);
    b.AttachCoincident();
    SelectionNode* sel = nullptr;
    for (ControlPoint* cp : ring) AddToSelection(&sel, cp, nullptr);
    SplineNode* out = nullptr;
    CopyPairs pairs;
    ASSERT_EQ(CopySelectedSplines(&out, &sel, &pairs), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pairs.size(), 3u);
    EXPECT_TRUE(CountSplinePoints(out->first).closed);
    EXPECT_EQ(CountSplinePoints(out->first).count, 3);
    EXPECT_EQ(out->first->number, ring[0]->number);
    // The copy and the selection list belong to this test, not to a segment, so it frees both
    // itself.
    FreeAttachedSplines(&out);
    ClearSelection(&sel);
}

// The edit state starts without a current point. The three commands must then show one message
// apiece and leave the selection empty.
TEST(PointEditing, CommandsWithoutACurrentPointSayNoControlPointSelected) {
    RecordingSeam seam;
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0)});
    Editing e(b);
    ComplementPoint(e.State());
    ToggleAttachedPoints(&e.seg);
    SelectNextAttachedSpline(&e.seg);
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{kMsgNoControlPointSelected, kMsgNoControlPointSelected,
                                                kMsgNoControlPointSelected}));
    EXPECT_EQ(e.State()->selection, nullptr);
}

// Three splines start at the origin, so their first points form a chain of three. Starting from
// the head, six steps cover it exactly: two stops at the second member, two at the third, then
// back to the head for two more.
TEST(PointEditing, SteppingVisitsEachMemberTwiceAndWraps) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0)});
    b.AddSpline({V(0, 0), V(0, 1)});
    b.AddSpline({V(0, 0), V(-1, 0)});
    b.AttachCoincident();
    Editing e(b);
    ControlPoint* head = e.Nth(0, 0);
    e.State()->currentPoint = head;
    std::vector<ControlPoint*> visited;
    for (int i = 0; i < 6; ++i) {
        SelectNextAttachedSpline(&e.seg);
        visited.push_back(e.State()->currentPoint);
    }
    ControlPoint* second = head->attachNext;
    ControlPoint* third = second->attachNext;
    EXPECT_EQ(visited, (std::vector<ControlPoint*>{second, second, third, third, head, head}));
}

// The place (1, 0) holds a point of both splines, and SelectAll takes both: 3 + 2 = 5 entries, not
// 4 places. The complement of a full selection is empty, and complementing the second spline from
// there selects its 2 points. A segment without splines must survive SelectAll with nothing
// selected.
TEST(PointEditing, SelectAllAndComplements) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0), V(2, 0)});
    b.AddSpline({V(1, 0), V(1, 1)});
    b.AttachCoincident();
    Editing e(b);
    SelectAll(&e.seg);
    // Each place is judged by the selection before the walk: every point joins.
    EXPECT_EQ(SelectionSize(e.State()->selection), 5);
    ComplementAllSelection(&e.seg);
    EXPECT_EQ(e.State()->selection, nullptr);
    ComplementSplineSelection(e.Model(), e.seg.workingSplines, e.Nth(1, 1), e.State());
    EXPECT_EQ(SelectionSize(e.State()->selection), 2);
    DeselectAll(e.State());
    EXPECT_EQ(e.State()->selection, nullptr);
    ModelBuilder none;
    Editing empty(none);
    SelectAll(&empty.seg);
    EXPECT_EQ(empty.State()->selection, nullptr);
}

}  // namespace

namespace {

// Memory running out at any stage of an extrusion leaves both lists as they were.
TEST(Extrude, RunningOutOfMemoryChangesNothing) {
    RecordingSeam seam;
    const long long savedLimit = GetMemoryLimit();
    int failures = 0, successes = 0;
    // Each round rebuilds the model and grants 32768 bytes more than the round before, from
    // nothing extra up to 11 * 32768 = 360448 bytes, so the memory runs out at different stages.
    for (int extraChunks = 0; extraChunks < 12; ++extraChunks) {
        SCOPED_TRACE(extraChunks);
        ModelBuilder b;
        std::vector<Vec3> row;
        for (int i = 0; i < 200; ++i) row.push_back(V(float(i), 0));
        b.AddSpline(row);
        b.AddSpline({V(0, 0), V(0, -5)});  // its end is prolonged, not joined
        b.AttachCoincident();
        Editing e(b);
        for (ControlPoint* cp = e.Model()->first; cp; cp = cp->next) e.Select(cp);
        TempDir dir;
        ASSERT_EQ(WriteModelFile(&e.seg, dir.File("before.seg"), e.Model()), 1);
        const std::string before = ReadFileBytes(dir.File("before.seg"));
        // The limit is set after the model, the selection and the reference file exist, and lifted
        // again straight after the call. The extrusion alone runs short, and the checks below have
        // memory to work with.
        SetMemoryLimit(GetCountedTotal() + extraChunks * 32768LL);
        int result = ExtrudeSelected(&e.seg);
        SetMemoryLimit(savedLimit);
        ExpectInStep(e);
        if (result == 0) {
            ++failures;
            ASSERT_EQ(WriteModelFile(&e.seg, dir.File("after.seg"), e.Model()), 1);
            // Comparing the written files covers the content of the model list, which ExpectInStep
            // does not look at; that function covers its agreement with the working list.
            EXPECT_EQ(ReadFileBytes(dir.File("after.seg")), before);
            EXPECT_EQ(SelectionSize(e.State()->selection), 200);
        } else {
            ++successes;
            // Two source splines, one copy and 198 joiners: of the 200 places, the two at the ends
            // of the row are prolonged and need no joiner.
            EXPECT_EQ(CountSplines(e.Model()), 2 + 1 + 198 + 0);
        }
    }
    // Both outcomes must occur within the twelve rounds. Without this, limits that are too
    // generous or too tight would let the test pass without reaching one of the branches.
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

}  // namespace

namespace {

// Positions saved for a drag go back into as many selected points as were saved, even
// when the selection grew in between.
TEST(PointEditing, RestoringSavedPositionsNeverRunsPastTheSavedBlock) {
    ModelBuilder b;
    auto s = b.AddSpline({V(0, 0), V(1, 0), V(2, 0)});
    b.AttachCoincident();
    Editing e(b);
    e.Select(s[0]);
    e.Select(s[1]);
    // Saves two positions. The third point is selected afterwards and has none saved, so it must
    // stay at (7, 7) while the first two go back.
    ASSERT_TRUE(SaveSelectedPositions(e.State()));
    s[0]->SetPosition(V(5, 5));
    s[1]->SetPosition(V(6, 6));
    e.Select(s[2]);
    s[2]->SetPosition(V(7, 7));
    RestoreSelectedPositions(e.State());
    EXPECT_EQ(s[0]->Position(), V(0, 0));
    EXPECT_EQ(s[1]->Position(), V(1, 0));
    EXPECT_EQ(s[2]->Position(), V(7, 7));
    FreeSavedPositions(e.State());
    // With the saved block freed, a further restore must leave the points alone.
    RestoreSelectedPositions(e.State());
    EXPECT_EQ(s[0]->Position(), V(0, 0));
}

// The partner is the point at the same position in the other list: second point to second point. A
// point from another builder is in neither list, which gives null and not some neighbour.
TEST(PointEditing, PartnerOfAPointOutsideTheListIsNull) {
    ModelBuilder b;
    auto s = b.AddSpline({V(0, 0), V(1, 0)});
    Editing e(b);
    EXPECT_EQ(FindPartnerPoint(e.Model(), e.seg.workingSplines, e.Nth(0, 1)), e.seg.workingSplines->first->next);
    ModelBuilder other;
    auto stranger = other.AddSpline({V(9, 9)});
    EXPECT_EQ(FindPartnerPoint(e.Model(), e.seg.workingSplines, stranger[0]), nullptr);
}

}  // namespace

namespace {

// Three splines meet at the origin, so one place holds three points. Adding by rectangle takes one
// of them, while removing has to clear whichever of them are selected.
TEST(PointEditing, AreaSelectionTakesOnePointOfAPlace) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(10, 0)});
    b.AddSpline({V(0, 0), V(0, 10)});
    b.AddSpline({V(-10, 0), V(0, 0)});
    b.AttachCoincident();
    Editing e(b);
    // An orthographic front view: one unit is two pixels.
    ViewProjector front = [](const Vec3& p, int* x, int* y) {
        *x = static_cast<int>(std::lround(p.x * 2));
        *y = static_cast<int>(std::lround(p.y * 2));
        return true;
    };
    // The rectangle spans 2 pixels to each side of the origin; the far ends project 20 pixels away
    // and stay outside.
    RubberBandSelect(&e.seg, front, 2, 2, -2, -2, false);  // corners in any order
    ASSERT_EQ(SelectionSize(e.State()->selection), 1);
    EXPECT_EQ(e.State()->selection->point, e.Nth(0, 0));
    // Selecting again adds nothing; the edge of the rectangle counts as inside.
    RubberBandSelect(&e.seg, front, 0, 0, 20, 0, false);
    // The rectangle has no height and runs from pixel 0 to 20. The origin is already represented,
    // so the gain is the point at (10, 0), which lies exactly on the edge: 1 + 1 = 2.
    EXPECT_EQ(SelectionSize(e.State()->selection), 2);
    // Removing clears every selected member of the places inside.
    e.Select(e.Nth(1, 0));
    // A second point of the origin was just selected, making 3 entries. Removal takes out both at
    // the origin and leaves the one at (10, 0).
    RubberBandSelect(&e.seg, front, -1, -1, 1, 1, true);
    EXPECT_EQ(SelectionSize(e.State()->selection), 1);
    EXPECT_EQ(e.State()->selection->point, e.Nth(0, 1));
}

}  // namespace

namespace {

// One selected point is enough to reach three splines: the first meets the second at (2, 0), and
// the second meets the third at (2, 2). The size counts points, not places, so the shared places
// count twice and the sum is 8. The fourth spline touches none of them and stays out.
TEST(PointEditing, GroupConnectedTakesEverythingJoinedToTheSelection) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(1, 0), V(2, 0)});
    b.AddSpline({V(2, 0), V(2, 1), V(2, 2)});
    b.AddSpline({V(2, 2), V(3, 3)});
    b.AddSpline({V(9, 9), V(9, 8)});  // not connected
    b.AttachCoincident();
    Editing e(b);
    e.Select(e.Nth(0, 0));
    GroupConnected(&e.seg);
    EXPECT_EQ(SelectionSize(e.State()->selection), 3 + 3 + 2);
    EXPECT_FALSE(e.Nth(3, 0)->flags & CP_SELECTED);
    for (SelectionNode* n = e.State()->selection; n; n = n->next) {
        ASSERT_NE(n->partner, nullptr);
        EXPECT_EQ(n->partner->Position(), n->point->Position());
    }
}

// The two splines share (1, 0), so a[1] is in a chain of two. Once the other member is deleted,
// both its links must be null; one left behind would point at a freed point.
TEST(SplineEdit, DeleteSplineUnlinksItsPointsFromTheirPlaces) {
    ModelBuilder b;
    auto a = b.AddSpline({V(0, 0), V(1, 0)});
    b.AddSpline({V(1, 0), V(1, 1)});
    b.AttachCoincident();
    DeleteSpline(&b.List(), b.List()->next);
    EXPECT_EQ(CountSplines(b.List()), 1);
    EXPECT_EQ(a[1]->attachNext, nullptr);
    EXPECT_EQ(a[1]->attachPrev, nullptr);
}

}  // namespace
