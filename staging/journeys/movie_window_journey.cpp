// Movies in the program's own movie window as a user plays them: the lamp sample rendered to a
// movie (30 frames of 320 x 240, 24 bits, the z-buffer's shading) by Render > Render Frames, and
// a clip ffmpeg makes with its default sound (MP3) and its picture starting after the sound,
// each played by Render > Play Animation...; stopped with the Stop button and taken to a frame
// with the keys Home and Right, the window's picture on the screen is that frame as ffmpeg
// decodes it, pixel for pixel (never a black one: the frames compared are lit). The clip's
// window says its sound is not played. The Windows menu names both windows and brings the
// lamp's forward; played again, the lamp is rendered over at 160 x 120 while its window plays it:
// the movie is replaced (no "-new" file, no question), and the window, still listed, shows the
// new movie as ffmpeg decodes it. Closed with Alt+F4, the window gives the keys back to the
// frame, not to the Tools panel. With no document window left, the frame's menu lists the clip's
// window in a Windows menu of its own, and the window stays seen over the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "staging/journeys/stage_camera.h"
#include "testing/ffmpeg_movies.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

namespace fs = std::filesystem;
using journey::Point;

constexpr char kMovieClass[] = "KX3DMovieWindow";
constexpr int kPlayButton = 101, kStopButton = 102, kCounter = 104, kSoundNote = 105;

// Where the shown frame of `width` x `height` first differs from ffmpeg's decode of it (rows of
// red, green, blue from the top): the window shows a frame at its own size across the middle of
// its client area, at its top. "" where every pixel agrees.
std::string ShownAgainst(const journey::Image& shot, const journey::Window& window, int width, int height,
                         const std::string& decoded) {
    const int left = (window.client.Width() - width) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const journey::Rgb got = shot.At(window.ClientPoint(left + x, y));
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            const journey::Rgb want{static_cast<unsigned char>(decoded[at]),
                                    static_cast<unsigned char>(decoded[at + 1]),
                                    static_cast<unsigned char>(decoded[at + 2])};
            if (!(got == want))
                return "first unlike at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       shot.Describe(window.ClientPoint(left + x, y), 1);
        }
    return std::string();
}

// The pixels of a decoded frame that are not black.
int Lit(const std::string& decoded) {
    int lit = 0;
    for (std::size_t at = 0; at + 2 < decoded.size(); at += 3)
        lit += decoded[at] || decoded[at + 1] || decoded[at + 2];
    return lit;
}

// Stops the movie with the Stop button and takes it to the frame at `position` with the keys
// Home and Right; true where the counter then says so.
bool GoToFrame(journey::Session& session, const journey::Window& movie, int position, int frames) {
    session.Click(session.Control(movie, kStopButton).rect.Center());
    session.Key("Home");
    for (int i = 0; i < position; ++i) session.Key("Right");
    session.Sync();
    const std::string want = std::to_string(position + 1) + " / " + std::to_string(frames);
    if (journey::WaitUntil([&] { return session.Text(session.Control(movie, kCounter)) == want; }, 5000, 50))
        return true;
    session.Screenshot("not_at_frame_" + std::to_string(position + 1));
    ADD_FAILURE() << "the counter says " << session.Text(session.Control(movie, kCounter)) << ", not "
                  << want;
    return false;
}

// Render > Render Frames of the scene in front, waited for until `movie` (a Linux path) is
// written and the render window has gone.
void RenderMovie(journey::Session& session, const std::string& movie, fs::file_time_type after) {
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            std::error_code e;
            return fs::exists(movie, e) && fs::last_write_time(movie, e) > after &&
                   !session.FindWindow("RenderClass", "RENDER").Valid();
        },
        120000, 100))
        << movie;
    session.Sync();
}

// The top-level window a window stands in (itself where it is one).
std::uint64_t TopWindowOf(journey::Session& session, std::uint64_t handle) {
    const std::vector<journey::Window> windows = session.Windows();
    for (int depth = 0; depth < 16; ++depth) {
        const auto w = std::find_if(windows.begin(), windows.end(),
                                    [&](const journey::Window& o) { return o.handle == handle; });
        if (w == windows.end() || !w->parent) return handle;
        handle = w->parent;
    }
    return handle;
}

