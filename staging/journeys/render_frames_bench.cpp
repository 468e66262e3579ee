// What a user waits for in Render Frames, against what the engine needs: the real program
// under Wine (Xvfb, the X11 driver) renders the stage scene at 400 x 300 from Render >
// Render Frames, timed from the menu choice until the last frame's file is written and the
// render window has closed, once for 10 frames and once for 20: the difference over 10 is
// the time a frame costs, without the menu and the opening and closing of the render
// window. Beside it the engine alone renders the same frames
// under Wine (kx_render_frames_winbench, the same x86_64 build), with no window, meter or
// Escape poll. Photo (ray traced, shadows, one thread and every core) and Fast (the shaded
// preview, one thread and every core). A benchmark, not a test: scripts/bench.sh frames
// builds and runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "testing/journey/journey.h"
#include "testing/shell_command.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kFrames = 10, kWidth = 400, kHeight = 300;
const char* const kFixture[] = {"stage.fig", "stage.att", "dome.seg", "checker.tga"};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stage scene with frames 1 to `frames` and the bench's picture size.
std::string BenchScene(int frames = kFrames) {
    std::string cho = Read(std::string(KX_TEST_DATA) + "/stage/stage.cho");
    auto replaceLine = [&](const std::string& from, const std::string& to) {
        const std::size_t at = cho.find("\n" + from + "\n");
        if (at != std::string::npos) cho.replace(at + 1, from.size(), to);
    };
    replaceLine("3 1 3 1", std::to_string(frames) + " 1 " + std::to_string(frames) + " 1");
    replaceLine("0 64 48 1", "0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 1");
    return cho;
}

std::string Win64Dir() {
    const char* dir = std::getenv("KX_WIN64_DIR");
    return dir ? dir : std::string(KX_WIN64);
}

// Seconds a frame of the engine alone, under Wine.
double EngineSecondsPerFrame(const std::string& mode, int threads) {
    TempDir dir;
    for (const char* f : kFixture)
        std::filesystem::copy_file(std::string(KX_TEST_DATA) + "/stage/" + f, dir.File(f));
    std::ofstream(dir.File("stage.cho"), std::ios::binary) << BenchScene();
    const std::string out = ShellOutput("'" + Win64Dir() + "/wine-run.sh' '" + Win64Dir() +
                                        "/staging/kx_render_frames_winbench.exe' 'Z:" + dir.File("stage.cho") + "' " +
                                        mode + " " + std::to_string(threads) + " 2>&1");
    std::istringstream lines(out);
    std::string word;
    int frame = 0, frames = 0;
    double seconds = 0, total = 0;
    while (lines >> word)
        if (word == "frame" && lines >> frame >> seconds) total += seconds, ++frames;
    if (frames != kFrames) {
        ADD_FAILURE() << "the engine rendered " << frames << " frames:\n" << out;
        return 0;
    }
    return total / frames;
}

// Seconds of the program's run of `frames` frames, from Render > Render Frames to the last
// frame written and the render window closed.
double ProgramSeconds(const std::string& mode, int threads, int frames) {
    journey::Options options;
    options.settings = "[RENDER]\r\nRenderMode=" + mode + "\r\nShadows=ON\r\nAlphaBuffer=OFF\r\nThreads=" +
                       std::to_string(threads) + "\r\n";
    options.files["stage.cho"] = BenchScene(frames);
    journey::Session session(options);
    for (const char* f : kFixture) session.CopyToWork(std::string(KX_TEST_DATA) + "/stage/" + f, f);
    session.StartProgram({"C:\\work\\stage.cho"});
    session.WaitForWindow("MdiDirectClass", "stage");
    // Frames render the window's view: keypad 1, the camera view, as the engine's run sees it.
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] stage");
    char last[32];
    std::snprintf(last, sizeof last, "frames/stage%04d.tga", frames);
    const std::string path = session.WorkFile(last);
    const auto start = std::chrono::steady_clock::now();
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    const bool done = journey::WaitUntil(
        [&] { return std::filesystem::exists(path) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
        600000, 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(done) << mode;
    return seconds;
}

// Seconds a frame of the program: the run of twice the frames less the run of the frames.
double ProgramSecondsPerFrame(const std::string& mode, int threads) {
    const double shorter = ProgramSeconds(mode, threads, kFrames);
    const double longer = ProgramSeconds(mode, threads, 2 * kFrames);
    return (longer - shorter) / kFrames;
}

TEST(RenderFramesBench, ProgramAgainstEngine) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("Render Frames of the stage scene, %d frames at %d x %d, under Wine: seconds a frame\n", kFrames,
                kWidth, kHeight);
    std::printf("%-24s %10s %10s %8s\n", "mode", "engine", "program", "ratio");
    struct Run {
        const char* label;
        const char* mode;  // the RENDER RenderMode word
        const char* engineMode;
        int threads;
    } runs[] = {{"Photo, 1 thread", "RAYTRACE", "photo", 1},
                {"Photo, every core", "RAYTRACE", "photo", cores},
                {"Fast, 1 thread", "ZBUFFER", "fast", 1},
                {"Fast, every core", "ZBUFFER", "fast", cores}};
    for (const Run& r : runs) {
        const double engine = EngineSecondsPerFrame(r.engineMode, r.threads);
        const double program = ProgramSecondsPerFrame(r.mode, r.threads);
        std::printf("%-24s %10.3f %10.3f %8.2f\n", r.label, engine, program, engine > 0 ? program / engine : 0.0);
        std::fflush(stdout);
    }
}

}  // namespace
