// Steps the action windows' journeys share (Skeletal, Muscle, Spine): the arm figure of the
// Skeletal window's tests in C:\work\arm, its action opened in a Skeletal window from the
// Character window's File menu, a segment picked with the bracket keys, the TopBar's kind
// buttons, the frame box, and File > Exit answering No to any question about changes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/journey/journey.h"

namespace action_steps {

// The kind buttons of the action windows' TopBar and their frame boxes.
constexpr int kSkeletalButton = 10001;
constexpr int kMuscleButton = 10002;
constexpr int kSpineButton = 10003;
constexpr int kSkeletalFrameBox = 10633;
constexpr int kMuscleFrameBox = 10343;

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arm figure (shoulder, forearm, hand; the forearm's points 1 to 6 at (0, 0, 0),
// (4, -20, 0), (0, -40, 0), (0, 0, 0), (-4, -20, 4), (0, -40, 0)) as documents of C:\work\arm.
inline journey::Options ArmOptions() {
    journey::Options options;
    const std::string folder = std::string(KX_SOURCE_ROOT) + "/skeletal/tests/data/arm/";
    for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"})
        options.files[std::string("arm/") + f] = FileText(folder + f);
    return options;
}

// File > Open Figure... on C:\work\arm\arm.fig, then in its Character window File > New
// Action... (a new action of that name) or File > Open Action... (the saved one). Answers
// the Skeletal window ("SKELETAL: [Front] arm <action>").
inline journey::Window StartArmAction(journey::Session& session, const std::string& action, bool isNew) {
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\arm\\arm.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] arm");
    session.SettledScreenshot();
    if (isNew) {
        session.ChooseMenuByMouse({"File", "New Action..."});
        session.AnswerFileDialog("Korvex Pro", action);
    } else {
        session.ChooseMenuByMouse({"File", "Open Action..."});
        session.AnswerFileDialog("Open Action", "C:\\work\\arm\\Action\\" + action + ".act");
    }
    const journey::Window w = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm " + action);
    session.SettledScreenshot();
    return session.Refresh(w);
}

// A control of the TopBar (the frame's bar of the active window), or an invalid window.
inline journey::Window TopBarControl(journey::Session& session, int id) {
    for (const journey::Window& candidate : session.Windows())
        if (candidate.className.rfind("WndClass", 0) == 0 && session.Control(candidate, id).Valid())
            return session.Control(candidate, id);
    return journey::Window();
}

// Clicks a TopBar button (a kind button: the MDI child turns into a window of that kind)
// and answers the child once its caption holds `caption`.
inline journey::Window ClickTopBarButton(journey::Session& session, int id, const std::string& caption) {
    const journey::Window button = TopBarControl(session, id);
    EXPECT_TRUE(button.Valid()) << "no TopBar button " << id;
    session.Click(journey::Point{(button.rect.left + button.rect.right) / 2, (button.rect.top + button.rect.bottom) / 2});
    const journey::Window w = session.WaitForWindow("MdiActionClass", caption);
    session.SettledScreenshot();
    return session.Refresh(w);
}

// Clicks into a field, replaces its text and presses Return.
inline void TypeIntoField(journey::Session& session, const journey::Window& field, const std::string& text) {
    session.Click(journey::Point{field.rect.left + 4, (field.rect.top + field.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type(text);
    session.Key("Return");
    session.Sync();
}

// The frame typed into the TopBar's frame box `id`.
inline void GoToFrame(journey::Session& session, int id, int frame) {
    const journey::Window box = TopBarControl(session, id);
    ASSERT_TRUE(box.Valid()) << "no frame box " << id;
    TypeIntoField(session, box, std::to_string(frame));
    EXPECT_EQ(std::to_string(frame), session.Text(box));
}

// File > Exit; a question about changes is answered No.
inline void ExitProgram(journey::Session& session) {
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

}  // namespace action_steps
