// The patch finder: every closed loop of three or four spline segments becomes a patch.
// Three-sided loops are found first (apex rules below), then four-sided loops, then
// four-sided loops at hook points; a loop sharing three corners with an accepted patch,
// or lying on one spline, is not made. A triangle that no walk round it accepts because
// each carried a pole from another branch (imported meshes have such places) is made at
// the end of the three-sided pass, with the pole of its own sides.
#pragma once

#include "model/patch/color_map.h"
#include "model/patch/patch.h"
#include "model/spline/spline_list.h"

// Degenerate side of a three-sided patch that has no third spline at its apex.
extern const float PatchZeroTangent[3];

// Appends the patches found in `splines` to the empty `patches` and stores their number
// in *count. Mode 1 makes the corners ControlPoint references (PATCH_CP_CORNERS); mode 0
// leaves only the position references. Colours are re-attached from `colors` by corner
// ids. Returns 1; when the array cannot take another patch the search ends in order with
// the patches accepted so far and *truncated (when given) is set. The search is bounded on
// damaged attach structures (points welded to their spline neighbours, many splines
// sharing both ends) and polls for Escape: when the user stops it, it ends with the
// patches accepted so far and *stopped (when given) is set.
int FindPatches(SplineNode* splines, ColorMapNode* colors, PatchArray* patches, int* count, int mode,
                bool* truncated = nullptr, bool* stopped = nullptr);

// Corner ids of four points: the number of the head of each attach chain (a hook point
// gives its own number).
void GetPatchCornerIds(ControlPoint* const points[4], std::uint32_t ids[4]);
