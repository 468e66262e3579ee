// The windows that pose a figure show it bent by its action's muscle keys and spine, under
// Wine's null driver, on the bender scene (staging/tests/bender_scene.h): at frame 10 the
// Direction window's front view draws the same pixels as it does for the reference scene,
// whose segment files hold the bent models; at frame 1 the keys rest and the pictures
// differ. A Skeletal window on the figure's action draws it bent at that frame as well, in
// lines and shaded (quick lock). Switched back to its Character window, the figure is drawn
// at rest again. On a real display (the screen test: Xvfb, Wine's X11 driver) the same views
// are drawn through the OpenGL plug-in bound as the program binds it from its settings: its
// splines in the Skeletal window's lines and its polygons in the shaded views show the bent
// models too, and the ground and the pivot marks the windows draw themselves show over the
// plug-in's frame.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/tests/direction_scene_test.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window_registry.h"
#include "skeletal/win32/skeletal_scene.h"
#include "program/startup_settings.h"
#include "skeletal/win32/skeletal_window.h"
#include "staging/tests/bender_scene.h"
#include "staging/win32/render_frames.h"
#include "render/tests/targa_file.h"
#include "resources/skeletal_ids.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/file_io.h"

namespace {

const std::string kBender = std::string(KX_TEST_DATA) + "/../../../render/tests/data/bender";

// A window's view on the screen (its device context), row by row.
std::vector<std::uint32_t> Pixels(DocumentWindow* w) {
    const ViewGeometry& v = w->View();
    std::vector<std::uint32_t> out;
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) out.push_back(GetPixel(w->DeviceContext(), x, y) & 0xFFFFFF);
    return out;
}

// The pixels where two line pictures differ, leaving out those white in either: the
// skeleton's handles are white and stand where each segment's model at rest puts them, so
// the reference scene (whose models at rest are the bent ones) has them elsewhere. The white
// ground line is the same in both.
int FigureLinesDiffer(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != 0xFFFFFF && b[i] != 0xFFFFFF && a[i] != b[i]) ++n;
    return n;
}

class BentViews : public DirectionSceneTest {
protected:
    void SetUp() override {
        InstallCharacterWindows();
        InstallSkeletalWindows();
        bender::CopyScene(kBender, dir.File("keyed"), false);
        bender::CopyScene(kBender, dir.File("reference"), true);
        ASSERT_TRUE(bender::KeyAction(dir.File("keyed")));
    }
    // The figures the windows read for the scene go with it, as when the program discards it:
    // the next test's scene empties the material list they point into.
    void TearDown() override {
        DirectionSceneTest::TearDown();
        DiscardSceneData();
    }

