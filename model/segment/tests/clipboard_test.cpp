/*
 * Takes splines through the clipboard and checks what arrives on the other side. A source model is
 * built, its patches are found, every point is selected and the copy is made; the copy is then
 * pasted once into an empty segment and once into a lattice that already has splines. The two
 * targets differ in numbering and in what travels with the splines, so both are checked. The
 * clipboard outlives the segments and is shared between tests, so each test clears it at the end.
 */
#include "model/segment/clipboard.h"

#include <gtest/gtest.h>

#include <set>

#include "model/patch/tests/model_builder.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_edit.h"
#include "testing/recording_seam.h"

namespace {

Vec3 V(float x, float y, float z = 0) { return Vec3(x, y, z); }

// A segment set up as if a model had been loaded. The order matters: the record must exist before
// splines can be hung on it, and the working copy and the highest number are both taken from those
// splines. The builder gives its splines away through Release.
struct Source {
    Segment seg;
    explicit Source(ModelBuilder& b) {
        seg.SetModelRecord(NewEmptyModelRecord());
        *seg.ModelSplines() = b.Release();
        CopyModelToWorking(&seg);
        seg.highestNumber = static_cast<std::int32_t>(MaxCpNumber(*seg.ModelSplines()));
        seg.editState = new EditState;
    }
    // Walks the model and its working copy in step, so that each selection entry pairs a model
    // point with its working partner. Only the model side ends the loops, so the working copy must
    // have the same splines and points in the same order.
    void SelectAll() {
        SplineNode* w = seg.workingSplines;
        for (SplineNode* m = *seg.ModelSplines(); m; m = m->next, w = w->next)
            for (ControlPoint *p = m->first, *q = w->first; p; p = SplineWalkNext(p), q = SplineWalkNext(q))
                AddToSelection(&seg.editState->selection, p, q);
    }
};

TEST(Clipboard, CopyAndPasteIntoAnEmptyAndAFullModel) {
    RecordingSeam seam;
    ModelBuilder tri;
    // Three splines of two points each make six control points; attaching the coincident ends
    // closes them into one triangular patch.
    tri.AddSpline({V(10, 0), V(12, 0)});
    tri.AddSpline({V(12, 0), V(10, 2)});
    tri.AddSpline({V(10, 2), V(10, 0)});
    tri.AttachCoincident();
    Source from(tri);
    // With the pivot at x = 10, the first point (10, 0) must reach the clipboard as (0, 0).
    from.seg.Pivot()[0] = 10;
    auto* red = new ColorMapNode;
    red->rgb[0] = 1;
    from.seg.colorMap = red;
    ASSERT_EQ(FindSegmentPatches(&from.seg, 1), 1);
    ColorMapEntry e{0, {}};
    // All four corner ids are copied, even though the patch is a triangle, because the entry is
    // matched to its patch by these numbers.
    for (int k = 0; k < 4; ++k) e.ids[k] = static_cast<std::int32_t>(from.seg.patches[0].cornerIds[k]);
    red->entries.push_back(e);
    from.SelectAll();
    ASSERT_EQ(CopySelectionToClipboard(&from.seg), 1);
    ASSERT_NE(SplineClipboard(), nullptr);
    EXPECT_EQ(SplineClipboard()->first->Position(), V(0, 0));  // relative to the pivot
    // The source selection is untouched.
    for (SelectionNode* n = from.seg.editState->selection; n; n = n->next) EXPECT_TRUE(n->point->flags & CP_SELECTED);

    // Into an empty segment: the numbers stay, the colours come along, patches are found.
    Segment empty;
    ASSERT_EQ(PasteSplines(&empty, nullptr), 1);
    EXPECT_EQ(CountSplines(*empty.ModelSplines()), 3);
    EXPECT_EQ(empty.patchCount, 1);
    EXPECT_EQ(empty.patches[0].color, empty.colorMap->rgb);
    EXPECT_TRUE(empty.flags & SEG_COLOR_MAP_CHANGED);
    // Sets compare which numbers occur, whatever order the points are visited in.
    std::set<std::uint32_t> numbers;
    ForEachListPoint(*empty.ModelSplines(), [&](ControlPoint* cp) { numbers.insert(cp->number); });
    std::set<std::uint32_t> sourceNumbers;
    ForEachListPoint(*from.seg.ModelSplines(), [&](ControlPoint* cp) { sourceNumbers.insert(cp->number); });
    EXPECT_EQ(numbers, sourceNumbers);

    // Into a model with splines, at a given place: numbered after its highest number.
    ModelBuilder lat;
    ModelBuilder::Lattice(lat, 2);
    Source into(lat);
    const Vec3 at(100, 0, 0);
    ASSERT_EQ(PasteSplines(&into.seg, &at), 1);
    EXPECT_EQ(CountSplines(*into.seg.ModelSplines()), 4 + 3);
    // The target had no selection before, so the list now holds just the pasted points. The
    // lattice's numbers end at 8, so the six new ones run from 9 to 14.
    int selected = 0;
    for (SelectionNode* n = into.seg.editState->selection; n; n = n->next) {
        ++selected;
        EXPECT_GT(n->point->number, 8u);
        EXPECT_EQ(n->partner->number, n->point->number);
        // The clipboard's x values run from 0 to 2 relative to the pivot; placed at x = 100 they
        // become 100 to 102.
        EXPECT_GE(n->point->vectors[0], 100.0f);
    }
    EXPECT_EQ(selected, 6);
    EXPECT_EQ(into.seg.highestNumber, 14);
    ASSERT_EQ(FindSegmentPatches(&into.seg, 1), 1);
    // One patch of the lattice and one of the pasted triangle.
    EXPECT_EQ(into.seg.patchCount, 2);
    ClearSplineClipboard();
}

// A decal glued to the copied patch goes with the copy: pasted into an empty segment it is
// glued to the pasted patch (the points kept their numbers) and marked to be saved; the
// source keeps its own, still glued. Pasted into a model with splines, no decal comes.
TEST(Clipboard, CopyKeepsTheDecalsAndPasteIntoAnEmptySegmentGluesThem) {
    RecordingSeam seam;
    ModelBuilder tri;
    tri.AddSpline({V(0, 0), V(2, 0)});
    tri.AddSpline({V(2, 0), V(0, 2)});
    tri.AddSpline({V(0, 2), V(0, 0)});
    tri.AttachCoincident();
    Source from(tri);
    ASSERT_EQ(FindSegmentPatches(&from.seg, 1), 1);
    ASSERT_EQ(from.seg.patchCount, 1);
    auto* decal = new Decal;
    decal->parameter = 0.75f;
    from.seg.surfaceMap = decal;
    DecalPatchItem* item = NewDecalPatchItem(decal);
    ASSERT_NE(item, nullptr);
    for (int k = 0; k < 4; ++k) item->ids[k] = static_cast<std::int32_t>(from.seg.patches[0].cornerIds[k]);
    item->vectors[3] = 64;
    // The item first waits in the decal's pending list; BindPatchMaps then moves it to the patch
    // with the same corner ids, which is why pending is null further down.
    AppendPendingItem(decal, item);
    BindPatchMaps(from.seg.surfaceMap, from.seg.patches);
    ASSERT_NE(from.seg.patches[0].mapItems, nullptr);

    from.SelectAll();
    ASSERT_EQ(CopySelectionToClipboard(&from.seg), 1);
    ASSERT_NE(DecalClipboard(), nullptr);
    EXPECT_EQ(DecalClipboard()->parameter, 0.75f);
    // In the clipboard the item is pending again, ready to be bound to a patch found after the
    // paste.
    EXPECT_NE(DecalClipboard()->pending, nullptr);
    // The source's decal stays glued to its patch.
    EXPECT_EQ(from.seg.patches[0].mapItems, item);
    EXPECT_EQ(decal->pending, nullptr);

    Segment empty;
    ASSERT_EQ(PasteSplines(&empty, nullptr), 1);
    ASSERT_NE(empty.surfaceMap, nullptr);
    EXPECT_NE(empty.surfaceMap, decal);
    EXPECT_EQ(empty.surfaceMap->parameter, 0.75f);
    ASSERT_EQ(empty.patchCount, 1);
    DecalPatchItem* glued = empty.patches[0].mapItems;
    ASSERT_NE(glued, nullptr);
    EXPECT_EQ(glued->owner, empty.surfaceMap);
    EXPECT_EQ(glued->vectors[3], 64.0f);
    EXPECT_TRUE(empty.flags & SEG_SURFACE_MAP_CHANGED);

    ModelBuilder lat;
    ModelBuilder::Lattice(lat, 2);
    Source into(lat);
    ASSERT_EQ(PasteSplines(&into.seg, nullptr), 1);
    EXPECT_EQ(into.seg.surfaceMap, nullptr);

    ClearSplineClipboard();
    // Clearing the spline clipboard drops the decal copy with it.
    EXPECT_EQ(DecalClipboard(), nullptr);
}

}  // namespace
