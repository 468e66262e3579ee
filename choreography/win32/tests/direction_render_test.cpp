// Render Frames from the Direction window under Wine's null driver, on the stage scene (a dome
// of patches on a path and a sphere primitive above it): the figure's draw mode chooses how
// the views draw it and never takes it out of the rendered frames. For every draw mode and
// every render mode, the scene drawn once in the window and then rendered gives the frame a
// render of the freshly opened scene gives, the figure where the Curved figure is; a hidden
// figure is in neither. A large block the system refuses, in a frame or a shaded view, says
// "Low Memory" once and the program goes on; a shaded view refused memory while it records
// its pieces for the render threads keeps the picture it showed.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "character/figure.h"
#include "choreography/choreography.h"
#include "choreography/win32/tests/direction_scene_test.h"
#include "foundation/frame/settings_words.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "model/patch/board_patch_list.h"
#include "model/segment/segment.h"
#include "modelling/win32/sculpture_window.h"
#include "modelling/win32/spline_edit_window.h"
#include "render/preview/preview_session.h"
#include "render/preview/win32/view_redraw.h"
#include "render/tests/targa_file.h"
#include "staging/win32/render_frames.h"
#include "testing/memory_sweep.h"
#include "testing/preview_renderers.h"
#include "testing/test_pictures.h"

namespace {

// The renderer's stage scene, beside this folder's fixtures.
const std::string kStage = std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/";

class DirectionRender : public DirectionSceneTest {
protected:
    // The stage scene with its figure in draw mode `mode` (the number the file keeps), opened
    // in the Direction window, frame 2 alone to be rendered in `renderMode`; without the
    // sphere above the dome when asked.
    void OpenWithDrawMode(int mode, int renderMode, bool sphere = true) {
        for (const char* f : {"stage.fig", "stage.att", "dome.seg", "checker.tga"})
            std::filesystem::copy_file(kStage + f, dir.File(f), std::filesystem::copy_options::overwrite_existing);
        if (!sphere) {
            // The dome keeps no child.
            std::string figure = ReadFileBytes(kStage + "stage.fig");
            const std::size_t child = figure.find("0 1\nsphere.prm\n");
            ASSERT_NE(child, std::string::npos);
            ASSERT_TRUE(WriteFileBytes(dir.File("stage.fig"), figure.substr(0, child) + "0 0\n"));
        }
        std::string scene = ReadFileBytes(kStage + "stage.cho");
        const std::size_t modes = scene.find("stage.fig\n2 1 2\n");
        ASSERT_NE(modes, std::string::npos);
        scene.replace(modes, 16, "stage.fig\n2 " + std::to_string(mode) + " 2\n");
        ASSERT_TRUE(WriteFileBytes(dir.File("stage.cho"), scene));
        ASSERT_EQ(OpenDirectionWindow(dir.File("stage.cho")), 0);
        ASSERT_NE(FindDirectionWindow(), nullptr);
        // Frames render the window's view: the camera view, so that they show the scene
        // through its camera (set without drawing the window).
        FindDirectionWindow()->SetViewNumber(kCameraView);
        c.renderStart = c.renderEnd = 2;
        c.renderMode = std::uint8_t(renderMode);
    }
    // Render > Render Frames: the frame written.
    Image Render() {
        RenderFrames(FindDirectionWindow());
        return ReadTargaFile(dir.File("frames/stage0002.tga"));
    }
    // Nothing has posed the figure since the scene was read: its models are not read yet.
    bool Untouched() const {
        const FigureNode* node = c.figures;
        return node && (!node->figure || !node->figure->rootSegment || !node->figure->rootSegment->record);
    }
};

// Pixels that differ from the picture's corner (the background).
int DrawnPixels(const Image& image) {
    const std::uint32_t background = GetImagePixel(image, 0, 0);
    int drawn = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) drawn += GetImagePixel(image, x, y) != background;
    return drawn;
}

