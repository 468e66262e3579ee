#include "render/preview/shaded_primitives.h"

#include <algorithm>

#include "render/blobby.h"
#include "render/material_sources.h"
#include "render/preview/shaded_patches.h"
#include "render/quadric.h"

namespace {

// A piece from grid lines ka to kb (row direction) and columns j to j + 1 of a grid with
// points and tangents; the pieces at a pole or an apex (ka on it) are three-sided.
template <typename Grid>
PreviewPiece GridPiece(const Grid& g, int ka, int kb, int j) {
    PreviewPiece b{};
    b.p[0] = g.Point(ka, j);
    b.p[1] = g.Point(kb, j);
    b.p[2] = g.Point(kb, j + 1);
    b.p[3] = g.Point(ka, j + 1);
    b.s[0] = g.AlongRow(ka, j), b.e[0] = g.AlongRow(kb, j);
    b.s[1] = g.AlongColumn(kb, j), b.e[1] = g.AlongColumn(kb, j + 1);
    b.s[2] = g.AlongRow(ka, j + 1), b.e[2] = g.AlongRow(kb, j + 1);
    b.s[3] = g.AlongColumn(ka, j), b.e[3] = g.AlongColumn(ka, j + 1);
    b.uStart = b.vStart = 0;
    b.uEnd = b.vEnd = 1;
    return b;
}

int DrawPiece(PreviewSession* session, const PreviewPiece& piece, const PreviewSurface& surface) {
    return DrawShadedPatches(session->Target(), PieceInView(piece, session->ToView()), session->Leaf(), &surface);
}

// One band direction of a sphere: the upper half runs down from the top pole, the lower
// half up from the bottom pole, so every band starts on its pole side.
struct SphereHalf {
    const SphereGrid& g;
    double sign;
    Vec3 Point(int k, int m) const { return g.Point(k, m); }
    Vec3 AlongRow(int k, int m) const { return g.AlongRow(k, m, sign); }
    Vec3 AlongColumn(int k, int m) const { return g.AlongColumn(k, m); }
};

// One nappe of a cone a x^2 + c z^2 = -b y^2 in bands from y0 (the apex, or the box's face
// nearest it) to y1, its points clamped into the model box in x and z, placed in the scene.
struct ConeNappe {
    static constexpr int kBands = 4, kColumns = 16;
    double y0, dy, sx, sz;
    double turn;  // the way round that keeps the normals outward on this nappe
    Vec3 boxMin, boxMax;
    Transform placement, linear;

    double Phi(int m) const { return turn * m * (2 * SphereGrid::kPi / kColumns); }
    Vec3 Point(int k, int m) const {
        const double y = y0 + dy * k, r = std::fabs(y);
        Vec3 p(std::clamp(static_cast<float>(r * sx * std::cos(Phi(m))), boxMin.x, boxMax.x), static_cast<float>(y),
               std::clamp(static_cast<float>(r * sz * std::sin(Phi(m))), boxMin.z, boxMax.z));
        TransformPoint(placement, &p);
        return p;
    }
    // Across one band: along the cone's straight line away from the apex.
    Vec3 AlongRow(int, int m) const {
        const double a = std::fabs(dy);
        Vec3 t(static_cast<float>(a * sx * std::cos(Phi(m))), static_cast<float>(dy),
               static_cast<float>(a * sz * std::sin(Phi(m))));
        TransformPoint(linear, &t);
        return t;
    }
    Vec3 AlongColumn(int k, int m) const {
        const double r = std::fabs(y0 + dy * k), step = turn * 2 * SphereGrid::kPi / kColumns;
        Vec3 t(static_cast<float>(-r * sx * std::sin(Phi(m)) * step), 0.0f,
               static_cast<float>(r * sz * std::cos(Phi(m)) * step));
        TransformPoint(linear, &t);
        return t;
    }
};

}  // namespace

