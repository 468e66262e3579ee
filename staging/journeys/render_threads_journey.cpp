// Render Frames on every core, as a user meets it: the stage scene (spline patches with a
// checker map, a sphere, two lights, shadows) made ten frames long and ray traced with the
// thread count the Render Settings dialog offers (the machine's cores); then stopped with
// Escape in the middle (larger pictures); then traced again with Threads typed as 1. The
// frames of the run on every core are those of the one-thread run byte for byte, and the
// run stopped by Escape keeps the frames it finished before the key whole and writes none
// after. The Preview tool's photo preview of the scene on one thread and on every core
// shows the same picture. Fast frames (the z-buffer preview, anti-aliased, with shadows)
// shaded on every core are those of one thread byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "staging/journeys/stage_camera.h"
#include "testing/journey/journey.h"
#include "testing/shell_command.h"

namespace {

constexpr int kFrames = 10;
constexpr int kThreads = 13632;  // the Threads box of the Render Settings dialog
const char* const kFixture[] = {"stage.fig", "stage.att", "dome.seg", "checker.tga"};

// The stage scene with frames 1 to kFrames.
std::string TenFrameScene() {
    std::string cho = journey::ReadFileBytes(std::string(KX_TEST_DATA) + "/stage/stage.cho");
    const std::string range = "\n3 1 3 1\n";
    const std::size_t at = cho.find(range);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) cho.replace(at, range.size(), "\n10 1 10 1\n");
    return cho;
}

std::string FrameName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/stage%04d.tga", number);
    return name;
}

// Every frame file as it is now ("" for a frame not written).
std::vector<std::string> ReadFrames(journey::Session& session) {
    std::vector<std::string> frames;
    for (int i = 1; i <= kFrames; ++i) {
        const std::string path = session.WorkFile(FrameName(i));
        frames.push_back(std::filesystem::exists(path) ? journey::ReadFileBytes(path) : std::string());
    }
    return frames;
}

void RemoveFrames(journey::Session& session) {
    for (int i = 1; i <= kFrames; ++i) std::filesystem::remove(session.WorkFile(FrameName(i)));
}

// The Threads box of Render > Render Settings...: its text as the dialog opens, and the
// count typed in when one is given.
std::string SetThreads(journey::Session& session, const std::string& typed = "") {
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window dialog = session.WaitForDialog("Render Settings");
    const journey::Window box = session.Control(dialog, kThreads);
    const std::string shown = session.Text(box);
    if (!typed.empty()) {
        session.Click(box.rect.Center());
        session.Key("End shift+Home");
        session.Type(typed);
    }
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
    return shown;
}

// Render > Render Frames, waited for until the last frame's file is written and the render
// window has closed (on every core the window may come and go between two looks).
void RenderAllFrames(journey::Session& session) {
    const std::string last = session.WorkFile(FrameName(kFrames));
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(last) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
        120000, 100));
    session.Sync();
}

