// Seeing the scene shaded in the Direction window, as a user does it: the stage scene (a
// dome of patches walking its path under a sphere, lights about it) opened with the
// program; "Lock Quick Render" checked in File > Global Preferences > Preview... draws the
// Top view shaded where its lines were, with no line left; keypad 3 shows the scene from
// the light, shaded; unchecked again, the lines come back. A guide dragged out of the ruler
// is kept with the scene, and the Render tool renders the view and chooses what a Selection
// render renders, to Targa frames and to a movie; a zoom in the camera view stays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "render/tests/targa_file.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"
#include "testing/shell_command.h"

namespace {

using journey::Point;

constexpr journey::Rgb kCyan{0, 255, 255};

// Pixels of a colour inside a rectangle.
int Count(const journey::Image& shot, Point from, Point to, const journey::Rgb& colour) {
    int n = 0;
    for (int y = from.y; y <= to.y; ++y)
        for (int x = from.x; x <= to.x; ++x) n += shot.At(x, y) == colour;
    return n;
}

// Columns of the camera frame's magenta along the row y, left to right.
std::vector<int> FrameColumns(const journey::Image& shot, const journey::Window& w, int y) {
    std::vector<int> xs;
    for (int x = 0; x < w.client.Width(); ++x)
        if (shot.At(w.ClientPoint(x, y)) == journey::Rgb{255, 0, 255}) xs.push_back(x);
    return xs;
}

// Pixels of a shaded surface inside a rectangle: of none of the colours the lines are drawn
// in (the view's lines, grid, markers and beams are a few pure colours), nor black.
int ShadedPixels(const journey::Image& shot, Point from, Point to, const journey::Image& lines) {
    std::set<std::uint32_t> lineColours;
    auto key = [](const journey::Rgb& c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; };
    for (int y = from.y; y <= to.y; ++y)
        for (int x = from.x; x <= to.x; ++x) lineColours.insert(key(lines.At(x, y)));
    int n = 0;
    for (int y = from.y; y <= to.y; ++y)
        for (int x = from.x; x <= to.x; ++x) n += !lineColours.count(key(shot.At(x, y)));
    return n;
}

// File > Global Preferences... > Preview...: "Lock Quick Render" clicked over, both dialogs
// closed with OK.
void FlipQuickLock(journey::Session& session) {
    session.ChooseMenuByMouse({"File", "Global Preferences..."});
    const journey::Window global = session.WaitForDialog("Global Preferences");
    session.ClickButton(global, "Preview...");
    const journey::Window preview = session.WaitForDialog("Preview Settings");
    session.ClickButton(preview, "Lock Quick Render");
    session.ClickButton(preview, "OK");
    session.ClickButton(session.WaitForDialog("Global Preferences"), "OK");
}

TEST(DirectionShadingJourney, QuickLockShadesTheSceneInTheTopViewAndFromTheLight) {
    journey::Session session;
    for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
        session.CopyToWork(std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/" + f,
                           std::string("stage/") + f);
    session.StartProgram({"C:\\work\\stage\\stage.cho"});
    const journey::Window w = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] stage");
    // Around the middle of the view, where the Top view shows the dome on its path.
    const Point from = w.ClientPoint(w.client.Width() / 2 - 100, w.client.Height() / 2 - 100);
    const Point to = w.ClientPoint(w.client.Width() / 2 + 100, w.client.Height() / 2 + 100);
    const journey::Image lines = session.SettledScreenshot("top_lines");
    const int lineCount = Count(lines, from, to, kCyan);
    ASSERT_GT(lineCount, 20) << "the dome's lines around the middle of the Top view";

    // Quick lock: the middle of the view shaded, no line left. Keypad 5 (the Top view
    // again) draws the whole view anew.
    FlipQuickLock(session);
    session.Click(w.ClientPoint(w.client.Width() / 2, 40));
    session.Key("KP_5");
    const journey::Image shaded = session.SettledScreenshot("top_shaded");
    EXPECT_EQ(Count(shaded, from, to, kCyan), 0);
    EXPECT_GT(ShadedPixels(shaded, from, to, lines), lineCount / 2);

