// The choreography posed at a frame as the ray tracer's scene, from the stage fixture: a
// figure of a 2 x 2 patch dome (a material and a checker map) with a sphere primitive above
// it, moving along a path; two bulbs; a camera on a path looking at the origin.
#include "staging/posed_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "choreography/choreography_file.h"
#include "foundation/util/error_log.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"
#include "materials/material_list.h"
#include "model/io/model_import.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"
#include "render/quadric.h"
#include "staging/sequence_export.h"
#include "render/tests/targa_file.h"
#include "testing/recording_seam.h"
#include "testing/shell_command.h"
#include "testing/temp_dir.h"

namespace {

const std::string kStage = std::string(KX_TEST_DATA) + "/stage/";

// The fixture copied into a fresh folder, so the frames land beside a copy.
class StageScene : public ::testing::Test {
protected:
    TempDir dir;
    RecordingSeam seam;
    Choreography c;

    void SetUp() override {
        for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
            std::filesystem::copy_file(kStage + f, dir.File(f));
        ASSERT_EQ(OpenChoreography(String(dir.File("stage.cho").c_str()), &c), 1);
    }
    void TearDown() override {
        FreeChoreographyObjects(&c);
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
    }
};

Vec3 At(const float* p) {
    return Vec3(p[0], p[1], p[2]);
}

TEST_F(StageScene, FigurePlacedOnItsPathWithWorldCopiesOfItsPatches) {
    EXPECT_EQ(c.renderStart, 1);
    EXPECT_EQ(c.renderEnd, 3);
    PosedScene scene;
    for (float frame : {1.0f, 3.0f}) {
        ASSERT_EQ(scene.PoseAtFrame(&c, frame), 0) << frame;
        // Along the path from x = -40 at frame 1 to 40 at frame 3, facing as it was.
        const float dx = frame == 1 ? -40 : 40;
        ASSERT_EQ(scene.Segments().size(), 2u);
        const PosedSegment& dome = scene.Segments()[0];
        ASSERT_NE(dome.patches, nullptr);
        ASSERT_EQ(dome.patches->size(), 4u);
        ASSERT_EQ(dome.segment->patchCount, 4);
        for (int i = 0; i < 4; ++i) {
            const Patch& model = dome.segment->patches[i];
            const Patch& world = (*dome.patches)[static_cast<std::size_t>(i)];
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(At(world.cornerPos[k]), At(model.cornerPos[k]) + Vec3(dx, 0, 0));
                EXPECT_EQ(At(world.sideStart[k]), At(model.sideStart[k]));  // tangents are not moved
            }
        }
        // The dome wears its material and its map.
        EXPECT_NE(dome.node->attributes, nullptr);
        ASSERT_EQ(dome.node->maps.size(), 1u);
        EXPECT_EQ(dome.node->maps[0].image->width, 8);
        // The sphere: the segment's default box of 10 scaled by 2, 70 above the dome.
        const PosedSegment& ball = scene.Segments()[1];
        ASSERT_NE(ball.node->quadric, nullptr);
        ASSERT_EQ(ball.node->quadric->GetKind(), kKindSphere);
        auto* sphere = static_cast<QuadricPrimitive2*>(ball.node->quadric);
        EXPECT_EQ(sphere->centre, Vec3(dx, 70, 0));
        EXPECT_NEAR(sphere->radiusSquared, 400, 1e-3);
    }
    // Two bulbs where their paths are, coloured 191/255 in the renderer's order.
    Light* key = scene.Lights();
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->next, nullptr);
    EXPECT_EQ(key->next->next, nullptr);
    EXPECT_EQ(key->type, kLightBulb);
    EXPECT_EQ(key->position, Vec3(200, 400, 300));
    EXPECT_EQ(key->next->position, Vec3(-300, 200, 200));
    EXPECT_NEAR(key->colour.x, 191 / 255.0f, 1e-6);
}

