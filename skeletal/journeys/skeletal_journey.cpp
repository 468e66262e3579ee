// The Skeletal window as a user meets it: a figure opened from the File menu, a new action
// begun from its Character window's File menu, the hand's handle dragged by inverse
// kinematics, frame 10 chosen in the frame box, the arm turned by values typed into the Info
// panel, the action and the scene saved; a fresh run opened on the scene shows the window
// again at frame 10 with the handles where the typed angles put the joints.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/journey/journey.h"

namespace {

using journey::Point;

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KX_TEST_DATA) + "/arm/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when a pixel of the colour lies within `slack` pixels of p.
::testing::AssertionResult ColourNear(const journey::Image& shot, Point p, journey::Rgb colour, int slack = 1) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx)
            if (shot.At(p.x + dx, p.y + dy) == colour) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << journey::ToString(colour) << " near " << p.x << "," << p.y
                                         << ":\n" << shot.Describe(p);
}

// A filled white handle disc: its centre and the four pixels two away from it.
::testing::AssertionResult HandleDiscNear(const journey::Image& shot, Point p, int slack = 1) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            const Point c{p.x + dx, p.y + dy};
            bool all = shot.At(c) == journey::kWhite;
            for (const Point& o : {Point{c.x - 2, c.y}, Point{c.x + 2, c.y}, Point{c.x, c.y - 2}, Point{c.x, c.y + 2}})
                all = all && shot.At(o) == journey::kWhite;
            if (all) return ::testing::AssertionSuccess();
        }
    return ::testing::AssertionFailure() << "no handle disc near " << p.x << "," << p.y << ":\n" << shot.Describe(p);
}

