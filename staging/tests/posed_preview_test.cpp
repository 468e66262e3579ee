// The stage choreography's frame drawn by the shaded preview (the z-buffer render mode)
// against the same frame ray traced through the same camera: the dome of patches and the
// sphere primitive cover the same pixels within one; the background fills the rest; the
// bulbs light them. The frame in wireframe: the dome's splines and the sphere's grid lie on
// the shaded frame; a hidden dome is in neither picture.
#include "staging/posed_preview.h"
#include "render/preview/shaded_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "character/projection_map.h"
#include "choreography/choreography_file.h"
#include "imaging/image_cache.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "materials/parameters.h"
#include "model/patch/color_map.h"
#include "model/segment/segment.h"
#include "render/blobby.h"
#include "render/frame_driver.h"
#include "staging/posed_scene.h"
#include "render/shading.h"
#include "render/tests/picture_spots.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kStage = std::string(KX_TEST_DATA) + "/stage/";

// The stage choreography opened from a copy in `dir`, its dome hidden in the figure when
// asked, its sphere primitive another primitive when asked, with an output of w x h square
// pixels.
void OpenStage(const TempDir& dir, Choreography* c, int w, int h, bool domeHidden,
               const std::string& primitive = "sphere.prm") {
    for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
        std::filesystem::copy_file(kStage + f, dir.File(f));
    std::ifstream in(dir.File("stage.fig"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (domeHidden) {
        // Draw mode 4 hides a segment.
        const std::size_t at = text.find("dome.seg\n2\n");
        ASSERT_NE(std::string::npos, at);
        text.replace(at, 11, "dome.seg\n4\n");
    }
    const std::size_t sphere = text.find("sphere.prm");
    ASSERT_NE(std::string::npos, sphere);
    text.replace(sphere, 10, primitive);
    std::ofstream(dir.File("stage.fig"), std::ios::binary) << text;
    ASSERT_EQ(1, OpenChoreography(String(dir.File("stage.cho").c_str()), c));
    c->outputWidth = w;
    c->outputHeight = h;
    c->pixelAspect = 1;
}

// The jet scene (a ball and a jet emitting a blob a frame) opened from a copy in `dir`.
void OpenJet(const TempDir& dir, Choreography* c) {
    for (const char* f : {"jet.cho", "ball.fig", "dome.seg", "emitter.fig", "emitter.att", "jet.seg", "jet.mat"})
        std::filesystem::copy_file(std::string(KX_TEST_DATA) + "/jet/" + f, dir.File(f));
    ASSERT_EQ(OpenChoreography(String(dir.File("jet.cho").c_str()), c), 1);
}

void CloseScene(Choreography* c) {
    FreeChoreographyObjects(c);
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

// The frame ray traced through the scene's camera, pixel by pixel as the frame driver
// samples them: 0 nothing, 1 the segment `first`, 2 anything else.
std::vector<int> TraceLabels(PosedScene& scene, Choreography* c, float frame, int w, int h,
                             const SceneSegment* first) {
    RenderContext rc;
    scene.FillContext(c, frame, &rc);
    const FrameCamera camera = PosedScene::CameraAt(c, frame, w, c->pixelAspect);
    FrameTracer tracer(&rc, camera);
    std::vector<int> traced(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Vec3 origin, dir2;
            tracer.PrimaryRay(static_cast<float>(x - w / 2), static_cast<float>(h / 2 - y), &origin, &dir2);
            RayHit hit;
            if (!IntersectRenderScene(&rc.ray, origin, dir2, &hit, kFarDistance)) continue;
            traced[y * w + x] = HitSegment(hit) == first ? 1 : 2;
        }
    return traced;
}

// Pixels drawn in the shaded frame where the ray tracer sees nothing, or the reverse, with
// no pixel of the other kind next to them (the outlines may differ by a pixel).
int PixelsApart(const PreviewCanvas& canvas, const std::vector<int>& traced, int w, int h) {
    int far = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const bool drawn = canvas.PatchAt(x, y) != 0;
            if (drawn == (traced[y * w + x] != 0)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || ((traced[(y + dy) * w + x + dx] != 0) == drawn);
            far += !near;
        }
    return far;
}

// The dome and the primitive (a sphere; a double cone clipped to its box) cover the same
// pixels in the shaded frame as in the ray-traced one.
TEST(ShadedChoreographyFrame, TheDomeAndThePrimitivesCoverWhatTheRayTracerSeesOfThem) {
    for (const char* primitive : {"sphere.prm", "cone.prm"}) {
        SCOPED_TRACE(primitive);
        TempDir dir;
        RecordingSeam seam;
        Choreography c;
        const int w = 160, h = 120;
        OpenStage(dir, &c, w, h, false, primitive);
        const float frame = 2;
        {
            PosedScene scene;
            PreviewSession session;
            ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame, w, h, 4, 1, &session));
            const PreviewCanvas& canvas = session.Canvas();
            ASSERT_EQ(w, canvas.Width());
            const SceneSegment* dome = nullptr;
            for (const PosedSegment& s : scene.Segments())
                if (s.segment->patches.Count() > 0) dome = s.node;
            ASSERT_NE(nullptr, dome);
            const std::vector<int> traced = TraceLabels(scene, &c, frame, w, h, dome);
            ResetRenderScene();
            ASSERT_GT(std::count(traced.begin(), traced.end(), 1), 300);
            ASSERT_GT(std::count(traced.begin(), traced.end(), 2), 100);
            EXPECT_EQ(0, PixelsApart(canvas, traced, w, h));
            // The background colour of the camera fills what nothing covers; the dome and the
            // primitive are lit.
            const std::uint32_t background = canvas.Pixel(0, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (!canvas.PatchAt(x, y)) {
                        ASSERT_EQ(background, canvas.Pixel(x, y)) << x << "," << y;
                    }
            long long lit = 0, litPrimitive = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (canvas.PatchAt(x, y) && (canvas.Pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                        ++lit;
                        litPrimitive += traced[y * w + x] == 2;
                    }
            EXPECT_GT(lit, 300);
            EXPECT_GT(litPrimitive, 50);
        }
        CloseScene(&c);
    }
}

// The frame ray traced through the scene's camera as the frame driver samples it: each
// pixel's colour (blue, green, red, 0..1), and in *dome whether the segment `first` was hit.
std::vector<Vec3> TraceColours(PosedScene& scene, Choreography* c, float frame, int w, int h,
                               const SceneSegment* first, std::vector<int>* dome) {
    RenderContext rc;
    scene.FillContext(c, frame, &rc);
    const FrameCamera camera = PosedScene::CameraAt(c, frame, w, c->pixelAspect);
    FrameTracer tracer(&rc, camera);
    std::vector<Vec3> colours(w * h);
    dome->assign(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Vec3 origin, dir, colour, free;
            tracer.PrimaryRay(static_cast<float>(x - w / 2), static_cast<float>(h / 2 - y), &origin, &dir);
            float transmission = 1;
            RayHit hit;
            if (TraceRay(&rc, 0, 1, origin, dir, &colour, 1, &free, &transmission, &hit, 0) >= kFarDistance) continue;
            colours[y * w + x] = colour;
            (*dome)[y * w + x] = HitSegment(hit) == first;
        }
    return colours;
}

Vec3 CanvasColour(const PreviewCanvas& canvas, int x, int y) {
    const std::uint32_t p = canvas.Pixel(x, y);
    return Vec3((p & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, ((p >> 16) & 0xFF) / 255.0f);
}

// Pixels of the dome in both pictures whose neighbours are the dome's too.
template <typename Fn>
void ForEachDomeInterior(const PreviewCanvas& canvas, const std::vector<int>& dome, int w, int h, Fn fn) {
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            bool all = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    all = all && dome[(y + dy) * w + x + dx] && canvas.PatchAt(x + dx, y + dy) != 0;
            if (all) fn(x, y);
        }
}

Segment* DomeOf(const PosedScene& scene) {
    for (const PosedSegment& s : scene.Segments())
        if (s.segment->patches.Count() > 0) return s.segment;
    return nullptr;
}

const SceneSegment* DomeNodeOf(const PosedScene& scene) {
    for (const PosedSegment& s : scene.Segments())
        if (s.segment->patches.Count() > 0) return s.node;
    return nullptr;
}

// The stage's dome carries a planar projection map of a checker (blue and white squares):
// the shaded frame lays it as the ray-traced frame does, square for square. Each picture's
// dome pixels are told apart by whether their red stands well below their blue (blue) or
// not (white); the two pictures agree but along the squares' edges.
TEST(ShadedChoreographyFrame, TheDomesProjectionMapLiesAsTheRayTracerLaysIt) {
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    const int w = 160, h = 120;
    OpenStage(dir, &c, w, h, false);
    const float frame = 2;
    {
        PosedScene scene;
        PreviewSession session;
        ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame, w, h, 6, 1, &session));
        std::vector<int> dome;
        const std::vector<Vec3> traced = TraceColours(scene, &c, frame, w, h, DomeNodeOf(scene), &dome);
        ResetRenderScene();
        auto blue = [](const Vec3& c) { return c.z < 0.6f * c.x; };
        int inside = 0, agree = 0, blueTraced = 0, blueShaded = 0;
        ForEachDomeInterior(session.Canvas(), dome, w, h, [&](int x, int y) {
            // Away from the squares' edges: the ray tracer's neighbours are of one kind.
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    uniform = uniform && blue(traced[(y + dy) * w + x + dx]) == blue(traced[y * w + x]);
            if (!uniform) return;
            ++inside;
            const bool t = blue(traced[y * w + x]), p = blue(CanvasColour(session.Canvas(), x, y));
            blueTraced += t;
            blueShaded += p;
            agree += t == p;
        });
        ASSERT_GT(inside, 300);
        // Both kinds of square are seen, in both pictures.
        EXPECT_GT(blueTraced, inside / 10);
        EXPECT_LT(blueTraced, inside * 9 / 10);
        EXPECT_GT(blueShaded, inside / 10);
        EXPECT_GT(agree, inside * 95 / 100) << inside;
    }
    CloseScene(&c);
}

// A patch colour-map record naming a material (a red ".mat") gives the dome's patches that
// material in both renderers, in place of the dome's own bluish material.
TEST(ShadedChoreographyFrame, APatchMaterialOfTheColourMapShowsInBothRenderers) {
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    const int w = 160, h = 120;
    OpenStage(dir, &c, w, h, false);
    const float frame = 2;
    {
        PosedScene scene;
        PreviewSession session;
        ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame, w, h, 4, 1, &session));
        Segment* dome = DomeOf(scene);
        ASSERT_NE(nullptr, dome);
        // The dome's checker map would cover the material's colour: it goes.
        FreeProjectionMaps(&dome->projectionMaps);
        BasicAttribute* red = BasicAttribute::CreatePlain(String(dir.File("red.mat").c_str()));
        ASSERT_NE(nullptr, red);
        SetParameterKey(red->parameters, 0, 1, 255);
        auto* record = new ColorMapNode;
        record->rgb[0] = -1.0f;  // a material record
        record->material = AppendMaterialNode(red);
        record->name = "red";
        for (int i = 0; i < dome->patches.Count(); ++i) {
            ColorMapEntry e{0, {}};
            for (int k = 0; k < 4; ++k) e.ids[k] = static_cast<std::int32_t>(dome->patches[i].cornerIds[k]);
            record->entries.push_back(e);
        }
        FreeColorMapList(&dome->colorMap);
        dome->colorMap = record;
        dome->flags |= SEG_PATCHES_STALE;
        ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame, w, h, 4, 1, &session));
        for (int i = 0; i < dome->patches.Count(); ++i) ASSERT_EQ(record, dome->patches[i].colorNode) << i;
        std::vector<int> hits;
        const std::vector<Vec3> traced = TraceColours(scene, &c, frame, w, h, DomeNodeOf(scene), &hits);
        ResetRenderScene();
        auto redOnly = [](const Vec3& c) { return c.z > 0.15f && c.y < 0.25f * c.z && c.x < 0.25f * c.z; };
        int inside = 0, redTraced = 0, redShaded = 0;
        ForEachDomeInterior(session.Canvas(), hits, w, h, [&](int x, int y) {
            ++inside;
            redTraced += redOnly(traced[y * w + x]);
            redShaded += redOnly(CanvasColour(session.Canvas(), x, y));
        });
        ASSERT_GT(inside, 300);
        EXPECT_GT(redTraced, inside * 9 / 10);
        EXPECT_GT(redShaded, inside * 9 / 10);
    }
    CloseScene(&c);
}

