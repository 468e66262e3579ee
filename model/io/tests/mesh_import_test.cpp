// The edge builder and the edge joiner, driven directly with positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "import_checks.h"
#include "model/io/mesh_import.h"
#include "testing/recording_seam.h"

namespace {

// Adds a polyline's edges, joins, and hands over the list.
SplineNode* ImportPolyline(const std::vector<Vec3>& v, bool closed) {
    MeshImport mesh;
    for (std::size_t i = 1; i < v.size(); ++i) EXPECT_EQ(mesh.AddImportEdge(v[i - 1], v[i]), 1);
    if (closed) {
        EXPECT_EQ(mesh.AddImportEdge(v.back(), v.front()), 1);
    }
    EXPECT_EQ(mesh.JoinImportedEdges(), 1);
    return mesh.Release();
}

std::vector<ControlPoint*> PointsOf(SplineNode* node) {
    std::vector<ControlPoint*> points;
    for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) points.push_back(cp);
    return points;
}

TEST(EdgeJoiner, StraightRunsStaySmoothAndRightAnglesBecomeCorners) {
    RecordingSeam seam;
    OwnedSplines straight;
    straight.list = ImportPolyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, false);
    ASSERT_EQ(SplineShapes(straight.list), std::vector<std::string>{"open 4"});
    for (ControlPoint* cp : PointsOf(straight.list)) EXPECT_TRUE(cp->flags & CP_SMOOTH);
    ExpectSoundModel(straight.list);

    OwnedSplines bent;
    bent.list = ImportPolyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
    ASSERT_EQ(SplineShapes(bent.list), std::vector<std::string>{"open 3"});
    std::vector<ControlPoint*> p = PointsOf(bent.list);
    EXPECT_FALSE(p[1]->flags & CP_SMOOTH) << "the right-angle joint is a corner";
    // A gentle bend (dot product -0.94) stays smooth.
    OwnedSplines gentle;
    gentle.list = ImportPolyline({{0, 0, 0}, {1, 0, 0}, {2, 0.35f, 0}}, false);
    EXPECT_TRUE(PointsOf(gentle.list)[1]->flags & CP_SMOOTH);
}

TEST(EdgeJoiner, ClosedSquareBecomesOneClosedSplineWithFourCorners) {
    RecordingSeam seam;
    OwnedSplines square;
    square.list = ImportPolyline({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true);
    ASSERT_EQ(SplineShapes(square.list), std::vector<std::string>{"closed 4"});
    for (ControlPoint* cp : PointsOf(square.list)) EXPECT_FALSE(cp->flags & CP_SMOOTH);
    for (ControlPoint* cp : PointsOf(square.list)) EXPECT_EQ(cp->attachNext, nullptr);
    ExpectSoundModel(square.list);
    EXPECT_EQ(CountPatches(square.list), 0) << "a loop on one spline is no patch";

    // The same square as a face: its edges are not joined round its corners, so it
    // stays four splines and makes a patch.
    MeshImport mesh;
    ASSERT_EQ(mesh.AddImportQuad(Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 2, 0), Vec3(0, 2, 0)), 1);
    ASSERT_EQ(mesh.JoinImportedEdges(), 1);
    OwnedSplines face;
    face.list = mesh.Release();
    EXPECT_EQ(SplineShapes(face.list), std::vector<std::string>(4, "open 2"));
    ExpectSoundModel(face.list);
    EXPECT_EQ(CountPatches(face.list), 1);
}

TEST(EdgeBuilder, SharedAndRepeatedEdgesAreAddedOnceAndZeroLengthEdgesNotAtAll) {
    RecordingSeam seam;
    MeshImport mesh;
    Vec3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0), e(2, 0, 0), f(2, 1, 0);
    ASSERT_EQ(mesh.AddImportQuad(a, b, c, d), 1);
    EXPECT_EQ(mesh.SplineCount(), 4u);
    ASSERT_EQ(mesh.AddImportQuad(b, e, f, c), 1);  // shares b-c
    EXPECT_EQ(mesh.SplineCount(), 7u);
    ASSERT_EQ(mesh.AddImportEdge(c, b), 1);  // the shared edge backwards
    ASSERT_EQ(mesh.AddImportQuad(a, b, d, d), 1);  // triangle: d-d adds nothing, b-d is new
    EXPECT_EQ(mesh.SplineCount(), 8u);
    // -0 and +0 are one place.
    EXPECT_EQ(mesh.FindImportPointAt(Vec3(-0.0f, 0, -0.0f)), mesh.FindImportPointAt(a));
    EXPECT_NE(mesh.FindImportPointAt(a), nullptr);
    EXPECT_EQ(mesh.FindImportPointAt(Vec3(0.5f, 0, 0)), nullptr);
}

