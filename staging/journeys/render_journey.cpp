// Rendering as a user does it: the program started on the stage choreography (a figure of
// spline patches with a material and a checker map, a sphere above it, two lights), the
// frames rendered in wireframe (the dome's splines through its control points) and Fast
// (the dome shaded by the z-buffer preview), read back by ImageMagick at pixels worked out
// here; the render settings set in their dialog (Photo, Shadows, 640 x 480), Render > Render Frames,
// the render window watched while it paints the frames, the Targa files read back by
// ImageMagick (24-bit, then 32-bit with the alpha buffer); then the movie scene opened from
// the File menu, rendered to AVI (ffprobe counts its frames), and rendered again with
// Escape pressed during the second frame: the older movie stays as it was, and the frames
// rendered are kept beside it in a whole, shorter movie a message names, nothing else left in
// the folder; started again with a movie file's limit lowered to two frames, the movie goes on
// in "stage-2.avi", the box at its end names both files, and Render > Play Animation... of it
// shows both files as one movie in one window, also once the program started again. A scene whose
// figure is drawn as bounds renders as the same scene with a curved figure does; one whose
// output name climbs out of its folder asks before anything is rendered there; its texture
// taken off the disk and then put back as another picture, the scene opened again each time,
// renders without it and then with the new picture; with the memory for the scene's records
// refused, Render Frames says "Low Memory" once and the program goes on, and so does the view
// under quick lock, which shows its lines meanwhile. The render window
// dragged by its caption while frames are traced follows the mouse by itself, and the run
// goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "staging/journeys/stage_camera.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"
#include "testing/shell_command.h"
#include "testing/test_pictures.h"

namespace {

using journey::Point;
using stage::HoldWhileRendering;
using stage::kAlphaBuffer;
using stage::kShadows;
using stage::Project;
using stage::RenderFramesUntil;
using stage::SetRenderSettings;

// The movie window's Stop button and frame counter (imaging/win32/movie_window.h).
constexpr int kMovieStop = 102, kMovieCounter = 104;

const char* const kFixture[] = {"stage.cho", "stage_movie.cho", "stage.fig",
                                "stage.att", "dome.seg",        "checker.tga"};

// "width height channels" of a picture as ImageMagick reads it.
std::string Identify(const std::string& path) {
    return ShellOutput("identify -format '%w %h %[channels]' '" + path + "' 2>&1");
}

// "frames,width,height" of a movie's video stream as ffprobe counts it.
std::string Probe(const std::string& path) {
    return ShellOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height "
        "-of csv=p=0 '" +
        path + "' 2>&1");
}

bool Lit(const journey::Image& shot, Point p) {
    const journey::Rgb c = shot.At(p);
    return c.r + c.g + c.b > 60;
}

// The pixels of a picture file within `reach` of p, as ImageMagick lists them ("x,y: (r,g,b)
// #RRGGBB ..." a line).
std::string PixelsAround(const std::string& path, Point p, int reach) {
    const int side = 2 * reach + 1;
    return ShellOutput("convert '" + path + "' -crop " + std::to_string(side) + "x" + std::to_string(side) +
                       "+" + std::to_string(p.x - reach) + "+" + std::to_string(p.y - reach) +
                       " +repage -depth 8 -alpha off txt:- 2>&1");
}

// The "#RRGGBB" of the picture file's pixel at p, as ImageMagick reads it.
std::string HexAt(const std::string& path, Point p) {
    const std::string listed = PixelsAround(path, p, 0);
    // Past the header line ("# ImageMagick pixel enumeration: ...").
    const std::size_t hash = listed.find('#', listed.find('\n'));
    return hash == std::string::npos ? listed : listed.substr(hash, 7);
}

