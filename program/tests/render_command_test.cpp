// The Direction window's Render command as the program runs it: the stage fixture opened
// as a choreography, Render > Render Frames from the frame's menu, and the frames written
// as numbered Targa files or as an AVI movie; Escape in the middle of a movie keeps the
// frames done and finishes the movie; the render window closes and the windows come back,
// also when memory is refused to the run. An Escape taken just as a render thread is refused
// memory stops a run or a view's drawing quietly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "character/figure.h"
#include "choreography/choreography.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/program_settings.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "foundation/windows/resource_text.h"
#include "program/app_startup.h"
#include "program/startup_settings.h"
#include "testing/gui/project_list_scope.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "imaging/abort_poll.h"
#include "imaging/image.h"
#include "imaging/image_source.h"
#include "imaging/avi_file.h"
#include "imaging/targa.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_files.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/movie_writer.h"
#include "materials/material_list.h"
#include "model/segment/segment.h"
#include "render/frame_driver.h"
#include "render/preview/preview_session.h"
#include "render/preview/view_render_mode.h"
#include "render/preview/win32/view_redraw.h"
#include "render/render_scene.h"
#include "render/shading.h"
#include "render/tests/targa_file.h"
#include "staging/win32/render_frames.h"
#include "render/win32/render_window.h"
#include "resources/resource_ids.h"
#include "foundation/views/guide_markers.h"
#include "testing/escape_meets_refusal.h"
#include "imaging/win32/movie_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/temp_folder_scope.h"

namespace {

const std::string kStage = KX_STAGE_DATA;

class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Escape and the render window's messages reach a run as they do in the program.
        InstallPlatformServices();
        for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
            ASSERT_TRUE(WriteFileBytes(dir_.File(f), ReadFileBytes(kStage + "/" + f))) << f;
        ASSERT_EQ(OpenDirectionWindow(Win(dir_.File("stage.cho"))), 0);
        ASSERT_NE(FindDirectionWindow(), nullptr);
        // Frames render the window's view: the camera view shows the scene through its camera.
        FindDirectionWindow()->SetViewNumber(kCameraView);
        MovieCompressorOptions() = CompressorOptions();  // uncompressed, asks nothing
    }
    void TearDown() override {
        SetRenderMeterHook(nullptr);
        GetChoreography().changed = false;
        DestroyAllRegistered();
        Pump();
        ResetToNewChoreography();
        // A new scene keeps the render settings: the next test starts from the defaults.
        CopyRenderSettings(Choreography(), &GetChoreography());
    }
    static std::string Win(std::string path) {
        for (char& ch : path)
            if (ch == '/') ch = '\\';
        return path;
    }
    static void Render() { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_RENDER_FRAMES, 0); }

    SettingsFileScope settings_;
    TempDir dir_;
};

TEST_F(RenderCommandTest, FramesOneToThreeBecomeNumberedTargaFiles) {
    Choreography& c = GetChoreography();
    EXPECT_EQ(c.renderFormat, kFormatTga);  // from the output name's extension
    c.renderMode = 8;
    c.renderFlags |= kRenderShadows;
    RecordingSeam seam;
    Render();
    EXPECT_EQ(GetRenderWindow(), nullptr);  // closed at the end of the run
    EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
    EXPECT_TRUE(IsWindowEnabled(FindDirectionWindow()->Handle()));
    for (const char* name : {"frames/stage0001.tga", "frames/stage0002.tga", "frames/stage0003.tga"}) {
        Image picture = ReadTargaFile(dir_.File(name));
        EXPECT_EQ(picture.width, 64) << name;
        EXPECT_EQ(picture.height, 48) << name;
        EXPECT_EQ(picture.channels, 3) << name;
    }
    EXPECT_TRUE(seam.boxes.empty());
    // With the alpha buffer the frames carry their coverage: 32 bits.
    c.renderOptions |= kOutputAlphaBuffer;
    Render();
    EXPECT_EQ(ReadTargaFile(dir_.File("frames/stage0002.tga")).channels, 4);
}

TEST_F(RenderCommandTest, TheZBufferModeDrawsTheFramesWithTheShadedPreview) {
    Choreography& c = GetChoreography();
    RecordingSeam seam;
    // The same frame drawn by the shaded preview and ray traced: the same background, and
    // the dome and the sphere primitive where the ray tracer puts them.
    c.renderMode = 4;
    c.renderFlags |= kRenderShadows;
    Render();
    EXPECT_TRUE(seam.boxes.empty());
    const Image shaded = ReadTargaFile(dir_.File("frames/stage0002.tga"));
    c.renderMode = 8;
    Render();
    const Image traced = ReadTargaFile(dir_.File("frames/stage0002.tga"));
    ASSERT_EQ(64, shaded.width);
    ASSERT_EQ(48, shaded.height);
    ASSERT_EQ(64, traced.width);
    const std::uint32_t background = GetImagePixel(traced, 0, 0);
    EXPECT_EQ(background, GetImagePixel(shaded, 0, 0));
    auto isDrawn = [&](const Image& image, int x, int y) {
        return x >= 0 && y >= 0 && x < 64 && y < 48 && GetImagePixel(image, x, y) != background;
    };
    // Every pixel the one draws, the other draws too, or one next to it (the outlines may
    // differ by a pixel).
    for (const auto& [one, other] : {std::pair{&shaded, &traced}, std::pair{&traced, &shaded}}) {
        int drawn = 0, apart = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                if (!isDrawn(*one, x, y)) continue;
                ++drawn;
                bool beside = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) beside = beside || isDrawn(*other, x + dx, y + dy);
                apart += !beside;
            }
        // The camera frame 20 pixels inside the 64-pixel picture sets the zoom: the dome and
        // the sphere cover some 50 pixels.
        EXPECT_GT(drawn, 40);
        EXPECT_EQ(0, apart) << (one == &shaded ? "drawn by the preview only" : "traced only");
    }
}

