// The Direction window's commands as a user reaches them with keys and menus: Ctrl+N names a
// new scene ("stage", whose renders go beside it), F5 puts a light on a new path, Ctrl+A
// selects the path's point and the Right arrow moves it a pixel at a time, Ctrl+Z takes the
// last step back, Enter deselects; F8 aims the light at a target on a path of its own and
// F4 puts the camera there too; Ctrl+S saves; Render > Render Frames writes the movie and
// Render > Play Animation... plays it in a looping movie window; a fresh run on the saved
// scene shows the light where the arrows left it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "choreography/journeys/top_view.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

// A light's star: its four tips six pixels out, green.
int StarTips(const journey::Image& shot, journey::Point p) {
    int tips = 0;
    for (auto [dx, dy] : {std::pair{0, 6}, {6, 0}, {0, -6}, {-6, 0}}) tips += shot.At(p.x + dx, p.y + dy) == journey::kGreen;
    return tips;
}

// The lines of a saved scene from the line that reads `first`, `count` of them.
std::string LinesFrom(const std::string& text, const std::string& first, int count) {
    std::size_t at = text.find("\n" + first + "\n");
    if (at == std::string::npos) return "";
    ++at;
    std::size_t end = at;
    for (int i = 0; i < count && end != std::string::npos; ++i) end = text.find('\n', end + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(DirectionCommandsJourney, NewSceneLightMovedAimedSavedRenderedAndPlayed) {
    journey::Session session;
    session.StartProgram();
    Top(session, "DIRECTION: [Top] untitled");

    // Ctrl+N asks for the new scene's name first.
    session.Key("ctrl+n");
    session.AnswerFileDialog("New Choreography", "C:\\work\\stage.cho");
    TopView top = Top(session, "DIRECTION: [Top] stage");
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));

    // F5: no path is current, so the light gets a new one at the origin.
    session.Key("F5");
    journey::Image shot = session.SettledScreenshot("light");
    EXPECT_EQ(StarTips(shot, top.At(0, 0)), 4) << shot.Describe(top.At(0, 0), 7);

    // Ctrl+A selects the path's point; six presses of Right move it six pixels (24 units at
    // this zoom), Ctrl+Z takes the last press back; Enter deselects.
    session.Key("ctrl+a");
    for (int i = 0; i < 6; ++i) session.Key("Right");
    session.Key("ctrl+z");
    session.Key("Return");
    shot = session.SettledScreenshot("moved");
    EXPECT_EQ(StarTips(shot, top.At(20, 0)), 4) << shot.Describe(top.At(20, 0), 7);
    EXPECT_LT(StarTips(shot, top.At(0, 0)), 4);

    // F8: the light's path is taken, so the target goes on a new path; F4 puts the camera on
    // that path, which the target holds: assigned anyway.
    session.Key("F8");
    EXPECT_TRUE(journey::AnswerMessage(session, "The Selected Path Is Occupied", "Create New Path"));
    session.Key("F4");
    EXPECT_TRUE(journey::AnswerMessage(session, "The Selected Path Is Occupied", "OK"));
    EXPECT_FALSE(session.FindWindow("#32770", journey::kProgramCaption).Valid());

    // Ctrl+S writes the named scene without a dialog.
    session.Key("ctrl+s");
    session.Sync();
    const std::string saved = ReadFileBytes(session.WorkFile("stage.cho"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(LinesFrom(saved, "path0", 4), "path0\n1\n1\n20 0 0") << saved;
    EXPECT_NE(LinesFrom(saved, "path1", 4), "") << saved;
    // The camera rides path1, and so does the light's target.
    EXPECT_NE(saved.find("Camera\npath1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("LIGHT Target\npath1\n"), std::string::npos) << saved;

    // Render > Render Frames writes stage.avi beside the scene; Render > Play Animation...
    // plays it in a movie window of its own.
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            return std::filesystem::exists(session.WorkFile("stage.avi")) &&
                   !session.FindWindow("RenderClass", "RENDER").Valid();
        },
        60000, 100));
    session.Sync();
    session.ChooseMenuByMouse({"Render", "Play Animation..."});
    session.AnswerFileDialog("Open Animation", "C:\\work\\stage.avi");
    // Its caption names the file and says it plays.
    const journey::Window movie = session.WaitForWindow("MCIWndClass", "stage.avi", 15000);
    session.WaitForWindow("MCIWndClass", "playing", 5000);
    session.SettledScreenshot("movie");
    // Closed with Alt+F4 (it has the focus), the movie window goes and the program stays.
    session.Key("alt+F4");
    EXPECT_TRUE(session.WaitForWindowGone(movie, 5000));
    session.ChooseMenuByMouse({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run on the saved scene: the light stands where the arrows left it.
    session.StartProgram({"C:\\work\\stage.cho"});
    top = Top(session, "DIRECTION: [Top] stage");
    shot = session.SettledScreenshot("reopened");
    EXPECT_EQ(StarTips(shot, top.At(20, 0)), 4) << shot.Describe(top.At(20, 0), 7);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
