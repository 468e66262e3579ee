// The dynamics run over the posed scene for 1,000 frames: a cluster of 30 balls (each a
// lathed segment of its own, in one figure) dropped onto a carpet of 30 domes (one figure
// of 30 segments), simulated until the end; once with contacts from the render scene's
// region query, once with the test of the figures' boxes it replaced. The frames per
// second are the items per second; "contacts/frame" says how much the run met.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "choreography/choreography.h"
#include "choreography/dynamics.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_posing.h"
#include "model/spline/cubic_segment.h"
#include "staging/dynamics_scene.h"

namespace {

constexpr int kSegments = 30, kFrames = 1000;

std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A figure of kSegments copies of one segment, each the child of the one before at the
// offset step(i) from it.
template <class Step>
std::string ChainFigure(const char* segment, Step step) {
    std::string text = "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n";
    for (int i = 0; i < kSegments; ++i) {
        const Vec3 at = step(i);
        std::ostringstream place;
        place << at.x << " " << at.y << " " << at.z << "\n";
        text += std::string(segment) + "\n1\n" + place.str();
        text += "1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n";
        text += i + 1 < kSegments ? "0 1\n" : "0 0\n";
    }
    return text;
}

FigureNode* PlaceFigure(Choreography* c, FigureNode** link, const std::filesystem::path& file, const Vec3& at) {
    Path* path = CreatePath(c);
    ControlPoint* cp = NewControlPoint();
    cp->flags = CP_SMOOTH;
    cp->magnitudeIn = cp->magnitudeOut = 1.0f;
    cp->SetPosition(at);
    AppendPathPoint(path, nullptr, cp);
    auto* node = new FigureNode;
    node->path = file.string().c_str();
    node->set = NewFigureSet(String(file.filename().string().c_str()));
    node->set->path = path;
    *link = node;
    return node;
}

// Counts the contacts the run meets, on top of the posed scene's world.
class CountingWorld : public PosedSceneWorld {
public:
    using PosedSceneWorld::PosedSceneWorld;
    long contacts = 0;
    bool SurfaceContacts(FigureNode* figure, const std::vector<FigurePlacement>& moved, const Vec3& centre,
                         std::vector<SurfaceContact>* out) override {
        const bool has = PosedSceneWorld::SurfaceContacts(figure, moved, centre, out);
        contacts += static_cast<long>(out->size());
        return has;
    }
};

struct DropScene : benchmark::Fixture {
    std::filesystem::path dir;
    Choreography c;
    FigureNode* cluster = nullptr;

    void SetUp(const benchmark::State&) override {
        dir = std::filesystem::temp_directory_path() / "kx_dynamics_bench";
        std::filesystem::create_directories(dir);
        const std::string data = KX_SOURCE_DIR;
        Write(dir / "dome.seg", ReadText(data + "/choreography/win32/tests/data/dome.seg"));
        Write(dir / "ball.seg", ReadText(data + "/render/tests/data/bowl/ball.seg"));
        // Domes 120 wide in rows of six; balls of radius 20 in a block of 5 x 3 x 2.
        Write(dir / "carpet.fig", ChainFigure("dome.seg", [](int i) {
                  return i == 0 ? Vec3(-300, 0, -240) : i % 6 ? Vec3(120, 0, 0) : Vec3(-600, 0, 120);
              }));
        Write(dir / "cluster.fig", ChainFigure("ball.seg", [](int i) {
                  if (i == 0) return Vec3(-80, 0, -40);
                  if (i % 15 == 0) return Vec3(-160, 40, -80);
                  return i % 5 ? Vec3(40, 0, 0) : Vec3(-160, 0, 40);
              }));
        c.length = kFrames;
        CreateDefaultChoreographyObjects(&c);
        c.reduceDynamics = 0;
        PlaceFigure(&c, &c.figures, dir / "carpet.fig", Vec3());
        cluster = PlaceFigure(&c, &c.figures->next, dir / "cluster.fig", Vec3(30, 150, 20));
        LoadChoreographyFigures(&c, false);
    }
    void TearDown(const benchmark::State&) override {
        FreeChoreographyObjects(&c);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A fresh block on the cluster for each run: from frame 1 to the end, at rest.
    void Prepare() {
        RemoveDynamics(cluster);
        DynamicsBlock* d = CreateDynamics(cluster);
        SetDynamicsMass(d, 1);
        d->bounce = 0.3f;
        d->restingVelocity = 125;
        d->flags = 0;
        AddFrameRange(d, -1, static_cast<float>(kFrames));
    }
};

BENCHMARK_DEFINE_F(DropScene, ThousandFrames)(benchmark::State& state) {
    const bool surfaces = state.range(0) != 0;
    long contacts = 0;
    float rest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepare();
        state.ResumeTiming();
        CountingWorld world(&c);
        world.UseSurfaces(surfaces);
        if (RunDynamics(&c, &world) != 0) state.SkipWithError("the run did not reach its end");
        contacts = world.contacts;
        Transform t;
        Vec3 scale;
        ComputeFigurePlacement(&c, cluster, kFrames, &t, &scale);
        rest = t.t.y;
    }
    state.SetLabel(surfaces ? "region query" : "box test");
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
    if (surfaces) state.counters["contacts/frame"] = static_cast<double>(contacts) / kFrames;
    state.counters["rest y"] = rest;
}
BENCHMARK_REGISTER_F(DropScene, ThousandFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