    struct Views {
        std::vector<std::uint32_t> direction, directionShaded, skeletal, skeletalShaded, character;
        // Whether the plug-in was asked to draw the Direction view's shaded picture and the
        // Skeletal window's lines.
        bool assistedDirection = false, assistedSkeletal = false;
    };
    // The shaded Direction view and the Skeletal window (its figure bent as the scene bends it,
    // in lines and shaded) of the keyed figure at frame 10 are the reference scene's; at frame
    // 1 they are not.
    static void ExpectBentAsReference(const Views& bent, const Views& reference, const Views& rest) {
        EXPECT_EQ(bent.directionShaded, reference.directionShaded);
        EXPECT_NE(rest.directionShaded, reference.directionShaded);
        EXPECT_EQ(FigureLinesDiffer(bent.skeletal, reference.skeletal), 0);
        EXPECT_GT(FigureLinesDiffer(rest.skeletal, reference.skeletal), 100);
        EXPECT_EQ(bent.skeletalShaded, reference.skeletalShaded);
        EXPECT_NE(rest.skeletalShaded, reference.skeletalShaded);
    }
    // The scene opened in a Direction window at the frame, its front view in lines and in
    // quick lock; a Skeletal window
    // on its figure's action at the frame, its front view at a scale of 1 about (0, 40), in
    // lines and in quick lock; then
    // the Character window on the figure in the same view. Every window closed afterwards.
    void Look(const std::string& scene, float frame, Views* out) {
        ASSERT_EQ(OpenDirectionWindow(dir.File(scene + "/bender.cho")), 0);
        DirectionWindow* d = FindDirectionWindow();
        ASSERT_NE(d, nullptr);
        SendMessageA(d->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);
        d->SetCurrentFrame(frame);
        ASSERT_EQ(d->Redraw(0), 1);
        out->direction = Pixels(d);
        out->assistedDirection = d->AssistContext() && AssistServes(d, GA_USE | GA_USE_POLYGONS);
        QuickRenderFlags |= kQuickLock;
        const int directionShaded = d->Redraw(0);
        QuickRenderFlags &= ~std::uint32_t(kQuickLock);
        ASSERT_EQ(directionShaded, 1);
        out->directionShaded = Pixels(d);

        Figure* figure = SceneFigure(0);
        ASSERT_NE(figure, nullptr);
        Action* action = SceneActionForPath(figure, String(dir.File(scene + "/bender/action/bend.act").c_str()));
        ASSERT_NE(action, nullptr);
        ASSERT_EQ(OpenSkeletalWindow(figure, action), 0);
        auto* s = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
        ASSERT_NE(s, nullptr);
        auto front = [](FigureWindow* w) {
            w->SetFigureViewPoint(0);
            w->View().scale = 1.0f;
            w->View().panX = 0;
            w->View().panY = -40;
        };
        front(s);
        s->GoToFrame(frame);
        s->RefreshFigureView();
        ASSERT_EQ(s->Redraw(0), 1);
        out->skeletal = Pixels(s);
        out->assistedSkeletal = s->AssistContext() && AssistServes(s, GA_USE | GA_USE_SPLINES);
        QuickRenderFlags |= kQuickLock;
        const int shaded = s->Redraw(0);
        QuickRenderFlags &= ~std::uint32_t(kQuickLock);
        ASSERT_EQ(shaded, 1);
        out->skeletalShaded = Pixels(s);

        ASSERT_EQ(OpenCharacterWindow(figure), 0);
        auto* ch = static_cast<FigureWindow*>(FindWindowOfKind(kKindCharacter));
        ASSERT_NE(ch, nullptr);
        front(ch);
        ch->RefreshFigureView();
        ASSERT_EQ(ch->Redraw(0), 1);
        out->character = Pixels(ch);
        c.changed = false;
        CloseDocumentWindows();
    }
};

TEST_F(BentViews, TheDirectionViewShowsTheBentModels) {
    Views bent, reference, rest;
    Look("keyed", 10, &bent);
    Look("reference", 10, &reference);
    Look("keyed", 1, &rest);
    ASSERT_FALSE(bent.direction.empty());
    ASSERT_FALSE(bent.skeletal.empty());
    EXPECT_EQ(bent.direction, reference.direction);
    EXPECT_NE(rest.direction, reference.direction);
    ExpectBentAsReference(bent, reference, rest);
    EXPECT_NE(bent.skeletalShaded, bent.skeletal);
    // The Character window poses the figure at rest: its own models, unbent.
    EXPECT_EQ(bent.character, rest.character);
    EXPECT_NE(bent.character, reference.character);
    EXPECT_TRUE(seam.boxes.empty()) << seam.BoxIds().front();
}

