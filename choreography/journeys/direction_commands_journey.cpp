// The Direction window's commands as a user reaches them with keys and menus: Ctrl+N names a
// new scene ("stage", whose renders go beside it), F5 puts a light on a new path, Ctrl+A
// selects the path's point and the Right arrow moves it a pixel at a time, Ctrl+Z takes the
// last step back, Enter deselects; F8 aims the light at a target on a path of its own and
// F4 puts the camera there too; Ctrl+S saves; Render > Render Frames writes the movie and
// Render > Play Animation... plays it in a looping movie window; the same command on a copy
// cut short (as a full disk leaves a movie) says the movie is damaged, naming it with its
// path's backslashes (not yen signs: English boxes are drawn in a Western font), and the
// program goes on, playing a movie ffmpeg wrote with its default sound; a fresh run on the
// saved scene shows the light where the arrows left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// The glyphs in `area` drawn as a backslash: a stroke of dark pixels that goes right as it
// goes down (at a box's size, by a pixel or two), over at least six rows, never wider than
// two pixels on a row. A yen sign (what a Japanese font draws for the same byte) spreads both
// ways and has bars across; no letter of an English text is such a stroke (an l stands
// straight, brackets and f, t have bars, parentheses turn back).
int Backslashes(const journey::Image& shot, const journey::Rect& area) {
    const int w = area.Width(), h = area.Height();
    if (w <= 0 || h <= 0) return 0;
    auto dark = [&](int x, int y) {
        const journey::Rgb c = shot.At(area.left + x, area.top + y);
        return c.r + c.g + c.b < 3 * 110;
    };
    std::vector<int> label(static_cast<std::size_t>(w * h), 0);
    int found = 0, next = 0;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (!dark(x0, y0) || label[y0 * w + x0]) continue;
            // One glyph's stroke: its pixels joined at edges or corners.
            ++next;
            std::vector<journey::Point> stack{{x0, y0}}, pixels;
            label[y0 * w + x0] = next;
            while (!stack.empty()) {
                const journey::Point p = stack.back();
                stack.pop_back();
                pixels.push_back(p);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x + dx, y = p.y + dy;
                        if (x < 0 || y < 0 || x >= w || y >= h || label[y * w + x] || !dark(x, y)) continue;
                        label[y * w + x] = next;
                        stack.push_back({x, y});
                    }
            }
            int top = h, bottom = -1;
            for (const journey::Point& p : pixels) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            if (bottom - top + 1 < 6) continue;
            bool stroke = true;
            int lastLeft = -1, firstLeft = -1;
            for (int y = top; y <= bottom && stroke; ++y) {
                int left = w, right = -1;
                for (const journey::Point& p : pixels)
                    if (p.y == y) left = std::min(left, p.x), right = std::max(right, p.x);
                if (right < 0 || right - left > 1 || left < lastLeft) stroke = false;
                if (firstLeft < 0) firstLeft = left;
                lastLeft = left;
            }
            if (stroke && lastLeft > firstLeft) ++found;
        }
    return found;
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
    const journey::Window movie = session.WaitForWindow("KX3DMovieWindow", "stage.avi", 15000);
    session.WaitForWindow("KX3DMovieWindow", "playing", 5000);
    session.SettledScreenshot("movie");
    // Closed with Alt+F4 (it has the focus), the movie window goes and the program stays.
    session.Key("alt+F4");
    EXPECT_TRUE(session.WaitForWindowGone(movie, 5000));

    // The movie cut short, as a full disk leaves one: asked to play, the program says it is
    // damaged, naming it, plays nothing, and goes on. The path in the box shows its two
    // backslashes.
    {
        const std::string whole = ReadFileBytes(session.WorkFile("stage.avi"));
        ASSERT_GT(whole.size(), 4096u);
        std::FILE* cut = std::fopen(session.WorkFile("broken.avi").c_str(), "wb");
        ASSERT_NE(cut, nullptr);
        ASSERT_EQ(std::fwrite(whole.data(), 1, whole.size() / 2, cut), whole.size() / 2);
        std::fclose(cut);
    }
    session.ChooseMenuByMouse({"Render", "Play Animation..."});
    session.AnswerFileDialog("Open Animation", "C:\\work\\broken.avi");
    const journey::Window damaged = session.WaitForDialog("VFW Error");
    const journey::Window said = session.ChildWindow(damaged, "Static", "The movie [ C:\\work\\broken.avi ] is damaged");
    EXPECT_TRUE(said.Valid()) << "the box names the damaged movie";
    shot = session.SettledScreenshot("damaged");
    EXPECT_EQ(Backslashes(shot, said.rect), 2) << "the path's backslashes, drawn as backslashes";
    session.ClickButton(damaged, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(damaged, 5000));
    session.Sync();
    EXPECT_FALSE(session.FindWindow("KX3DMovieWindow", "broken.avi").Valid());
    // The program goes on: a movie ffmpeg wrote plays, its picture's rows beside ffmpeg's
    // default sound (MP3) and the empty chunks ffmpeg writes where the picture starts after it.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -itsoffset 0.2 -f lavfi -i testsrc=size=64x48:rate=25 "
                           "-f lavfi -i sine=frequency=440 -t 2 -c:v rawvideo -pix_fmt bgr24 '" +
                           session.WorkFile("sound.avi") + "'")
                              .c_str()),
              0);
    session.ChooseMenuByMouse({"Render", "Play Animation..."});
    session.AnswerFileDialog("Open Animation", "C:\\work\\sound.avi");
    const journey::Window again = session.WaitForWindow("KX3DMovieWindow", "sound.avi", 15000);
    session.WaitForWindow("KX3DMovieWindow", "playing", 5000);
    session.Key("alt+F4");
    EXPECT_TRUE(session.WaitForWindowGone(again, 5000));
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
