#include "model/patch/patch_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "model/patch/patch_finder.h"
#include "model/patch/tests/model_builder.h"
#include "model/spline/cubic_segment.h"

namespace {

// A patch over caller-owned corner and tangent vectors.
struct HandPatch {
    float pos[4][3];
    float start[4][3];
    float end[4][3];
    Patch patch{};

    HandPatch(const Vec3 corners[4], const Vec3 starts[4], const Vec3 ends[4]) {
        for (int i = 0; i < 4; ++i) {
            Put(pos[i], corners[i]);
            Put(start[i], starts[i]);
            Put(end[i], ends[i]);
        }
        Rebind();
    }
    HandPatch(const HandPatch& o) : patch(o.patch) {
        std::memcpy(pos, o.pos, sizeof pos);
        std::memcpy(start, o.start, sizeof start);
        std::memcpy(end, o.end, sizeof end);
        Rebind();
    }
    void Rebind() {
        for (int i = 0; i < 4; ++i) {
            patch.cornerPos[i] = pos[i];
            patch.sideStart[i] = start[i];
            patch.sideEnd[i] = end[i];
        }
    }
    static void Put(float* d, const Vec3& v) { d[0] = v.x, d[1] = v.y, d[2] = v.z; }
};

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A unit square whose sides are straight, each tangent along its side (as evaluation
// reads them: from the side's first corner to its second).
HandPatch FlatSquare() {
    const Vec3 c[4] = {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 2, 0), Vec3(0, 2, 0)};
    // sides: 1 c1->c2, 2 c2->c3, 3 c4->c3, 4 c1->c4
    const Vec3 chord[4] = {c[1] - c[0], c[2] - c[1], c[2] - c[3], c[3] - c[0]};
    return HandPatch(c, chord, chord);
}

TEST(PatchEval, StraightSidedPatchGivesTheBilinearGrid) {
    HandPatch h = FlatSquare();
    const PatchGrid* g = EvaluatePatch(h.patch);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ExpectNear(g->points[3 * i + j], Vec3(float(i), float(j), 0));
    // The default normal is the u tangent crossed with the v tangent.
    for (const Vec3& n : g->normals) ExpectNear(n, Vec3(0, 0, 1));
}

TEST(PatchEval, ReversedFlagNegatesEveryNormal) {
    HandPatch h = FlatSquare();
    // a little curvature so the normals differ
    HandPatch::Put(h.start[0], Vec3(2, 0, 1));
    PatchGrid plain, reversed;
    EvaluatePatchInto(h.patch, &plain);
    h.patch.flags |= PATCH_REVERSED;
    EvaluatePatchInto(h.patch, &reversed);
    for (int k = 0; k < 9; ++k) {
        ExpectNear(reversed.normals[k], VectorNegate(plain.normals[k]));
        ExpectNear(reversed.points[k], plain.points[k]);
    }
    // The centre normal is a mean of two unit normals, shorter than 1 where they differ.
    EXPECT_LE(std::sqrt(DotProduct(plain.normals[4], plain.normals[4])), 1.0 + 1e-6);
}

TEST(PatchEval, DirectionBitEqualsNegatedTangents) {
    HandPatch h = FlatSquare();
    HandPatch::Put(h.start[1], Vec3(0.5f, 2, 1));
    HandPatch::Put(h.end[2], Vec3(2, -0.5f, -1));
    PatchGrid expected;
    EvaluatePatchInto(h.patch, &expected);
    for (int side = 0; side < 4; ++side) {
        HandPatch flipped = h;
        for (int a = 0; a < 3; ++a) {
            flipped.start[side][a] = -flipped.start[side][a];
            flipped.end[side][a] = -flipped.end[side][a];
        }
        flipped.patch.flags |= kSideDirBits[side];
        PatchGrid g;
        EvaluatePatchInto(flipped.patch, &g);
        for (int k = 0; k < 9; ++k) {
            ExpectNear(g.points[k], expected.points[k]);
            ExpectNear(g.normals[k], expected.normals[k]);
        }
    }
}

TEST(PatchEval, ThreeSidedPatchCollapsesOntoItsApex) {
    const Vec3 c[4] = {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 2, 0), Vec3(0, 0, 0)};
    const Vec3 s[4] = {Vec3(2, 0, 0), Vec3(-2, 2, 0), Vec3(0, 2, 0), Vec3(0, 0, 0)};
    HandPatch h(c, s, s);
    const PatchGrid* g = EvaluatePatch(h.patch);
    for (int k = 0; k < 3; ++k) ExpectNear(g->points[k], Vec3(0, 0, 0));
    ExpectNear(g->normals[0], g->normals[2]);
    ExpectNear(g->points[6], c[1]);
    ExpectNear(g->points[8], c[2]);
    // Straight sides: the middle of side 1 is the midpoint of its corners.
    ExpectNear(g->points[3], Vec3(1, 0, 0));
    ExpectNear(g->points[7], Vec3(1, 1, 0));
    for (int k = 0; k < 9; ++k) {
        const Vec3& n = g->normals[k];
        EXPECT_NEAR(n.x, 0, 1e-5);
        EXPECT_NEAR(n.y, 0, 1e-5);
        // The middle of the degenerate side has no tangent across it: its normal is zero.
        if (k == 1)
            EXPECT_EQ(n.z, 0.0f);
        else
            EXPECT_NEAR(n.z, 1.0f, 1e-5);
    }
}