TEST_F(RenderCommandTest, TheWireframeModeDrawsTheSplinesWhereTheShadedFrameHasTheDome) {
    Choreography& c = GetChoreography();
    RecordingSeam seam;
    c.renderMode = 4;
    Render();
    const Image shaded = ReadTargaFile(dir_.File("frames/stage0002.tga"));
    c.renderMode = 1;
    Render();
    EXPECT_TRUE(seam.boxes.empty());
    const Image wire = ReadTargaFile(dir_.File("frames/stage0002.tga"));
    ASSERT_EQ(64, wire.width);
    ASSERT_EQ(48, wire.height);
    // White lines over the shaded frame's background, each next to a pixel the shaded frame
    // draws the dome at.
    const std::uint32_t background = GetImagePixel(shaded, 0, 0);
    int lines = 0, apart = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t p = GetImagePixel(wire, x, y);
            if (p == background) continue;
            ASSERT_EQ(0xFFFFFFu, p & 0xFFFFFFu) << x << "," << y;
            ++lines;
            bool beside = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    beside = beside || (u >= 0 && v >= 0 && u < 64 && v < 48 &&
                                        GetImagePixel(shaded, u, v) != background);
                }
            apart += !beside;
        }
    EXPECT_GT(lines, 20);
    EXPECT_EQ(0, apart);
}

// The box that says where a stopped movie's frames were kept.
constexpr int kMovieStoppedBox = 13419;
bool g_escapePosted = false;  // the Escape of the run, posted once

