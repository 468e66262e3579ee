// What the journeys that render the stage scenes share: where a scene point lands in a
// picture of the stages' camera, the render settings set in their dialog, Render Frames
// waited for, and the render window held while it shows a frame.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/journey/journey.h"

namespace stage {

// Render settings controls ("DlgRenderSettings").
constexpr int kWireFrame = 13599, kFast = 13600, kPhoto = 13601, kShadows = 13608, kAlphaBuffer = 13182,
              kWidth = 13626, kHeight = 13627;

// Where a scene point lands in a W x H picture of a camera of Focal Length 100 at `eye`
// looking at `target` with the world's y up, worked out here: Focal Length 100 puts the
// image plane 600 units out for a 640-pixel camera frame, the picture's frame lying 20
// pixels inside its right edge, a multiple of 4 pixels wide.
inline journey::Point ProjectFrom(const double eye[3], const double target[3], double x, double y, double z,
                                  int w, int h) {
    double f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= fl;
    // right = f x up, up' = right x f
    double r[3] = {-f[2], 0, f[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    for (double& v : r) v /= rl;
    const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
    const double vx = d[0] * r[0] + d[1] * r[1] + d[2] * r[2];
    const double vy = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
    const double vz = -(d[0] * f[0] + d[1] * f[1] + d[2] * f[2]);
    const int frame = (w - 21) - (w - 21) % 4;
    const double depth = -600.0 * frame / 640.0;
    const double ix = vx * depth / vz, iy = vy * depth / vz;
    return journey::Point{static_cast<int>(std::lround(ix + w / 2)),
                          static_cast<int>(std::lround(h / 2 - iy))};
}

// The same for the stage's camera: the eye at (0, 150, 400) looks at the origin.
inline journey::Point Project(double x, double y, double z, int w, int h) {
    static const double eye[3] = {0, 150, 400}, origin[3] = {0, 0, 0};
    return ProjectFrom(eye, origin, x, y, z, w, h);
}

// The program started on a scene of the render test data: its files copied into C:\work
// from the folder, the settings file starting with the render mode the tests expect (the
// wireframe mode, no shadows, no alpha buffer), the scene's Direction window waited for.
inline void StartOnScene(journey::Session& session, const std::string& folder,
                         const std::vector<const char*>& files, const std::string& scene) {
    for (const char* f : files) session.CopyToWork(std::string(KX_TEST_DATA) + "/" + folder + "/" + f, f);
    session.StartProgram({"C:\\work\\" + scene + ".cho"});
    session.WaitForWindow("MdiDirectClass", scene);
}

// The settings a rendering journey starts with.
inline journey::Options RenderOptions() {
    journey::Options options;
    options.settings = "[RENDER]\r\nRenderMode=WIREFRAME\r\nShadows=OFF\r\nAlphaBuffer=OFF\r\n";
    return options;
}

// Render > Render Settings...: the render mode (Photo, ray traced, unless another is
// named), the size typed in, and the check boxes named clicked (the settings file a
// journey starts with has them all off).
inline void SetRenderSettings(journey::Session& session, const std::vector<int>& checkBoxes,
                              const char* width = "320", const char* height = "240", int mode = kPhoto) {
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window dialog = session.WaitForDialog("Render Settings");
    session.Click(session.Control(dialog, mode).rect.Center());
    for (int id : checkBoxes) session.Click(session.Control(dialog, id).rect.Center());
    for (auto [id, value] : {std::pair<int, const char*>{kWidth, width}, {kHeight, height}}) {
        session.Click(session.Control(dialog, id).rect.Center());
        session.Key("End shift+Home");
        session.Type(value);
    }
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
}

// Render > Render Frames, waited for until the last frame's file (a name in C:\work) is
// written and the render window has closed: lines or the shaded preview take so little time
// that the window may come and go between two looks.
inline void RenderFramesUntil(journey::Session& session, const std::string& lastFrame) {
    const std::string path = session.WorkFile(lastFrame);
    std::remove(path.c_str());
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(path) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
        60000, 100))
        << lastFrame;
    session.Sync();
}

// Waits for the render window with one of `captions` in its caption and holds the program
// still while it is there; the window as it is when held. Throws when the run ends without
// one. The probe watches for the caption, so a frame that lasts a tenth of a second is
// caught even on a loaded machine.
inline journey::Window HoldWhileRendering(journey::Session& session, const std::vector<std::string>& captions) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        journey::Window window =
            left > 0 ? session.AwaitTopWindow("RenderClass", captions, static_cast<int>(left)) : journey::Window{};
        if (!window.Valid()) throw journey::Failure("no render window with \"" + captions.front() + "\" was seen");
        session.HoldProgram();
        // The run may have moved on between the look and the hold.
        window = session.Refresh(window);
        for (const std::string& caption : captions)
            if (window.Valid() && window.text.find(caption) != std::string::npos) return window;
        session.ReleaseProgram();
    }
}

}  // namespace stage