// A lamp: a segment whose model file has the extension "LIT" brings a light of its own into
// the scene, named after its file and standing where the pose puts the segment (above the
// dome), and the frame is lit by it: with the same model under another name the scene keeps
// its two bulbs only, and every pixel is as bright or darker, those facing the lamp darker.
TEST(ShadedChoreographyFrame, ALampSegmentLightsTheScene) {
    const int w = 160, h = 120;
    const float frame = 2;
    struct Shot {
        std::vector<Vec3> colours;
        std::vector<int> covered;
        std::vector<std::string> lights;
    };
    auto shoot = [&](const char* lampName, Shot* shot) {
        TempDir dir;
        RecordingSeam seam;
        Choreography c;
        std::filesystem::copy_file(kStage + "dome.seg", dir.File(lampName));
        OpenStage(dir, &c, w, h, false, lampName);
        {
            PosedScene scene;
            PreviewSession session;
            ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame, w, h, 4, 1, &session));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    shot->colours.push_back(CanvasColour(session.Canvas(), x, y));
                    shot->covered.push_back(session.Canvas().PatchAt(x, y) != 0);
                }
            for (SceneLight* l = c.lights; l; l = l->next) {
                shot->lights.push_back(l->set ? l->set->name.Text() : "");
                // The lamp's light stands at the lamp's pivot, 70 above the dome at the origin.
                if (l->set && IsFixedLightName(l->set->name)) {
                    EXPECT_NEAR(l->position.x, 0.0f, 1e-3);
                    EXPECT_NEAR(l->position.y, 70.0f, 1e-3);
                    EXPECT_NEAR(l->position.z, 0.0f, 1e-3);
                }
            }
            // Posed again, the lamp keeps its one light.
            ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame + 1, w, h, 4, 1, &session));
            std::size_t count = 0;
            for (SceneLight* l = c.lights; l; l = l->next) ++count;
            EXPECT_EQ(count, shot->lights.size());
        }
        CloseScene(&c);
    };
    Shot lamp, plain;
    shoot("lamp.LIT", &lamp);
    shoot("lamp.seg", &plain);
    ASSERT_EQ(plain.lights.size() + 1, lamp.lights.size());
    EXPECT_EQ(lamp.lights.back(), "lamp.LIT");
    ASSERT_EQ(lamp.covered, plain.covered);
    int covered = 0, brighter = 0, darker = 0;
    for (std::size_t i = 0; i < lamp.colours.size(); ++i) {
        if (!lamp.covered[i]) continue;
        ++covered;
        const float a = lamp.colours[i].x + lamp.colours[i].y + lamp.colours[i].z;
        const float b = plain.colours[i].x + plain.colours[i].y + plain.colours[i].z;
        brighter += a > b + 0.02f;
        darker += a < b - 0.02f;
    }
    ASSERT_GT(covered, 300);
    EXPECT_EQ(darker, 0);
    EXPECT_GT(brighter, covered / 8) << covered;
}

