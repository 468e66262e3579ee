/*
 * Keeps one program-wide copy of selected splines with their colour map and decals, and pastes it
 * into a segment's model and working splines. A copy first empties the old lists, then stores
 * positions relative to the pivot. A paste duplicates the stored splines once per list, so the
 * clipboard stays filled for another paste. Both duplicates come from the same source in the same
 * order, which lets the paste pair their points by index.
 */
#include "model/segment/clipboard.h"

#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_edit.h"

namespace {

SplineNode* g_clipboard = nullptr;
ColorMapNode* g_clipboardColors = nullptr;
Decal* g_clipboardDecals = nullptr;

// Copies of every clipboard spline appended at *holder's tail; pairs receive (clip, copy).
int CopyClipboardInto(SplineNode** holder, CopyPairs* pairs) {
    // CopySelectedSplines works from a selection, so every clipboard point is put in a temporary
    // one.
    SelectionNode* all = nullptr;
    bool ok = true;
    ForEachListPoint(g_clipboard, [&](ControlPoint* cp) { ok = ok && AddToSelection(&all, cp, nullptr); });
    // Taken before the copy, so that *tail is afterwards the first new spline and UpdateSplines
    // starts there, past the older ones.
    SplineNode** tail = SplineListTail(holder);
    int result = ok ? CopySelectedSplines(tail, &all, pairs) : 0;
    ClearSelection(&all);
    if (result) UpdateSplines(*tail);
    return result;
}

}  // namespace

SplineNode* SplineClipboard() { return g_clipboard; }

void ClearSplineClipboard() {
    FreeAttachedSplines(&g_clipboard);
    FreeColorMapList(&g_clipboardColors);
    FreePatchMapList(&g_clipboardDecals);
}

const Decal* DecalClipboard() { return g_clipboardDecals; }

int CopySelectionToClipboard(Segment* segment) {
    ClearSplineClipboard();
    EditState* state = segment->editState;
    if (!state) return 1;
    SelectionNode* temp = nullptr;
    for (SelectionNode* n = state->selection; n; n = n->next)
        if (!AddToSelection(&temp, n->point, nullptr)) {
            ClearSelection(&temp);
            return 0;
        }
    CopyPairs pairs;
    int ok = CopySelectedSplines(&g_clipboard, &temp, &pairs);
    ClearSelection(&temp);
    // Clearing the temporary selection unmarks points the segment still has selected, so their
    // flags are set again, even when the copy failed.
    for (SelectionNode* n = state->selection; n; n = n->next) {
        n->point->flags |= CP_SELECTED;
        if (n->partner) n->partner->flags |= CP_SELECTED;
    }
    if (!ok) return 0;
    const float* pivot = segment->Pivot();
    // With the pivot at x = 10, a point at x = 12 is stored at 2; pasted at x = 50 it lands on 52.
    if (pivot) OffsetSplines(g_clipboard, Vec3(pivot[0], pivot[1], pivot[2]));
    CopyColorMapList(segment->colorMap, &g_clipboardColors);
    // The decals go with the copy, each with the patches it is glued to (the copies keep the
    // points' numbers, which name those patches); bound items are taken off the patches for
    // the copy and put back afterwards.
    if (segment->surfaceMap) {
        if (segment->patchCount == 0) FindSegmentPatches(segment, 1);
        UnbindPatchMaps(segment->surfaceMap, segment->patches);
        const bool copied = CopyDecalList(segment->surfaceMap, &g_clipboardDecals);
        BindPatchMaps(segment->surfaceMap, segment->patches);
        // Tested only after the rebinding, so the patches have their items back even when memory
        // ran out.
        if (!copied) {
            ClearSplineClipboard();
            return 0;
        }
    }
    return 1;
}

int PasteSplines(Segment* segment, const Vec3* at) {
    if (!g_clipboard) return 1;
    if (!segment->record) segment->SetModelRecord(NewEmptyModelRecord());
    if (!segment->editState) segment->editState = new EditState;
    EditState* state = segment->editState;
    SplineNode** model = segment->ModelSplines();
    // Must be read before the copies go in, because *model is no longer null afterwards.
    bool wasEmpty = *model == nullptr;
    SplineNode** modelTail = SplineListTail(model);
    SplineNode** workingTail = SplineListTail(&segment->workingSplines);
    CopyPairs modelPairs, workingPairs;
    if (!CopyClipboardInto(model, &modelPairs)) return 0;
    if (!CopyClipboardInto(&segment->workingSplines, &workingPairs)) {
        // Frees from the link where the new copies begin, so the model's earlier splines stay.
        FreeAttachedSplines(modelTail);
        return 0;
    }
    Vec3 offset = at ? *at : Vec3(segment->Pivot()[0], segment->Pivot()[1], segment->Pivot()[2]);
    OffsetMesh(*modelTail, offset);
    OffsetMesh(*workingTail, offset);
    ClearCpSelection(state);
    ClearSelection(&state->selection);
    for (std::size_t i = 0; i < modelPairs.size() && i < workingPairs.size(); ++i)
        AddToSelection(&state->selection, modelPairs[i].second, workingPairs[i].second);
    std::int32_t n = segment->highestNumber;
    if (!wasEmpty) {
        // With highestNumber at 57, the pasted points are numbered from 58 on.
        ForEachListPoint(*modelTail, [](ControlPoint* cp) { cp->number = kUnassignedNumber; });
        NumberControlPoints(*model, &n);
    } else {
        n = static_cast<std::int32_t>(MaxCpNumber(*model));
        NumberControlPoints(*model, &n);  // repairs repeats, keeps the clipboard's numbers
    }
    segment->highestNumber = n;
    for (std::size_t i = 0; i < modelPairs.size() && i < workingPairs.size(); ++i)
        workingPairs[i].second->number = modelPairs[i].second->number;
    segment->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE;
    if (wasEmpty) {
        // The old patches go before the colour records they point to. The new map and decals must
        // be in place before FindSegmentPatches, which gives the patches found their colours and
        // glues the decals.
        FreePatchArray(segment);
        FreeColorMapList(&segment->colorMap);
        CopyColorMapList(g_clipboardColors, &segment->colorMap);
        // The decals come too: the pasted points kept the numbers their patches are named by.
        FreePatchMapList(&segment->surfaceMap);
        CopyDecalList(g_clipboardDecals, &segment->surfaceMap);
        segment->flags |= SEG_PATCHES_STALE;
        FindSegmentPatches(segment, 1);
        segment->flags |= SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;
    }
    return 1;
}
