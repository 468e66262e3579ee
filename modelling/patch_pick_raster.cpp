/*
 * Fills a raster with the number of the nearest patch at each pixel of a view. Build cuts a patch
 * into 64 pieces, moves the corners of a piece into window coordinates and hands FillTriangle two
 * flat triangles for it. FillTriangle compares depths_ and writes numbers_, two arrays of the same
 * row-by-row layout, so the order in which patches arrive matters only at equal depth. PatchAt
 * reads the result and needs an earlier Build.
 */
#include "modelling/patch_pick_raster.h"

#include <algorithm>
#include <cmath>

#include "model/patch/patch_eval.h"

namespace {

// Each patch is halved this many times across u and across v: 64 pieces.
constexpr int kSplits = 3;

// Appends 4 to the power of depth pieces: one level halves the patch across v, then both halves
// across u, and recurses into the quarters. Depth 3 gives 4 x 4 x 4 = 64.
void Pieces(const PatchBoundary& b, int depth, std::vector<PatchBoundary>* out) {
    if (depth == 0) {
        out->push_back(b);
        return;
    }
    PatchBoundary f{}, g{}, ff{}, fg{}, gf{}, gg{};
    // SplitPatchInV and SplitPatchInU require these arguments; their values are not used here.
    Vec3 m1, m2;
    SplitPatchInV(b, f, g, false, m1, m2);
    SplitPatchInU(f, ff, fg, false, m1, m2);
    SplitPatchInU(g, gf, gg, false, m1, m2);
    for (const PatchBoundary* q : {&ff, &fg, &gf, &gg}) Pieces(*q, depth - 1, out);
}

// Twice the signed area of the triangle a, b, (x, y): zero on the line through a and b, with
// opposite signs on its two sides. Widening to double before subtracting limits rounding error.
double Edge(const float* a, const float* b, double x, double y) {
    return (static_cast<double>(b[0]) - a[0]) * (y - a[1]) - (static_cast<double>(b[1]) - a[1]) * (x - a[0]);
}

}  // namespace

void PatchPickRaster::Build(const PatchArray& patches, int count, const GlueView& view) {
    left_ = view.left;
    top_ = view.top;
    width_ = std::max(0, view.right - view.left + 1);
    height_ = std::max(0, view.bottom - view.top + 1);
    const std::size_t cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    numbers_.assign(cells, 0);
    // Starts far behind the depths expected from a model, so the first triangle to cover a pixel
    // takes it.
    depths_.assign(cells, -1e30f);
    const float vscale = view.scale * view.aspect;
    std::vector<PatchBoundary> pieces;
    for (int i = 0; i < count && i < patches.Count(); ++i) {
        pieces.clear();
        Pieces(PatchBoundaryOf(patches[i]), kSplits, &pieces);
        for (const PatchBoundary& piece : pieces) {
            float corners[4][3];
            for (int k = 0; k < 4; ++k) {
                Vec3 p = piece.p[k];
                TransformPoint(view.transform, &p);
                // Panning is in view units and is added before scaling: centre 320, x 10, pan 5
                // and scale 2 give 320 + 15 * 2 = 350. The row subtracts instead, because window
                // rows grow downwards.
                corners[k][0] = static_cast<float>(view.centerX) + (p.x + view.panX) * view.scale;
                corners[k][1] = static_cast<float>(view.centerY) - (p.y + view.panY) * vscale;
                corners[k][2] = p.z;
            }
            // The two triangles share the diagonal from corner 0 to corner 2. The piece is filled
            // as if flat, so the splitting is what makes the raster follow a curved patch.
            const float first[3][3] = {{corners[0][0], corners[0][1], corners[0][2]},
                                       {corners[1][0], corners[1][1], corners[1][2]},
                                       {corners[2][0], corners[2][1], corners[2][2]}};
            const float second[3][3] = {{corners[0][0], corners[0][1], corners[0][2]},
                                        {corners[2][0], corners[2][1], corners[2][2]},
                                        {corners[3][0], corners[3][1], corners[3][2]}};
            FillTriangle(first, i + 1);
            FillTriangle(second, i + 1);
        }
    }
}

void PatchPickRaster::FillTriangle(const float (*p)[3], int number) {
    const double area = Edge(p[0], p[1], p[2][0], p[2][1]);
    // A triangle seen edge-on has no area to divide by, and non-finite corners would spoil the
    // bounds below.
    if (area == 0 || !std::isfinite(area)) return;
    const double minX = std::min({p[0][0], p[1][0], p[2][0]}), maxX = std::max({p[0][0], p[1][0], p[2][0]});
    const double minY = std::min({p[0][1], p[1][1], p[2][1]}), maxY = std::max({p[0][1], p[1][1], p[2][1]});
    const int x0 = static_cast<int>(std::max<double>(left_, std::floor(minX)));
    const int x1 = static_cast<int>(std::min<double>(left_ + width_ - 1, std::ceil(maxX)));
    const int y0 = static_cast<int>(std::max<double>(top_, std::floor(minY)));
    const int y1 = static_cast<int>(std::min<double>(top_ + height_ - 1, std::ceil(maxY)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // The pixel's centre, with the edges themselves counting as inside.
            const double cx = x + 0.5, cy = y + 0.5;
            // The weight of a corner comes from the edge opposite it, and dividing by the signed
            // area makes either winding work. For corners (0,0), (4,0), (0,4) and pixel (0,0),
            // centre (0.5, 0.5), the area is 16, w0 = 12 / 16 = 0.75 and w1 = w2 = 0.125.
            const double w0 = Edge(p[1], p[2], cx, cy) / area;
            const double w1 = Edge(p[2], p[0], cx, cy) / area;
            const double w2 = 1 - w0 - w1;
            // The small tolerance lets both neighbours claim a centre on their shared edge, so
            // rounding leaves no hole along the seam.
            if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9) continue;
            const float depth = static_cast<float>(w0 * p[0][2] + w1 * p[1][2] + w2 * p[2][2]);
            const std::size_t cell = static_cast<std::size_t>(y - top_) * static_cast<std::size_t>(width_) +
                                     static_cast<std::size_t>(x - left_);
            // At equal depth the number written first stays, which is the lower one because Build
            // goes through the patches in order.
            if (depth > depths_[cell]) {
                depths_[cell] = depth;
                numbers_[cell] = number;
            }
        }
    }
}

// With no raster built the size is 0 by 0, so the answer is 0 for any pixel.
int PatchPickRaster::PatchAt(int x, int y) const {
    if (x < left_ || y < top_ || x >= left_ + width_ || y >= top_ + height_) return 0;
    return numbers_[static_cast<std::size_t>(y - top_) * static_cast<std::size_t>(width_) +
                    static_cast<std::size_t>(x - left_)];
}
