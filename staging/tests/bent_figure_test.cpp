// A figure bent by its action (the bender scene, staging/tests/bender_scene.h): at frame 10
// a muscle key lifts the lid's top point by 30 and the arch's spine stretches it to twice its
// height from its second joint on. Every poser of the scene shows the bent models exactly as
// the reference scene does, whose segment files hold those bent models (the lid's top at 70,
// the arch's points past its first column twice as high): the posed points the Direction
// views draw, the wireframe, Fast and ray-traced frames by silhouette, and the OBJ export and
// the DXF frame sequence number by number. At frame 1 the keys rest, and the same pictures
// differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "character/pose.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/posed_deformation.h"
#include "editors/spine.h"
#include "foundation/util/file_io.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"
#include "render/render_scene.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "staging/posed_preview.h"
#include "staging/posed_scene.h"
#include "staging/scene_export.h"
#include "staging/sequence_export.h"
#include "staging/tests/bender_scene.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kBender = std::string(KX_TEST_DATA) + "/bender";
constexpr int kWidth = 160, kHeight = 120;

// What a poser gives of the scene at a frame: numbers (points, file coordinates) compared
// within a thousandth, or a picture's silhouette (1 where something is drawn).
struct Seen {
    std::vector<double> numbers;
    std::vector<int> silhouette;
};

// Every number of a text file, in order (a run of digits with its sign, point and exponent).
std::vector<double> NumbersOf(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p) {
        const bool starts = std::isdigit(static_cast<unsigned char>(*p)) ||
                            ((*p == '-' || *p == '+' || *p == '.') && std::isdigit(static_cast<unsigned char>(p[1]))) ||
                            ((*p == '-' || *p == '+') && p[1] == '.' && std::isdigit(static_cast<unsigned char>(p[2])));
        if (!starts) {
            ++p;
            continue;
        }
        char* end = nullptr;
        out.push_back(std::strtod(p, &end));
        p = end > p ? end : p + 1;
    }
    return out;
}

// The one file of `folder` whose name starts with `stem` and ends with `extension`.
std::string FileIn(const std::string& folder, const std::string& stem, const std::string& extension) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(stem, 0) == 0 && name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            return ReadFileBytes(e.path().string());
    }
    return "";
}

struct CollectPixels : RenderSink {
    std::vector<int> silhouette = std::vector<int>(kWidth * kHeight, 0);
    std::uint32_t background = 0;
    void PutRenderPixel(const Vec3& colour, int x, int y) override {
        // Image x runs right from the left edge's -w/2, y up from the centre.
        const int column = x + kWidth / 2, row = kHeight / 2 - y;
        if (column < 0 || column >= kWidth || row < 0 || row >= kHeight) return;
        const std::uint32_t c = std::uint32_t(colour.x) | (std::uint32_t(colour.y) << 8) |
                                (std::uint32_t(colour.z) << 16);
        silhouette[row * kWidth + column] = c != background;
    }
};

using Poser = std::function<Seen(Choreography*, float, const std::string& folder)>;

struct PoserCase {
    const char* name;
    Poser pose;
};

