// The Spine window as a user meets it: in a new scene and a new action of the arm figure the forearm is
// picked in the Skeletal window and opened in its Muscle window, which its Spine button turns
// into the forearm's Spine window; at frame 10 a click on a point makes its spline the spine
// (answering Yes), an X scale typed into the Info panel and a rotate drag bend it, and Spine >
// Save saves the action with its spine file; the bent pose saved as a spine frame is keyed at
// frame 6; the render range typed into the TopBar is
// rendered with the Render button and the movie plays; a snapshot taken from the Windows menu
// brings the bent Spine window back from frame 1; a fresh run opens the action again
// and shows the forearm bent at frame 10 and at rest at frame 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "editors/journeys/action_steps.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::Point;

constexpr int kSpineFrameBox = 10433;
constexpr int kXScaleBox = 10481;
constexpr int kZRotateBox = 10490;
constexpr int kRenderButton = 10421;
constexpr int kRenderStartBox = 10425;
constexpr int kRenderEndBox = 10426;

// The frames of a movie as ffprobe counts them ("" when it cannot read it).
std::string MovieFrames(const std::string& path) {
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

using action_steps::ForearmView;
using journey::PointBoxNear;

// Where the bent spine puts the forearm's points at frame 10, worked out by hand: the spine
// runs through points 1 (0, 0), 2 (4, -20) and 3 (0, -40); its middle joint, at point 2,
// has X scale 200 and Z rotation -20 degrees. The joint's scale doubles the x steps of the
// spine from the first joint on, so the joint comes to (8, -20); what hangs from it or from
// later joints, (dx, dy) from the joint at rest, turns -20 degrees about it with the x
// offset doubled.
struct Bent {
    float x, y;
};
Bent AboutMiddleJoint(float dx, float dy) {
    const double a = -20 * 3.14159265358979 / 180;
    return Bent{float(8 + 2 * dx * std::cos(a) - dy * std::sin(a)), float(-20 + 2 * dx * std::sin(a) + dy * std::cos(a))};
}

TEST(SpineJourney, ASpineBentByTypingAndDraggingIsSavedAndSeenBentInAFreshRun) {
    journey::Session session(action_steps::ArmOptions());
    session.StartProgram();
    // A new scene named first: its renders go beside it, as the movie "bend.avi".
    session.Key("ctrl+n");
    session.AnswerFileDialog("New Choreography", "C:\\work\\bend.cho");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] bend");
    arm_journey::OpenArmAction(session);
    // "]" steps from the shoulder to the forearm; the Muscle button opens it, the Spine
    // button turns that window into the forearm's Spine window.
    action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    const journey::Window spine =
        action_steps::ClickTopBarButton(session, action_steps::kSpineButton, "SPINE: [Front] forearm walk");
    action_steps::GoToFrame(session, kSpineFrameBox, 10);
    const journey::ViewProjection view = ForearmView(spine);

    // A click on point 2: the forearm has no spine yet, so the program asks to make the
    // clicked point's spline the spine.
    session.Click(view.ToScreen(spine, 4, -20));
    ASSERT_TRUE(journey::AnswerMessage(session, "No Spine. Assign Selected Spline?", "Yes"));

    // The Info panel: X scale 200 typed for the middle joint.
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window xScale = session.Control(info, kXScaleBox);
    ASSERT_TRUE(xScale.Valid()) << "no X scale box";
    arm_journey::TypeIntoField(session, xScale, "200");
    EXPECT_EQ("200.00", session.Text(xScale));
    // R, then a drag 40 pixels to the left turns the joint -20 degrees about Z.
    session.Key("r");
    session.Sync();
    const Point from = view.ToScreen(spine, 2, -10);
    session.Drag(from, Point{from.x - 40, from.y}, 1, 10);
    const journey::Window zRotate = session.Control(info, kZRotateBox);
    EXPECT_TRUE(journey::WaitUntil([&] { return session.Text(zRotate) == "-20.00"; }, 5000, 50))
        << session.Text(zRotate);

    const Bent p2 = AboutMiddleJoint(0, 0), p3 = AboutMiddleJoint(-4, -20), p5 = AboutMiddleJoint(-8, 0);
    const journey::Image bent = session.SettledScreenshot("bent");
    EXPECT_TRUE(PointBoxNear(bent, view.ToScreen(spine, p2.x, p2.y), 2)) << "point 2";
    EXPECT_TRUE(PointBoxNear(bent, view.ToScreen(spine, p3.x, p3.y), 2)) << "point 3";
    EXPECT_TRUE(PointBoxNear(bent, view.ToScreen(spine, p5.x, p5.y), 2)) << "point 5";
    EXPECT_TRUE(PointBoxNear(bent, view.ToScreen(spine, 0, 0))) << "point 1 stays";

    // Spine > Save: the action was never saved, so the action is saved with its spine file.
    session.ChooseMenuByMouse({"Spine", "Save"});
    session.Sync();
    const std::string spi = arm_journey::ReadWorkFile(session, "arm/spine/walk.spi");
    EXPECT_EQ(0u, spi.rfind("SPIN 2 ", 0)) << spi;
    EXPECT_NE(std::string::npos, arm_journey::ReadWorkFile(session, "arm/Action/walk.act").find("walk.spi"));

    // The bent pose saved as the spine frame "bent" (Spine > Save Frame...) and keyed at frame
    // 6 (Spine > Open Frame...): half bent at 6 before, bent there as at 10 now.
    session.ChooseMenuByMouse({"Spine", "Save Frame..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "bent"));
    EXPECT_EQ(0u, arm_journey::ReadWorkFile(session, "arm/spine/bent.spf").rfind("SPIF 1 ", 0));
    action_steps::GoToFrame(session, kSpineFrameBox, 6);
    const journey::Image half = session.SettledScreenshot("frame6_before");
    EXPECT_FALSE(PointBoxNear(half, view.ToScreen(spine, p3.x, p3.y), 1)) << "point 3 half bent at 6";
    session.ChooseMenuByMouse({"Spine", "Open Frame..."});
    const journey::Window frames = session.WaitForDialog("Open Spine Frame");
    session.ClickButton(frames, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(frames, 5000));
    const journey::Image opened = session.SettledScreenshot("frame6_opened");
    EXPECT_TRUE(PointBoxNear(opened, view.ToScreen(spine, p3.x, p3.y), 2)) << "point 3 bent at 6";
    EXPECT_TRUE(PointBoxNear(opened, view.ToScreen(spine, p5.x, p5.y), 2)) << "point 5 bent at 6";
    action_steps::GoToFrame(session, kSpineFrameBox, 10);

    // Frames 9 to 10 typed as the render range, then the Render button: the two frames become
    // the scene's movie, which then plays in a movie window of its own.
    const journey::Window start = action_steps::TopBarControl(session, kRenderStartBox);
    const journey::Window end = action_steps::TopBarControl(session, kRenderEndBox);
    ASSERT_TRUE(start.Valid() && end.Valid()) << "no render range boxes";
    arm_journey::TypeIntoField(session, start, "9");
    arm_journey::TypeIntoField(session, end, "10");
    EXPECT_EQ("9", session.Text(start));
    EXPECT_EQ("10", session.Text(end));
    const journey::Window render = action_steps::TopBarControl(session, kRenderButton);
    ASSERT_TRUE(render.Valid()) << "no Render button";
    session.Click(Point{(render.rect.left + render.rect.right) / 2, (render.rect.top + render.rect.bottom) / 2});
    const journey::Window movie = session.WaitForWindow("KX3DMovieWindow", "bend.avi", 60000);
    ASSERT_TRUE(movie.Valid()) << "no movie window";
    session.WaitForWindow("KX3DMovieWindow", "playing", 5000);
    EXPECT_EQ("2", MovieFrames(session.WorkFile("bend.avi")));
    session.SettledScreenshot("movie");
    session.Key("alt+F4");
    EXPECT_TRUE(session.WaitForWindowGone(movie, 5000));

    // Windows > Snap Shot..., Add, named "bent"; then at frame 1 the snapshot recalled from
    // the dialog brings the Spine window back at frame 10, bent.
    EXPECT_TRUE(journey::AddSnapshot(session, "bent"));
    action_steps::GoToFrame(session, kSpineFrameBox, 1);
    session.ChooseMenuByMouse({"Windows", "Snap Shot..."});
    const journey::Window dialog = session.WaitForDialog("Snapshot");
    session.ClickButton(dialog, "Re&call");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
    const journey::Window recalled = session.WaitForWindow("MdiActionClass", "SPINE: [Front] forearm walk");
    const journey::Window frameBox = action_steps::TopBarControl(session, kSpineFrameBox);
    EXPECT_TRUE(journey::WaitUntil([&] { return session.Text(frameBox) == "10"; }, 5000, 50)) << session.Text(frameBox);
    const journey::ViewProjection recalledView = ForearmView(recalled);
    const journey::Image back = session.SettledScreenshot("recalled");
    EXPECT_TRUE(PointBoxNear(back, recalledView.ToScreen(recalled, p3.x, p3.y), 2)) << "point 3 bent again";
    arm_journey::ExitProgram(session);

    // A fresh run: the saved action opened again, the forearm's Spine window straight from
    // the Skeletal window, bent at frame 10 and at rest at frame 1.
    session.StartProgram();
    action_steps::OpenSavedArmAction(session, "walk");
    const journey::Window again =
        action_steps::OpenForearmAs(session, action_steps::kSpineButton, "SPINE: [Front] forearm walk");
    const journey::ViewProjection view2 = ForearmView(again);
    action_steps::GoToFrame(session, kSpineFrameBox, 10);
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_TRUE(PointBoxNear(reopened, view2.ToScreen(again, p3.x, p3.y), 2)) << "point 3 bent at frame 10";
    EXPECT_TRUE(PointBoxNear(reopened, view2.ToScreen(again, p5.x, p5.y), 2)) << "point 5 bent at frame 10";
    action_steps::GoToFrame(session, kSpineFrameBox, 1);
    const journey::Image first = session.SettledScreenshot("frame1");
    EXPECT_TRUE(PointBoxNear(first, view2.ToScreen(again, 0, -40))) << "point 3 at rest at frame 1";
    EXPECT_TRUE(PointBoxNear(first, view2.ToScreen(again, -4, -20))) << "point 5 at rest at frame 1";
    arm_journey::ExitProgram(session);
}

}  // namespace
