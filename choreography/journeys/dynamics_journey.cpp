// Dynamics and blobby particles as a user works them: the program started on the jet
// choreography (an emitter whose tiny patch wears a Blobby material sending a blob a frame
// along +x, each living five frames, and a ball 300 units up beside them), Edit >
// Dynamics...: Add Range on the ball, then Simulate; Render > Render Frames to Targa, frames
// 1 to 30; the blobs of every frame counted in its picture against the rate and lifespan,
// the saved scene read back for the ball's fall and its rest on the ground; a fresh run
// shows the range again in the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "foundation/util/user_seam.h"
#include "imaging/image.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"
#include "model/channel/channel_eval.h"
#include "testing/journey/journey.h"

namespace {

const char* const kFixture[] = {"jet.cho", "ball.fig", "dome.seg", "emitter.fig", "emitter.att", "jet.seg", "jet.mat"};

// Dynamics dialog controls.
constexpr int kAddRange = 14010, kStart = 14006, kEnd = 14007, kSimulate = 14008, kMass = 14003;
// Render settings controls ("DlgRenderSettings").
constexpr int kPhoto = 13601, kWidth = 13626, kHeight = 13627;

// Blobs: one a frame from frame 2 on (30 a second at 30 frames a second), each gone when
// 0.16 seconds old, that is after five steps.
int ExpectedBlobs(int frame) {
    return std::min(frame - 1, 5);
}

// The ball falls from 300 under gravity strength 100 (3200 units a second squared) until
// its dome's rim (its lowest point, y = 0 in the figure) meets the ground.
double FreeFall(int frame) {
    const double t = (frame - 1) / 30.0;
    return 300.0 - 0.5 * 3200.0 * t * t;
}

// Separate groups of lit pixels (4-connected) of a picture left of column `right`.
int CountSpots(const Image& picture, int right) {
    const int w = std::min<int>(picture.width, right), h = picture.height;
    std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
    auto lit = [&](int x, int y) {
        int sum = 0;  // rows are planes: row (y, c) at y x channels + c
        for (int k = 0; k < 3; ++k) sum += picture.rows[static_cast<std::size_t>(y * picture.channels + k)][x];
        return sum > 60;
    };
    int spots = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<std::size_t>(y * w + x)] || !lit(x, y)) continue;
            ++spots;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[static_cast<std::size_t>(y * w + x)] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                for (auto& n : next) {
                    if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
                    char& s = seen[static_cast<std::size_t>(n[1] * w + n[0])];
                    if (s || !lit(n[0], n[1])) continue;
                    s = 1;
                    stack.push_back({n[0], n[1]});
                }
            }
        }
    return spots;
}

// The column of a scene point on the ground line of the camera's picture (the eye at
// (0, 150, 400) looking at the origin, the image plane 600 x (width + 2) / 640 out).
int Column(double x, double y, double z, int width) {
    const double eye[3] = {0, 150, 400};
    double f[3] = {-eye[0], -eye[1], -eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= fl;
    double r[3] = {-f[2], 0, f[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    for (double& v : r) v /= rl;
    const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
    const double vx = d[0] * r[0] + d[1] * r[1] + d[2] * r[2];
    const double vz = -(d[0] * f[0] + d[1] * f[1] + d[2] * f[2]);
    return static_cast<int>(std::lround(vx * (-600.0 * (width + 2) / 640.0) / vz + width / 2.0));
}

Image ReadTarga(const std::string& path) {
    Image image;
    FileSource source;
    EXPECT_TRUE(source.Open(path)) << path;
    EXPECT_EQ(TgaRead(source, image, kLoadPlainRows), 0) << path;
    return image;
}

void SetRenderSettings(journey::Session& session) {
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window dialog = session.WaitForDialog("Render Settings");
    session.Click(session.Control(dialog, kPhoto).rect.Center());
    for (auto [id, value] : {std::pair<int, const char*>{kWidth, "320"}, {kHeight, "240"}}) {
        session.Click(session.Control(dialog, id).rect.Center());
        session.Key("End shift+Home");
        session.Type(value);
    }
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
}

TEST(DynamicsJourney, SimulateTheBallRenderTheBlobsAndReopen) {
    journey::Options options;
    options.settings = "[RENDER]\r\nRenderMode=WIREFRAME\r\nShadows=OFF\r\nAlphaBuffer=OFF\r\n";
    journey::Session session(options);
    for (const char* f : kFixture) session.CopyToWork(std::string(KX_TEST_DATA) + "/jet/" + f, f);
    session.StartProgram({"C:\\work\\jet.cho"});
    session.WaitForWindow("MdiDirectClass", "jet");

    // Edit > Dynamics...: the ball (the current figure) gets a range from frame 1 to the
    // end, its mass from its size, and is simulated.
    session.ChooseMenuByMouse({"Edit", "Dynamics..."});
    journey::Window dialog = session.WaitForDialog("Dynamics");
    session.Click(session.Control(dialog, kAddRange).rect.Center());
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(dialog, kStart)), "1");
    EXPECT_EQ(session.Text(session.Control(dialog, kEnd)), "End (30)");
    EXPECT_EQ(session.Text(session.Control(dialog, kMass)), "5.76");  // 120 x 40 x 120
    session.SettledScreenshot("dynamics_dialog");
    session.Click(session.Control(dialog, kSimulate).rect.Center());
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 60000));
    session.Sync(60000);

    // Frames 1 to 30, ray traced, to numbered Targa files.
    SetRenderSettings(session);
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    const journey::Window window = session.WaitForWindow("RenderClass", "RENDER", 60000);
    EXPECT_TRUE(session.WaitForWindowGone(window, 300000));
    // The blobs fly left of x = 110; the ball comes down at x = 190 (its dome 120 wide).
    const int right = Column(110, 100, 0, 320);
    for (int frame = 1; frame <= 30; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/jet%04d.tga", frame);
        const Image picture = ReadTarga(session.WorkFile(name));
        ASSERT_EQ(picture.width, 320) << name;
        EXPECT_EQ(CountSpots(picture, right), ExpectedBlobs(frame)) << name;
    }

    // Saved, the scene holds the ball's simulated motion: free fall, then at rest on the
    // ground (the keys are reduced within 5 units).
    session.Key("ctrl+s");
    session.Sync();
    {
        Choreography c;
        ASSERT_EQ(OpenChoreography(String(session.WorkFile("jet.cho").c_str()), &c), 1);
        ASSERT_NE(c.figures, nullptr);
        const DynamicsBlock* d = c.figures->dynamics;
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->ranges.size(), 1u);
        EXPECT_EQ(d->ranges[0].end, kRangeInfinite);
        ASSERT_NE(d->motion, nullptr);
        for (int frame : {2, 5, 8})
            EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, float(frame)), FreeFall(frame), 5.5) << frame;
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, 30), 0.0, 1.0);
        EXPECT_EQ(c.figures->next->dynamics, nullptr);  // the emitter was given no block
        FreeChoreographyObjects(&c);
    }
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());

    // A fresh run: the ball's range is there again.
    session.StartProgram({"C:\\work\\jet.cho"});
    session.WaitForWindow("MdiDirectClass", "jet");
    session.ChooseMenuByMouse({"Edit", "Dynamics..."});
    dialog = session.WaitForDialog("Dynamics");
    EXPECT_EQ(session.Text(session.Control(dialog, kStart)), "1");
    EXPECT_EQ(session.Text(session.Control(dialog, kEnd)), "End (30)");
    session.ClickButton(dialog, "Close");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
