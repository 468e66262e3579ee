#include "model/patch/patch_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "model/patch/patch_eval.h"
#include "model/patch/tests/model_builder.h"
#include "model/spline/spline_edit.h"
#include "testing/recording_seam.h"

namespace {

struct Found {
    PatchArray patches;
    int count = -1;
};

void Find(SplineNode* list, Found& f, ColorMapNode* colors = nullptr) {
    f.patches.Clear();
    ASSERT_EQ(FindPatches(list, colors, &f.patches, &f.count, 1), 1);
}

Vec3 V(float x, float y, float z = 0) { return Vec3(x, y, z); }

struct NetCase {
    const char* name;
    std::function<void(ModelBuilder&)> build;
    int patches;
    int threeSided;
};

class PatchFinderNets : public ::testing::TestWithParam<NetCase> {};

TEST_P(PatchFinderNets, FindsTheLoopsOfTheNet) {
    const NetCase& c = GetParam();
    ModelBuilder b;
    c.build(b);
    Found f;
    Find(b.List(), f);
    ASSERT_EQ(f.count, c.patches);
    int three = 0;
    for (int i = 0; i < f.count; ++i) {
        const Patch& p = f.patches[i];
        EXPECT_TRUE(p.flags & PATCH_CP_CORNERS);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(p.cornerPos[k], p.corners[k]->vectors);
        if (p.IsThreeSided()) {
            ++three;
            EXPECT_EQ(p.cornerIds[3], p.cornerIds[0]);
        }
    }
    EXPECT_EQ(three, c.threeSided);
}

const NetCase kNets[] = {
    {"Lattice3x3", [](ModelBuilder& b) { ModelBuilder::Lattice(b, 3); }, 4, 0},
    {"Lattice4x4", [](ModelBuilder& b) { ModelBuilder::Lattice(b, 4); }, 9, 0},
    {"Triangle",
     [](ModelBuilder& b) {
         b.AddSpline({V(0, 0), V(2, 0)});
         b.AddSpline({V(2, 0), V(0, 2)});
         b.AddSpline({V(0, 2), V(0, 0)});
         b.AttachCoincident();
     },
     1, 1},
    {"TriangleOfOneClosedSplineAndAnother",
     [](ModelBuilder& b) {
         b.AddSpline({V(0, 0), V(2, 0), V(0, 2)});
         b.AddSpline({V(0, 2), V(0, 0)});
         b.AttachCoincident();
     },
     1, 1},
    {"LoneClosedSplineOfThree", [](ModelBuilder& b) { b.AddSpline({V(0, 0), V(2, 0), V(0, 2)}, true), b.AttachCoincident(); }, 0, 0},
    {"LoneClosedSplineOfFour",
     [](ModelBuilder& b) { b.AddSpline({V(0, 0), V(2, 0), V(2, 2), V(0, 2)}, true), b.AttachCoincident(); }, 0, 0},
    {"TwoSplinesCrossingTwice",
     [](ModelBuilder& b) {
         b.AddSpline({V(-1, 1), V(0, 0), V(2, 0), V(3, 1)});
         b.AddSpline({V(-1, -1), V(0, 0), V(2, 0), V(3, -1)});
         b.AttachCoincident();
     },
     0, 0},
    {"LoopThatMissesItsStartByOneUlp",
     [](ModelBuilder& b) {
         b.AddSpline({V(0, 0), V(2, 0)});
         b.AddSpline({V(2, 0), V(0, 2)});
         b.AddSpline({V(0, 2), V(std::nextafter(0.0f, 1.0f), 0)});
         b.AttachCoincident();
     },
     0, 0},
    {"SquareWithDiagonalGivesTwoTrianglesNotAQuad",
     [](ModelBuilder& b) {
         b.AddSpline({V(0, 0), V(1, 0), V(1, 1), V(0, 1)}, true);
         b.AddSpline({V(0, 0), V(1, 1)});
         b.AttachCoincident();
     },
     2, 2},
    {"QuadOfFourSplines",
     [](ModelBuilder& b) {
         b.AddSpline({V(0, 0), V(1, 0)});
         b.AddSpline({V(1, 0), V(1, 1)});
         b.AddSpline({V(0, 1), V(1, 1)});
         b.AddSpline({V(0, 0), V(0, 1)});
         b.AttachCoincident();
     },
     1, 0},
    {"Empty", [](ModelBuilder&) {}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Nets, PatchFinderNets, ::testing::ValuesIn(kNets),
                         [](const ::testing::TestParamInfo<NetCase>& i) { return std::string(i.param.name); });

TEST(PatchFinder, CornerIdsAreTheNumbersOfTheChainHeads) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3);
    Found f;
    Find(b.List(), f);
    std::set<std::uint32_t> heads;
    ForEachListPoint(b.List(), [&](ControlPoint* cp) {
        if (!cp->attachPrev) heads.insert(cp->number);
    });
    for (int i = 0; i < f.count; ++i)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(f.patches[i].cornerIds[k], AttachChainHead(f.patches[i].corners[k])->number);
            EXPECT_TRUE(heads.count(f.patches[i].cornerIds[k]));
        }
}

