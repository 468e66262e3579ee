// The edge builder and the edge joiner, driven directly with positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "import_checks.h"
#include "foundation/util/memory_pool.h"
#include "model/io/mesh_import.h"
#include "model/io/model_import.h"
#include "model/segment/segment.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/timings.h"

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
        {"spokes on one line both ways from the centre, each face beside its spoke",
         [&](MeshImport& m) {
             for (int k = 1; k <= 70; ++k) {
                 const float x = k % 2 ? float(k) : -float(k);
                 ASSERT_EQ(m.AddImportQuad(Vec3(), Vec3(x, 0, 0), Vec3(x, 1, 0), Vec3(x, 1, 0)), 1);
             }
         }},
        {"polylines on one line both ways, some written toward the centre: ends leave in runs",
         [&](MeshImport& m) {
             for (int k = 1; k <= 90; ++k) {
                 const Vec3 tip(k % 3 ? float(k) : -float(k), 0, 0);
                 ASSERT_EQ(k % 4 ? m.AddImportEdge(Vec3(), tip) : m.AddImportEdge(tip, Vec3()), 1);
             }
         }},
        {"a hub of 200 edges and faces in five directions, at many lengths",
         [&](MeshImport& m) {
             std::mt19937 random(11);
             const Vec3 ways[] = {{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {3, 4, 12}, {-3, -4, -12}};
             for (int i = 0; i < 200; ++i) {
                 const Vec3 tip = ways[random() % 5] * float(1 + random() % 40);
                 if (i % 3) {
                     ASSERT_EQ(i % 2 ? m.AddImportEdge(Vec3(), tip) : m.AddImportEdge(tip, Vec3()), 1);
                 } else {
                     ASSERT_EQ(m.AddImportQuad(Vec3(), tip, tip + Vec3(0, 0, 1), tip + Vec3(0, 0, 1)), 1);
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

// Faces round one centre whose spokes lie on one line, as OBJ text: face k joins the
// centre, the point k units out along x (odd k to the right, even k to the left), and
// (sliver) the next point out on that side, or (beside) the point one unit above it. Every
// spoke on a side leaves the centre in one and the same direction.
std::string SpokesOnALine(int faces, bool sliver) {
    std::string text = "v 0 0 0\n";
    for (int k = 1; k <= faces + 2; ++k) {
        const int x = k % 2 ? k : -k;
        text += "v " + std::to_string(x) + " 0 0\n";
        if (!sliver) text += "v " + std::to_string(x) + " 1 0\n";
    }
    // The vertex of the point k out (1-based), and of the one above it.
    auto out = [&](int k) { return sliver ? k + 1 : 2 * k; };
    for (int k = 1; k <= faces; ++k) {
        const int third = sliver ? out(k + 2) : out(k) + 1;
        text += "f 1 " + std::to_string(out(k)) + " " + std::to_string(third) + "\n";
    }
    return text;
}

// The same faces as a DXF drawing of 3DFACEs (a triangle repeats its third corner).
std::string ObjAsDxf(const std::string& obj) {
    std::vector<std::string> vertices;
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (const std::string& line : SplitLines(obj)) {
        if (line.rfind("v ", 0) == 0) vertices.push_back(line.substr(2));
        if (line.rfind("f ", 0) != 0) continue;
        int corner[3];
        std::sscanf(line.c_str(), "f %d %d %d", &corner[0], &corner[1], &corner[2]);
        dxf += "0\n3DFACE\n8\n0\n";
        for (int k = 0; k < 4; ++k) {
            float x, y, z;
            std::sscanf(vertices[std::size_t(corner[std::min(k, 2)] - 1)].c_str(), "%f %f %f", &x, &y, &z);
            char group[96];
            std::snprintf(group, sizeof group, "%d\n%g\n%d\n%g\n%d\n%g\n", 10 + k, x, 20 + k, y, 30 + k, z);
            dxf += group;
        }
    }
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

// The memory limit raised for the length of a test: models of tens of thousands of faces
// do not fit under the program's default.
struct RaisedMemoryLimit {
    long long saved = GetMemoryLimit();
    RaisedMemoryLimit() { SetMemoryLimit(1LL << 40); }
    ~RaisedMemoryLimit() { SetMemoryLimit(saved); }
};

// The seconds of one import of a file.
double ImportSeconds(const std::string& file) {
    OwnedSplines model;
    return timings::Seconds([&] { EXPECT_EQ(ReadMeshFile(String(file.c_str()), &model.list), 1) << file; });
}

// Spokes on one line leave the centre alike, so every end there ties with all the others of
// its side: the joiner settled each tie by looking at every one, and 20,000 faces took 11 to
// 17 times as long as 5,000. Four times the faces now take about four times as long.
TEST(EdgeJoiner, SpokesOnOneLineJoinInTimeInStepWithTheirNumber) {
#ifdef _WIN32
    // The optimised build imports 5,000 faces in a few hundredths of a second, where the heap's
    // growth and a loaded machine's clock weigh more than the join: a strip, which costs the
    // same a face at every size, measures 4 to 6 times as long at four times the faces. The
    // sanitizers' build (natively) shows how the join grows.
    GTEST_SKIP() << "timed natively";
#endif
    RecordingSeam seam;
    RaisedMemoryLimit limit;
    TempDir dir;
    for (const char* format : {"obj", "dxf"}) {
        std::string files[2];
        for (int k = 0; k < 2; ++k) {
            files[k] = dir.File("spokes" + std::to_string(k) + "." + format);
            const std::string obj = SpokesOnALine(k ? 20000 : 5000, true);
            ASSERT_TRUE(WriteFileBytes(files[k], format[0] == 'o' ? obj : ObjAsDxf(obj)));
        }
        // Timed in turn and again while other tests running beside this one slowed one size
        // and not the other: a join that grows with the square never passes.
        const timings::InStep seconds = timings::TimedInStep([&] { return ImportSeconds(files[0]); },
                                                             [&] { return ImportSeconds(files[1]); }, 7);
        EXPECT_LT(seconds.large, 7 * seconds.small)
            << format << ": 5,000 faces " << seconds.small << " s, 20,000 faces " << seconds.large << " s";
    }
}

// A 64-bit FNV-1a digest of a text.
std::uint64_t Digest(const std::string& text) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// A large model of spokes on one line imports into one and the same model in every build:
// the joins across the centre, the corners and every position to the last bit.
TEST(EdgeJoiner, ALargeModelOfSpokesOnOneLineImportsAlikeInEveryBuild) {
    RecordingSeam seam;
    RaisedMemoryLimit limit;
    TempDir dir;
    const std::string file = dir.File("spokes.obj");
    ASSERT_TRUE(WriteFileBytes(file, SpokesOnALine(20000, false)));
    OwnedSplines model;
    ASSERT_EQ(ReadMeshFile(String(file.c_str()), &model.list), 1);
    ExpectSoundModel(model.list);
    std::map<std::string, int> shapes;
    for (const std::string& shape : SplineShapes(model.list)) ++shapes[shape];
    // Each spoke runs on through the centre into the one across it; the faces' other sides stay
    // single edges.
    EXPECT_EQ(shapes, (std::map<std::string, int>{{"open 2", 40000}, {"open 3", 10000}}));
    EXPECT_EQ(Digest(JoinedModelText(model.list)), 17869516742327688909ull);
}

// A seam whose user presses Escape at its `stopAt`-th question, counting them.
class EscapeAt : public RecordingSeam {
public:
    long asks = 0;
    long stopAt = LONG_MAX;
    bool AbortRequested() override { return ++asks >= stopAt; }
};

// Escape during the join ends it: the import fails as any stopped import does (message
// 43), the model the segment holds stays as it was, and what was joined goes.
TEST(EdgeJoiner, EscapeEndsALongJoinAndTheModelStaysAsItWas) {
    RaisedMemoryLimit limit;
    constexpr int kFaces = 20000;
    {
        // Adding a face asks before the face and before each of its four edges; then the join
        // asks, and stops.
        EscapeAt seam;
        MeshImport mesh;
        for (int k = 1; k <= kFaces; ++k) {
            const float x = k % 2 ? float(k) : -float(k);
            ASSERT_EQ(mesh.AddImportQuad(Vec3(), Vec3(x, 0, 0), Vec3(x, 1, 0), Vec3(x, 1, 0)), 1);
        }
        ASSERT_EQ(seam.asks, 5L * kFaces);
        seam.stopAt = seam.asks + 1;
        EXPECT_EQ(mesh.JoinImportedEdges(), 0);
        EXPECT_EQ(seam.asks, seam.stopAt) << "stopped at the join's first question";
    }
    EscapeAt seam;
    TempDir dir;
    const std::string square = dir.File("square.obj"), spokes = dir.File("spokes.obj");
    ASSERT_TRUE(WriteFileBytes(square, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"));
    ASSERT_TRUE(WriteFileBytes(spokes, SpokesOnALine(kFaces, false)));
    Segment segment;
    segment.SetModelRecord(NewEmptyModelRecord());
    ASSERT_EQ(ImportIntoSegment(&segment, String(square.c_str())), 1);
    SplineNode* const model = *segment.ModelSplines();
    SplineNode* const working = segment.workingSplines;
    const std::string modelText = JoinedModelText(model), workingText = JoinedModelText(working);
    const std::uint16_t flags = segment.flags;
    const std::int32_t highest = segment.highestNumber;

    // The OBJ reader asks before each triangle and each of its three edges: Escape comes at
    // the join's first question.
    seam.asks = 0;
    seam.stopAt = 4L * kFaces + 1;
    EXPECT_EQ(ImportIntoSegment(&segment, String(spokes.c_str())), 0);
    EXPECT_EQ(seam.asks, seam.stopAt);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleOpeningSegmentId});
    EXPECT_EQ(*segment.ModelSplines(), model);
    EXPECT_EQ(segment.workingSplines, working);
    EXPECT_EQ(JoinedModelText(*segment.ModelSplines()), modelText);
    EXPECT_EQ(JoinedModelText(segment.workingSplines), workingText);
    EXPECT_EQ(segment.flags, flags);
    EXPECT_EQ(segment.highestNumber, highest);

    // Without Escape the same file imports.
    seam.asks = 0;
    seam.stopAt = LONG_MAX;
    ASSERT_EQ(ImportIntoSegment(&segment, String(spokes.c_str())), 1);
    EXPECT_GT(seam.asks, 4L * kFaces) << "the join asks";
    EXPECT_EQ(SplineShapes(*segment.ModelSplines()).size(), 50000u);
}

}  // namespace