TEST_F(StageScene, CameraLooksFromItsPathAtTheTarget) {
    FrameCamera cam = PosedScene::CameraAt(&c, 1, 64, 1);
    EXPECT_EQ(cam.eye, Vec3(0, 150, 400));
    // The target (the origin) lies on the view's -z axis.
    Vec3 target;
    TransformPoint(cam.view, &target);
    EXPECT_NEAR(target.x, 0, 1e-3);
    EXPECT_NEAR(target.y, 0, 1e-3);
    EXPECT_NEAR(target.z, -std::sqrt(150.0f * 150 + 400 * 400), 1e-2);
    Vec3 eye = cam.eye;
    TransformPoint(cam.view, &eye);
    EXPECT_NEAR(std::fabs(eye.x) + std::fabs(eye.y) + std::fabs(eye.z), 0, 1e-3);
    // Focal Length 100 gives -600, scaled to the 66-pixel camera frame against 640.
    EXPECT_NEAR(cam.projectionDepth, -600.0f * 66 / 640, 1e-3);
    // Rolling the camera a quarter turns the world's up to the picture's side.
    Transform rolled = LookAtTransform(Vec3(0, 0, 10), Vec3(), 90, 0, 0);
    Vec3 up(0, 1, 0);
    TransformPoint(rolled, &up);
    EXPECT_NEAR(std::fabs(up.x), 1, 1e-5);
}

TEST_F(StageScene, SpotLightsGetShadowMapsOfThePosedScene) {
    PosedScene scene;
    ASSERT_EQ(scene.PoseAtFrame(&c, 2), 0);
    // A spot straight above the dome (which stands at the origin at frame 2), looking down.
    Light spot;
    spot.type = kLightSpot;
    spot.position = Vec3(0, 500, 0);
    spot.aimPoint = Vec3(0, 0, 0.001f);
    spot.beamRadius = 100;
    Light bulb;  // a bulb keeps no map
    bulb.type = kLightBulb;
    bulb.beamRadius = 100;
    spot.next = &bulb;
    BuildShadowMaps(scene, &spot);
    EXPECT_GT(CountDepthTiles(&spot.shadowMap), 0);
    EXPECT_EQ(bulb.shadowMap.tiles, nullptr);
    // Map pixels are drawn only over the dome's footprint (x and z within 60).
    auto pixel = [&](float x, float z) {
        Vec3 p(x, 0, z);
        TransformPoint(spot.shadowMap.transform, &p);
        return std::pair<int, int>(static_cast<int>(p.x * spot.shadowMap.scale + spot.shadowMap.centre),
                                   static_cast<int>(spot.shadowMap.centre - p.y * spot.shadowMap.scale));
    };
    auto [ox, oy] = pixel(95, 95);
    EXPECT_EQ(ReadDepth(&spot.shadowMap, ox, oy), kEmptyDepth);
    // Where the four patches meet, the map is covered more than once: the floor below the
    // dome's middle is in its shadow; the floor beside the dome and a point above it are not.
    EXPECT_EQ(IsInShadow(&spot.shadowMap, Vec3(0, -50, 0)), 1);
    EXPECT_EQ(IsInShadow(&spot.shadowMap, Vec3(90, -50, 0)), 0);
    EXPECT_EQ(IsInShadow(&spot.shadowMap, Vec3(0, 100, 0)), 0);
    // The map is made again from scratch for each pose.
    const int tiles = CountDepthTiles(&spot.shadowMap);
    BuildShadowMaps(scene, &spot);
    EXPECT_EQ(CountDepthTiles(&spot.shadowMap), tiles);
    FreeDepthTiles(&spot.shadowMap);
}