TEST(RenderThreadsJourney, FramesOnEveryCoreAreTheOneThreadFramesAndEscapeKeepsThoseDone) {
    journey::Options options = stage::RenderOptions();
    options.settings += "ZBufferAntiAliasMode=LOW\r\n[QUICKRENDER]\r\nRenderMode=RAYTRACE\r\nShadows=ON\r\n";
    options.files["stage.cho"] = TenFrameScene();
    journey::Session session(options);
    stage::StartOnScene(session, "stage", {std::begin(kFixture), std::end(kFixture)}, "stage");
    stage::SetRenderSettings(session, {stage::kShadows}, "320", "240");

    // The dialog offers one thread a core when the settings name no count.
    const std::string offered = SetThreads(session);
    const unsigned cores = std::thread::hardware_concurrency();
    EXPECT_EQ(offered, std::to_string(cores > 0 ? cores : 1));

    RenderAllFrames(session);
    const std::vector<std::string> everyCore = ReadFrames(session);
    for (int i = 0; i < kFrames; ++i) EXPECT_FALSE(everyCore[i].empty()) << FrameName(i + 1);
    // The figure walks along its path: the frames differ.
    EXPECT_NE(everyCore.front(), everyCore.back());

    // Escape while the third frame of larger pictures is traced (a small frame on every
    // core is done before the key arrives): the render window goes, the frames finished
    // before the key are whole pictures, and none is written after the one it stopped.
    stage::SetRenderSettings(session, {}, "960", "720");
    RemoveFrames(session);
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    // A frame on every core is quick: the program is held while the render window names the
    // third frame or a later one but the last, so the key is sent while that frame is traced.
    std::vector<std::string> thirdOrLater;
    for (int i = 3; i < kFrames; ++i) thirdOrLater.push_back(FrameName(i).substr(FrameName(i).rfind('/') + 1));
    const journey::Window third = stage::HoldWhileRendering(session, thirdOrLater);
    session.Key("Escape");
    session.ReleaseProgram();
    EXPECT_TRUE(session.WaitForWindowGone(third, 5000));
    session.Sync();
    // A stopped frame writes no file: the files are the frames finished before the key.
    const std::vector<std::string> stopped = ReadFrames(session);
    int done = 0;
    while (done < kFrames && !stopped[done].empty()) ++done;
    EXPECT_GE(done, 2);
    EXPECT_LT(done, kFrames);
    for (int i = 0; i < kFrames; ++i) {
        if (i < done)
            EXPECT_EQ(ShellOutput("identify -format '%w %h %[channels]' '" +
                                  session.WorkFile(FrameName(i + 1)) + "' 2>&1"),
                      "960 720 srgb")
                << FrameName(i + 1);
        else
            EXPECT_TRUE(stopped[i].empty()) << FrameName(i + 1);
    }

    // One thread, typed in the dialog: the same files byte for byte.
    stage::SetRenderSettings(session, {}, "320", "240");
    EXPECT_EQ(SetThreads(session, "1"), offered);
    RemoveFrames(session);
    RenderAllFrames(session);
    const std::vector<std::string> oneThread = ReadFrames(session);
    for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(oneThread[i] == everyCore[i]) << FrameName(i + 1);
    EXPECT_EQ(SetThreads(session), "1");

    // The Preview tool's photo preview of the Top view (the quick render ray traced, with
    // shadows) takes the same threads: on one thread and then on every core it shows the
    // same picture.
    const journey::Window view = session.WaitForWindow("MdiDirectClass", "stage");
    // The photo is traced in bands while the window goes on answering: on a busy machine a
    // band can take longer than a settled screenshot waits, so the photo is taken once the
    // view agrees with itself a second apart (at most a minute).
    auto sameView = [&](const journey::Image& a, const journey::Image& b) {
        for (int y = 0; y < view.client.Height(); ++y)
            for (int x = 0; x < view.client.Width(); ++x)
                if (a.At(view.ClientPoint(x, y)) != b.At(view.ClientPoint(x, y))) return false;
        return true;
    };
    auto photo = [&](const char* name) {
        session.Key("q");
        session.Click(view.ClientPoint(view.client.Width() / 2, view.client.Height() / 2));
        journey::Image shot = session.SettledScreenshot();
        for (int tries = 0; tries < 60; ++tries) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            journey::Image again = session.SettledScreenshot();
            const bool settled = sameView(shot, again);
            shot = std::move(again);
            if (settled) break;
        }
        session.Screenshot(name);
        session.Key("Escape");
        return shot;
    };
    const journey::Image photoOne = photo("photo_one_thread");
    SetThreads(session, offered);
    const journey::Image photoEvery = photo("photo_every_core");
    int lit = 0, unlike = 0;
    for (int y = 0; y < view.client.Height(); ++y)
        for (int x = 0; x < view.client.Width(); ++x) {
            const journey::Point p = view.ClientPoint(x, y);
            lit += photoOne.At(p) != journey::kBlack;
            unlike += photoOne.At(p) != photoEvery.At(p);
        }
    EXPECT_GT(lit, 2000);
    EXPECT_EQ(unlike, 0);

    // Fast frames on every core, then on one thread: the same files byte for byte, and not
    // the ray tracer's.
    stage::SetRenderSettings(session, {}, "320", "240", stage::kFast);
    RemoveFrames(session);
    RenderAllFrames(session);
    const std::vector<std::string> fastEvery = ReadFrames(session);
    SetThreads(session, "1");
    RemoveFrames(session);
    RenderAllFrames(session);
    const std::vector<std::string> fastOne = ReadFrames(session);
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_FALSE(fastEvery[i].empty()) << FrameName(i + 1);
        EXPECT_TRUE(fastOne[i] == fastEvery[i]) << FrameName(i + 1);
        EXPECT_TRUE(fastEvery[i] != everyCore[i]) << FrameName(i + 1);
    }

    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