TEST(PatchEval, StaticGridIsOverwrittenByTheNextCall) {
    HandPatch a = FlatSquare();
    const Vec3 c[4] = {Vec3(5, 5, 5), Vec3(7, 5, 5), Vec3(7, 7, 5), Vec3(5, 7, 5)};
    const Vec3 t[4] = {Vec3(2, 0, 0), Vec3(0, 2, 0), Vec3(2, 0, 0), Vec3(0, 2, 0)};
    HandPatch b(c, t, t);
    const PatchGrid* first = EvaluatePatch(a.patch);
    const PatchGrid* second = EvaluatePatch(b.patch);
    EXPECT_EQ(first, second);
    ExpectNear(second->points[0], c[0]);
}

// A patch found from a lattice of splines: its grid lies on the splines along its sides.
TEST(PatchEval, FoundPatchSidesFollowTheirSplines) {
    ModelBuilder b;
    for (int row = 0; row < 3; ++row)
        b.AddSpline({Vec3(0, float(row), 0), Vec3(1, float(row), 0.4f), Vec3(2, float(row), 0)});
    for (int col = 0; col < 3; ++col)
        b.AddSpline({Vec3(float(col), 0, col == 1 ? 0.4f : 0), Vec3(float(col), 1, col == 1 ? 0.4f : 0),
                     Vec3(float(col), 2, col == 1 ? 0.4f : 0)});
    b.AttachCoincident();
    PatchArray patches;
    int count = 0;
    FindPatches(b.List(), nullptr, &patches, &count, 1);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        const Patch& p = patches[i];
        PatchGrid g;
        EvaluatePatchInto(p, &g);
        // Middle of side 1 (entry 3) against the spline segment between corners 1 and 2.
        ControlPoint *a = p.corners[0], *c2 = p.corners[1];
        ControlPoint* from = nullptr;
        ControlPoint* to = nullptr;
        for (ControlPoint* m = AttachChainHead(a); m && !from; m = m->attachNext) {
            if (m->next && m->next->Position() == c2->Position()) from = m, to = m->next;
            if (m->prev && m->prev->Position() == c2->Position()) from = m->prev, to = m;
        }
        ASSERT_NE(from, nullptr);
        Vec3 mid;
        EvalCubicSegment(from->Position(), from->In(), to->Out(), to->Position(), 0.5f, mid);
        ExpectNear(g.points[3], mid, 1e-4f);
        for (const Vec3& n : g.normals) EXPECT_NEAR(std::sqrt(DotProduct(n, n)), 1.0, 0.05);
    }
}

