// The Muscle window as a user meets it: in a new action of the arm figure the forearm is
// picked in the Skeletal window and its Muscle button turns the window into the forearm's
// Muscle window; at frame 10 a point is dragged, the action saved with its muscle file; a
// fresh run opens the action again and, through the same buttons, shows the point moved at
// frame 10 and at rest at frame 1.
#include <gtest/gtest.h>

#include <string>

#include "editors/journeys/action_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::Point;

using action_steps::ForearmView;
using journey::PointBoxNear;

TEST(MuscleJourney, APointDraggedAtFrameTenIsSavedWithTheActionAndSeenAgainInAFreshRun) {
    journey::Session session(action_steps::ArmOptions());
    session.StartProgram();
    arm_journey::OpenArmAction(session);
    // "]" steps from the shoulder to the forearm; its Muscle button turns the window.
    const journey::Window muscle =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 10);
    const journey::ViewProjection view = ForearmView(muscle);
    const Point from = view.ToScreen(muscle, 4, -20);  // point 2
    const journey::Image rest = session.SettledScreenshot("rest");
    ASSERT_TRUE(PointBoxNear(rest, from)) << "point 2 at rest";
    // Dragged 40 pixels right and 30 up.
    const Point to{from.x + 40, from.y - 30};
    session.Drag(from, to, 1, 10);
    const journey::Image moved = session.SettledScreenshot("moved");
    EXPECT_TRUE(PointBoxNear(moved, to)) << "point 2 where it was let go";
    EXPECT_FALSE(moved.HasBoxNear(from, journey::kRed, 1, 0) || moved.HasBoxNear(from, journey::kGreen, 1, 0))
        << "point 2 left its place";
    // The view point under `to`: where the keys at frame 10 put the point.
    float x = 0, y = 0;
    view.ToView(Point{to.x - muscle.client.left, to.y - muscle.client.top}, &x, &y);

    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string mus = arm_journey::ReadWorkFile(session, "arm/muscle/walk.mus");
    EXPECT_EQ(0u, mus.rfind("MUSC 3 ", 0)) << mus;
    EXPECT_NE(std::string::npos, arm_journey::ReadWorkFile(session, "arm/Action/walk.act").find("walk.mus"));
    arm_journey::ExitProgram(session);

    // A fresh run: the saved action opened again, the forearm's Muscle window at frame 10.
    session.StartProgram();
    action_steps::OpenSavedArmAction(session, "walk");
    const journey::Window again =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    const journey::ViewProjection view2 = ForearmView(again);
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 10);
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_TRUE(PointBoxNear(reopened, view2.ToScreen(again, x, y), 2)) << "point 2 moved at frame 10";
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 1);
    const journey::Image first = session.SettledScreenshot("frame1");
    EXPECT_TRUE(PointBoxNear(first, view2.ToScreen(again, 4, -20))) << "point 2 at rest at frame 1";
    arm_journey::ExitProgram(session);
}

}  // namespace