// Each side's tangent references follow the direction rule, so the evaluated boundary
// passes through the corners and the side middles lie on the spline segments.
TEST(PatchFinder, SidesFollowTheDirectionRule) {
    ModelBuilder b;
    // A curved lattice, some splines running the other way, so the tangents differ.
    auto h = [](int x, int y) { return V(float(x), float(y), 0.3f * x * x - 0.2f * y * x + 0.1f * y); };
    for (int row = 0; row < 3; ++row)
        if (row == 1)
            b.AddSpline({h(2, row), h(1, row), h(0, row)});
        else
            b.AddSpline({h(0, row), h(1, row), h(2, row)});
    for (int col = 0; col < 3; ++col)
        if (col == 2)
            b.AddSpline({h(col, 2), h(col, 1), h(col, 0)});
        else
            b.AddSpline({h(col, 0), h(col, 1), h(col, 2)});
    b.AttachCoincident();
    Found f;
    Find(b.List(), f);
    ASSERT_EQ(f.count, 4);
    for (int i = 0; i < f.count; ++i) {
        PatchBoundary w = PatchBoundaryOf(f.patches[i]);
        // Side 1 runs corner 1 -> 2: its start tangent points from corner 1 towards corner 2.
        static const int kFrom[4] = {0, 1, 3, 0}, kTo[4] = {1, 2, 2, 3};
        for (int s = 0; s < 4; ++s) {
            Vec3 chord = w.p[kTo[s]] - w.p[kFrom[s]];
            EXPECT_GT(DotProduct(w.s[s], chord), 0) << "patch " << i << " side " << s + 1;
            EXPECT_GT(DotProduct(w.e[s], chord), 0) << "patch " << i << " side " << s + 1;
        }
    }
}

TEST(PatchFinder, TriangleAtAPoleTakesItsApexThereAndATangentOfTheThirdSpline) {
    ModelBuilder b;
    auto s1 = b.AddSpline({V(0, 0), V(2, 0)});
    auto s2 = b.AddSpline({V(2, 0), V(0, 2)});
    auto s3 = b.AddSpline({V(0, 2), V(0, 0)});
    auto s4 = b.AddSpline({V(-1, -1), V(0, 0), V(1, -2)});
    // The place at (0, 0): s1's point heads it, s4's follows, s3's end is the pole.
    AttachPoint(s1[0], s4[1]);
    AttachPoint(s1[0], s3[1]);
    AttachPoint(s1[1], s2[0]);
    AttachPoint(s2[1], s3[0]);
    std::int32_t n = 0;
    NumberControlPoints(b.List(), &n);
    UpdateSplines(b.List());
    Found f;
    Find(b.List(), f);
    ASSERT_EQ(f.count, 1);
    const Patch& p = f.patches[0];
    EXPECT_EQ(p.cornerPos[0][0], 0.0f);
    EXPECT_EQ(p.cornerPos[0][1], 0.0f);
    EXPECT_TRUE(p.IsThreeSided());
    // The pole's spline comes from (0, 2): stored corners apex, (0, 2), (2, 0).
    EXPECT_EQ(p.cornerPos[1][1], 2.0f);
    EXPECT_EQ(p.cornerPos[2][0], 2.0f);
    EXPECT_NE(p.sideStart[3], PatchZeroTangent);
    EXPECT_TRUE(p.sideStart[3] == s4[1]->inTangent || p.sideStart[3] == s4[1]->outTangent);
    EXPECT_EQ(p.sideStart[3], p.sideEnd[3]);
}

