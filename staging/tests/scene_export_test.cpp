// The Direction window's scene export on a one-figure fixture: a dome on a curved path
// (-200, 0, 0) -> (0, 0, -200) -> (200, 0, 0) over three frames, a camera on a straight path
// from (0, 150, 400) to (100, 150, 400), one light. The files are read back by ezdxf and
// assimp where the build can run them; the Kuper file is compared with a golden file.
#include "staging/scene_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "character/figure.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_overlays.h"
#include "choreography/scene_posing.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "materials/material_list.h"
#include "model/patch/color_map.h"
#include "model/segment/segment.h"
#include "staging/posed_scene.h"
#include "testing/pool_refusals.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/shell_command.h"
#include "testing/temp_dir.h"

namespace {

const std::string kData = std::string(KX_TEST_DATA) + "/";

class ExportScene : public ::testing::Test {
protected:
    TempDir dir;
    RecordingSeam seam;
    Choreography c;

    void SetUp() override {
        for (const char* f : {"export.cho", "dome.fig", "dome.seg"})
            std::filesystem::copy_file(kData + f, dir.File(f));
        ASSERT_EQ(OpenChoreography(String(dir.File("export.cho").c_str()), &c), 1);
        ASSERT_NE(c.figures, nullptr);
    }
    void TearDown() override {
        FreeChoreographyObjects(&c);
        ClearMaterialList();
        ClearModelRecords();
    }
};

int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

#ifndef _WIN32
// What ezdxf reads of a DXF file: its 3DFACE count and the box of their corners.
std::string EzdxfBox(const std::string& path) {
    return ShellOutput(
        "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
        "f=d.modelspace().query('3DFACE'); v=[p for e in f for p in (e.dxf.vtx0,e.dxf.vtx1,e.dxf.vtx2,e.dxf.vtx3)]; "
        "print(len(f), *[round(g(p[k] for p in v)) for k in (0,1,2) for g in (min,max)])\" '" +
        path + "' 2>&1");
}
// assimp's count of a file's meshes' faces ("Faces:" of "assimp info").
int AssimpFaces(const std::string& path) {
    const std::string out = ShellOutput("assimp info '" + path + "' 2>&1");
    const std::size_t at = out.find("Faces:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}
#endif

TEST(SceneExportNames, TheChosenTypeGivesTheExtension) {
    struct {
        const char* chosen;
        const char* extension;
        const char* name;
    } const rows[] = {
        {"scene.txt", "obj", "scene.obj"},
        {"C:\\work\\scene", "dxf", "C:\\work\\scene.dxf"},
        {"C:\\v1.2\\scene", "RIB", "C:\\v1.2\\scene.rib"},
        {"camera.dxf", "Kup", "camera.kup"},
        {"a.b.c", "qtm", "a.b.qtm"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SceneExportName(row.chosen, SceneExportKindOf(row.extension)), row.name) << row.chosen;
    EXPECT_EQ(SceneExportKindOf("mot"), kSceneExportNone);
    EXPECT_EQ(SceneExportKindOf(""), kSceneExportNone);
}

// Frame 2 puts the dome half way along its path, at (0, 0, -200), heading along +x: its
// 120 x 120 base turned a quarter lies over x -60..60, z -260..-140.
TEST_F(ExportScene, TheFigurePosedAtTheFrameGoesIntoEachFormat) {
    const std::string stem = dir.File("scene.txt");
    struct {
        SceneExportKind kind;
        const char* file;
    } const rows[] = {
        {kSceneExportDxf, "scene2.dxf"},
        {kSceneExportObj, "scene2.obj"},
        {kSceneExportRib, "scene2.rib"},
        {kSceneExportQtm, "scene2.qtm"},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(ExportChoreographyScene(&c, row.kind, SceneExportName(stem, row.kind), 2.0f), 1) << row.file;
        ASSERT_TRUE(std::filesystem::exists(dir.File(row.file))) << row.file;
    }
    EXPECT_TRUE(seam.boxes.empty());
    const std::string rib = ReadFileBytes(dir.File("scene2.rib"));
    const std::string obj = ReadFileBytes(dir.File("scene2.obj"));
    const std::string qtm = ReadFileBytes(dir.File("scene2.qtm"));
    // The RIB file is balanced: every block it opens is closed, every bracket too.
    for (const char* pair : {"Frame", "World", "Attribute"}) {
        EXPECT_EQ(Count(rib, std::string(pair) + "Begin"), 1) << pair;
        EXPECT_EQ(Count(rib, std::string(pair) + "End"), 1) << pair;
    }
    EXPECT_EQ(Count(rib, "["), Count(rib, "]"));
    EXPECT_EQ(Count(rib, "Patch \"bicubic\""), 4);
    EXPECT_LT(rib.find("WorldBegin"), rib.find("AttributeBegin"));
    EXPECT_LT(rib.find("AttributeEnd"), rib.find("WorldEnd"));
    EXPECT_LT(rib.find("WorldEnd"), rib.find("FrameEnd"));
    EXPECT_NE(qtm.find("QTMS 4\n"), std::string::npos) << qtm;
    // The OBJ vertices: the dome where the path puts it (the model lies about the origin).
    double sx = 0, sz = 0;
    int vertices = 0;
    std::istringstream lines(obj);
    for (std::string line; std::getline(lines, line);) {
        float x, y, z;
        if (std::sscanf(line.c_str(), "v %f %f %f", &x, &y, &z) == 3) sx += x, sz += z, ++vertices;
    }
    ASSERT_GT(vertices, 0);
    EXPECT_NEAR(sx / vertices, 0, 1);
    EXPECT_NEAR(sz / vertices, -200, 1);
#ifndef _WIN32
    EXPECT_EQ(EzdxfBox(dir.File("scene2.dxf")), "16 -60 60 0 40 -260 -140\n");
    // assimp takes each quadrilateral as two triangles.
    EXPECT_EQ(AssimpFaces(dir.File("scene2.obj")), 8);
#endif
}

TEST_F(ExportScene, AFailedExportSaysSoAndWritesNothing) {
    // A file name taken by a folder: each exporter's own message, and no success.
    struct {
        SceneExportKind kind;
        const char* taken;
        int message;
    } const rows[] = {
        {kSceneExportDxf, "taken2.dxf", 60},
        {kSceneExportRib, "taken2.rib", 501},
        {kSceneExportObj, "taken2.obj", 502},
        {kSceneExportQtm, "taken2.qtm", 566},
        {kSceneExportKuper, "taken.kup", 14190},
    };
    for (const auto& row : rows) {
        seam.boxes.clear();
        std::filesystem::create_directory(dir.File(row.taken));
        EXPECT_EQ(ExportChoreographyScene(&c, row.kind, SceneExportName(dir.File("taken"), row.kind), 2.0f), 0)
            << row.taken;
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{row.message}) << row.taken;
        EXPECT_TRUE(std::filesystem::is_directory(dir.File(row.taken)));
    }
    // A figure whose file is gone: the scene cannot be posed, nothing is written.
    seam.boxes.clear();
    std::filesystem::remove(dir.File("dome.fig"));
    ReleaseNodeFigure(c.figures);
    EXPECT_EQ(ExportChoreographyScene(&c, kSceneExportDxf, dir.File("gone.dxf"), 2.0f), 0);
    EXPECT_FALSE(seam.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("gone2.dxf")));
}

// Memory refused to a frame's export at each of its requests in turn while a recovery point
// is armed, so the refusal leaves by an exception as it does to the Direction window's
// command: no file of the export stays open or unfinished beside the user's older file, which
// stays as it was unless the export says it wrote the frame, the busy cursor ends, and the
// next export writes the file whole.
TEST_F(ExportScene, AnExportRefusedMemoryLeavesNoFileOpenAndTheOlderFile) {
    const std::string stem = dir.File("scene.txt");
    const std::string older = "the user's file";
    const struct {
        SceneExportKind kind;
        const char* file;
        const char* end;  // how the whole file ends
    } rows[] = {
        {kSceneExportDxf, "scene2.dxf", "EOF\n"},
        {kSceneExportRib, "scene2.rib", "FrameEnd\n"},
        {kSceneExportObj, "scene2.obj", "\n"},
        {kSceneExportQtm, "scene2.qtm", "\n"},
    };
    auto leftovers = [&] { return SaveLeftovers(dir.Path()); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string name = SceneExportName(stem, row.kind), path = dir.File(row.file);
        SetPoolFaults(PoolFaultMode::kCount);
        ASSERT_EQ(ExportChoreographyScene(&c, row.kind, name, 2.0f), 1);
        const long long requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        int refused = 0;
        for (long long n = 1; n <= requests; ++n) {
            ASSERT_TRUE(WriteFileBytes(path, older));
            seam.boxes.clear();
            int written = 0;
            const bool thrown = LeftByRefusal(PoolFaultMode::kNth, n, [&] {
                written = ExportChoreographyScene(&c, row.kind, name, 2.0f);
            });
            refused += thrown;
            ASSERT_EQ(leftovers(), std::vector<std::string>()) << "request " << n << " of " << requests;
            if (thrown || !written) {
                EXPECT_EQ(ReadFileBytes(path), older) << "request " << n;
            }
            EXPECT_EQ(seam.busyDepth, 0) << "request " << n;
        }
        EXPECT_GT(refused, 0);
        ASSERT_EQ(ExportChoreographyScene(&c, row.kind, name, 2.0f), 1);
        const std::string whole = ReadFileBytes(path);
        EXPECT_TRUE(whole.size() > std::strlen(row.end) &&
                    whole.compare(whole.size() - std::strlen(row.end), std::string::npos, row.end) == 0)
            << whole;
    }
}

// The QTM export's maps a frame no longer needs (its patches coloured since) go with the export,
// not before it: an export whose own file cannot take its name leaves every file of the folder
// as it was, its earlier maps too, and the same export once the way is clear removes them.
// Pictures of the user's named as the export's maps are, which it never baked, stay.
TEST_F(ExportScene, MapsAQtmExportNoLongerNeedsGoWithIt) {
    const std::string name = SceneExportName(dir.File("scene.txt"), kSceneExportQtm);
    // Named as maps of kinds the frame has none of, as an earlier export's would be.
    const std::vector<std::string> users = {"maps/scene2_qtm_trmap_1.tga", "maps/scene2_qtm_ccmap_2.tga"};
    for (const std::string& file : users) {
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(file).c_str())));
        ASSERT_TRUE(WriteFileBytes(dir.File(file), "the user's picture"));
    }
    ASSERT_EQ(ExportChoreographyScene(&c, kSceneExportQtm, name, 2.0f), 1);
    // The dome's uncoloured patches each have an opaque map of their materials.
    auto opaqueMaps = [&] {
        std::vector<std::string> maps;
        for (const std::string& file : FilesBelow(dir.File("maps")))
            if (file.rfind("scene2_qtm_opmap_", 0) == 0) maps.push_back(file);
        return maps;
    };
    const std::vector<std::string> baked = opaqueMaps();
    ASSERT_FALSE(baked.empty());
    // Every patch of the dome coloured: it needs no map now.
    Figure* dome = EnsureNodeFigure(c.figures);
    ASSERT_NE(dome, nullptr);
    Segment* s = dome->rootSegment;
    ASSERT_EQ(FindSegmentPatches(s, 0), 1);
    auto* colour = new ColorMapNode;
    colour->name = "skin";
    colour->rgb[0] = 0.75f, colour->rgb[1] = 0.5f, colour->rgb[2] = 0.25f;
    for (int i = 0; i < s->patchCount; ++i) {
        ColorMapEntry e{};
        for (int k = 0; k < 4; ++k) e.ids[k] = static_cast<std::int32_t>(s->patches[i].cornerIds[k]);
        colour->entries.push_back(e);
    }
    FreeColorMapList(&s->colorMap);
    s->colorMap = colour;
    s->flags |= SEG_PATCHES_STALE;
    ASSERT_TRUE(WriteFileBytes(dir.File("scene2.qtm"), "the earlier export"));
    std::map<std::string, std::string> before;
    for (const std::string& file : FilesBelow(dir.Path())) before[file] = ReadFileBytes(dir.File(file));

    // The export's own file (it bakes no map now) cannot take its name.
    RefuseMoveIntoPlace(1);
    EXPECT_EQ(ExportChoreographyScene(&c, kSceneExportQtm, name, 2.0f), 0);
    RefuseMoveIntoPlace(0);
    EXPECT_FALSE(seam.boxes.empty());
    std::map<std::string, std::string> after;
    for (const std::string& file : FilesBelow(dir.Path())) after[file] = ReadFileBytes(dir.File(file));
    EXPECT_TRUE(after == before) << "a file of the folder changed or went";

    seam.boxes.clear();
    ASSERT_EQ(ExportChoreographyScene(&c, kSceneExportQtm, name, 2.0f), 1);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(opaqueMaps(), std::vector<std::string>());
    for (const std::string& file : users)
        EXPECT_EQ(ReadFileBytes(dir.File(file)), "the user's picture") << file;
    EXPECT_NE(ReadFileBytes(dir.File("scene2.qtm")), "the earlier export");
}

