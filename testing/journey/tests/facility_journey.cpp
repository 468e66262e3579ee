// The journey facility on the program's first window: the frame comes up, its menus are
// read and chosen by mouse and by keys, a dialog is found and answered, and the program
// ends from its File menu.
#include <gtest/gtest.h>

#include "testing/journey/journey.h"

namespace {

TEST(FacilityJourney, MenusByMouseAndKeysDialogAndExit) {
    journey::Session session;
    session.StartProgram();
    const journey::Window frame = session.Frame();
    EXPECT_NE(std::string::npos, frame.text.find("Korvex Pro")) << frame.text;
    // The frame fills the desktop, which fills the screen.
    EXPECT_LE(frame.rect.left, 0);
    EXPECT_GE(frame.rect.right, 1024);

    std::vector<std::string> labels;
    for (const journey::MenuItem& item : session.MenuBar())
        if (!item.Label().empty()) labels.push_back(item.Label());
    EXPECT_EQ(std::vector<std::string>({"File", "Edit", "Windows", "Render", "Help"}), labels);

    session.ChooseMenuByMouse({"Help", "About Korvex..."});
    const journey::Window about = session.WaitForDialog("About");
    const journey::Image shot = session.SettledScreenshot("about");
    // The dialog's face is drawn where the probe says the dialog is.
    const journey::Point inside{about.client.left + 4, about.client.bottom - 4};
    EXPECT_NE(shot.At(inside), journey::kBlack) << shot.Describe(inside);
    session.ClickButton(about, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(about, 5000));

    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
