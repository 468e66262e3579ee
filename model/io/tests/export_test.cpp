// Model exports: names, exact text, independent readers, failures that keep the old file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <new>
#include <set>
#include <sstream>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "model/io/ctm_export.h"
#include "model/io/dxf_export.h"
#include "model/io/export_file.h"
#include "model/io/export_switches.h"
#include "model/io/material_maps.h"
#include "model/io/mot_export.h"
#include "model/io/obj_export.h"
#include "model/io/patch_net.h"
#include "model/io/qtm_export.h"
#include "model/io/qtms_import.h"
#include "model/io/rib_export.h"
#include "model/io/tests/export_checks.h"
#include "model/io/vertex_table.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "materials/parameters.h"
#include "model/patch/color_map.h"
#include "model/io/tests/import_checks.h"
#include "testing/japanese_names.h"
#include "foundation/util/host_files.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/segment_file.h"
#include "testing/pool_refusals.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

String S(const std::string& s) { return String(s.c_str()); }
std::string Data(const std::string& name) { return std::string(KX_TEST_DATA) + "/" + name; }

// The segment's first patch, given a plain red colour.
Patch PlainRedPatch(Segment& segment) {
    static const float kRed[3] = {1.0f, 0, 0};
    EXPECT_EQ(FindSegmentPatches(&segment, 0), 1);
    Patch patch = segment.patches[0];
    patch.color = kRed;
    patch.flags |= PATCH_PLAIN_COLOR;
    return patch;
}

int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (const std::string& line : SplitLines(text)) n += line == word;
    return n;
}

}  // namespace

TEST(ExportNames, FramesReplaceTrailingDigitsWithinEightCharacters) {
    struct Case {
        const char* name;
        int frame;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"C:\\Out\\Walk.qtm", 0, ".qtm", "C:\\Out\\Walk.qtm"},
        {"C:\\Out\\Walk007.qtm", 12, ".qtm", "C:\\Out\\Walk12.qtm"},
        {"C:\\Out\\Longname.qtm", 123, ".qtm", "C:\\Out\\Longn123.qtm"},
        {"C:\\out\\walk01.obj", 123, ".obj", "C:\\out\\walk123.obj"},
        {"longfilename", 7, ".obj", "longfil7.obj"},
        {"longfilename.obj", 0, ".mot", "longfilename.mot"},
        {"Data:take99.rib", 0, ".rib", "Data:take99.rib"},
        {"Data:scenes12.rib", 345, ".rib", "Data:scene345.rib"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ExportFrameName(c.name, c.frame, c.ext).Text(), c.expected) << c.name;
}

// In code page 932 the eight bytes of a frame's name are counted from the last real separator
// (not the second byte of ソ) and cut between characters (腕 takes two bytes).
TEST(ExportNames, JapaneseFrameNamesAreCutBetweenCharacters) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    struct Case {
        const char* name;
        int frame;
        const char* expected;
    } const cases[] = {
        {"C:\\Out\\a" KX_UDE KX_UDE KX_UDE KX_UDE ".qtm", 12, "C:\\Out\\a" KX_UDE KX_UDE "12.qtm"},
        {"C:\\Out\\" KX_SOFA KX_SOFA ".qtm", 3, "C:\\Out\\" KX_SOFA "3.qtm"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ExportFrameName(c.name, c.frame, ".qtm").Text(), c.expected) << c.name;
}

TEST(VertexTables, MergeWithinTheToleranceTakingTheFirstOrTheLastMatch) {
    struct Case {
        float b;
        bool merged;
    } cases[] = {{1.00005f, true}, {1.0002f, false}, {0.99995f, true}, {1.0f, true}};
    for (const Case& c : cases) {
        VertexTable table(0.0001f);
        EXPECT_EQ(InternVertex(table, Vec3(1, 1, 1)), 0);
        EXPECT_EQ(InternVertex(table, Vec3(c.b, 1, 1)), c.merged ? 0 : 1) << c.b;
    }
    // Two entries both close to a third: the QTM table names the first, the OBJ table the last.
    for (bool last : {false, true}) {
        VertexTable table(0.0001f, last);
        table.Intern(Vec3(1, 1, 1));
        table.Intern(Vec3(1.00015f, 1, 1));
        EXPECT_EQ(table.Intern(Vec3(1.00008f, 1, 1)), last ? 1 : 0);
    }
    // Crowded vectors on the cells' edges: the same answers as comparing with every entry.
    for (bool last : {false, true}) {
        VertexTable table(0.0001f, last);
        std::vector<Vec3> entries;
        unsigned seed = 12345;
        auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16 & 0xFF; };
        for (int n = 0; n < 3000; ++n) {
            Vec3 v(5 + next() * 0.00002f, -3 + next() * 0.00003f, next() * 0.00005f);
            int expected = -1;
            for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
                const Vec3& e = entries[static_cast<std::size_t>(i)];
                if (std::fabs(e.x - v.x) < 0.0001f && std::fabs(e.y - v.y) < 0.0001f && std::fabs(e.z - v.z) < 0.0001f &&
                    (expected < 0 || last))
                    expected = i;
            }
            if (expected < 0) {
                expected = static_cast<int>(entries.size());
                entries.push_back(v);
            }
            ASSERT_EQ(table.Intern(v), expected) << n;
        }
    }
    // Values no cell can hold still intern without harm.
    VertexTable table(0.0001f);
    const float huge = 3e38f;
    EXPECT_EQ(table.Intern(Vec3(huge, std::nanf(""), -huge)), 0);
    EXPECT_EQ(table.Intern(Vec3(huge, 0, -huge)), 1);
}

TEST(DxfExport, WritesExactFacesWithoutAStrayByteAndKeepsTheOldFileOnFailure) {
    TempDir dir;
    RecordingSeam seam;
    const std::string path = dir.File("m.dxf");
    ASSERT_EQ(DxfBegin(S(path), 0), 1);
    ASSERT_EQ(DxfEnd(), 1);
    EXPECT_EQ(ReadFileBytes(path), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");

    ASSERT_EQ(DxfBegin(S(path), 0), 1);
    DxfWriteFace(Vec3(1, 2, 3), Vec3(1.5f, 0, -2), Vec3(1500000, 7, 8), Vec3(4, 5, 6));
    ASSERT_EQ(DxfEnd(), 1);
    EXPECT_EQ(ReadFileBytes(path),
              "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n2\n10\n1.5\n20\n0\n30\n-2\n11\n1.5e+06\n21\n7\n31\n8\n"
              "12\n4\n22\n5\n32\n6\n13\n1\n23\n2\n33\n3\n0\nENDSEC\n0\nEOF\n");

    // Frame numbers as for picture sequences.
    ASSERT_EQ(DxfBegin(S(dir.File("walk0000.dxf")), 12), 1);
    ASSERT_EQ(DxfEnd(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.File("walk0012.dxf")));

    const std::string before = ReadFileBytes(path);
    // A folder where the file would go: nothing is begun, and it says so.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder.dxf")));
    EXPECT_EQ(DxfBegin(S(dir.File("folder.dxf")), 0), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleSavingDxfId});
    EXPECT_EQ(DxfWriteFace(Vec3(), Vec3(), Vec3(), Vec3()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.dxf")));
    // A full disk (natively) or the older file held by another program (Windows): the
    // failure is shown and the old file stays.
    {
        FailingSave fault(path);
        ASSERT_EQ(DxfBegin(S(path), 0), 1);
        for (int i = 0; i < 1000; ++i) DxfWriteFace(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9), Vec3(1, 1, 1));
        EXPECT_EQ(DxfEnd(), 0);
    }
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{kTroubleSavingDxfId, kTroubleSavingDxfId}));
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_TRUE(UnfinishedFiles(dir.Path()).empty());
}

