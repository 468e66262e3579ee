// The control points the OpenGL plug-in hands to OpenGL's evaluators and to GLU: a patch's
// 4 x 4 Bezier grid from its corners and edge tangents, and a spline segment's four
// homogeneous control points. Platform-free.
#pragma once

#include <cstdint>

#include "foundation/gassist/gas_table.h"

struct ControlPoint;

// One third of a tangent reaches the inner Bezier point.
constexpr float kTangentThird = 0.33333334f;

// The 16 control points of a patch (48 floats), row by row, from the program's control
// block: corners V0..V3, then the edge tangents V4..V11. Row 0 runs from V0 to V1, row 3 from
// V3 to V2; the inner points follow the parallelogram rule. A three-sided patch (V0 = V3)
// collapses column 0 onto V0. Without `keepOrientation` every row is reversed, which turns
// the surface's front face over.
void BuildPatchControlArray(const GaVec3 block[12], bool keepOrientation, float out[48]);

// Steps of the evaluator mesh in each direction at a detail level (0 or above):
// 2 to the power (detail / 2), truncated, and at most 256.
int PatchEvaluatorSteps(std::int32_t detail);

// The segment from `point`'s next point back to `point`, as the program draws it: four
// homogeneous points (x, y, z, 1). False (nothing written) for a point with no next point.
bool BuildSegmentControlArray(const ControlPoint& point, float out[16]);