TEST(RenderRanges, WholeAndFractionalStepsAndEmptyRanges) {
    struct Case {
        float first, last, step;
        int count;
        std::vector<int> numbers;
    } cases[] = {
        {1, 3, 1, 3, {1, 2, 3}},          {5, 5, 1, 1, {5}}, {5, 4, 1, 0, {}}, {1, 30, 2, 15, {1, 3, 5}},
        {1, 2.5f, 0.5f, 4, {1, 2, 3, 4}},  // in-between frames get numbers of their own
        {1, 3, 0, 3, {1, 2, 3}},           // a step of 0 is taken as 1
        {1, 3000, 1e-6f, 2147483647, {1, 2}},  // more frames than an int counts: cut, not undefined
        {std::nanf(""), 3, 1, 0, {}},          // a range that is not a number has no frames
    };
    for (const Case& k : cases) {
        RenderRange r = MakeRenderRange(k.first, k.last, k.step);
        EXPECT_EQ(r.Count(), k.count) << k.first << " " << k.last << " " << k.step;
        for (std::size_t i = 0; i < k.numbers.size(); ++i) EXPECT_EQ(r.NumberAt(int(i)), k.numbers[i]);
    }
    EXPECT_FLOAT_EQ(MakeRenderRange(1, 2.5f, 0.5f).FrameAt(3), 2.5f);
}


// The model as its file gave it: every point's nine floats.
std::vector<float> ModelFloats(SplineNode* splines) {
    std::vector<float> out;
    for (SplineNode* n = splines; n; n = n->next)
        for (ControlPoint* cp = n->first; cp; cp = SplineWalkNext(cp))
            out.insert(out.end(), cp->vectors, cp->vectors + 9);
    return out;
}

TEST_F(StageScene, FramesRenderToNumberedTargaAndLeaveTheModelAlone) {
    // The dome as a Sculpture window holds it: its record is shared with the render.
    Segment open;
    ASSERT_EQ(LoadModelFile(&open, dir.File("dome.seg")), 1);
    const std::vector<float> before = ModelFloats(*open.ModelSplines());
    const std::string bytes = ReadFileBytes(dir.File("dome.seg"));
    c.renderFlags |= kRenderShadows;
    PosedScene scene;
    RenderRange range = MakeRenderRange(c.renderStart, c.renderEnd, c.frameStep);
    for (int i = 0; i < range.Count(); ++i)
        ASSERT_EQ(RenderChoreographyFrame(&scene, &c, range.FrameAt(i), range.NumberAt(i), kFrameNumbered,
                                          dir.File("temp"), nullptr),
                  0);
    for (int n = 1; n <= 3; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/stage%04d.tga", n);
        Image picture = ReadTargaFile(dir.File(name));
        EXPECT_EQ(picture.width, 64) << name;
        EXPECT_EQ(picture.height, 48) << name;
        EXPECT_EQ(picture.channels, 3) << name;
    }
    // The ball moves right between frames 1 and 3: the pictures differ.
    EXPECT_NE(ReadFileBytes(dir.File("frames/stage0001.tga")),
              ReadFileBytes(dir.File("frames/stage0003.tga")));
    EXPECT_EQ(ModelFloats(*open.ModelSplines()), before);
    EXPECT_EQ(ReadFileBytes(dir.File("dome.seg")), bytes);
}

}  // namespace

