// The Direction window as a user sees it: the program started on the parade choreography
// (a walker and a robot with their actions on two straight paths, the camera on a path of
// its own, three lights) from its command line. The Top view shows the paths, the camera's
// view pyramid, the light stars and the figures posed at frame 1; the + key of the keypad
// steps to frame 20, where both figures have walked on; F5 adds a light and F6 the robot
// again, each on a new path at the origin; Save Choreography As keeps the scene with the
// window's state (equal to a golden file), and a fresh run on the saved file opens at
// frame 20 again, seen from the front by the keypad's 2; Direction Preferences (Ctrl+P)
// turns the grid off for good, and File > Channel Preferences... the Channel windows' rulers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "choreography/journeys/top_view.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

const char* const kParade[] = {"parade.cho",          "walker/walker.fig", "walker/body.seg",
                               "walker/arm.seg",      "walker/action/walk.act", "robot/robot.fig",
                               "robot/hull.seg",      "robot/mast.seg",   "robot/action/march.act"};

constexpr journey::Rgb kMagenta{255, 0, 255};  // the camera's view pyramid
constexpr journey::Rgb kCyan{0, 255, 255};     // the figures' splines
constexpr journey::Rgb kGrey{128, 128, 128};   // the grid
constexpr int kGridVisible = 13169;            // Direction Preferences: Grid, Visible
constexpr int kChannelRulers = 13383;          // Channel Preferences: Rulers

// A light's star: its four tips six pixels out, green.
void ExpectStar(const journey::Image& shot, journey::Point p, const char* name) {
    for (auto [dx, dy] : {std::pair{0, 6}, {6, 0}, {0, -6}, {-6, 0}})
        EXPECT_EQ(shot.At(p.x + dx, p.y + dy), journey::kGreen) << name << ": " << shot.Describe(p, 7);
}

