// Halving of one cubic side at its middle (de Casteljau at t = 1/2).
#pragma once

#include "foundation/math/vec3.h"

// The side A -> B with tangents ta (at A) and tb (at B) pointing along it, as the Bezier
// A, A + ta/3, B - tb/3, B, is halved: the first half runs A -> m with tangents ta1, tb1,
// the second m -> B with tangents ta2, tb2 (each half over its own 0..1).
void SplitCubicSegment(Vec3 a, Vec3 ta, Vec3 tb, Vec3 b, Vec3& a1, Vec3& ta1, Vec3& tb1, Vec3& m1, Vec3& m2,
                       Vec3& ta2, Vec3& tb2, Vec3& b2);