TEST(WireframeChoreographyFrame, TheLinesLieOnTheShadedFrameAndAHiddenDomeIsInNeither) {
    const int w = 160, h = 120;
    const float frame = 2;
    const std::uint32_t pen = 0xFFFFFF;
    // Pixels of the shaded frame and of the lines, the dome shown and hidden.
    int drawnPixels[2] = {0, 0}, linePixels[2] = {0, 0};
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "dome hidden" : "dome shown");
        TempDir dir;
        RecordingSeam seam;
        Choreography c;
        OpenStage(dir, &c, w, h, hidden);
        {
            PosedScene scene;
            PreviewSession session;
            ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame, w, h, 4, 1, &session));
            const PreviewCanvas& shaded = session.Canvas();
            PreviewCanvas wire;
            ASSERT_EQ(0, DrawChoreographyFrameWireframe(&scene, &c, frame, w, h, pen, &wire));
            ASSERT_EQ(w, wire.Width());
            ASSERT_EQ(h, wire.Height());
            ResetRenderScene();
            // Every line pixel lies on the shaded frame's dome or sphere, or next to it (the
            // outlines may differ by a pixel); everything else is the camera's background, as in the shaded
            // frame.
            int apart = 0;
            int &drawn = drawnPixels[hidden], &lines = linePixels[hidden];
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    drawn += shaded.PatchAt(x, y) != 0;
                    const std::uint32_t p = wire.Pixel(x, y) & 0xFFFFFF;
                    if (p != pen) {
                        ASSERT_EQ(shaded.Pixel(0, 0) & 0xFFFFFF, p) << x << "," << y;
                        continue;
                    }
                    ++lines;
                    bool onDome = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            onDome = onDome || shaded.PatchAt(x + dx, y + dy) != 0;
                    apart += !onDome;
                }
            EXPECT_EQ(0, apart);
            if (hidden) {
                // Both frames keep the sphere only.
                EXPECT_GT(linePixels[1], 50);
                EXPECT_LT(linePixels[1] + 100, linePixels[0]);
                EXPECT_GT(drawnPixels[1], 100);
                EXPECT_LT(drawnPixels[1] + 300, drawnPixels[0]);
            } else {
                EXPECT_GT(lines, 100);
                EXPECT_GT(drawn, 3 * lines / 2);  // lines, not a filled picture
            }
        }
        CloseScene(&c);
    }
}