TEST(EdgeJoiner, LongPolylinesJoinInAnyEdgeOrder) {
    RecordingSeam seam;
    constexpr int kPoints = 4000;
    for (bool backwards : {false, true}) {
        MeshImport mesh;
        for (int k = 1; k < kPoints; ++k) {
            int i = backwards ? kPoints - k : k;
            ASSERT_EQ(mesh.AddImportEdge(Vec3(float(i - 1), float(i % 2), 0), Vec3(float(i), float((i + 1) % 2), 0)), 1);
        }
        ASSERT_EQ(mesh.JoinImportedEdges(), 1);
        OwnedSplines zigzag;
        zigzag.list = mesh.Release();
        EXPECT_EQ(SplineShapes(zigzag.list), std::vector<std::string>{"open " + std::to_string(kPoints)});
    }
}

TEST(EdgeJoiner, ScalesTheLongestAxisTo300) {
    RecordingSeam seam;
    struct Case {
        float width;
        float factor;
    };
    for (Case c : {Case{10, 30}, Case{3000, 0.1f}, Case{300, 1}}) {
        OwnedSplines line;
        line.list = ImportPolyline({{0, 0, 0}, {c.width, 0, 0}, {c.width, c.width / 2, 0}}, false);
        EXPECT_NEAR(LargestExtent(line.list), 300.0f, 1e-3f) << c.width;
        EXPECT_NEAR(line.list->first->next->vectors[0], c.width * c.factor, 1e-3f) << c.width;
    }
}

TEST(EdgeJoiner, PlacesThatScalingPutsOnOnePositionAreOnePlace) {
    RecordingSeam seam;
    // Two squares whose shared side was written twice, the second time one float step
    // lower at the top (359.99997 against 360); a sliver edge joins the two top corners.
    // Scaled from 390 units high to 300 the two corners are one position.
    const float below = std::nextafter(360.0f, 0.0f);
    const Vec3 a(0, -30, 0), b(100, -30, 0), c(100, 360, 0), d(0, 360, 0);
    const Vec3 e(200, -30, 0), f(200, below, 0), g(100, below, 0);
    MeshImport mesh;
    ASSERT_EQ(mesh.AddImportQuad(a, b, c, d), 1);
    ASSERT_EQ(mesh.AddImportQuad(b, e, f, g), 1);
    ASSERT_EQ(mesh.AddImportEdge(c, g), 1);
    EXPECT_EQ(mesh.SplineCount(), 9u) << "as read, the two corners are two places";
    ASSERT_EQ(mesh.JoinImportedEdges(), 1);
    OwnedSplines merged;
    merged.list = mesh.Release();
    ExpectSoundModel(merged.list);
    // The shared side once, the sliver gone, the top and bottom rows run straight through.
    EXPECT_EQ(SplineShapes(merged.list), (std::vector<std::string>{"open 2", "open 2", "open 2", "open 3", "open 3"}));
    EXPECT_EQ(CountPatches(merged.list), 2);

    // Where the scale keeps them apart (720 units wide: 150 and 149.999985) they stay two
    // places, as the model holds two positions: the tops of the shared side do not join.
    MeshImport apart;
    const Vec3 farE(720, -30, 0), farF(720, below, 0);
    ASSERT_EQ(apart.AddImportQuad(a, b, c, d), 1);
    ASSERT_EQ(apart.AddImportQuad(b, farE, farF, g), 1);
    ASSERT_EQ(apart.JoinImportedEdges(), 1);
    OwnedSplines kept;
    kept.list = apart.Release();
    ExpectSoundModel(kept.list);
    EXPECT_EQ(SplineShapes(kept.list), (std::vector<std::string>{"open 2", "open 2", "open 2", "open 2", "open 2",
                                                                "open 2", "open 3"}));
}