// Drawing steps a segment by forward differencing; eight steps meet the directly
// evaluated points at k/8.
TEST(PatchEval, ForwardDifferencingMatchesDirectEvaluation) {
    ModelBuilder b;
    auto pts = b.AddSpline({Vec3(0, 0, 0), Vec3(1, 2, 0.5f), Vec3(3, 1, -1), Vec3(4, 0, 0)});
    b.AttachCoincident();
    ControlPoint *a = pts[1], *bb = pts[2];
    ForwardDiffState st;
    ForwardDiffInit(st, bb->Position(), a->Position(), bb->Out(), a->In(), 8);
    for (int k = 0; k <= 8; ++k) {
        Vec3 direct;
        EvalCubicSegment(a->Position(), a->In(), bb->Out(), bb->Position(), 1.0f - k / 8.0f, direct);
        ExpectNear(st.value, direct, 1e-4f);
        ForwardDiffStep(st);
    }
}

}  // namespace

#include "model/patch/align_normals.h"
#include "model/patch/split_cubic.h"
#include "model/spline/spline_edit.h"
#include "testing/recording_seam.h"

namespace {

TEST(SplitCubic, HalvesAtTheMiddle) {
    Vec3 a(0, 0, 0), b(4, 0, 0), ta(3, 3, 0), tb(3, -3, 1);
    Vec3 a1, ta1, tb1, m1, m2, ta2, tb2, b2;
    SplitCubicSegment(a, ta, tb, b, a1, ta1, tb1, m1, m2, ta2, tb2, b2);
    ExpectNear(m1, (a + b) * 0.5f + (ta - tb) * 0.125f);
    ExpectNear(m2, m1);
    ExpectNear(ta1, ta * 0.5f);
    ExpectNear(tb2, tb * 0.5f);
    ExpectNear(tb1, ta2);  // one tangent at the middle, shared by both halves
    ExpectNear(a1, a);
    ExpectNear(b2, b);
}

// Patches found in whatever corner order get one orientation over the whole surface.
TEST(AlignNormals, OneSideOfTheSurfaceForEveryPatch) {
    RecordingSeam seam;
    ModelBuilder b;
    for (int row = 0; row < 4; ++row) {
        std::vector<Vec3> p;
        for (int col = 0; col < 4; ++col) p.push_back(Vec3(float(col), float(row), 0));
        if (row % 2) std::reverse(p.begin(), p.end());
        b.AddSpline(p);
    }
    for (int col = 0; col < 4; ++col) {
        std::vector<Vec3> p;
        for (int row = 0; row < 4; ++row) p.push_back(Vec3(float(col), float(row), 0));
        if (col == 2) std::reverse(p.begin(), p.end());
        b.AddSpline(p);
    }
    // A triangle in the corner as well.
    b.AddSpline({Vec3(3, 3, 0), Vec3(4, 4, 0)});
    b.AddSpline({Vec3(4, 4, 0), Vec3(3, 4, 0)});
    b.AddSpline({Vec3(3, 4, 0), Vec3(3, 3, 0)});
    b.AttachCoincident();
    PatchArray patches;
    int count = 0;
    FindPatches(b.List(), nullptr, &patches, &count, 1);
    ASSERT_EQ(count, 10);
    EXPECT_TRUE(AlignPatchOrientation(patches, nullptr));
    int up = 0, down = 0;
    for (int i = 0; i < count; ++i) {
        PatchGrid g;
        EvaluatePatchInto(patches[i], &g);
        (g.normals[4].z > 0 ? up : down)++;
    }
    EXPECT_TRUE(up == count || down == count) << up << " up, " << down << " down";
}

}  // namespace
