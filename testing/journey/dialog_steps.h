// Answering the program's own boxes as a user does: a message box (the program's name as
// its caption) read and answered by a button or Return, the box that asks for one name, and
// a snapshot of the window layout added under a name from Windows > Snap Shot....
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing/journey/journey.h"

namespace journey {

// The caption of every message box and name box the program shows.
constexpr char kProgramCaption[] = "Korvex Pro";

// Waits for the program's message box, clicks `button` ("OK", "&Yes", "Create New Path"; an
// empty label presses Return, the box's default button) and waits until the box has gone
// and the program has taken the answer. Fails when the box does not say `message` (any
// text when empty) or stays open; it is answered either way, so the journey goes on.
inline ::testing::AssertionResult AnswerMessage(Session& session, const std::string& message,
                                                const std::string& button, int timeoutMs = 5000) {
    const Window box = session.WaitForDialog(kProgramCaption);
    const bool says = message.empty() || session.ChildWindow(box, "Static", message).Valid();
    if (button.empty()) {
        session.Key("Return");
    } else {
        session.ClickButton(box, button);
    }
    const bool gone = session.WaitForWindowGone(box, timeoutMs);
    session.Sync();
    if (!says) return ::testing::AssertionFailure() << "the message box does not say \"" << message << "\"";
    if (!gone) return ::testing::AssertionFailure() << "the message box stayed open after " << button;
    return ::testing::AssertionSuccess();
}

// The program's box that asks for a name: `name` typed into it, then OK.
inline ::testing::AssertionResult AnswerNameBox(Session& session, const std::string& name) {
    const Window box = session.WaitForDialog(kProgramCaption);
    session.Type(name);
    session.ClickButton(box, "OK");
    if (!session.WaitForWindowGone(box, 5000))
        return ::testing::AssertionFailure() << "the name box stayed open";
    return ::testing::AssertionSuccess();
}

// A preferences dialog up (its caption): the check box `box` clicked, Make Default, then
// `close` ("OK" or "Cancel"); fails when the dialog stays open.
inline ::testing::AssertionResult SwitchAndMakeDefault(Session& session, const std::string& caption, int box,
                                                       const std::string& close) {
    const Window dialog = session.WaitForDialog(caption);
    session.Click(session.Control(dialog, box).rect.Center());
    session.ClickButton(dialog, "Make Default");
    session.ClickButton(dialog, close);
    if (!session.WaitForWindowGone(dialog, 5000))
        return ::testing::AssertionFailure() << "\"" << caption << "\" stayed open";
    return ::testing::AssertionSuccess();
}

// After the program ended: its settings file holds `line` in section `section`.
inline ::testing::AssertionResult SettingsHold(const Session& session, const std::string& section,
                                               const std::string& line) {
    const std::string settings = session.ReadSettings();
    const std::size_t at = settings.find("[" + section + "]");
    const std::size_t end = at == std::string::npos ? at : settings.find("\n[", at);
    if (at == std::string::npos || settings.substr(at, end == std::string::npos ? end : end - at).find(line) ==
                                       std::string::npos)
        return ::testing::AssertionFailure() << "no " << line << " in [" << section << "]:\n" << settings;
    return ::testing::AssertionSuccess();
}

// Windows > Snap Shot... by the mouse, Add, the snapshot named, Close.
inline ::testing::AssertionResult AddSnapshot(Session& session, const std::string& name) {
    session.ChooseMenuByMouse({"Windows", "Snap Shot..."});
    const Window dialog = session.WaitForDialog("Snapshot");
    session.ClickButton(dialog, "&Add");
    const ::testing::AssertionResult named = AnswerNameBox(session, name);
    session.ClickButton(dialog, "&Close");
    if (!named) return named;
    if (!session.WaitForWindowGone(dialog, 5000))
        return ::testing::AssertionFailure() << "the Snapshot dialog stayed open";
    return ::testing::AssertionSuccess();
}

}  // namespace journey
