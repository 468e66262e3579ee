/*
 * Halves a patch piece into smaller ones on a local stack and passes each finished piece to a
 * shading, quad or shadow action. A piece is first carried into view space, then the loop pops one
 * entry, decides whether and which way to halve it, and either draws it or pushes its two halves.
 * Corner normals are computed once for the whole piece; after that each halving adds only the two
 * at its new seam.
 */
#include "render/preview/shaded_patches.h"

#include "model/io/quad_source.h"
#include "render/light.h"
#include "render/patch_object.h"
#include "render/preview/polygon_shading.h"

namespace {

// Ten halvings at most in adaptive mode; the stack never holds more than that plus one.
constexpr int kStackSize = 64;
constexpr int kMaxFixedDetail = 10;

// The normals follow the corners c0 to c3. The level counts upward with each halving: from 0 to
// the limit in fixed mode, from the negative detail to 0 in adaptive mode.
struct StackEntry {
    PreviewPiece piece;
    Vec3 normals[4];
    std::int16_t level;
};

// Applies the matrix without the translation, since tangents are directions and must not move with
// the placement.
Vec3 Linear(const Transform& T, const Vec3& v) {
    return Vec3(
        static_cast<float>(double(T.m[0][0]) * v.x + double(T.m[0][1]) * v.y + double(T.m[0][2]) * v.z),
        static_cast<float>(double(T.m[1][0]) * v.x + double(T.m[1][1]) * v.y + double(T.m[1][2]) * v.z),
        static_cast<float>(double(T.m[2][0]) * v.x + double(T.m[2][1]) * v.y + double(T.m[2][2]) * v.z));
}

// A missing quad sink counts as failure and ends the drawing, while a missing renderer or shadow
// map just skips the piece.
int Leaf(const ShadedPatchTarget& target, const StackEntry& e, int leaf) {
    const PreviewPiece& p = e.piece;
    switch (leaf) {
        case kLeafDxfFace:
        case kLeafObjQuad:
            return target.quads ? target.quads->AddQuad(p.p[0], p.p[1], p.p[2], p.p[3]) : 0;
        case kLeafShadowMap:
            return target.shadowMap ? RasterizeShadowQuad(target.shadowMap, p.p[0], p.p[1], p.p[2], p.p[3])
                                    : 1;
        default:
            return target.renderer
                       ? target.renderer->RenderPolygons(p.p, e.normals, p.uStart, p.uEnd, p.vStart, p.vEnd)
                       : 1;
    }
}

}  // namespace

PreviewPiece PieceOfPatch(const Patch& patch, const Transform& toView) {
    return PieceInView(PatchBoundaryOf(patch), toView);
}

PreviewPiece PieceInView(PreviewPiece piece, const Transform& toView) {
    for (int i = 0; i < 4; ++i) {
        TransformPoint(toView, &piece.p[i]);
        piece.s[i] = Linear(toView, piece.s[i]);
        piece.e[i] = Linear(toView, piece.e[i]);
    }
    return piece;
}

int FixedPieceCount(int detail) {
    return detail <= 0 ? 1 : 1 << detail;
}

