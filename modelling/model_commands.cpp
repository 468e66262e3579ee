/*
 * Edits a segment's model, decals and patch colours by changing its lists and raising bits in
 * segment->flags that tell what changed or went stale. The selection and the current point, decal
 * and colour live in editState, which may be null and is tested before use. Patches and editState
 * point into the lists, so those pointers are dropped around the freeing of the nodes. Colouring
 * identifies a patch by its four corner numbers, gathered from the selection, and the selection is
 * cleared only after that.
 */
#include "modelling/model_commands.h"

#include <algorithm>

#include "foundation/util/messages.h"
#include "model/patch/color_map_edit.h"
#include "model/patch/decal.h"
#include "model/patch/patch_eval.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_edit.h"
#include "modelling/sculpt_edit.h"

namespace {

// Cuts cp out of its chain: members before it keep their chain, members after it start
// their own.
void CutFromChain(ControlPoint* cp) {
    // The current partner may be null, in which case there is nothing to cut.
    if (!cp) return;
    ControlPoint* before = cp->attachPrev;
    ControlPoint* after = cp->attachNext;
    if (before) before->attachNext = nullptr;
    if (after) after->attachPrev = nullptr;
    cp->attachPrev = cp->attachNext = nullptr;
}

bool HasDecals(const Segment* s) { return s->surfaceMap != nullptr; }

// The loop covers siblings and the recursion covers children, so depth counts levels only; from
// level 10000 on the answer is false.
bool TreeHasDecalsFrom(const Segment* s, int depth) {
    for (; s && depth < 10000; s = s->nextSibling) {
        if (HasDecals(s) || TreeHasDecalsFrom(s->firstChild, depth + 1)) return true;
    }
    return false;
}

void FreeDecalsOf(Segment* s) {
    if (!s->surfaceMap) return;
    // Unbinding takes the map list as an argument, so it has to run before the list is freed.
    UnbindPatchMaps(s->surfaceMap, s->patches);
    FreePatchMapList(&s->surfaceMap);
    if (s->editState) s->editState->currentDecal = nullptr;
    s->flags |= SEG_SURFACE_MAP_CHANGED;
}

}  // namespace

bool UnattachCurrentPoint(Segment* segment) {
    EditState* state = segment->editState;
    if (!state || !state->currentPoint) return false;
    // The point and its partner in the working splines stand in separate chains, so both are cut
    // to keep the two lists alike.
    CutFromChain(state->currentPoint);
    CutFromChain(state->currentPartner);
    if (segment->ModelSplines()) UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
    segment->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE;
    return true;
}

void ClearSurfaceMap(Segment* segment) {
    FreeDecalsOf(segment);
    // FreeDecalsOf returns early when there is no surface map; the current decal is cleared in
    // that case too.
    if (segment->editState) segment->editState->currentDecal = nullptr;
}

void ClearPatchColors(Segment* segment) {
    // Done ahead of the early return, so that an empty colour map also leaves no current colour.
    if (segment->editState) segment->editState->currentColor = nullptr;
    if (!segment->colorMap) return;
    // The patches point into the nodes about to go.
    for (int i = 0; i < segment->patches.Count(); ++i) {
        Patch& p = segment->patches[i];
        p.color = nullptr;
        p.colorNode = nullptr;
        p.flags &= ~PATCH_PLAIN_COLOR;
    }
    FreeColorMapList(&segment->colorMap);
    segment->flags |= SEG_COLOR_MAP_CHANGED;
}

// The order matters: decals and colours go while the patches that refer to them still exist, and
// the selection goes before the points it refers to.
void ClearSegmentModel(Segment* segment) {
    ClearSurfaceMap(segment);
    ClearPatchColors(segment);
    ClearSculptSelection(segment);
    FreePatchArray(segment);
    if (segment->ModelSplines()) FreeAttachedSplines(segment->ModelSplines());
    FreeAttachedSplines(&segment->workingSplines);
    segment->highestNumber = 0;
    if (float* pivot = segment->Pivot()) pivot[0] = pivot[1] = pivot[2] = 0;
    segment->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE;
}

// The segment's own siblings are not searched, as the walk starts at its first child.
bool TreeHasDecals(const Segment* segment) {
    return segment && (HasDecals(segment) || TreeHasDecalsFrom(segment->firstChild, 0));
}

void FreeSegmentDecals(Segment* segment) {
    FreeDecalsOf(segment);
    for (Segment* child = segment->firstChild; child; child = child->nextSibling) FreeDecalsOf(child);
}

// Without decals this returns true and asks nothing; an answer other than 1 returns false with
// nothing changed.
bool ConfirmSkinRemoval(Segment* segment) {
    if (!TreeHasDecals(segment)) return true;
    if (MessageBoxRes(kMsgSkinWillBeRemoved, 1) != 1) return false;
    FreeSegmentDecals(segment);
    return true;
}

