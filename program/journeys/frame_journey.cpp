// The frame's shared services as a user reaches them in the running program: Edit > Undo
// and Redo of a point moved in the Sculpture window, Global Preferences from a Sculpture
// window, and a window layout kept as a snapshot and brought back with Ctrl+1.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::ReadFileBytes;

using journey::Point;

std::string Fixture(const std::string& name) {
    return ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name);
}

// The fixture's five points (two splines) as the front view sees them.
const float kPoints[][2] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 60}};

journey::Options WithSegment() {
    journey::Options options;
    options.files["two_splines.seg"] = Fixture("two_splines.seg");
    return options;
}

// File > Open Segment... on the fixture; answers its Sculpture window.
journey::Window OpenSegment(journey::Session& session) {
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", session.WorkFileWindows("two_splines.seg"));
    return session.WaitForWindow("MdiSculptClass", "two_splines");
}

// The front view as the window fits the model on opening: 80 % of the view for the box
// (0, 0)-(40, 60), centred; the view lies inside the ruler strips while markers show.
journey::ViewProjection FittedView(const journey::Window& window, bool rulers = true) {
    journey::ViewProjection view =
        journey::ViewProjection::ForClient(window.client.Width(), window.client.Height(), true);
    view.FitBox(0, 0, 40, 60);
    if (!rulers) {
        // Without the strips the view takes the whole client area; zoom and pan stay.
        const journey::ViewProjection whole =
            journey::ViewProjection::ForClient(window.client.Width(), window.client.Height(), false);
        view.left = whole.left;
        view.top = whole.top;
        view.right = whole.right;
        view.bottom = whole.bottom;
    }
    return view;
}

Point OnScreen(const journey::Window& window, const journey::ViewProjection& view, float x, float y) {
    const Point p = view.ToPixel(x, y);
    return window.ClientPoint(p.x, p.y);
}

// The item of the menu bar's Edit menu with this command id.
journey::MenuItem EditItem(journey::Session& session, int id) {
    for (const journey::MenuItem& bar : session.MenuBar()) {
        if (bar.Label() != "Edit") continue;
        for (const journey::MenuItem& item : session.Menu(std::to_string(bar.position)))
            if (item.id == id) return item;
    }
    return journey::MenuItem();
}

constexpr int kUndo = 1110, kRedo = 1111;

TEST(FrameJourney, UndoAndRedoOfAPointMoveFromTheEditMenu) {
    journey::Session session(WithSegment());
    session.StartProgram();
    const journey::Window window = OpenSegment(session);
    const journey::ViewProjection view = FittedView(window);
    journey::Image shot = session.SettledScreenshot("opened");
    for (const auto& p : kPoints) EXPECT_TRUE(journey::BoxNear(shot, OnScreen(window, view, p[0], p[1]), journey::kRed));
    EXPECT_EQ("Undo \tCtrl-Z", EditItem(session, kUndo).text);
    EXPECT_TRUE(EditItem(session, kUndo).Grayed());

    // The point at (40, 0) dragged 30 pixels right and 20 up.
    const Point from = OnScreen(window, view, 40, 0);
    const Point to{from.x + 30, from.y - 20};
    session.Drag(from, to);
    shot = session.SettledScreenshot("moved");
    EXPECT_TRUE(journey::BoxNear(shot, to, journey::kGreen));
    EXPECT_FALSE(shot.HasBoxNear(from, journey::kGreen));
    EXPECT_EQ("Undo Move\tCtrl-Z", EditItem(session, kUndo).text);
    EXPECT_FALSE(EditItem(session, kUndo).Grayed());
    EXPECT_TRUE(EditItem(session, kRedo).Grayed());

    session.ChooseMenuByMouse({"Edit", "Undo Move"});
    shot = session.SettledScreenshot("undone");
    EXPECT_TRUE(journey::BoxNear(shot, from, journey::kGreen));
    EXPECT_FALSE(shot.HasBoxNear(to, journey::kGreen));
    EXPECT_EQ("Undo \tCtrl-Z", EditItem(session, kUndo).text);
    EXPECT_TRUE(EditItem(session, kUndo).Grayed());
    EXPECT_EQ("Redo Move\tCtrl-Y", EditItem(session, kRedo).text);
    EXPECT_FALSE(EditItem(session, kRedo).Grayed());

    session.ChooseMenuByMouse({"Edit", "Redo Move"});
    shot = session.SettledScreenshot("redone");
    EXPECT_TRUE(journey::BoxNear(shot, to, journey::kGreen));
    EXPECT_EQ("Undo Move\tCtrl-Z", EditItem(session, kUndo).text);
    EXPECT_TRUE(EditItem(session, kRedo).Grayed());

    // Ctrl+Z takes it back once more.
    session.Key("ctrl+z");
    shot = session.SettledScreenshot("undone_by_key");
    EXPECT_TRUE(journey::BoxNear(shot, from, journey::kGreen));
}