TEST(DxfExport, IndependentReadersCountOneFacePerQuad) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(4, 0.01f);
    const std::string path = dir.File("lattice.dxf");
    ASSERT_EQ(ExportSegmentDxf(segment.get(), S(path)), 1);
    const int quads = segment->patches.Count() * 4;
    ASSERT_EQ(quads, 36);
    EXPECT_EQ(Count(ReadFileBytes(path), "3DFACE"), quads);
    if (HaveTool("python3") && RunCommand("python3 -c 'import ezdxf'").empty()) {
        std::string out = RunCommand("python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                                     "print(len(d.modelspace().query('3DFACE')))\" " + path);
        EXPECT_EQ(out, std::to_string(quads) + "\n");
    }
    if (HaveTool("assimp")) {
        int status = 0;
        std::string out = RunCommand("assimp info " + path, &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_GE(ToolCount(out, "Faces:"), quads) << out;
    }
}

TEST(ObjExport, MergesCloseCornersAndWritesDegenerateQuadsAsTrianglesOrNothing) {
    TempDir dir;
    RecordingSeam seam;
    struct Case {
        float dx;
        int vertices;
    } merges[] = {{0.000005f, 6}, {0.00002f, 8}};
    for (const Case& c : merges) {
        ASSERT_NE(OpenObjFile(S(dir.File("m.obj"))), nullptr);
        AddObjQuad(Vec3(10, 10, 0), Vec3(11, 10, 0), Vec3(11, 11, 0), Vec3(10, 11, 0));
        AddObjQuad(Vec3(11 + c.dx, 11, 0), Vec3(11 + c.dx, 10, 0), Vec3(12, 10, 0), Vec3(12, 11, 0));
        ASSERT_EQ(ExportObj(), 1);
        ObjMesh mesh = ParseObj(ReadFileBytes(dir.File("m.obj")));
        EXPECT_EQ(static_cast<int>(mesh.vertices.size()), c.vertices) << c.dx;
        ExpectConsistentObj(mesh);
    }
    // c on d: a triangle; all four on one place: no face, its vertex kept.
    ASSERT_NE(OpenObjFile(S(dir.File("m.obj"))), nullptr);
    AddObjQuad(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(1, 1, 0));
    AddObjQuad(Vec3(5, 5, 5), Vec3(5, 5, 5), Vec3(5, 5, 5), Vec3(5, 5, 5));
    ASSERT_EQ(ExportObj(), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("m.obj")),
              "# color 0.000000 0.000000 0.000000\nv 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
              "v 1.000000 1.000000 0.000000\nv 5.000000 5.000000 5.000000\nf 1 2 3\n");
    // Nothing sent: the colour line alone, no made-up vertex.
    ASSERT_NE(OpenObjFile(S(dir.File("m.obj"))), nullptr);
    ASSERT_EQ(ExportObj(), 1);
    EXPECT_EQ(SplitLines(ReadFileBytes(dir.File("m.obj"))).size(), 1u);
}

TEST(ObjExport, TurnsAgainstRunningNeighboursAndPlacesIsolatedQuadsLast) {
    TempDir dir;
    RecordingSeam seam;
    ASSERT_NE(OpenObjFile(S(dir.File("w.obj"))), nullptr);
    AddObjQuad(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0));
    AddObjQuad(Vec3(9, 9, 9), Vec3(9, 8, 9), Vec3(8, 8, 9), Vec3(8, 9, 9));  // alone
    AddObjQuad(Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(2, 1, 0), Vec3(2, 0, 0));  // shared edge runs the same way
    ASSERT_EQ(ExportObj(), 1);
    ObjMesh mesh = ParseObj(ReadFileBytes(dir.File("w.obj")));
    ASSERT_EQ(mesh.faces.size(), 3u);
    EXPECT_EQ(mesh.faces[0], (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(mesh.faces[1], (std::vector<int>{10, 9, 3, 2}));  // turned round
    EXPECT_EQ(mesh.faces[2], (std::vector<int>{5, 6, 7, 8}));   // the isolated one, unturned
    ExpectConsistentObj(mesh);

    // A third face on one edge runs against a neighbour either way round: it is kept as sent.
    ASSERT_NE(OpenObjFile(S(dir.File("w.obj"))), nullptr);
    AddObjQuad(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0));
    AddObjQuad(Vec3(1, 1, 0), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(2, 1, 0));
    AddObjQuad(Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(1, 1, 5), Vec3(1, 0, 5));
    ASSERT_EQ(ExportObj(), 1);
    mesh = ParseObj(ReadFileBytes(dir.File("w.obj")));
    ASSERT_EQ(mesh.faces.size(), 3u);
    EXPECT_EQ(mesh.faces[2], (std::vector<int>{2, 3, 7, 8}));
}

TEST(ObjExport, ALatticeReadsBackThroughAssimpWithConsistentWinding) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(5, 0.005f);
    const std::string path = dir.File("lattice.obj");
    ASSERT_EQ(ExportSegmentObj(segment.get(), S(path)), 1);
    ObjMesh mesh = ParseObj(ReadFileBytes(path));
    // 4 x 4 patches of 2 x 2 quads: a 9 x 9 net of vertices.
    EXPECT_EQ(mesh.vertices.size(), 81u);
    EXPECT_EQ(mesh.faces.size(), 64u);
    ExpectConsistentObj(mesh);
    // Every face turns the same way round the +z or -z axis.
    std::set<bool> up;
    for (const auto& f : mesh.faces) {
        const Vec3 &a = mesh.vertices[f[0] - 1], &b = mesh.vertices[f[1] - 1], &c = mesh.vertices[f[2] - 1];
        up.insert(CrossProduct(b - a, c - a).z > 0);
    }
    EXPECT_EQ(up.size(), 1u);
    if (HaveTool("assimp")) {
        int status = 0;
        std::string out = RunCommand("assimp info " + path, &status);
        EXPECT_EQ(status, 0) << out;
        // assimp keeps the shared vertices and splits each quad into two triangles.
        EXPECT_EQ(ToolCount(out, "Vertices:"), 81) << out;
        EXPECT_EQ(ToolCount(out, "Faces:"), 128) << out;
    }
    // A full table refuses the quad and the segment export fails with message 502.
    SetObjVertexLimit(8);
    EXPECT_EQ(ExportSegmentObj(segment.get(), S(path)), 0);
    SetObjVertexLimit(kDefaultObjVertexLimit);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleSavingObjId});
    EXPECT_EQ(ParseObj(ReadFileBytes(path)).faces.size(), 64u);
}