// The Escape of a movie's run, posted as the render window's caption names its second frame.
void EscapeAtTheSecondFrame(const std::string&, int) {
    HWND w = GetRenderWindow();
    char caption[128] = {};
    if (w) GetWindowTextA(w, caption, sizeof caption);
    if (!g_escapePosted && std::string(caption).find("Frame: 2") != std::string::npos) {
        g_escapePosted = true;
        PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

TEST_F(RenderCommandTest, MovieOfThreeFramesAndEscapeInTheMiddle) {
    Choreography& c = GetChoreography();
    c.renderMode = 8;
    c.renderFormat = kFormatAvi;
    c.outputFile = Win(dir_.File("stage.avi"));
    c.renderFlags |= kRenderFrameNumber;
    Render();
    AviInfo info;
    ASSERT_TRUE(ReadAviInfo(1, c.outputFile, &info));
    EXPECT_EQ(info.frameCount, 3);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_FALSE(IsAviOpen());
    // QuickTime and PICT output are Video for Windows movies too, under the name given.
    for (const auto& [format, name] : {std::pair{kFormatQt, "stage.mov"}, std::pair{kFormatPict, "stage.pct"}}) {
        c.renderFormat = format;
        c.outputFile = Win(dir_.File(name));
        Render();
        AviInfo movie;
        ASSERT_TRUE(ReadAviInfo(1, c.outputFile, &movie)) << name;
        EXPECT_EQ(movie.frameCount, 3) << name;
    }
    c.renderFormat = kFormatAvi;
    // Escape while the second frame is traced: the first frame stays, the movie is whole.
    c.outputFile = Win(dir_.File("stopped.avi"));
    SetRenderMeterHook([](const std::string&, int) {
        HWND w = GetRenderWindow();
        char caption[128] = {};
        if (w) GetWindowTextA(w, caption, sizeof caption);
        if (std::string(caption).find("Frame: 2") != std::string::npos)
            PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    Render();
    SetRenderMeterHook(nullptr);
    EXPECT_FALSE(IsAviOpen());
    ASSERT_TRUE(ReadAviInfo(1, c.outputFile, &info));
    // The queue is asked at most every 20 ms: a frame this small may be finished before the
    // key is read, and is kept; the third is never made.
    EXPECT_TRUE(info.frameCount == 1 || info.frameCount == 2) << info.frameCount;
    EXPECT_EQ(GetRenderWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
    // The frame has the activation back, so its menus answer the keyboard again.
    EXPECT_EQ(GetActiveWindow(), GetFrameWindow());

    // Escape in a movie whose name is taken: the older movie stays, the frames made are kept
    // beside it, and a box says where while the render window still shows the last frame. The
    // stop went with the run's frames: a view drawn again under that box (a paint, say) is
    // drawn whole, its polls answering no stop.
    c.outputFile = Win(dir_.File("stage.avi"));
    RecordingSeam seam;
    int boxes = 0, pollUnderBox = -1, drawnUnderBox = -1;
    seam.beforeAnswer = [&](const RecordingSeam::Box& box) {
        if (box.textId != kMovieStoppedBox) return;
        ++boxes;
        EXPECT_NE(GetRenderWindow(), nullptr);
        pollUnderBox = PollAbortNow();
        ViewRenderMode shaded = CurrentViewRenderMode(kToolModePreview);
        shaded.zBuffer = true;
        shaded.rayTrace = false;
        drawnUnderBox = FindDirectionWindow()->RedrawShaded(shaded, kToolModePreview);
    };
    g_escapePosted = false;
    SetRenderMeterHook(EscapeAtTheSecondFrame);
    Render();
    SetRenderMeterHook(nullptr);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(pollUnderBox, 0);
    EXPECT_EQ(drawnUnderBox, 1);
    ASSERT_TRUE(ReadAviInfo(1, c.outputFile, &info));
    EXPECT_EQ(info.frameCount, 3);
    ASSERT_TRUE(ReadAviInfo(1, Win(dir_.File("stage-stopped.avi")), &info));
    EXPECT_TRUE(info.frameCount == 1 || info.frameCount == 2) << info.frameCount;
    EXPECT_EQ(GetRenderWindow(), nullptr);
    EXPECT_EQ(WasAborted(), 0);
}

// Render Frames and Play stopped part way beside an older movie plays the movie the run
// left: the shorter one its frames were kept in, which the box named, and never the older
// movie under the output name. Where every name beside it is taken the frames are kept where
// they were written, which the box names (they were said to be lost, and went), and nothing
// plays: neither the older movie nor "Unrecognizable File Format!". A run not stopped plays
// the movie under its name.
TEST_F(RenderCommandTest, RenderAndPlayPlaysTheMovieTheRunLeft) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    c.renderMode = 8;  // traced: each frame names itself
    c.renderFormat = kFormatAvi;
    c.outputFile = Win(dir_.File("stage.avi"));
    Render();
    const std::string older = ReadFileBytes(dir_.File("stage.avi"));
    ASSERT_FALSE(older.empty());
    struct Case {
        const char* what;
        bool stopped;
        bool namesTaken;  // folders at every name beside the movie
        std::vector<int> boxes;
        const char* played;  // the movie the player names, or none
    } cases[] = {
        {"kept beside the older movie", true, false, {kMovieStoppedBox}, "stage-stopped.avi"},
        {"every name beside it taken", true, true, {kMovieStoppedBox}, nullptr},
        {"not stopped", false, false, {}, "stage.avi"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.namesTaken) {
            for (int n = 1; n < 100; ++n) {
                const std::string name = n == 1 ? "stage-stopped.avi" : "stage-stopped" + std::to_string(n) + ".avi";
                DeleteFileA(Win(dir_.File(name)).c_str());
                ASSERT_TRUE(CreateDirectoryA(Win(dir_.File(name)).c_str(), nullptr)) << name;
            }
        }
        RecordingSeam seam;
        g_escapePosted = !k.stopped;
        SetRenderMeterHook(EscapeAtTheSecondFrame);
        EXPECT_EQ(RenderFramesAndPlay(window), 1);
        SetRenderMeterHook(nullptr);
        EXPECT_TRUE(g_escapePosted);
        EXPECT_EQ(seam.BoxIds(), k.boxes);
        if (k.stopped) {
            EXPECT_EQ(ReadFileBytes(dir_.File("stage.avi")), older);
        }
        // The box names the file the frames are in.
        if (!seam.boxes.empty()) {
            const std::string& said = seam.boxes[0].text;
            const std::size_t from = said.find("[ "), to = said.find(" ]");
            ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
            EXPECT_NE(GetFileAttributesA(said.substr(from + 2, to - from - 2).c_str()),
                      INVALID_FILE_ATTRIBUTES)
                << said;
        }
        // (The movie window stands once its reader read the movie.)
        FinishMovieReadsForTests();
        HWND player = FindWindowA(kMovieWindowClass, nullptr);
        if (k.played) {
            ASSERT_NE(player, nullptr);
            char caption[MAX_PATH + 64] = {};
            GetWindowTextA(player, caption, sizeof caption);
            EXPECT_NE(std::string(caption).find(k.played), std::string::npos) << caption;
        } else {
            EXPECT_EQ(player, nullptr);
        }
        if (player) DestroyWindow(player);
        Pump();
    }
}

// A movie rendered in three files (a frame a file: the limit of a file lowered for the test), its
// first file then copied in its folder as a user copies one ("stage - Copy.avi", and renamed,
// "final.avi"): the copy carries the movie's mark and its list of files, which name the
// original's next files. Play of the copy finds the copy alone, and Render Frames to the copy's
// name replaces the copy and puts its own next files beside it; the original's three files stay
// byte for byte, and are still found as one movie. Rendered at 30 frames a second, every file's
// main header says 33,333 microseconds a frame (the system's writer under Wine put 30,000,000).
TEST_F(RenderCommandTest, ARenderToACopyOfASplitMoviesFirstFileLeavesTheOriginalsFilesAsTheyWere) {
    Choreography& c = GetChoreography();
    c.renderMode = 8;
    c.renderFormat = kFormatAvi;
    c.frameRate = 30;
    MovieFileCount one;
    one.frames = 1;
    one.chunkBytes = MovieChunkBytes(64 * 48 * 3);
    struct LimitScope {
        explicit LimitScope(std::uint64_t bytes) { SetMovieFileLimitForTests(bytes); }
        ~LimitScope() { SetMovieFileLimitForTests(0); }
    } limit(MovieFileBytes(one) + kMovieFileMargin);
    auto files = [&](const std::string& stem) {
        return std::vector<std::string>{Win(dir_.File(stem + ".avi")), Win(dir_.File(stem + "-2.avi")),
                                        Win(dir_.File(stem + "-3.avi"))};
    };
    auto frameTime = [](const std::string& file) {
        const std::string bytes = ReadFileBytes(file);
        std::uint32_t time = 0;
        if (bytes.size() >= 36) std::memcpy(&time, bytes.data() + 32, 4);
        return time;
    };
    RecordingSeam seam;
    c.outputFile = Win(dir_.File("stage.avi"));
    Render();
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{13441}) << "the box naming the movie's three files";
    const std::vector<std::string> original = files("stage");
    ASSERT_EQ(MovieFilesOf(original[0]), original);
    std::vector<std::string> originalBytes;
    for (const std::string& file : original) {
        originalBytes.push_back(ReadFileBytes(file));
        EXPECT_EQ(frameTime(file), 33333u) << file;
    }
    for (const char* copy : {"stage - Copy", "final"}) {
        SCOPED_TRACE(copy);
        const std::vector<std::string> copied = files(copy);
        ASSERT_TRUE(CopyFileA(original[0].c_str(), copied[0].c_str(), TRUE));
        EXPECT_EQ(MovieFilesOf(copied[0]), std::vector<std::string>{copied[0]}) << "the copy plays alone";
        seam.boxes.clear();
        c.outputFile = copied[0];
        Render();
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{13441}) << "the box naming the copy's files, and nothing else";
        for (std::size_t i = 0; i < original.size(); ++i)
            EXPECT_TRUE(ReadFileBytes(original[i]) == originalBytes[i]) << original[i] << " is as it was";
        EXPECT_EQ(MovieFilesOf(original[0]), original);
        EXPECT_EQ(MovieFilesOf(copied[0]), copied);
        for (const std::string& file : copied) {
            AviInfo info;
            EXPECT_TRUE(ReadAviInfo(1, file, &info)) << file;
            EXPECT_EQ(frameTime(file), 33333u) << file;
        }
    }
}

// What a run answers and leaves: 1 once a frame got done, 0 for an empty range, Escape
// before the first frame or a frame that cannot be written ("Trouble Rendering!" once, and
// no frame made after it); the window's current frame is put back on every way out.
int g_escapeAtFrame = 0;  // Escape is queued as the render window's caption names this frame (0: never)
std::string g_lastCaption;  // the render window's last caption

LRESULT CALLBACK EscapeAtCaption(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->message == WM_SETTEXT && m->lParam && m->hwnd == GetRenderWindow()) {
        g_lastCaption = reinterpret_cast<const char*>(m->lParam);
        char name[16];
        std::snprintf(name, sizeof name, "r%04d.tga", g_escapeAtFrame);
        if (g_escapeAtFrame && g_lastCaption.find(name) != std::string::npos)
            PostMessageA(m->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(RenderCommandTest, RangesEscapeAndFailuresAnswerAndPutTheFrameBack) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    ASSERT_TRUE(WriteFileBytes(dir_.File("blocked"), "a file where a folder should be"));
    // A folder where the second frame's file should be.
    ASSERT_TRUE(CreateDirectoryA(Win(dir_.File("stuck")).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(Win(dir_.File("stuck/r0002.tga")).c_str(), nullptr));
    struct Case {
        const char* what;
        float first, last;
        bool escapeBefore;  // Escape queued before the run starts
        int escapeAtFrame;
        const char* folder;
        int result;
        std::vector<int> written, notWritten;
        std::vector<int> boxes;
    } cases[] = {
        {"one frame", 2, 2, false, 0, "one", 1, {2}, {1, 3}, {}},
        {"last frame below the first", 3, 2, false, 0, "empty", 0, {}, {2, 3}, {}},
        {"Escape before the first frame", 1, 3, true, 0, "stopped", 0, {}, {1, 2, 3}, {}},
        // Traced: a traced frame always names itself (quick frames are named a few times a
        // second, the last always).
        {"Escape while the second frame is traced", 1, 3, false, 2, "later", 1, {1}, {3}, {}},
        {"three quick frames", 1, 3, false, 0, "quick", 1, {1, 2, 3}, {}, {}},
        // "Create Directory Error" (a box of its own text) once, then "Trouble Rendering!".
        {"a folder that cannot be made", 1, 3, false, 0, "blocked", 0, {}, {}, {0, IDS_TROUBLE_RENDERING}},
        {"a frame that cannot be written", 1, 4, false, 0, "stuck", 0, {1}, {3, 4}, {IDS_TROUBLE_RENDERING}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.renderMode = k.escapeAtFrame ? 8 : 4;  // traced, else the shaded preview
        c.renderStart = k.first;
        c.renderEnd = k.last;
        c.outputFile = Win(dir_.File(std::string(k.folder) + "/r0000.tga"));
        window->SetCurrentFrame(7);
        g_escapeAtFrame = k.escapeAtFrame;
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, EscapeAtCaption, nullptr, GetCurrentThreadId());
        if (k.escapeBefore) PostMessageA(GetFrameWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
        RecordingSeam seam;
        g_lastCaption.clear();
        EXPECT_EQ(RenderFrames(window), k.result);
        UnhookWindowsHookEx(hook);
        // A run that got to its last frame named it.
        if (!k.written.empty() && k.written.back() == static_cast<int>(k.last)) {
            EXPECT_NE(g_lastCaption.find("r000" + std::to_string(k.written.back()) + ".tga"), std::string::npos)
                << g_lastCaption;
        }
        EXPECT_EQ(seam.BoxIds(), k.boxes);
        if (!k.boxes.empty() && k.boxes[0] == 0) {
            EXPECT_EQ(seam.boxes[0].text.rfind("Create Directory Error [ ", 0), 0u) << seam.boxes[0].text;
        }
        EXPECT_EQ(window->GetCurrentFrame(), 7.0f);
        EXPECT_EQ(GetRenderWindow(), nullptr);
        EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
        auto name = [&](int n) { return dir_.File(std::string(k.folder) + "/r000" + std::to_string(n) + ".tga"); };
        for (int n : k.written) EXPECT_EQ(ReadTargaFile(name(n)).width, 64) << n;
        for (int n : k.notWritten) EXPECT_TRUE(ReadFileBytes(name(n)).empty()) << n;
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        }
    }
}

// A run's frames share one picture: each frame written by a run of three is the file a run
// of that frame alone writes, byte for byte (nothing of the frame before shows through),
// shaded and in wireframe, at 24 bits and with the alpha buffer's coverage.
TEST_F(RenderCommandTest, EachFrameOfARunIsTheFrameRenderedAlone) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    RecordingSeam seam;
    struct Case {
        const char* what;
        int mode;
        bool alpha;
    } cases[] = {{"shaded", 4, false}, {"shaded, alpha buffer", 4, true}, {"wireframe", 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.renderMode = static_cast<std::uint8_t>(k.mode);
        c.renderOptions = static_cast<std::uint8_t>(k.alpha ? c.renderOptions | kOutputAlphaBuffer
                                                            : c.renderOptions & ~kOutputAlphaBuffer);
        const std::string folder = std::string(k.alpha ? "alpha" : "plain") + std::to_string(k.mode);
        auto name = [&](const std::string& run, int n) { return dir_.File(folder + run + "/r000" + std::to_string(n) + ".tga"); };
        c.renderStart = 1;
        c.renderEnd = 3;
        c.outputFile = Win(name("run", 0));
        ASSERT_EQ(RenderFrames(window), 1);
        for (int n = 1; n <= 3; ++n) {
            c.renderStart = c.renderEnd = static_cast<float>(n);
            c.outputFile = Win(name("alone", 0));
            ASSERT_EQ(RenderFrames(window), 1) << n;
            const std::string run = ReadFileBytes(name("run", n)), alone = ReadFileBytes(name("alone", n));
            EXPECT_FALSE(run.empty()) << n;
            EXPECT_TRUE(run == alone) << n;
        }
        // The frames differ: the figure moves along its path.
        EXPECT_NE(ReadFileBytes(name("run", 1)), ReadFileBytes(name("run", 3)));
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// The run's meter refused memory (its text is asked for each time it moves): while a frame is
// traced, by one thread or while several trace (the scan loop's progress), between two shaded
// frames (the run's own), and when the run takes it down with its window. Refused memory =
// std::bad_alloc, as the system refuses it.
enum class MeterRefusal { kInTrace, kBetweenFrames, kTakenDown };
int g_meterRefusals = 0;
MeterRefusal g_meterRefusal = MeterRefusal::kInTrace;
void RefusingMeter(const std::string&, int percent) {
    if (g_meterRefusals > 0) return;
    // The meter is taken down (percent -1) as a render window opens, and as it closes.
    const bool takenDown = percent < 0;
    if (takenDown && !GetRenderWindow()) return;
    if (takenDown != (g_meterRefusal == MeterRefusal::kTakenDown)) return;
    if (g_meterRefusal == MeterRefusal::kInTrace && !IsTraceInputHeld()) return;
    ++g_meterRefusals;
    throw std::bad_alloc();
}

// A run refused memory on the program's thread ends its trace threads before the frame returns
// and, whichever way it leaves, closes the render window, gives the window its view and frame
// back and leaves nothing running: the next run writes the frames a run without failures
// writes.
TEST_F(RenderCommandTest, MemoryRefusedToARunEndsItsThreadsAndTheRun) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    RecordingSeam seam;
    c.outputWidth = 160;  // traced long enough for the meter to move during the frame
    c.outputHeight = 120;
    const struct {
        const char* what;
        int mode, threads;
        MeterRefusal refusal;
    } cases[] = {{"traced on one thread", 8, 1, MeterRefusal::kInTrace},
                 {"traced on eight threads", 8, 8, MeterRefusal::kInTrace},
                 {"shaded on eight threads", 4, 8, MeterRefusal::kBetweenFrames},
                 {"the meter taken down after a shaded run", 4, 8, MeterRefusal::kTakenDown},
                 {"the meter taken down after a traced run", 8, 8, MeterRefusal::kTakenDown}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        c.renderMode = static_cast<std::uint8_t>(k.mode);
        c.renderThreads = static_cast<std::int16_t>(k.threads);
        c.renderStart = 1;
        c.renderEnd = 2;
        const std::string folder = std::to_string(k.mode) + "-" + std::to_string(k.threads);
        auto name = [&](const char* run, int n) {
            return dir_.File(folder + run + "/r000" + std::to_string(n) + ".tga");
        };
        c.outputFile = Win(name("whole", 0));
        ASSERT_EQ(RenderFrames(window), 1);
        window->SetCurrentFrame(7);
        const ViewGeometry before = window->View();
        c.outputFile = Win(name("refused", 0));
        g_meterRefusals = 0;
        g_meterRefusal = k.refusal;
        SetRenderMeterHook(RefusingMeter);
        int result = -1;
        bool thrown = false;
        try {
            result = RenderFrames(window);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        SetRenderMeterHook(nullptr);
        ASSERT_EQ(g_meterRefusals, 1);
        // Within a trace the scan loop says memory ran out; between frames and at the end the
        // window that gave the command does (the program's window procedure takes the exception).
        EXPECT_EQ(thrown, k.refusal != MeterRefusal::kInTrace);
        if (!thrown) {
            EXPECT_EQ(result, 0);
        }
        EXPECT_FALSE(ParallelTraceRunning());
        EXPECT_EQ(GetRenderWindow(), nullptr);
        EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
        EXPECT_EQ(window->GetCurrentFrame(), 7.0f);
        EXPECT_EQ(window->View().right, before.right);
        EXPECT_EQ(window->View().bottom, before.bottom);
        EXPECT_EQ(window->View().scale, before.scale);
        c.outputFile = Win(name("again", 0));
        ASSERT_EQ(RenderFrames(window), 1);
        for (int n = 1; n <= 2; ++n) {
            const std::string whole = ReadFileBytes(name("whole", n));
            EXPECT_FALSE(whole.empty()) << n;
            EXPECT_TRUE(ReadFileBytes(name("again", n)) == whole) << n;
        }
    }
}

// The poll of the race, before the program's own: as a render thread is refused memory it
// posts the Escape where the user's key would go (the render window, or the view), and the
// program's poll takes it.
escape_race::Race* g_race = nullptr;
AbortPoller g_programPoll = nullptr;
int PollAsRefused(AbortFlags& flags) {
    if (g_race->EscapeNow()) {
        HWND w = GetRenderWindow() ? GetRenderWindow() : FindDirectionWindow()->Handle();
        PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return g_programPoll(flags);
}

// An Escape taken just as a render thread is refused memory (the dome's material), on eight
// threads and on one (where the drawing stops at the poll and nothing is refused): the
// window's shaded view and its photo preview stop, and so does Render Frames, shaded or
// traced, with no frame made after the stop; nothing says "Low Memory", nothing is left
// running, and the view and a run made afterwards are whole.
TEST_F(RenderCommandTest, AnEscapeTakenAsARenderThreadIsRefusedMemoryStopsTheViewOrTheRun) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    auto viewMode = [](bool rayTrace) {
        ViewRenderMode mode = CurrentViewRenderMode(kToolModePreview);
        mode.zBuffer = !rayTrace;
        mode.rayTrace = rayTrace;
        return mode;
    };
    // Zoomed in on the dome (the frames are rendered at the window's zoom): it fills the
    // picture, and its pieces, a few pixels each, are shaded on the threads however few pixels
    // the small view has.
    window->View().scale *= 10;
    SetViewPreviewPixelsThatPay(0);
    {
        RecordingSeam seam;
        ASSERT_EQ(window->RedrawShaded(viewMode(false), kToolModePreview), 1);  // the figure read
    }
    Segment* dome = c.figures && c.figures->figure ? c.figures->figure->rootSegment : nullptr;
    ASSERT_NE(dome, nullptr);
    escape_race::Race race;
    AttrRef* refusing = AcquireMaterial(new escape_race::RefusingMaterial(&race));
    ASSERT_NE(refusing, nullptr);
    refusing->next = dome->attributes;
    dome->attributes = refusing;
    g_race = &race;
    g_programPoll = SetAbortPoller(PollAsRefused);
    struct Restore {
        Segment* dome;
        AttrRef* refusing;
        ~Restore() {
            SetAbortPoller(g_programPoll);
            g_race = nullptr;
            dome->attributes = refusing->next;
            refusing->next = nullptr;
            FreeAttrRefList(&refusing);
            SetViewPreviewPixelsThatPay(kPreviewPixelsThatPay);
        }
    } restore{dome, refusing};
    const struct {
        const char* what;
        int renderMode;  // of the run; 0: the view
        bool rayTrace;   // the view's
    } cases[] = {{"the shaded view", 0, false},
                 {"the photo preview", 0, true},
                 {"Render Frames, shaded", 4, false},
                 {"Render Frames, traced", 8, false}};
    c.renderStart = 1;
    c.renderEnd = 3;
    for (const auto& k : cases) {
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::string(k.what) + ", " + std::to_string(threads) + " threads");
            c.renderThreads = static_cast<std::int16_t>(threads);
            c.renderMode = static_cast<std::uint8_t>(k.renderMode ? k.renderMode : 4);
            const std::string folder = std::string(k.what).substr(0, 6) + std::to_string(k.renderMode) + "-" +
                                       std::to_string(threads);
            auto name = [&](int n) { return dir_.File(folder + "/r000" + std::to_string(n) + ".tga"); };
            c.outputFile = Win(name(0));
            auto work = [&] {
                return k.renderMode ? RenderFrames(window) : window->RedrawShaded(viewMode(k.rayTrace), kToolModePreview);
            };
            RecordingSeam seam;
            SetAbortWatch(0);  // the first poll asks the queue
            race.Arm(threads);
            EXPECT_EQ(work(), 0);
            race.Disarm();
            EXPECT_TRUE(race.Answered());
            if (threads > 1) {
                EXPECT_TRUE(race.Met()) << "no thread was refused as the Escape was taken";
            }
            for (const RecordingSeam::Box& box : seam.boxes) ADD_FAILURE() << "a box for a stop: " << box.text;
            for (int n = 1; n <= 3; ++n) EXPECT_TRUE(ReadFileBytes(name(n)).empty()) << n;
            EXPECT_FALSE(ParallelTraceRunning());
            EXPECT_EQ(GetRenderWindow(), nullptr);
            EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
            // A view's drawing leaves the Escape queued for the window, as the user's key is.
            MSG m;
            while (PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
            }
            SetAbortWatch(0);
            EXPECT_EQ(work(), 1);
            if (k.renderMode) {
                for (int n = 1; n <= 3; ++n) EXPECT_EQ(ReadTargaFile(name(n)).width, 64) << n;
            }
            EXPECT_TRUE(seam.boxes.empty());
        }
    }
}

// A seam that refuses the pools' next request as the status bar says a frame is being saved,
// so the frame's write on the program's thread is refused memory.
class RefusedAsTheFrameIsSaved : public RecordingSeam {
public:
    void ProgressText(const std::string& text) override {
        RecordingSeam::ProgressText(text);
        if (refused || text != ResourceText(IDS_SAVING_RENDERED_FRAME)) return;
        refused = true;
        SetPoolFaults(PoolFaultMode::kNth, 1);
    }
    bool refused = false;
};

// A frame's write on the program's thread (the first frame of a run is written under
// "Saving Rendered Frame.") refused memory. A refusal that throws (the system's, here made by
// the pools with a recovery point armed around the run) passes on to the command, which says
// Low Memory; the pools' own refusal in the program, where no window arms a recovery point,
// is quiet: the frame is not written and the run says "Trouble Rendering!". Either way the
// status bar is clear again and the render window gone. Numbered Targa frames and a movie
// alike.
TEST_F(RenderCommandTest, AFrameWriteRefusedMemoryLeavesTheStatusBarClear) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    for (const bool armed : {true, false}) {
        for (const auto& [format, name] : {std::pair{kFormatTga, "saving/r0000.tga"}, std::pair{kFormatAvi, "saving.avi"}}) {
            SCOPED_TRACE(std::string(name) + (armed ? ", thrown" : ", quiet"));
            c.renderMode = 4;  // shaded
            c.renderFormat = format;
            c.renderStart = 1;
            c.renderEnd = 2;
            c.outputFile = Win(dir_.File(name));
            RefusedAsTheFrameIsSaved seam;
            bool thrown = false;
            int result = -1;
            {
                std::optional<OutOfMemoryGuard> recovery;
                if (armed) recovery.emplace();
                try {
                    result = RenderFrames(window);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            }
            SetPoolFaults(PoolFaultMode::kOff);
            ASSERT_TRUE(seam.refused);
            EXPECT_EQ(thrown, armed);
            if (!armed) {
                // The frame is not written and the run says so.
                EXPECT_EQ(result, 0);
                ASSERT_FALSE(seam.boxes.empty());
                EXPECT_EQ(seam.boxes.back().textId, IDS_TROUBLE_RENDERING);
                const std::string written = format == kFormatTga ? "saving/r0001.tga" : "saving.avi";
                EXPECT_EQ(GetFileAttributesA(Win(dir_.File(written)).c_str()), INVALID_FILE_ATTRIBUTES);
            }
            ASSERT_FALSE(seam.progress.empty());
            EXPECT_EQ(seam.progress.back(), "");
            EXPECT_EQ(GetRenderWindow(), nullptr);
            EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
            EXPECT_FALSE(IsAviOpen());
        }
    }
}

// The photo preview of the window's view, its scene's lights refused memory before or after
// the view is traced on eight threads: the refusal goes on to the window's command, and the
// busy cursor the trace showed goes with it (a busy spell left open would keep every later
// one's end from showing the arrow).
TEST_F(RenderCommandTest, APhotoPreviewRefusedMemoryEndsItsBusySpell) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    c.renderThreads = 8;
    ViewRenderMode mode;
    mode.rayTrace = true;
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "after the trace" : "before the trace");
        RecordingSeam seam;
        int code = -1;
        EXPECT_THROW(RedrawView(window, mode, kToolModePreview, nullptr,
                                [&](const std::function<int(const RenderContext&)>& trace) -> int {
                                    if (traced) code = trace(RenderContext());
                                    throw std::bad_alloc();
                                }),
                     std::bad_alloc);
        EXPECT_EQ(code, traced ? 0 : -1);
        EXPECT_GT(seam.busyCalls, 0);
        EXPECT_EQ(seam.busyDepth, 0);
        EXPECT_FALSE(ParallelTraceRunning());
    }
}

TEST_F(RenderCommandTest, RenderSettingsFromTheMenuAndNoOutputName) {
    std::vector<std::string> dialogs =
        RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_RENDER_SETTINGS, 0); });
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "Render Settings");
    // Nowhere to write: a message and no render window.
    GetChoreography().outputFile.clear();
    RecordingSeam seam;
    Render();
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{234});
}

