/*
 * Turns a patch's corners and side tangents into sixteen Bezier control points, and evaluates such
 * a net. The twelve border points are set first, since the four inner ones are computed from them
 * alone. Point and normal share one weighted sum over the net; the normal swaps in derivative
 * weights for one direction at a time. No state is kept between calls.
 */
#include "model/io/patch_net.h"

namespace {

constexpr float kThird = 0.33333334f;

void Bernstein(float t, float w[4]) {
    float s = 1.0f - t;
    w[0] = s * s * s;
    w[1] = 3 * s * s * t;
    w[2] = 3 * s * t * t;
    w[3] = t * t * t;
}

// The weights sum to zero, so moving the whole net leaves the derivatives unchanged; at t = 0 they
// are -3, 3, 0, 0.
void BernsteinDerivative(float t, float w[4]) {
    float s = 1.0f - t;
    w[0] = -3 * s * s;
    w[1] = 3 * s * s - 6 * s * t;
    w[2] = 6 * s * t - 3 * t * t;
    w[3] = 3 * t * t;
}

Vec3 Blend(const Vec3 net[16], const float wi[4], const float wj[4]) {
    double x = 0, y = 0, z = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double w = double(wi[i]) * wj[j];
            x += w * net[4 * i + j].x;
            y += w * net[4 * i + j].y;
            z += w * net[4 * i + j].z;
        }
    return Vec3(float(x), float(y), float(z));
}

}  // namespace

// The weights are the Bernstein values 8/27, 12/27, 6/27 and 1/27 at t = 1/3, in reverse order at
// 2/3.
void CubicPointsAtThirds(const Vec3& b0, const Vec3& b1, const Vec3& b2, const Vec3& b3, Vec3* third,
                         Vec3* twoThirds) {
    *third = b0 * 0.2962963f + b1 * 0.44444445f + b2 * 0.22222222f + b3 * 0.037037037f;
    *twoThirds = b0 * 0.037037037f + b1 * 0.22222222f + b2 * 0.44444445f + b3 * 0.2962963f;
}

void BuildCtmPatchGrid(const PatchBoundary& b, Vec3 g[16]) {
    const Vec3 &p1 = b.p[0], &p2 = b.p[1], &p3 = b.p[2], &p4 = b.p[3];
    auto at = [&](int i, int j) -> Vec3& { return g[4 * i + j]; };
    at(0, 0) = p2, at(0, 1) = p2 - b.e[0] * kThird, at(0, 2) = p1 + b.s[0] * kThird, at(0, 3) = p1;
    at(1, 0) = p2 + b.s[1] * kThird, at(2, 0) = p3 - b.e[1] * kThird, at(3, 0) = p3;
    at(3, 1) = p3 - b.e[2] * kThird, at(3, 2) = p4 + b.s[2] * kThird, at(3, 3) = p4;
    if (b.IsThreeSided()) {
        // With both ends on one point, column 3 adds no shift to the inner points below.
        at(1, 3) = p1, at(2, 3) = p4;
    } else {
        at(1, 3) = p1 + b.s[3] * kThird, at(2, 3) = p4 - b.e[3] * kThird;
    }
    // Points at 1/3 and 2/3 of row 0, column 0, row 3 and column 3.
    Vec3 row0[2], col0[2], row3[2], col3[2];
    CubicPointsAtThirds(at(0, 0), at(0, 1), at(0, 2), at(0, 3), &row0[0], &row0[1]);
    CubicPointsAtThirds(at(0, 0), at(1, 0), at(2, 0), at(3, 0), &col0[0], &col0[1]);
    CubicPointsAtThirds(at(3, 0), at(3, 1), at(3, 2), at(3, 3), &row3[0], &row3[1]);
    CubicPointsAtThirds(at(0, 3), at(1, 3), at(2, 3), at(3, 3), &col3[0], &col3[1]);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            // Each inner point starts from its nearest border row and column: i = 1, j = 2 takes
            // row 0 and column 3.
            int r = i == 1 ? 0 : 3, c = j == 1 ? 0 : 3;
            float tj = j * kThird, ti = i * kThird;
            Vec3 rowPoint = r == 0 ? row0[j - 1] : row3[j - 1];
            Vec3 colPoint = c == 0 ? col0[i - 1] : col3[i - 1];
            // The row's point is shifted by how far columns 0 and 3 move between row r and row i,
            // mixed by tj: for j = 2, one third of column 0's shift and two thirds of column 3's.
            Vec3 fromRow = rowPoint + (at(i, 0) - at(r, 0)) * (1 - tj) + (at(i, 3) - at(r, 3)) * tj;
            Vec3 fromCol = colPoint + (at(0, j) - at(0, c)) * (1 - ti) + (at(3, j) - at(3, c)) * ti;
            at(i, j) = (fromRow + fromCol) * 0.5f;
        }
}

Vec3 NetPoint(const Vec3 net[16], float s, float t) {
    float wi[4], wj[4];
    Bernstein(s, wi);
    Bernstein(t, wj);
    return Blend(net, wi, wj);
}

Vec3 NetNormal(const Vec3 net[16], float s, float t) {
    float wi[4], wj[4], di[4], dj[4];
    Bernstein(s, wi);
    Bernstein(t, wj);
    BernsteinDerivative(s, di);
    BernsteinDerivative(t, dj);
    // The order of the factors sets the side the normal points to; exchanging them would flip it.
    Vec3 n = CrossProduct(Blend(net, di, wj), Blend(net, wi, dj));
    n.Normalize();
    return n;
}