// Waits until a file of the work folder holds the text, as the program writes it in its own
// time.
::testing::AssertionResult Holds(journey::Session& session, const std::string& file, const std::string& text) {
    if (journey::WaitUntil(
            [&] { return ReadFileBytes(session.WorkFile(file)).find(text) != std::string::npos; }, 10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " does not hold \"" << text << "\":\n"
                                         << ReadFileBytes(session.WorkFile(file));
}

// Where a figure walks along a straight path of the 30-frame scene (its Ease has no keys).
float Along(float from, float to, int frame) { return from + (to - from) * float(frame - 1) / 29.0f; }

TEST(DirectionJourney, TheSceneShownPlayedSavedAndReopened) {
    journey::Session session;
    for (const char* f : kParade) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram({"C:\\work\\parade.cho"});
    TopView top = Top(session, "DIRECTION: [Top] parade");
    journey::Image shot = session.SettledScreenshot("frame1");

    // The camera at (0, 600, 900) with its pyramid toward the origin, the lights.
    const journey::Point camera = top.At(0, 900);
    EXPECT_GT(CountNear(shot, camera, 8, kMagenta), 4) << shot.Describe(camera, 8);
    // Its marker, a green square 12 pixels wide, and its target's diamond at the origin.
    for (auto [dx, dy] : {std::pair{-6, 6}, {6, 6}, {6, -6}, {-6, -6}, {0, 6}, {0, -6}})
        EXPECT_EQ(shot.At(camera.x + dx, camera.y + dy), journey::kGreen) << shot.Describe(camera, 7);
    const journey::Point origin = top.At(0, 0);
    for (auto [dx, dy] : {std::pair{3, 0}, {0, 6}, {-3, 0}, {0, -6}})
        EXPECT_EQ(shot.At(origin.x + dx, origin.y + dy), journey::kGreen) << shot.Describe(origin, 7);
    ExpectStar(shot, top.At(-500, -400), "Key");
    ExpectStar(shot, top.At(500, -400), "Fill");
    ExpectStar(shot, top.At(0, 600), "Back");
    // The path points: red boxes (the walker's path ends where no figure nor beam is).
    EXPECT_TRUE(journey::BoxNear(shot, top.At(400, 0), journey::kRed));
    // Frame 1: the walker's body (40 units square) and the robot's hull at the start of
    // their paths, nothing of them farther on.
    EXPECT_GT(CountNear(shot, top.At(-400, 0), 7, kCyan), 8) << shot.Describe(top.At(-400, 0), 7);
    EXPECT_GT(CountNear(shot, top.At(-400, 300), 7, kCyan), 8);
    const float x20 = Along(-400, 400, 20);
    EXPECT_EQ(CountNear(shot, top.At(x20, 0), 7, kCyan), 0);

    // Frame 20 by the keypad's + key: both have walked on; the robot has also stepped 60
    // units to its side (its action's X Translate, along its own x, which Normal tracking
    // turns toward -z).
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    for (int i = 0; i < 19; ++i) session.Key("KP_Add");
    shot = session.SettledScreenshot("frame20");
    EXPECT_GT(CountNear(shot, top.At(x20, 0), 7, kCyan), 8) << shot.Describe(top.At(x20, 0), 7);
    EXPECT_GT(CountNear(shot, top.At(x20, 240), 7, kCyan), 8) << shot.Describe(top.At(x20, 240), 7);
    EXPECT_EQ(CountNear(shot, top.At(-400, 0), 4, kCyan), 0);

    // The top bar's frame field shows frame 20; its > and < buttons step on and back again.
    journey::Window bar;
    for (const journey::Window& candidate : session.Windows())
        if (candidate.className.rfind("WndClass", 0) == 0 && session.Control(candidate, 10733).Valid())
            bar = candidate;
    ASSERT_TRUE(bar.Valid()) << "no top bar with a frame field";
    const journey::Window frameField = session.Control(bar, 10733);
    EXPECT_EQ(session.Text(frameField), "20");
    auto press = [&](int id) {
        const journey::Window button = session.Control(bar, id);
        ASSERT_TRUE(button.Valid()) << id;
        session.Click(journey::Point{(button.rect.left + button.rect.right) / 2, (button.rect.top + button.rect.bottom) / 2});
        session.Sync();
    };
    press(10734);
    EXPECT_TRUE(journey::WaitUntil([&] { return session.Text(frameField) == "21"; }, 5000, 50)) << session.Text(frameField);
    press(10732);
    EXPECT_TRUE(journey::WaitUntil([&] { return session.Text(frameField) == "20"; }, 5000, 50)) << session.Text(frameField);

    // F5 adds a light: the walker's path (the current one) is taken, so a new path of one
    // point at the origin carries it. F6 adds a character the same way, the robot (the
    // first of the project's figures).
    EXPECT_EQ(CountNear(shot, top.At(0, 0), 16, kCyan), 0);
    session.Key("F5");
    EXPECT_TRUE(journey::AnswerMessage(session, "The Selected Path Is Occupied", "Create New Path"));
    session.Key("F6");
    EXPECT_TRUE(journey::AnswerMessage(session, "The Selected Path Is Occupied", "Create New Path"));
    const journey::Window chooser = session.WaitForDialog("Add Character To Path");
    session.ClickButton(chooser, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));
    shot = session.SettledScreenshot("added");
    ExpectStar(shot, top.At(0, 0), "the new light");
    EXPECT_GT(CountNear(shot, top.At(0, 0), 16, kCyan), 8) << shot.Describe(top.At(0, 0), 8);

    // Save As keeps the scene and the window at frame 20.
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\saved.cho");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] saved");
    const std::string saved = ReadFileBytes(session.WorkFile("saved.cho"));
    ASSERT_FALSE(saved.empty());
    const std::string golden = ReadFileBytes(std::string(KX_TEST_DATA) + "/parade/golden/saved.cho");
    EXPECT_EQ(saved, golden);
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run on the saved file stands at frame 20 again.
    session.StartProgram({"C:\\work\\saved.cho"});
    top = Top(session, "DIRECTION: [Top] saved");
    shot = session.SettledScreenshot("reopened");
    EXPECT_GT(CountNear(shot, top.At(x20, 0), 7, kCyan), 8) << shot.Describe(top.At(x20, 0), 7);
    EXPECT_EQ(CountNear(shot, top.At(-400, 0), 4, kCyan), 0);
    ExpectStar(shot, top.At(-500, -400), "Key");

    // Keypad 2: the Front view, which looks along -z with y up: the walker's body (at
    // y = 50, 40 units wide) stands at its x on the ground line; keypad 5 is the Top again.
    session.Key("KP_2");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] saved");
    shot = session.SettledScreenshot("front");
    const journey::Point body = top.projection.ToScreen(top.window, x20, 50);
    EXPECT_GT(CountNear(shot, body, 7, kCyan), 8) << shot.Describe(body, 7);
    session.Key("KP_5");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] saved");

    // Ctrl+P: the grid switched off and made the default; the views lose their grid lines
    // (grey, 50 pixels apart at this zoom) and KX3D.ini keeps it for the next start.
    const journey::Point gridCross = top.At(-1000, -1000);
    EXPECT_EQ(shot.At(gridCross), kGrey);
    session.Key("ctrl+p");
    const journey::Window prefs = session.WaitForDialog("Direction Preferences");
    session.Click(session.Control(prefs, kGridVisible).rect.Center());
    session.ClickButton(prefs, "Make Default");
    session.ClickButton(prefs, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(prefs, 5000));
    shot = session.SettledScreenshot("no_grid");
    EXPECT_EQ(shot.Count(journey::Rect{gridCross.x - 60, gridCross.y - 60, gridCross.x + 60, gridCross.y + 60}, kGrey),
              0);
    // File > Channel Preferences...: the Channel windows' rulers switched off and made the
    // default; Cancel afterwards keeps what Make Default wrote.
    session.ChooseMenuByMouse({"File", "Channel Preferences..."});
    EXPECT_TRUE(journey::SwitchAndMakeDefault(session, "Channel Preferences", kChannelRulers, "Cancel"));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
    EXPECT_TRUE(journey::SettingsHold(session, "DIRECTION", "Grid=OFF"));
    EXPECT_TRUE(journey::SettingsHold(session, "CHANNEL", "Rulers=OFF"));
}

