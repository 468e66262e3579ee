// The 4 x 4 Bezier control net of a patch, as the RIB and CTM exports write it: row 0 is
// side 1 taken from corner 2 to corner 1, column 0 side 2, row 3 side 3 from corner 3 to
// corner 4, column 3 side 4; the inner points blend the boundary rows and columns.
#pragma once

#include "foundation/math/vec3.h"
#include "model/patch/patch_eval.h"

// net[4 i + j] is row i, column j: net[0] = P2, net[3] = P1, net[12] = P3, net[15] = P4.
// A three-sided patch (P4 on P1) gives side 4 no tangent offsets: column 3 is all P1.
void BuildCtmPatchGrid(const PatchBoundary& b, Vec3 net[16]);

// The points of the cubic Bezier b0..b3 at t = 1/3 and t = 2/3.
void CubicPointsAtThirds(const Vec3& b0, const Vec3& b1, const Vec3& b2, const Vec3& b3, Vec3* third,
                         Vec3* twoThirds);

// Point and unit normal of the bicubic net at (s, t), s along the rows (i), t along the
// columns (j). The normal is the cross product of the two derivatives (zero where the
// surface pinches, as at a triangle's apex).
Vec3 NetPoint(const Vec3 net[16], float s, float t);
Vec3 NetNormal(const Vec3 net[16], float s, float t);