TEST_F(DirectionRender, EveryDrawModeRendersAsAFreshSceneDoesAfterTheWindowDrewIt) {
    const struct {
        const char* name;
        int mode;
    } kDrawModes[] = {{"Curved", 3}, {"Vector", 1}, {"Bound", 2}, {"mode 5", 5}, {"hidden", 128}};
    const struct {
        const char* name;
        int mode;
        int least;  // pixels the figure covers at the least (seen at the zoom of the
                    // camera frame 20 pixels inside the 64-pixel picture)
    } kRenderModes[] = {{"wireframe", 1, 20}, {"Fast", 4, 40}, {"Photo", 8, 40}};
    for (const auto& render : kRenderModes) {
        Image curved;
        for (const auto& draw : kDrawModes) {
            SCOPED_TRACE(std::string(draw.name) + ", " + render.name);
            OpenWithDrawMode(draw.mode, render.mode);
            ASSERT_TRUE(Untouched());
            const Image fresh = Render();
            OpenWithDrawMode(draw.mode, render.mode);
            ASSERT_EQ(FindDirectionWindow()->Redraw(0), 1);  // the window draws the scene once
            const Image drawn = Render();
            ASSERT_EQ(fresh.width, 64);
            ASSERT_EQ(fresh.height, 48);
            ASSERT_EQ(drawn.width, 64);
            EXPECT_TRUE(drawn.rows == fresh.rows) << DrawnPixels(drawn) << " pixels drawn, " << DrawnPixels(fresh)
                                                      << " fresh";
            if (draw.mode == 3) {
                curved = fresh;
                EXPECT_GE(DrawnPixels(curved), render.least);
            } else if (draw.mode == 128) {
                EXPECT_EQ(DrawnPixels(fresh), 0);
            } else {
                EXPECT_TRUE(fresh.rows == curved.rows) << DrawnPixels(fresh) << " pixels drawn, "
                                                           << DrawnPixels(curved) << " by the Curved figure";
            }
        }
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// Pixels in which red, or green, stands out over the other two: the colour of a texture.
struct Tints {
    int red = 0, green = 0;
};
Tints TintsOf(const std::vector<std::uint32_t>& pixels) {  // 0xAABBGGRR or 0x00BBGGRR
    Tints t;
    for (std::uint32_t p : pixels) {
        const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        t.red += r > 2 * (g + b) + 20;
        t.green += g > 2 * (r + b) + 20;
    }
    return t;
}
std::vector<std::uint32_t> PixelsOf(const Image& image) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) out.push_back(GetImagePixel(image, x, y));
    return out;
}
// The Direction window's view as it shows on the screen.
std::vector<std::uint32_t> PixelsOf(DirectionWindow* w) {
    std::vector<std::uint32_t> out;
    const ViewGeometry& v = w->View();
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) out.push_back(GetPixel(w->DeviceContext(), x, y) & 0xFFFFFF);
    return out;
}

// The dome's texture is read from its file as it is when the scene opens: missing at first
// (the dome shows its material's blue), then put in place (red), then replaced by a larger
// green picture, the scene opened again each time. The rendered frame and the window's
// shaded view show each. After each scene New Choreography gives back to the pools what the
// scene and its frames took, the same each time, and leaves no picture holding its pixels.
TEST_F(DirectionRender, ATextureMissingOrChangedOnDiskShowsAsItIsWhenTheSceneOpensAgain) {
    for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg"})
        std::filesystem::copy_file(kStage + f, dir.File(f));
    const struct {
        const char* what;
        int size;  // 0: no file
        TestRgb colour;
        bool red, green;
    } kSteps[] = {
        {"missing", 0, {}, false, false},
        {"put in place", 8, {255, 0, 0}, true, false},
        {"replaced", 16, {0, 255, 0}, false, true},
    };
    long long afterNew = -1;
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        if (step.size) ASSERT_TRUE(WriteFileBytes(dir.File("checker.tga"), SolidTestTarga(step.size, step.size, step.colour)));
        ASSERT_EQ(OpenDirectionWindow(dir.File("stage.cho")), 0);
        DirectionWindow* window = FindDirectionWindow();
        ASSERT_NE(window, nullptr);
        window->SetViewNumber(kCameraView);
        c.renderStart = c.renderEnd = 2;
        c.renderMode = 8;
        const Tints frame = TintsOf(PixelsOf(Render()));
        EXPECT_EQ(frame.red > 20, step.red) << frame.red;
        EXPECT_EQ(frame.green > 20, step.green) << frame.green;
        QuickRenderFlags = kFastPreview | kQuickLock;
        ASSERT_EQ(window->Redraw(0), 1);
        QuickRenderFlags = savedQuick;
        const Tints view = TintsOf(PixelsOf(window));
        EXPECT_EQ(view.red > 100, step.red) << view.red;
        EXPECT_EQ(view.green > 100, step.green) << view.green;

        ASSERT_EQ(OpenDirectionWindow(""), 0);
        if (afterNew < 0) afterNew = GetCountedTotal();
        EXPECT_EQ(GetCountedTotal(), afterNew);
        for (const Image* image = FirstCachedImage(); image; image = image->next)
            EXPECT_TRUE(image->rows.empty()) << image->fileName;
    }
}