    // Keypad 3: the view from the light, shaded.
    session.Key("KP_3");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Light] stage");
    const Point all0 = w.ClientPoint(6, 6), all1 = w.ClientPoint(w.client.Width() - 2, w.client.Height() - 2);
    const journey::Image fromLight = session.SettledScreenshot("light_shaded");
    EXPECT_GT(ShadedPixels(fromLight, all0, all1, lines), 50);
    EXPECT_EQ(Count(fromLight, all0, all1, kCyan), 0);

    // Quick lock off: the lines again, from the light and in the Top view.
    FlipQuickLock(session);
    session.Key("KP_3");
    const journey::Image lightLines = session.SettledScreenshot("light_lines");
    EXPECT_GT(Count(lightLines, all0, all1, kCyan), 20);
    session.Key("KP_5");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] stage");
    EXPECT_EQ(Count(session.SettledScreenshot("top_lines_again"), from, to, kCyan), lineCount);
    journey::ExitWithoutSaving(session);
}

// A guide marker and the Render tool in the Direction window, as a user meets them: a guide
// dragged out of the ruler is saved with the scene and shown in a fresh run; the back quote
// chooses the Render tool, a click renders the whole view in the render settings' mode
// (Fast: shaded, no line left), a right-button band chooses the part a Selection render
// renders; Render Frames then writes Targa frames of the band's size, their alpha 0 where
// the Fast frame drew nothing.
TEST(DirectionShadingJourney, AGuideIsKeptAndTheRenderToolsBandIsWhatSelectionRenders) {
    journey::Options options;
    options.settings +=
        "[RENDER]\r\nRenderFormat=TGA\r\nRenderMode=ZBUFFER\r\nAlphaBuffer=ON\r\nShadows=OFF\r\n";
    journey::Session session(options);
    for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
        session.CopyToWork(std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/" + f,
                           std::string("stage/") + f);
    session.StartProgram({"C:\\work\\stage\\stage.cho"});
    const journey::Window w = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] stage");
    const int cx = w.client.Width() / 2, cy = w.client.Height() / 2;
    const Point from = w.ClientPoint(cx - 100, cy - 100), to = w.ClientPoint(cx + 100, cy + 100);
    // A guide dragged out of the top ruler lies where the mouse let go, over the view's lines;
    // saved with the scene it is there again in a fresh run.
    const int guideX = cx - 150;
    session.Drag(w.ClientPoint(cx + 150, 2), w.ClientPoint(guideX, 2));
    const Point guide = w.ClientPoint(guideX, 30);
    EXPECT_EQ(journey::kWhite, session.SettledScreenshot("guide").At(guide));
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\stage\\guided.cho");
    journey::ExitWithoutSaving(session);
    session.StartProgram({"C:\\work\\stage\\guided.cho"});
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] guided");
    const journey::Image lines = session.SettledScreenshot("top_lines");
    EXPECT_EQ(journey::kWhite, lines.At(guide)) << "the guide shown again";
    const int lineCount = Count(lines, from, to, kCyan);
    ASSERT_GT(lineCount, 20) << "the dome's lines around the middle of the Top view";

    // The Render tool; a click renders the view.
    session.Click(w.ClientPoint(cx, 40));
    session.Key("grave");
    session.Click(w.ClientPoint(cx, cy));
    const journey::Image rendered = session.SettledScreenshot("render_tool_click");
    EXPECT_EQ(Count(rendered, from, to, kCyan), 0) << "rendered, not drawn as lines";
    EXPECT_GT(ShadedPixels(rendered, from, to, lines), lineCount / 2);

    // A band over the middle of the view with the right button: 200 x 160 pixels.
    session.Drag(w.ClientPoint(cx - 100, cy - 80), w.ClientPoint(cx + 99, cy + 79), 3, 10);
    session.SettledScreenshot("band");
    // Render Settings: the output is the selection (the scene names its own frames' files).
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window dialog = session.WaitForDialog("Render Settings");
    session.ClickButton(dialog, "Selection");
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
    const std::string path = session.WorkFile("stage/frames/stage0003.tga");
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(path) && !session.FindWindow("RenderClass", "RENDER").Valid(); }, 60000,
        100))
        << "no frame written";
    session.Sync();
    const Image band = ReadTargaFile(path);
    EXPECT_NEAR(band.width, 200, 1);
    EXPECT_NEAR(band.height, 160, 1);
    ASSERT_EQ(band.channels, 4);
    int clear = 0, covered = 0;
    for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x) {
            const unsigned alpha = GetImagePixel(band, x, y) >> 24;
            clear += alpha == 0;
            covered += alpha == 255;
        }
    EXPECT_GT(clear, 0) << "nothing drawn at the band's corners: alpha 0";
    EXPECT_GT(covered, 100) << "the dome covered";

    // The same band to a movie: Browse, "Video For Windows" chosen in the type box by its
    // first letter, the movie named. ffprobe reads its three frames at the band's size.
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window settings = session.WaitForDialog("Render Settings");
    session.ClickButton(settings, "<< &Browse");
    const journey::Window browse = session.WaitForDialog("Save Renderings As");
    session.Click(session.Control(browse, 1136).client.Center());
    session.Key("v");
    session.Key("Return");
    session.Sync();
    session.AnswerFileDialog("Save Renderings As", "C:\\work\\stage\\band.avi");
    session.ClickButton(settings, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(settings, 5000));
    const std::string movie = session.WorkFile("stage/band.avi");
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(movie) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
        60000, 100))
        << "no movie written";
    session.Sync();
    int movieWidth = 0, movieHeight = 0, movieFrames = 0;
    const std::string probe = ShellOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames "
        "-of csv=p=0 '" + movie + "' 2>&1");
    ASSERT_EQ(3, std::sscanf(probe.c_str(), "%d,%d,%d", &movieWidth, &movieHeight, &movieFrames)) << probe;
    EXPECT_EQ(band.width, movieWidth);
    EXPECT_EQ(band.height, movieHeight);
    EXPECT_EQ(3, movieFrames);

    // The camera view, zoomed out with the Zoom tool (z, a drag to the left): its frame
    // shrinks about the centre by the square of the drag's ratio, and stays so when the
    // next frame is drawn. (The window's caption takes the keys: a click in the view would
    // render it with the Render tool.)
    session.Click(Point{(w.rect.left + w.rect.right) / 2, (w.rect.top + w.client.top) / 2});
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] guided");
    const std::vector<int> own = FrameColumns(session.SettledScreenshot("camera"), w, cy);
    ASSERT_GE(own.size(), 2u) << "the camera frame's sides";
    session.Key("z");
    const int startX = w.client.Width() * 3 / 4, endX = startX * 4 / 5;
    session.Drag(w.ClientPoint(startX, cy + 30), w.ClientPoint(endX, cy + 30));
    const std::vector<int> zoomed = FrameColumns(session.SettledScreenshot("camera_zoomed"), w, cy);
    ASSERT_GE(zoomed.size(), 2u);
    const double ratio = double(zoomed.back() - zoomed.front()) / double(own.back() - own.front());
    EXPECT_NEAR(0.64, ratio, 0.04) << "zoomed out by (4/5) squared";
    session.Key("KP_Add");
    EXPECT_EQ(zoomed, FrameColumns(session.SettledScreenshot("camera_next_frame"), w, cy))
        << "the zoom kept at the next frame";
    journey::ExitWithoutSaving(session);
}

}  // namespace