// The camera goes from x = 0 to x = 100 over the render range 1..3.
TEST_F(ExportScene, KuperFileHoldsTheCameraAtEveryFrameOfTheRenderRange) {
    const std::string path = dir.File("camera.kup");
    ASSERT_EQ(ExportChoreographyScene(&c, kSceneExportKuper, path, 2.0f), 1);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(kData + "camera.kup"));
    struct {
        float start, end, step;
        bool escape;
        int lines;
    } const rows[] = {
        {3, 1, 1, false, 0},      // a start above the end writes an empty file
        {1, 3, 0.5f, false, 5},   // a step below 1 still moves on: 1, 1.5, 2, 2.5, 3
        {1, 3, 0, false, 3},      // a step of 0 counts as 1
        {1.7f, 3, 1, false, 3},   // the start is a whole frame
        {1, 3, 1, true, 0},       // Escape stops it; what was written stays
    };
    for (const auto& row : rows) {
        c.renderStart = row.start, c.renderEnd = row.end, c.frameStep = row.step;
        seam.abort = row.escape;
        EXPECT_EQ(ExportFrameRange(&c, path), 1);
        const std::string bytes = ReadFileBytes(path);
        EXPECT_EQ(Count(bytes, "\n"), row.lines) << row.start << " " << row.step;
        EXPECT_EQ(Count(bytes, "\r\n"), row.lines) << "every line ends in CR LF";
    }
    seam.abort = false;
    // Half way through the range the camera is half way along its path.
    c.renderStart = 1, c.renderEnd = 3, c.frameStep = 0.5f;
    ASSERT_EQ(ExportFrameRange(&c, path), 1);
    EXPECT_NE(ReadFileBytes(path).find("   50.000000   150.000000   400.000000\r\n"), std::string::npos);
    // A camera on no path stands at the views' eye point.
    c.camera->path = nullptr;
    GlobalViewVector() = Vec3(1, 2, 3);
    c.frameStep = 1;
    ASSERT_EQ(ExportFrameRange(&c, path), 1);
    const std::string line = "    1.000000     2.000000     3.000000\r\n";
    EXPECT_EQ(ReadFileBytes(path), line + line + line);
}

