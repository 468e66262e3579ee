// Patch models for the preview's tests and benchmarks: a sphere of bicubic patches (with
// three-sided patches at the poles), ellipsoids made from it, a figure of ellipsoids with
// a given number of patches, and a camera looking at a point.
#pragma once

#include <cmath>
#include <vector>

#include "foundation/math/transform.h"
#include "render/preview/shadow_maps.h"
#include "render/tests/render_fixtures.h"

namespace preview_test {

// A sphere of nLat x nLon patches carried by `place` (points and directions alike by its
// 3 x 3 part, points also by its translation). Rows run from the north pole (+y); the
// patches at the poles are three-sided with the pole as corners 1 and 4.
inline std::vector<PatchFixture> PatchSphere(float radius, int nLat, int nLon, const Transform& place = Transform()) {
    constexpr double kPi = 3.14159265358979323846;
    auto point = [&](double theta, double phi) {
        return Vec3(static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                    static_cast<float>(radius * std::cos(theta)),
                    static_cast<float>(radius * std::sin(theta) * std::sin(phi)));
    };
    // Hermite tangents of a circular arc: 4 r tan(angle / 4) along the direction of travel.
    auto meridian = [&](double theta, double phi, double dTheta) {
        const double k = 4 * radius * std::tan(dTheta / 4);
        return Vec3(static_cast<float>(k * std::cos(theta) * std::cos(phi)), static_cast<float>(-k * std::sin(theta)),
                    static_cast<float>(k * std::cos(theta) * std::sin(phi)));
    };
    auto parallel = [&](double theta, double phi, double dPhi) {
        const double k = 4 * radius * std::sin(theta) * std::tan(dPhi / 4);
        return Vec3(static_cast<float>(-k * std::sin(phi)), 0.0f, static_cast<float>(k * std::cos(phi)));
    };
    Transform linear = place;
    linear.t = Vec3();
    std::vector<PatchFixture> out;
    const double dT = kPi / nLat, dP = 2 * kPi / nLon;
    for (int i = 0; i < nLat; ++i) {
        for (int j = 0; j < nLon; ++j) {
            const double t0 = i * dT, t1 = (i + 1) * dT, p0 = j * dP, p1 = (j + 1) * dP;
            Vec3 c[4], s[4], e[4];
            if (i == nLat - 1) {
                // The south cap, turned so that the pole is corners 1 and 4.
                c[0] = c[3] = point(kPi, 0);
                c[1] = point(t0, p1);
                c[2] = point(t0, p0);
                s[0] = VectorNegate(meridian(kPi, p1, dT));
                e[0] = VectorNegate(meridian(t0, p1, dT));
                s[1] = VectorNegate(parallel(t0, p1, dP));
                e[1] = VectorNegate(parallel(t0, p0, dP));
                s[2] = VectorNegate(meridian(kPi, p0, dT));
                e[2] = VectorNegate(meridian(t0, p0, dT));
                s[3] = e[3] = Vec3();
            } else {
                c[0] = point(t0, p0);
                c[1] = point(t1, p0);
                c[2] = point(t1, p1);
                c[3] = point(t0, p1);
                s[0] = meridian(t0, p0, dT);
                e[0] = meridian(t1, p0, dT);
                s[1] = parallel(t1, p0, dP);
                e[1] = parallel(t1, p1, dP);
                s[2] = meridian(t0, p1, dT);
                e[2] = meridian(t1, p1, dT);
                s[3] = parallel(t0, p0, dP);
                e[3] = parallel(t0, p1, dP);
                if (i == 0) c[3] = c[0];  // the north pole
            }
            PatchFixture f;
            for (int k = 0; k < 4; ++k) {
                TransformPoint(place, &c[k]);
                TransformPoint(linear, &s[k]);
                TransformPoint(linear, &e[k]);
                for (int a = 0; a < 3; ++a) {
                    f.corners[k][a] = c[k][a];
                    f.tangents[k][a] = s[k][a];
                    f.tangents[4 + k][a] = e[k][a];
                }
            }
            f.patch = Patch{};
            f.Bind();
            out.push_back(f);
        }
    }
    return out;
}

// An ellipsoid of half-axes (ax, ay, az) at a centre.
inline Transform Ellipsoid(const Vec3& centre, float ax, float ay, float az) {
    Transform t;
    t.m[0][0] = ax;
    t.m[1][1] = ay;
    t.m[2][2] = az;
    t.t = centre;
    return t;
}

// A standing figure of eight ellipsoids (head, torso, hips, two arms, two legs, a nose),
// each a unit sphere of 10 x 25 patches: 2,000 patches, about 180 units tall.
inline std::vector<PatchFixture> FigurePatches() {
    const Transform parts[8] = {
        Ellipsoid(Vec3(0, 75, 0), 14, 17, 14),    Ellipsoid(Vec3(0, 30, 0), 26, 30, 16),
        Ellipsoid(Vec3(0, -8, 0), 22, 14, 14),    Ellipsoid(Vec3(-36, 28, 0), 8, 32, 8),
        Ellipsoid(Vec3(36, 28, 0), 8, 32, 8),     Ellipsoid(Vec3(-13, -55, 0), 10, 42, 10),
        Ellipsoid(Vec3(13, -55, 0), 10, 42, 10),  Ellipsoid(Vec3(0, 74, 14), 3, 4, 5),
    };
    std::vector<PatchFixture> out;
    for (const Transform& t : parts) {
        std::vector<PatchFixture> part = PatchSphere(1.0f, 10, 25, t);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The view from eye toward target with +y up: the eye at the origin looking down -z (as a
// light looks from its position at its aim point).
inline Transform LookAt(const Vec3& eye, const Vec3& target) {
    Light l;
    l.position = eye;
    l.aimPoint = target;
    return LightViewTransform(l);
}

}  // namespace preview_test
