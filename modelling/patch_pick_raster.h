// Which patch a view shows at each of its pixels: every patch cut into small pieces, seen
// through the view and filled into a raster with a depth test (nearer wins). Gluing a
// decal asks it for the patch under each opaque pixel of the decal.
#pragma once

#include <cstdint>
#include <vector>

#include "model/patch/patch.h"
#include "modelling/decal_placement.h"

class PatchPickRaster {
public:
    // Fills the raster over the view's visible rectangle with the first `count` patches.
    void Build(const PatchArray& patches, int count, const GlueView& view);
    // The 1-based number of the nearest patch drawn at a window pixel; 0 for none or a pixel
    // outside the view.
    int PatchAt(int x, int y) const;
    bool Empty() const { return numbers_.empty(); }

private:
    void FillTriangle(const float (*p)[3], int number);

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::vector<std::int32_t> numbers_;
    std::vector<float> depths_;
};
