// Character and Sculpture views drawn by the board driver ("boardassist.gas" through the
// NVAPI.dll stand-in, whose log shows each patch the board drew): a redraw fills the board's
// draw list with the view's patches, farther first; while the view is moved, turned or zoomed
// the board draws again the list it keeps (Turn keying and sorting it by the turned depths)
// and the model is not drawn again; any other tool empties the list and fills it afresh, as
// does a view whose list another took. The shaded preview (the Preview tool, quick lock) of
// the Character and Direction windows hands the board the patches of what they show in the
// same way, and the program's own shaded picture is not shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "testing/gui/test_windows.h"
#include "model/patch/board_patch_list.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "foundation/util/file_io.h"
#include "foundation/views/edit_window.h"
#include "foundation/windows/input_state.h"
#include "model/segment/segment.h"
#include "modelling/win32/sculpture_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

struct KeptRecord {
    const Patch* patch;
    const Segment* segment;
    float depth;
    bool operator==(const KeptRecord& o) const { return patch == o.patch && segment == o.segment && depth == o.depth; }
};

std::vector<KeptRecord> BoardList() {
    std::vector<KeptRecord> out;
    for (int i = 0; i < GetBoardPatchCount(); ++i) {
        const BoardPatchRecord& r = GetBoardPatchList()[i];
        out.push_back({r.patch, r.segment, r.depth});
    }
    return out;
}

class BoardViews : public ::testing::Test {
protected:
    void SetUp() override {
        SetToolMode(kFigureToolEdit);
        SetInputStateWord(0);
        // The plug-ins and the stand-in lie beside the program.
        SetDllDirectoryA(KX_PROGRAM_DIR);
        ASSERT_EQ(1, LoadGraphicsAssistDriver(String("boardassist.gas")));
        ASSERT_EQ(1, InitGraphicsAssist());
        SetGraphicsAssistFlags(GA_USE | GA_USE_PATCHES);
        HMODULE nvapi = GetModuleHandleA("NVAPI.dll");
        ASSERT_NE(nullptr, nvapi);
        log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(nvapi, "NvStandinLog")));
        reset_ = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(nvapi, "NvStandinReset")));
        ASSERT_TRUE(log_ && reset_);
    }
    void TearDown() override {
        DestroyAllRegistered();
        Pump();
        FreeBoardPatchList();
        ShutdownGraphicsAssist();
        UnloadGraphicsAssistDriver();
        SetGraphicsAssistFlags(0);
        SetDllDirectoryA(nullptr);
        SetToolMode(kFigureToolEdit);
    }

    // The figure of two one-patch plates, the second 100 units along -x, in a Character
    // window drawn by the board.
    CharacterWindow* OpenPlates() {
        for (const char* f : {"plates.fig", "parts/plate.seg"}) {
            const std::string path = dir_.File(std::string("show/plates/") + f);
            EXPECT_TRUE(CreateDirectoryPath(String(path.c_str())));
            EXPECT_TRUE(WriteFileBytes(path, ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + f)));
        }
        InstallCharacterWindows();
        EXPECT_EQ(OpenDirectionWindow(""), 0);
        EXPECT_EQ(OpenFigureFile(String(dir_.File("show/plates/plates.fig").c_str())), 1);
        auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        if (!w) return nullptr;
        ResetGraphicsAssistContext(w, nullptr);
        EXPECT_NE(nullptr, w->AssistContext());
        return w;
    }

    // The patches the board drew since the last call, in drawing order.
    std::vector<std::string> DrawnPatches() {
        std::vector<std::string> patches;
        std::istringstream in(log_());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("patch ", 0) == 0) patches.push_back(line);
        reset_();
        return patches;
    }

    // One redraw of the window with the tool chosen.
    std::vector<std::string> RedrawWith(Window* w, int tool) {
        SetToolMode(tool);
        DrawnPatches();
        EXPECT_EQ(1, w->Redraw(0));
        return DrawnPatches();
    }

    TempDir dir_;
    RecordingSeam seam_;
    const char* (*log_)() = nullptr;
    void (*reset_)() = nullptr;
};