// Render Frames with the board plug-in chosen ("boardassist.gas" through the NVAPI.dll
// stand-in, which logs what the board is sent and shows its picture on the render window),
// on the stage without its sphere (the board draws patches only): the z-buffer frame is the
// board's picture of the dome's patches, drawn once (one begin and one end of the picture's
// size) and read back from the render window.
// It shades what the program's own frame shades, to within 2 pixels of the outline (the board
// draws each patch as its 3 x 3 grid of samples, two straight pieces a side), but in the
// board's own shading. The board draws no lines: the
// wireframe frame is the program's own, byte for byte.
TEST_F(DirectionRender, TheBoardDrawsTheZBufferFrameAndLeavesTheWireframeToTheProgram) {
    OpenWithDrawMode(3, 4, false);
    const Image own = Render();
    c.renderMode = 1;
    const Image ownLines = Render();

    // The patches' colours as the program gives them to the board.
    InstallSculptureAssistServices();
    SetDllDirectoryA(KX_PROGRAM_DIR);
    ASSERT_EQ(LoadGraphicsAssistDriver(String("boardassist.gas")), 1);
    ASSERT_EQ(InitGraphicsAssist(), 1);
    SetGraphicsAssistFlags(GA_USE | GA_USE_PATCHES);
    HMODULE nvapi = GetModuleHandleA("NVAPI.dll");
    ASSERT_NE(nvapi, nullptr);
    auto log = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(nvapi, "NvStandinLog")));
    auto reset = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(nvapi, "NvStandinReset")));
    auto channels = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(nvapi, "NvStandinOpenChannels")));
    ASSERT_TRUE(log && reset && channels);
    const int openBefore = channels();
    reset();
    c.renderMode = 4;
    const Image board = Render();
    const std::string sent = log();
    std::size_t begins = 0, ends = 0, patches = 0;
    std::istringstream lines(sent);
    for (std::string line; std::getline(lines, line);) {
        begins += line == "begin 64 48";
        ends += line.rfind("end ", 0) == 0;
        patches += line.rfind("patch ", 0) == 0;
    }
    EXPECT_EQ(begins, 1u) << sent;
    EXPECT_EQ(ends, 1u);
    EXPECT_GE(patches, 4u);  // the dome's four patches at least
    // The run's context went with the run.
    EXPECT_EQ(channels(), openBefore);

    ASSERT_EQ(board.width, 64);
    ASSERT_EQ(board.height, 48);
    const std::uint32_t background = GetImagePixel(own, 0, 0);
    auto drawn = [&](const Image& image, int x, int y) {
        return x >= 0 && y >= 0 && x < 64 && y < 48 && GetImagePixel(image, x, y) != background;
    };
    int unlike = 0;
    for (const auto& [one, other] : {std::pair{&own, &board}, std::pair{&board, &own}}) {
        int count = 0, apart = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                if (!drawn(*one, x, y)) continue;
                ++count;
                unlike += GetImagePixel(*one, x, y) != GetImagePixel(*other, x, y);
                bool beside = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) beside = beside || drawn(*other, x + dx, y + dy);
                apart += !beside;
            }
        EXPECT_GT(count, 20);
        EXPECT_EQ(apart, 0) << (one == &own ? "drawn by the program only" : "drawn by the board only");
    }
    EXPECT_GT(unlike, 10) << "the board's frame is the program's own";

    c.renderMode = 1;
    const Image boardLines = Render();
    EXPECT_TRUE(boardLines.rows == ownLines.rows);
    EXPECT_TRUE(seam.boxes.empty());
    ShutdownGraphicsAssist();
    UnloadGraphicsAssistDriver();
    SetGraphicsAssistFlags(0);
    SetDllDirectoryA(nullptr);
    SetBoardPatchServices(BoardPatchServices{});
}