// Red stands out over green and blue in a "#RRGGBB".
bool Reddish(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#' || hex.find_first_not_of("0123456789ABCDEFabcdef", 1) != std::string::npos)
        return false;
    const int r = std::stoi(hex.substr(1, 2), nullptr, 16), g = std::stoi(hex.substr(3, 2), nullptr, 16),
              b = std::stoi(hex.substr(5, 2), nullptr, 16);
    return r > 40 && r > 2 * (g + b);
}

TEST(RenderJourney, FramesToTargaAndToAMovieWatchedInTheRenderWindow) {
    // One thread and high anti-aliasing: the ray-traced frames then take long enough for the
    // render window to be seen while it paints them.
    journey::Options options = stage::RenderOptions();
    options.settings += "Threads=1\r\nRayTraceAntiAliasMode=HIGH\r\n";
    journey::Session session(options);
    stage::StartOnScene(session, "stage", {std::begin(kFixture), std::end(kFixture)}, "stage");
    // Frames render the window's view: keypad 1, the camera view.
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] stage");

    // Wireframe: the dome's splines in white through its control points (the figure stands
    // at x = 0 in frame 2) over the black background.
    SetRenderSettings(session, {}, "320", "240", stage::kWireFrame);
    RenderFramesUntil(session, "frames/stage0003.tga");
    const std::string wire = session.WorkFile("frames/stage0002.tga");
    EXPECT_EQ(Identify(wire), "320 240 srgb");
    for (const auto& cp : {std::vector<double>{0, 40, 0}, {-60, 20, 0}, {60, 20, 0}, {0, 20, 60}}) {
        const Point p = Project(cp[0], cp[1], cp[2], 320, 240);
        EXPECT_NE(PixelsAround(wire, p, 1).find("#FFFFFF"), std::string::npos) << p.x << "," << p.y;
    }
    EXPECT_NE(PixelsAround(wire, Point{3, 3}, 2).find("#000000"), std::string::npos);
    EXPECT_EQ(PixelsAround(wire, Point{3, 3}, 2).find("#FFFFFF"), std::string::npos);
    // Fast: the z-buffer preview shades the dome's front slope and the sphere above it.
    SetRenderSettings(session, {}, "320", "240", stage::kFast);
    RenderFramesUntil(session, "frames/stage0003.tga");
    const std::string fast = session.WorkFile("frames/stage0002.tga");
    EXPECT_EQ(Identify(fast), "320 240 srgb");
    const Point slope = Project(0, 30, 30, 320, 240);
    const std::string shaded = PixelsAround(fast, slope, 0);
    EXPECT_EQ(shaded.find("#000000"), std::string::npos) << shaded;
    const std::string sphere = PixelsAround(fast, Project(0, 70, 0, 320, 240), 0);
    EXPECT_EQ(sphere.find("#000000"), std::string::npos) << sphere;
    EXPECT_NE(PixelsAround(fast, Point{3, 3}, 0).find("#000000"), std::string::npos);

    // Photo (ray traced) with shadows, 640 x 480, frames 1 to 3 as the scene says.
    SetRenderSettings(session, {kShadows}, "640", "480");
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    // The render window paints the frames as they are traced, its caption naming the file.
    // A frame takes a fraction of a second: the program is held still while the window is
    // looked at, from the second frame on, when it shows at least the first one whole.
    const journey::Window window = HoldWhileRendering(session, {"RENDER: stage0002", "RENDER: stage0003"});
    const journey::Image shot = session.Screenshot("render_window");
    session.ReleaseProgram();
    EXPECT_EQ(window.client.Width(), 640);
    EXPECT_EQ(window.client.Height(), 480);
    // The sphere stands 70 above the dome, which walks from x = -40 (frame 1) through 0
    // (frame 2) to 40 (frame 3): the window shows it at one of those places, lit.
    bool sphereShown = false;
    for (double x : {-40.0, 0.0, 40.0}) {
        const Point at = Project(x, 70, 0, 640, 480);
        sphereShown = sphereShown || Lit(shot, window.ClientPoint(at.x, at.y));
    }
    EXPECT_TRUE(sphereShown) << shot.Describe(window.ClientPoint(320, 140));
    // The corners are the black background.
    EXPECT_FALSE(Lit(shot, window.ClientPoint(2, 2)));
    EXPECT_FALSE(Lit(shot, window.ClientPoint(637, 477)));
    EXPECT_TRUE(session.WaitForWindowGone(window, 60000));

    for (const char* name : {"frames/stage0001.tga", "frames/stage0002.tga", "frames/stage0003.tga"})
        EXPECT_EQ(Identify(session.WorkFile(name)), "640 480 srgb") << name;
    // The frames differ: the figure walks along its path.
    EXPECT_NE(ShellOutput("cmp '" + session.WorkFile("frames/stage0001.tga") + "' '" +
                          session.WorkFile("frames/stage0003.tga") + "'"),
              "");

    // With the alpha buffer the frames are 32-bit.
    SetRenderSettings(session, {kAlphaBuffer});
    RenderFramesUntil(session, "frames/stage0003.tga");
    EXPECT_EQ(Identify(session.WorkFile("frames/stage0002.tga")), "320 240 srgba");

    // The movie scene, opened from the File menu, renders to an AVI file of three frames.
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open", session.WorkFileWindows("stage_movie.cho"));
    session.WaitForWindow("MdiDirectClass", "stage_movie");
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] stage_movie");
    RenderFramesUntil(session, "movie/stage.avi");
    EXPECT_EQ(Probe(session.WorkFile("movie/stage.avi")), "320,240,3\n");

    // Again, larger, with Escape pressed while the second frame is traced: the movie of the
    // first run stays, and the frames of this one are kept beside it, in a movie finished
    // properly, as a message says.
    // The program is held while the key goes in, so the frame it reaches is known: the one
    // the caption names, or the next when that one was just finishing.
    SetRenderSettings(session, {}, "640", "480");
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    // Held on the second of the three frames: on the last one the key could come as the run
    // ends, and then there would be nothing to stop.
    const journey::Window rendering = HoldWhileRendering(session, {"Frame: 2"});
    const int reached = rendering.text.back() - '0';
    session.Key("Escape");
    session.ReleaseProgram();
    EXPECT_TRUE(journey::AnswerMessage(session, "", "OK", 30000));
    EXPECT_TRUE(session.WaitForWindowGone(rendering, 30000));
    EXPECT_EQ(Probe(session.WorkFile("movie/stage.avi")), "320,240,3\n");
    // The frames before it are in a movie that reads to its end.
    const std::string stopped = Probe(session.WorkFile("movie/stage-stopped.avi"));
    EXPECT_TRUE(stopped == "640,480," + std::to_string(reached - 1) + "\n" ||
                stopped == "640,480," + std::to_string(reached) + "\n")
        << stopped << " stopped in " << rendering.text;
    // And nothing else is left in the folder: no unfinished movie beside them.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(session.WorkFile("movie")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"stage-stopped.avi", "stage.avi"}));

    // A movie longer than one movie file holds goes on in a next file beside the first, and
    // the box names each. The limit of a file is lowered for the test (KX_MOVIE_FILE_LIMIT,
    // read at the program's start) to what two frames of 320 x 240 take with the margin kept
    // below it: 2,048 bytes of headers, 230,408 a frame, the index and the writer's last 20.
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
    session.SetProgramEnvironment("KX_MOVIE_FILE_LIMIT", std::to_string(2048 + 2 * 230408 + 8 + 32 + 20 + 65536));
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open", session.WorkFileWindows("stage_movie.cho"));
    session.WaitForWindow("MdiDirectClass", "stage_movie");
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] stage_movie");
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    const journey::Window box = session.WaitForDialog(journey::kProgramCaption, 60000);
    const std::string first = "[ " + session.WorkFileWindows("movie\\stage.avi") + " ]: frames 1 to 2";
    EXPECT_TRUE(session.ChildWindow(box, "Static", first).Valid()) << first;
    session.SettledScreenshot("movie_in_two_files");
    EXPECT_TRUE(journey::AnswerMessage(
        session, "[ " + session.WorkFileWindows("movie\\stage-2.avi") + " ]: frames 3 to 3", "OK", 30000));
    EXPECT_TRUE(journey::WaitUntil([&] { return !session.FindWindow("RenderClass", "RENDER").Valid(); }, 30000, 100));
    EXPECT_EQ(Probe(session.WorkFile("movie/stage.avi")), "320,240,2\n");
    EXPECT_EQ(Probe(session.WorkFile("movie/stage-2.avi")), "320,240,1\n");
    EXPECT_EQ(Probe(session.WorkFile("movie/stage-stopped.avi")), stopped);
    // Render > Play Animation... of the movie just rendered plays both its files as one movie
    // in one window: three frames, the caption naming the file the frame shown stands in (its
    // last frame, End, in the second; its first, Home, in the first).
    // Play Animation... of it, stopped and taken to its last frame (End): the window with it.
    const auto playToItsEnd = [&](const char* when) {
        session.ChooseMenuByMouse({"Render", "Play Animation..."});
        session.AnswerFileDialog("Open Animation", session.WorkFileWindows("movie\\stage.avi"));
        const journey::Window window = session.WaitForWindow("KX3DMovieWindow", "stage.avi (playing)", 15000);
        session.Click(session.Control(window, kMovieStop).rect.Center());
        session.Key("End");
        EXPECT_TRUE(session.WaitForWindow("KX3DMovieWindow", "stage-2.avi (stopped)", 5000).Valid())
            << "its second file holds its last frame " << when;
        EXPECT_EQ(session.Text(session.Control(window, kMovieCounter)), "3 / 3") << when;
        return window;
    };
    const journey::Window playing = playToItsEnd("as rendered");
    session.Key("Home");
    EXPECT_TRUE(session.WaitForWindow("KX3DMovieWindow", "stage.avi (stopped)", 5000).Valid()) << "then its first";
    session.Key("alt+F4");
    EXPECT_TRUE(session.WaitForWindowGone(playing, 5000));

    // Started again, with nothing of that run in memory: Play Animation... of the movie's first
    // file still plays both its files, each found by what it is (marked as a file of that movie,
    // listed by its first file).
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
    session.StartProgram();
    const journey::Window again = playToItsEnd("after a restart");
    session.Key("alt+F4");
    EXPECT_TRUE(session.WaitForWindowGone(again, 5000));

    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// The render window dragged by its caption while its frames are traced (on every core):
