/*
 * Averages neighbouring Bezier points three times to halve a cubic, then turns the results back
 * into tangents.
 */
#include "model/patch/split_cubic.h"

#include "model/spline/cubic_segment.h"

void SplitCubicSegment(Vec3 a, Vec3 ta, Vec3 tb, Vec3 b, Vec3& a1, Vec3& ta1, Vec3& tb1, Vec3& m1, Vec3& m2,
                       Vec3& ta2, Vec3& tb2, Vec3& b2) {
    Vec3 c1 = a + ta * kOneThird;
    Vec3 c2 = b - tb * kOneThird;
    Vec3 b01 = (a + c1) * 0.5f;
    Vec3 b12 = (c1 + c2) * 0.5f;
    Vec3 b23 = (c2 + b) * 0.5f;
    Vec3 b012 = (b01 + b12) * 0.5f;
    Vec3 b123 = (b12 + b23) * 0.5f;
    Vec3 m = (b012 + b123) * 0.5f;
    // The inputs are copies, so outputs may overwrite the caller's originals.
    a1 = a;
    // Tangents are three times the control point step: a straight side 0 to 8 with tangents 8
    // gives 4 here.
    ta1 = (b01 - a) * 3.0f;
    tb1 = (m - b012) * 3.0f;
    m1 = m;
    m2 = m;
    ta2 = (b123 - m) * 3.0f;
    tb2 = (b - b23) * 3.0f;
    b2 = b;
}