TEST_F(BoardViews, MoveTurnAndZoomRedrawTheKeptListOtherToolsDrawAfresh) {
    CharacterWindow* w = OpenPlates();
    ASSERT_NE(nullptr, w);
    // In front both plates stand at depth 0: the list holds them in the figure's order.
    w->SetFigureViewPoint(0);
    ASSERT_EQ(2u, RedrawWith(w, kFigureToolEdit).size());
    const std::vector<KeptRecord> front = BoardList();
    ASSERT_EQ(2u, front.size());
    EXPECT_NE(front[0].segment, front[1].segment);
    EXPECT_EQ(w, BoardPatchListOwner());
    EXPECT_FLOAT_EQ(front[0].depth, front[1].depth);

    // The bird's eye view puts one plate behind the other. While the view is moved or
    // zoomed, the list stays as the front view left it, drawn in its stored order: the
    // figure is not drawn again.
    w->SetFigureViewPoint(kBirdsEyeView);
    const std::vector<std::string> moved = RedrawWith(w, kToolModeMove);
    EXPECT_EQ(2u, moved.size());
    EXPECT_EQ(front, BoardList());
    EXPECT_EQ(moved, RedrawWith(w, kToolModeZoom));
    EXPECT_EQ(front, BoardList());

    // Turn keeps the patches but keys them by the turned view's depths, farther first, and
    // the board draws them so; a move after the turn keeps the turned order.
    const std::vector<std::string> turnedDrawn = RedrawWith(w, kToolModeTurn);
    const std::vector<KeptRecord> turned = BoardList();
    ASSERT_EQ(2u, turned.size());
    EXPECT_LT(turned[0].depth, turned[1].depth);
    EXPECT_EQ(turnedDrawn, RedrawWith(w, kToolModeMove));
    EXPECT_EQ(turned, BoardList());

    // Another tool lists the figure afresh, sorted as the turn left it, with the same keys.
    EXPECT_EQ(turnedDrawn, RedrawWith(w, kFigureToolEdit));
    EXPECT_EQ(turned, BoardList());
    // The front view's order was the figure's; the move in the turned view drew it so, which
    // was the depth order only when the figure's first plate was the farther.
    EXPECT_EQ(front[0].patch == turned[0].patch, moved == turnedDrawn);
    EXPECT_EQ(front[0].patch != turned[0].patch,
              moved == std::vector<std::string>(turnedDrawn.rbegin(), turnedDrawn.rend()));
}

TEST_F(BoardViews, AViewWhoseListAnotherViewTookDrawsAfresh) {
    CharacterWindow* figure = OpenPlates();
    ASSERT_NE(nullptr, figure);
    // F2: the figure's second plate, which the pose puts 100 units to the left, in a
    // Sculpture window.
    ASSERT_EQ(1, figure->Redraw(0));  // posed
    Segment* plate = nullptr;
    ForEachPosedSegment(figure->GetFigure()->rootSegment, nullptr, [&](Segment* s, Segment*) {
        if (s->modelTransform.t.x < -50) plate = s;
    });
    ASSERT_NE(nullptr, plate);
    ASSERT_FLOAT_EQ(-100.0f, plate->modelTransform.t.x);
    figure->SelectSegment(plate);
    SendMessageA(figure->Handle(), WM_KEYDOWN, VK_F2, 0);
    auto* sculpt = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, sculpt);
    ASSERT_EQ(plate, sculpt->Document());
    ResetGraphicsAssistContext(sculpt, nullptr);
    ASSERT_NE(nullptr, sculpt->AssistContext());

    // The Sculpture view shows the plate as it is, not where the pose puts it: the board
    // draws it in the middle of the view.
    const std::vector<std::string> alone = RedrawWith(sculpt, kFigureToolEdit);
    ASSERT_EQ(1u, alone.size());
    EXPECT_EQ(sculpt, BoardPatchListOwner());
    EXPECT_EQ(&plate->patches[0], BoardList().at(0).patch);
    // The fifth of the nine points sent is the grid's middle, whichever corner comes first.
    std::istringstream sent(alone[0].substr(std::strlen("patch ")));
    std::string format;
    int values[9][3] = {};
    sent >> format;
    for (auto& point : values) sent >> point[0] >> point[1] >> point[2];
    ASSERT_TRUE(sent) << alone[0];
    const ViewGeometry& v = sculpt->View();
    EXPECT_NEAR(v.centerX, values[4][0] / 16, (v.right - v.left) / 8) << alone[0];
    EXPECT_NEAR(v.centerY, values[4][1] / 16, (v.bottom - v.top) / 8) << alone[0];
    // The Character view is turned while the list holds the Sculpture's patch: it lists its own.
    EXPECT_EQ(2u, RedrawWith(figure, kToolModeTurn).size());
    EXPECT_EQ(figure, BoardPatchListOwner());
    ASSERT_EQ(2u, BoardList().size());
    EXPECT_NE(BoardList()[0].segment, BoardList()[1].segment);
    // And the Sculpture view turned next lists its patch again.
    EXPECT_EQ(1u, RedrawWith(sculpt, kToolModeTurn).size());
    EXPECT_EQ(sculpt, BoardPatchListOwner());
    const std::vector<KeptRecord> kept = BoardList();
    EXPECT_EQ(1u, RedrawWith(sculpt, kToolModeZoom).size());
    EXPECT_EQ(kept, BoardList());

    // A changed model is drawn afresh even in the middle of a zoom.
    sculpt->Document()->flags |= SEG_PATCHES_STALE;
    EXPECT_EQ(1u, RedrawWith(sculpt, kToolModeZoom).size());
    EXPECT_EQ(0, sculpt->Document()->flags & SEG_PATCHES_STALE);
    // Without the board's patches (the driver draws nothing of the model), nothing is listed.
    SetGraphicsAssistFlags(GA_USE);
    EXPECT_TRUE(RedrawWith(sculpt, kFigureToolEdit).empty());
    EXPECT_EQ(0, GetBoardPatchCount());

    // A closed view leaves the list to nobody (its plate stays with the figure): a view made
    // later in its place lists its own.
    SetGraphicsAssistFlags(GA_USE | GA_USE_PATCHES);
    EXPECT_EQ(1u, RedrawWith(sculpt, kFigureToolEdit).size());
    ASSERT_EQ(sculpt, BoardPatchListOwner());
    DestroyWindow(sculpt->Handle());
    Pump();
    EXPECT_EQ(nullptr, FindWindowOfKind(kKindSculpture));
    EXPECT_EQ(nullptr, BoardPatchListOwner());
}