int DrawSphereShaded(PreviewSession* session, const SphereGrid& g, const PreviewSurface& surface) {
    for (int i = 0; i < SphereGrid::kRows; ++i) {
        // Bands of the lower half run upward from their pole side.
        const bool lower = i >= SphereGrid::kRows / 2;
        const SphereHalf half{g, lower ? -1.0 : 1.0};
        for (int j = 0; j < SphereGrid::kColumns; ++j)
            if (!DrawPiece(session, GridPiece(half, lower ? i + 1 : i, lower ? i : i + 1, j), surface)) return 0;
    }
    return 1;
}

namespace {

// The nappes of a cone primitive, above and below its apex, each as far as the box reaches;
// false for a quadric of another shape (a constant or a linear term), which is not drawn.
bool ForEachConeNappe(const QuadricPrimitive& q, const Transform& placement,
                      const std::function<bool(const ConeNappe&)>& each) {
    if (q.e != 0 || q.d != 0 || q.a <= 0 || q.c <= 0 || q.b >= 0) return true;
    ConeNappe n{};
    n.sx = std::sqrt(-q.b / q.a);
    n.sz = std::sqrt(-q.b / q.c);
    n.boxMin = q.boxMin;
    n.boxMax = q.boxMax;
    n.placement = placement;
    n.linear = placement;
    n.linear.t = Vec3();
    for (const bool upper : {true, false}) {
        const double from = upper ? std::max(0.0f, q.boxMin.y) : std::min(0.0f, q.boxMax.y);
        const double to = upper ? q.boxMax.y : q.boxMin.y;
        if (upper ? to <= from : to >= from) continue;
        n.y0 = from;
        n.dy = (to - from) / ConeNappe::kBands;
        n.turn = upper ? -1.0 : 1.0;
        if (!each(n)) return false;
    }
    return true;
}

}  // namespace

int DrawConeShaded(PreviewSession* session, const QuadricPrimitive& q, const Transform& placement,
                   const PreviewSurface& surface) {
    return ForEachConeNappe(q, placement, [&](const ConeNappe& n) {
        for (int k = 0; k < ConeNappe::kBands; ++k)
            for (int j = 0; j < ConeNappe::kColumns; ++j)
                if (!DrawPiece(session, GridPiece(n, k, k + 1, j), surface)) return false;
        return true;
    }) ? 1 : 0;
}

void SphereWireLines(const SphereGrid& g, const WireLine& line) {
    for (int k = 0; k < SphereGrid::kRows; ++k)
        for (int m = 0; m < SphereGrid::kColumns; ++m) {
            line(g.Point(k, m), g.Point(k + 1, m));
            if (k > 0) line(g.Point(k, m), g.Point(k, m + 1));
        }
}

void ConeWireLines(const QuadricPrimitive& q, const Transform& placement, const WireLine& line) {
    ForEachConeNappe(q, placement, [&](const ConeNappe& n) {
        for (int k = 0; k <= ConeNappe::kBands; ++k)
            for (int j = 0; j < ConeNappe::kColumns; ++j) {
                if (k < ConeNappe::kBands) line(n.Point(k, j), n.Point(k + 1, j));
                if (k > 0) line(n.Point(k, j), n.Point(k, j + 1));
            }
        return true;
    });
}

float LoneBlobRadius(float radius, float threshold) {
    if (threshold <= 0) return radius;
    if (threshold >= 1) return 0;
    return radius * std::sqrt(1.0f - std::sqrt(threshold));
}

int DrawBlobsShaded(PreviewSession* session, float frame) {
    for (BlobbyObject* o = GetBlobbyList(); o; o = o->nextObject)
        for (BlobPiece* b = o->firstBlob; b; b = b->nextBlob) {
            SphereGrid g;
            g.centre = b->centre;
            g.radius = LoneBlobRadius(b->radius, o->threshold);
            if (!(g.radius > 0)) continue;
            SurfaceAttrValues values;
            EvaluateBlobMaterial(*b, b->centre, frame, &values);
            const float colour[3] = {values.red, values.green, values.blue};
            PreviewSurface surface;
            surface.directColour = colour;
            surface.patchNumber = 1;
            if (!DrawSphereShaded(session, g, surface)) return 0;
        }
    return 1;
}
