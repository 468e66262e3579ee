// Extrude along a spline: a ring drawn in the top view is copied to every point of a path
// and stands across the path there, centred on the point.
#include "modelling/sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "modelling/tests/test_segment.h"

namespace {

struct Ring {
    std::vector<Vec3> points;
};

// The closed four-point splines of the model but the path, in list order.
std::vector<Ring> Rings(SplineNode* list, const ControlPoint* path) {
    std::vector<Ring> rings;
    for (SplineNode* n = list; n; n = n->next) {
        // The path is recognised by one of its own points. The closed loop case needs this: its
        // path is itself a closed spline of four points and would pass the test below as a ring.
        if (FindSplineOfCp(n, path) == n) continue;
        const SplineCount c = CountSplinePoints(n->first);
        if (!c.closed || c.count != 4) continue;
        Ring r;
        for (ControlPoint* cp = n->first; cp; cp = SplineWalkNext(cp)) r.points.push_back(cp->Position());
        rings.push_back(r);
    }
    return rings;
}

TEST(SweepSelectionAlongSpline, EveryPathPointGetsARingAcrossThePath) {
    const struct {
        const char* name;
        std::vector<Vec3> path;
        bool closed;
    } cases[] = {
        {"along x", {{100, 0, 0}, {150, 0, 0}, {200, 0, 0}}, false},
        {"up y", {{0, 0, 0}, {0, 50, 0}, {0, 100, 0}, {0, 150, 0}}, false},
        {"along -z", {{0, 0, 0}, {0, 0, -40}, {0, 0, -80}}, false},
        {"diagonal in the top view", {{0, 0, 0}, {30, 0, -30}, {60, 0, -60}}, false},
        {"a bend", {{0, 0, 0}, {60, 10, 0}, {100, 60, -30}, {110, 120, -60}}, false},
        {"a closed loop", {{100, 0, 0}, {0, 0, 100}, {-100, 0, 0}, {0, 0, -100}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelBuilder b;
        // The cross-section: a ring of radius 5 about the pivot, in the top view's plane.
        auto ring = b.AddSpline({{5, 0, 0}, {0, 0, 5}, {-5, 0, 0}, {0, 0, -5}}, true);
        auto path = b.AddSpline(c.path, c.closed);
        b.AttachCoincident();
        TestSegment t(b);
        for (ControlPoint* cp : ring) t.Select(cp);
        // Recorded before the sweep, so the expected values can't depend on anything the call does
        // to the path.
        std::vector<Vec3> centres, directions;
        for (ControlPoint* cp : path) {
            centres.push_back(cp->Position());
            // The first point takes In alone, even on the closed loop. Every other point takes the
            // mean of In and Out, so at a bend the ring must stand across the average of the two
            // tangents.
            directions.push_back(cp == path.front() ? cp->In() : (cp->In() + cp->Out()) * 0.5f);
        }
        // The path is named by its second point, yet a ring is expected at the first one too.
        ASSERT_EQ(1, SweepSelectionAlongSpline(&t.segment, path[1]));
        EXPECT_EQ(nullptr, t.segment.editState->selection);
        const std::vector<Ring> rings = Rings(t.Model(), path[0]);
        // The count is exact: a path of three points must leave three rings in all, so the drawn
        // cross-section may not remain as a fourth.
        ASSERT_EQ(path.size(), rings.size());
        for (std::size_t i = 0; i < rings.size(); ++i) {
            Vec3 d = directions[i];
            // With unit length, the dot product below is the point's distance from the plane
            // across the path, in model units.
            d.Normalize();
            for (const Vec3& p : rings[i].points) {
                const Vec3 r = p - centres[i];
                // A distance of 5 from the centre means the ring was copied without scaling. How
                // far it is turned about the path is not checked.
                EXPECT_NEAR(5.0f, std::sqrt(DotProduct(r, r)), 1e-3) << "ring " << i;
                EXPECT_NEAR(0.0f, DotProduct(r, d), 1e-3) << "ring " << i << " stands across the path";
            }
        }
        ExpectSamePositions(Positions(t.Model()), Positions(t.segment.workingSplines));
    }
}

TEST(SweepSelectionAlongSpline, NothingSelectedOrNoPathDoesNothing) {
    ModelBuilder b;
    auto path = b.AddSpline({{0, 0, 0}, {10, 0, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    EXPECT_EQ(0, SweepSelectionAlongSpline(&t.segment, path[0]));
    t.Select(path[0]);
    EXPECT_EQ(0, SweepSelectionAlongSpline(&t.segment, nullptr));
    // After both refused calls the model still holds just its one spline of two points.
    EXPECT_EQ((std::vector<int>{2}), SplineLengths(t.Model()));
}

}  // namespace