TEST(EdgeJoiner, FailsCleanlyOnNothingNonFiniteOrAStop) {
    RecordingSeam seam;
    MeshImport empty;
    EXPECT_EQ(empty.JoinImportedEdges(), 0);
    EXPECT_EQ(empty.Release(), nullptr);

    MeshImport onlyZero;
    EXPECT_EQ(onlyZero.AddImportEdge(Vec3(1, 1, 1), Vec3(1, 1, 1)), 1);
    EXPECT_EQ(onlyZero.JoinImportedEdges(), 0) << "all points at one place make no model";

    MeshImport notFinite;
    EXPECT_EQ(notFinite.AddImportEdge(Vec3(0, 0, 0), Vec3(1e30f * 1e30f, 0, 0)), 0);

    // Coordinates so large relative to the extent that scaling overflows.
    MeshImport overflow;
    EXPECT_EQ(overflow.AddImportEdge(Vec3(0, 3e38f, 0), Vec3(1e-30f, 3e38f, 0)), 1);
    EXPECT_EQ(overflow.JoinImportedEdges(), 0);

    MeshImport stopped;
    EXPECT_EQ(stopped.AddImportEdge(Vec3(0, 0, 0), Vec3(1, 0, 0)), 1);
    seam.abort = true;
    EXPECT_EQ(stopped.AddImportEdge(Vec3(1, 0, 0), Vec3(2, 0, 0)), 0);
    EXPECT_EQ(stopped.AddImportQuad(Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(2, 1, 0), Vec3(1, 1, 0)), 0);
    EXPECT_EQ(stopped.SplineCount(), 1u);
}

TEST(EdgeJoiner, PointsOfOneEdgeNetShareChainsAndNumbersAreUnique) {
    RecordingSeam seam;
    // A star of four edges from the origin plus a polyline ring: chains of three and more.
    MeshImport mesh;
    Vec3 o(0, 0, 0), n(0, 1, 0), e(1, 0, 0), s(0, -1, 0), w(-1, 0, 0);
    for (const Vec3& tip : {n, e, s, w}) ASSERT_EQ(mesh.AddImportEdge(o, tip), 1);
    const Vec3 ring[] = {n, e, s, w, n};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(mesh.AddImportEdge(ring[i], ring[i + 1]), 1);
    ASSERT_EQ(mesh.JoinImportedEdges(), 1);
    OwnedSplines star;
    star.list = mesh.Release();
    ExpectSoundModel(star.list);
    // Two straight crossing splines through the centre and the diamond around them.
    EXPECT_EQ(SplineShapes(star.list), (std::vector<std::string>{"closed 4", "open 3", "open 3"}));
    EXPECT_EQ(CountPatches(star.list), 4);
}

// Everything the joiner decides, as text: each spline's points with their flags, their
// positions and tangents as exact hexadecimal floats, and their neighbours along the spline
// and in the attach chain (by their place in the list).
std::string JoinedModelText(SplineNode* list) {
    std::map<const ControlPoint*, int> index;
    ForEachListPoint(list, [&](ControlPoint* cp) { index.emplace(cp, int(index.size())); });
    auto name = [&](const ControlPoint* cp) { return cp ? std::to_string(index.at(cp)) : std::string("-"); };
    std::string text;
    for (SplineNode* node = list; node; node = node->next) {
        text += "spline\n";
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            char numbers[64];
            text += name(cp) + " " + std::to_string(cp->flags);
            for (int k = 0; k < 9; ++k) {
                std::snprintf(numbers, sizeof numbers, " %a", double(cp->vectors[k]));
                text += numbers;
            }
            text += " " + name(cp->prev) + " " + name(cp->next) + " " + name(cp->attachPrev) + " " +
                    name(cp->attachNext) + "\n";
        }
    }
    return text;
}