namespace {

// A RIB file's statements: Begin/End words and each Patch with its numbers.
struct RibFile {
    std::vector<std::string> blocks;  // the Begin and End words in order
    std::vector<std::vector<double>> patches;
};

RibFile ParseRib(const std::string& text) {
    RibFile rib;
    std::istringstream in(text);
    std::string word;
    std::vector<double>* patch = nullptr;
    bool inBrackets = false;
    while (in >> word) {
        if (word[0] == '#') {
            std::getline(in, word);
            continue;
        }
        if (word.size() > 5 && (word.compare(word.size() - 5, 5, "Begin") == 0 || word.compare(word.size() - 3, 3, "End") == 0))
            rib.blocks.push_back(word);
        if (word == "Patch") {
            rib.patches.emplace_back();
            patch = &rib.patches.back();
        } else if (word == "[") {
            inBrackets = true;
        } else if (word == "]") {
            inBrackets = false;
            patch = nullptr;
        } else if (inBrackets && patch) {
            patch->push_back(std::stod(word));
        }
    }
    return rib;
}

bool Balanced(const std::vector<std::string>& blocks) {
    std::vector<std::string> open;
    for (const std::string& b : blocks) {
        if (b.size() > 5 && b.compare(b.size() - 5, 5, "Begin") == 0) {
            open.push_back(b.substr(0, b.size() - 5));
        } else {
            if (open.empty() || open.back() != b.substr(0, b.size() - 3)) return false;
            open.pop_back();
        }
    }
    return open.empty();
}

// The Bezier net of a patch from its corners and side tangents, each side the cubic
// A, A + TA/3, B - TB/3, B, the inner points by the bilinearly blended boundary offsets.
void ExpectedNet(const Patch& p, double out[16][3]) {
    double P[4][3], S[4][3], E[4][3];
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) {
            double sign = (p.flags & kSideDirBits[i]) ? -1 : 1;
            P[i][c] = p.cornerPos[i][c] * 0.01;
            S[i][c] = sign * p.sideStart[i][c] * 0.01;
            E[i][c] = sign * p.sideEnd[i][c] * 0.01;
        }
    for (int c = 0; c < 3; ++c) {
        double g[4][4];
        g[0][0] = P[1][c], g[0][1] = P[1][c] - E[0][c] / 3, g[0][2] = P[0][c] + S[0][c] / 3, g[0][3] = P[0][c];
        g[1][0] = P[1][c] + S[1][c] / 3, g[2][0] = P[2][c] - E[1][c] / 3, g[3][0] = P[2][c];
        g[3][1] = P[2][c] - E[2][c] / 3, g[3][2] = P[3][c] + S[2][c] / 3, g[3][3] = P[3][c];
        g[1][3] = P[0][c] + S[3][c] / 3, g[2][3] = P[3][c] - E[3][c] / 3;
        // Coons-style blend of the boundary curves' inner points.
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
                double u = i / 3.0, v = j / 3.0;
                auto bez = [](double a, double b, double cc, double d, double t) {
                    double s = 1 - t;
                    return s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * cc + t * t * t * d;
                };
                int r = i == 1 ? 0 : 3, col = j == 1 ? 0 : 3;
                double row = bez(g[r][0], g[r][1], g[r][2], g[r][3], v) + (1 - v) * (g[i][0] - g[r][0]) +
                             v * (g[i][3] - g[r][3]);
                double column = bez(g[0][col], g[1][col], g[2][col], g[3][col], u) + (1 - u) * (g[0][j] - g[0][col]) +
                                u * (g[3][j] - g[3][col]);
                g[i][j] = (row + column) / 2;
            }
        for (int k = 0; k < 16; ++k) out[k][c] = g[k / 4][k % 4];
    }
}

}  // namespace

TEST(RibExport, EveryPatchIsItsBezierNetAndTheSceneIsBalanced) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(4, 0.02f);
    ASSERT_EQ(ExportSegmentRib(segment.get(), S(dir.File("m.seg"))), 1);
    const std::string text = ReadFileBytes(dir.File("m.rib"));
    EXPECT_EQ(text.rfind("##RenderMan RIB-Structure 1.0 Entity\nversion 3.03\nAttributeBegin\n", 0), 0u);
    EXPECT_NE(text.find("Attribute \"identifier\" \"name\" \"m_geometry\"\nBound [0 0.3 0 0.3 0 "), std::string::npos);
    RibFile rib = ParseRib(text);
    EXPECT_TRUE(Balanced(rib.blocks));
    ASSERT_EQ(static_cast<int>(rib.patches.size()), segment->patches.Count());
    for (int p = 0; p < segment->patches.Count(); ++p) {
        ASSERT_EQ(rib.patches[p].size(), 48u);
        double net[16][3];
        ExpectedNet(segment->patches[p], net);
        const bool reversed = segment->patches[p].flags & PATCH_REVERSED;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                int k = reversed ? 4 * (3 - j) + (3 - i) : 4 * i + j;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(rib.patches[p][static_cast<std::size_t>(3 * (4 * i + j) + c)], net[k][c], 2e-6)
                        << "patch " << p << " point " << i << "," << j;
            }
    }

    // A scene closes its world and its frame.
    ASSERT_EQ(ExportRibScene(S(dir.File("Scenario.rib")), 123), 1);
    WriteRibPatches(segment->patches, segment->patches.Count());
    ASSERT_EQ(FinishRibFile(), 1);
    const std::string scene = ReadFileBytes(dir.File("Scena123.rib"));
    EXPECT_NE(scene.find("##Scene Scena123.rib\n"), std::string::npos);
    EXPECT_NE(scene.find("FrameBegin 123\nWorldBegin\n"), std::string::npos);
    RibFile sceneRib = ParseRib(scene);
    EXPECT_TRUE(Balanced(sceneRib.blocks));
    EXPECT_EQ(sceneRib.blocks.back(), "FrameEnd");
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{});
}

