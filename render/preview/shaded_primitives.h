// The procedural primitives and particles of a scene as the shaded preview draws them: a
// grid of bicubic pieces whose corners and side tangents lie on the true surface, so their
// corner normals are the surface's. Spheres, cones clipped to their model box, and the blobs
// of the blobby objects (each as the sphere a lone blob's metaball surface is).
#pragma once

#include <cmath>
#include <functional>

#include "foundation/math/transform.h"
#include "render/preview/preview_session.h"

class QuadricPrimitive;

// The grid a sphere is drawn on: kRows bands from the top pole (+y) down and kColumns
// around, its points on the true sphere (the poles exact).
struct SphereGrid {
    static constexpr int kRows = 8, kColumns = 16;
    Vec3 centre;
    float radius = 0;

    double SinT(int k) const { return k == 0 || k == kRows ? 0.0 : std::sin(k * kDt); }
    double CosT(int k) const { return k == 0 ? 1.0 : k == kRows ? -1.0 : std::cos(k * kDt); }
    // The point on row line k and column line m.
    Vec3 Point(int k, int m) const {
        return centre + Vec3(static_cast<float>(SinT(k) * std::cos(m * kDp)), static_cast<float>(CosT(k)),
                             static_cast<float>(SinT(k) * std::sin(m * kDp))) *
                            radius;
    }
    // The tangent across one band there (toward the bottom pole when `sign` is 1) and
    // across one column.
    Vec3 AlongRow(int k, int m, double sign) const {
        const double s = sign * radius * kDt;
        return Vec3(static_cast<float>(CosT(k) * std::cos(m * kDp) * s), static_cast<float>(-SinT(k) * s),
                    static_cast<float>(CosT(k) * std::sin(m * kDp) * s));
    }
    Vec3 AlongColumn(int k, int m) const {
        const double s = radius * kDp;
        return Vec3(static_cast<float>(-SinT(k) * std::sin(m * kDp) * s), 0.0f,
                    static_cast<float>(SinT(k) * std::cos(m * kDp) * s));
    }

    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kDt = kPi / kRows, kDp = 2 * kPi / kColumns;
};

// A sphere (scene space) shaded into the session: each piece runs from the pole side of its
// band, so the pieces at the poles are three-sided. 1, or 0 when a piece was refused.
int DrawSphereShaded(PreviewSession* session, const SphereGrid& grid, const PreviewSurface& surface);

// A cone primitive (apex at its model origin, clipped to its model box) placed by
// `placement` (model to scene), its two nappes in bands from the apex. 1, or 0 when a
// piece was refused.
int DrawConeShaded(PreviewSession* session, const QuadricPrimitive& cone, const Transform& placement,
                   const PreviewSurface& surface);

// A line of a wire-frame drawing, its ends in scene space.
using WireLine = std::function<void(const Vec3& from, const Vec3& to)>;
// A sphere as the wire-frame views draw it: its grid's parallels and meridians.
void SphereWireLines(const SphereGrid& grid, const WireLine& line);
// A cone primitive as the wire-frame views draw it: the rims of its bands and its rulings
// from the apex, clipped to its model box as the shaded drawing is, placed by `placement`.
void ConeWireLines(const QuadricPrimitive& cone, const Transform& placement, const WireLine& line);

// The radius of the surface a lone blob of radius r makes at the threshold: its field
// (1 - d^2/r^2)^2 falls to the threshold there.
float LoneBlobRadius(float radius, float threshold);

// Every blob of the program's blobby objects with a radius, in its material at `frame`.
// 1, or 0 when a piece was refused.
int DrawBlobsShaded(PreviewSession* session, float frame);