// The memory the scene's records need (large blocks) refused by the system, each request in
// turn, in Render Frames (each render mode, on one thread and on eight) and in the window's
// shaded view and photo preview: a run or a view that fails says "Low Memory" once and
// leaves nothing behind; one that succeeds shows what it shows without failures; after all
// of them the frame and the view are made as before.
TEST_F(DirectionRender, ALargeBlockTheSystemRefusesSaysLowMemoryOnceAndTheProgramGoesOn) {
    // What the user does, and what it leaves to be looked at.
    struct Work : memory_sweep::Frame {
        std::function<bool()> work;  // true when it was done
        std::function<std::string()> picture;
        int Make() override { return work() ? 0 : 1; }
        std::string Picture() override { return picture(); }
    };
    const std::string frameFile = dir.File("frames/stage0002.tga");
    auto renderFrames = [&] {
        std::filesystem::remove(frameFile);
        return RenderFrames(FindDirectionWindow()) == 1;
    };
    auto framePicture = [&] { return ReadFileBytes(frameFile); };
    auto viewMode = [](bool rayTrace) {
        ViewRenderMode mode = CurrentViewRenderMode(kToolModePreview);
        mode.zBuffer = !rayTrace;
        mode.rayTrace = rayTrace;
        return mode;
    };
    auto view = [&](bool rayTrace) { return FindDirectionWindow()->RedrawShaded(viewMode(rayTrace), kToolModePreview) == 1; };
    // The view's picture as the window shows it.
    auto viewPicture = [&] {
        DirectionWindow* w = FindDirectionWindow();
        std::string bytes;
        for (int y = w->View().top; y <= w->View().bottom; ++y)
            for (int x = w->View().left; x <= w->View().right; ++x) bytes += std::to_string(GetPixel(w->DeviceContext(), x, y)) + ",";
        return bytes;
    };
    const struct {
        const char* name;
        int renderMode;  // of the frames; 0: the view
        int threads;
        bool rayTrace;  // the view's
    } cases[] = {
        {"Render Frames, wireframe", 1, 1, false}, {"Render Frames, Fast", 4, 8, false},
        {"Render Frames, Photo", 8, 1, false},     {"Render Frames, Photo, eight threads", 8, 8, false},
        {"shaded view", 0, 8, false},              {"photo preview", 0, 8, true},
    };
    memory_sweep::FrameOptions options;
    options.outOfMemoryCodes = {1};
    options.boxesOnFailure = 1;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        OpenWithDrawMode(3, k.renderMode ? k.renderMode : 4);
        c.renderThreads = static_cast<std::int16_t>(k.threads);
        Work work;
        if (k.renderMode) {
            work.work = renderFrames;
            work.picture = framePicture;
        } else {
            work.work = [&, ray = k.rayTrace] { return view(ray); };
            work.picture = viewPicture;
        }
        const memory_sweep::Result result = memory_sweep::SweepLargeBlocks(work, options);
        EXPECT_TRUE(result.findings.empty()) << memory_sweep::Describe(result);
        EXPECT_GT(result.failedLoads, 0) << memory_sweep::Describe(result);
        for (const RecordingSeam::Box& box : seam.boxes) ADD_FAILURE() << "a box outside the sweep: " << box.text;
    }

    // Quick lock draws the view on every redraw: memory refused there shows the view's lines,
    // and no box (one would come back with each redraw its closing causes).
    OpenWithDrawMode(3, 4);
    DirectionWindow* w = FindDirectionWindow();
    ASSERT_EQ(w->Redraw(0), 1);
    const std::string lines = viewPicture();
    QuickRenderFlags = kFastPreview | kQuickLock;
    ReleaseViewPreview();  // its picture is asked for again too
    SetLargeBlockFaults(PoolFaultMode::kFromNth, 1);
    EXPECT_EQ(w->Redraw(0), 1);
    SetLargeBlockFaults(PoolFaultMode::kOff);
    EXPECT_TRUE(viewPicture() == lines);
    EXPECT_TRUE(seam.boxes.empty());
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_FALSE(viewPicture() == lines) << "shaded once the memory is there";
}

