// What a user waits for in Render Frames, against what the engine needs: the real program
// under Wine (Xvfb, the X11 driver) renders the stage scene (a figure on a path, lights, a
// camera path) at 400 x 300, and the same scene with its dome made a sheet of 2,000 patches
// at 1280 x 960, from Render > Render Frames; a frame costs the median time from one frame's
// file being written to the next's (so neither the menu nor the opening and closing of the
// render window counts). Beside it the engine alone renders the same frames
// under Wine (kx_render_frames_winbench, the same x86_64 build), with no window, meter or
// Escape poll: the median of its frames after the first. Photo (ray traced, shadows, one
// thread and every core) and Fast (the shaded preview, one thread and every core). A
// benchmark, not a test: scripts/bench.sh frames builds and runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/journey/journey.h"
#include "testing/shell_command.h"
#include "testing/temp_dir.h"

namespace {

const char* const kFixture[] = {"stage.fig", "stage.att", "dome.seg", "checker.tga"};

// A scene kind of the bench: its picture size, its frames (N), and whether the figure's dome
// is the sheet of 2,000 patches.
struct SceneKind {
    const char* label;
    int width, height, frames;
    bool large;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A wavy sheet of 41 x 51 points (2,000 patches) in the dome's place and size: rows of points
// along x, and columns attached to them along z.
std::string LargeSheet() {
    constexpr int kRows = 41, kColumns = 51;
    std::ostringstream seg;
    seg << "SCUL 4 0 1 0 0 0\n0\n-60 0 -60 60 40 60\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n" << kRows + kColumns << "\n";
    auto id = [&](int row, int column) { return row * kColumns + column + 1; };
    for (int r = 0; r < kRows; ++r) {
        seg << kColumns << "\n";
        for (int c = 0; c < kColumns; ++c) {
            const float x = -60 + 120.0f * c / (kColumns - 1), z = -60 + 120.0f * r / (kRows - 1);
            const float y = 20 + 8 * std::sin(x * 0.15f) * std::cos(z * 0.12f);
            seg << "1 0 " << id(r, c) << "\n" << x << " " << y << " " << z << "\n0\n0\n";
        }
    }
    int next = kRows * kColumns + 1;
    for (int c = 0; c < kColumns; ++c) {
        seg << kRows << "\n";
        for (int r = 0; r < kRows; ++r) seg << "1 1 " << next++ << "\n" << id(r, c) << "\n0\n0\n";
    }
    return seg.str();
}

// The stage scene with frames 1 to `frames` and the kind's picture size.
std::string BenchScene(const SceneKind& kind, int frames) {
    std::string cho = Read(std::string(KX_TEST_DATA) + "/stage/stage.cho");
    auto replaceLine = [&](const std::string& from, const std::string& to) {
        const std::size_t at = cho.find("\n" + from + "\n");
        if (at != std::string::npos) cho.replace(at + 1, from.size(), to);
    };
    replaceLine("3 1 3 1", std::to_string(frames) + " 1 " + std::to_string(frames) + " 1");
    replaceLine("0 64 48 1", "0 " + std::to_string(kind.width) + " " + std::to_string(kind.height) + " 1");
    return cho;
}

// The scene's files: `put` writes a text under a name, `copy` copies a fixture.
using PutFile = std::function<void(const std::string& name, const std::string& text)>;
using CopyFile = std::function<void(const std::string& from, const std::string& name)>;
void WriteScene(const SceneKind& kind, int frames, const PutFile& put, const CopyFile& copy) {
    for (const char* f : kFixture) {
        if (kind.large && std::string(f) == "dome.seg")
            put(f, LargeSheet());
        else
            copy(std::string(KX_TEST_DATA) + "/stage/" + f, f);
    }
    put("stage.cho", BenchScene(kind, frames));
}

std::string Win64Dir() {
    const char* dir = std::getenv("KX_WIN64_DIR");
    return dir ? dir : std::string(KX_WIN64);
}

// The median of some seconds.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds a frame of the engine alone, under Wine.
double EngineSecondsPerFrame(const SceneKind& kind, const std::string& mode, int threads) {
    TempDir dir;
    WriteScene(
        kind, 2 * kind.frames,
        [&](const std::string& name, const std::string& text) {
            std::ofstream(dir.File(name), std::ios::binary) << text;
        },
        [&](const std::string& from, const std::string& name) { std::filesystem::copy_file(from, dir.File(name)); });
    const std::string out = ShellOutput("'" + Win64Dir() + "/wine-run.sh' '" + Win64Dir() +
                                        "/staging/kx_render_frames_winbench.exe' 'Z:" + dir.File("stage.cho") + "' " +
                                        mode + " " + std::to_string(threads) + " 2>&1");
    std::istringstream lines(out);
    std::string word;
    int frame = 0;
    double seconds = 0;
    std::vector<double> times;
    while (lines >> word)
        if (word == "frame" && lines >> frame >> seconds) times.push_back(seconds);
    if (static_cast<int>(times.size()) != 2 * kind.frames) {
        ADD_FAILURE() << "the engine rendered " << times.size() << " frames:\n" << out;
        return 0;
    }
    // The first frame also reads the scene's files: the others are the frames of a run.
    times.erase(times.begin());
    return Median(times);
}

// Seconds of the program's run of `frames` frames, from Render > Render Frames to the last
// frame written and the render window closed.
// Seconds a frame of the program's run: the median time between one frame's file being
// written and the next's, from Render > Render Frames (so neither the menu nor the opening
// and closing of the render window counts, and a moment when the shared machine is busy
// elsewhere does not either).
double ProgramSecondsPerFrame(const SceneKind& kind, const std::string& mode, int threads) {
    const int frames = 2 * kind.frames;
    journey::Options options;
    options.settings = "[RENDER]\r\nRenderMode=" + mode + "\r\nShadows=ON\r\nAlphaBuffer=OFF\r\nThreads=" +
                       std::to_string(threads) + "\r\n";
    std::map<std::string, std::string> copies;
    WriteScene(
        kind, frames, [&](const std::string& name, const std::string& text) { options.files[name] = text; },
        [&](const std::string& from, const std::string& name) { copies[name] = from; });
    journey::Session session(options);
    for (const auto& [name, from] : copies) session.CopyToWork(from, name);
    session.StartProgram({"C:\\work\\stage.cho"});
    session.WaitForWindow("MdiDirectClass", "stage");
    // Frames render the window's view: keypad 1, the camera view, as the engine's run sees it.
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] stage");
    std::vector<std::string> paths;
    for (int f = 1; f <= frames; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/stage%04d.tga", f);
        paths.push_back(session.WorkFile(name));
    }
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    const bool done = journey::WaitUntil(
        [&] {
            for (const std::string& p : paths)
                if (!std::filesystem::exists(p)) return false;
            return !session.FindWindow("RenderClass", "RENDER").Valid();
        },
        600000, 20);
    EXPECT_TRUE(done) << mode;
    // When each file was written (a frame is written aside and moved into place whole).
    std::vector<double> gaps;
    std::error_code error;
    for (std::size_t i = 1; i < paths.size(); ++i) {
        const auto before = std::filesystem::last_write_time(paths[i - 1], error);
        const auto after = std::filesystem::last_write_time(paths[i], error);
        if (!error) gaps.push_back(std::chrono::duration<double>(after - before).count());
    }
    return Median(gaps);
}

TEST(RenderFramesBench, ProgramAgainstEngine) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    struct Run {
        const char* label;
        const char* mode;  // the RENDER RenderMode word
        const char* engineMode;
        int threads;
    } runs[] = {{"Photo, 1 thread", "RAYTRACE", "photo", 1},
                {"Photo, every core", "RAYTRACE", "photo", cores},
                {"Fast, 1 thread", "ZBUFFER", "fast", 1},
                {"Fast, every core", "ZBUFFER", "fast", cores}};
    // KX_FRAMES_BENCH=stage or =large runs one scene kind alone; KX_BENCH_RUNS rounds of
    // each (3 unless set).
    const char* only = std::getenv("KX_FRAMES_BENCH");
    const char* runsText = std::getenv("KX_BENCH_RUNS");
    const int rounds = std::max(1, runsText && *runsText ? std::atoi(runsText) : 3);
    const SceneKind kinds[] = {{"stage", 400, 300, 10, false}, {"large", 1280, 960, 4, true}};
    for (const SceneKind& kind : kinds) {
        if (only && *only && kind.label != std::string(only)) continue;
        std::printf("Render Frames of the %s scene%s, %d frames at %d x %d, under Wine: seconds a frame "
                    "(the median of %d rounds)\n",
                    kind.label, kind.large ? " (its figure's dome a sheet of 2,000 patches)" : "", kind.frames,
                    kind.width, kind.height, rounds);
        std::printf("%-24s %10s %10s %8s %12s\n", "mode", "engine", "program", "ratio", "extra (ms)");
        for (const Run& r : runs) {
            // The machine is shared: the engine and the program take turns, and each side's
            // median over the rounds counts, so a busy spell weighs on neither alone.
            std::vector<double> engines, programs;
            for (int round = 0; round < rounds; ++round) {
                engines.push_back(EngineSecondsPerFrame(kind, r.engineMode, r.threads));
                programs.push_back(ProgramSecondsPerFrame(kind, r.mode, r.threads));
            }
            const double engine = Median(engines), program = Median(programs);
            std::printf("%-24s %10.3f %10.3f %8.2f %12.1f\n", r.label, engine, program,
                        engine > 0 ? program / engine : 0.0, (program - engine) * 1000);
            std::fflush(stdout);
        }
    }
}

}  // namespace