namespace {

// The quoted strings of a RIB line as a renderer reads them: byte by byte, a "\" starting an
// escape (\\, \", \n, \r, \t, or three octal digits) whatever the code page.
std::vector<std::string> RibStrings(const std::string& line) {
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        std::string text;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {
                c = line[++i];
                if (c == 'n') c = '\n';
                if (c == 'r') c = '\r';
                if (c == 't') c = '\t';
                if (c >= '0' && c <= '7' && i + 2 < line.size()) {
                    c = static_cast<char>((c - '0') * 64 + (line[i + 1] - '0') * 8 + (line[i + 2] - '0'));
                    i += 2;
                }
            }
            text += c;
        }
        strings.push_back(text);
    }
    return strings;
}

// The strings of the file's "Attribute" statement.
std::vector<std::string> AttributeStrings(const std::string& path) {
    for (const std::string& line : SplitLines(ReadFileBytes(HostPath(S(path)).Text())))
        if (line.rfind("Attribute ", 0) == 0) return RibStrings(line);
    return {};
}

}  // namespace

// The names a RIB file holds read back from its strings as the very path: its "\" and, in
// code page 932, ソ and 表, whose second byte is "\" too.
TEST(RibExport, JapaneseNamesReadBackFromTheirRibStringsExactly) {
    Japanese932Scope japanese;  // natively 932; under Windows the system's code page
    const std::string name = japanese.Active() ? KX_SO KX_HYO : "caf\xE9";
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(2, 0.02f);
    const std::string folder = dir.Path() + name + "\\";
    struct Case {
        int frame;  // -1: the entity file of a segment
        std::string given, written, identifier;
    };
    std::vector<Case> cases = {
        {-1, folder + name + ".seg", folder + name + ".rib", name + "_geometry"},
        {0, folder + name + ".rib", folder + name + ".rib", folder + name + "_geometry"},
        {12, folder + name + "1.rib", folder + name + "12.rib", folder + name + "12_geometry"},
    };
#ifndef _WIN32
    // A quote, which only a native file name can hold.
    cases.push_back({-1, folder + "say\"so\".seg", folder + "say\"so\".rib", "say\"so\"_geometry"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ASSERT_EQ(c.frame < 0 ? ExportRibModel(segment.get(), S(c.given)) : ExportRibScene(S(c.given), c.frame), 1);
        WriteRibPatches(segment->patches, segment->patches.Count());
        ASSERT_EQ(FinishRibFile(), 1);
        EXPECT_EQ(AttributeStrings(c.written), (std::vector<std::string>{"identifier", "name", c.identifier}));
    }
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{});
}

TEST(RibExport, ATriangleKeepsItsApexWhicheverWayItFaces) {
    auto segment = SegmentOfSplines(
        {{Vec3(0, 0, 0), Vec3(100, 0, 0)}, {Vec3(100, 0, 0), Vec3(50, 100, 0)}, {Vec3(50, 100, 0), Vec3(0, 0, 0)}});
    ASSERT_EQ(segment->patches.Count(), 1);
    TempDir dir;
    RecordingSeam seam;
    for (int reversed = 0; reversed < 2; ++reversed) {
        Patch& patch = segment->patches[0];
        patch.flags = static_cast<std::uint16_t>(reversed ? patch.flags | PATCH_REVERSED : patch.flags & ~PATCH_REVERSED);
        ASSERT_EQ(ExportRibModel(segment.get(), S(dir.File("t.rib"))), 1);
        WriteRibPatches(segment->patches, 1);
        ASSERT_EQ(FinishRibFile(), 1);
        RibFile rib = ParseRib(ReadFileBytes(dir.File("t.rib")));
        ASSERT_EQ(rib.patches.size(), 1u);
        const auto& n = rib.patches[0];
        const double apex[3] = {patch.cornerPos[0][0] * 0.01, patch.cornerPos[0][1] * 0.01, patch.cornerPos[0][2] * 0.01};
        // Side 4 (corner 1 to its repeat) is four copies of the apex: column 3, or row 0 when turned.
        for (int k = 0; k < 4; ++k) {
            int point = reversed ? k : 4 * k + 3;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(n[static_cast<std::size_t>(3 * point + c)], apex[c], 1e-6) << reversed;
        }
    }
}

TEST(QtmExport, GoldenFileReimportsToTheSamePatchesAndMapsFollowThePatchColour) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = SegmentOfSplines({{Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0)},
                                     {Vec3(0, 10, 0), Vec3(10, 10, 0), Vec3(20, 10, 0)},
                                     {Vec3(0, 0, 0), Vec3(0, 10, 0)},
                                     {Vec3(10, 0, 0), Vec3(10, 10, 0)},
                                     {Vec3(20, 0, 0), Vec3(20, 10, 0)}});
    ASSERT_EQ(segment->patches.Count(), 2);
    // The first patch has a plain colour (red 0.1, green 0.2, blue 0.3); the second none.
    const float rgb[3] = {0.1f, 0.2f, 0.3f};
    segment->patches[0].color = rgb;
    segment->patches[0].flags |= PATCH_PLAIN_COLOR;
    SetMapSize(8);
    const std::string out = dir.File("out/two.qtm");
    std::filesystem::create_directories(dir.File("out/maps"));
    // Maps are named after the export and its form (two.qtm's are two_qtm_...): another
    // export's in the folder stay theirs, and so does a picture of the user's at a map's name
    // that this export does not need (the coloured patch's): the program never wrote it.
    ASSERT_TRUE(WriteFileBytes(dir.File("out/maps/two_qtm_opmap_1.tga"), "the user's picture"));
    ASSERT_TRUE(WriteFileBytes(dir.File("out/maps/opmap_1.tga"), "another export's"));
    auto exportTwo = [&] {
        ASSERT_EQ(OpenQtmFrameFile(S(out), 0), 1);
        ASSERT_EQ(ExportQtm(segment.get()), 1);
        ASSERT_EQ(CloseExportFile(), 1);
    };
    exportTwo();
    std::string text = ReadFileBytes(out);
    // The map path depends on the folder: compare the golden file with it written as <maps>.
    const std::string maps = ExportMapFolder().Text();
    for (std::size_t at; (at = text.find(maps)) != std::string::npos;) text.replace(at, maps.size(), "<maps>");
    EXPECT_EQ(text, ReadFileBytes(Data("two_patches.qtm")));
    EXPECT_EQ(ReadFileBytes(dir.File("out/maps/two_qtm_opmap_1.tga")), "the user's picture");
    EXPECT_EQ(ReadFileBytes(dir.File("out/maps/opmap_1.tga")), "another export's");
    // A map the export itself baked (the first patch uncoloured for a while) goes once no patch
    // needs it.
    segment->patches[0].color = nullptr;
    segment->patches[0].flags &= ~PATCH_PLAIN_COLOR;
    exportTwo();
    EXPECT_NE(ReadFileBytes(dir.File("out/maps/two_qtm_opmap_1.tga")), "the user's picture");
    segment->patches[0].color = rgb;
    segment->patches[0].flags |= PATCH_PLAIN_COLOR;
    exportTwo();
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/maps/two_qtm_opmap_1.tga")));  // stale map removed
    EXPECT_EQ(ReadFileBytes(dir.File("out/maps/opmap_1.tga")), "another export's");

    // The QTMS importer reads the file back into the same two patches.
    OwnedSplines imported;
    ASSERT_EQ(ImportQtms(S(out), &imported.list), 1);
    EXPECT_EQ(CountPatches(imported.list), 2);

    // The uncoloured patch's map: an 8 x 8 Targa with alpha that ImageMagick reads.
    const std::string map = dir.File("out/maps/two_qtm_opmap_2.tga");
    ASSERT_TRUE(std::filesystem::exists(map));
    if (HaveTool("identify")) {
        EXPECT_EQ(RunCommand("identify -format '%w %h %[channels]' " + map), "8 8 srgba");
    }
    // A map folder that cannot be made fails the export and keeps the old file.
    std::filesystem::remove_all(dir.File("out/maps"));
    ASSERT_TRUE(WriteFileBytes(dir.File("out/maps"), "in the way"));
    const std::string before = ReadFileBytes(out);
    ASSERT_EQ(OpenQtmFrameFile(S(out), 0), 1);
    EXPECT_EQ(ExportQtm(segment.get()), 0);
    EXPECT_EQ(CloseExportFile(), 0);
    EXPECT_EQ(ReadFileBytes(out), before);
    EXPECT_EQ(seam.boxes.size(), 2u);  // the folder error, then the export's failure
    SetMapSize(32);
}