std::vector<PoserCase> Posers() {
    return {
        {"the scene posed for the Direction views",
         [](Choreography* c, float frame, const std::string&) {
             Seen seen;
             SceneFrameRequest request;
             request.frame = frame;
             request.visit = [&](FigureNode*, Segment* s) {
                 ForEachListPoint(s->workingSplines, [&](ControlPoint* cp) {
                     Vec3 p = cp->Position();
                     TransformPoint(s->modelTransform, &p);
                     seen.numbers.insert(seen.numbers.end(), {p.x, p.y, p.z});
                 });
                 return 0;
             };
             EXPECT_EQ(LoadChoreographyFigures(c, false), 0);
             EXPECT_EQ(ApplyActionsAtFrame(Transform(), c->figures, true, c, request), 0);
             return seen;
         }},
        {"a wireframe frame",
         [](Choreography* c, float frame, const std::string&) {
             Seen seen;
             PosedScene scene;
             PreviewCanvas canvas;
             EXPECT_EQ(DrawChoreographyFrameWireframe(&scene, c, frame, kWidth, kHeight, 0xFFFFFF, &canvas), 0);
             const std::uint32_t background = canvas.Pixel(0, 0);
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth; ++x) seen.silhouette.push_back(canvas.Pixel(x, y) != background);
             ResetRenderScene();
             return seen;
         }},
        {"a Fast (z-buffer) frame",
         [](Choreography* c, float frame, const std::string&) {
             Seen seen;
             PosedScene scene;
             PreviewSession session;
             EXPECT_EQ(DrawChoreographyFrameShaded(&scene, c, frame, kWidth, kHeight, 4, 1, &session), 0);
             for (int y = 0; y < kHeight; ++y)
                 for (int x = 0; x < kWidth; ++x) seen.silhouette.push_back(session.Canvas().PatchAt(x, y) != 0);
             ResetRenderScene();
             return seen;
         }},
        {"a ray-traced frame",
         [](Choreography* c, float frame, const std::string& folder) {
             Seen seen;
             PosedScene scene;
             CollectPixels sink;
             const Vec3 b = PosedScene::BackgroundAt(c, frame);
             sink.background = std::uint32_t(b.x * 255) | (std::uint32_t(b.y * 255) << 8) |
                               (std::uint32_t(b.z * 255) << 16);
             EXPECT_EQ(RenderChoreographyFrame(&scene, c, frame, int(frame), kFrameTempOnly, folder, &sink), 0);
             seen.silhouette = sink.silhouette;
             ResetRenderScene();
             return seen;
         }},
        {"the OBJ export of the frame",
         [](Choreography* c, float frame, const std::string& folder) {
             Seen seen;
             EXPECT_EQ(ExportChoreographyScene(c, kSceneExportObj, folder + "/bent.obj", frame), 1);
             seen.numbers = NumbersOf(FileIn(folder, "bent", ".obj"));
             return seen;
         }},
        {"the DXF frame sequence",
         [](Choreography* c, float frame, const std::string& folder) {
             Seen seen;
             c->outputFile = folder + "/seq0000.dxf";
             EXPECT_EQ(ExportFrameSequence(kSequenceDxf, c, frame, frame, 1, nullptr), 1);
             seen.numbers = NumbersOf(FileIn(folder, "seq", ".dxf"));
             return seen;
         }},
    };
}

