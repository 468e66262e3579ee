// Panels that KX3D.ini says were open come up with the program, above its frame, and work;
// and the Material window's Figure box follows the scene's figures.
//
// First run, on the parade choreography with the Direction window's Tools, Info and
// Attributes panels open: each shows on the screen at the rectangle the probe gives for it
// (its background, where no control covers it, has the colour of the TopBar's, where the
// Direction view would be black or grid) and stacks above the frame. Ctrl+M opens the
// Material window on the scene's current figure; its Figure box, dropped by the mouse, lists
// the scene's two figures, and choosing one lists its root segment. F2 opens the walker's
// Character window and Ctrl+S saves the scene with it. Back in the Direction window (Ctrl+F6), Shift+F6 removes
// the walker: the Material window's boxes empty and the Figure box then lists the robot
// alone, whose root it shows once chosen. The Tools panel's Add button and a click in the
// view make a new path that the Info panel names.
//
// Second run, on the saved scene: the Character window comes back active with its Tools and
// Info panels, and the Material window with them, all above the frame; the Tools panel's Add
// button opens the Add Segment dialog, and the Figure box lists both figures again.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/character_ids.h"
#include "resources/direction_ids.h"
#include "resources/direction_panel_ids.h"
#include "resources/material_ids.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::ReadFileBytes;

using journey::Point;

const char* const kParade[] = {"parade.cho",     "walker/walker.fig",      "walker/body.seg",
                               "walker/arm.seg", "walker/action/walk.act", "robot/robot.fig",
                               "robot/hull.seg", "robot/mast.seg",         "robot/action/march.act"};

// Three open panels side by side along the top right of the screen, none over another; the
// Material window closed.
journey::Options PanelsOpen() {
    journey::Options options;
    options.settings =
        "[STATE]\r\nToolPanel=1 884 72\r\nInfoPanel=1 700 72\r\nAttributesPanel=1 480 72\r\n"
        "MaterialPanel=0 20 300\r\n";
    return options;
}

// A point of the window's client area that none of its child controls covers.
Point BarePoint(const std::vector<journey::Window>& all, const journey::Window& window) {
    for (int y = window.client.top + 1; y < window.client.bottom - 1; y += 2)
        for (int x = window.client.left + 1; x < window.client.right - 1; x += 2) {
            const Point p{x, y};
            const bool covered = std::any_of(all.begin(), all.end(), [&](const journey::Window& c) {
                return c.parent == window.handle && c.visible && c.rect.Contains(p);
            });
            if (!covered) return p;
        }
    return Point{-1, -1};
}

// Place of a window in the stacking order of the top-level windows (0: topmost).
int StackPlace(const std::vector<journey::Window>& all, std::uint64_t handle) {
    int place = 0;
    for (const journey::Window& w : all) {
        if (w.parent != 0) continue;
        if (w.handle == handle) return place;
        ++place;
    }
    return -1;
}

// The button face as the screen shows it: the TopBar's own background (the topmost plain
// child of the frame), where none of its controls is.
journey::Rgb ButtonFace(journey::Session& session, const journey::Image& shot) {
    const std::uint64_t frame = session.Frame().handle;
    const std::vector<journey::Window> all = session.Windows();
    journey::Window topBar;
    for (const journey::Window& w : all)
        if (w.parent == frame && w.className.rfind("WndClass", 0) == 0 && (!topBar.Valid() || w.rect.top < topBar.rect.top))
            topBar = w;
    EXPECT_TRUE(topBar.Valid());
    return shot.At(BarePoint(all, topBar));
}

// The panel is on the screen above the frame: its bare background shows the button face.
void ExpectPanelShown(journey::Session& session, const journey::Image& shot, journey::Rgb face,
                      const std::string& caption) {
    const journey::Window panel = session.WaitForWindow("WndClass", caption);
    const std::vector<journey::Window> all = session.Windows();
    EXPECT_TRUE(panel.visible) << caption;
    EXPECT_LT(StackPlace(all, panel.handle), StackPlace(all, session.Frame().handle)) << caption;
    const Point bare = BarePoint(all, panel);
    ASSERT_TRUE(panel.client.Contains(bare)) << caption;
    EXPECT_EQ(face, shot.At(bare)) << caption << " at " << bare.x << "," << bare.y << "\n" << shot.Describe(bare);
}

// Drops a box of the Material window by the mouse and returns its list.
journey::Window Drop(journey::Session& session, const journey::Window& materials, int id) {
    session.Click(session.Control(materials, id).client.Center());
    return session.WaitForWindow("ComboLBox");
}

// Clicks entry `index` of a dropped list whose entries are `itemHeight` pixels high.
void ChooseEntry(journey::Session& session, const journey::Window& dropped, int index, int itemHeight) {
    session.Click(dropped.ClientPoint(dropped.client.Width() / 2, index * itemHeight + itemHeight / 2));
    session.Sync();
}

// The text a drop-down box shows, as the box itself gives it.
std::string BoxText(journey::Session& session, const journey::Window& materials, int id) {
    return session.Text(session.Control(materials, id));
}

