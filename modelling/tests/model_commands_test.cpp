// Whole-model and one-place commands of the Sculpture window on segments built in code:
// unattach, clearing the model, surface map and colours, the decal question, flipping
// and showing normals, undoing an added point, and hooking a point onto a segment.
#include "modelling/model_commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/patch/decal.h"
#include "modelling/sculpt_edit.h"
#include "modelling/tests/test_segment.h"
#include "testing/recording_seam.h"

namespace {

std::vector<ControlPoint*> Chain(ControlPoint* cp) {
    std::vector<ControlPoint*> out;
    for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext) out.push_back(m);
    return out;
}

TEST(UnattachCurrentPoint, TheCurrentPointStandsAloneAndTheChainSplitsAroundIt) {
    ModelBuilder b;
    // Three splines meeting at (10, 0, 0): one chain of three points.
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    b.AddSpline({{10, 0, 0}, {10, 10, 0}});
    b.AddSpline({{10, 0, 0}, {20, 0, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    ControlPoint* first = t.Model()->first->next;
    ControlPoint* middle = t.Model()->next->first;
    ControlPoint* last = t.Model()->next->next->first;
    ASSERT_EQ((std::vector<ControlPoint*>{first, middle, last}), Chain(first));
    EXPECT_FALSE(UnattachCurrentPoint(&t.segment));
    t.MakeCurrent(middle, false);
    ASSERT_TRUE(UnattachCurrentPoint(&t.segment));
    EXPECT_EQ(std::vector<ControlPoint*>{first}, Chain(first));
    EXPECT_EQ(std::vector<ControlPoint*>{middle}, Chain(middle));
    EXPECT_EQ(std::vector<ControlPoint*>{last}, Chain(last));
    EXPECT_EQ(1u, Chain(t.Partner(middle)).size());
    EXPECT_TRUE(t.segment.flags & SEG_MODEL_CHANGED);
}

TEST(ClearSegmentModel, EverythingGoesAndTheNumbersStartAgain) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3);
    TestSegment t(b);
    t.segment.Pivot()[0] = 5;
    t.Select(t.Model()->first);
    t.MakeCurrent(t.Model()->first, true);
    auto* colours = new ColorMapNode;
    t.segment.colorMap = colours;
    t.segment.editState->currentColor = colours;
    ASSERT_EQ(1, FindSegmentPatches(&t.segment, 1));
    ClearSegmentModel(&t.segment);
    EXPECT_EQ(nullptr, t.Model());
    EXPECT_EQ(nullptr, t.segment.workingSplines);
    EXPECT_EQ(nullptr, t.segment.colorMap);
    EXPECT_EQ(nullptr, t.segment.editState->currentColor);
    EXPECT_EQ(nullptr, t.segment.editState->selection);
    EXPECT_EQ(nullptr, t.segment.editState->currentPoint);
    EXPECT_EQ(0, t.segment.highestNumber);
    EXPECT_EQ(0.0f, t.segment.Pivot()[0]);
    EXPECT_EQ(0, t.segment.patchCount);
    EXPECT_TRUE(t.segment.flags & SEG_MODEL_CHANGED);
    EXPECT_TRUE(t.segment.flags & SEG_COLOR_MAP_CHANGED);
}

TEST(ClearPatchColors, PatchesLoseTheirColoursBeforeTheMapGoes) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, 2);
    TestSegment t(b);
    auto* node = new ColorMapNode;
    node->rgb[0] = 1;
    ColorMapEntry entry{};
    ASSERT_EQ(1, FindSegmentPatches(&t.segment, 1));
    for (int k = 0; k < 4; ++k) entry.ids[k] = static_cast<std::int32_t>(t.segment.patches[0].cornerIds[k]);
    node->entries.push_back(entry);
    t.segment.colorMap = node;
    t.segment.flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(1, FindSegmentPatches(&t.segment, 1));
    ASSERT_TRUE(t.segment.patches[0].flags & PATCH_PLAIN_COLOR);
    ClearPatchColors(&t.segment);
    EXPECT_EQ(nullptr, t.segment.patches[0].color);
    EXPECT_FALSE(t.segment.patches[0].flags & PATCH_PLAIN_COLOR);
    EXPECT_TRUE(t.segment.flags & SEG_COLOR_MAP_CHANGED);
    // Without a colour map there is nothing to change.
    t.segment.flags = 0;
    ClearPatchColors(&t.segment);
    EXPECT_FALSE(t.segment.flags & SEG_COLOR_MAP_CHANGED);
}