// The shaded preview of a window's view, drawn on eight threads, records its pieces first
// (lists that grow while the window's scene is drawn), then shades them on the threads. Each
// request for memory of the drawing refused in turn (the scene's records, the picture, the
// sums of the anti-aliasing passes, the recorded pieces), and every one from there on, in the
// Direction window's view (its own shading of the posed scene) and in a Sculpture window's
// view (the views' shading by the default light), through the windows' own redraws: the
// program answers, says "Low Memory" once, and the view keeps the picture it showed; a view
// that is drawn is the view drawn without failures. Quick-locked, a Sculpture view refused
// memory shows its lines and no box.
TEST_F(DirectionRender, TheShadedPreviewRefusedMemoryWhileItRecordsSaysLowMemoryOnceAndKeepsTheView) {
    struct View : memory_sweep::Frame {
        ViewWindow* window = nullptr;
        std::function<int()> redraw;
        int Make() override { return redraw() == 1 ? 0 : 1; }
        // The view as the window shows it.
        std::string Picture() override {
            std::string bytes;
            for (int y = window->View().top; y <= window->View().bottom; ++y)
                for (int x = window->View().left; x <= window->View().right; ++x)
                    bytes += std::to_string(GetPixel(window->DeviceContext(), x, y)) + ",";
            return bytes;
        }
        // The next redraw asks for the picture and the lists afresh.
        void Close() override { ReleaseViewPreview(); }
    };
    auto shadedMode = [](int antiAlias) {
        ViewRenderMode mode = CurrentViewRenderMode(kToolModePreview);
        mode.zBuffer = true;
        mode.rayTrace = false;
        mode.zAntiAlias = antiAlias;
        return mode;
    };
    struct Restore {
        ~Restore() {
            SetViewPreviewPixelsThatPay(kPreviewPixelsThatPay);
            SetSplineRenderHook(nullptr);
        }
    } restore;
    OpenWithDrawMode(3, 4);
    DirectionWindow* direction = FindDirectionWindow();
    // Zoomed in on the dome, whose pieces then cover a few pixels each: a drawing of such
    // pieces is shared out among the threads, however few pixels the small view has.
    direction->View().scale *= 10;
    SetViewPreviewPixelsThatPay(0);
    InstallSplineShading();
    ASSERT_EQ(OpenSegmentWindow(dir.File("dome.seg")), 1);
    auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(sculpture, nullptr);
    const struct {
        const char* name;
        ViewWindow* window;
        int antiAlias;
    } views[] = {{"the Direction window's view", direction, 0},
                 {"a Sculpture window's view, anti-aliased", sculpture, 1}};
    memory_sweep::FrameOptions options;
    options.outOfMemoryCodes = {1};
    options.outOfMemoryMessages = {3};
    options.boxesOnFailure = 1;
    options.failureKeepsPicture = true;
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        View view;
        view.window = v.window;
        view.redraw = [&] {
            return v.window == direction ? direction->RedrawShaded(shadedMode(v.antiAlias), kToolModePreview)
                                         : RedrawView(sculpture, shadedMode(v.antiAlias), kToolModePreview);
        };
        // On one thread nothing is recorded: the requests of a redraw there, and the ones the
        // recording adds on eight.
        c.renderThreads = 1;
        ReleaseViewPreview();
        SetLargeBlockFaults(PoolFaultMode::kCount);
        ASSERT_EQ(view.redraw(), 1);
        const long long alone = CountedLargeBlockRequests();
        SetLargeBlockFaults(PoolFaultMode::kOff);
        c.renderThreads = 8;
        const memory_sweep::Result result = memory_sweep::SweepLargeBlocks(view, options);
        EXPECT_TRUE(result.findings.empty()) << memory_sweep::Describe(result);
        EXPECT_GT(result.requests, alone + 8) << memory_sweep::Describe(result);
        for (const RecordingSeam::Box& box : seam.boxes) ADD_FAILURE() << "a box outside the sweep: " << box.text;
    }

    // Quick lock draws a view on every redraw, the one a box's closing causes too: memory
    // refused there shows the view's lines and no box (the Direction window's is shown below).
    QuickRenderFlags = savedQuick;
    ASSERT_EQ(sculpture->Redraw(0), 1);
    View lines;
    lines.window = sculpture;
    const std::string drawnLines = lines.Picture();
    QuickRenderFlags = kFastPreview | kQuickLock;
    ReleaseViewPreview();  // the picture is asked for again, and refused
    SetLargeBlockFaults(PoolFaultMode::kFromNth, 1);
    EXPECT_EQ(sculpture->Redraw(0), 1);
    SetLargeBlockFaults(PoolFaultMode::kOff);
    EXPECT_TRUE(lines.Picture() == drawnLines);
    EXPECT_TRUE(seam.boxes.empty());
    ASSERT_EQ(sculpture->Redraw(0), 1);
    EXPECT_FALSE(lines.Picture() == drawnLines) << "shaded once the memory is there";
}

}  // namespace