// The scene's output name outside its folder: before the render window opens, the folder
// is shown and asked about; No renders nothing, Yes renders there. A device name is refused
// with its message, and nothing is rendered.
TEST_F(RenderCommandTest, AnOutputElsewhereIsAskedAboutBeforeTheRenderWindowOpens) {
    Choreography& c = GetChoreography();
    c.renderMode = 8;
    const TempFolderScope temp(Win(dir_.File("temp")));
    TempDir elsewhere;
    c.outputFile = Win(elsewhere.File("out/shot0000.tga"));
    RecordingSeam seam;
    seam.boxAnswers = {0};
    Render();
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].kind, 3);
    EXPECT_EQ(seam.boxes[0].text.rfind("Write into this folder?", 0), 0u) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("[" + Win(elsewhere.File("out")) + "]"), std::string::npos)
        << seam.boxes[0].text;
    EXPECT_TRUE(ReadFileBytes(elsewhere.File("out/shot0001.tga")).empty());
    EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
    seam.boxAnswers = {1};
    Render();
    EXPECT_EQ(seam.boxes.size(), 2u);
    for (const char* name : {"out/shot0001.tga", "out/shot0002.tga", "out/shot0003.tga"})
        EXPECT_EQ(ReadTargaFile(elsewhere.File(name)).width, 64) << name;
    // Inside the scene's folder nothing is asked.
    c.outputFile = Win(dir_.File("frames/stage0000.tga"));
    Render();
    EXPECT_EQ(seam.boxes.size(), 2u);
    // A serial port: refused, not opened.
    c.outputFile = Win(dir_.File("frames/COM1.tga"));
    Render();
    ASSERT_EQ(seam.boxes.size(), 3u);
    EXPECT_EQ(seam.boxes[2].kind, 7);
    EXPECT_NE(seam.boxes[2].text.find("[" + c.outputFile + "]"), std::string::npos) << seam.boxes[2].text;
}