// Clicks into a panel field, replaces its text and presses Return.
void TypeIntoField(journey::Session& session, const journey::Window& field, const std::string& text) {
    session.Click(Point{field.rect.left + 4, (field.rect.top + field.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type(text);
    session.Key("Return");
    session.Sync();
}

// File > Exit; a question about changes is answered No.
void ExitProgram(journey::Session& session) {
    session.ChooseMenuByMouse({"File", "Exit"});
    journey::Window question;
    const bool ended = journey::WaitUntil(
        [&] {
            question = session.FindWindow("#32770");
            return question.Valid() || session.WaitForProgramExit(0);
        },
        15000, 100);
    ASSERT_TRUE(ended) << "the program neither ended nor asked";
    if (question.Valid()) {
        session.ClickButton(question, "No");
        ASSERT_TRUE(session.WaitForProgramExit());
    }
}

// A bone direction of latitude and longitude (degrees), length 1: the rest direction -Y
// turned by the longitude about Y after the latitude about X.
void Direction(float latitude, float longitude, float* x, float* y) {
    const double la = latitude * 3.14159265358979 / 180, lo = longitude * 3.14159265358979 / 180;
    *x = float(-std::sin(la) * std::sin(lo));
    *y = float(-std::cos(la));
}

TEST(SkeletalJourney, AnArmIsDraggedTurnedByTypedAnglesSavedAndSeenAgainInAFreshRun) {
    journey::Options options;
    for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"})
        options.files[std::string("arm/") + f] = Fixture(f);
    journey::Session session(options);
    session.StartProgram();

    // The figure from File > Open Figure..., then File > New Action... in its window.
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\arm\\arm.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] arm");
    session.SettledScreenshot();
    session.ChooseMenuByMouse({"File", "New Action..."});
    session.AnswerFileDialog("Korvex Pro", "walk");
    const journey::Window w = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm walk");
    session.SettledScreenshot();
    const journey::Window sk = session.Refresh(w);
    // Fitted to the pivots and boxes of the arm at rest: x -4 .. 4, y -20 .. 100.
    journey::ViewProjection view = journey::ViewProjection::ForClient(sk.client.Width(), sk.client.Height(), true);
    view.FitBox(-4, -20, 4, 100);
    auto at = [&](const journey::Window& win, float x, float y) {
        const Point p = view.ToPixel(x, y);
        return win.ClientPoint(p.x, p.y);
    };
    // At rest the handles hang below the shoulder: the hand's end at (0, -20), its pivot at
    // (0, 20), the forearm's at (0, 60).
    const journey::Image rest = session.SettledScreenshot("rest");
    EXPECT_TRUE(HandleDiscNear(rest, at(sk, 0, -20))) << "hand's end";
    EXPECT_TRUE(HandleDiscNear(rest, at(sk, 0, 20))) << "hand's pivot";
    EXPECT_TRUE(HandleDiscNear(rest, at(sk, 0, 60))) << "forearm's pivot";

    // The hand's end dragged up and to the right: the chain follows, the end where it was let go.
    session.Drag(at(sk, 0, -20), at(sk, 30, 10), 1, 16);
    const journey::Image dragged = session.SettledScreenshot("dragged");
    EXPECT_FALSE(HandleDiscNear(dragged, at(sk, 0, -20), 0)) << "the hand's end left its place";
    // Keyed and posed again from its keys the end lies near where it was let go, within what
    // the solver leaves of the bone lengths (a few units at this zoom).
    EXPECT_TRUE(ColourNear(dragged, at(sk, 30, 10), journey::kWhite, 16)) << "the hand's end near the pointer";

    // Frame 10 typed into the TopBar's frame box.
    journey::Window frameBox;
    for (const journey::Window& candidate : session.Windows())
        if (candidate.className.rfind("WndClass", 0) == 0 && session.Control(candidate, 10633).Valid())
            frameBox = session.Control(candidate, 10633);
    ASSERT_TRUE(frameBox.Valid()) << "no frame box";
    TypeIntoField(session, frameBox, "10");
    EXPECT_EQ("10", session.Text(frameBox));

    // The Info panel; "[" steps back to the shoulder (the hand was dragged, so it is current).
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    session.Key("bracketleft bracketleft");
    session.Sync();
    const journey::Window segments = session.Control(info, 10690);
    // Waits until the Info panel's segment list names the segment.
    auto current = [&](const std::string& name) {
        return journey::WaitUntil([&] { return session.Text(segments).find(name) != std::string::npos; }, 5000, 50);
    };
    ASSERT_TRUE(current("shoulder")) << session.Text(segments);
    const journey::Window latitude = session.Control(info, 10683), longitude = session.Control(info, 10685);
    ASSERT_TRUE(latitude.Valid());
    TypeIntoField(session, latitude, "45");
    TypeIntoField(session, longitude, "90");
    EXPECT_EQ("45.00", session.Text(latitude));
    // The forearm and the hand straight along it.
    session.Key("bracketright");
    session.Sync();
    ASSERT_TRUE(current("forearm")) << session.Text(segments);
    TypeIntoField(session, latitude, "0");
    session.SettledScreenshot("forearm_typed");
    EXPECT_EQ("0.00", session.Text(latitude));
    session.Key("bracketright");
    session.Sync();
    ASSERT_TRUE(current("hand")) << session.Text(segments);
    session.SettledScreenshot("hand_chosen");
    TypeIntoField(session, latitude, "0");
    EXPECT_EQ("0.00", session.Text(latitude));

    // The joints where the angles put them: the shoulder's pivot at (0, 100), the bones 40
    // long along (-sin 45 sin 90, -cos 45).
    float dx = 0, dy = 0;
    Direction(45, 90, &dx, &dy);
    const journey::Image turned = session.SettledScreenshot("turned");
    for (int joint = 1; joint <= 3; ++joint)
        EXPECT_TRUE(HandleDiscNear(turned, at(sk, 40 * joint * dx, 100 + 40 * joint * dy))) << "joint " << joint;

    // The action and the scene saved.
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    std::ifstream act(session.WorkFile("arm/Action/walk.act"), std::ios::binary);
    std::stringstream actText;
    actText << act.rdbuf();
    EXPECT_EQ(0u, actText.str().rfind("ACTI 3 ", 0)) << actText.str();
    EXPECT_NE(std::string::npos, actText.str().find("hand.seg")) << actText.str();
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    ExitProgram(session);

    // A fresh run on the scene: the Skeletal window comes back at frame 10 in the same view.
    session.StartProgram({"C:\\work\\scene.cho"});
    const journey::Window again = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm walk");
    session.SettledScreenshot();
    const journey::Window sk2 = session.Refresh(again);
    // The same zoom and pan, about the centre of the window as it is now.
    journey::ViewProjection view2 = journey::ViewProjection::ForClient(sk2.client.Width(), sk2.client.Height(), true);
    view2.scale = view.scale;
    view2.panX = view.panX;
    view2.panY = view.panY;
    auto at2 = [&](float x, float y) {
        const Point p = view2.ToPixel(x, y);
        return sk2.ClientPoint(p.x, p.y);
    };
    const journey::Image reopened = session.SettledScreenshot("reopened");
    for (int joint = 1; joint <= 3; ++joint)
        EXPECT_TRUE(HandleDiscNear(reopened, at2(40 * joint * dx, 100 + 40 * joint * dy))) << "joint " << joint;
    EXPECT_FALSE(HandleDiscNear(reopened, at2(0, -20), 0)) << "not the rest pose";
    ExitProgram(session);
}

}  // namespace
