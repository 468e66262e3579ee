// A scene of 20 figures of 30 segments each (a chain of links, its first segment walking
// by the parade walker's action) on straight paths, posed at frames 1 to 1,000 as the
// Direction views pose it: the frames per second are the items per second. Beside it the
// same scene with muscle keys and a spine on every segment, posed with its models bent and,
// to show what the bending costs, without.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "character/figure.h"
#include "choreography/choreography.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_posing.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/posed_deformation.h"
#include "editors/spine.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"

namespace {

constexpr int kFigures = 20, kSegments = 30, kFrames = 1000;

void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A segment of one spline of two points, 30 units along x.
const char* const kLink = "SCUL 4 0 1 0 0 0\n0\n0 0 0 30 0 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n1\n2\n"
                          "0 0 1\n0 0 0\n0\n0\n0 0 2\n30 0 0\n0\n0\n";

// The figure: body.seg first (the segment the action moves), then a chain of links, each
// the child of the one before, 30 units on.
std::string ChainFigure() {
    std::string text = "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n";
    for (int i = 0; i < kSegments; ++i) {
        text += i == 0 ? "body.seg\n" : "link.seg\n";
        text += "1\n";
        text += i == 0 ? "0 50 0\n" : "30 0 0\n";
        text += "1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n";
        text += i + 1 < kSegments ? "0 1\n" : "0 0\n";
    }
    return text;
}

const char* const kWalk =
    "ACTI 3 0 1 0 0 0\n0\n10\n0 0 0 0 0 0 0 0 0\n50\n..\\body.seg\n2\n10 16 2\n-1 -1 -1 -1 0 0 5 -1 1\nbody.seg\n"
    "dummypathname\n1\n0\n1\n3\n1\n0 0\n0\n0\n1\n4 20\n0\n0\n1\n9 0\n0\n0\n1\n0\n1\n";

struct PoseScene : benchmark::Fixture {
    std::filesystem::path dir;
    Choreography c;

    void SetUp(const benchmark::State&) override {
        dir = std::filesystem::temp_directory_path() / "kx_scene_posing_bench";
        std::filesystem::create_directories(dir / "chain" / "action");
        Write(dir / "chain" / "body.seg", kLink);
        Write(dir / "chain" / "link.seg", kLink);
        Write(dir / "chain" / "chain.fig", ChainFigure());
        Write(dir / "chain" / "action" / "walk.act", kWalk);
        c.length = kFrames;
        CreateDefaultChoreographyObjects(&c);
        FigureNode** link = &c.figures;
        for (int i = 0; i < kFigures; ++i) {
            Path* path = CreatePath(&c);
            ControlPoint* a = NewControlPoint();
            ControlPoint* b = NewControlPoint();
            a->SetPosition(Vec3(-1000, 0, 100.0f * i));
            b->SetPosition(Vec3(1000, 0, 100.0f * i));
            a->flags = b->flags = CP_SMOOTH;
            a->magnitudeIn = a->magnitudeOut = b->magnitudeIn = b->magnitudeOut = 1.0f;
            a->next = b;
            b->prev = a;
            path->spline = a;
            auto* node = new FigureNode;
            node->path = (dir / "chain" / "chain.fig").string().c_str();
            node->set = NewFigureSet(String("chain.fig"));
            node->set->path = path;
            node->tracking = kTrackNormal;
            auto* entry = new ScriptEntry;
            entry->path = (dir / "chain" / "action" / "walk.act").string().c_str();
            entry->start = 1;
            entry->end = 10;
            entry->length = 10;
            entry->actionLength = 10;
            entry->hold = kFrames;
            node->script = entry;
            *link = node;
            link = &node->next;
        }
        // Posed as the program poses: muscle keys and spines bend what has them.
        InstallFigureDeformation();
        LoadChoreographyFigures(&c, false);
    }
    // Every segment of every figure: point 2 lifted by a muscle key and its spine's second
    // joint stretched, both keyed at frame 10 (the keys are shared by segment name, as the
    // registry shares them; every segment is bent by them).
    void KeyMotion() {
        SceneFrameRequest first;
        ApplyActionsAtFrame(Transform(), c.figures, true, &c, first);
        for (FigureNode* node = c.figures; node; node = node->next) {
            Action* walk = node->figure ? node->figure->rootSegment->action : nullptr;
            if (!walk) return;
            ForEachPosedSegment(node->figure->rootSegment, [&](Segment* s) {
                SegmentMotion* m = SegmentMotionOf(s, true);
                SplineNode* model = *s->ModelSplines();
                SetTranslateKey(m, 1, FindCpByNumber(model, 2), 5, 10, 0, walk);
                MakeSpine(m, model, 1);
                SetSpineKey(4, m->spinePoints->next, 10, 150, m, walk);
                return 0;
            });
        }
    }
    void TearDown(const benchmark::State&) override {
        FreeChoreographyObjects(&c);
        ForgetAllSegmentMotion();
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Poses frames 1 to 1,000; `bent` counts the segments a pose left bent.
void PoseThousandFrames(benchmark::State& state, Choreography* c, bool deform, int* bent) {
    int segments = 0;
    for (auto _ : state) {
        segments = 0;
        for (int frame = 1; frame <= kFrames; ++frame) {
            SceneFrameRequest request;
            request.frame = static_cast<float>(frame);
            request.deform = deform;
            request.visit = [&segments, bent](FigureNode*, Segment* s) {
                ++segments;
                if (bent && (s->flags & SEG_POSE_BENT)) ++*bent;
                return 0;
            };
            ApplyActionsAtFrame(Transform(), c->figures, true, c, request);
        }
    }
    // Every frame poses every segment of every figure.
    if (segments != kFrames * kFigures * kSegments) state.SkipWithError("not every segment was posed");
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK_DEFINE_F(PoseScene, ThousandFrames)(benchmark::State& state) { PoseThousandFrames(state, &c, true, nullptr); }
BENCHMARK_REGISTER_F(PoseScene, ThousandFrames)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(PoseScene, ThousandFramesBentByMusclesAndSpines)(benchmark::State& state) {
    KeyMotion();
    int bent = 0;
    PoseThousandFrames(state, &c, true, &bent);
    if (bent == 0) state.SkipWithError("no segment was bent");
}
BENCHMARK_REGISTER_F(PoseScene, ThousandFramesBentByMusclesAndSpines)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(PoseScene, ThousandFramesWithMusclesAndSpinesUnbent)(benchmark::State& state) {
    KeyMotion();
    PoseThousandFrames(state, &c, false, nullptr);
}
BENCHMARK_REGISTER_F(PoseScene, ThousandFramesWithMusclesAndSpinesUnbent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
