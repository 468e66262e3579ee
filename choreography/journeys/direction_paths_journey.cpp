// A path drawn with the mouse in the Direction window, as a user does it: on a new
// choreography, Shift+A (the permanent Add tool) and a press dragged out make the path's
// first two points, three clicks the next three, the right button gives back the Edit tool;
// the 1 key takes the X axis out of the drags, so a corner dragged across and down moves
// down only; the path's last point dropped on its first closes it. Save Choreography As
// keeps the path (equal to a golden file); a fresh run on the saved file shows it where it
// was drawn, keypad 1 shows the scene through the camera, and Ctrl+Shift+2 (Twin View) shows
// it from the top and the front.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "choreography/journeys/top_view.h"
#include "testing/journey/journey.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The path's corners on the ground, 250 and 150 pixels apart at this zoom (clear of the
// grid and of the camera's pyramid), and where the last one starts before it is dropped on
// the first.
struct Ground {
    float x, z;
};
constexpr Ground kA{-500, 300}, kB{500, 300}, kC{500, -300}, kD{-500, -300}, kE{-500, 100};
constexpr Ground kMovedC{500, -200};

TEST(DirectionPathsJourney, APathDrawnDraggedClosedSavedAndReopened) {
    journey::Session session;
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
    const std::string saved = ReadFile(session.WorkFile("drawn.cho"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved, ReadFile(std::string(KX_TEST_DATA) + "/drawn/golden/drawn.cho"));
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run shows the closed path where it was drawn.
    session.StartProgram({"C:\\work\\drawn.cho"});
    top = Top(session, "DIRECTION: [Top] drawn");
    shot = session.SettledScreenshot("reopened");
    for (Ground g : {kA, kB, kMovedC, kD}) EXPECT_TRUE(journey::BoxNear(shot, at(g), journey::kRed)) << g.x << " " << g.z;
    EXPECT_FALSE(journey::BoxNear(shot, at(kE), journey::kRed));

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
