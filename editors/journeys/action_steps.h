// Steps the Muscle and Spine windows' journeys add to the Skeletal window's
// (skeletal/journeys/arm_action.h: the arm figure, its new action "walk", field typing, Exit):
// the saved action opened again from the Character window, the TopBar's controls and kind
// buttons, and the frame box of the window shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "skeletal/journeys/arm_action.h"
#include "testing/journey/journey.h"

namespace action_steps {

// The kind buttons of the action windows' TopBar and their frame boxes.
constexpr int kSkeletalButton = 10001;
constexpr int kMuscleButton = 10002;
constexpr int kSpineButton = 10003;
constexpr int kMuscleFrameBox = 10343;

// The arm figure's documents in C:\work\arm (the forearm's points 1 to 6 at (0, 0, 0),
// (4, -20, 0), (0, -40, 0), (0, 0, 0), (-4, -20, 4), (0, -40, 0)).
inline journey::Options ArmOptions() {
    journey::Options options;
    arm_journey::AddArmFiles(&options);
    return options;
}

// File > Open Figure... on the arm, then File > Open Action... on the action file `path`
// (a Windows path) named `action`; answers the Skeletal window ("SKELETAL: [Front] arm
// <action>").
inline journey::Window OpenSavedArmActionFrom(journey::Session& session, const std::string& path,
                                              const std::string& action) {
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\arm\\arm.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] arm");
    session.SettledScreenshot();
    session.ChooseMenuByMouse({"File", "Open Action..."});
    session.AnswerFileDialog("Open Action", path);
    const journey::Window w = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm " + action);
    session.SettledScreenshot();
    return session.Refresh(w);
}
// The same on the arm's saved action `action` in its Action folder.
inline journey::Window OpenSavedArmAction(journey::Session& session, const std::string& action) {
    return OpenSavedArmActionFrom(session, "C:\\work\\arm\\Action\\" + action + ".act", action);
}

// A Muscle or Spine window on the forearm, fitted to its points at rest in the front view:
// x -4 .. 4, y -40 .. 0.
inline journey::ViewProjection ForearmView(const journey::Window& w) {
    return journey::ViewProjection::Fitted(w, -4, -40, 4, 0);
}

using arm_journey::ClickTopBarButton;
using arm_journey::TopBarControl;

// "]" steps from the shoulder to the forearm in the arm's Skeletal window, then the TopBar's
// kind button `button` turns the window into the forearm's window of that kind, answered
// once its caption holds `caption`.
inline journey::Window OpenForearmAs(journey::Session& session, int button, const std::string& caption) {
    session.Key("bracketright");
    session.Sync();
    return ClickTopBarButton(session, button, caption);
}

// The frame typed into the TopBar's frame box `id`.
inline void GoToFrame(journey::Session& session, int id, int frame) {
    const journey::Window box = TopBarControl(session, id);
    ASSERT_TRUE(box.Valid()) << "no frame box " << id;
    arm_journey::TypeIntoField(session, box, std::to_string(frame));
    EXPECT_EQ(std::to_string(frame), session.Text(box));
}

}  // namespace action_steps