// A segment of lines only (two splines of three points, no patch: stage/lines.seg put in the
// dome's place) has nothing to shade, but the wireframe frame draws its splines as the views
// do; with the dome hidden only the sphere's lines are left.
TEST(WireframeChoreographyFrame, ASegmentOfLinesOnlyIsDrawnAndNotShaded) {
    const int w = 160, h = 120;
    const std::uint32_t pen = 0xFFFFFF;
    int lines[2] = {0, 0}, shaded[2] = {0, 0};
    for (const bool linesOnly : {false, true}) {
        SCOPED_TRACE(linesOnly ? "lines in the dome's place" : "dome hidden");
        TempDir dir;
        RecordingSeam seam;
        Choreography c;
        OpenStage(dir, &c, w, h, !linesOnly);
        if (linesOnly)
            std::filesystem::copy_file(kStage + "lines.seg", dir.File("dome.seg"),
                                       std::filesystem::copy_options::overwrite_existing);
        {
            PosedScene scene;
            PreviewSession session;
            ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, 2, w, h, 4, 1, &session));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) shaded[linesOnly] += session.Canvas().PatchAt(x, y) != 0;
            PreviewCanvas wire;
            ASSERT_EQ(0, DrawChoreographyFrameWireframe(&scene, &c, 2, w, h, pen, &wire));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) lines[linesOnly] += (wire.Pixel(x, y) & 0xFFFFFF) == pen;
            ResetRenderScene();
        }
        CloseScene(&c);
    }
    EXPECT_GT(lines[1], lines[0] + 20) << "the lines segment drawn";
    EXPECT_EQ(shaded[1], shaded[0]) << "nothing of it shaded";
}

