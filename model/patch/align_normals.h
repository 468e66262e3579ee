// Consistent orientation of a segment's patches: neighbours that share a side must run
// round it in opposite directions, so their normals face one way.
#pragma once

#include "model/patch/patch.h"

// Sets PATCH_REVERSED on the patches whose orientation must be turned, region by region
// starting from the first patch of each region; shows "Aligning Normals: " as progress.
void AlignNormals(PatchArray& patches);