TEST(ConfirmSkinRemoval, DecalsBelowAreAskedForAndCancelKeepsThem) {
    Segment parent, child, grandchild;
    parent.firstChild = &child;
    child.firstChild = &grandchild;
    EXPECT_FALSE(TreeHasDecals(&parent));
    {
        RecordingSeam seam;
        EXPECT_TRUE(ConfirmSkinRemoval(&parent));
        EXPECT_TRUE(seam.boxes.empty());  // nothing to lose, nothing asked
    }
    grandchild.surfaceMap = new Decal;
    child.surfaceMap = new Decal;
    EXPECT_TRUE(TreeHasDecals(&parent));
    {
        RecordingSeam seam;
        seam.boxAnswers = {-1};
        EXPECT_FALSE(ConfirmSkinRemoval(&parent));
        EXPECT_EQ(std::vector<int>{549}, seam.BoxIds());
        EXPECT_NE(nullptr, child.surfaceMap);
    }
    {
        RecordingSeam seam;
        seam.boxAnswers = {1};
        EXPECT_TRUE(ConfirmSkinRemoval(&parent));
        // The segment and its direct children lose theirs; deeper segments keep them.
        EXPECT_EQ(nullptr, child.surfaceMap);
        EXPECT_NE(nullptr, grandchild.surfaceMap);
        EXPECT_TRUE(child.flags & SEG_SURFACE_MAP_CHANGED);
    }
    FreePatchMapList(&grandchild.surfaceMap);
    parent.firstChild = nullptr;
    child.firstChild = nullptr;
}

TEST(SelectedPointNormals, OnePerVisiblePatchAtTheSelectedPlaceAndFlippingTurnsThem) {
    RecordingSeam seam;
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3);
    TestSegment t(b);
    // The middle place of the lattice is a corner of all four patches.
    ControlPoint* centre = t.Model()->next->first->next;
    ASSERT_EQ(1.0f, centre->Position().x);
    ASSERT_EQ(1.0f, centre->Position().y);
    t.Select(centre);
    std::vector<NormalLine> lines = SelectedPointNormals(&t.segment);
    ASSERT_EQ(4u, lines.size());
    const float side = lines[0].to.z - lines[0].from.z;
    for (const NormalLine& l : lines) {
        EXPECT_EQ(centre->Position().x, l.from.x);
        EXPECT_NEAR(40.0f, std::fabs(l.to.z - l.from.z), 1e-3);  // the lattice lies in z = 0
        EXPECT_EQ(side > 0, l.to.z > l.from.z);                  // aligned: all to one side
    }
    // A corner point of the lattice is a corner of one patch.
    ClearSelection(&t.segment.editState->selection);
    t.Select(t.Model()->first);
    EXPECT_EQ(1u, SelectedPointNormals(&t.segment).size());
    // A hidden place hides the normals of its patches: (1, 2) of the lattice.
    ControlPoint* top = t.Model()->next->next->first->next;
    ASSERT_EQ(2.0f, top->Position().y);
    for (ControlPoint* m : Chain(top)) {
        m->flags |= CP_HIDDEN;
        t.Partner(m)->flags |= CP_HIDDEN;
    }
    ClearSelection(&t.segment.editState->selection);
    t.Select(centre);
    EXPECT_EQ(2u, SelectedPointNormals(&t.segment).size());
    ShowHiddenPoints(t.Model(), t.segment.workingSplines);
    // Flip Normals at the first corner of the seed patch turns the whole surface.
    ClearSelection(&t.segment.editState->selection);
    t.Select(t.Model()->first);
    ToggleNormalFlag(&t.segment);
    EXPECT_TRUE(t.Model()->first->flags & CP_FLIP_NORMALS);
    EXPECT_TRUE(t.Partner(t.Model()->first)->flags & CP_FLIP_NORMALS);
    ClearSelection(&t.segment.editState->selection);
    t.Select(centre);
    lines = SelectedPointNormals(&t.segment);
    ASSERT_EQ(4u, lines.size());
    for (const NormalLine& l : lines) EXPECT_EQ(side < 0, l.to.z > l.from.z) << "turned over";
}

