// Ending the program as a user does at the end of a journey: File > Exit, and every question
// about a changed document answered No.
#pragma once

#include <gtest/gtest.h>

#include "testing/journey/journey.h"

namespace journey {

inline void ExitWithoutSaving(Session& session) {
    session.ChooseMenuByMouse({"File", "Exit"});
    // Each changed document is asked about in turn (a scene, a figure, a segment).
    for (int asked = 0; asked < 8; ++asked) {
        Window question;
        const bool ended = WaitUntil(
            [&] {
                question = session.FindWindow("#32770");
                return question.Valid() || session.WaitForProgramExit(0);
            },
            15000, 100);
        ASSERT_TRUE(ended) << "the program neither ended nor asked";
        if (!question.Valid()) return;
        session.ClickButton(question, "No");
        if (!session.WaitForWindowGone(question, 5000)) break;
    }
    ASSERT_TRUE(session.WaitForProgramExit());
}

}  // namespace journey