TEST(PatchFinder, TriangleWithoutPoleHasAZeroDegenerateSide) {
    ModelBuilder b;
    b.AddSpline({V(0, 0), V(2, 0)});
    b.AddSpline({V(2, 0), V(0, 2)});
    b.AddSpline({V(0, 2), V(0, 0)});
    b.AttachCoincident();
    Found f;
    Find(b.List(), f);
    ASSERT_EQ(f.count, 1);
    EXPECT_EQ(f.patches[0].sideStart[3], PatchZeroTangent);
    EXPECT_EQ(f.patches[0].sideEnd[3], PatchZeroTangent);
    EXPECT_FALSE(f.patches[0].flags & PATCH_SIDE4_DIR);
}

TEST(PatchFinder, CornerOneFlagTwoAndModeZero) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, 2);
    ForEachListPoint(b.List(), [](ControlPoint* cp) { cp->flags |= 0x02; });
    Found f;
    Find(b.List(), f);
    ASSERT_EQ(f.count, 1);
    EXPECT_TRUE(f.patches[0].flags & PATCH_USER_REVERSED);
    PatchArray positions;
    int count = 0;
    FindPatches(b.List(), nullptr, &positions, &count, 0);
    ASSERT_EQ(count, 1);
    EXPECT_FALSE(positions[0].flags & PATCH_CP_CORNERS);
    EXPECT_EQ(positions[0].corners[0], nullptr);
    EXPECT_NE(positions[0].cornerPos[0], nullptr);
}

// Colours are bound by corner ids, so they stay on their patches when a rebuild
// reorders the patch array.
TEST(PatchFinder, ColoursStayOnTheirPatchesThroughAReorderingRebuild) {
    ModelBuilder b;
    for (int row = 0; row < 3; ++row) b.AddSpline({V(0, row), V(1, row), V(2, row)});
    for (int col = 0; col < 3; ++col) b.AddSpline({V(col, 0), V(col, 1), V(col, 2)});
    b.AddSpline({V(10, 0), V(12, 0)});
    b.AddSpline({V(12, 0), V(10, 2)});
    b.AddSpline({V(10, 2), V(10, 0)});
    b.AttachCoincident();
    Found before;
    Find(b.List(), before);
    ASSERT_EQ(before.count, 5);
    ASSERT_TRUE(before.patches[0].IsThreeSided());  // triangles are found first
    auto entryOf = [](const Patch& p) {
        ColorMapEntry e{0, {}};
        for (int k = 0; k < 4; ++k) e.ids[k] = static_cast<std::int32_t>(p.cornerIds[k]);
        return e;
    };
    ColorMapNode red, green;
    red.rgb[0] = 1;
    green.rgb[1] = 1;
    red.next = &green;
    red.entries.push_back(entryOf(before.patches[4]));
    green.entries.push_back(entryOf(before.patches[0]));  // a three-sided entry: 4th id = 1st
    auto centreOf = [](const Patch& p) {
        Vec3 c;
        for (int k = 0; k < 4; ++k) c += Vec3(p.cornerPos[k][0], p.cornerPos[k][1], p.cornerPos[k][2]) * 0.25f;
        return c;
    };
    Vec3 redCentre = centreOf(before.patches[4]);
    Vec3 greenCentre = centreOf(before.patches[0]);

    // Move the first row to the end of the list: the quads come out in another order.
    SplineNode* first = b.List();
    b.List() = first->next;
    first->next = nullptr;
    *SplineListTail(&b.List()) = first;
    Found after;
    Find(b.List(), after, &red);
    ASSERT_EQ(after.count, 5);
    int coloured = 0;
    for (int i = 0; i < after.count; ++i) {
        const Patch& p = after.patches[i];
        Vec3 c = centreOf(p);
        if (c == redCentre) {
            EXPECT_NE(i, 4);
            EXPECT_EQ(p.color, red.rgb);
        } else if (c == greenCentre) {
            EXPECT_EQ(p.color, green.rgb);
        } else {
            EXPECT_EQ(p.color, nullptr);
            continue;
        }
        ++coloured;
        EXPECT_TRUE(p.flags & PATCH_PLAIN_COLOR);
    }
    EXPECT_EQ(coloured, 2);
    EXPECT_EQ(red.entries[0].flags & 1, 1);
    EXPECT_EQ(green.entries[0].flags & 1, 1);
}

