/*
 * Turns a patch into a grid of nine points and nine normals. The patch is first copied into a
 * boundary of corners and side tangents with its directions evened out, from which the corner
 * normals are taken. The boundary is then halved in v and each half in u; the quarters supply the
 * points between the corners, and the splits return the normals there.
 */
#include "model/patch/patch_eval.h"

#include "model/patch/split_cubic.h"

namespace {

Vec3 At(const float* v) { return Vec3(v[0], v[1], v[2]); }

Vec3 UnitCross(const Vec3& a, const Vec3& b) {
    Vec3 n = CrossProduct(a, b);
    n.Normalize();
    return n;
}

// The default normal faces the other way from a x b; reversed patches keep a x b.
Vec3 OrientedNormal(const Vec3& a, const Vec3& b, bool reversed) {
    Vec3 n = UnitCross(a, b);
    return reversed ? n : VectorNegate(n);
}

PatchGrid g_staticGrid;

}  // namespace

PatchBoundary PatchBoundaryOf(const Patch& patch) {
    PatchBoundary b{};
    for (int i = 0; i < 4; ++i) {
        b.p[i] = At(patch.cornerPos[i]);
        b.s[i] = At(patch.sideStart[i]);
        b.e[i] = At(patch.sideEnd[i]);
        if (patch.flags & kSideDirBits[i]) {
            b.s[i] = VectorNegate(b.s[i]);
            b.e[i] = VectorNegate(b.e[i]);
        }
    }
    b.uStart = b.vStart = 0;
    b.uEnd = b.vEnd = 1.0f;
    return b;
}

void SplitPatchInV(const PatchBoundary& w, PatchBoundary& f, PatchBoundary& g, bool reversed, Vec3& mid2, Vec3& mid4) {
    // Side 4 (P1 -> P4).
    if (w.IsThreeSided()) {
        // Side 4 has both ends in one point, so its halves stay there and just the tangents are
        // blended: 4 and 8 give 2 and 3 for f, 3 and 4 for g.
        f.p[0] = f.p[3] = g.p[0] = g.p[3] = w.p[0];
        f.s[3] = w.s[3] * 0.5f;
        f.e[3] = (w.s[3] + w.e[3]) * 0.25f;
        g.s[3] = (w.s[3] + w.e[3]) * 0.25f;
        g.e[3] = w.e[3] * 0.5f;
    } else {
        SplitCubicSegment(w.p[0], w.s[3], w.e[3], w.p[3], f.p[0], f.s[3], f.e[3], f.p[3], g.p[0], g.s[3], g.e[3],
                          g.p[3]);
    }
    // Side 2 (P2 -> P3).
    SplitCubicSegment(w.p[1], w.s[1], w.e[1], w.p[2], f.p[1], f.s[1], f.e[1], f.p[2], g.p[1], g.s[1], g.e[1], g.p[2]);
    // u tangents: sides 1 and 3 stay; the new middle side takes their means.
    f.s[0] = w.s[0];
    f.e[0] = w.e[0];
    g.s[2] = w.s[2];
    g.e[2] = w.e[2];
    // The new side is side 3 of f and side 1 of g, so both halves must hold the same tangents to
    // meet without a gap.
    f.s[2] = g.s[0] = (w.s[0] + w.s[2]) * 0.5f;
    f.e[2] = g.e[0] = (w.e[0] + w.e[2]) * 0.5f;
    float mid = (w.vEnd - w.vStart) * 0.5f + w.vStart;
    f.uStart = g.uStart = w.uStart;
    f.uEnd = g.uEnd = w.uEnd;
    f.vStart = w.vStart, f.vEnd = mid;
    g.vStart = mid, g.vEnd = w.vEnd;
    mid2 = OrientedNormal(f.e[1], f.e[2], reversed);
    mid4 = OrientedNormal(f.e[3], f.s[2], reversed);
}