// The program's own picture is kept out of a view the board draws: the frame buffer is
// painted with a colour no shading makes, and stays so unless the preview shows its canvas.
constexpr std::uint32_t kUnshown = 0x00FE01FD;
void PaintFrameBuffer(ViewWindow* w) {
    const ViewGeometry& v = w->View();
    FrameBuffer& frame = w->Frame();
    frame.SetRect(v.left, v.top, v.right, v.bottom);
    ASSERT_TRUE(frame.AllocFrameBuffer());
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) frame.SetFrameBufferPixel(x, y, kUnshown);
}
std::size_t UnshownPixels(ViewWindow* w) {
    const ViewGeometry& v = w->View();
    std::size_t n = 0;
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) n += w->Frame().GetFrameBufferPixel(x, y) == kUnshown;
    return n;
}

TEST_F(BoardViews, ThePreviewHandsTheBoardTheFiguresPatchesAndKeepsItsListWhileTheViewMoves) {
    CharacterWindow* w = OpenPlates();
    ASSERT_NE(nullptr, w);
    const std::uint32_t savedQuick = QuickRenderFlags;
    QuickRenderFlags = kQuickZBuffer | kQuickPhong;
    w->SetFigureViewPoint(kBirdsEyeView);
    const ViewGeometry& v = w->View();
    const std::size_t viewPixels = std::size_t(v.right - v.left + 1) * std::size_t(v.bottom - v.top + 1);

    // The Preview tool's quick render with the board's patches off: the program shades the
    // plates itself and shows its picture; the board is handed nothing.
    SetGraphicsAssistFlags(GA_USE);
    SetToolMode(kFigureToolPreview);
    PaintFrameBuffer(w);
    DrawnPatches();
    w->DrawQuickRender();
    EXPECT_TRUE(DrawnPatches().empty());
    EXPECT_EQ(0u, UnshownPixels(w));

    // With them on, the board gets both plates, farther first, and draws them; the
    // program's picture is not shown.
    SetGraphicsAssistFlags(GA_USE | GA_USE_PATCHES);
    PaintFrameBuffer(w);
    w->DrawQuickRender();
    EXPECT_EQ(2u, DrawnPatches().size());
    const std::vector<KeptRecord> listed = BoardList();
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ(w, BoardPatchListOwner());
    EXPECT_NE(listed[0].segment, listed[1].segment);
    EXPECT_LT(listed[0].depth, listed[1].depth);
    EXPECT_EQ(viewPixels, UnshownPixels(w));
    EXPECT_TRUE(seam_.boxes.empty());

    // Quick lock shades every redraw. With one plate hidden since, a Move, Turn or Zoom drag
    // has the board draw again the two it keeps (the figure is not drawn again; Turn keys
    // them by the turned view); any other tool lists the figure afresh, one plate. Shown
    // again, the plate comes back with a redraw that no drag asked for (a frame step with
    // the Turn tool chosen).
    Segment* second = const_cast<Segment*>(listed[1].segment);
    QuickRenderFlags |= kQuickLock;
    w->SetFigureViewPoint(0);
    struct Case {
        int tool;
        bool dragging;
        bool hidden;
        std::size_t drawn;
        bool keysKept;
    };
    const Case cases[] = {{kToolModeMove, true, true, 2, true},
                          {kToolModeZoom, true, true, 2, true},
                          {kToolModeTurn, true, true, 2, false},
                          {kFigureToolEdit, true, true, 1, false},
                          {kToolModeTurn, false, false, 2, false}};
    for (const Case& c : cases) {
        const std::vector<KeptRecord> before = BoardList();
        if (c.hidden)
            second->drawMode |= kSegmentHidden;
        else
            second->drawMode &= ~kSegmentHidden;
        PaintFrameBuffer(w);
        if (c.dragging) SetCapture(w->Handle());
        EXPECT_EQ(c.drawn, RedrawWith(w, c.tool).size()) << c.tool;
        if (c.dragging) ReleaseCapture();
        const std::vector<KeptRecord> after = BoardList();
        ASSERT_EQ(c.drawn, after.size()) << c.tool;
        EXPECT_EQ(w, BoardPatchListOwner()) << c.tool;
        EXPECT_EQ(c.keysKept, before == after) << c.tool;
        EXPECT_EQ(viewPixels, UnshownPixels(w)) << c.tool;
        if (c.tool == kToolModeTurn && c.dragging) {
            // The same records, keyed in the front view: both plates at one depth.
            ASSERT_EQ(before.size(), after.size());
            for (std::size_t i = 0; i < after.size(); ++i) EXPECT_FLOAT_EQ(0.0f, after[i].depth) << i;
        }
    }
    QuickRenderFlags = savedQuick;
}

