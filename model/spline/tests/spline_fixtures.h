// Small helpers for spline tests: build splines from x coordinates and check their links.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/spline/control_point.h"

// A spline of points at (x, 0, 0) for each x; closed when asked. Returns the first point.
inline ControlPoint* MakeSpline(const std::vector<float>& xs, bool closed) {
    ControlPoint* first = nullptr;
    ControlPoint* last = nullptr;
    for (float x : xs) {
        last = InsertControlPoint(last, Vec3(x, 0, 0));
        if (!first) first = last;
    }
    if (closed && first) {
        last->flags |= CP_LOOP_END;
        last->next = first;
        first->prev = last;
    }
    return first;
}

// The x coordinates along the spline, after checking that its links agree both ways,
// that a closed spline has exactly one loop-end point, its last, and that the ends of an
// open spline are null.
inline std::vector<float> CheckedXs(ControlPoint* first, bool* closed) {
    std::vector<float> xs;
    *closed = false;
    if (!first) return xs;
    std::vector<ControlPoint*> points;
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) {
        points.push_back(cp);
        if (points.size() > 1000) {
            ADD_FAILURE() << "walk does not end";
            return xs;
        }
    }
    ControlPoint* last = points.back();
    *closed = (last->flags & CP_LOOP_END) != 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        xs.push_back(points[i]->vectors[0]);
        if (i + 1 < points.size()) {
            EXPECT_EQ(points[i + 1]->prev, points[i]);
            EXPECT_FALSE(points[i]->flags & CP_LOOP_END);
        }
    }
    if (*closed) {
        EXPECT_EQ(last->next, first);
        EXPECT_EQ(first->prev, last);
    } else {
        EXPECT_EQ(last->next, nullptr);
        EXPECT_EQ(first->prev, nullptr);
    }
    return xs;
}

// The six tangent settings: alpha, gamma, magnitude In, then Out.
inline std::array<float, 6> Settings(const ControlPoint* cp) {
    return {cp->alphaIn, cp->gammaIn, cp->magnitudeIn, cp->alphaOut, cp->gammaOut, cp->magnitudeOut};
}