TEST(PatchFinder, AReversedSplineLeavesTheSurfaceUnchanged) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3);
    ForEachListPoint(b.List(), [](ControlPoint* cp) { cp->vectors[2] = cp->vectors[0] * cp->vectors[1] * 0.25f; });
    UpdateSplines(b.List());
    auto surface = [&]() {
        Found f;
        Find(b.List(), f);
        std::multiset<std::tuple<int, int, int>> points;
        for (int i = 0; i < f.count; ++i) {
            PatchGrid grid;
            EvaluatePatchInto(f.patches[i], &grid);
            for (const Vec3& p : grid.points)
                points.insert({int(std::lround(p.x * 1e4)), int(std::lround(p.y * 1e4)), int(std::lround(p.z * 1e4))});
        }
        return points;
    };
    auto before = surface();
    ReverseSpline(b.List()->next);
    UpdateSplines(b.List());
    EXPECT_EQ(surface(), before);
}

}  // namespace

namespace {

// A full array ends the search in order with the patches accepted so far.
TEST(PatchFinder, AFullArrayStopsTheSearchInOrder) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, 4);
    PatchArray patches;
    patches.SetLimit(5);
    int count = 0;
    bool truncated = false;
    EXPECT_EQ(FindPatches(b.List(), nullptr, &patches, &count, 1, &truncated), 1);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(PatchArray().Limit(), 32767);
}

// Repeated point numbers (a model not yet numbered) still tell splines apart.
TEST(PatchFinder, RepeatedNumbersDoNotMergeSplines) {
    ModelBuilder b;
    auto s1 = b.AddSpline({V(0, 0), V(2, 0)});
    auto s2 = b.AddSpline({V(2, 0), V(0, 2)});
    auto s3 = b.AddSpline({V(0, 2), V(0, 0)});
    b.AttachCoincident();
    s1[0]->number = 1, s1[1]->number = 2, s2[0]->number = 2, s2[1]->number = 3, s3[0]->number = 3,
    s3[1]->number = 1;
    Found f;
    Find(b.List(), f);
    EXPECT_EQ(f.count, 1);
    // A closed spline of three points alone stays no patch, numbers repeated or not.
    ModelBuilder ring;
    auto r = ring.AddSpline({V(0, 0), V(2, 0), V(0, 2)}, true);
    r[0]->number = r[1]->number = 7;
    r[2]->number = 8;
    Find(ring.List(), f);
    EXPECT_EQ(f.count, 0);
}

}  // namespace

