// A path drawn with the mouse in the Direction window, as a user does it: on a new
// choreography, Shift+A (the permanent Add tool) and a press dragged out make the path's
// first two points, three clicks the next three, the right button gives back the Edit tool;
// the 1 key takes the X axis out of the drags, so a corner dragged across and down moves
// down only; the path's last point dropped on its first closes it. Save Choreography As
// keeps the path (equal to a golden file); F6 puts the walker (the only figure of the folder
// the scene was saved in) on the drawn path and Ctrl+S saves it with him (a golden file too).
// A fresh run on the saved file shows the path where it was drawn and the walker at its
// start; a corner picked by a click and F fix the walker's frame 1 there (Fix Control Point),
// saved with Ctrl+S; keypad 1 shows the scene through the camera, and Ctrl+Shift+2 (Twin
// View) shows it from the top and the front.
#include <gtest/gtest.h>

#include <string>

#include "choreography/journeys/top_view.h"
#include "testing/journey/journey.h"

namespace {

// The path's corners on the ground, 250 and 150 pixels apart at this zoom (clear of the
// grid and of the camera's pyramid), and where the last one starts before it is dropped on
// the first.
struct Ground {
    float x, z;
};
constexpr Ground kA{-500, 300}, kB{500, 300}, kC{500, -300}, kD{-500, -300}, kE{-500, 100};
constexpr Ground kMovedC{500, -200};
constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines
constexpr int kFixedFrames = 13256;  // Fix Control Point's Fixed Frames
const char* const kWalker[] = {"walker/walker.fig", "walker/body.seg", "walker/arm.seg"};

TEST(DirectionPathsJourney, APathDrawnDraggedClosedSavedAndReopened) {
    journey::Session session;
    for (const char* f : kWalker) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram();
    TopView top = Top(session, "DIRECTION: [Top] untitled");
    auto at = [&](Ground g) { return top.At(g.x, g.z); };
    // A click where nothing is takes the keys to the view.
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));

    // Shift+A: the permanent Add tool. The press at A starts the path and its second point
    // follows the mouse to B; each click adds the next point.
    session.Key("shift+a");
    session.Drag(at(kA), at(kB));
    session.Click(at(kC));
    session.Click(at(kD));
    session.Click(at(kE));
    // The right button ends the adding: the Edit tool again.
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40), 3);
    journey::Image shot = session.SettledScreenshot("drawn");
    for (Ground g : {kA, kB, kC, kD, kE}) EXPECT_TRUE(journey::BoxNear(shot, at(g), journey::kRed)) << g.x << " " << g.z;

    // Without the X axis (the 1 key) the corner C dragged across and down only moves down.
    session.Key("1");
    session.Drag(at(kC), at(Ground{400, -200}));
    session.Key("1");
    shot = session.SettledScreenshot("dragged");
    EXPECT_TRUE(journey::BoxNear(shot, at(kMovedC), journey::kGreen));
    EXPECT_FALSE(journey::BoxNear(shot, at(Ground{400, -200}), journey::kGreen));
    EXPECT_FALSE(journey::BoxNear(shot, at(kC), journey::kRed));

    // E dropped a pixel from A closes the path: E is gone, A stays.
    session.Drag(at(kE), top.At(kA.x, kA.z - 4));
    shot = session.SettledScreenshot("closed");
    EXPECT_TRUE(journey::BoxNear(shot, at(kA), journey::kRed));
    EXPECT_FALSE(journey::BoxNear(shot, at(kE), journey::kRed));
    EXPECT_FALSE(journey::BoxNear(shot, at(kE), journey::kGreen));

    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\drawn.cho");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] drawn");
    const std::string saved = ReadFileBytes(session.WorkFile("drawn.cho"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved, ReadFileBytes(std::string(KX_TEST_DATA) + "/drawn/golden/drawn.cho"));

    // A click on the corner A makes the drawn path the current one; F6: it is free, so the
    // chooser offers the walker, the figure of the scene's folder, and OK puts him on it.
    // Ctrl+S saves him with the path.
    session.Click(at(kA));
    session.Key("F6");
    const journey::Window chooser = session.WaitForDialog("Add Character To Path");
    session.ClickButton(chooser, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));
    session.Key("ctrl+s");
    const std::string golden = ReadFileBytes(std::string(KX_TEST_DATA) + "/drawn/golden/drawn_walker.cho");
    ASSERT_FALSE(golden.empty());
    session.Sync();
    EXPECT_TRUE(
        journey::WaitUntil([&] { return ReadFileBytes(session.WorkFile("drawn.cho")) == golden; }, 10000))
        << ReadFileBytes(session.WorkFile("drawn.cho"));
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run shows the closed path where it was drawn, and at frame 1 the walker's body
    // (40 units square) at its start, nothing of him at the far corner.
    session.StartProgram({"C:\\work\\drawn.cho"});
    top = Top(session, "DIRECTION: [Top] drawn");
    shot = session.SettledScreenshot("reopened");
    for (Ground g : {kA, kB, kMovedC, kD}) EXPECT_TRUE(journey::BoxNear(shot, at(g), journey::kRed)) << g.x << " " << g.z;
    EXPECT_FALSE(journey::BoxNear(shot, at(kE), journey::kRed));
    EXPECT_GT(CountNear(shot, at(kA), 7, kCyan), 8) << shot.Describe(at(kA), 7);
    EXPECT_EQ(CountNear(shot, at(kMovedC), 7, kCyan), 0) << shot.Describe(at(kMovedC), 7);

    // A click picks the corner B; F opens Fix Control Point for it, the walker (the one object
    // on the path) chosen; frame 1 typed and OK: at frame 1 he stands at B now, not at A.
    // Ctrl+S saves the frame fixed at the point with the scene.
    session.Click(at(kB));
    session.Key("f");
    const journey::Window fix = session.WaitForDialog("Fix Control Point");
    session.Click(session.Control(fix, kFixedFrames).rect.Center());
    session.Type("1");
    session.ClickButton(fix, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(fix, 5000));
    shot = session.SettledScreenshot("fixed");
    EXPECT_GT(CountNear(shot, at(kB), 7, kCyan), 8) << shot.Describe(at(kB), 7);
    EXPECT_EQ(CountNear(shot, at(kA), 7, kCyan), 0) << shot.Describe(at(kA), 7);
    session.Key("ctrl+s");
    session.Sync();
    // The scene's fixed frames: the walker's list holds one point, at frame 1.
    const std::string fixedList = "walker\\walker.fig\n1\n";
    std::string fixed;
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            fixed = ReadFileBytes(session.WorkFile("drawn.cho"));
            const std::size_t at = fixed.find(fixedList);
            if (at == std::string::npos) return false;
            const std::size_t line = at + fixedList.size();
            const std::size_t end = fixed.find('\n', line);
            return end != std::string::npos && fixed.compare(end - 2, 2, " 1") == 0;
        },
        10000))
        << fixed;

    // Keypad 1: the camera view, looking at the camera's target (the origin): its diamond
    // stands in the middle of the view, inside the picture's frame.
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] drawn");
    shot = session.SettledScreenshot("camera");
    const journey::Point middle = top.projection.ToScreen(top.window, 0, 0);
    for (auto [dx, dy] : {std::pair{3, 0}, {0, 6}, {-3, 0}, {0, -6}})
        EXPECT_EQ(shot.At(middle.x + dx, middle.y + dy), journey::kGreen) << shot.Describe(middle, 7);
    session.Key("KP_5");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] drawn");

    // Twin View: the Top view beside a new Front view, both on the scene.
    session.Key("ctrl+shift+2");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] drawn");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] drawn");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