TEST(MaterialMaps, ColourLineMapPixelsAndMemoryBlockShareOneColourOrder) {
    TempDir dir;
    auto segment = LatticeSegment(2);
    // A decal of the opaque kind on a plain red patch: without a picture the map is the
    // patch colour, fully opaque.
    Patch patch = PlainRedPatch(*segment);
    Decal decal;
    decal.kind = 0;
    DecalPatchItem item{};
    item.owner = &decal;
    patch.mapItems = &item;
    SetMapSize(4);
    SetExportMapFolder(S(dir.File("maps")));
    PatchGrid grid{};
    ASSERT_EQ(WriteSurfaceMaps(&grid, patch, PatchBoundaryOf(patch), true, 7), 1);
    EXPECT_STREQ(grid.colorLine, "COLOR 1.000000 0.000000 0.000000");
    EXPECT_EQ(std::string(grid.opaqueLine).rfind("OPAQUEMAP ", 0), 0u);
    EXPECT_STREQ(grid.transparencyLine, "NO_TRANSPARENCY_MAP");
    EXPECT_STREQ(grid.cookieLine, "NO_COOKIECUT_MAP");
    const std::string map = dir.File("maps/opmap_7.tga");
    ASSERT_TRUE(std::filesystem::exists(map));
    if (HaveTool("convert")) {
        EXPECT_EQ(RunCommand("convert " + map + " -format '%[pixel:p{1,1}]' info:"), "srgba(255,0,0,1)");
    }
    std::vector<std::uint16_t> block;
    ASSERT_EQ(WriteSurfaceMaps(&grid, patch, PatchBoundaryOf(patch), false, 7, &block), 1);
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(block[5], 0x7C00);  // red in bits 10-14
    // A map path too long for its material line fails the patch and writes no map.
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "folder0123/";
    SetExportMapFolder(S(dir.File(deep + "maps")));
    EXPECT_EQ(WriteSurfaceMaps(&grid, patch, PatchBoundaryOf(patch), true, 8), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("folder0123")));
    // A coloured patch without decals needs no map.
    patch.mapItems = nullptr;
    ASSERT_EQ(WriteSurfaceMaps(&grid, patch, PatchBoundaryOf(patch), false, 7, &block), 1);
    EXPECT_TRUE(block.empty());
    SetMapSize(32);
}

// A patch given a material by its colour-map entry (a ".mat") is mapped in that material:
// green here, in every pixel of its map.
TEST(MaterialMaps, APatchMaterialOfTheColourMapColoursItsMap) {
    auto segment = LatticeSegment(2);
    ASSERT_EQ(FindSegmentPatches(segment.get(), 0), 1);
    Patch patch = segment->patches[0];
    BasicAttribute* green = BasicAttribute::CreatePlain("green.mat");
    ASSERT_NE(green, nullptr);
    SetParameterKey(green->parameters, 1, 1, 255);
    green->SetFrame(1);
    MaterialListNode material;
    material.attribute = green;
    ColorMapNode entry;
    entry.rgb[0] = -1;  // a material entry
    entry.material = &material;
    patch.colorNode = &entry;
    patch.color = nullptr;
    SetMapSize(4);
    PatchGrid grid{};
    std::vector<std::uint16_t> block;
    ASSERT_EQ(WriteSurfaceMaps(&grid, patch, PatchBoundaryOf(patch), false, 1, &block), 1);
    EXPECT_STREQ(grid.colorLine, "NO_COLOR");
    ASSERT_EQ(block.size(), 16u);
    for (std::uint16_t p : block) EXPECT_EQ(p & 0x7FFF, 0x03E0) << std::hex << p;  // green in bits 5-9
    material.attribute = nullptr;
    delete green;
    SetMapSize(32);
}

TEST(CtmExport, SharesEdgePointsAndWritesUnitNormals) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(3, 0.02f);  // 2 x 2 curved patches
    segment->patches.SetLimit(1 << 30);
    const std::string path = dir.File("m.ctm");
    ASSERT_EQ(ExportCtm(segment.get(), S(path)), 1);
    std::vector<std::string> lines = SplitLines(ReadFileBytes(path));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0], "#CTM 3 0 1 0 0 0");
    std::size_t at = 2;
    int points = 0, normals = 0, patches = 0;
    ASSERT_EQ(std::sscanf(lines[at].c_str(), "CONTROL POINTS %d", &points), 1);
    EXPECT_EQ(points, 49);  // a 7 x 7 net: neighbours share their edge points
    at += 1 + static_cast<std::size_t>(points);
    ASSERT_EQ(std::sscanf(lines[at].c_str(), "NORMALS %d", &normals), 1);
    for (int i = 0; i < normals; ++i) {
        Vec3 n;
        ASSERT_EQ(std::sscanf(lines[at + 1 + static_cast<std::size_t>(i)].c_str(), "%f %f %f", &n.x, &n.y, &n.z), 3);
        EXPECT_NEAR(std::sqrt(DotProduct(n, n)), 1.0, 1e-5);
    }
    at += 1 + static_cast<std::size_t>(normals);
    ASSERT_EQ(std::sscanf(lines[at].c_str(), "CTMS %d", &patches), 1);
    EXPECT_EQ(patches, 4);
    EXPECT_EQ(lines[at + 7], " 0 0 0 0.333333 0 0.666667 0 1");
    EXPECT_EQ(lines[at + 10], " 1 0 1 0.333333 1 0.666667 1 1");
    // A "ghost" keeps only its header lines.
    ASSERT_EQ(ExportCtm(segment.get(), S(dir.File("ghost.ctm"))), 1);
    EXPECT_EQ(SplitLines(ReadFileBytes(dir.File("ghost.ctm"))).size(), 2u);
}