namespace {


// The 3DFACE count and the smallest corner x of a DXF file, as ezdxf reads it. The native
// build runs the reader; the Windows build, under Wine, cannot start it and checks that the
// file is there.
std::string EzdxfFaces(const std::string& path, const std::string& expected) {
#ifdef _WIN32
    return std::filesystem::exists(path) ? expected : "missing";
#else
    (void)expected;
    return ShellOutput(
        "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
        "f=d.modelspace().query('3DFACE'); "
        "print(len(f), round(min(min(v[0] for v in (e.dxf.vtx0,e.dxf.vtx1,e.dxf.vtx2,e.dxf.vtx3)) for e in "
        "f)))\" '" +
        path + "' 2>&1");
#endif
}

TEST_F(StageScene, DxfSequenceWritesAFilePerFrameThatEzdxfReads) {
    c.outputFile = dir.File("out0001.dxf");
    std::vector<std::string> captions;
    ASSERT_EQ(ExportFrameSequence(kSequenceDxf, &c, 1, 3, 1,
                                  [&](const std::string& caption, int) { captions.push_back(caption); }),
              1);
    EXPECT_EQ(captions.front(), "Creating DXF Frame: 1 ");
    EXPECT_EQ(captions.back(), "");
    // Four patches of four faces each; the dome (x -60..60) moves from -40 to +40.
    EXPECT_EQ(EzdxfFaces(dir.File("out0001.dxf"), "16 -100\n"), "16 -100\n");
    EXPECT_EQ(EzdxfFaces(dir.File("out0002.dxf"), "16 -60\n"), "16 -60\n");
    EXPECT_EQ(EzdxfFaces(dir.File("out0003.dxf"), "16 -20\n"), "16 -20\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out0004.dxf")));
    // One frame keeps the name as it is.
    c.outputFile = dir.File("single.dxf");
    ASSERT_EQ(ExportFrameSequence(kSequenceDxf, &c, 2, 2, 1, nullptr), 1);
    EXPECT_EQ(EzdxfFaces(dir.File("single.dxf"), "16 -60\n"), "16 -60\n");
    // A fractional step numbers the files one after the other: none is written twice.
    c.outputFile = dir.File("half0001.dxf");
    ASSERT_EQ(ExportFrameSequence(kSequenceDxf, &c, 1, 2, 0.5f, nullptr), 1);
    for (const char* name : {"half0001.dxf", "half0002.dxf", "half0003.dxf"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
}

// A script entry for the first figure: an action of three frames.
void GiveAction(Choreography* c) {
    auto* e = new ScriptEntry;
    e->path = String("walk.act");
    e->length = 3;
    e->end = 3;
    e->actionLength = 3;
    c->figures->script = e;
}

TEST_F(StageScene, QtmAndMotSequencesEachWriteOneFile) {
    c.outputFile = dir.File("motion.tga");
    // Without an action neither file has a name, length or stride to carry: a message, and
    // nothing is written.
    struct {
        SequenceKind kind;
        int message;
        const char* file;
    } const none[] = {{kSequenceQtm, 691, "motion.qtm"}, {kSequenceMot, 14191, "motion.mot"}};
    for (const auto& row : none) {
        seam.boxes.clear();
        EXPECT_EQ(ExportFrameSequence(row.kind, &c, 1, 3, 1, nullptr), 0) << row.file;
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{row.message}) << row.file;
        EXPECT_FALSE(std::filesystem::exists(dir.File(row.file))) << row.file;
    }
    GiveAction(&c);
    ASSERT_EQ(ExportFrameSequence(kSequenceQtm, &c, 1, 3, 1, nullptr), 1);
    const std::string qtm = ReadFileBytes(dir.File("motion.qtm"));
    EXPECT_NE(qtm.find("ACTION NAME walk\nACTION LENGTH 3\n"), std::string::npos) << qtm;
    EXPECT_NE(qtm.find("FRAME 3\n"), std::string::npos);
    // Frame 1: the dome at x = -40, its transform's last line the translation.
    EXPECT_NE(qtm.find("FRAME 1\ndome 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n-40 0 0 1\n"), std::string::npos)
        << qtm;
    ASSERT_EQ(ExportFrameSequence(kSequenceMot, &c, 1, 3, 1, nullptr), 1);
    const std::string mot = ReadFileBytes(dir.File("motion.mot"));
    EXPECT_NE(mot.find("ACTION LENGTH 3\n"), std::string::npos) << mot;
    EXPECT_NE(mot.find("REALTIME CHANNEL"), std::string::npos);
}