TEST(FrameJourney, GlobalPreferencesFromASculptureWindow) {
    journey::Session session(WithSegment());
    session.StartProgram();
    const journey::Window window = OpenSegment(session);
    session.ChooseMenuByMouse({"File", "Global Preferences..."});
    const journey::Window dialog = session.WaitForDialog("Global Preferences");
    // Markers off, kept as the default, then OK.
    session.Click(session.Control(dialog, 13174).rect.Center());
    session.ClickButton(dialog, "Make &Default");
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
    // The view now takes the whole client area: the points sit where that view puts them.
    const journey::ViewProjection whole = FittedView(window, false);
    const journey::Image shot = session.SettledScreenshot("markers_off");
    for (const auto& p : kPoints)
        EXPECT_TRUE(journey::BoxNear(shot, OnScreen(window, whole, p[0], p[1]), journey::kRed, 0));
    // Ctrl+G reaches the dialog from the window too.
    session.Key("ctrl+g");
    const journey::Window again = session.WaitForDialog("Global Preferences");
    session.ClickButton(again, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(again, 5000));
    session.ChooseMenuByMouse({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
    EXPECT_NE(std::string::npos, session.ReadSettings().find("ShowMarkers=OFF")) << session.ReadSettings();
}

// The client area of a window in a screenshot.
journey::Image ClientPixels(const journey::Image& shot, const journey::Window& window) {
    journey::Image out(window.client.Width(), window.client.Height());
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) out.Set(x, y, shot.At(window.client.left + x, window.client.top + y));
    return out;
}

std::vector<journey::Window> SculptWindows(journey::Session& session) {
    std::vector<journey::Window> out;
    for (const journey::Window& w : session.Windows())
        if (w.className.rfind("MdiSculptClass", 0) == 0) out.push_back(w);
    return out;
}

TEST(FrameJourney, ASnapshotBringsClosedWindowsBackWithCtrl1) {
    journey::Session session(WithSegment());
    session.StartProgram();
    OpenSegment(session);
    // A second view on the segment, side by side, the second in the top view.
    session.ChooseMenuByMouse({"Windows", "New Window"});
    ASSERT_TRUE(journey::WaitUntil([&] { return SculptWindows(session).size() == 2; }, 5000));
    session.ChooseMenuByMouse({"Windows", "Tile"});
    session.Key("KP_5");
    const journey::Window top = session.WaitForWindow("MdiSculptClass", "[Top]");
    const journey::Window front = session.WaitForWindow("MdiSculptClass", "[Front]");
    const journey::Image before = session.SettledScreenshot("layout");

    // Windows > Snap Shot..., Add, named "Two views".
    EXPECT_TRUE(journey::AddSnapshot(session, "Two views"));

    // Both windows closed from their File menu (Ctrl+F4 is the platform's own).
    session.ChooseMenuByMouse({"File", "Close"});
    session.ChooseMenuByMouse({"File", "Close"});
    ASSERT_TRUE(journey::WaitUntil([&] { return SculptWindows(session).empty(); }, 5000));

    session.Key("ctrl+1");
    ASSERT_TRUE(journey::WaitUntil([&] { return SculptWindows(session).size() == 2; }, 5000));
    const journey::Window topAgain = session.WaitForWindow("MdiSculptClass", "[Top]");
    const journey::Window frontAgain = session.WaitForWindow("MdiSculptClass", "[Front]");
    EXPECT_EQ(top.rect.left, topAgain.rect.left);
    EXPECT_EQ(top.rect.top, topAgain.rect.top);
    EXPECT_EQ(top.rect.right, topAgain.rect.right);
    EXPECT_EQ(top.rect.bottom, topAgain.rect.bottom);
    EXPECT_EQ(front.rect.left, frontAgain.rect.left);
    EXPECT_EQ(front.rect.bottom, frontAgain.rect.bottom);
    // Each view shows what it showed when the snapshot was taken.
    const journey::Image after = session.SettledScreenshot("recalled");
    EXPECT_TRUE(ClientPixels(before, front) == ClientPixels(after, frontAgain));
    EXPECT_TRUE(ClientPixels(before, top) == ClientPixels(after, topAgain));
}

}  // namespace