// A figure tracking Bend-Along-Path: every corner of its posed patches is the model corner
// carried along the path by its z, its x and y standing across the path there; the model
// itself stays as it was.
TEST_F(ExportScene, AFigureBentAlongItsCurvedPathFollowsThePath) {
    FigureNode* node = c.figures;
    node->tracking = kTrackBend;
    const ControlPoint* path = node->set->path->spline;
    const float length = GetPathLength(path);
    // Where the path goes at a distance, continued straight past either end.
    Vec3 start, startHeading, end, endHeading;
    GetPathPointAtDistance(path, 0, &start, &startHeading);
    GetPathPointAtDistance(path, length - 0.01f, &end, &endHeading);
    startHeading.Normalize();
    endHeading.Normalize();
    end = end + endHeading * 0.01f;
    auto along = [&](float s, Vec3* at, Vec3* heading) {
        if (s < 0) {
            *heading = startHeading;
            *at = start + startHeading * s;
        } else if (s > length) {
            *heading = endHeading;
            *at = end + endHeading * (s - length);
        } else {
            GetPathPointAtDistance(path, s, at, heading);
            heading->Normalize();
        }
    };
    PosedScene scene;
    for (const float frame : {1.0f, 2.0f, 3.0f, 2.0f}) {
        ASSERT_EQ(scene.PoseAtFrame(&c, frame), 0);
        const float distance = length * (frame - 1) / 2;
        ASSERT_EQ(scene.Segments().size(), 1u);
        const PosedSegment& dome = scene.Segments()[0];
        ASSERT_EQ(dome.patches->size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const Patch& model = dome.segment->patches[i];
            const Patch& posed = (*dome.patches)[static_cast<std::size_t>(i)];
            for (int k = 0; k < 4; ++k) {
                const Vec3 p(model.cornerPos[k][0], model.cornerPos[k][1], model.cornerPos[k][2]);
                Vec3 at, heading;
                along(p.z + distance, &at, &heading);
                // Across the path: horizontal and square to it; up: square to both.
                const Vec3 across(heading.z, 0, -heading.x);
                const Vec3 up = CrossProduct(heading, across);
                const Vec3 expected = at + across * p.x + up * p.y;
                const Vec3 got(posed.cornerPos[k][0], posed.cornerPos[k][1], posed.cornerPos[k][2]);
                EXPECT_NEAR(got.x, expected.x, 0.05f) << frame << " " << i << " " << k;
                EXPECT_NEAR(got.y, expected.y, 0.05f) << frame << " " << i << " " << k;
                EXPECT_NEAR(got.z, expected.z, 0.05f) << frame << " " << i << " " << k;
            }
        }
    }
    // The model's own corners are untouched: the dome still spans x -60..60 about the origin.
    float lowest = 0, highest = 0;
    for (int i = 0; i < c.figures->figure->rootSegment->patches.Count(); ++i)
        for (int k = 0; k < 4; ++k) {
            lowest = std::min(lowest, c.figures->figure->rootSegment->patches[i].cornerPos[k][0]);
            highest = std::max(highest, c.figures->figure->rootSegment->patches[i].cornerPos[k][0]);
        }
    EXPECT_EQ(lowest, -60);
    EXPECT_EQ(highest, 60);
}

}  // namespace