TEST_F(StageScene, AnExportThatFailsIsNoSuccess) {
    // A MOT file that cannot be completed (its name is taken by a folder): message 582.
    GiveAction(&c);
    c.outputFile = dir.File("blocked.tga");
    std::filesystem::create_directory(dir.File("blocked.mot"));
    EXPECT_EQ(ExportFrameSequence(kSequenceMot, &c, 1, 3, 1, nullptr), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{582});
    // A scene that cannot be posed (its figure file is gone) is reported and ends the run.
    seam.boxes.clear();
    std::filesystem::remove(dir.File("stage.fig"));
    ReleaseNodeFigure(c.figures);  // as in a scene opened after the file went
    c.outputFile = dir.File("gone.tga");
    EXPECT_EQ(ExportFrameSequence(kSequenceMot, &c, 1, 3, 1, nullptr), 0);
    EXPECT_FALSE(seam.boxes.empty());
}

// Memory refused to the run while a frame's file is open (the meter's text of the second
// frame): the run leaves by the exception with no file left open or unfinished, the older
// files at the names it had not completed as they were, the meter taken down and the busy
// cursor ended.
TEST_F(StageScene, AnExportRefusedMemoryLeavesNoFileOpenAndTheOlderFiles) {
    GiveAction(&c);
    const struct {
        SequenceKind kind;
        const char* output;
        const char* older;     // a file of the user's at a name the run writes
        const char* complete;  // a file the run completed before the refusal, or ""
    } cases[] = {
        {kSequenceDxf, "cut0001.dxf", "cut0002.dxf", "cut0001.dxf"},
        {kSequenceQtm, "cut.tga", "cut.qtm", ""},
        {kSequenceMot, "cut.tga", "cut.mot", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.older);
        ASSERT_TRUE(WriteFileBytes(dir.File(row.older), "the user's file"));
        c.outputFile = dir.File(row.output);
        std::vector<std::pair<std::string, int>> shown;
        auto meter = [&](const std::string& caption, int percent) {
            shown.emplace_back(caption, percent);
            if (shown.size() == 2) throw std::bad_alloc();
        };
        EXPECT_THROW(ExportFrameSequence(row.kind, &c, 1, 3, 1, meter), std::bad_alloc);
        for (const std::string& file : FilesBelow(dir.Path()))
            EXPECT_EQ(file.find(".~"), std::string::npos) << file << " is left";
        EXPECT_EQ(ReadFileBytes(dir.File(row.older)), "the user's file");
        if (*row.complete) {
            EXPECT_NE(ReadFileBytes(dir.File(row.complete)).find("EOF"), std::string::npos);
        }
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown.back(), std::make_pair(std::string(), -1));
        EXPECT_EQ(seam.busyDepth, 0);
        // The next run writes the files whole.
        ASSERT_EQ(ExportFrameSequence(row.kind, &c, 1, 3, 1, nullptr), 1);
        EXPECT_NE(ReadFileBytes(dir.File(row.older)), "the user's file");
    }
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(StageScene, LongRangesCountTheirFramesWhole) {
    // More frames than a 16-bit count holds: the MOT header and the meter still count them
    // all, and a count past an int is cut, not undefined. Escape at the first frame keeps the
    // run short.
    GiveAction(&c);
    c.outputFile = dir.File("long.tga");
    const struct {
        float first, last, step;
        const char* length;
    } cases[] = {{1, 40000, 1, "ACTION LENGTH 40000\n"}, {1, 20000, 0.25f, "ACTION LENGTH 80000\n"},
                   // a step tiny beside the range: more frames than an int counts
                   {1, 3000, 1e-6f, "ACTION LENGTH 2147483647\n"}};
    for (const auto& row : cases) {
        seam.abort = false;
        std::vector<int> percents;
        auto meter = [&](const std::string& caption, int percent) {
            if (caption.empty()) return;
            percents.push_back(percent);
            seam.abort = true;
        };
        EXPECT_EQ(ExportFrameSequence(kSequenceMot, &c, row.first, row.last, row.step, meter), 1) << row.length;
        EXPECT_NE(ReadFileBytes(dir.File("long.mot")).find(row.length), std::string::npos) << row.length;
        EXPECT_EQ(percents, std::vector<int>{0}) << row.length;
    }
}

