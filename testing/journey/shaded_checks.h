// What the journeys of shaded views check on a screenshot: a pixel of a shaded surface (grey
// under the default white light, however dim), the black of an empty view, and the turn a
// view makes from its three angles, to place model points in a turned view.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/journey/journey.h"

namespace journey {

struct P3 {
    float x, y, z;
};

// A pixel of the shaded surface: grey, however dark (the default material under a white
// light; the slopes turned away from the light are dim), never the black background.
inline bool Shaded(const Rgb& c) {
    return c.r == c.g && c.g == c.b && c.r > 4 && c.r < 250;
}

inline ::testing::AssertionResult ShadedAt(const Image& shot, Point p, const char* what) {
    if (Shaded(shot.At(p))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": not shaded at (" << p.x << ", " << p.y << ")\n"
                                         << shot.Describe(p);
}
inline ::testing::AssertionResult BlackAt(const Image& shot, Point p, const char* what) {
    if (shot.At(p) == kBlack) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": not black at (" << p.x << ", " << p.y << ")\n"
                                         << shot.Describe(p);
}

// A turn as the views make it from three angles in degrees (MakeTransformXZY): about x by
// the first, about z by the second and about y by the third, the turn about y first.
struct Turn {
    double m[3][3];
    P3 Apply(const P3& p) const {
        return P3{static_cast<float>(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z),
                  static_cast<float>(m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z),
                  static_cast<float>(m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z)};
    }
    Turn Transposed() const {
        Turn t{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t.m[r][c] = m[c][r];
        return t;
    }
};
inline Turn FromAngles(double x, double y, double z) {
    const double k = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(x * k), sa = std::sin(x * k), cb = std::cos(y * k), sb = std::sin(y * k),
                 cc = std::cos(z * k), sc = std::sin(z * k);
    return Turn{{{cc * cb, -sb, cb * sc},
                 {sa * sc + cc * sb * ca, cb * ca, sb * ca * sc - cc * sa},
                 {sb * sa * cc - ca * sc, sa * cb, sb * sa * sc + ca * cc}}};
}

// The view the Turn tool makes of a front view dragged `pixels` down: the bird's eye view at
// its own angles (30, 0, 30 until turned), looking at the same place, then turned a degree a
// pixel about the point it looks at: (-pan x, -pan y) at the mean depth of those of
// `depthPoints` the bird's eye view shows.
class TurnedFrontView {
public:
    TurnedFrontView(const ViewProjection& front, const std::vector<P3>& depthPoints, int pixels)
        : after_(FromAngles(30 + pixels, 0, 30)), view_(front) {
        const Turn birdsEye = FromAngles(30, 0, 30);
        float depthSum = 0;
        for (const P3& p : depthPoints) {
            const P3 q = birdsEye.Apply(p);
            const Point at = front.ToPixel(q.x, q.y);
            if (at.x <= front.left || at.x >= front.right || at.y <= front.top || at.y >= front.bottom) continue;
            depthSum += q.z;
            ++counted_;
        }
        if (counted_) about_ = birdsEye.Transposed().Apply(P3{-front.panX, -front.panY, depthSum / counted_});
        view_.panX = view_.panY = 0;
    }
    // False when none of the points was in view (no depth to turn about).
    bool Valid() const { return counted_ > 0; }
    Point ToScreen(const Window& w, const P3& p) const {
        const P3 q = after_.Apply(P3{p.x - about_.x, p.y - about_.y, p.z - about_.z});
        const Point at = view_.ToPixel(q.x, q.y);
        return w.ClientPoint(at.x, at.y);
    }

private:
    Turn after_;
    ViewProjection view_;
    P3 about_{0, 0, 0};
    int counted_ = 0;
};

}  // namespace journey
