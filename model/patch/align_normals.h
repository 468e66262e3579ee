// Consistent orientation of a segment's patches: neighbours that share a side must run
// round it in opposite directions, so that their normals face one way. The run starts from
// the lowest patch not yet aligned (turned when the user turned it) and spreads to its
// neighbours side by side; the marks it leaves let an interrupted run carry on later.
#pragma once

#include <cstdint>
#include <functional>

#include "model/patch/patch.h"

// -1 when the patch's corner loop (1 -> 2 -> 3 -> 4 -> 1, a three-sided patch 1 -> 2 ->
// 3 -> 1) runs from corner id a to b, +1 when it runs from b to a, 0 when a and b are not
// neighbours on it.
int PatchEdgeDirection(const Patch& patch, std::uint32_t a, std::uint32_t b);

// Marks the patches that share a side with patch r and are neither queued nor done:
// queued, and reversed where they run the shared side the way r effectively runs it. The
// first of r's sides (1-2, 2-3, 3-4, 4-1) that a patch shares decides. Marks are only
// ever added. Looks at every patch of the array.
void PropagatePatchOrientation(PatchArray& patches, int r);

// Aligns region after region: the lowest patch not done seeds a region (reversed when it
// carries PATCH_USER_REVERSED) and the region is swept in index order until no patch is
// queued. `stop` is asked after each region; true ends the run early. Answers true when
// every patch is done. Gives the same marks as sweeps of PropagatePatchOrientation, with
// the neighbours found through an index of the sides.
bool AlignPatchOrientation(PatchArray& patches, const std::function<bool()>& stop);
