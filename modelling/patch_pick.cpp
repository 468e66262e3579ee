/*
 * Finds the patch nearest the viewer by testing pixels against projected triangles. Both entry
 * points run the same triangle walk and the same cover test: PatchAtOffset tests one offset and
 * keeps a single best depth, while Build keeps a best depth for each cell of a rectangle, which
 * PatchAt then reads. Offsets are measured from the view's centre with y upwards, and window rows
 * run downwards, so Build converts between the two. Build has to run before PatchAt can find
 * anything.
 */
#include "modelling/patch_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/patch/patch_eval.h"

namespace {

// The coordinates and depth may be used only when ok is true, since a failed projection need not
// have set them.
struct Projected {
    float x, y, depth;
    bool ok;
};

// The depth of the triangle at (x, y), when the triangle covers it.
bool Covers(const Projected& a, const Projected& b, const Projected& c, float x, float y, float* depth) {
    if (!a.ok || !b.ok || !c.ok) return false;
    // Twice the signed area. Its sign cancels in the divisions below, so triangles of either
    // winding are accepted; one seen nearly edge-on is refused before it becomes a divisor.
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-6f) return false;
    // The weights of b and c; a gets the rest. For a (0,0), b (4,0), c (0,4) and the pixel (1,1)
    // the area is 16, wb and wc are 4 / 16 = 0.25 and wa is 0.5.
    const float wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
    const float wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
    const float wa = 1.0f - wb - wc;
    const float edge = -1e-4f;  // a pixel on a shared edge belongs to both triangles
    if (wa < edge || wb < edge || wc < edge) return false;
    *depth = wa * a.depth + wb * b.depth + wc * c.depth;
    return true;
}

// Calls fn(n, a, b, c) for the eight projected triangles of each of the first count patches.
template <typename Fn>
void ForEachPatchTriangle(const PatchArray& patches, int count, const PickProjection& project, Fn fn) {
    PatchGrid grid;
    for (int n = 0; n < count && n < patches.Count(); ++n) {
        EvaluatePatchInto(patches[n], &grid);
        // The nine points are projected once and shared by the eight triangles.
        Projected p[9];
        for (int k = 0; k < 9; ++k) p[k].ok = project(grid.points[k], &p[k].x, &p[k].y, &p[k].depth);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                // A grid cell is cut along its diagonal a-c. The first cell has the points a = 0,
                // b = 3, c = 4, d = 1 and gives the triangles 0-3-4 and 0-4-1.
                const Projected& a = p[3 * i + j];
                const Projected& b = p[3 * (i + 1) + j];
                const Projected& c = p[3 * (i + 1) + j + 1];
                const Projected& d = p[3 * i + j + 1];
                fn(n, a, b, c);
                fn(n, a, c, d);
            }
    }
}

}  // namespace

int PatchAtOffset(const PatchArray& patches, int count, const PickProjection& project, float x, float y) {
    int best = -1;
    float bestDepth = -std::numeric_limits<float>::infinity();
    ForEachPatchTriangle(patches, count, project, [&](int n, const Projected& a, const Projected& b, const Projected& c) {
        float depth;
        // The comparison is strict, so of two patches at equal depth the one with the lower index
        // stays.
        if (Covers(a, b, c, x, y, &depth) && depth > bestDepth) {
            bestDepth = depth;
            best = n;
        }
    });
    return best;
}

void PatchPickRaster::Build(const PatchArray& patches, int count, const PickProjection& project, int centerX,
                            int centerY, int left, int top, int right, int bottom) {
    left_ = left;
    top_ = top;
    width_ = std::max(0, right - left + 1);
    height_ = std::max(0, bottom - top + 1);
    const std::size_t cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // Zero means no patch, which is why the numbers stored below are n + 1.
    numbers_.assign(cells, 0);
    depths_.assign(cells, -std::numeric_limits<float>::infinity());
    ForEachPatchTriangle(patches, count, project, [&](int n, const Projected& a, const Projected& b, const Projected& c) {
        if (!a.ok || !b.ok || !c.ok) return;
        // The triangle's pixels: columns from the offsets' x, rows from their y (upwards).
        const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
        const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
        // Infinite or NaN coordinates have no integer value, so they must not reach the casts
        // below.
        if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return;
        const int x0 = std::max(left_, centerX + static_cast<int>(std::floor(std::max(minX, -1e8f))));
        const int x1 = std::min(left_ + width_ - 1, centerX + static_cast<int>(std::ceil(std::min(maxX, 1e8f))));
        // The largest upward offset gives the top row. With centerY 100, offsets from 5.5 to 20.3
        // cover the rows 100 - 21 = 79 to 100 - 5 = 95.
        const int y0 = std::max(top_, centerY - static_cast<int>(std::ceil(std::min(maxY, 1e8f))));
        const int y1 = std::min(top_ + height_ - 1, centerY - static_cast<int>(std::floor(std::max(minY, -1e8f))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float depth;
                // The box is only a bound; Covers decides for the single pixel, whose window
                // position is turned back into an offset here.
                if (!Covers(a, b, c, static_cast<float>(x - centerX), static_cast<float>(centerY - y), &depth)) continue;
                const std::size_t cell = static_cast<std::size_t>(y - top_) * static_cast<std::size_t>(width_) +
                                         static_cast<std::size_t>(x - left_);
                if (depth > depths_[cell]) {
                    depths_[cell] = depth;
                    numbers_[cell] = n + 1;
                }
            }
        }
    });
}

// Before Build the width and height are 0, so this test turns down whatever pixel is asked for.
int PatchPickRaster::PatchAt(int x, int y) const {
    if (x < left_ || y < top_ || x >= left_ + width_ || y >= top_ + height_) return 0;
    return numbers_[static_cast<std::size_t>(y - top_) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x - left_)];
}