// Numbers equal within a thousandth; silhouettes equal but for pixels on an outline (a
// pixel of the other kind next to them).
::testing::AssertionResult Same(const Seen& a, const Seen& b) {
    if (a.numbers.size() != b.numbers.size())
        return ::testing::AssertionFailure() << a.numbers.size() << " numbers against " << b.numbers.size();
    for (std::size_t i = 0; i < a.numbers.size(); ++i)
        if (std::fabs(a.numbers[i] - b.numbers[i]) > 1e-3)
            return ::testing::AssertionFailure() << "number " << i << ": " << a.numbers[i] << " against " << b.numbers[i];
    if (a.silhouette.size() != b.silhouette.size()) return ::testing::AssertionFailure() << "picture sizes differ";
    int apart = 0;
    for (int y = 1; y < kHeight - 1 && !a.silhouette.empty(); ++y)
        for (int x = 1; x < kWidth - 1; ++x) {
            const int v = a.silhouette[y * kWidth + x];
            if (v == b.silhouette[y * kWidth + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || b.silhouette[(y + dy) * kWidth + x + dx] == v;
            apart += !near;
        }
    if (apart) return ::testing::AssertionFailure() << apart << " pixels apart";
    return ::testing::AssertionSuccess();
}

bool Empty(const Seen& s) {
    return s.numbers.empty() && std::count(s.silhouette.begin(), s.silhouette.end(), 1) < 50;
}

class BentFigure : public ::testing::Test {
protected:
    void SetUp() override {
        InstallFigureDeformation();
        bender::CopyScene(kBender, dir.File("keyed"), false);
        bender::CopyScene(kBender, dir.File("reference"), true);
        ASSERT_TRUE(bender::KeyAction(dir.File("keyed")));
    }
    void TearDown() override {
        bender::CloseScene(&c);
        ForgetAllSegmentMotion();
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();
        SetMotionPosing(MotionPosing());
        SetMotionFileHooks(nullptr);
    }

    void Open(const std::string& scene) {
        bender::CloseScene(&c);
        ASSERT_EQ(OpenChoreography(String(dir.File(scene + "/bender.cho").c_str()), &c), 1);
        c.outputWidth = kWidth;
        c.outputHeight = kHeight;
        c.pixelAspect = 1;
    }
    Seen Pose(const PoserCase& poser, const std::string& scene, float frame) {
        Open(scene);
        const std::string out = dir.File(scene + "/frames");
        for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
        return poser.pose(&c, frame, out);
    }

    TempDir dir;
    RecordingSeam seam;
    Choreography c;
};

TEST_F(BentFigure, EveryPoserShowsTheModelsTheKeysBend) {
    for (const PoserCase& poser : Posers()) {
        SCOPED_TRACE(poser.name);
        const Seen bent = Pose(poser, "keyed", 10);
        const Seen reference = Pose(poser, "reference", 10);
        ASSERT_FALSE(Empty(bent));
        EXPECT_TRUE(Same(bent, reference));
        const Seen rest = Pose(poser, "keyed", 1);
        EXPECT_FALSE(Same(rest, reference)) << "the keys rest at frame 1";
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// The points where the muscle and the spine put them, read from the posed scene: the lid's
// top and its attached twin 30 higher; the arch's middle column twice as high, its first
// column where it was. Posed again at frame 1, they are back at rest.
TEST_F(BentFigure, TheMusclesAndTheSpineMoveTheirPointsByTheirKeys) {
    Open("keyed");
    auto posedAt = [&](float frame) {
        SceneFrameRequest request;
        request.frame = frame;
        EXPECT_EQ(LoadChoreographyFigures(&c, false), 0);
        EXPECT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
    };
    posedAt(10);
    Segment* lid = c.figures->figure->rootSegment;
    Segment* arch = lid->firstChild;
    auto at = [](Segment* s, std::uint32_t n) { return FindCpByNumber(s->workingSplines, n)->Position(); };
    EXPECT_FLOAT_EQ(at(lid, 5).y, 70);
    EXPECT_FLOAT_EQ(at(lid, 14).y, 70);
    EXPECT_FLOAT_EQ(at(lid, 4).y, 20);
    EXPECT_FLOAT_EQ(at(arch, 5).y, 80);
    EXPECT_FLOAT_EQ(at(arch, 6).y, 40);
    EXPECT_FLOAT_EQ(at(arch, 4).y, 20);
    EXPECT_TRUE(lid->flags & SEG_POSE_BENT);
    // The models themselves never move.
    EXPECT_FLOAT_EQ(FindCpByNumber(*lid->ModelSplines(), 5)->Position().y, 40);
    EXPECT_FLOAT_EQ(FindCpByNumber(*arch->ModelSplines(), 5)->Position().y, 40);
    posedAt(1);
    EXPECT_FLOAT_EQ(at(lid, 5).y, 40);
    EXPECT_FLOAT_EQ(at(arch, 5).y, 40);
    // At rest (the Character window's pose) the working copy is the model again.
    posedAt(10);
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), lid, 10, false);
    EXPECT_FLOAT_EQ(at(lid, 5).y, 40);
    EXPECT_FLOAT_EQ(at(arch, 5).y, 40);
    EXPECT_FALSE(lid->flags & SEG_POSE_BENT);
}

}  // namespace
