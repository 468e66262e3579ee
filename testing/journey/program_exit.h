// Ending the program as a user does at the end of a journey: File > Exit, and a question
// about a changed scene answered No.
#pragma once

#include <gtest/gtest.h>

#include "testing/journey/journey.h"

namespace journey {

inline void ExitWithoutSaving(Session& session) {
    session.ChooseMenuByMouse({"File", "Exit"});
    Window question;
    const bool ended = WaitUntil(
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

}  // namespace journey