TEST(StartupPanelsJourney, PanelsOpenAtStartComeAboveTheFrameAndTheFigureBoxFollowsTheScene) {
    journey::Session session(PanelsOpen());
    for (const char* f : kParade) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram({"C:\\work\\parade.cho"});
    const journey::Window direction = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] parade");
    journey::Image shot = session.SettledScreenshot("started");
    const journey::Rgb face = ButtonFace(session, shot);
    for (const char* caption : {"Tools", "Info", "Attributes"}) ExpectPanelShown(session, shot, face, caption);

    // Ctrl+M: the Material window, on the scene's current figure (the walker) and its root.
    // Its Figure box lists the walker and the robot; each chosen lists its root segment.
    session.Click(direction.ClientPoint(60, 60));
    session.Key("ctrl+m");
    journey::Window materials = session.WaitForWindow("WndClass", "Materials");
    session.Sync();
    EXPECT_EQ("walker", BoxText(session, materials, IDC_MAT_FIGURE));
    EXPECT_EQ("body", BoxText(session, materials, IDC_MAT_SEGMENT));
    journey::Window dropped = Drop(session, materials, IDC_MAT_FIGURE);
    const int itemHeight = dropped.client.Height() / 2;
    ChooseEntry(session, dropped, 1, itemHeight);
    EXPECT_EQ("robot", BoxText(session, materials, IDC_MAT_FIGURE));
    EXPECT_EQ("hull", BoxText(session, materials, IDC_MAT_SEGMENT));
    ChooseEntry(session, Drop(session, materials, IDC_MAT_FIGURE), 0, itemHeight);
    EXPECT_EQ("walker", BoxText(session, materials, IDC_MAT_FIGURE));
    EXPECT_EQ("body", BoxText(session, materials, IDC_MAT_SEGMENT));

    // F2: the walker's Character window; Ctrl+S saves the scene with it.
    session.Click(direction.ClientPoint(60, 60));
    session.Key("F2");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] walker");
    session.Sync();
    const std::string original = ReadFileBytes(session.WorkFile("parade.cho"));
    session.Key("ctrl+s");
    EXPECT_TRUE(
        journey::WaitUntil([&] { return ReadFileBytes(session.WorkFile("parade.cho")) != original; }, 10000));

    // Ctrl+F6 back to the Direction window; Shift+F6 removes the walker (the current figure).
    session.Key("ctrl+F6");
    EXPECT_TRUE(journey::WaitUntil([&] { return session.Frame().text.find("DIRECTION") != std::string::npos; }, 5000))
        << session.Frame().text;
    session.Key("shift+F6");
    EXPECT_TRUE(journey::AnswerMessage(session, "Remove This Figure?", "&Yes"));
    EXPECT_FALSE(session.FindWindow("MdiCharactClass").Valid());
    materials = session.Refresh(materials);
    EXPECT_EQ("", BoxText(session, materials, IDC_MAT_FIGURE));
    EXPECT_EQ("", BoxText(session, materials, IDC_MAT_SEGMENT));
    dropped = Drop(session, materials, IDC_MAT_FIGURE);
    EXPECT_EQ(itemHeight, dropped.client.Height());  // one entry left
    ChooseEntry(session, dropped, 0, itemHeight);
    EXPECT_EQ("robot", BoxText(session, materials, IDC_MAT_FIGURE));
    EXPECT_EQ("hull", BoxText(session, materials, IDC_MAT_SEGMENT));

    // Add, then a click in an empty part of the view: a new path, current, named in the Info panel.
    const journey::Window tools = session.WaitForWindow("WndClass", "Tools");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window pathName = session.Control(info, IDC_DIR_PATH_NAME);
    const std::string before = session.Text(pathName);
    session.Click(session.Control(tools, IDC_DIRECTION_ADD).client.Center());
    session.Click(direction.ClientPoint(140, 60));
    session.Sync();
    const std::string made = session.Text(pathName);
    EXPECT_NE(before, made);
    EXPECT_EQ(0u, made.rfind("path", 0)) << made;

    // Out without saving again: the scene keeps the Character window and both figures.
    session.ChooseMenuByKeys({"File", "Exit"});
    const journey::Window ask = session.WaitForDialog(journey::kProgramCaption);
    session.ClickButton(ask, "&No");
    ASSERT_TRUE(session.WaitForProgramExit());

    // Second run: the Character window active with its panels, the Material window with them.
    session.StartProgram({"C:\\work\\parade.cho"});
    const journey::Window character = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] walker");
    shot = session.SettledScreenshot("reopened");
    for (const char* caption : {"Tools", "Info", "Materials"}) ExpectPanelShown(session, shot, face, caption);
    session.Click(session.Control(session.WaitForWindow("WndClass", "Tools"), IDC_CHAR_ADD).client.Center());
    const journey::Window add = session.WaitForDialog("Add Segment");
    session.ClickButton(add, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(add, 5000));
    materials = session.WaitForWindow("WndClass", "Materials");
    dropped = Drop(session, materials, IDC_MAT_FIGURE);
    EXPECT_EQ(2 * itemHeight, dropped.client.Height());
    ChooseEntry(session, dropped, 1, itemHeight);
    EXPECT_EQ("robot", BoxText(session, materials, IDC_MAT_FIGURE));
    EXPECT_EQ("hull", BoxText(session, materials, IDC_MAT_SEGMENT));
    session.Click(character.ClientPoint(60, 60));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            const journey::Window again = session.FindWindow("#32770", journey::kProgramCaption);
            if (again.Valid()) session.ClickButton(again, "&No");
            return !session.FindWindow("MdiFrameClass").Valid();
        },
        15000, 200));
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