// it follows the mouse by itself, and no loop of the system's runs meanwhile (one would
// dispatch the messages of every other window, a command among them, while the threads read
// the scene); the run goes on, frame after frame, while the button is down, the window stays
// where it is let go, and Escape ends the run with the frames before it whole. The scene is
// the stage over thirty frames, opened from the File menu.
void DragTheRenderWindowWhileItsFramesAreTraced(journey::Session& session) {
    // The figure walks over the first two frames and stands still after them.
    std::string scene = journey::ReadFileBytes(std::string(KX_TEST_DATA) + "/stage/stage.cho");
    ASSERT_NE(scene.find("3 1 3 1\n"), std::string::npos);
    scene.replace(scene.find("3 1 3 1\n"), 8, "30 1 30 1\n");
    std::ofstream(session.WorkFile("long.cho"), std::ios::binary) << scene;
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open", session.WorkFileWindows("long.cho"));
    session.WaitForWindow("MdiDirectClass", "long");
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] long");
    SetRenderSettings(session, {kShadows}, "960", "600");
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    const journey::Window window = session.AwaitTopWindow("RenderClass", {"stage0002"}, 30000);
    ASSERT_TRUE(window.Valid());
    const Point grab{window.rect.left + 60, window.rect.top + 8};  // on the caption
    auto noSystemLoop = [&](const char* when) {
        const journey::GuiState state = session.State();
        EXPECT_EQ(state.moveSize, 0u) << when;
        EXPECT_EQ(state.flags & 0x2, 0u) << when << ": the system's move loop (GUI_INMOVESIZE) runs";
        EXPECT_EQ(state.capture, window.handle) << when;
    };
    auto placedAt = [&](int dx, int dy) {
        return journey::WaitUntil(
            [&] {
                const journey::Window now = session.Refresh(window);
                return now.rect.left == window.rect.left + dx && now.rect.top == window.rect.top + dy;
            },
            3000, 20);
    };
    session.MouseDown(grab);
    session.MoveTo({grab.x + 40, grab.y + 30});
    EXPECT_TRUE(placedAt(40, 30));
    noSystemLoop("moved once");
    session.MoveTo({grab.x + 80, grab.y + 60});
    EXPECT_TRUE(placedAt(80, 60));
    // The frames go on with the button down.
    EXPECT_TRUE(
        session.AwaitTopWindow("RenderClass", {"stage0005", "stage0006", "stage0007"}, 20000).Valid());
    noSystemLoop("three frames later");
    session.MouseUp();
    session.MoveTo({grab.x + 200, grab.y + 150});
    session.Sync();
    EXPECT_TRUE(placedAt(80, 60)) << "let go, the window stays";
    session.Key("Escape");
    EXPECT_TRUE(session.WaitForWindowGone(window, 30000));
    session.Sync();
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a box";
    // The caption names a frame as its tracing starts, and Escape may stop that one: the frame
    // before it, and the first ones, were written whole.
    for (const char* name : {"frames/stage0001.tga", "frames/stage0002.tga", "frames/stage0004.tga"})
        EXPECT_EQ(Identify(session.WorkFile(name)), "960 600 srgb") << name;
    // The settings as they were (the program keeps them for its next start).
    SetRenderSettings(session, {kShadows}, "160", "120");
}