int DrawShadedPatches(const ShadedPatchTarget& target, const PreviewPiece& piece, int leaf,
                      const PreviewSurface* surface) {
    if (leaf == kLeafShade && target.renderer && surface) target.renderer->BeginPatch(*surface);
    // With a limit of 0, an adaptive piece whose level has climbed to 0 is final however bent it
    // still is.
    const bool adaptive = target.detail < 0;
    // More than ten fixed halvings would give over a million pieces a patch.
    const int limit = adaptive ? 0 : (target.detail > kMaxFixedDetail ? kMaxFixedDetail : target.detail);
    const float threshold = adaptive && target.tolerance > 0 ? 1.0f / target.tolerance : 1.0f;

    StackEntry stack[kStackSize];
    int top = 0;
    stack[0].piece = piece;
    CornerNormals(piece, false, stack[0].normals);
    stack[0].level = adaptive ? target.detail : 0;
    top = 1;
    while (top > 0) {
        // Must be a copy: the first half is written into the very slot this entry was popped from.
        StackEntry e = stack[--top];
        PreviewPiece& w = e.piece;
        const int level = e.level;
        // Which way to halve, if at all.
        int split = 0;  // 0 final, 1 across v, 2 across u
        if (level < 0) {
            const float mV0 = EdgeDeviation(w.p[0], w.s[3], w.e[3], w.p[3]);
            const float mV1 = EdgeDeviation(w.p[1], w.s[1], w.e[1], w.p[2]);
            const float mU0 = EdgeDeviation(w.p[0], w.s[0], w.e[0], w.p[1]);
            const float mU1 = EdgeDeviation(w.p[3], w.s[2], w.e[2], w.p[2]);
            const float maxV = mV0 > mV1 ? mV0 : mV1, maxU = mU0 > mU1 ? mU0 : mU1;
            // The more bent direction is halved, v on a tie. A three-sided piece always goes
            // across u instead, even when only its v sides are bent.
            if (maxV > threshold && maxU <= maxV && !w.IsThreeSided()) {
                split = 1;
                // A side that already counts as straight is made exactly so before it is halved,
                // so the new corner lies on the line a neighbour draws if it leaves that side
                // whole.
                if (mV0 <= threshold) StraightenEdge(w.p[0], &w.s[3], &w.e[3], w.p[3]);
                if (mV1 <= threshold) StraightenEdge(w.p[1], &w.s[1], &w.e[1], w.p[2]);
            } else if (maxU > threshold || maxV > threshold) {
                split = 2;
                if (mU0 <= threshold) StraightenEdge(w.p[0], &w.s[0], &w.e[0], w.p[1]);
                if (mU1 <= threshold) StraightenEdge(w.p[3], &w.s[2], &w.e[2], w.p[2]);
            }
        } else if (level < limit) {
            // Fixed mode alternates, u at even levels and v at odd ones, so detail 2 gives 2 x 2
            // pieces.
            split = (level & 1) ? 1 : 2;
        }
        // When the stack has no room for two halves, the piece is drawn as it is.
        if (split == 0 || top + 2 > kStackSize) {
            if (!Leaf(target, e, leaf)) return 0;
            continue;
        }
        StackEntry& a = stack[top];
        StackEntry& b = stack[top + 1];
        a.level = b.level = static_cast<std::int16_t>(level + 1);
        if (split == 1) {
            // A keeps c0 and c1, B keeps c2 and c3; the middle side's normals are new.
            Vec3 mid12, mid03;
            SplitPatchInV(w, a.piece, b.piece, false, mid12, mid03);
            a.normals[0] = e.normals[0];
            a.normals[1] = e.normals[1];
            a.normals[2] = mid12;
            // In a three-sided piece c0 and c3 coincide, so the middle of that side is the same
            // point and keeps c0's normal. Only fixed mode gets here with such a piece.
            a.normals[3] = w.IsThreeSided() ? e.normals[0] : mid03;
            b.normals[0] = a.normals[3];
            b.normals[1] = mid12;
            b.normals[2] = e.normals[2];
            b.normals[3] = e.normals[3];
        } else {
            // A keeps c0 and c3, B keeps c1 and c2.
            Vec3 mid01, mid32;
            // Both halves take the same two seam normals, so shading meets without a step there.
            SplitPatchInU(w, a.piece, b.piece, false, mid01, mid32);
            a.normals[0] = e.normals[0];
            a.normals[1] = mid01;
            a.normals[2] = mid32;
            a.normals[3] = e.normals[3];
            b.normals[0] = mid01;
            b.normals[1] = e.normals[1];
            b.normals[2] = e.normals[2];
            b.normals[3] = mid32;
        }
        top += 2;  // B (the half away from c0) is processed first
    }
    return 1;
}
