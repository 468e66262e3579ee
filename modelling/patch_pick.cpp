#include "modelling/patch_pick.h"

#include <cmath>
#include <limits>

#include "model/patch/patch_eval.h"

namespace {

struct Projected {
    float x, y, depth;
    bool ok;
};

// The depth of the triangle at (x, y), when the triangle covers it.
bool Covers(const Projected& a, const Projected& b, const Projected& c, float x, float y, float* depth) {
    if (!a.ok || !b.ok || !c.ok) return false;
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-6f) return false;
    const float wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
    const float wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
    const float wa = 1.0f - wb - wc;
    const float edge = -1e-4f;  // a pixel on a shared edge belongs to both triangles
    if (wa < edge || wb < edge || wc < edge) return false;
    *depth = wa * a.depth + wb * b.depth + wc * c.depth;
    return true;
}

}  // namespace

int PatchAtOffset(const PatchArray& patches, int count, const PickProjection& project, float x, float y) {
    int best = -1;
    float bestDepth = -std::numeric_limits<float>::infinity();
    PatchGrid grid;
    for (int n = 0; n < count && n < patches.Count(); ++n) {
        EvaluatePatchInto(patches[n], &grid);
        Projected p[9];
        for (int k = 0; k < 9; ++k) p[k].ok = project(grid.points[k], &p[k].x, &p[k].y, &p[k].depth);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const Projected& a = p[3 * i + j];
                const Projected& b = p[3 * (i + 1) + j];
                const Projected& c = p[3 * (i + 1) + j + 1];
                const Projected& d = p[3 * i + j + 1];
                float depth;
                if ((Covers(a, b, c, x, y, &depth) || Covers(a, c, d, x, y, &depth)) && depth > bestDepth) {
                    bestDepth = depth;
                    best = n;
                }
            }
    }
    return best;
}
