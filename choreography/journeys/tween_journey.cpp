// A tween made in the Script dialog and seen in the Direction window: the program started on
// a scene whose walker (on a straight path from (-400, 0, 0) to (400, 0, 0) over 30 frames)
// plays lean.act (its body held 120 up, over frames 1 to 10) and then wave.act (from 0 up).
// In Ctrl+L's Script dialog the user selects lean.act, presses Add Tween and types a Length
// of 3; Ctrl+S saves the scene, equal to a golden file. The Front view then shows the body
// at lean.act's height at frame 10, half way down at frame 12 (the middle of the tween's
// frames 11 to 13) and at wave.act's first height at frame 14, and a fresh run on the saved
// scene shows the walker half way down at frame 12 again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/journey/journey.h"

namespace {

const char* const kScene[] = {"tween.cho", "walker/walker.fig", "walker/body.seg", "walker/arm.seg",
                              "walker/action/lean.act", "walker/action/wave.act"};

constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines
constexpr int kScriptList = 13004;
constexpr int kScriptLength = 13021;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the walker goes along its path in the 30-frame scene (its Ease has no keys).
float Along(int frame) { return -400.0f + 800.0f * float(frame - 1) / 29.0f; }

// Cyan splines around the body's centre when it stands at that frame and height.
int BodyPixels(const journey::Image& shot, const journey::ViewProjection& projection, const journey::Window& window,
               int frame, float height) {
    const journey::Point body = projection.ToScreen(window, Along(frame), height);
    return shot.Count(journey::Rect{body.x - 4, body.y - 1, body.x + 5, body.y + 2}, kCyan);
}

TEST(ScriptJourney, ATweenMadeInTheScriptBlendsTheWalkersPose) {
    journey::Session session;
    for (const char* f : kScene) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram({"C:\\work\\tween.cho"});
    journey::Window window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] tween");
    session.Click(window.ClientPoint(window.client.Width() / 2, 40));

    // Ctrl+L: lean.act, the first row, selected; Add Tween puts a one-frame tween after it
    // and selects it; its Length becomes 3.
    session.Key("ctrl+l");
    const journey::Window script = session.WaitForDialog("Script");
    const journey::Window list = session.Control(script, kScriptList);
    session.Click(journey::Point{list.rect.left + 20, list.rect.top + 6});
    session.ClickButton(script, "Add Tween");
    session.Click(session.Control(script, kScriptLength).rect.Center());
    session.Key("End BackSpace");
    session.Type("3");
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(script, kScriptLength)), "3");
    session.ClickButton(script, "Close");
    EXPECT_TRUE(session.WaitForWindowGone(script, 5000));

    session.Key("ctrl+s");
    session.Sync();
    EXPECT_EQ(ReadFile(session.WorkFile("tween.cho")),
              ReadFile(std::string(KX_TEST_DATA) + "/parade/golden/tween.cho"));

    // The Front view (keypad 2) looks along -z with y up: the body, flat in x and z, is a
    // line at its height, 50 plus its action's Y Translate.
    session.Key("KP_2");
    window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] tween");
    journey::ViewProjection projection =
        journey::ViewProjection::ForClient(window.client.Width(), window.client.Height(), true);
    projection.scale = 0.25f;
    struct Case {
        int frame;
        float height;
    } cases[] = {{10, 170}, {12, 110}, {14, 50}};
    int frame = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        for (; frame < k.frame; ++frame) session.Key("KP_Add");
        const journey::Image shot = session.SettledScreenshot("frame" + std::to_string(k.frame));
        EXPECT_GE(BodyPixels(shot, projection, window, k.frame, k.height), 6)
            << shot.Describe(projection.ToScreen(window, Along(k.frame), k.height), 8);
        // In the tween the body is neither where lean.act holds it nor where wave.act starts.
        if (k.frame == 12) {
            EXPECT_EQ(BodyPixels(shot, projection, window, k.frame, 170), 0);
            EXPECT_EQ(BodyPixels(shot, projection, window, k.frame, 50), 0);
        }
    }

    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run on the saved scene: the tween is there again.
    session.StartProgram({"C:\\work\\tween.cho"});
    window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] tween");
    session.Click(window.ClientPoint(window.client.Width() / 2, 40));
    session.Key("KP_2");
    window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] tween");
    for (int i = 1; i < 12; ++i) session.Key("KP_Add");
    const journey::Image shot = session.SettledScreenshot("reopened_frame12");
    EXPECT_GE(BodyPixels(shot, projection, window, 12, 110), 6)
        << shot.Describe(projection.ToScreen(window, Along(12), 110), 8);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
