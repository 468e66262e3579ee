// A scene of 20 figures of 30 segments each (a chain of links, its first segment walking
// by the parade walker's action) on straight paths, posed at frames 1 to 1,000 as the
// Direction views pose it: the frames per second are the items per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "choreography/choreography.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_posing.h"
#include "model/spline/control_point.h"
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
        LoadChoreographyFigures(&c, false);
    }
    void TearDown(const benchmark::State&) override {
        FreeChoreographyObjects(&c);
        FreeActionLinkList();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BENCHMARK_DEFINE_F(PoseScene, ThousandFrames)(benchmark::State& state) {
    int segments = 0;
    for (auto _ : state) {
        segments = 0;
        for (int frame = 1; frame <= kFrames; ++frame) {
            SceneFrameRequest request;
            request.frame = static_cast<float>(frame);
            request.visit = [&segments](FigureNode*, Segment*) {
                ++segments;
                return 0;
            };
            ApplyActionsAtFrame(Transform(), c.figures, true, &c, request);
        }
    }
    // Every frame poses every segment of every figure.
    if (segments != kFrames * kFigures * kSegments) state.SkipWithError("not every segment was posed");
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK_REGISTER_F(PoseScene, ThousandFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
