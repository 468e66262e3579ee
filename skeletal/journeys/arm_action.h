// What the Skeletal window's journeys share: the arm figure (shoulder, forearm and hand, each
// 40 long, hanging from the shoulder's pivot at (0, 100)) put into the work folder, opened
// from File > Open Figure... and given a new action "walk" from its Character window's File
// menu, the Skeletal window's view as the program fits it, and the checks and steps the
// journeys repeat.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace arm_journey {

using journey::ReadFileBytes;

using journey::Point;

// A file of the tests' data folder.
inline std::string Fixture(const std::string& name) {
    return ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name);
}

// A file the program wrote into the journey's work folder ("" when there is none).
inline std::string ReadWorkFile(journey::Session& session, const std::string& name) {
    return ReadFileBytes(session.WorkFile(name));
}

// The arm figure and its segments into the work folder's "arm" folder.
inline void AddArmFiles(journey::Options* options) {
    for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"})
        options->files[std::string("arm/") + f] = Fixture(std::string("arm/") + f);
}

// The Skeletal window on the arm's new action and its view: fitted to the pivots and boxes
// of the arm at rest, x -4 .. 4, y -20 .. 100.
struct ArmAction {
    journey::Window window;
    journey::ViewProjection view;

    // The screen point of the model point (x, y) in the window as it was opened.
    Point At(float x, float y) const { return view.ToScreen(window, x, y); }
};

// File > Open Figure... on arm/arm.fig, then File > New Action... "walk" in its Character
// window; the Skeletal window drawn.
inline ArmAction OpenArmAction(journey::Session& session) {
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\arm\\arm.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] arm");
    session.SettledScreenshot();
    session.ChooseMenuByMouse({"File", "New Action..."});
    session.AnswerFileDialog(journey::kProgramCaption, "walk");
    const journey::Window w = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm walk");
    session.SettledScreenshot();
    ArmAction action;
    action.window = session.Refresh(w);
    action.view = journey::ViewProjection::Fitted(action.window, -4, -20, 4, 100);
    return action;
}

// A fresh run on C:\work\scene.cho, saved with the arm's Skeletal window in it: the window
// back and drawn, its view in the zoom and pan `saved` had, about the centre of the window
// as it is now.
inline ArmAction ReopenArmAction(journey::Session& session, const journey::ViewProjection& saved) {
    session.StartProgram({"C:\\work\\scene.cho"});
    const journey::Window opened = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm walk");
    session.SettledScreenshot();
    ArmAction action;
    action.window = session.Refresh(opened);
    const journey::Window& w = action.window;
    action.view = journey::ViewProjection::ForClient(w.client.Width(), w.client.Height(), true);
    action.view.scale = saved.scale;
    action.view.panX = saved.panX;
    action.view.panY = saved.panY;
    return action;
}

// A filled white handle disc: its centre and the four pixels two away from it.
inline ::testing::AssertionResult HandleDiscNear(const journey::Image& shot, Point p, int slack = 1) {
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

// Clicks into a field, replaces its text and presses Return.
inline void TypeIntoField(journey::Session& session, const journey::Window& field, const std::string& text) {
    session.Click(Point{field.rect.left + 4, (field.rect.top + field.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type(text);
    session.Key("Return");
    session.Sync();
}

// The TopBar's frame box (invalid when no bar shows one).
inline journey::Window FrameBox(journey::Session& session) {
    journey::Window frameBox;
    for (const journey::Window& candidate : session.Windows())
        if (candidate.className.rfind("WndClass", 0) == 0 && session.Control(candidate, 10633).Valid())
            frameBox = session.Control(candidate, 10633);
    return frameBox;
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
    session.Click(
        Point{(button.rect.left + button.rect.right) / 2, (button.rect.top + button.rect.bottom) / 2});
    const journey::Window w = session.WaitForWindow("MdiActionClass", caption);
    session.SettledScreenshot();
    return session.Refresh(w);
}

// File > Exit; a question about changes is answered No.
inline void ExitProgram(journey::Session& session) { journey::ExitWithoutSaving(session); }

}  // namespace arm_journey