TEST_F(RenderCommandTest, SequenceFormatsExportInsteadOfRendering) {
    Choreography& c = GetChoreography();
    c.renderFormat = kFormatDxf;
    c.outputFile = Win(dir_.File("out0001.dxf"));
    RecordingSeam seam;
    Render();
    for (const char* name : {"out0001.dxf", "out0002.dxf", "out0003.dxf"})
        EXPECT_NE(ReadFileBytes(dir_.File(name)).find("3DFACE"), std::string::npos) << name;
    EXPECT_EQ(GetRenderWindow(), nullptr);  // no render window for a sequence
    EXPECT_TRUE(seam.boxes.empty());
    // Asked from anything but a Direction window: the sequence's message, nothing written.
    EXPECT_EQ(ExportQtmFrames(nullptr), 1);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{591});
}

// DXF frames exported in place of a render, the export's meter refused memory at the first
// frame: the refusal goes on to the window's command, the busy cursor ends, and the next export
// writes its files whole.
TEST_F(RenderCommandTest, MemoryRefusedToAnExportEndsItsBusySpell) {
    Choreography& c = GetChoreography();
    DirectionWindow* window = FindDirectionWindow();
    c.renderFormat = kFormatDxf;
    c.outputFile = Win(dir_.File("out0001.dxf"));
    RecordingSeam seam;
    g_meterRefusals = 0;
    g_meterRefusal = MeterRefusal::kBetweenFrames;
    SetRenderMeterHook(RefusingMeter);
    EXPECT_THROW(RenderFrames(window), std::bad_alloc);
    SetRenderMeterHook(nullptr);
    EXPECT_EQ(g_meterRefusals, 1);
    EXPECT_EQ(seam.busyDepth, 0);
    EXPECT_EQ(RenderFrames(window), 1);
    for (const char* name : {"out0001.dxf", "out0002.dxf", "out0003.dxf"})
        EXPECT_NE(ReadFileBytes(dir_.File(name)).find("3DFACE"), std::string::npos) << name;
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(RenderCommandTest, AviSettingsButtonOpensTheCompressorChoice) {
    // Render Settings..., then its AVI Settings button: the system's compressor choice.
    std::vector<std::string> seen =
        RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_RENDER_SETTINGS, 0); },
                       [](HWND dialog, const std::string& caption) {
                           if (caption == "Render Settings") {
                               PostMessageA(dialog, WM_COMMAND, IDC_RS_AVI_SETTINGS, 0);
                               PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                           }
                       });
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Render Settings");
    EXPECT_EQ(seen[1], "Compression Options");
    // Cancelled: the movie writer keeps its uncompressed choice.
    EXPECT_EQ(MovieCompressorOptions().handler, CompressorOptions().handler);
}