// The files of a scene's action replaced on disk from outside (a backup put back, a copy from
// another program) after the scene was open: opened again, the scene reads them, and nothing
// it loaded before stays. The plain scene (its action without muscle or spine keys) is looked
// at in every window; then the keyed scene's bend.act, bend.mus and bend.spi are copied over
// its own. Opened again at frame 10 its Direction view, shaded view and Skeletal window show
// the bent models as the reference scene does, a rendered frame is the reference's, and Save
// Action in a Skeletal window writes the keys read, naming both files. New Choreography then
// leaves the stores of loaded keys empty and the pools as they were after the last New.
TEST_F(BentViews, AnActionsFilesReplacedOnDiskAreReadWhenItsSceneOpensAgain) {
    bender::CopyScene(kBender, dir.File("plain"), false);
    // Frame `frame` of the scene in `folder` rendered by the z-buffer, as Render Frames writes it.
    auto render = [&](const std::string& folder, int frame) {
        c.changed = false;
        EXPECT_EQ(OpenDirectionWindow(dir.File(folder + "/bender.cho")), 0);
        // Frames render the window's view: the camera's, which looks at the figure.
        FindDirectionWindow()->SetViewNumber(kCameraView);
        c.renderStart = c.renderEnd = float(frame);
        c.renderMode = 4;
        RenderFrames(FindDirectionWindow());
        char name[32];
        std::snprintf(name, sizeof name, "/frames/bend%04d.tga", frame);
        return ReadTargaFile(dir.File(folder + name));
    };
    // The blocks the pools hold with the scene's other caches (materials, pictures, models)
    // emptied: counted in blocks, since a block freed and made again can take a small rest of
    // its free block with it (bytes in use then differ by a few with nothing kept).
    auto poolBlocks = [] {
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
        return PoolBlocksInUse();
    };
    Views reference, before, after;
    Look("reference", 10, &reference);
    const Image referenceFrame = render("reference", 10);
    ASSERT_GT(referenceFrame.width, 0);
    c.changed = false;
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    const long long emptied = poolBlocks();

    Look("plain", 10, &before);
    for (const char* f : {"/bender/action/bend.act", "/bender/muscle/bend.mus", "/bender/spine/bend.spi"}) {
        std::filesystem::create_directories(std::filesystem::path(dir.File("plain") + f).parent_path());
        ASSERT_TRUE(WriteFileBytes(dir.File("plain") + f, ReadFileBytes(dir.File("keyed") + f))) << f;
    }
    Look("plain", 10, &after);
    EXPECT_EQ(after.direction, reference.direction);
    ExpectBentAsReference(after, reference, before);
    EXPECT_TRUE(render("plain", 10).rows == referenceFrame.rows);
    EXPECT_FALSE(render("plain", 1).rows == referenceFrame.rows);

    // Save Action from a Skeletal window on the action writes the keys read from the files.
    Figure* figure = SceneFigure(0);
    ASSERT_NE(figure, nullptr);
    const std::string act = dir.File("plain/bender/action/bend.act");
    Action* action = SceneActionForPath(figure, String(act.c_str()));
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(OpenSkeletalWindow(figure, action), 0);
    ASSERT_TRUE(std::filesystem::remove(act));
    SendMessageA(FindWindowOfKind(kKindSkeletal)->Handle(), WM_COMMAND, CMD_SKEL_SAVE, 0);
    const std::string saved = ReadFileBytes(act);
    EXPECT_NE(saved.find("bend.mus"), std::string::npos) << saved;
    EXPECT_NE(saved.find("bend.spi"), std::string::npos) << saved;
    EXPECT_EQ(ReadFileBytes(dir.File("plain/bender/muscle/bend.mus")),
              ReadFileBytes(dir.File("keyed/bender/muscle/bend.mus")));

    c.changed = false;
    CloseDocumentWindows();
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    EXPECT_EQ(GetActionLinkList(), nullptr);
    EXPECT_EQ(GetMuscleRegistry(), nullptr);
    EXPECT_EQ(GetSpineCache(), nullptr);
    EXPECT_EQ(poolBlocks(), emptied);
    EXPECT_TRUE(seam.boxes.empty()) << seam.BoxIds().front();
}

// The views drawn through the OpenGL plug-in, bound as the program binds it at start from
// its settings: Graphics Assistance on, splines and polygons. Runs only as the screen test.
class OnScreenBentViews : public BentViews {
protected:
    void SetUp() override {
        if (!std::getenv("KX_SCREEN_TESTS")) GTEST_SKIP() << "needs a display (the screen test runs it)";
        BentViews::SetUp();
        // The plug-ins lie beside the program.
        SetDllDirectoryA(KX_PROGRAM_DIR);
        const struct {
            const char *key, *value;
        } stored[] = {{"GAssistDriver", "opengl.gas"}, {"UseGAssist", "YES"}, {"UseSpline", "YES"},
                      {"UsePolygon", "YES"}};
        for (const auto& s : stored) WriteProfileString("GRAPHICSASSIST", s.key, s.value);
        StartGraphicsAssist();
        LoadGraphicsAssistSettings();
        ASSERT_TRUE(GraphicsAssistBound());
        ASSERT_EQ(GetGraphicsAssistFlags() & (GA_USE | GA_USE_SPLINES | GA_USE_POLYGONS),
                  GA_USE | GA_USE_SPLINES | GA_USE_POLYGONS);
    }
    void TearDown() override {
        BentViews::TearDown();
        ShutdownGraphicsAssist();
        UnloadGraphicsAssistDriver();
        SetGraphicsAssistFlags(0);
        SetDllDirectoryA(nullptr);
    }
};