// The stage scene under another name with its figure in another draw mode (the number the
// file keeps: 2 Bound, 3 Curved), written into C:\work.
void WriteStageWithDrawMode(journey::Session& session, const std::string& name, int mode) {
    std::string scene = journey::ReadFileBytes(std::string(KX_TEST_DATA) + "/stage/stage.cho");
    const std::string modes = "stage.fig\n2 1 2\n";
    const std::size_t at = scene.find(modes);
    ASSERT_NE(at, std::string::npos);
    scene.replace(at, modes.size(), "stage.fig\n2 " + std::to_string(mode) + " 2\n");
    std::ofstream(session.WorkFile(name), std::ios::binary) << scene;
}

// A scene whose figure the Direction window draws as bounds, opened and rendered in Photo
// mode from the camera view: its Targa frames show the figure (the dome lit where it stands in frame 2) and
// are those of the same scene with the figure drawn Curved, byte for byte. Later in the same
// run, the render window is dragged while a longer scene's frames are traced.
TEST(RenderJourney, AFigureDrawnAsBoundsIsRenderedAsACurvedOneIs) {
    journey::Session session(stage::RenderOptions());
    for (const char* f : kFixture) session.CopyToWork(std::string(KX_TEST_DATA) + "/stage/" + f, f);
    WriteStageWithDrawMode(session, "bound.cho", 2);
    WriteStageWithDrawMode(session, "curved.cho", 3);
    session.StartProgram({"C:\\work\\bound.cho"});
    session.WaitForWindow("MdiDirectClass", "bound");
    // Frames render the window's view: keypad 1, the camera view.
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] bound");
    SetRenderSettings(session, {}, "160", "120");
    const char* const frames[] = {"frames/stage0001.tga", "frames/stage0002.tga", "frames/stage0003.tga"};
    auto render = [&] {
        std::vector<std::string> written;
        for (const char* f : frames) std::remove(session.WorkFile(f).c_str());
        RenderFramesUntil(session, frames[2]);
        for (const char* f : frames) written.push_back(journey::ReadFileBytes(session.WorkFile(f)));
        return written;
    };
    const std::vector<std::string> bound = render();
    // Kept beside, to be looked at when they differ.
    for (int i = 0; i < 3; ++i)
        std::ofstream(session.WorkFile("frames/bound000" + std::to_string(i + 1) + ".tga"), std::ios::binary)
            << bound[static_cast<std::size_t>(i)];
    // The dome's front slope in frame 2 (the figure at x = 0) is lit, the corner is not.
    const Point domeSlope = Project(0, 30, 30, 160, 120);
    const std::string slope = PixelsAround(session.WorkFile(frames[1]), domeSlope, 0);
    EXPECT_EQ(slope.find("#000000"), std::string::npos) << slope;
    EXPECT_NE(PixelsAround(session.WorkFile(frames[1]), Point{2, 2}, 0).find("#000000"), std::string::npos);

    // File > Open Choreography... of the curved scene, rendered from its camera view.
    auto openCurvedAndRender = [&] {
        session.ChooseMenuByMouse({"File", "Open Choreography..."});
        session.AnswerFileDialog("Open", session.WorkFileWindows("curved.cho"));
        session.WaitForWindow("MdiDirectClass", "curved");
        session.Key("KP_1");
        session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] curved");
        // The render settings are the scene's: set as they were for the first.
        SetRenderSettings(session, {}, "160", "120");
        return render();
    };
    const std::vector<std::string> curved = openCurvedAndRender();
    for (std::size_t i = 0; i < bound.size(); ++i) {
        EXPECT_FALSE(bound[i].empty()) << frames[i];
        EXPECT_TRUE(bound[i] == curved[i]) << frames[i];
    }

    // A scene whose output name climbs out of its folder: Render Frames first shows where
    // the frames would go and asks. No renders nothing; Yes renders there.
    std::string climbing = journey::ReadFileBytes(session.WorkFile("curved.cho"));
    const std::string output = "frames\\stage0000.tga\n";
    ASSERT_NE(climbing.find(output), std::string::npos);
    climbing.replace(climbing.find(output), output.size(), "..\\elsewhere\\shot0000.tga\n");
    std::ofstream(session.WorkFile("climbing.cho"), std::ios::binary) << climbing;
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open", session.WorkFileWindows("climbing.cho"));
    session.WaitForWindow("MdiDirectClass", "climbing");
    const std::string question =
        "Write into this folder?\n\n[C:\\elsewhere]\n\nIt lies outside the document's folder:\n[C:\\work]";
    const std::string shot = session.WorkFile("../elsewhere/shot0003.tga");
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::AnswerMessage(session, question, "&No"));
    EXPECT_FALSE(session.FindWindow("RenderClass", "RENDER").Valid());
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("../elsewhere")));
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::AnswerMessage(session, question, "&Yes"));
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(shot) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
        60000, 100));
    EXPECT_GT(journey::ReadFileBytes(shot).size(), 18u) << shot;

    // The dome's texture file goes, and the scene is opened again: its frame shows the dome
    // without the checker the program read before. A red picture put in its place shows on
    // the dome once the scene is opened again.
    // The checker's colour there, in the frame kept from the first scene.
    const std::string checkered = HexAt(session.WorkFile("frames/bound0002.tga"), domeSlope);
    ASSERT_EQ(std::remove(session.WorkFile("checker.tga").c_str()), 0);
    EXPECT_FALSE(openCurvedAndRender()[1].empty());
    const std::string bare = HexAt(session.WorkFile(frames[1]), domeSlope);
    EXPECT_NE(bare, checkered) << "the checker, gone from the disk, still on the dome: " << bare;
    EXPECT_FALSE(Reddish(bare)) << bare;
    std::ofstream(session.WorkFile("checker.tga"), std::ios::binary) << SolidTestTarga(8, 8, TestRgb{255, 0, 0});
    openCurvedAndRender();
    const std::string red = HexAt(session.WorkFile(frames[1]), domeSlope);
    EXPECT_TRUE(Reddish(red)) << red;

    DragTheRenderWindowWhileItsFramesAreTraced(session);

    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());

    // The program again, on a machine that refuses the memory the scene's records need (every
    // large block from the first on): Render Frames says "Low Memory" once and writes no
    // frame, and the program goes on: a second run says it once again, and File > Exit ends
    // the program.
    session.SetProgramEnvironment("KX_LARGE_BLOCK_FAULTS", "1");
    for (const char* f : frames) std::remove(session.WorkFile(f).c_str());
    session.StartProgram({"C:\\work\\curved.cho"});
    session.WaitForWindow("MdiDirectClass", "curved");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        session.ChooseMenuByMouse({"Render", "Render Frames"});
        EXPECT_TRUE(journey::AnswerMessage(session, "Low Memory", ""));
        EXPECT_TRUE(journey::WaitUntil([&] { return !session.FindWindow("RenderClass", "RENDER").Valid(); }, 10000, 50));
        session.Sync();
        EXPECT_FALSE(session.FindWindow("#32770", journey::kProgramCaption).Valid()) << "a second box";
        for (const char* f : frames) EXPECT_FALSE(std::filesystem::exists(session.WorkFile(f))) << f;
    }
    // Ctrl+Q: quick lock (every redraw of the view shaded), the memory still refused: "Low
    // Memory" once the view's redraw is over, not again when the box's closing uncovers the
    // view, which shows the figure's lines.
    session.Key("ctrl+q");
    EXPECT_TRUE(journey::AnswerMessage(session, "Low Memory", ""));
    session.Sync();
    EXPECT_FALSE(journey::WaitUntil(
        [&] { return session.FindWindow("#32770", journey::kProgramCaption).Valid(); }, 500, 50))
        << "a second box";
    const journey::Window view = session.WaitForWindow("MdiDirectClass", "curved");
    const journey::Image lines = session.SettledScreenshot("low_memory_lines");
    int cyan = 0;
    for (int y = 0; y < view.client.Height(); ++y)
        for (int x = 0; x < view.client.Width(); ++x)
            cyan += lines.At(view.ClientPoint(x, y)) == journey::Rgb{0, 255, 255};
    EXPECT_GT(cyan, 20) << "the figure's lines";
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// A fresh start without a scene: the untitled start-up scene renders at once where the
// settings say (Targa frames in C:\work, 80 x 60), and Render Settings' "<< Browse" names
// another output in the save dialog, which the next render writes.
TEST(RenderJourney, FreshStartRendersWhereTheSettingsSayAndBrowseNamesAnother) {
    journey::Options options;
    options.settings =
        "[RENDER]\r\nFilename=C:\\work\\fresh0000.tga\r\nRenderFormat=TGA\r\nRenderMode=ZBUFFER\r\n"
        "OutputSizePreset=MINI\r\n[DIRECTION]\r\nDefaultFrames=2\r\n";
    journey::Session session(options);
    session.StartProgram();
    session.WaitForWindow("MdiDirectClass", "untitled");
    RenderFramesUntil(session, "fresh0002.tga");
    EXPECT_EQ(Identify(session.WorkFile("fresh0001.tga")), "80 60 srgb");

    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window dialog = session.WaitForDialog("Render Settings");
    const journey::Window name = session.Control(dialog, 13615);
    EXPECT_EQ(session.Text(name), "fresh0000.tga");
    session.ClickButton(dialog, "<< &Browse");
    session.AnswerFileDialog("Save Renderings As", "C:\\work\\browsed0000.tga");
    EXPECT_EQ(session.Text(name), "browsed0000.tga");
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
    RenderFramesUntil(session, "browsed0002.tga");
    EXPECT_EQ(Identify(session.WorkFile("browsed0001.tga")), "80 60 srgb");
}

}  // namespace