// Returns the number of patches whose four corners are all selected. A null node only takes their
// colour entries away.
int SetSelectedPatchesColor(Segment* segment, ColorMapNode* node) {
    if (!segment->editState || !segment->editState->selection || !FindSegmentPatches(segment, 1)) return 0;
    ColorMapNode chosen;
    for (int i = 0; i < segment->patches.Count(); ++i) {
        const Patch& patch = segment->patches[i];
        bool all = true;
        for (ControlPoint* c : patch.corners) {
            bool selected = false;
            // A corner counts as selected when any point attached to it is, so the whole chain is
            // walked from its head. A null corner never counts, which rules its patch out.
            for (ControlPoint* m = c ? AttachChainHead(c) : nullptr; m; m = m->attachNext)
                selected = selected || (m->flags & CP_SELECTED);
            all = all && selected;
        }
        if (!all) continue;
        ColorMapEntry entry{};
        for (int k = 0; k < 4; ++k) entry.ids[k] = static_cast<std::int32_t>(patch.cornerIds[k]);
        chosen.entries.push_back(entry);
    }
    if (chosen.entries.empty()) return 0;
    // The old entries go before the new ones are added, since node may belong to this same map.
    RemoveColorEntries(segment->colorMap, &chosen);
    if (node) node->entries.insert(node->entries.end(), chosen.entries.begin(), chosen.entries.end());
    segment->flags |= SEG_COLOR_MAP_CHANGED | SEG_PATCHES_STALE;
    return static_cast<int>(chosen.entries.size());
}

// An index past the end gives the last node: with three nodes, n = 5 stops at the third. A
// negative n gives the first, and an empty map gives null.
ColorMapNode* SetCurrentPatchColor(Segment* segment, int n) {
    ColorMapNode* node = segment->colorMap;
    while (node && node->next && n-- > 0) node = node->next;
    if (segment->editState) segment->editState->currentColor = node;
    return node;
}

// A null current colour matches no node and so gives -1.
int GetCurrentPatchColorIndex(const Segment* segment) {
    const ColorMapNode* current = segment->editState ? segment->editState->currentColor : nullptr;
    int n = 0;
    for (const ColorMapNode* node = segment->colorMap; node; node = node->next, ++n)
        if (node == current) return n;
    return -1;
}

namespace {
int ColorSelectedPatches(Segment* segment, ColorMapNode* node) {
    const int changed = SetSelectedPatchesColor(segment, node);
    if (segment->editState) {
        // The colouring above reads the selection, so it is cleared afterwards, even when no patch
        // was coloured.
        ClearSelection(&segment->editState->selection);
        segment->editState->currentPoint = nullptr;
        segment->editState->currentPartner = nullptr;
        segment->editState->flags &= ~EDIT_CURRENT_SELECTED;
    }
    return changed;
}
}  // namespace

int ApplyPatchColor(Segment* segment) {
    // A null node means removal further down, so a missing current colour has to stop here; the
    // selection is then kept.
    if (!segment->editState || !segment->editState->currentColor) return 0;
    return ColorSelectedPatches(segment, segment->editState->currentColor);
}

int ClearPatchColor(Segment* segment) { return ColorSelectedPatches(segment, nullptr); }

void ToggleNormalFlag(Segment* segment) {
    EditState* state = segment->editState;
    if (!state) return;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        // Each point is toggled by itself: a mixed selection stays mixed, and a second call
        // restores it.
        n->point->flags ^= CP_FLIP_NORMALS;
        if (n->partner) n->partner->flags ^= CP_FLIP_NORMALS;
    }
    segment->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE | SEG_ALIGN_NORMALS;
}

std::vector<NormalLine> SelectedPointNormals(Segment* segment) {
    std::vector<NormalLine> lines;
    EditState* state = segment->editState;
    if (!state || !state->selection) return lines;
    if (FindSegmentPatches(segment, 1)) AlignNormals(segment);
    // Each place once, by the number of its chain's head.
    std::vector<std::uint32_t> places;
    std::vector<Vec3> positions;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        // Attached points share one head, so selecting two points of a chain gives one place.
        ControlPoint* head = AttachChainHead(n->point);
        if (std::find(places.begin(), places.end(), head->number) != places.end()) continue;
        places.push_back(head->number);
        positions.push_back(head->Position());
    }
    // Grid entries of the corners 1 to 4.
    constexpr int kCornerEntry[4] = {0, 6, 8, 2};
    for (int i = 0; i < segment->patches.Count(); ++i) {
        const Patch& patch = segment->patches[i];
        bool visible = true;
        // One hidden corner leaves the whole patch out, while a null corner does not.
        for (ControlPoint* c : patch.corners) visible = visible && (!c || !(c->flags & CP_HIDDEN));
        if (!visible) continue;
        PatchGrid grid;
        bool evaluated = false;
        for (std::size_t k = 0; k < places.size(); ++k) {
            // A three-sided patch repeats corner 1 as corner 4: that corner counts once.
            for (int c = 0; c < 4; ++c) {
                if (patch.cornerIds[c] != places[k] || (c == 3 && patch.cornerIds[0] == places[k])) continue;
                // The patch is evaluated at its first match and at most once, so patches away from
                // the selection cost nothing here.
                if (!evaluated) {
                    EvaluatePatchInto(patch, &grid);
                    evaluated = true;
                }
                // A place gets one line for each visible patch that has it as a corner: where four
                // meet, four lines start at the same position.
                lines.push_back({positions[k], positions[k] + grid.normals[kCornerEntry[c]] * 40.0f});
                break;
            }
        }
    }
    return lines;
}