TEST_F(BoardViews, TheDirectionPreviewHandsTheBoardThePosedScenesPatches) {
    // The stage: a dome figure on a path, a sphere primitive above it, a camera.
    const std::string stage = std::string(KX_TEST_DATA) + "/../../../render/tests/data/stage/";
    for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
        std::filesystem::copy_file(stage + f, dir_.File(f));
    ASSERT_EQ(0, OpenDirectionWindow(dir_.File("stage.cho")));
    DirectionWindow* w = FindDirectionWindow();
    ASSERT_NE(nullptr, w);
    ResetGraphicsAssistContext(w, nullptr);
    ASSERT_NE(nullptr, w->AssistContext());
    const std::uint32_t savedQuick = QuickRenderFlags;
    QuickRenderFlags = kQuickZBuffer | kQuickPhong;
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);  // the Front view
    SetToolMode(kToolModePreview);
    PaintFrameBuffer(w);
    DrawnPatches();
    w->DrawQuickRender();

    // Every patch of the dome, where the scene's pose puts it (the board places a record by
    // its segment), keyed by its depth in the view; the sphere is not the board's to draw.
    const std::vector<KeptRecord> listed = BoardList();
    ASSERT_FALSE(listed.empty());
    const Segment* dome = listed[0].segment;
    ASSERT_NE(nullptr, dome);
    EXPECT_EQ(std::size_t(dome->patchCount), listed.size());
    for (const KeptRecord& r : listed) {
        EXPECT_EQ(dome, r.segment);
        EXPECT_TRUE(r.patch >= &dome->patches[0] && r.patch <= &dome->patches[dome->patchCount - 1]);
    }
    EXPECT_EQ(w, BoardPatchListOwner());
    EXPECT_EQ(listed.size(), DrawnPatches().size());
    const ViewGeometry& v = w->View();
    EXPECT_EQ(std::size_t(v.right - v.left + 1) * std::size_t(v.bottom - v.top + 1), UnshownPixels(w));
    EXPECT_TRUE(seam_.boxes.empty());

    QuickRenderFlags = savedQuick;
    GetChoreography().changed = false;
    DestroyAllRegistered();
    Pump();
    FreeChoreographyObjects(&GetChoreography());
}

}  // namespace