namespace {

// A transform per segment and frame: each of the twelve values its own smooth curve.
float MotValue(int segment, int k, int frame) {
    return std::sin(0.05f * frame * (k + 1) + segment) * (k < 9 ? 1.0f : 50.0f);
}

}  // namespace

TEST(MotExport, AThreeSegmentChainReadsBackWithinTheThinningTolerance) {
    TempDir dir;
    RecordingSeam seam;
    const MotSegmentInfo chain[3] = {{"root", false, true}, {"upper arm", false, true}, {"hand", false, false}};
    ASSERT_EQ(OpenMotFile(S(dir.File("walk.act"))), 1);
    WriteActionHeaderEx(60.0f, S("C:\\acts\\walk.act"), 2.5f);
    for (int frame = 1; frame <= 60; ++frame) {
        NextRealtimeFrame();
        for (int s = 0; s < 3; ++s) {
            float values[12];
            for (int k = 0; k < 12; ++k) values[k] = MotValue(s, k, frame);
            ASSERT_EQ(WriteRealtimeChannel(values, chain[s]), 1);
        }
    }
    ASSERT_EQ(FinishRealtimeFile(), 1);

    std::FILE* f = std::fopen(dir.File("walk.mot").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[256];
    const char* header[5] = {"ACTION NAME C:\\acts\\walk.act\n", "ACTION LENGTH 59\n", "ACTION STRIDE LENGTH 2.500000\n",
                             "ACTION SPEED RANGE 0 0\n", "ACTION FPS RANGE 0 0\n"};
    for (const char* expected : header) {
        ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, expected);
    }
    const char* items[3] = {"root 0 1\n", "upper_arm 0 1\n", "hand 0 0\n"};
    for (int s = 0; s < 3; ++s) {
        ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, items[s]);
        ChannelSet* set = nullptr;
        ASSERT_EQ(ReadChannelSet(f, &set, nullptr, nullptr, ChannelPoolAlloc), 1);
        EXPECT_EQ(set->kind, 18);
        ASSERT_EQ(set->count, 12);
        for (short k = 0; k < 12; ++k) {
            float low = 1e9f, high = -1e9f;
            for (int frame = 1; frame <= 60; ++frame) {
                low = std::min(low, MotValue(s, k, frame));
                high = std::max(high, MotValue(s, k, frame));
            }
            for (int frame = 1; frame <= 60; ++frame)
                EXPECT_NEAR(GetChannelValue(set, k, static_cast<float>(frame)), MotValue(s, k, frame),
                            0.05f * (high - low) + 1e-4f)
                    << "segment " << s << " channel " << k << " frame " << frame;
        }
        FreeChannelSet(&set, ChannelPoolFree);
    }
    std::fclose(f);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(MotExport, ManySegmentsAreKeptAndASegmentMissingFromFrameOneRefusesTheRecording) {
    TempDir dir;
    RecordingSeam seam;
    const float values[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    ASSERT_EQ(OpenMotFile(S(dir.File("crowd.mot"))), 1);
    WriteActionHeaderEx(1.0f, S("crowd"), 0);
    NextRealtimeFrame();
    for (int s = 0; s < 150; ++s) ASSERT_EQ(WriteRealtimeChannel(values, {"s" + std::to_string(s), true, false}), 1);
    ASSERT_EQ(FinishRealtimeFile(), 1);
    const std::string good = ReadFileBytes(dir.File("crowd.mot"));
    EXPECT_NE(good.find("ACTION LENGTH 0\n"), std::string::npos);
    EXPECT_NE(good.find("\ns149 1 0\n"), std::string::npos);

    ASSERT_EQ(OpenMotFile(S(dir.File("crowd.mot"))), 1);
    NextRealtimeFrame();
    ASSERT_EQ(WriteRealtimeChannel(values, {"a", false, false}), 1);
    NextRealtimeFrame();
    ASSERT_EQ(WriteRealtimeChannel(values, {"a", false, false}), 1);
    EXPECT_EQ(WriteRealtimeChannel(values, {"b", false, false}), 0);
    EXPECT_EQ(FinishRealtimeFile(), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleSavingMotionId});
    EXPECT_EQ(ReadFileBytes(dir.File("crowd.mot")), good);
}

TEST(QtmExport, MotionLinesStopAfterTheActionLength) {
    TempDir dir;
    RecordingSeam seam;
    ASSERT_EQ(OpenQtmFile(S(dir.File("walk.qtm"))), 1);
    WriteActionHeader(S("walk"), 1, 2.5f);
    Transform t;
    t.t = Vec3(1.5f, -2, 1000000);
    WriteFrameHeader();
    EXPECT_EQ(WriteMatrixLines(t, S("left leg"), true, false), 1);
    WriteFrameHeader();  // past the length: nothing more is written
    EXPECT_EQ(WriteMatrixLines(t, S("left leg"), true, false), 1);
    ASSERT_EQ(CloseQtmFile(), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("walk.qtm")),
              "ACTION NAME walk\nACTION LENGTH 1\nACTION STRIDE LENGTH 2.500000\nFRAME 1\nleft_leg 1 0\n"
              "1 0 0 0\n0 1 0 0\n0 0 1 0\n1.5 -2 1e+06 1\n");
    // After a motion file, an OBJ still ends in ".obj".
    ASSERT_EQ(OpenMotFile(S(dir.File("walk.qtm"))), 1);
    ASSERT_EQ(FinishRealtimeFile(), 1);
    ASSERT_NE(OpenObjFile(S(dir.File("walk.qtm"))), nullptr);
    ASSERT_EQ(ExportObj(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.File("walk.mot")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("walk.obj")));
}

namespace {

// An 8 x 8 Targa picture: the left half blue, the right half white (its key colour).
void WriteHalfBluePicture(const std::string& path) {
    int handle = TgaCreateFile(path, 8, 8, 32, true);
    ASSERT_GE(handle, 0);
    std::uint8_t row[8 * 4];
    for (int x = 0; x < 8; ++x) {
        std::uint8_t* p = row + 4 * x;  // blue, green, red, alpha
        const bool blue = x < 4;
        p[0] = 255, p[1] = blue ? 0 : 255, p[2] = blue ? 0 : 255, p[3] = 255;
    }
    for (int y = 0; y < 8; ++y) ASSERT_EQ(TgaWriteRow(handle, 8, 32, row), 1);
    const float key[3] = {255, 255, 255};
    ASSERT_EQ(TgaClose(handle, key, 1.0f, 32, 0, kTgaStraightAlpha), 1);
}

}  // namespace

