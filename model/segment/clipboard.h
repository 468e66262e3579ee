// The spline clipboard of the Copy and Paste commands: the splines last copied, with
// positions relative to the copied segment's pivot, and the colour map and decals that went
// with them.
#pragma once

#include "foundation/math/vec3.h"
#include "model/segment/segment.h"

// The clipboard's splines (null when empty).
SplineNode* SplineClipboard();
// Empties the clipboard.
void ClearSplineClipboard();
// The decals copied with the splines (each with the items of the patches it covered), or null.
const Decal* DecalClipboard();

// Copies the runs of selected points of the segment's model into the clipboard, relative
// to the pivot, with copies of the segment's colour map and decals. 1, or 0 when memory runs
// out (the clipboard is then empty). The selection is left as it was.
int CopySelectionToClipboard(Segment* segment);

// Pastes the clipboard into both spline lists of the segment at `at` (the pivot when
// null). The pasted points become the selection. Into a model with splines the pasted
// points are numbered after its highest number; into an empty model they keep their
// numbers, take the clipboard's colour map and decals, and the patches are found at once
// (the decals glued to them again).
// 1, or 0 when memory runs out (nothing is pasted then).
int PasteSplines(Segment* segment, const Vec3* at);