// Separate red outlines of a canvas.
int RedGroups(const PreviewCanvas& canvas) {
    auto red = [&](int x, int y) { return (canvas.Pixel(x, y) & 0xFFFFFF) == 0xFF0000; };
    return CountPixelGroups(canvas.Width(), canvas.Height(), red, true);
}

// The jet scene's blobs (a blob a frame, each living five frames, 5 units in radius, 40
// pixels apart) in its wireframe frames, as the Direction window draws them: a red circle
// each; frames drawn in turn or jumped to show the same blobs.
TEST(WireframeChoreographyFrame, TheBlobsOfTheFrameAreDrawnAsRedCircles) {
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    OpenJet(dir, &c);
    const int w = 320, h = 240;
    std::vector<std::uint32_t> inTurn;
    {
        PosedScene scene;
        PreviewCanvas wire;
        for (int frame = 1; frame <= 8; ++frame) {
            ASSERT_EQ(0, DrawChoreographyFrameWireframe(&scene, &c, float(frame), w, h, 0xFFFFFF, &wire));
            EXPECT_EQ(CountAllBlobs(), std::min(frame - 1, 5)) << frame;
            EXPECT_EQ(RedGroups(wire), std::min(frame - 1, 5)) << frame;
            // A circle of 5 units seen from the camera: wider than a point, narrower than
            // the space between two blobs.
            int red = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) red += (wire.Pixel(x, y) & 0xFFFFFF) == 0xFF0000;
            if (frame > 1) {
                EXPECT_GT(red, 8 * std::min(frame - 1, 5)) << frame;
                EXPECT_LT(red, 200 * std::min(frame - 1, 5)) << frame;
            }
            if (frame == 6) inTurn.assign(wire.Pixels(), wire.Pixels() + w * h);
        }
        // Back to frame 6 at once: the simulation runs again from the start to the same blobs.
        ASSERT_EQ(0, DrawChoreographyFrameWireframe(&scene, &c, 6, w, h, 0xFFFFFF, &wire));
        EXPECT_TRUE(std::equal(inTurn.begin(), inTurn.end(), wire.Pixels()));
        ResetRenderScene();
    }
    CloseScene(&c);
}