namespace {

// A spline Y -> P -> N whose P and N ride on two carrier splines as hooks closes a
// four-sided loop through the places of the carriers' starts: found by the hook pass.
TEST(PatchFinder, HookedQuad) {
    ModelBuilder b;
    auto a = b.AddSpline({V(0, 0), V(0, 4)});    // carrier of P
    auto bb = b.AddSpline({V(4, 0), V(4, 4)});   // carrier of N
    auto c = b.AddSpline({V(4, 0), V(4, -2)});
    auto d = b.AddSpline({V(4, -2), V(0, -2)});
    auto y = b.AddSpline({V(0, -2)});
    ControlPoint* p = NewHookControlPoint();
    ControlPoint* n = NewHookControlPoint();
    for (ControlPoint* h : {p, n}) {
        h->flags = CP_HOOK | CP_SMOOTH;
        h->magnitudeIn = h->magnitudeOut = 1;
        SetHookParameter(h, 0.5f);
    }
    y[0]->next = p, p->prev = y[0], p->next = n, n->prev = p;
    InsertHookByParameter(a[0], p);
    InsertHookByParameter(bb[0], n);
    AttachPoint(bb[0], c[0]);
    AttachPoint(c[1], d[0]);
    AttachPoint(d[1], y[0]);
    std::int32_t num = 0;
    NumberControlPoints(b.List(), &num);
    UpdateSplines(b.List());
    ASSERT_EQ(p->Position(), V(0, 2));
    Found f;
    Find(b.List(), f);
    ASSERT_EQ(f.count, 1);
    const Patch& patch = f.patches[0];
    EXPECT_EQ(patch.corners[0], p);
    EXPECT_EQ(patch.corners[1], n);
    EXPECT_EQ(patch.cornerIds[0], p->number);  // a hook corner gives its own number
    EXPECT_EQ(patch.cornerIds[1], n->number);
    // Side 1 runs along the hook spline P -> N with that segment's own tangents.
    EXPECT_EQ(patch.sideStart[0], p->inTangent);
    EXPECT_EQ(patch.sideEnd[0], n->outTangent);
    EXPECT_TRUE(patch.flags & PATCH_SIDE1_DIR);
    PatchGrid grid;
    EvaluatePatchInto(patch, &grid);
    EXPECT_EQ(grid.points[0], p->Position());
    EXPECT_EQ(grid.points[6], n->Position());
    for (const Vec3& q : grid.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}

// ---- Bounded search ----------------------------------------------------------------------

// A sphere turned about the y axis: meridians from pole to pole through `rings` closed rings.
void Lathe(ModelBuilder& b, int meridians, int rings) {
    auto at = [&](int i, int j) {
        const float t = 3.14159265f * i / (rings + 1), a = 6.2831853f * j / meridians;
        return V(std::sin(t) * std::cos(a), -std::cos(t), std::sin(t) * std::sin(a));
    };
    for (int j = 0; j < meridians; ++j) {
        std::vector<Vec3> p{V(0, -1, 0)};
        for (int i = 1; i <= rings; ++i) p.push_back(at(i, j));
        p.push_back(V(0, 1, 0));
        b.AddSpline(p);
    }
    for (int i = 1; i <= rings; ++i) {
        std::vector<Vec3> p;
        for (int j = 0; j < meridians; ++j) p.push_back(at(i, j));
        b.AddSpline(p, true);
    }
    b.AttachCoincident();
}

// n points round the unit circle in the y = 0 plane.
std::vector<Vec3> Rim(int n) {
    std::vector<Vec3> rim;
    for (int j = 0; j < n; ++j) {
        const float a = 6.2831853f * j / n;
        rim.push_back(V(std::cos(a), 0, std::sin(a)));
    }
    return rim;
}

// A cone closed by a flat base: meridians from the tip through each rim point to the base's
// centre, and the rim. Tip and centre are fans whose every rim point neighbours both.
void ClosedCone(ModelBuilder& b, int n) {
    const std::vector<Vec3> rim = Rim(n);
    for (const Vec3& r : rim) b.AddSpline({V(0, 1, 0), r, V(0, 0, 0)});
    b.AddSpline(rim, true);
    b.AttachCoincident();
}

// A cone whose base is the rim's polygon cut into triangles from its first rim point.
void PolygonCone(ModelBuilder& b, int n) {
    const std::vector<Vec3> rim = Rim(n);
    for (const Vec3& r : rim) b.AddSpline({V(0, 1, 0), r});
    b.AddSpline(rim, true);
    for (int j = 2; j + 1 < n; ++j) b.AddSpline({rim[0], rim[j]});
    b.AttachCoincident();
}

// A lattice with rows and columns left out, some closed rows, diagonals (triangles) and
// splines laid twice over a side, as a seed chooses.
void RandomNet(ModelBuilder& b, int seed) {
    std::mt19937 rng(seed);
    const int n = 4 + seed % 5;
    for (int row = 0; row < n; ++row) {
        if (rng() % 7 == 0) continue;
        std::vector<Vec3> p;
        for (int col = 0; col < n; ++col) p.push_back(V(col, row));
        b.AddSpline(p, rng() % 9 == 0);
    }
    for (int col = 0; col < n; ++col) {
        if (rng() % 7 == 0) continue;
        std::vector<Vec3> p;
        for (int row = 0; row < n; ++row) p.push_back(V(col, row));
        b.AddSpline(p);
    }
    const int diagonals = static_cast<int>(rng() % (n * 2));
    for (int d = 0; d < diagonals; ++d) {
        const int x = static_cast<int>(rng() % (n - 1)), y = static_cast<int>(rng() % (n - 1));
        if (rng() % 2)
            b.AddSpline({V(x, y), V(x + 1, y + 1)});
        else
            b.AddSpline({V(x + 1, y), V(x, y + 1)});
    }
    const int twice = static_cast<int>(rng() % 3);
    for (int d = 0; d < twice; ++d) {
        const int x = static_cast<int>(rng() % (n - 1)), y = static_cast<int>(rng() % n);
        b.AddSpline({V(x, y), V(x + 1, y)});
    }
    b.AttachCoincident();
}

// Everything the search gives, in order: flags, corner ids, corner points and where each
// side's tangents are (point number and element of its vector block), hashed (FNV-1a).
std::uint64_t ResultHash(SplineNode* list, int* count) {
    std::map<const float*, std::string> names;
    ForEachListPoint(list, [&](ControlPoint* cp) {
        const int n = (cp->flags & CP_HOOK) ? 22 : 9;
        for (int i = 0; i < n; ++i) names[cp->vectors + i] = std::to_string(cp->number) + "." + std::to_string(i);
    });
    auto where = [&](const float* p) -> std::string {
        if (p == PatchZeroTangent) return "Z";
        auto at = names.find(p);
        return at == names.end() ? "?" : at->second;
    };
    Found f;
    Find(list, f);
    *count = f.count;
    std::ostringstream o;
    o << "count " << f.count << "\n";
    for (int i = 0; i < f.count; ++i) {
        const Patch& p = f.patches[i];
        o << p.flags;
        for (int k = 0; k < 4; ++k) o << " " << p.cornerIds[k];
        for (int k = 0; k < 4; ++k) o << " c" << (p.corners[k] ? p.corners[k]->number : 0);
        for (int k = 0; k < 4; ++k) o << " " << where(p.sideStart[k]) << "/" << where(p.sideEnd[k]);
        o << "\n";
    }
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : o.str()) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

struct KeptCase {
    const char* name;
    std::function<void(ModelBuilder&)> build;
    int patches;
    std::uint64_t hash;  // of the results of the walk that followed every chain whole
};

class BoundedSearch : public ::testing::TestWithParam<KeptCase> {};

// The walk passes over large chains that can close no loop; on these nets it finds what the
// walk that follows every chain whole found, patch for patch, in the same order.
TEST_P(BoundedSearch, KeepsEveryResultOfTheWholeWalk) {
    ModelBuilder b;
    GetParam().build(b);
    int count = 0;
    const std::uint64_t hash = ResultHash(b.List(), &count);
    EXPECT_EQ(count, GetParam().patches);
    EXPECT_EQ(hash, GetParam().hash);
}

const KeptCase kKept[] = {
    {"LatheWithPolesOf16", [](ModelBuilder& b) { Lathe(b, 16, 3); }, 64, 0xf2038602189febdcull},
    {"LatheWithPolesOf40", [](ModelBuilder& b) { Lathe(b, 40, 6); }, 280, 0xa4bd9deef3cb254aull},
    {"LatheWithPolesOf256", [](ModelBuilder& b) { Lathe(b, 256, 3); }, 1024, 0xfca4ee3de163e2b1ull},
    {"LatheWithPolesOf30", [](ModelBuilder& b) { Lathe(b, 30, 2); }, 90, 0x7686ae67b146726cull},
    // Two fans whose rims are one: a bipyramid (a lathe of one ring), a closed cone, and a cone
    // whose base is cut from one rim point.
    {"Bipyramid40", [](ModelBuilder& b) { Lathe(b, 40, 1); }, 100, 11260463589135410652ull},
    {"ClosedCone301", [](ModelBuilder& b) { ClosedCone(b, 301); }, 752, 6584342132055070866ull},
    {"PolygonCone40", [](ModelBuilder& b) { PolygonCone(b, 40); }, 115, 629011396811023547ull},
    {"PolygonCone301", [](ModelBuilder& b) { PolygonCone(b, 301); }, 898, 4101196412531267183ull},
    {"RandomNet17", [](ModelBuilder& b) { RandomNet(b, 17); }, 14, 0x9a6e3dc7b2d847e2ull},
    {"RandomNet64", [](ModelBuilder& b) { RandomNet(b, 64); }, 34, 0xd6dff6efbce811e6ull},
    {"RandomNet133", [](ModelBuilder& b) { RandomNet(b, 133); }, 17, 0x2d8ae210dd78a15dull},
    // Damaged, but small enough for the whole walk: a chain of 30 welded neighbours
    // standing on a lattice point, the same closed, 30 splines between two lattice points,
    // and 30 splines sharing both ends through middles of their own.
    {"ChainOnALattice",
     [](ModelBuilder& b) {
         std::vector<Vec3> p(30, V(1, 1));
         p.push_back(V(1, 2));
         p.insert(p.begin(), V(0, 1));
         b.AddSpline(p);
         ModelBuilder::Lattice(b, 4);
     },
     12, 0xb8b102862a836142ull},
    {"ClosedChainOnALattice",
     [](ModelBuilder& b) {
         b.AddSpline(std::vector<Vec3>(30, V(2, 2)), true);
         ModelBuilder::Lattice(b, 4);
     },
     13, 0xe92b4d798d7d74d0ull},
    {"BundleOnALattice",
     [](ModelBuilder& b) {
         for (int i = 0; i < 30; ++i) b.AddSpline({V(1, 1), V(2, 2)});
         ModelBuilder::Lattice(b, 4);
     },
     10, 0x2159f8cb59bc4718ull},
    {"BundleWithMiddles",
     [](ModelBuilder& b) {
         for (int i = 0; i < 30; ++i) b.AddSpline({V(0, 0, 5), V(float(i), 1, 5), V(0, 2, 5)});
         for (int i = 0; i + 1 < 30; i += 3) b.AddSpline({V(float(i), 1, 5), V(float(i + 1), 1, 5)});
         ModelBuilder::Lattice(b, 3);
     },
     39, 0x27e0433bc79e7ad7ull},
};

INSTANTIATE_TEST_SUITE_P(Nets, BoundedSearch, ::testing::ValuesIn(kKept),
                         [](const ::testing::TestParamInfo<KeptCase>& i) { return std::string(i.param.name); });

// Damaged attach structures a file may carry: one spline whose points are all welded into
// one chain, each also its neighbour's; many splines sharing both end points; and many
// splines sharing every point. Beside them a sound 3 x 3 lattice.
struct DamagedCase {
    const char* name;
    int size;
    void (*build)(ModelBuilder&, int);
};

void WeldedChain(ModelBuilder& b, int n) { b.AddSpline(std::vector<Vec3>(n, V(9, 9))); }
void SharedEnds(ModelBuilder& b, int n) {
    for (int i = 0; i < n; ++i) b.AddSpline({V(9, 0), V(9, 3)});
}
void SharedPoints(ModelBuilder& b, int n) {
    for (int i = 0; i < n; ++i) b.AddSpline({V(9, 0), V(9, 1), V(9, 2)});
}

class DamagedAttachStructures : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedAttachStructures, AreSearchedInWellUnderASecondAndTheSoundPartKeepsItsPatches) {
    ModelBuilder b;
    GetParam().build(b, GetParam().size);
    ModelBuilder::Lattice(b, 3);  // welds the damaged part's coincident points too
    Found f;
    const std::clock_t start = std::clock();
    Find(b.List(), f);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_LT(seconds, 0.5);
    ASSERT_EQ(f.count, 4);
    for (int i = 0; i < f.count; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_LE(f.patches[i].cornerPos[k][0], 2.0f);
}

const DamagedCase kDamaged[] = {
    {"WeldedChain60", 60, WeldedChain},   {"WeldedChain240", 240, WeldedChain},
    {"WeldedChain1000", 1000, WeldedChain}, {"SharedEnds60", 60, SharedEnds},
    {"SharedEnds240", 240, SharedEnds},     {"SharedEnds1000", 1000, SharedEnds},
    {"SharedPoints60", 60, SharedPoints},   {"SharedPoints240", 240, SharedPoints},
};

INSTANTIATE_TEST_SUITE_P(Shapes, DamagedAttachStructures, ::testing::ValuesIn(kDamaged),
                         [](const ::testing::TestParamInfo<DamagedCase>& i) { return std::string(i.param.name); });

// Two fans whose rims are one, of 1,000 rim points: each rim point starts loops through both
// centres, and the search once walked every spoke of a centre for each (some ten seconds).
struct RimCase {
    const char* name;
    void (*build)(ModelBuilder&, int);
    int patches;
};

class FansSharingARim : public ::testing::TestWithParam<RimCase> {};

TEST_P(FansSharingARim, AreSearchedInWellUnderTwoSeconds) {
    ModelBuilder b;
    GetParam().build(b, 1000);
    Found f;
    const std::clock_t start = std::clock();
    Find(b.List(), f);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_LT(seconds, 2.0);  // a finder that walks every spoke for every start takes 3 s and more
    EXPECT_EQ(f.count, GetParam().patches);
}

const RimCase kRims[] = {
    {"Bipyramid", [](ModelBuilder& b, int n) { Lathe(b, n, 1); }, 2500},
    {"ClosedCone", ClosedCone, 2500},
    {"PolygonCone", PolygonCone, 2995},
};

INSTANTIATE_TEST_SUITE_P(Shapes, FansSharingARim, ::testing::ValuesIn(kRims),
                         [](const ::testing::TestParamInfo<RimCase>& i) {
                             return std::string(i.param.name);
                         });

// Escape ends a long search with what it found; the caller learns it was stopped.
TEST(PatchFinder, EscapeStopsALongSearch) {
    RecordingSeam seam;
    ModelBuilder b;
    ModelBuilder::Lattice(b, 150);
    seam.abort = true;
    Found f;
    bool stopped = false;
    ASSERT_EQ(FindPatches(b.List(), nullptr, &f.patches, &f.count, 1, nullptr, &stopped), 1);
    EXPECT_TRUE(stopped);
    EXPECT_LT(f.count, 149 * 149);
    seam.abort = false;
    Found all;
    ASSERT_EQ(FindPatches(b.List(), nullptr, &all.patches, &all.count, 1, nullptr, &stopped), 1);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(all.count, 149 * 149);
}

}  // namespace
