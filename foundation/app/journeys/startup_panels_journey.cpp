// Panels that KX3D.ini says were open come up with the program, above its frame, and work:
// the program started on the parade choreography with the Direction window's Tools, Info
// and Attributes panels and the Material window open. Each shows on the screen at the
// rectangle the probe gives for it (its background where no control covers it has the
// colour of the TopBar's, where the Direction view would be black or grid), stacks above
// the frame, and a click on the Tools panel's Add button, then in the view, makes a new
// path that the Info panel names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/direction_ids.h"
#include "resources/direction_panel_ids.h"
#include "testing/journey/journey.h"

namespace {

using journey::Point;

const char* const kParade[] = {"parade.cho",     "walker/walker.fig",      "walker/body.seg",
                               "walker/arm.seg", "walker/action/walk.act", "robot/robot.fig",
                               "robot/hull.seg", "robot/mast.seg",         "robot/action/march.act"};

// Four open panels side by side along the top and left of the screen, none over another.
journey::Options PanelsOpen() {
    journey::Options options;
    options.settings =
        "[STATE]\r\nToolPanel=1 884 72\r\nInfoPanel=1 760 72\r\nAttributesPanel=1 540 72\r\n"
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

// Position of a window in the stacking order of the top-level windows (0: topmost).
int StackPlace(const std::vector<journey::Window>& all, std::uint64_t handle) {
    int place = 0;
    for (const journey::Window& w : all) {
        if (w.parent != 0) continue;
        if (w.handle == handle) return place;
        ++place;
    }
    return -1;
}

// The panel is on the screen above the frame: its bare background shows the button face
// that the TopBar shows.
void ExpectPanelShown(journey::Session& session, const journey::Image& shot, journey::Rgb face,
                      const std::string& caption) {
    const journey::Window panel = session.WaitForWindow("WndClass", caption);
    const std::vector<journey::Window> all = session.Windows();
    EXPECT_LT(StackPlace(all, panel.handle), StackPlace(all, session.Frame().handle)) << caption;
    EXPECT_TRUE(panel.visible) << caption;
    const Point bare = BarePoint(all, panel);
    ASSERT_TRUE(panel.client.Contains(bare)) << caption;
    EXPECT_EQ(face, shot.At(bare)) << caption << " at " << bare.x << "," << bare.y << "\n" << shot.Describe(bare);
}

TEST(StartupPanelsJourney, PanelsOpenAtStartComeAboveTheFrameAndWork) {
    journey::Session session(PanelsOpen());
    for (const char* f : kParade) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram({"C:\\work\\parade.cho"});
    const journey::Window direction = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] parade");
    journey::Image shot = session.SettledScreenshot("started");

    // The button face: the TopBar's own background (the topmost plain child of the frame),
    // where none of its controls is.
    const std::uint64_t frame = session.Frame().handle;
    journey::Window topBar;
    for (const journey::Window& w : session.Windows())
        if (w.parent == frame && w.className.rfind("WndClass", 0) == 0 && (!topBar.Valid() || w.rect.top < topBar.rect.top))
            topBar = w;
    ASSERT_TRUE(topBar.Valid());
    const journey::Rgb face = shot.At(BarePoint(session.Windows(), topBar));
    for (const char* caption : {"Tools", "Info", "Attributes", "Materials"})
        ExpectPanelShown(session, shot, face, caption);

    // Add, then a click in an empty part of the view: a new path, current, named in the Info panel.
    const journey::Window tools = session.WaitForWindow("WndClass", "Tools");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window pathName = session.Control(info, IDC_DIR_PATH_NAME);
    EXPECT_EQ("walkpath", session.Text(pathName));
    session.Click(session.Control(tools, IDC_DIRECTION_ADD).client.Center());
    session.Click(direction.ClientPoint(60, direction.client.Height() - 60));
    session.Sync();
    const std::string made = session.Text(pathName);
    EXPECT_EQ(0u, made.rfind("path", 0)) << made;

    session.ChooseMenuByKeys({"File", "Exit"});
    const journey::Window box = session.WaitForDialog("Korvex Pro");
    session.ClickButton(box, "&No");
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