// The jet scene's blobs in its shaded frames: each blob is drawn as the sphere its lone
// metaball surface makes, over the pixels where the ray tracer meets it; the whole frame
// covers what the ray tracer sees within a pixel.
TEST(ShadedChoreographyFrame, TheBlobsOfTheFrameCoverWhatTheRayTracerSeesOfThem) {
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    OpenJet(dir, &c);
    const int w = 320, h = 240;
    const float frame = 6;
    {
        PosedScene scene;
        PreviewSession session;
        ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, frame, w, h, 4, 1, &session));
        EXPECT_EQ(CountAllBlobs(), 5);
        ASSERT_TRUE(AddBlobbiesToScene());
        std::vector<int> traced = TraceLabels(scene, &c, frame, w, h, nullptr);
        RemoveBlobbiesFromScene();
        // The same rays without the blobs: the pixels only the blobs cover.
        std::vector<int> withoutBlobs = TraceLabels(scene, &c, frame, w, h, nullptr);
        ResetRenderScene();
        // Every pixel inside a blob (its neighbours the blob's too) is drawn.
        auto blob = [&](int x, int y) { return traced[y * w + x] && !withoutBlobs[y * w + x]; };
        int blobPixels = 0, inside = 0, insideDrawn = 0;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                if (!blob(x, y)) continue;
                ++blobPixels;
                bool all = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) all = all && blob(x + dx, y + dy);
                if (!all) continue;
                ++inside;
                insideDrawn += session.Canvas().PatchAt(x, y) != 0;
            }
        EXPECT_GT(blobPixels, 5 * 8);
        EXPECT_GT(inside, 5);
        EXPECT_EQ(inside, insideDrawn);
        EXPECT_EQ(0, PixelsApart(session.Canvas(), traced, w, h));
    }
    CloseScene(&c);
}

TEST(ShadedChoreographyFrame, ALoneBlobsSurfaceLiesWhereItsFieldFallsToTheThreshold) {
    const struct {
        float radius, threshold, expected;
    } kCases[] = {{10, 0.25f, 7.0710678f}, {4, 0.0f, 4}, {4, 1.0f, 0}, {2, 0.0625f, 1.7320508f}};
    for (const auto& c : kCases) {
        const float d = LoneBlobRadius(c.radius, c.threshold);
        EXPECT_NEAR(c.expected, d, 1e-5f) << c.radius << " " << c.threshold;
        // The field (1 - d^2/r^2)^2 there is the threshold.
        if (c.threshold > 0 && c.threshold < 1) {
            const float f = 1 - d * d / (c.radius * c.radius);
            EXPECT_NEAR(c.threshold, f * f, 1e-5f);
        }
    }
}

}  // namespace