// The number of pixels that are neither black nor white: the models, lit.
int ModelPixels(const std::vector<std::uint32_t>& picture) {
    int n = 0;
    for (std::uint32_t p : picture) n += p != 0 && p != 0xFFFFFF;
    return n;
}

TEST_F(OnScreenBentViews, ThePlugInDrawsTheBentModels) {
    Views bent, reference, rest;
    Look("keyed", 10, &bent);
    Look("reference", 10, &reference);
    Look("keyed", 1, &rest);
    ASSERT_TRUE(bent.assistedDirection && bent.assistedSkeletal) << "the plug-in serves neither view";
    // The plug-in's pictures hold the models: a view it left black, or one the program's own
    // drawing covered, would compare equal and prove nothing.
    // The Direction window's front view shows the figure small; the lines are one pixel wide.
    EXPECT_GT(ModelPixels(bent.directionShaded), 300);
    EXPECT_GT(ModelPixels(bent.skeletal), 150);
    EXPECT_GT(ModelPixels(bent.skeletalShaded), 2000);
    ExpectBentAsReference(bent, reference, rest);

    // Patches alone (the plug-in draws no lines): the Skeletal and Character windows show the
    // program's own lines, bent and at rest, not the plug-in's empty frame.
    WriteProfileString("GRAPHICSASSIST", "UseSpline", "NO");
    WriteProfileString("GRAPHICSASSIST", "UsePolygon", "NO");
    WriteProfileString("GRAPHICSASSIST", "UsePatch", "YES");
    LoadGraphicsAssistSettings();
    ASSERT_EQ(GetGraphicsAssistFlags() & (GA_USE | GA_USE_SPLINES | GA_USE_PATCHES), GA_USE | GA_USE_PATCHES);
    Views patchesBent, patchesReference;
    Look("keyed", 10, &patchesBent);
    Look("reference", 10, &patchesReference);
    for (const auto* picture : {&patchesBent.skeletal, &patchesBent.character})
        EXPECT_GT(ModelPixels(*picture), 150);
    EXPECT_EQ(FigureLinesDiffer(patchesBent.skeletal, patchesReference.skeletal), 0);
    EXPECT_GT(FigureLinesDiffer(patchesBent.character, patchesReference.character), 100);

    // What the windows draw themselves shows over the plug-in's frame: every pixel of the
    // ground's axes (grey) and of the pivot marks (white) that a window draws with its own
    // lines (the plug-in drawing patches only) is there when the plug-in draws the splines.
    const struct {
        const char* window;
        const std::vector<std::uint32_t>&own, &plugIn;
    } windows[] = {{"Skeletal", patchesBent.skeletal, bent.skeletal},
                   {"Character", patchesBent.character, bent.character}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        ASSERT_EQ(w.own.size(), w.plugIn.size());
        // The ground's axis crosses the view; most pivot marks lie under the segments' lines.
        const struct {
            std::uint32_t colour;
            int least;
        } marks[] = {{0xC0C0C0u, 20}, {0xFFFFFFu, 4}};
        for (const auto& [mark, least] : marks) {
            int shown = 0, covered = 0;
            for (std::size_t i = 0; i < w.own.size(); ++i) {
                if (w.own[i] != mark) continue;
                ++(w.plugIn[i] == mark ? shown : covered);
            }
            EXPECT_GT(shown, least) << std::hex << mark;
            EXPECT_EQ(covered, 0) << std::hex << mark;
        }
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.BoxIds().front();
}

}  // namespace