TEST(MaterialMaps, DecalLinesCarryTheDecalParameterAndMapsItsPicture) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(2);
    Patch patch = PlainRedPatch(*segment);
    // The picture is listed by its header only, as the surface-map reader leaves it.
    WriteHalfBluePicture(dir.File("decal.tga"));
    Decal decal;
    decal.kind = 1;  // transparency
    decal.parameter = 0.75f;
    decal.image = GetImage(dir.File("decal.tga"), 0, kLoadHeaderOnly | kLoadKeyColor);
    ASSERT_NE(decal.image, nullptr);
    DecalPatchItem item{};
    item.owner = &decal;
    // Corners 1 to 4 of the patch on the picture's corners (0, 0), (8, 0), (8, 8), (0, 8).
    const float corners[4][2] = {{0, 0}, {7.9f, 0}, {7.9f, 7.9f}, {0, 7.9f}};
    for (int k = 0; k < 4; ++k) item.vectors[3 * k] = corners[k][0], item.vectors[3 * k + 1] = corners[k][1];
    patch.mapItems = &item;
    SetMapSize(4);
    SetExportMapFolder(S(dir.File("maps")));
    PatchGrid grid{};
    ASSERT_EQ(WriteSurfaceMaps(&grid, patch, PatchBoundaryOf(patch), true, 3), 1);
    const std::string map = dir.File("maps/trmap_3.tga");
    EXPECT_EQ(std::string(grid.transparencyLine),
              "TRANSPARENCYMAP " + std::string(JoinPath(ExportMapFolder(), S("trmap_3.tga")).Text()) + " 4 4 0.750000");
    EXPECT_STREQ(grid.opaqueLine, "NO_OPAQUE_MAP");
    // Where the picture is blue the map is blue and opaque; where it shows its key colour
    // the map is clear.
    Image* baked = GetImage(map, 0, 0);
    ASSERT_NE(baked, nullptr);
    ASSERT_EQ(baked->width, 4);
    int blue = 0, clear = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint32_t p = GetImagePixel(*baked, x, y);
            blue += p == 0xFFFF0000u;
            clear += (p >> 24) == 0;
        }
    EXPECT_GT(blue, 0);
    EXPECT_GT(clear, 0);
    EXPECT_EQ(blue + clear, 16);
    FreeAllImages();
    SetMapSize(32);
}

namespace {

// The Targa files that can be open at once from now (the writer's slots that are free).
int FreeTargaSlots(const std::string& folder) {
    std::vector<int> handles;
    for (int i = 0; i < 256; ++i) {
        const int handle = TgaCreateFile(folder + "/slot" + std::to_string(i) + ".tga", 1, 1, 32, true);
        if (handle < 0) break;
        handles.push_back(handle);
    }
    for (int handle : handles) TgaAbandon(handle);
    return static_cast<int>(handles.size());
}

}  // namespace

// Memory refused to a map's bake at each request in turn, as a recovery point has it (the
// refusal leaves by the exception), also while its Targa file is open (the decal's picture,
// listed by its header, loads its pixels at the first sample): no Targa slot stays taken, no
// unfinished file stays beside the older map, which is as it was (the bake's export does not
// take effect), and the next bake writes it.
TEST(MaterialMaps, ABakeRefusedMemoryKeepsNoTargaSlotNorUnfinishedFile) {
    TempDir dir, slots;
    RecordingSeam seam;
    auto segment = LatticeSegment(2);
    const Patch coloured = PlainRedPatch(*segment);
    WriteHalfBluePicture(dir.File("decal.tga"));
    SetMapSize(4);
    SetExportMapFolder(S(dir.File("maps")));
    const std::string map = dir.File("maps/trmap_3.tga");
    ASSERT_TRUE(CreateDirectoryPath(S(map)));
    const int free = FreeTargaSlots(slots.Path());
    ASSERT_GT(free, 0);
    auto bake = [&] {
        Decal decal;
        decal.kind = 1;  // transparency
        decal.parameter = 0.75f;
        decal.image = GetImage(dir.File("decal.tga"), 0, kLoadHeaderOnly | kLoadKeyColor);
        if (!decal.image) return 0;
        DecalPatchItem item{};
        item.owner = &decal;
        const float corners[4][2] = {{0, 0}, {7.9f, 0}, {7.9f, 7.9f}, {0, 7.9f}};
        for (int k = 0; k < 4; ++k)
            item.vectors[3 * k] = corners[k][0], item.vectors[3 * k + 1] = corners[k][1];
        Patch patch = coloured;
        patch.mapItems = &item;
        PatchGrid grid{};
        // As an export bakes its maps: they take their names with its file.
        ReplaceTogether together;
        return WriteSurfaceMaps(&grid, patch, PatchBoundaryOf(patch), true, 3) && together.Commit() ? 1 : 0;
    };
    long long requests = 0;
    {
        SetPoolFaults(PoolFaultMode::kCount);
        ASSERT_EQ(bake(), 1);
        requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        FreeAllImages();
    }
    const std::string older = "the older map";
    int refused = 0;
    for (long long n = 1; n <= requests; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests));
        ASSERT_TRUE(WriteFileBytes(map, older));
        int baked = 0;
        refused += LeftByRefusal(PoolFaultMode::kNth, n, [&] { baked = bake(); });
        FreeAllImages();
        EXPECT_EQ(FreeTargaSlots(slots.Path()), free);
        EXPECT_EQ(UnfinishedFiles(dir.File("maps")), std::vector<std::string>());
        if (!baked) {
            EXPECT_EQ(ReadFileBytes(map), older);
        }
    }
    EXPECT_GT(refused, 0);
    ASSERT_EQ(bake(), 1);
    FreeAllImages();
    EXPECT_NE(ReadFileBytes(map), older);
    SetMapSize(32);
}