// The program's start: the settings read, then the untitled scene of the first Direction
// window rendered at once, without New Choreography naming a scene first.
struct StartUpCase {
    const char* what;
    std::string render;          // section RENDER of the settings file ("@" the test's folder)
    const char* folderAnswer;    // the answer when a logical drive's folder is asked for
    std::vector<const char*> written;
    std::vector<int> boxes;
    int prompts;
};

TEST(StartUpRenderTest, TheUntitledSceneRendersWhatTheSettingsName) {
    const StartUpCase cases[] = {
        {"the settings name Targa frames", "Filename=@\\fresh0000.tga\nRenderFormat=TGA\n", nullptr,
         {"fresh0001.tga", "fresh0002.tga"}, {}, 0},
        {"the default movie on a drive no project names, its folder given", "", "@", {"preview.avi"}, {}, 1},
        {"the same, no folder given", "", "", {}, {234}, 1},
    };
    MovieCompressorOptions() = CompressorOptions();
    for (const StartUpCase& t : cases) {
        SCOPED_TRACE(t.what);
        TempDir dir;
        std::string folder = dir.Path();
        for (char& ch : folder)
            if (ch == '/') ch = '\\';
        auto here = [&](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
            return text;
        };
        SettingsFileScope settings;
        ASSERT_TRUE(WriteFileBytes(settings.Path(), "[DIRECTION]\nDefaultFrames=2\n[RENDER]\nRenderMode=ZBUFFER\n"
                                                    "OutputSizePreset=MINI\n" + here(t.render)));
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, SettingsFileName().c_str());
        ProjectListScope projects("Models:\tC:\\models\n\n");
        LoadSettings();
        ASSERT_EQ(OpenDirectionWindow(""), 0);
        ASSERT_NE(FindDirectionWindow(), nullptr);
        RecordingSeam seam;
        if (t.folderAnswer) seam.promptAnswers.push_back(here(t.folderAnswer));
        SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_RENDER_FRAMES, 0);
        EXPECT_EQ(seam.BoxIds(), t.boxes);
        EXPECT_EQ(static_cast<int>(seam.prompts.size()), t.prompts);
        for (const char* name : t.written) {
            const std::string path = dir.File(name);
            if (std::string(name).find(".avi") != std::string::npos) {
                AviInfo info;
                ASSERT_TRUE(ReadAviInfo(1, here("@\\") + name, &info)) << name;
                EXPECT_EQ(info.frameCount, 2);
                EXPECT_EQ(info.width, 80);
            } else {
                const Image picture = ReadTargaFile(path);
                EXPECT_EQ(picture.width, 80) << name;
                EXPECT_EQ(picture.height, 60) << name;
            }
        }
        if (t.written.empty()) {
            EXPECT_EQ(ReadFileBytes(dir.File("preview.avi")), "");
        }
        EXPECT_EQ(GetRenderWindow(), nullptr);
        GetChoreography().changed = false;
        DestroyAllRegistered();
        Pump();
        ResetToNewChoreography();
        CopyRenderSettings(Choreography(), &GetChoreography());
    }
}

}  // namespace