TEST_F(StageScene, EscapeEndsTheSequenceAfterTheFrameInProgress) {
    c.outputFile = dir.File("stop0001.dxf");
    int frames = 0;
    // Escape is pressed while the second frame begins.
    auto meter = [&](const std::string& caption, int) {
        if (!caption.empty() && ++frames == 2) seam.abort = true;
    };
    ASSERT_EQ(ExportFrameSequence(kSequenceDxf, &c, 1, 3, 1, meter), 1);
    EXPECT_EQ(EzdxfFaces(dir.File("stop0001.dxf"), "16 -100\n"), "16 -100\n");
    // The stopped frame's file holds only its section's start and end.
    EXPECT_NE(ReadFileBytes(dir.File("stop0002.dxf")).find("EOF"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("stop0003.dxf")));
}

}  // namespace

#ifndef _WIN32
namespace {

// One side of a patch boundary as Bezier points.
void SideBezier(const Vec3& p0, const Vec3& t0, const Vec3& t1, const Vec3& p1, Vec3 out[4]) {
    out[0] = p0;
    out[1] = p0 + t0 * (1.0f / 3);
    out[2] = p1 - t1 * (1.0f / 3);
    out[3] = p1;
}

// The posed scene as POV-Ray sees it: every world patch as the bicubic_patch of its
// sixteen Bezier points (Hermite across v between sides 1 and 3, the cross tangents
// blended linearly between sides 4 and 2), the sphere primitive as a sphere, all of them
// flat white on black; the camera through the same pixels: pixel (i, r) of a W x H
// picture looks along the view's (i - W/2, H/2 - r, depth).
std::string PovScene(const PosedScene& scene, const FrameCamera& cam, int w, int h) {
    std::string pov =
        "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\nbackground { rgb <0,0,0> }\n"
        "#declare F = finish { ambient 1 diffuse 0 specular 0 phong 0 };\n";
    Transform back;
    TransposeTransform(cam.view, &back);
    auto world = [&](Vec3 v) {
        TransformPoint(back, &v);
        return v;
    };
    char line[512];
    const Vec3 right = world(Vec3(static_cast<float>(w), 0, 0)),
               up = world(Vec3(0, static_cast<float>(h), 0));
    const Vec3 direction = world(Vec3(-0.5f, 0.5f, cam.projectionDepth));
    std::snprintf(line, sizeof line,
                  "camera { perspective location <%.9g,%.9g,%.9g> right <%.9g,%.9g,%.9g> up <%.9g,%.9g,%.9g> "
                  "direction <%.9g,%.9g,%.9g> }\n",
                  cam.eye.x, cam.eye.y, cam.eye.z, right.x, right.y, right.z, up.x, up.y, up.z, direction.x,
                  direction.y, direction.z);
    pov += line;
    for (const PosedSegment& s : scene.Segments()) {
        if (s.node && s.node->quadric && s.node->quadric->GetKind() == kKindSphere) {
            auto* q = static_cast<QuadricPrimitive2*>(s.node->quadric);
            std::snprintf(line, sizeof line,
                          "sphere { <%.9g,%.9g,%.9g>, %.9g pigment { rgb 1 } finish { F } }\n", q->centre.x,
                          q->centre.y, q->centre.z, std::sqrt(q->radiusSquared));
            pov += line;
        }
        if (!s.patches) continue;
        for (const Patch& patch : *s.patches) {
            const PatchBoundary b = PatchBoundaryOf(patch);
            Vec3 bottom[4], top[4];
            SideBezier(b.p[0], b.s[0], b.e[0], b.p[1], bottom);
            SideBezier(b.p[3], b.s[2], b.e[2], b.p[2], top);
            pov += "bicubic_patch { type 1 flatness 0.001 u_steps 5 v_steps 5\n";
            for (int row = 0; row < 4; ++row) {
                for (int i = 0; i < 4; ++i) {
                    const float u = i / 3.0f;
                    const Vec3 vb = b.s[3] + (b.s[1] - b.s[3]) * u, vt = b.e[3] + (b.e[1] - b.e[3]) * u;
                    const Vec3 p = row == 0   ? bottom[i]
                                   : row == 1 ? bottom[i] + vb * (1.0f / 3)
                                   : row == 2 ? top[i] - vt * (1.0f / 3)
                                              : top[i];
                    std::snprintf(line, sizeof line, "%s<%.9g,%.9g,%.9g>", row + i ? "," : "", p.x, p.y, p.z);
                    pov += line;
                }
                pov += "\n";
            }
            pov += "pigment { rgb 1 } finish { F } }\n";
        }
    }
    return pov;
}

// Pixels of `a`'s silhouette that `b`'s, grown by one pixel, does not cover, counted by
// ImageMagick.
long Uncovered(const std::string& a, const std::string& b) {
    const std::string out = ShellOutput("convert '" + a + "' \\( '" + b +
                                       "' -morphology Dilate Square:1 \\) -compose Minus_Src -composite "
                                       "-format '%[fx:round(mean*w*h)]' info: 2>&1");
    return std::strtol(out.c_str(), nullptr, 10);
}

TEST_F(StageScene, SilhouettesAgreeWithPovRayWithinAPixel) {
    if (ShellOutput("command -v povray").empty())
        GTEST_SKIP() << "POV-Ray is not installed (scripts/setup.sh installs it)";
    const int w = 160, h = 120;
    c.outputWidth = w;
    c.outputHeight = h;
    c.renderOptions |= kOutputAlphaBuffer;  // the coverage is the silhouette
    c.outputFile = dir.File("prog0000.tga");
    PosedScene scene;
    ASSERT_EQ(RenderChoreographyFrame(&scene, &c, 2, 1, kFrameNumbered, dir.File("temp"), nullptr), 0);
    // The program's silhouette: its alpha channel.
    ASSERT_EQ(ShellOutput("convert '" + dir.File("prog0001.tga") + "' -alpha extract -threshold 50% '" +
                         dir.File("prog.png") + "' 2>&1"),
              "");
    // POV-Ray's, from the same posed geometry and camera.
    ASSERT_TRUE(
        WriteFileBytes(dir.File("stage.pov"), PovScene(scene, PosedScene::CameraAt(&c, 2, w, 1), w, h)));
    ShellOutput("cd '" + dir.Path() + "' && povray +Istage.pov +Opov.png +W" + std::to_string(w) + " +H" +
               std::to_string(h) + " -A -D +FN 2>&1");
    ASSERT_TRUE(std::filesystem::exists(dir.File("pov.png"))) << ReadFileBytes(dir.File("stage.pov"));
    ASSERT_EQ(ShellOutput("convert '" + dir.File("pov.png") + "' -colorspace Gray -threshold 50% '" +
                         dir.File("povmask.png") + "' 2>&1"),
              "");
    // Both silhouettes are substantial, and each lies within a pixel of the other.
    const long prog = std::strtol(
        ShellOutput("convert '" + dir.File("prog.png") + "' -format '%[fx:round(mean*w*h)]' info:").c_str(),
        nullptr, 10);
    EXPECT_GT(prog, 500);
    EXPECT_EQ(Uncovered(dir.File("prog.png"), dir.File("povmask.png")), 0);
    EXPECT_EQ(Uncovered(dir.File("povmask.png"), dir.File("prog.png")), 0);
}

}  // namespace
#endif