TEST(SculptUndo, AnAddedPointGoesOnUndoAndComesBackOnRedoWithStructuralUndoOff) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    const std::vector<Vec3> before = Positions(t.Model());
    SculptUndo undo;
    ASSERT_TRUE(undo.Save(&t.segment, kUndoAddedPoint, false));
    EXPECT_TRUE(undo.CanUndo());
    t.MakeCurrent(t.Model()->first->next, true);
    ASSERT_EQ(1, AddPointAt(&t.segment, Vec3(20, 5, 0), t.Model()->first->next, t.Partner(t.Model()->first->next)));
    undo.NoteAddedPoint(&t.segment, t.segment.editState->currentPoint);
    const std::vector<Vec3> added = Positions(t.Model());
    ASSERT_EQ(3u, added.size());
    // The user picks another point before undoing: the added one still goes.
    t.MakeCurrent(t.Model()->first, false);
    ASSERT_TRUE(undo.Undo(&t.segment));
    ExpectSamePositions(before, Positions(t.Model()));
    ExpectSamePositions(before, Positions(t.segment.workingSplines));
    ASSERT_TRUE(undo.Redo(&t.segment));
    ExpectSamePositions(added, Positions(t.Model()));
    ExpectSamePositions(added, Positions(t.segment.workingSplines));
    ASSERT_TRUE(undo.Undo(&t.segment));
    ExpectSamePositions(before, Positions(t.Model()));
}

TEST(AttachCurrentPoint, AHookRidesOnTheNearestSegmentOfTheTargetsPlace) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    // A spline whose first point is a hook, made by hand: hook points carry a longer block.
    ControlPoint* hook = NewHookControlPoint();
    ControlPoint* tail = NewControlPoint();
    ASSERT_TRUE(hook && tail);
    hook->flags = CP_HOOK | CP_SMOOTH;
    tail->flags = CP_SMOOTH;
    hook->SetPosition(Vec3(3, 4, 0));
    tail->SetPosition(Vec3(3, 10, 0));
    hook->magnitudeIn = hook->magnitudeOut = tail->magnitudeIn = tail->magnitudeOut = 1;
    hook->number = kUnassignedNumber;
    tail->number = kUnassignedNumber;
    hook->next = tail;
    tail->prev = hook;
    *SplineListTail(&b.List()) = NewSplineNode(hook);
    b.AttachCoincident();
    TestSegment t(b);
    ControlPoint* h = t.Model()->next->first;
    ASSERT_TRUE(h->flags & CP_HOOK);
    t.MakeCurrent(h, true);
    ASSERT_EQ(1, AttachCurrentPoint(&t.segment, t.Model()->first));
    // On the straight segment from (0,0,0) to (10,0,0), at the foot of the hook: x 3.
    EXPECT_EQ(t.Model()->first, h->attachPrev);
    EXPECT_GT(HookParameter(h), 0.2f);
    EXPECT_LT(HookParameter(h), 0.45f);
    EXPECT_NEAR(0.0f, h->Position().y, 1e-3);
    EXPECT_NEAR(3.0f, h->Position().x, 0.1f);
    ControlPoint* hp = t.Partner(h);
    EXPECT_EQ(t.segment.workingSplines->first, hp->attachPrev);
    EXPECT_NEAR(h->Position().x, hp->Position().x, 1e-4);
}

}  // namespace