// A ghost's QTM and CTM exports hold their header lines alone: a model whose file name holds
// "ghost". A model in a folder of that name is no ghost, nor is a Japanese name in which
// "ghost" begins inside a character (ト is 83 67: トhost).
TEST(ExportSwitches, OnlyAGhostsOwnFileNameKeepsTheHeadersAloneWesternAndJapanese) {
    Japanese932Scope japanese;
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(3, 0.02f);
    SplineNode* model = *segment->ModelSplines();
    struct Case {
        std::string name;  // the model, without its extension
        bool ghost;
    };
    std::vector<Case> cases = {{"ghost7", true}, {"ghosts/arm", false}, {"parts/ghost", true}};
    if (japanese.Active()) cases.push_back({"\x83\x67host", false});
    SetExportSubdivisions(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetExportQtm(1);
        ASSERT_EQ(WriteModelFile(segment.get(), dir.File(c.name + ".seg"), model), 1);
        SetExportQtm(0);
        EXPECT_EQ(SplitLines(ReadFileBytes(dir.File(c.name + ".qtm"))).size() == 2u, c.ghost);
        ASSERT_EQ(ExportCtm(segment.get(), S(dir.File(c.name + ".ctm"))), 1);
        EXPECT_EQ(SplitLines(ReadFileBytes(dir.File(c.name + ".ctm"))).size() == 2u, c.ghost);
        FreeAllImages();
    }
    SetMapSize(32);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(ExportSwitches, ReachTheExportsOfEverySegmentSave) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(3);  // 2 x 2 uncoloured patches: each gets a map
    SplineNode* model = *segment->ModelSplines();
    struct Case {
        void (*set)(int);
        const char* extension;
        const char* header;
        const char* section;
    } cases[] = {{SetExportQtm, ".qtm", "#QTM 3 0 1 0 0 0", "QTMS 4"},
                 {SetExportCtm, ".ctm", "#CTM 3 0 1 0 0 0", "CTMS 4"},
                 {SetExportObj, ".obj", "#OBJ 3 0 1 0 0 0", "f "}};
    SetExportSubdivisions(4);
    for (const Case& c : cases) {
        TempDir out;
        c.set(1);
        segment->flags |= SEG_MODEL_CHANGED;
        ASSERT_EQ(WriteModelFile(segment.get(), out.File("arm.seg"), model), 1) << c.extension;
        c.set(0);
        // The segment file is written as well, and the export's bounds are the ones it holds.
        std::vector<std::string> seg = SplitLines(ReadFileBytes(out.File("arm.seg")));
        ASSERT_GT(seg.size(), 3u);
        EXPECT_EQ(segment->flags & SEG_MODEL_CHANGED, 0);
        std::string text = ReadFileBytes(out.File(std::string("arm") + c.extension));
        std::vector<std::string> lines = SplitLines(text);
        ASSERT_GT(lines.size(), 2u) << c.extension;
        EXPECT_EQ(lines[0], c.header);
        EXPECT_EQ(lines[1], "#BOUNDS " + seg[2]);
        EXPECT_NE(text.find(std::string("\n") + c.section), std::string::npos) << text;
        if (std::string(c.extension) != ".obj") {
            // The subdivision count is the maps' edge length.
            Image* map = GetImage(out.File(std::string("maps/arm_") + (c.extension + 1) + "_opmap_1.tga"), 0,
                                  kLoadHeaderOnly);
            ASSERT_NE(map, nullptr) << c.extension;
            EXPECT_EQ(map->width, 4);
            FreeAllImages();
        }
    }
    // A ghost keeps only the header lines; with every switch off no export is written.
    SetExportQtm(1);
    ASSERT_EQ(WriteModelFile(segment.get(), dir.File("ghost7.seg"), model), 1);
    EXPECT_EQ(SplitLines(ReadFileBytes(dir.File("ghost7.qtm"))).size(), 2u);
    SetExportQtm(0);
    ASSERT_EQ(WriteModelFile(segment.get(), dir.File("plain.seg"), model), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("plain.qtm")));
    EXPECT_TRUE(seam.boxes.empty());

    // An export that cannot be written stops the save: both old files stay, and it says so.
    ASSERT_TRUE(WriteFileBytes(dir.File("kept.seg"), "old segment"));
    ASSERT_TRUE(WriteFileBytes(dir.File("kept.qtm"), "old export"));
    SetExportQtm(1);
    {
        FailingSave fault(dir.File("kept.qtm"));
        EXPECT_EQ(WriteModelFile(segment.get(), dir.File("kept.seg"), model), 0);
    }
    SetExportQtm(0);
    EXPECT_EQ(ReadFileBytes(dir.File("kept.seg")), "old segment");
    EXPECT_EQ(ReadFileBytes(dir.File("kept.qtm")), "old export");
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleSavingQtmId});
    SetExportSubdivisions(32);
}

// Memory refused to a model's export at each request in turn, as a recovery point has it
// (the refusal leaves by the exception): no unfinished file of the export stays open or on
// the disk beside the user's older file, which stays as it was, and the next export writes
// its file whole.
TEST(ModelExports, AnExportRefusedMemoryLeavesNoFileOpenAndTheOlderFile) {
    TempDir dir;
    RecordingSeam seam;
    const struct {
        const char* file;
        int (*write)(Segment*, const std::string&);
        const char* end;  // how the whole file ends
    } rows[] = {
        {"m.rib", [](Segment* s, const std::string& path) { return ExportSegmentRib(s, S(path)); },
         "AttributeEnd\n"},
        {"m.ctm", [](Segment* s, const std::string& path) { return ExportCtm(s, S(path)); }, "\n"},
        {"m.qtm",
         [](Segment* s, const std::string& path) {
             return WriteQtmFile(s, S(path), "#QTM 3 0 1 0 0 0\n", true);
         },
         "\n"},
    };
    auto leftovers = [&] { return SaveLeftovers(dir.Path()); };
    const std::string older = "the user's file";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = dir.File(row.file);
        long long requests = 0;
        {
            auto segment = LatticeSegment(3, 0.02f);
            SetPoolFaults(PoolFaultMode::kCount);
            ASSERT_EQ(row.write(segment.get(), path), 1);
            requests = CountedPoolRequests();
            SetPoolFaults(PoolFaultMode::kOff);
        }
        int refused = 0;
        for (long long n = 1; n <= requests; ++n) {
            auto segment = LatticeSegment(3, 0.02f);
            ASSERT_TRUE(WriteFileBytes(path, older));
            int written = 0;
            const bool thrown = LeftByRefusal(PoolFaultMode::kNth, n, [&] {
                written = row.write(segment.get(), path);
            });
            refused += thrown;
            ASSERT_EQ(leftovers(), std::vector<std::string>()) << "request " << n << " of " << requests;
            if (thrown || !written) {
                EXPECT_EQ(ReadFileBytes(path), older) << "request " << n;
            }
        }
        EXPECT_GT(refused, 0);
        auto segment = LatticeSegment(3, 0.02f);
        ASSERT_EQ(row.write(segment.get(), path), 1);
        const std::string whole = ReadFileBytes(path);
        EXPECT_TRUE(whole.size() > std::strlen(row.end) &&
                    whole.compare(whole.size() - std::strlen(row.end), std::string::npos, row.end) == 0)
            << whole;
    }
}
