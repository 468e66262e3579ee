// Commands of the Sculpture window that change the model as a whole or one place of it:
// clearing the model, its surface map and its patch colours, unattaching the current
// point from the points at its place, and the patch normals at the selected points (shown,
// and flipped by the user).
#pragma once

#include <vector>

#include "foundation/math/vec3.h"
#include "model/segment/segment.h"

// String id of the question asked before decals are thrown away: "Skin Will Be Removed!".
constexpr int kMsgSkinWillBeRemoved = 549;

// Cuts the current point out of its attach chain, in both lists: the points before it stay
// together, the points after it make a chain of their own, and the current point stands
// alone. False without a current point (nothing changes).
bool UnattachCurrentPoint(Segment* segment);

// The surface map goes: its items leave the patches, the decals are freed, the current
// decal is forgotten; the surface map counts as changed when there was one.
void ClearSurfaceMap(Segment* segment);
// The colour map goes: every patch loses its colour or material, the current colour is
// forgotten; the colour map counts as changed when there was one.
void ClearPatchColors(Segment* segment);
// Clear > Segment: surface map and colours cleared, every spline of both lists freed, no
// current point, the highest number 0 and the pivot at the origin; marked changed.
void ClearSegmentModel(Segment* segment);

// True when the segment or any segment below it in its figure holds decals.
bool TreeHasDecals(const Segment* segment);
// Frees the decals of the segment and of its direct children.
void FreeSegmentDecals(Segment* segment);
// Asks "Skin Will Be Removed!" (OK/Cancel) when decals would be lost, and frees them on
// OK. False when the user cancelled (nothing changes).
bool ConfirmSkinRemoval(Segment* segment);

// Gives the patches whose corners are all selected the colour (or material) of `node`, or
// takes their colours away (null): their entries leave every node, and join node's. The
// colour map counts as changed and the patches are found again. The number of patches.
int SetSelectedPatchesColor(Segment* segment, ColorMapNode* node);

// The n-th colour of the segment's colour map (counted from 0; the last one when the list
// is shorter) becomes the current patch colour; null when the list is empty.
ColorMapNode* SetCurrentPatchColor(Segment* segment, int n);
// The current patch colour's place in the list; -1 when there is none.
int GetCurrentPatchColorIndex(const Segment* segment);
// Apply Material: the selected patches take the current patch colour. Remove Material:
// they lose theirs. Either way nothing stays selected or current afterwards. The number
// of patches changed.
int ApplyPatchColor(Segment* segment);
int ClearPatchColor(Segment* segment);

// Flips "the normals face the other way here" on every selected point and its partner.
void ToggleNormalFlag(Segment* segment);

// A normal drawn at a selected point: from the point, 40 units along the surface's normal.
struct NormalLine {
    Vec3 from, to;
};
// Finds and aligns the patches, then gives the normal of every patch with all corners
// visible at each selected place it has as a corner (once per patch and place).
std::vector<NormalLine> SelectedPointNormals(Segment* segment);
