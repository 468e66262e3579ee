/*
 * Turns corners and tangents into cubic Bezier control points, a 4 x 4 grid for a patch and four
 * points for a spline segment, and picks the mesh step count. The functions keep no state and
 * write only to the caller's arrays. In the grid, the edge points come first because the inner
 * ones are sums of them.
 */
#include "plugins/opengl/bezier_grid.h"

#include <cmath>

#include "foundation/math/vec3.h"
#include "model/spline/control_point.h"

namespace {

Vec3 V(const GaVec3& v) { return Vec3(v.x, v.y, v.z); }

}  // namespace

void BuildPatchControlArray(const GaVec3 block[12], bool keepOrientation, float out[48]) {
    Vec3 v[12];
    for (int i = 0; i < 12; ++i) v[i] = V(block[i]);
    const float k = kTangentThird;
    Vec3 g[4][4];
    g[0][0] = v[0];
    g[0][1] = v[0] + v[4] * k;
    g[0][2] = v[1] - v[8] * k;
    g[0][3] = v[1];
    g[3][0] = v[3];
    g[3][1] = v[3] + v[6] * k;
    g[3][2] = v[2] - v[10] * k;
    g[3][3] = v[2];
    g[1][0] = v[0] + v[7] * k;
    g[2][0] = v[3] - v[11] * k;
    g[1][3] = v[1] + v[5] * k;
    g[2][3] = v[2] - v[9] * k;
    // With g[0][0] at the origin, g[0][1] = (1, 0, 0) and g[1][0] = (0, 1, 0), this gives (1, 1,
    // 0).
    g[1][1] = g[0][1] + g[1][0] - g[0][0];
    g[1][2] = g[0][2] + g[1][3] - g[0][3];
    g[2][1] = g[3][1] + g[2][0] - g[3][0];
    g[2][2] = g[3][2] + g[2][3] - g[3][3];
    // Three-sided patches repeat corner 1 as corner 4: their first column is one point.
    if (v[0] == v[3]) {
        // The inner points then lie one third and two thirds of the way from g[0][1] to g[3][1].
        g[1][0] = g[2][0] = v[0];
        g[1][1] = g[0][1] + (g[3][1] - g[0][1]) * (1.0f / 3.0f);
        g[2][1] = g[3][1] + (g[0][1] - g[3][1]) * (1.0f / 3.0f);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const Vec3& p = g[r][keepOrientation ? c : 3 - c];
            float* o = out + 3 * (4 * r + c);
            o[0] = p.x;
            o[1] = p.y;
            o[2] = p.z;
        }
}

int PatchEvaluatorSteps(std::int32_t detail) {
    if (detail <= 0) return 1;
    if (detail >= 16) return 256;  // a mesh beyond this gains nothing and costs seconds
    // Detail 3 gives 2.83, truncated to 2; detail 15 gives 181.
    return static_cast<int>(std::pow(2.0f, static_cast<float>(detail) * 0.5f));
}

bool BuildSegmentControlArray(const ControlPoint& point, float out[16]) {
    const ControlPoint* next = point.next;
    if (!next || !next->vectors || !point.vectors) return false;
    const Vec3 p[4] = {next->Position(), next->Position() + next->Out() * kTangentThird,
                       point.Position() - point.In() * kTangentThird, point.Position()};
    for (int i = 0; i < 4; ++i) {
        out[4 * i] = p[i].x;
        out[4 * i + 1] = p[i].y;
        out[4 * i + 2] = p[i].z;
        out[4 * i + 3] = 1.0f;
    }
    return true;
}