// The joiner indexes the ends at places where many points meet (a fan's centre) so as not
// to walk the whole chain there for every end; the index must pick exactly the end the walk
// picks, ties between ends that leave alike included (settled by their order in the chain).
TEST(EdgeJoiner, CrowdedPlacesJoinExactlyAsTheChainWalkJoinsThem) {
    RecordingSeam seam;
    constexpr double kPi = 3.14159265358979323846;
    auto ring = [&](int n, double radius, double z, int i) {
        const double angle = 2 * kPi * i / n;
        return Vec3(float(radius * std::cos(angle)), float(radius * std::sin(angle)), float(z));
    };
    struct Case {
        const char* name;
        std::function<void(MeshImport&)> add;
    };
    const Case cases[] = {
        {"a disc of 64 triangles, each written from the centre",
         [&](MeshImport& m) {
             for (int i = 0; i < 64; ++i)
                 ASSERT_EQ(m.AddImportQuad(Vec3(), ring(64, 100, 0, i + 1), ring(64, 100, 0, i),
                                           ring(64, 100, 0, i)),
                           1);
         }},
        {"a disc of 63 triangles, wound the other way",
         [&](MeshImport& m) {
             for (int i = 0; i < 63; ++i)
                 ASSERT_EQ(m.AddImportQuad(Vec3(), ring(63, 100, 0, i), ring(63, 100, 0, i + 1),
                                           ring(63, 100, 0, i + 1)),
                           1);
         }},
        {"the tip of a cone of 50 triangles",
         [&](MeshImport& m) {
             for (int i = 0; i < 50; ++i)
                 ASSERT_EQ(m.AddImportQuad(Vec3(0, 0, 70), ring(50, 100, 0, i + 1), ring(50, 100, 0, i),
                                           ring(50, 100, 0, i)),
                           1);
         }},
        {"polylines along six rays, six edges on each ray: ends that leave exactly alike",
         [&](MeshImport& m) {
             const Vec3 rays[] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}};
             for (int k = 1; k <= 6; ++k)
                 for (int r = 0; r < 6; ++r) {
                     const Vec3 tip = rays[(r + k) % 6] * float(k * 10);
                     ASSERT_EQ(k % 2 ? m.AddImportEdge(Vec3(), tip) : m.AddImportEdge(tip, Vec3()), 1);
                 }
         }},
        {"a hub of 150 edges and triangles in random directions, some repeated",
         [&](MeshImport& m) {
             std::mt19937 random(87);
             std::uniform_real_distribution<float> unit(-1, 1);
             std::vector<Vec3> tips;
             for (int i = 0; i < 150; ++i) {
                 Vec3 tip = i % 5 == 4 ? tips[std::size_t(i / 3)] * 2.0f
                                       : Vec3(unit(random), unit(random), unit(random)) * 50.0f;
                 tips.push_back(tip);
                 if (i % 3 == 0) {
                     ASSERT_EQ(m.AddImportEdge(Vec3(), tip), 1);
                 } else {
                     const Vec3 side = tips[std::size_t(i - 1)];
                     ASSERT_EQ(m.AddImportQuad(Vec3(), tip, side, side), 1);
                 }
             }
         }},
        {"a strip of 40 triangles",
         [&](MeshImport& m) {
             for (int i = 0; i < 20; ++i) {
                 const Vec3 a(float(i), 0, 0), b(float(i), 1, 0), c(float(i + 1), 0, 0),
                     d(float(i + 1), 1, 0);
                 ASSERT_EQ(m.AddImportQuad(a, c, b, b), 1);
                 ASSERT_EQ(m.AddImportQuad(b, c, d, d), 1);
             }
         }},
    };
    struct Restore {
        ~Restore() { MeshImport::SetCrowdedPlaceForTests(0); }
    } restore;
    for (const Case& c : cases) {
        std::string joined[2];
        for (int indexed = 0; indexed < 2; ++indexed) {
            // Indexed: every place where two points meet; else none.
            MeshImport::SetCrowdedPlaceForTests(indexed ? 2 : SIZE_MAX);
            MeshImport mesh;
            c.add(mesh);
            ASSERT_EQ(mesh.JoinImportedEdges(), 1) << c.name;
            OwnedSplines model;
            model.list = mesh.Release();
            ExpectSoundModel(model.list);
            joined[indexed] = JoinedModelText(model.list);
        }
        EXPECT_EQ(joined[1], joined[0]) << c.name;
    }
}

}  // namespace