void SplitPatchInU(const PatchBoundary& w, PatchBoundary& f, PatchBoundary& g, bool reversed, Vec3& mid1, Vec3& mid3) {
    SplitCubicSegment(w.p[0], w.s[0], w.e[0], w.p[1], f.p[0], f.s[0], f.e[0], f.p[1], g.p[0], g.s[0], g.e[0], g.p[1]);
    SplitCubicSegment(w.p[3], w.s[2], w.e[2], w.p[2], f.p[3], f.s[2], f.e[2], f.p[2], g.p[3], g.s[2], g.e[2], g.p[2]);
    f.s[3] = w.s[3];
    f.e[3] = w.e[3];
    g.s[1] = w.s[1];
    g.e[1] = w.e[1];
    f.s[1] = (w.s[1] + w.s[3]) * 0.5f;
    f.e[1] = (w.e[1] + w.e[3]) * 0.5f;
    if (w.IsThreeSided()) {
        // Towards the collapsed side the v tangents are cut to a quarter. This has to happen
        // before g takes the middle side from f, or the two halves would differ along it.
        f.s[1] = f.s[1] * 0.25f;
        f.e[1] = f.e[1] * 0.25f;
        f.s[3] = f.s[3] * 0.25f;
        f.e[3] = f.e[3] * 0.25f;
    }
    g.s[3] = f.s[1];
    g.e[3] = f.e[1];
    float mid = (w.uEnd - w.uStart) * 0.5f + w.uStart;
    f.vStart = g.vStart = w.vStart;
    f.vEnd = g.vEnd = w.vEnd;
    f.uStart = w.uStart, f.uEnd = mid;
    g.uStart = mid, g.uEnd = w.uEnd;
    mid1 = OrientedNormal(f.s[1], f.e[0], reversed);
    mid3 = OrientedNormal(f.e[1], f.e[2], reversed);
}

void SubdividePatch(const PatchBoundary& whole, const Vec3 n[4], bool reversed, PatchGrid* grid) {
    PatchBoundary h1{}, h2{}, q1{}, q2{}, q3{}, q4{};
    Vec3 m1, m2, m3, m4, c1, c2;
    SplitPatchInV(whole, h1, h2, reversed, m2, m4);
    SplitPatchInU(h1, q1, q2, reversed, m1, c1);
    SplitPatchInU(h2, q3, q4, reversed, c2, m3);
    // Index is 3 * column + row, with u choosing the column and v the row: entry 5 is column 1,
    // row 2, the middle of side 3. The centre normal comes out of both u splits, hence the mean of
    // c1 and c2.
    const Vec3 points[9] = {whole.p[0], q1.p[3], whole.p[3], q1.p[1], q1.p[2], q3.p[2], whole.p[1], q2.p[2], whole.p[2]};
    const Vec3 normals[9] = {n[0], m4, n[3], m1, (c1 + c2) * 0.5f, m3, n[1], m2, n[2]};
    for (int k = 0; k < 9; ++k) {
        grid->points[k] = points[k];
        grid->normals[k] = normals[k];
    }
}

void CornerNormals(const PatchBoundary& b, bool reversed, Vec3 n[4]) {
    if (b.IsThreeSided()) {
        // Side 4 has no length here, so sides 3 and 1, which both start at the apex, span the
        // normal that corners 1 and 4 share.
        n[0] = OrientedNormal(b.s[2], b.s[0], reversed);
        n[3] = n[0];
    } else {
        n[0] = OrientedNormal(b.s[3], b.s[0], reversed);
        n[3] = OrientedNormal(b.e[3], b.s[2], reversed);
    }
    n[1] = OrientedNormal(b.s[1], b.e[0], reversed);
    n[2] = OrientedNormal(b.e[1], b.e[2], reversed);
}

void EvaluatePatchInto(const Patch& patch, PatchGrid* grid) {
    PatchBoundary b = PatchBoundaryOf(patch);
    bool reversed = (patch.flags & PATCH_REVERSED) != 0;
    Vec3 n[4];
    CornerNormals(b, reversed, n);
    SubdividePatch(b, n, reversed, grid);
}

// The result lives in one static grid that the next call overwrites; to hold two patches at once,
// give EvaluatePatchInto separate grids.
const PatchGrid* EvaluatePatch(const Patch& patch) {
    EvaluatePatchInto(patch, &g_staticGrid);
    return &g_staticGrid;
}
