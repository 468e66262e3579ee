// The Direction window's layouts as a user meets them: a scene opened while the Quick (Preview)
// tool is chosen shows its lines at once; Quad View (Ctrl+Shift+4) of the maximized window
// shows four views, none of them minimized; the Tools panel stays above the windows when
// another of them is clicked; in the Camera view a roll typed into Edit > View... turns the
// camera (the dialog shows it again, the picture turns); and Windows > Close All leaves one
// Direction window, maximized.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace {

using journey::Point;

constexpr journey::Rgb kCyan{0, 255, 255};
constexpr std::uint32_t kMinimized = 0x20000000;  // WS_MINIMIZE
constexpr std::uint32_t kMaximized = 0x01000000;  // WS_MAXIMIZE
constexpr int kQuickButton = 10720;

const char* const kStage[] = {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"};

// The dome's lines about the middle of a Direction window's Top view.
int DomeLines(const journey::Image& shot, const journey::Window& w) {
    const Point c = w.ClientPoint(w.client.Width() / 2, w.client.Height() / 2);
    return shot.Count(journey::Rect{c.x - 100, c.y - 100, c.x + 101, c.y + 101}, kCyan);
}

std::vector<journey::Window> DirectionWindows(journey::Session& session) {
    std::vector<journey::Window> out;
    for (const journey::Window& w : session.Windows())
        if (w.className.rfind("MdiDirectClass", 0) == 0) out.push_back(w);
    return out;
}

TEST(DirectionLayoutJourney, OpenedWithQuickChosenThenQuadViewWithTheToolsPanelAbove) {
    journey::Session session;
    for (const char* f : kStage)
        session.CopyToWork(std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/" + f,
                           std::string("stage/") + f);
    session.StartProgram({"C:\\work\\stage\\stage.cho"});
    journey::Window w = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] stage");
    const int lines = DomeLines(session.SettledScreenshot("opened"), w);
    ASSERT_GT(lines, 20) << "the dome's lines in the Top view";

    // The top bar's Quick button, then File > Open Choreography... of the same scene: the new
    // window shows the scene's lines, not a black view waiting for a click.
    journey::Window quick;
    for (const journey::Window& candidate : session.Windows())
        if (candidate.className.rfind("WndClass", 0) == 0 && session.Control(candidate, kQuickButton).Valid())
            quick = session.Control(candidate, kQuickButton);
    ASSERT_TRUE(quick.Valid()) << "no Quick button in the top bar";
    session.Click(Point{(quick.rect.left + quick.rect.right) / 2, (quick.rect.top + quick.rect.bottom) / 2});
    session.Sync();
    session.Key("ctrl+o");
    session.AnswerFileDialog("Open Choreography", session.WorkFileWindows("stage\\stage.cho"));
    w = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] stage");
    EXPECT_NEAR(DomeLines(session.SettledScreenshot("opened_with_quick"), w), lines, lines / 10);

    // Escape takes the Edit tool again; Ctrl+Shift+4 lays out four views of the scene.
    session.Click(w.ClientPoint(w.client.Width() / 2, 40));
    session.Key("Escape");
    session.Key("ctrl+shift+4");
    std::vector<journey::Window> views;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            views = DirectionWindows(session);
            return views.size() == 4;
        },
        10000, 100))
        << views.size() << " Direction windows";
    session.SettledScreenshot("quad");
    std::vector<std::string> titles;
    for (const journey::Window& v : DirectionWindows(session)) {
        titles.push_back(v.text);
        EXPECT_TRUE(v.visible) << v.text;
        EXPECT_EQ(v.style & kMinimized, 0u) << v.text << " is minimized";
        EXPECT_GT(v.client.Width(), 200) << v.text;
    }
    for (const char* view : {"Top", "Front", "Right", "Camera"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), std::string("DIRECTION: [") + view + "] stage"), titles.end())
            << view;

    // Click into each view in turn: the Tools panel stays above them (its buttons, not a
    // view's black, fill its client area).
    const journey::Window tools = session.WaitForWindow("WndClass", "Tools");
    for (const char* view : {"Camera", "Front", "Right", "Top"}) {
        const journey::Window v = session.WaitForWindow("MdiDirectClass", std::string("DIRECTION: [") + view + "]");
        session.Click(v.ClientPoint(v.client.Width() / 2, v.client.Height() - 20));
        session.Sync();
        const journey::Image shot = session.SettledScreenshot(std::string("clicked_") + view);
        const journey::Rect panel = session.Refresh(tools).client;
        const int area = panel.Width() * panel.Height();
        EXPECT_LT(shot.Count(panel, journey::Rgb{0, 0, 0}), area / 4) << "the Tools panel is covered after a click in " << view;
    }

    // The Camera view, Edit > View...: the camera's roll shown as 0; 25 typed and OK key it,
    // the view turns, and the dialog opened again shows 25.
    const journey::Window camera = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera]");
    session.Click(camera.ClientPoint(camera.client.Width() / 2, camera.client.Height() - 20));
    const journey::Rect picture{camera.client.left + 10, camera.client.top + 10, camera.client.right - 10,
                                camera.client.bottom - 10};
    const journey::Image level = session.SettledScreenshot("camera_level");
    auto viewSettings = [&] {
        session.ChooseMenuByMouse({"Edit", "View..."});
        const journey::Window dialog = session.WaitForDialog("View Settings");
        return std::make_pair(dialog, session.Control(dialog, 101));
    };
    auto [dialog, roll] = viewSettings();
    ASSERT_TRUE(roll.Valid());
    EXPECT_EQ(session.Text(roll), "0");
    session.Click(Point{(roll.rect.left + roll.rect.right) / 2, (roll.rect.top + roll.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type("25");
    session.ClickButton(dialog, "OK");
    ASSERT_TRUE(session.WaitForWindowGone(dialog, 5000));
    const journey::Image rolled = session.SettledScreenshot("camera_rolled");
    int turned = 0;
    for (int y = picture.top; y < picture.bottom; ++y)
        for (int x = picture.left; x < picture.right; ++x) turned += !(level.At(x, y) == rolled.At(x, y));
    EXPECT_GT(turned, 100) << "the camera view did not turn";
    std::tie(dialog, roll) = viewSettings();
    EXPECT_EQ(session.Text(roll), "25");
    session.ClickButton(dialog, "Cancel");
    ASSERT_TRUE(session.WaitForWindowGone(dialog, 5000));

    // Windows > Close All: the other three views close; the one left fills the frame.
    session.ChooseMenuByMouse({"Windows", "Close All"});
    ASSERT_TRUE(journey::WaitUntil([&] { return DirectionWindows(session).size() == 1; }, 10000, 100));
    const journey::Window left = DirectionWindows(session).front();
    EXPECT_NE(left.style & kMaximized, 0u) << left.text << " is not maximized";
    session.SettledScreenshot("closed_all");
    journey::ExitWithoutSaving(session);
}

}  // namespace
