// Which patch of a segment lies under a pixel of a view: each patch's surface, evaluated as
// a 3 x 3 grid of points (eight triangles), projected into the view; of the patches that
// cover the pixel, the one nearest the viewer.
#pragma once

#include <functional>

#include "foundation/math/vec3.h"
#include "model/patch/patch.h"

// Projects a model point: pixel offsets from the view's centre (x right, y up) and a depth
// that grows toward the viewer; false for a point that cannot be shown.
using PickProjection = std::function<bool(const Vec3& point, float* x, float* y, float* depth)>;

// The index of the patch under the offset (x, y), or -1 when no patch covers it.
int PatchAtOffset(const PatchArray& patches, int count, const PickProjection& project, float x, float y);