// The Windows menu's items naming movie windows.
std::vector<std::string> MovieItems(journey::Session& session) {
    std::vector<std::string> names;
    const std::vector<journey::MenuItem> bar = session.MenuBar();
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (bar[i].Label() != "Windows") continue;
        for (const journey::MenuItem& item : session.Menu(std::to_string(i)))
            if (item.Label().rfind("Movie [ ", 0) == 0) names.push_back(item.Label());
    }
    return names;
}

TEST(MovieWindowJourney, TheRenderedLampAndAnFfmpegClipShowTheirFramesAsFfmpegDecodesThem) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    journey::Options options;
    options.settings += "[RENDER]\r\nRenderMode=ZBUFFER\r\nShadows=OFF\r\nAlphaBuffer=OFF\r\n";
    journey::Session session(options);
    // The lamp sample in C:\work\lamp, its frames going to lamp.avi beside the scene.
    const fs::path lamp = session.WorkFile("lamp");
    fs::copy(KX_TEST_DATA, lamp, fs::copy_options::recursive);
    std::string scene = journey::ReadFileBytes((lamp / "lamp.cho").string());
    const std::string frames = "frames\\lamp0000.tga\n";
    ASSERT_NE(scene.find(frames), std::string::npos);
    scene.replace(scene.find(frames), frames.size(), "lamp.avi\n");
    std::ofstream((lamp / "lamp.cho").string(), std::ios::binary) << scene;
    const std::string movie = (lamp / "lamp.avi").string();

    session.StartProgram({"C:\\work\\lamp\\lamp.cho"});
    session.WaitForWindow("MdiDirectClass", "lamp");
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] lamp");
    RenderMovie(session, movie, fs::file_time_type::min());
    ffmpeg_movies::Decode decode;
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode));
    ASSERT_EQ(decode.width, 320);
    ASSERT_EQ(decode.height, 240);
    ASSERT_EQ(decode.positions, 30);

    // Render > Play Animation... of it: frame 13 on the screen as ffmpeg decodes it.
    session.ChooseMenuByMouse({"Render", "Play Animation..."});
    session.AnswerFileDialog("Open Animation", "C:\\work\\lamp\\lamp.avi");
    journey::Window played = session.WaitForWindow(kMovieClass, "lamp.avi (playing)", 15000);
    EXPECT_FALSE(session.Control(played, kSoundNote).visible) << "the rendered movie has no sound";
    ASSERT_TRUE(GoToFrame(session, played, 12, 30));
    ASSERT_GT(Lit(decode.At(12)), 1000) << "the frame compared is lit";
    journey::Image shot = session.SettledScreenshot("lamp_frame_13");
    EXPECT_EQ(ShownAgainst(shot, session.Refresh(played), 320, 240, decode.At(12)), "");

    // A clip ffmpeg makes with its default sound (MP3), the picture 0.2 s after it.
    const std::string clip = session.WorkFile("clip.avi");
    ASSERT_TRUE(
        ffmpeg_movies::Make("-itsoffset 0.2 -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                            "sine=frequency=440 -t 2 -c:v rawvideo -pix_fmt bgr24",
                            clip));
    ffmpeg_movies::Decode clipDecode;
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(clip, &clipDecode));
    session.ChooseMenuByMouse({"Render", "Play Animation..."});
    session.AnswerFileDialog("Open Animation", "C:\\work\\clip.avi");
    const journey::Window clipWindow = session.WaitForWindow(kMovieClass, "clip.avi (playing)", 15000);
    const journey::Window note = session.Control(clipWindow, kSoundNote);
    EXPECT_TRUE(note.visible);
    EXPECT_EQ(session.Text(note), "This movie's sound is not played: only its pictures are shown.");
    ASSERT_TRUE(GoToFrame(session, clipWindow, 20, clipDecode.positions));
    ASSERT_GT(Lit(clipDecode.At(20)), 1000);
    shot = session.SettledScreenshot("clip_frame_21");
    EXPECT_EQ(ShownAgainst(shot, session.Refresh(clipWindow), 160, 120, clipDecode.At(20)), "");

    // Both windows are named in the Windows menu; the lamp's item brings it forward, and it
    // plays again.
    EXPECT_EQ(MovieItems(session), (std::vector<std::string>{"Movie [ lamp.avi ]", "Movie [ clip.avi ]"}));
    session.ChooseMenuByMouse({"Windows", "Movie [ lamp.avi ]"});
    EXPECT_TRUE(journey::WaitUntil([&] { return session.State().active == played.handle; }, 5000, 50));
    session.Click(session.Control(played, kPlayButton).rect.Center());
    session.WaitForWindow(kMovieClass, "lamp.avi (playing)", 5000);

    // Rendered over at 160 x 120 while its window plays it: the movie is replaced without a
    // question and nothing is left beside it; the window, still listed, shows the new movie.
    const fs::file_time_type written = fs::last_write_time(movie);
    stage::SetRenderSettings(session, {}, "160", "120", stage::kFast);
    RenderMovie(session, movie, written);
    EXPECT_FALSE(session.FindWindow("#32770", "").Valid()) << "no question, no box";
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(lamp))
        if (entry.path().extension() == ".avi") beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"lamp.avi"});
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode));
    ASSERT_EQ(decode.width, 160);
    EXPECT_EQ(MovieItems(session), (std::vector<std::string>{"Movie [ lamp.avi ]", "Movie [ clip.avi ]"}));
    played = session.WaitForWindow(kMovieClass, "lamp.avi (playing)", 15000);
    // (Smaller now, it may stand under the clip's window: its item brings it forward.)
    session.ChooseMenuByMouse({"Windows", "Movie [ lamp.avi ]"});
    EXPECT_TRUE(journey::WaitUntil([&] { return session.State().active == played.handle; }, 5000, 50));
    played = session.Refresh(played);
    ASSERT_TRUE(GoToFrame(session, played, 29, 30));
    shot = session.SettledScreenshot("lamp_again_frame_30");
    EXPECT_EQ(ShownAgainst(shot, session.Refresh(played), 160, 120, decode.At(29)), "");

    // Closed with Alt+F4 (it has the keys): the frame has them back, not the Tools panel.
    const journey::Window tools = session.WaitForWindow("WndClass", "Tools");
    session.Key("alt+F4");
    EXPECT_TRUE(session.WaitForWindowGone(played, 5000));
    session.Sync();
    const journey::GuiState state = session.State();
    EXPECT_EQ(state.active, session.Frame().handle);
    EXPECT_NE(state.active, tools.handle);
    EXPECT_EQ(TopWindowOf(session, state.focus), session.Frame().handle) << "the keys are the frame's";
    EXPECT_EQ(MovieItems(session), std::vector<std::string>{"Movie [ clip.avi ]"});

    // The scene's window closed (its changes not kept), no document window left: the frame's menu
    // has a Windows menu of the movie windows' own. Clicked, the frame comes in front, and the
    // clip's window is still seen over it, its frame as ffmpeg decodes it; its item brings it
    // forward.
    const journey::Window direction = session.FindWindow("MdiDirectClass");
    session.ChooseMenuByMouse({"Windows", "Close"});
    if (session.FindWindow("#32770", "").Valid() || !session.WaitForWindowGone(direction, 3000)) {
        EXPECT_TRUE(journey::AnswerMessage(session, "", "&No"));
    }
    EXPECT_TRUE(session.WaitForWindowGone(direction, 5000));
    std::vector<std::string> bar;
    for (const journey::MenuItem& item : session.MenuBar()) bar.push_back(item.Label());
    EXPECT_EQ(bar, (std::vector<std::string>{"File", "Windows", "Help"}));
    EXPECT_EQ(MovieItems(session), std::vector<std::string>{"Movie [ clip.avi ]"});
    const journey::Window frame = session.Frame();
    const journey::Window empty = session.FindWindow("MdiClientClass");
    ASSERT_TRUE(empty.Valid());
    session.Click(journey::Point{empty.client.left + 20, empty.client.bottom - 20});
    session.Sync();
    EXPECT_TRUE(journey::WaitUntil([&] { return session.State().active == frame.handle; }, 5000, 50));
    shot = session.SettledScreenshot("clip_over_the_frame");
    EXPECT_EQ(ShownAgainst(shot, session.Refresh(clipWindow), 160, 120, clipDecode.At(20)), "")
        << "the clip's window is not hidden behind the frame";
    session.ChooseMenuByMouse({"Windows", "Movie [ clip.avi ]"});
    EXPECT_TRUE(journey::WaitUntil([&] { return session.State().active == clipWindow.handle; }, 5000, 50));
    session.ChooseMenuByMouse({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