// Figures made and edited for the scene. F2 opens the walker (the current figure) in a
// Character window: ] makes his arm current, and 200 typed into the Info panel's X moves
// it from 20 to 200 units beside his body; Ctrl+S there saves the scene, and with it the
// walker's file holds the arm's new place; closed, the window leaves the Direction window
// showing the arm there, far from the body. Then New... in Add Character To Path, as a
// user makes a figure for the scene: F6 on the walker's path asks, Create New Path; New...
// in the chooser asks for the figure's name ("untitled" offered and selected); Escape there
// brings the chooser back, and the name typed the second time with Return makes Hero, an
// empty figure on the new path, in a Character window of its own, where G builds a segment.
// Ctrl+S there saves the scene with him: the scene names Hero\Hero.fig and the figure file
// is written in a folder of its own beside the scene with the segment built; a fresh run
// reads him back with his window and no complaint, and the walker with his arm moved.
TEST(DirectionJourney, ANewFigureNamedInAddCharacterSavedWithTheScene) {
    journey::Session session;
    for (const char* f : kParade) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram({"C:\\work\\parade.cho"});
    const TopView top = Top(session, "DIRECTION: [Top] parade");
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    // At frame 1 the walker's body stands at x = -400 (40 units square), his arm's line
    // runs 30 units out from 20 beside it; moved, from 200 beside it.
    const journey::Point movedArm = top.At(-400 + 215, 0), arm = top.At(-400 + 40, 0);
    journey::Image shot = session.SettledScreenshot("walker");
    EXPECT_EQ(CountNear(shot, movedArm, 4, kCyan), 0);
    EXPECT_GT(CountNear(shot, arm, 2, kCyan), 2) << shot.Describe(arm, 3);
    session.Key("F2");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] walker");
    session.Key("bracketright");
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window armX = session.Control(info, 10533);  // the Info panel's X position
    ASSERT_TRUE(armX.Valid());
    session.Click(journey::Point{armX.rect.left + 4, (armX.rect.top + armX.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type("200");
    session.Key("Return");
    session.Sync();
    EXPECT_EQ(session.Text(armX), "200.00");
    session.Key("ctrl+s");
    session.Sync();
    EXPECT_TRUE(Holds(session, "walker/walker.fig", "arm.seg\n1\n200 0 0\n"));
    session.Key("ctrl+F4");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] parade");
    shot = session.SettledScreenshot("walker_arm_moved");
    EXPECT_GT(CountNear(shot, movedArm, 4, kCyan), 2) << shot.Describe(movedArm, 5);
    EXPECT_EQ(CountNear(shot, arm, 2, kCyan), 0) << shot.Describe(arm, 3);

    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    session.Key("F6");
    EXPECT_TRUE(journey::AnswerMessage(session, "The Selected Path Is Occupied", "Create New Path"));
    auto askName = [&] {
        const journey::Window chooser = session.WaitForDialog("Add Character To Path");
        session.ClickButton(chooser, "New...");
        EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));
        const journey::Window ask = session.WaitForDialog(journey::kProgramCaption);
        EXPECT_TRUE(session.ChildWindow(ask, "Static", "New Figure Name:").Valid());
        return ask;
    };
    journey::Window ask = askName();
    session.Key("Escape");
    EXPECT_TRUE(session.WaitForWindowGone(ask, 5000));
    ask = askName();
    const journey::Window nameBox = session.ChildWindow(ask, "Edit");
    EXPECT_EQ(session.Text(nameBox), "untitled");
    session.Type("Hero");
    EXPECT_EQ(session.Text(nameBox), "Hero");
    session.Key("Return");
    EXPECT_TRUE(session.WaitForWindowGone(ask, 5000));
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] Hero");
    session.Key("g");

    session.Key("ctrl+s");
    session.Sync();
    EXPECT_TRUE(Holds(session, "parade.cho", "\nHero\\Hero.fig\n"));
    EXPECT_TRUE(Holds(session, "Hero/Hero.fig", "\nghost0\n"));
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    session.StartProgram({"C:\\work\\parade.cho"});
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] Hero");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] parade");
    session.Sync();
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a message at the start";
    session.Key("ctrl+F4");
    session.WaitForWindowGone(session.FindWindow("MdiCharactClass"), 5000);
    shot = session.SettledScreenshot("reopened");
    EXPECT_GT(CountNear(shot, movedArm, 4, kCyan), 2) << shot.Describe(movedArm, 5);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
