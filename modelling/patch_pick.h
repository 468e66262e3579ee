// Which patch of a segment lies under a pixel of a view: each patch's surface, evaluated as
// a 3 x 3 grid of points (eight triangles), projected into the view; of the patches that
// cover the pixel, the one nearest the viewer. One pixel at a time for a click, or a whole
// raster at once for gluing a decal, which asks about every pixel under it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/patch/patch.h"

// Projects a model point: pixel offsets from the view's centre (x right, y up) and a depth
// that grows toward the viewer; false for a point that cannot be shown.
using PickProjection = std::function<bool(const Vec3& point, float* x, float* y, float* depth)>;

// The index of the patch under the offset (x, y), or -1 when no patch covers it.
int PatchAtOffset(const PatchArray& patches, int count, const PickProjection& project, float x, float y);

// The patch under every pixel of a window rectangle.
class PatchPickRaster {
public:
    // Fills the raster over the pixels left..right, top..bottom (inclusive) of a view whose
    // centre is (centerX, centerY), with the first `count` patches.
    void Build(const PatchArray& patches, int count, const PickProjection& project, int centerX, int centerY,
               int left, int top, int right, int bottom);
    // The 1-based number of the nearest patch at a window pixel; 0 for none or a pixel
    // outside the rectangle.
    int PatchAt(int x, int y) const;

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::vector<std::int32_t> numbers_;
    std::vector<float> depths_;
};
