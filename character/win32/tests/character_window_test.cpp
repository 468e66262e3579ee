// The Character window under Wine's null driver: one row per command and key of its tables
// (the tools by mouse and by the Info and Constraints fields within the axis mask, COG and
// limits, stepping through the segments, delete, cut, copy and paste), the drawing of the
// figure at positions worked out here, twin and quad views, a segment opened in a Sculpture
// window, and the window's state saved in a choreography file and opened again.
#include "character/win32/character_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <cstdlib>
#include <map>
#include <tuple>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/figure_tools.h"
#include "character/pose.h"
#include "character/projection_map.h"
#include "character/tests/strip_model.h"
#include "character/win32/constraints_panel.h"
#include "character/win32/scene_figures.h"
#include "foundation/util/load_scope.h"
#include "model/io/skin_file.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "resources/character_ids.h"
#include "skeletal/action.h"
#include "skeletal/skeletal_channels.h"
#include "model/channel/channel_set.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "model/spline/spline_list.h"
#include "model/patch/decal.h"
#include "model/patch/color_map.h"
#include "foundation/windows/profile.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/load_scope.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "model/segment/segment_commands.h"
#include "modelling/win32/sculpture_window.h"
#include "modelling/win32/tests/view_window_fixture.h"
#include "testing/preview_renderers.h"
#include "testing/recording_seam.h"
#include "testing/refused_sizes.h"
#include "testing/failing_reads.h"
#include "foundation/util/messages.h"
#include "testing/temp_dir.h"
#include "testing/test_pictures.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "materials/win32/material_panel.h"
#include "program/mode_windows.h"

namespace {

struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};

// body at the origin; arm 100 to its left with a hand 40 below; leg 50 below the body.
struct Walker {
    std::unique_ptr<Figure, FigureDeleter> figure;
    Segment *body = nullptr, *arm = nullptr, *hand = nullptr, *leg = nullptr;
};

Walker MakeWalker() {
    Walker w;
    auto* f = new Figure;
    f->path = "C:\\work\\walker\\walker.fig";
    InitFigureViewGuides(f);
    w.figure.reset(f);
    w.body = CreateNewSegment(f, nullptr);
    w.arm = CreateNewSegment(f, w.body);
    w.hand = CreateNewSegment(f, w.arm);
    w.hand->offset = Vec3(0, -40, 0);
    w.leg = CreateNewSegment(f, w.body);
    w.leg->offset = Vec3(0, -50, 0);
    f->figureFlags = kFigureRepose;
    return w;
}

class CharacterWindowTest : public ViewWindowTest {
protected:
    void SetUp() override {
        SetToolMode(kFigureToolEdit);
        SetInputStateWord(0);
        g_figureAxisMask = 0xFFF;
        for (FramePanel p : {kToolsPanel, kInfoPanel, kConstraintsPanel}) SetPanelFlag(p, 1);
    }
    void TearDown() override {
        DestroyAllRegistered();
        Pump();
        FreePasteBuffer();
        SetInputStateWord(0);
    }

    // A new Character window on a fresh walker, its view 1:1 in front, the arm current.
    CharacterWindow* Open() {
        walker_ = MakeWalker();
        EXPECT_EQ(OpenCharacterWindow(walker_.figure.get()), 0);
        auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        if (!w) return nullptr;
        w->View().scale = 1.0f;
        w->View().panX = 50;
        w->View().panY = 20;
        w->SelectSegment(walker_.arm);
        return w;
    }

    static void Key(CharacterWindow* w, int key) { SendMessageA(w->Handle(), WM_KEYDOWN, key, 0); }
    static void CtrlKey(CharacterWindow* w, int key) {
        SetInputStateWord(GetInputStateWord() | kInputCtrl);
        Key(w, key);
        SetInputStateWord(GetInputStateWord() & ~kInputCtrl);
    }

    Walker walker_;
};

// A snapshot of the window gives its view back; a record whose view point is out of range or
// whose zooms or aspect are not positive still restores a view that shows something.
TEST_F(CharacterWindowTest, ASnapshotGivesTheViewBackAndABrokenOneAUsableView) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    w->SetFigureViewPoint(3);
    w->View().scale = 2.5f;
    w->View().panX = 12;
    w->View().panY = -7;
    SnapshotRecord record;
    w->SaveWindowState(&record);
    const CharacterViewState s = SnapshotFigureView(record);
    EXPECT_EQ(s.viewNumber, 3);
    EXPECT_EQ(s.scale, 2.5f);
    EXPECT_EQ(s.viewScales[3], 2.5f);
    EXPECT_EQ(s.offsetX, 12.0f);
    EXPECT_EQ(s.offsetY, -7.0f);
    EXPECT_EQ(s.swivel, w->TurnAngles().x);
    EXPECT_EQ(s.roll, w->TurnAngles().z);
    EXPECT_EQ(s.birdsEye[1], w->SavedTurnAngles().y);
    const struct {
        const char* what;
        void (*spoil)(SnapshotRecord*);
    } kBroken[] = {
        {"view point", [](SnapshotRecord* r) { r->viewNumber = 9; }},
        {"zoom", [](SnapshotRecord* r) { r->viewFloats[2] = 0; }},
        {"aspect", [](SnapshotRecord* r) { r->viewFloats[4] = -1; }},
        {"zooms of the view points", [](SnapshotRecord* r) { std::fill(r->zooms, r->zooms + 9, 0.0f); }},
    };
    for (const auto& b : kBroken) {
        SnapshotRecord broken = record;
        b.spoil(&broken);
        const CharacterViewState v = SnapshotFigureView(broken);
        EXPECT_TRUE(v.viewNumber >= 0 && v.viewNumber <= 6) << b.what;
        EXPECT_GT(v.scale, 0.0f) << b.what;
        EXPECT_GT(v.aspect, 0.0f) << b.what;
        for (float zoom : v.viewScales) EXPECT_GT(zoom, 0.0f) << b.what;
    }
}

TEST_F(CharacterWindowTest, OpensWithItsMenuPanelsAndCaption) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "CHARACTER: [Front] walker");
    char item[64] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), CMD_CHAR_SAVE_AS, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Save &As..");
    HWND info = GetPanelWindow(kInfoPanel);
    ASSERT_NE(info, nullptr);
    // The segment list: every segment in pre-order, one blank per level, the arm chosen.
    ASSERT_EQ(ComboBoxGetCount(info, IDC_CHAR_SEGMENT_LIST), 4);
    char text[64] = {};
    SendDlgItemMessageA(info, IDC_CHAR_SEGMENT_LIST, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "  ghost2");
    EXPECT_EQ(ComboBoxGetCurSel(info, IDC_CHAR_SEGMENT_LIST), 1);
    EXPECT_EQ(FieldText(info, IDC_CHAR_POSITION_X), "-100.00");
    EXPECT_EQ(FieldText(info, IDC_CHAR_SCALE_Y), "100.00");
    ASSERT_NE(GetPanelWindow(kToolsPanel), nullptr);
    ASSERT_NE(GetConstraintsPanelWindowHandle(), nullptr);
    EXPECT_EQ(FieldText(GetConstraintsPanelWindowHandle(), IDC_CON_MAX_LONGITUDE), "360.00");
    // Choosing a segment in the list makes it current in every window on the figure.
    SendDlgItemMessageA(info, IDC_CHAR_SEGMENT_LIST, CB_SETCURSEL, 3, 0);
    Command(w, IDC_CHAR_SEGMENT_LIST, CBN_SELCHANGE);
    EXPECT_EQ(w->CurrentSegment(), walker_.leg);
    // Keypad 5 shows the top view: the caption and the TopBar's view list follow.
    ASSERT_NE(GetTopBar(), nullptr);
    EXPECT_EQ(ComboBoxGetCurSel(GetTopBar(), IDC_CHAR_VIEW_LIST), 0);
    Key(w, VK_NUMPAD5);
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "CHARACTER: [Top] walker");
    EXPECT_EQ(ComboBoxGetCurSel(GetTopBar(), IDC_CHAR_VIEW_LIST), 4);
}

// The figure drawn where the view puts it: the current segment's box in red, its subtree in
// magenta, the others in the window's cyan, pivot crosses in white.
TEST_F(CharacterWindowTest, DrawsTheFigureWithTheCurrentSegmentInRed) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // Ghosts show their default box, -10 to 10 about their pivot.
    auto pixel = [&](float x, float y) { return FrontColour(w, x, y); };
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(pixel(-110, 0), 0x0000FFu);   // the arm's left edge, red
    EXPECT_EQ(pixel(-110, -40), 0xFF00FFu);  // the hand below it, magenta
    EXPECT_EQ(pixel(10, 0), 0xFFFF00u);     // the body's right edge, cyan
    EXPECT_EQ(pixel(0, -50), 0xFFFFFFu);    // the leg's pivot cross
    EXPECT_EQ(pixel(40, 40), 0x000000u);    // nothing there
}

// A primitive segment ("sphere.prm") is drawn as the sphere the ray tracer traces for it,
// 10 in radius about its pivot (the model box of a primitive is -10..10), not as its box:
// its outline crosses the axes at 10, and the box's edges and corners stay dark; quick lock
// shades the disc and nothing beyond it.
TEST_F(CharacterWindowTest, APrimitiveSegmentIsDrawnAsItsSurface) {
    const std::uint32_t savedFlags = QuickRenderFlags;
    struct Restore {
        std::uint32_t flags;
        ~Restore() { QuickRenderFlags = flags; }
    } restore{savedFlags};
    auto* f = new Figure;
    InitFigureViewGuides(f);
    std::unique_ptr<Figure, FigureDeleter> figure(f);
    Segment* ball = CreateNewSegment(f, nullptr);
    ball->name = "C:\\props\\SPHERE.PRM";
    ball->drawMode = kStyleCurved;
    f->figureFlags = kFigureRepose;
    ASSERT_EQ(OpenCharacterWindow(f), 0);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    w->SetFigureViewPoint(0);
    w->View().scale = 4.0f;
    w->View().panX = 0;
    w->View().panY = 0;
    ASSERT_EQ(w->Redraw(0), 1);
    auto lit = [&](float x, float y) { return FrontColour(w, x, y) != 0; };
    for (const auto& p : {std::pair<float, float>{10, 0}, {-10, 0}, {0, 10}, {0, -10}})
        EXPECT_TRUE(lit(p.first, p.second)) << p.first << "," << p.second;
    for (const auto& p : {std::pair<float, float>{10, 5}, {-10, -5}, {9.8f, 9.8f}, {-9.8f, 9.8f}, {5, 10}})
        EXPECT_FALSE(lit(p.first, p.second)) << p.first << "," << p.second;
    // Drawn as its box, it is a box again.
    ball->drawMode = kStyleBound;
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_TRUE(lit(10, 5));

    ball->drawMode = kStyleCurved;
    QuickRenderFlags = kFastPreview | kQuickLock;
    ASSERT_EQ(w->Redraw(0), 1);
    for (const auto& p : {std::pair<float, float>{0, 0}, {6, 6}, {-8, 2}})
        EXPECT_TRUE(IsShadedGrey(FrontColour(w, p.first, p.second))) << p.first << "," << p.second;
    for (const auto& p : {std::pair<float, float>{9.5f, 9.5f}, {-9.5f, -9.5f}, {12, 0}})
        EXPECT_EQ(FrontColour(w, p.first, p.second), 0u) << p.first << "," << p.second;
    DestroyAllRegistered();
    Pump();
}

// One row per command and key: what the window does to the figure.
struct Row {
    const char* name;
    std::function<void(CharacterWindowTest&, CharacterWindow*, Walker&, RecordingSeam&)> act;
    std::function<void(CharacterWindow*, Walker&, RecordingSeam&)> check;
};

class CharacterCommandTable : public CharacterWindowTest {
public:
    void Run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            SetUp();
            RecordingSeam seam;
            seam.boxAnswers = {1, 1, 1};
            CharacterWindow* w = Open();
            ASSERT_NE(w, nullptr);
            row.act(*this, w, walker_, seam);
            row.check(w, walker_, seam);
            // After every drag the window is back in the Edit tool.
            if (!(GetInputStateWord() & 0x10)) {
                EXPECT_EQ(GetToolMode(), kFigureToolEdit);
            }
            TearDown();
        }
    }
    using CharacterWindowTest::Command;
    using CharacterWindowTest::CtrlKey;
    using CharacterWindowTest::Drag;
    using CharacterWindowTest::FrontPixel;
    using CharacterWindowTest::Key;
    using CharacterWindowTest::Type;
};

// Where each segment's pivot stands in the figure, at rest.
std::vector<Vec3> Pivots(Walker& wk) {
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), wk.figure->rootSegment, 1, false);
    return {wk.body->posePosition, wk.arm->posePosition, wk.hand->posePosition, wk.leg->posePosition};
}

void ExpectVec(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(CharacterCommandTable, ToolsByMouseAndFieldsWithinTheAxisMask) {
    using T = CharacterWindowTest;
    const POINT at{200, 150};
    auto moved = [](POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; };
    Run({
        Row{"Translate (N) by mouse in the view plane",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Key(w, 'N');
             EXPECT_EQ(GetToolMode(), kFigureToolTranslate);
             t.Drag(w, at, moved(at, 20, -10));
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             ExpectVec(wk.arm->offset, Vec3(-80, 10, 0));
             EXPECT_TRUE(wk.figure->figureFlags & kFigureChanged);
         }},
        Row{"Translate with Ctrl: up moves along z; x switched off by key 1",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Key(w, '1');
             t.Command(w, IDC_CHAR_TRANSLATE);
             t.Drag(w, at, moved(at, 20, -10), MK_CONTROL);
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             EXPECT_FALSE(g_figureAxisMask & kAxisMoveX);
             ExpectVec(wk.arm->offset, Vec3(-100, 0, 10));
         }},
        Row{"Translate with every axis off: No Axis Enabled!",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             for (int k : {'1', '2', '3'}) t.Key(w, k);
             t.Command(w, IDC_CHAR_TRANSLATE);
         },
         [](CharacterWindow*, Walker&, RecordingSeam& seam) {
             EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgNoAxisEnabled});
             EXPECT_EQ(GetToolMode(), kFigureToolEdit);
         }},
        Row{"Rotate (R): up raises the latitude half a degree a pixel",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Key(w, 'R');
             t.Drag(w, at, moved(at, 0, -40));
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) { ExpectVec(wk.arm->orientation, Vec3(20, 0, 0)); }},
        Row{"Rotate with Ctrl across turns the roll",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Command(w, IDC_CHAR_ROTATE);
             t.Drag(w, at, moved(at, 30, 0), MK_CONTROL);
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) { ExpectVec(wk.arm->orientation, Vec3(0, 0, 15)); }},
        Row{"Rotate: the longitude stops at its limit",
         [&](T& t, CharacterWindow* w, Walker& wk, RecordingSeam&) {
             wk.arm->limits[kLonMax] = 30;
             t.Command(w, IDC_CHAR_ROTATE);
             t.Drag(w, at, moved(at, 200, 0));
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) { ExpectVec(wk.arm->orientation, Vec3(0, 30, 0)); }},
        Row{"Scale (S): a hundred pixels right add one to each axis switched on (key 5 turns y off)",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Key(w, '5');
             t.Key(w, 'S');
             t.Drag(w, at, moved(at, 100, 0));
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) { ExpectVec(wk.arm->scale, Vec3(2, 1, 2)); }},
        Row{"Position fields",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             HWND info = GetPanelWindow(kInfoPanel);
             SetEditBoxText(info, IDC_CHAR_POSITION_Y, "7.5");
             t.Type(w, info, IDC_CHAR_POSITION_X, "12.5");
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) { ExpectVec(wk.arm->offset, Vec3(12.5f, 7.5f, 0)); }},
        Row{"Scale field 150 stores 1.5",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.Type(w, GetPanelWindow(kInfoPanel), IDC_CHAR_SCALE_Z, "150"); },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) { ExpectVec(wk.arm->scale, Vec3(1, 1, 1.5f)); }},
        Row{"Latitude field past its maximum takes the maximum along, as far as 180",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.Type(w, GetPanelWindow(kInfoPanel), IDC_CHAR_LATITUDE, "200"); },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             EXPECT_FLOAT_EQ(wk.arm->orientation.x, 180);
             EXPECT_FLOAT_EQ(wk.arm->limits[kLatMax], 180);
             EXPECT_EQ(FieldText(GetConstraintsPanelWindowHandle(), IDC_CON_MAX_LATITUDE), "180.00");
         }},
        Row{"A field that is no number keeps the value",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.Type(w, GetPanelWindow(kInfoPanel), IDC_CHAR_ROLL, "abc"); },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             EXPECT_FLOAT_EQ(wk.arm->orientation.z, 0);
             EXPECT_EQ(FieldText(GetPanelWindow(kInfoPanel), IDC_CHAR_ROLL), "0.00");
         }},
        Row{"COG (P) by mouse: the body's COG turns, its children stay where they stand",
         [&](T& t, CharacterWindow* w, Walker& wk, RecordingSeam&) {
             w->SelectSegment(wk.body);
             t.Key(w, 'P');
             EXPECT_EQ(GetToolMode(), kFigureToolCog);
             t.Drag(w, at, moved(at, 120, -60));
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             ExpectVec(wk.body->cogRotation, Vec3(30, 60, 0));
             const std::vector<Vec3> now = Pivots(wk);
             ExpectVec(now[1], Vec3(-100, 0, 0));
             ExpectVec(now[2], Vec3(-100, -40, 0));
             ExpectVec(now[3], Vec3(0, -50, 0));
         }},
        Row{"COG longitude field 90",
         [&](T& t, CharacterWindow* w, Walker& wk, RecordingSeam&) {
             w->SelectSegment(wk.body);
             t.Type(w, GetConstraintsPanelWindowHandle(), IDC_CON_COG_LONGITUDE, "90");
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             EXPECT_FLOAT_EQ(wk.body->cogRotation.y, 90);
             ExpectVec(Pivots(wk)[1], Vec3(-100, 0, 0));
         }},
        Row{"COG right click aims the COG at the first child",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.Command(w, IDC_CHAR_COG, 1); },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             ExpectVec(wk.arm->cogRotation, Vec3(0, 0, 0));  // the arm's child lies along -y already
             ExpectVec(Pivots(wk)[2], Vec3(-100, -40, 0));
         }},
        Row{"Minimum latitude tool dragged far left stops at 0 with the full longitude range",
         [&](T& t, CharacterWindow* w, Walker& wk, RecordingSeam&) {
             wk.arm->limits[kLatMin] = 30;
             t.Command(w, IDC_CON_MIN_LATITUDE_TOOL);
             EXPECT_EQ(GetToolMode(), kFigureToolMinLatitude);
             t.Drag(w, at, moved(at, -300, 0));
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             EXPECT_FLOAT_EQ(wk.arm->limits[kLatMin], 0);
             EXPECT_EQ(FieldText(GetConstraintsPanelWindowHandle(), IDC_CON_MIN_LATITUDE), "0.00");
         }},
        Row{"Maximum longitude field below the minimum stops at it",
         [&](T& t, CharacterWindow* w, Walker& wk, RecordingSeam&) {
             wk.arm->limits[kLonMin] = 40;
             t.Type(w, GetConstraintsPanelWindowHandle(), IDC_CON_MAX_LONGITUDE, "10");
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) { EXPECT_FLOAT_EQ(wk.arm->limits[kLonMax], 40); }},
        Row{"Next segment (]) and previous ([)",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Key(w, VK_OEM_6);
             t.Key(w, VK_OEM_6);
             t.Key(w, VK_OEM_4);
         },
         [](CharacterWindow* w, Walker& wk, RecordingSeam&) { EXPECT_EQ(w->CurrentSegment(), wk.hand); }},
        Row{"Select All (Ctrl+A) picks the root",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.CtrlKey(w, 'A'); },
         [](CharacterWindow* w, Walker& wk, RecordingSeam&) { EXPECT_EQ(w->CurrentSegment(), wk.body); }},
        Row{"Edit tool: a click picks the segment nearest the mouse",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             const POINT p = t.FrontPixel(w, 2, -48);
             t.Drag(w, p, p);
         },
         [](CharacterWindow* w, Walker& wk, RecordingSeam&) { EXPECT_EQ(w->CurrentSegment(), wk.leg); }},
        Row{"Delete (Delete key): asked, the arm goes and its hand takes its place",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.Key(w, VK_DELETE); },
         [](CharacterWindow* w, Walker& wk, RecordingSeam& seam) {
             EXPECT_EQ(seam.BoxIds(), std::vector<int>{0});
             EXPECT_EQ(wk.body->firstChild, wk.hand);
             EXPECT_EQ(wk.hand->nextSibling, wk.leg);
             EXPECT_EQ(w->CurrentSegment(), wk.leg);
         }},
        Row{"Cut (Ctrl+X) takes the arm with its hand into the paste buffer",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.CtrlKey(w, 'X'); },
         [](CharacterWindow* w, Walker& wk, RecordingSeam&) {
             EXPECT_EQ(PasteBuffer(), wk.arm);
             EXPECT_EQ(wk.body->firstChild, wk.leg);
             EXPECT_EQ(w->CurrentSegment(), nullptr);
             EXPECT_EQ(ComboBoxGetCount(GetPanelWindow(kInfoPanel), IDC_CHAR_SEGMENT_LIST), 2);
         }},
        Row{"Copy (Ctrl+C), then Paste (Ctrl+V) where the user clicks: the copy is named anew",
         [&](T& t, CharacterWindow* w, Walker& wk, RecordingSeam& seam) {
             seam.promptAnswers = {"arm2"};
             wk.arm->name = "C:\\work\\walker\\arm\\arm.seg";
             t.CtrlKey(w, 'C');
             t.CtrlKey(w, 'V');
             EXPECT_EQ(GetToolMode(), kFigureToolPaste);
             // The pasted segment follows the mouse until the button comes up.
             t.Drag(w, t.FrontPixel(w, 0, -50), t.FrontPixel(w, 10, -60));
         },
         [](CharacterWindow* w, Walker& wk, RecordingSeam& seam) {
             ASSERT_EQ(seam.prompts.size(), 1u);
             Segment* pasted = wk.leg->firstChild;
             ASSERT_NE(pasted, nullptr);
             EXPECT_EQ(w->CurrentSegment(), pasted);
             EXPECT_EQ(PasteBuffer(), nullptr);
             ExpectVec(pasted->offset, Vec3(10, -10, 0));
         }},
        Row{"Paste with an empty buffer: Nothing In Paste Buffer.",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.CtrlKey(w, 'V'); },
         [](CharacterWindow*, Walker&, RecordingSeam& seam) {
             EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgNothingToPaste});
         }},
        Row{"Ghost (G) adds a ghost under the current segment",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) { t.Key(w, 'G'); },
         [](CharacterWindow* w, Walker& wk, RecordingSeam&) {
             EXPECT_EQ(wk.hand->nextSibling, w->CurrentSegment());
             EXPECT_EQ(w->CurrentSegment()->name, "ghost4");
         }},
        Row{"Visibility (I) and the branch (right click), Vector (V) and Curved (C)",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Key(w, 'I');
             t.Command(w, IDC_CHAR_VISIBLE, 1);
             t.Key(w, 'V');
             t.Command(w, IDC_CHAR_CURVED, 1);
         },
         [](CharacterWindow*, Walker& wk, RecordingSeam&) {
             // I hid the arm; the branch form showed the arm and its hand again; V made the
             // arm's lines straight and the branch form of C curved both.
             EXPECT_EQ(wk.arm->drawMode, kStyleCurved);
             EXPECT_EQ(wk.hand->drawMode, kStyleCurved);
             EXPECT_EQ(wk.body->drawMode, kStyleBound);
         }},
        Row{"With no segment the tools say so",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             w->SelectSegment(nullptr);
             t.Command(w, IDC_CHAR_ROTATE);
             t.Command(w, IDC_CHAR_SKIN, 1);
         },
         [](CharacterWindow*, Walker&, RecordingSeam& seam) {
             EXPECT_EQ(seam.BoxIds(), (std::vector<int>{kMsgNoSegmentSelected, kMsgNoSegmentSelected}));
         }},
        Row{"Zoom (right click) fits the figure; Turn (T) enters the bird's eye view",
         [&](T& t, CharacterWindow* w, Walker&, RecordingSeam&) {
             t.Command(w, IDC_CHAR_ZOOM, 1);
             t.Key(w, 'T');
             t.Drag(w, at, moved(at, 10, 0));
         },
         [](CharacterWindow* w, Walker&, RecordingSeam&) { EXPECT_EQ(w->ViewNumber(), kBirdsEyeView); }},
    });
}

// Zoom to fit takes every shown segment's pivot and box, wherever the view was (the
// figure may be out of sight); with nothing shown, or a figure without segments, the view
// stays as it was instead of dividing by a zero extent.
TEST_F(CharacterWindowTest, ZoomToFitShowsTheWholeFigureAndKeepsTheViewWithNothingToFit) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // Far away: no pivot lies in the view.
    w->View().panX = 5000;
    w->View().scale = 0.5f;
    w->ZoomFigureToFit();
    // The boxes reach from x -110 (the arm and the hand) to 10 (the body) and from y -60
    // (the leg) to 10 (the body and the arm).
    const ViewGeometry& v = w->View();
    EXPECT_FLOAT_EQ(v.panX, 50.0f);
    EXPECT_FLOAT_EQ(v.panY, 25.0f);
    const float across = float(v.width) / 120.0f, down = float(v.height) / 70.0f;
    EXPECT_FLOAT_EQ(v.scale, std::min(across, down) * kFitMargin);

    // Every segment hidden: nothing to fit, the view stays.
    for (Segment* s : {walker_.body, walker_.arm, walker_.hand, walker_.leg}) s->drawMode |= kSegmentHidden;
    walker_.figure->figureFlags |= kFigureRepose;
    const ViewGeometry before = w->View();
    w->ZoomFigureToFit();
    EXPECT_EQ(w->View().scale, before.scale);
    EXPECT_EQ(w->View().panX, before.panX);
    EXPECT_EQ(w->View().panY, before.panY);
    EXPECT_TRUE(std::isfinite(w->View().scale));

    // One ghost shown alone: its box fits.
    walker_.hand->drawMode &= std::uint8_t(~kSegmentHidden);
    w->ZoomFigureToFit();
    EXPECT_FLOAT_EQ(w->View().panX, 100.0f);
    EXPECT_FLOAT_EQ(w->View().panY, 40.0f);
    EXPECT_FLOAT_EQ(w->View().scale, std::min(v.width, v.height) / 20.0f * kFitMargin);
}

// The pivots a view shows: counted strictly inside the view, their depths summed, the mean
// the view tools turn and zoom about; pivots panned out of the view do not count.
TEST_F(CharacterWindowTest, PivotsInTheViewAreCountedWithTheirDepth) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Redraw(0), 1);
    Vec3 origin;
    TransformPoint(w->OwnViewTransform(), &origin);
    ResetViewSegmentSum();
    CountSegmentsInView(w, walker_.figure->rootSegment);
    EXPECT_EQ(GetViewSegmentCount(), 4);
    EXPECT_FLOAT_EQ(GetViewSegmentDepthSum(), 4 * origin.z);
    EXPECT_FLOAT_EQ(w->GetSceneDepth(), origin.z);
    // Panned so that x = -100 (the arm and the hand) lies five pixels left of the view and
    // x = 0 (the body and the leg) inside it.
    const ViewGeometry& v = w->View();
    w->View().panX = 100.0f - float(v.centerX - v.left) - 5.0f;
    ResetViewSegmentSum();
    CountSegmentsInView(w, walker_.figure->rootSegment);
    EXPECT_EQ(GetViewSegmentCount(), 2);
    EXPECT_FLOAT_EQ(GetViewSegmentDepthSum(), 2 * origin.z);
    ResetViewSegmentSum();
    EXPECT_EQ(GetViewSegmentCount(), 0);
    EXPECT_EQ(GetViewSegmentDepthSum(), 0.0f);
}

TEST_F(CharacterWindowTest, TwinAndQuadViewsShowTheFigureInEveryView) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    Command(w, CMD_TWIN_VIEW);
    std::vector<CharacterWindow*> windows = CharacterWindowsOf(walker_.figure.get());
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->ViewNumber(), 4);
    EXPECT_EQ(windows[1]->ViewNumber(), 0);
    Command(windows[1], CMD_QUAD_VIEW);
    windows = CharacterWindowsOf(walker_.figure.get());
    ASSERT_EQ(windows.size(), 4u);
    std::vector<int> views;
    for (CharacterWindow* c : windows) views.push_back(c->ViewNumber());
    EXPECT_EQ(views, (std::vector<int>{3, 6, 0, 4}));
}

TEST_F(CharacterWindowTest, ASegmentOfTheFigureOpensInASculptureWindow) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("arm.seg"),
                               ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/parts/arm.seg")));
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    walker_.arm->name = dir.File("arm.seg");
    walker_.arm->SetModelRecord(nullptr);
    ASSERT_EQ(LoadSegmentModel(walker_.arm), 1);
    Key(w, VK_F2);
    auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(sculpture, nullptr);
    EXPECT_EQ(sculpture->Document(), walker_.arm);
    // The segment goes before its window: Delete closes the window first.
    SetActiveChildHwnd(w->Handle());
    RecordingSeam seam;
    seam.boxAnswers = {1};
    Command(w, CMD_CHAR_DELETE);
    EXPECT_EQ(FindWindowOfKind(kKindSculpture), nullptr);
}

// A Character window saved in a choreography file opens again where it was, on its figure.
TEST_F(CharacterWindowTest, WindowStateRoundTripThroughAChoreographyFile) {
    TempDir dir;
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"}) {
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(std::string("show/walker/") + f).c_str())));
        ASSERT_TRUE(WriteFileBytes(dir.File(std::string("show/walker/") + f),
                                   ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + f)));
    }
    InstallCharacterWindows();
    RecordingSeam seam;
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    ASSERT_EQ(OpenFigureFile(String(dir.File("show/walker/walker6.fig").c_str())), 1);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    w->SetFigureViewPoint(4);
    w->View().scale = 2.5f;
    w->View().panX = -12.25f;
    const CharacterViewState before = w->ViewState();
    const std::string path = dir.File("show/scene.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(path.c_str())), 1);
    const std::string text = ReadFileBytes(path);
    // The Direction window's state (kind 3) and the Character window's (kind 4, figure 0).
    EXPECT_NE(text.find("\n4\n0 "), std::string::npos) << "a window state of kind 4 for figure 0";

    ASSERT_EQ(OpenDirectionWindow(path), 0);
    auto* again = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(again, nullptr);
    const CharacterViewState after = again->ViewState();
    EXPECT_EQ(after.viewNumber, 4);
    // The window comes back active, its view named in the TopBar.
    EXPECT_EQ(GetActiveChildHwnd(), again->Handle());
    ASSERT_NE(GetTopBar(), nullptr);
    EXPECT_EQ(ComboBoxGetCurSel(GetTopBar(), IDC_CHAR_VIEW_LIST), 4);
    EXPECT_FLOAT_EQ(after.scale, 2.5f);
    EXPECT_FLOAT_EQ(after.offsetX, -12.25f);
    for (int i = 6; i < 10; ++i) EXPECT_EQ(after.placement[i], before.placement[i]) << i;
    ASSERT_NE(again->GetFigure(), nullptr);
    int segments = 0;
    ForEachFigureSegment(&segments, again->GetFigure(), 0, nullptr,
                         [](void* n, Segment*, short, void*) { ++*static_cast<int*>(n); });
    EXPECT_EQ(segments, 3);
    // Saved again, the file is the same.
    const std::string path2 = dir.File("show/again.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(path2.c_str())), 1);
    EXPECT_EQ(ReadFileBytes(path2).substr(text.find("\n4\n0 ")), text.substr(text.find("\n4\n0 ")));
}

// File > Open Figure... whose read the system refuses memory for the figure's record (a
// request that does not throw): the open says Low Memory, as every read refused memory says it,
// not that the figure could not be opened; the scene keeps the figure open before, whose
// Character window still shows it whole, and gains none.
TEST_F(CharacterWindowTest, AFigureOpenRefusedMemorySaysLowMemoryAndKeepsTheFigureOpenBefore) {
    TempDir dir;
    for (const char* folder : {"show/walker/", "show/runner/"})
        for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"}) {
            const std::string file = dir.File(std::string(folder) + f);
            ASSERT_TRUE(CreateDirectoryPath(String(file.c_str())));
            ASSERT_TRUE(WriteFileBytes(file, ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + f)));
        }
    InstallCharacterWindows();
    RecordingSeam seam;
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    ASSERT_EQ(OpenFigureFile(String(dir.File("show/walker/walker6.fig").c_str())), 1);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    Figure* before = w->GetFigure();
    ASSERT_NE(before, nullptr);
    const auto segments = [](Figure* f) {
        int n = 0;
        ForEachFigureSegment(&n, f, 0, nullptr,
                             [](void* count, Segment*, short, void*) { ++*static_cast<int*>(count); });
        return n;
    };
    ASSERT_EQ(segments(before), 3);
    const auto figures = [] {
        int n = 0;
        for (FigureNode* f = GetChoreography().figures; f; f = f->next) ++n;
        return n;
    };
    ASSERT_EQ(figures(), 1);
    const std::string other = dir.File("show/runner/walker6.fig");
    seam.boxes.clear();
    {
        // Refused from the file's choice on (the dialog's own requests go through).
        std::optional<RefuseRequestsOfSize> refuse;
        RunWithDialogs([&] { RunCharacterFrameCommand(CMD_OPEN_FIGURE); },
                       [&](HWND dialog, const std::string&) {
                           SetDlgItemTextA(dialog, 1152, other.c_str());
                           ClickDialogButton(dialog, IDOK);
                           refuse.emplace(sizeof(Figure), 1);
                       });
        Pump();
    }
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kLowMemoryMessageId});
    EXPECT_EQ(figures(), 1);
    EXPECT_EQ(FindWindowOfKind(kKindCharacter), w);
    EXPECT_EQ(w->GetFigure(), before);
    EXPECT_EQ(segments(before), 3);
    // With memory to spare, the same command opens it.
    seam.boxes.clear();
    RunWithDialogs([&] { RunCharacterFrameCommand(CMD_OPEN_FIGURE); },
                   [&](HWND dialog, const std::string&) {
                       SetDlgItemTextA(dialog, 1152, other.c_str());
                       ClickDialogButton(dialog, IDOK);
                   });
    Pump();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(figures(), 2);
}

// File > Open Figure... of a figure whose reads the system fails (a drive taken away, a share
// that went away), at its first read: the open says which file could not be read, once, and
// nothing else; the scene keeps the figure open before, whose Character window still shows it,
// and gains none. Once the reads go through, the same command opens it.
TEST_F(CharacterWindowTest, AFigureWhoseReadsTheSystemFailsIsToldOnceAndKeepsTheFigureOpenBefore) {
    TempDir dir;
    for (const char* folder : {"show/walker/", "show/runner/"})
        for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"}) {
            const std::string file = dir.File(std::string(folder) + f);
            ASSERT_TRUE(CreateDirectoryPath(String(file.c_str())));
            ASSERT_TRUE(WriteFileBytes(file, ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + f)));
        }
    InstallCharacterWindows();
    RecordingSeam seam;
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    ASSERT_EQ(OpenFigureFile(String(dir.File("show/walker/walker6.fig").c_str())), 1);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    Figure* before = w->GetFigure();
    const auto figures = [] {
        int n = 0;
        for (FigureNode* f = GetChoreography().figures; f; f = f->next) ++n;
        return n;
    };
    ASSERT_EQ(figures(), 1);
    const std::string other = dir.File("show/runner/walker6.fig");
    const auto open = [&] {
        RunWithDialogs([&] { RunCharacterFrameCommand(CMD_OPEN_FIGURE); },
                       [&](HWND dialog, const std::string&) {
                           SetDlgItemTextA(dialog, 1152, other.c_str());
                           ClickDialogButton(dialog, IDOK);
                       });
        Pump();
    };
    seam.boxes.clear();
    {
        FailingReads failing(other, 0);
        open();
        EXPECT_GT(failing.Opened(), 0);
    }
    ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
    // "[ <the figure's path> ] could not be read: ..."
    const std::string tail = ResStringFormat(13482, "").Text() + std::strlen("[  ]");
    EXPECT_NE(seam.boxes[0].text.find("walker6.fig ]"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(seam.boxes[0].text.substr(seam.boxes[0].text.size() - tail.size()), tail);
    EXPECT_EQ(figures(), 1);
    EXPECT_EQ(FindWindowOfKind(kKindCharacter), w);
    EXPECT_EQ(w->GetFigure(), before);
    seam.boxes.clear();
    open();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(figures(), 2);
}

// Shaded views of a figure of two plates (one patch 40 x 30 each, beside their pivots at the
// origin and at -100): quick lock draws them shaded where the pose puts them and nothing
// between; Ctrl+Q turns it off and the lines come back; the Preview tool (Q) draws the whole
// view once on a left click, by the fast preview or the ray tracer as the preview settings
// say, and only the part inside the band of a right drag.
TEST_F(CharacterWindowTest, TheFigureIsDrawnShadedByQuickLockAndThePreviewTool) {
    TempDir dir;
    for (const char* f : {"plates.fig", "parts/plate.seg"}) {
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(std::string("plates/") + f).c_str())));
        ASSERT_TRUE(WriteFileBytes(dir.File(std::string("plates/") + f),
                                   ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + f)));
    }
    InstallCharacterWindows();
    RecordingSeam seam;
    const std::uint32_t savedFlags = QuickRenderFlags;
    struct Restore {
        std::uint32_t flags;
        ~Restore() { QuickRenderFlags = flags; }
    } restore{savedFlags};
    ASSERT_EQ(OpenFigureFile(String(dir.File("plates/plates.fig").c_str())), 1);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    w->SetFigureViewPoint(0);
    w->View().scale = 1.0f;
    w->View().panX = 40;
    w->View().panY = -15;
    auto colour = [&](float x, float y) { return FrontColour(w, x, y); };
    const Vec3 body(20, 15, 0), arm(-80, 15, 0), between(-40, 15, 0), below(20, -30, 0);
    // Lines: the middle of a plate is empty.
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(colour(body.x, body.y), 0u);

    QuickRenderFlags = kFastPreview | kQuickLock;
    ASSERT_EQ(w->Redraw(0), 1);
    for (const Vec3& p : {body, arm}) EXPECT_TRUE(IsShadedGrey(colour(p.x, p.y))) << p.x << std::hex << " " << colour(p.x, p.y);
    for (const Vec3& p : {between, below}) EXPECT_EQ(colour(p.x, p.y), 0u) << p.x << "," << p.y;

    // Ctrl+Q: quick lock off, the lines again.
    SetInputStateWord(kInputCtrl);
    Key(w, 'Q');
    Pump();
    SetInputStateWord(0);
    EXPECT_FALSE(QuickRenderFlags & kQuickLock);
    EXPECT_EQ(colour(body.x, body.y), 0u);

    // The Preview tool: a left click draws the whole view, with either renderer.
    for (const PreviewRendererCase& r : kPreviewRenderers) {
        QuickRenderFlags = r.flags;
        ASSERT_EQ(w->Redraw(0), 1);
        Key(w, 'Q');
        Pump();
        ASSERT_EQ(GetToolMode(), kFigureToolPreview) << r.name;
        Drag(w, FrontPixel(w, between.x, between.y), FrontPixel(w, between.x, between.y));
        for (const Vec3& p : {body, arm}) EXPECT_TRUE(IsShadedGrey(colour(p.x, p.y))) << r.name << " " << p.x << std::hex << " " << colour(p.x, p.y);
        EXPECT_EQ(colour(between.x, between.y), 0u) << r.name;
        EXPECT_TRUE(seam.boxes.empty()) << r.name << " " << seam.BoxIds()[0];
        // Every tool acts once: the window is back in the Edit tool.
        EXPECT_EQ(GetToolMode(), kFigureToolEdit) << r.name;
    }

    // A right drag previews only the band's part: the body's plate, not the arm's.
    QuickRenderFlags = kFastPreview;
    ASSERT_EQ(w->Redraw(0), 1);
    Key(w, 'Q');
    Pump();
    Mouse(w, WM_RBUTTONDOWN, FrontPixel(w, -10, 40), MK_RBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 50, -10), MK_RBUTTON);
    Mouse(w, WM_RBUTTONUP, FrontPixel(w, 50, -10), 0);
    EXPECT_TRUE(IsShadedGrey(colour(body.x, body.y))) << std::hex << colour(body.x, body.y);
    EXPECT_EQ(colour(arm.x, arm.y), 0u);
    EXPECT_EQ(GetToolMode(), kFigureToolEdit);
}

}  // namespace

namespace {

std::string Data(const std::string& name) { return std::string(KX_TEST_DATA) + "/figures/" + name; }

bool Copy(const std::string& from, const std::string& to) {
    return CreateDirectoryPath(String(to.c_str())) && WriteFileBytes(to, ReadFileBytes(from));
}

// Projection Maps (F3): the dialog lists the figure's segments with the current one chosen
// and its maps; a map's type chosen in the list, the maps copied and pasted onto another
// segment chosen in the dialog; every edit marks the attribute file for writing.
TEST_F(CharacterWindowTest, ProjectionMapsDialogEditsCopiesAndPastesTheMaps) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(AddProjectionMap(walker_.figure.get(), walker_.arm, String("C:\\work\\skin.tga")), nullptr);
    walker_.figure->figureFlags &= std::uint8_t(~kFigureAttributesChanged);
    RecordingSeam seam;
    int entries = 0, chosen = -1, maps = 0;
    std::string grandchild;
    const std::vector<std::string> captions = RunWithDialogs(
        [&] { Command(w, IDC_CHAR_PROJECTION_MAPS); },
        [&](HWND dialog, const std::string&) {
            entries = ComboBoxGetCount(dialog, IDC_PM_SEGMENT);
            chosen = ComboBoxGetCurSel(dialog, IDC_PM_SEGMENT);
            char text[64] = {};
            SendDlgItemMessageA(dialog, IDC_PM_SEGMENT, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
            grandchild = text;
            maps = int(SendDlgItemMessageA(dialog, IDC_PM_LIST, LB_GETCOUNT, 0, 0));
            // The arm's map: Diffuse (the fifth type).
            SendDlgItemMessageA(dialog, IDC_PM_LIST, LB_SETCURSEL, 0, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PM_LIST, LBN_SELCHANGE), 0);
            ComboBoxSetCurSel(dialog, IDC_PM_TYPE, 4);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PM_TYPE, CBN_SELCHANGE), 0);
            auto press = [dialog](int id) {
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
            };
            press(IDC_PM_COPY);
            // The leg chosen in the dialog's list, the copy pasted onto it.
            ComboBoxSetCurSel(dialog, IDC_PM_SEGMENT, 3);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PM_SEGMENT, CBN_SELCHANGE), 0);
            press(IDC_PM_PASTE);
            ClickDialogButton(dialog, IDOK);
        });
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(chosen, 1) << "the arm, current";
    EXPECT_EQ(grandchild, "  ghost2");
    EXPECT_EQ(maps, 1);
    ASSERT_NE(walker_.arm->projectionMaps, nullptr);
    EXPECT_EQ(walker_.arm->projectionMaps->type, 10) << "Diffuse";
    ASSERT_NE(walker_.leg->projectionMaps, nullptr);
    EXPECT_EQ(walker_.leg->projectionMaps->type, 10);
    EXPECT_NE(walker_.leg->projectionMaps, walker_.arm->projectionMaps) << "a copy of its own";
    EXPECT_TRUE(walker_.figure->figureFlags & kFigureAttributesChanged);
    EXPECT_TRUE(seam.BoxIds().empty());
}

// The picture's own switches in Projection Maps: "Cache Picture" shows and turns over the
// picture's temporary flag (checked while it stays cached); a 32-bit picture, which carries
// its own transparency, has its Transparent Color group and button disabled.
TEST_F(CharacterWindowTest, ProjectionMapsShowTheCacheSwitchAndDisableTheColourOfA32BitPicture) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    TempDir dir;
    const auto grey = [](int, int) { return TestRgb{128, 128, 128}; };
    const std::string flat = dir.File("flat.tga"), alpha = dir.File("alpha.tga");
    ASSERT_TRUE(WriteFileBytes(flat, TestTarga(4, 4, grey)));
    ASSERT_TRUE(WriteFileBytes(alpha, TestTarga(4, 4, grey, nullptr, 32)));
    // Newest first: the 32-bit picture's map is row 0, the 24-bit one's row 1.
    ASSERT_NE(AddProjectionMap(walker_.figure.get(), walker_.arm, String(flat.c_str())), nullptr);
    ASSERT_NE(AddProjectionMap(walker_.figure.get(), walker_.arm, String(alpha.c_str())), nullptr);
    struct Shown {
        bool colour, group, cacheEnabled;
        int cache;
    };
    std::vector<Shown> shown;
    std::uint8_t flagsAfter = 0;
    RecordingSeam seam;
    RunWithDialogs([&] { Command(w, IDC_CHAR_PROJECTION_MAPS); },
                   [&](HWND dialog, const std::string&) {
                       auto look = [&] {
                           shown.push_back({IsWindowEnabled(GetDlgItem(dialog, IDC_PM_COLOR)) != 0,
                                            IsWindowEnabled(GetDlgItem(dialog, IDC_PM_COLOR_GROUP)) != 0,
                                            IsWindowEnabled(GetDlgItem(dialog, IDC_PM_CACHE)) != 0,
                                            GetDlgButtonCheck(dialog, IDC_PM_CACHE)});
                       };
                       auto choose = [&](int row) {
                           SendDlgItemMessageA(dialog, IDC_PM_LIST, LB_SETCURSEL, row, 0);
                           SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PM_LIST, LBN_SELCHANGE), 0);
                       };
                       choose(0);
                       look();
                       choose(1);
                       look();
                       SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PM_CACHE, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PM_CACHE)));
                       look();
                       if (const Image* picture = GetImage(flat, 1, 0)) flagsAfter = picture->flags;
                       ClickDialogButton(dialog, IDOK);
                   });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown[0].colour) << "32-bit";
    EXPECT_FALSE(shown[0].group) << "32-bit";
    EXPECT_TRUE(shown[0].cacheEnabled);
    EXPECT_TRUE(shown[1].colour) << "24-bit";
    EXPECT_TRUE(shown[1].group) << "24-bit";
    EXPECT_EQ(shown[1].cache, 1) << "cached until told otherwise";
    EXPECT_EQ(shown[2].cache, 0);
    EXPECT_TRUE(flagsAfter & kImageTemporary);
    EXPECT_TRUE(seam.BoxIds().empty());
}

// Add Segment: the name typed in the dialog becomes the segment's file in a folder of its
// own beside the figure, and the new segment opens in a Sculpture window to be modelled.
TEST_F(CharacterWindowTest, AddSegmentByNameOpensTheNewSegmentInASculptureWindow) {
    CharacterWindow* w = Open();
    ASSERT_NE(w, nullptr);
    RecordingSeam seam;
    const std::vector<std::string> captions = RunWithDialogs(
        [&] { Command(w, IDC_CHAR_ADD); },
        [](HWND dialog, const std::string&) {
            SetEditBoxText(dialog, IDC_ADD_SEGMENT_NAME, "arm");
            ClickDialogButton(dialog, IDOK);
        });
    ASSERT_EQ(captions, std::vector<std::string>{"Add Segment"});
    Segment* added = w->CurrentSegment();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name, "C:\\work\\walker\\arm\\arm.seg");
    EXPECT_EQ(walker_.hand->nextSibling, added);
    auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(sculpture, nullptr);
    EXPECT_EQ(sculpture->Document(), added);
}

// Save As "Hero" from a choreography in the folder Show: the figure, its attributes, skin,
// preview and capture files and every model move into Show\Hero, checked file by file.
TEST_F(CharacterWindowTest, SaveAsWritesTheWholeFileSet) {
    TempDir dir;
    const std::string old = dir.File("old/walker6");
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"})
        ASSERT_TRUE(Copy(Data(f), dir.File(std::string("old/") + f)));
    for (const char* ext : {".pre", ".cap", ".ca2"}) ASSERT_TRUE(WriteFileBytes(old + ext, std::string("companion") + ext));
    std::unique_ptr<Figure, FigureDeleter> figure(LoadFigure(String((old + ".fig").c_str())));
    ASSERT_TRUE(figure);
    ASSERT_EQ(UpdateSegmentBounds(figure->rootSegment), 1);
    Segment* arm = figure->rootSegment->firstChild;
    ASSERT_NE(arm, nullptr);
    // A skin pair kept in the skin file (its arm point is not in the model, so nothing moves).
    arm->skins = new SkinRecord{nullptr, 1, 99, nullptr};
    figure->figureFlags |= kFigureSkinsChanged;
    ASSERT_EQ(OpenCharacterWindow(figure.get()), 0);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    GetChoreography().filePath = dir.File("Show/scene.cho").c_str();
    RecordingSeam seam;
    seam.promptAnswers = {"Hero"};
    Command(w, CMD_CHAR_SAVE_AS);
    GetChoreography().filePath = "";
    ASSERT_EQ(seam.prompts.size(), 1u);
    EXPECT_EQ(seam.prompts[0].prompt, "New Figure Name:");
    EXPECT_EQ(seam.prompts[0].offered, "walker6");
    EXPECT_TRUE(seam.boxes.empty());
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "CHARACTER: [Front] Hero");

    const std::string hero = dir.File("Show/Hero/");
    const std::string fig = ReadFileBytes(hero + "Hero.fig");
    EXPECT_EQ(fig.rfind("FIGU 6 0 1 0 0 0\n0\n", 0), 0u);
    EXPECT_NE(fig.find("\nbody\\body.seg\n"), std::string::npos) << fig;
    EXPECT_NE(fig.find("\narm\\arm.seg\n"), std::string::npos) << fig;
    EXPECT_NE(fig.find("\nghost0\n"), std::string::npos) << fig;
    // The models as they were, their boxes measured again from their points.
    auto model = [](const std::string& text) {
        std::size_t at = 0;
        for (int line = 0; line < 3 && at != std::string::npos; ++line) at = text.find('\n', at) + 1;
        return text.substr(at);
    };
    for (const char* part : {"body", "arm"}) {
        const std::string moved = ReadFileBytes(hero + part + "/" + part + ".seg");
        EXPECT_EQ(moved.rfind("SCUL 4", 0), 0u) << part;
        EXPECT_EQ(model(moved), model(ReadFileBytes(Data(std::string("parts/") + part + ".seg")))) << part;
    }
    for (const char* ext : {".pre", ".cap", ".ca2"})
        EXPECT_EQ(ReadFileBytes(hero + "Hero" + ext), std::string("companion") + ext) << ext;
    EXPECT_NE(ReadFileBytes(hero + "Hero.att").find("ATTR 6"), std::string::npos);
    const std::string ski = ReadFileBytes(hero + "Hero.ski");
    EXPECT_EQ(ski.rfind("SKIN 2", 0), 0u) << ski;
    EXPECT_NE(ski.find("1 99\n"), std::string::npos) << ski;
    // The old figure stays as it was.
    EXPECT_EQ(ReadFileBytes(old + ".fig"), ReadFileBytes(Data("walker6.fig")));
    DestroyAllRegistered();
}

// A figure holding a sword in each hand, both copies of lib\sword.fig (its blade, blade.seg),
// open in a Character window.
struct SwordsInHands {
    explicit SwordsInHands(const TempDir& dir) : swordFile(dir.File("lib/sword.fig")) {
        EXPECT_TRUE(Copy(Data("parts/body.seg"), dir.File("hand_l.seg")));
        EXPECT_TRUE(Copy(Data("parts/body.seg"), dir.File("hand_r.seg")));
        for (const char* part : {"blade", "ring", "bracelet"})
            EXPECT_TRUE(Copy(Data("parts/arm.seg"), dir.File(std::string("lib/") + part + ".seg")));
        for (const char* part : {"sword", "ring", "bracelet"}) {
            auto* root = new Segment;
            root->name =
                dir.File(std::string("lib/") + (part == std::string("sword") ? "blade" : part) + ".seg");
            std::unique_ptr<Figure, FigureDeleter> prop(
                new Figure(root, String(dir.File(std::string("lib/") + part + ".fig").c_str())));
            SetSegmentOwners(prop.get());
            prop->figureFlags = kFigureChanged;
            EXPECT_EQ(SaveFigure(prop.get()), 1) << part;
        }
        auto* left = new Segment;
        left->name = dir.File("hand_l.seg");
        auto* right = new Segment;
        right->name = dir.File("hand_r.seg");
        left->nextSibling = right;
        figure.reset(new Figure(left, String(dir.File("hero.fig").c_str())));
        SetSegmentOwners(figure.get());
        figure->figureFlags |= kFigureChanged;
        for (Segment* hand : {left, right})
            EXPECT_EQ(AttachFigureFile(figure.get(), hand, String(swordFile.c_str())), 1);
        EXPECT_EQ(OpenCharacterWindow(figure.get()), 0);
        window = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        if (figure->firstAttached) copies = {figure->firstAttached, figure->firstAttached->nextAttached};
    }
    // The blade of the copy in the left (0) or right (1) hand, turned or raised as the window's
    // rotate and move tools do.
    void Turn(int copy, float degrees) {
        Segment* blade = copies[copy]->rootSegment;
        window->SelectSegment(blade);
        blade->orientation.x = degrees;
        MarkSegmentChanged(figure.get(), blade);
    }
    void Raise(int copy, float y) {
        Segment* blade = copies[copy]->rootSegment;
        window->SelectSegment(blade);
        blade->offset.y = y;
        MarkSegmentChanged(figure.get(), blade);
    }
    // The blade as the sword's file holds it: its turn and its rise.
    Vec3 Saved() const {
        std::unique_ptr<Figure, FigureDeleter> read(LoadFigure(String(swordFile.c_str())));
        if (!read) return Vec3(-1, -1, -1);
        return Vec3(read->rootSegment->orientation.x, read->rootSegment->offset.y, 0);
    }
    // The props the sword's file hangs on its blade.
    std::vector<std::string> SavedProps() const {
        std::vector<std::string> props;
        std::unique_ptr<Figure, FigureDeleter> read(LoadFigure(String(swordFile.c_str())));
        for (const Figure* sub = read ? read->firstAttached : nullptr; sub; sub = sub->nextAttached)
            props.push_back(sub->path.FileName().Text());
        return props;
    }

    std::string swordFile;
    std::unique_ptr<Figure, FigureDeleter> figure;
    CharacterWindow* window = nullptr;
    std::vector<Figure*> copies;
};

// Saved by the window's Save command: right after the attach, again, then with each copy's
// blade turned in turn: no Save asks about another program, and the sword's file holds the
// copy turned last. Both turned differently before one Save: the Save asks which copy's changes
// to keep, naming the file and both hands; No keeps the right hand's, and the left copy then
// shows them. Its blade raised and saved, the file keeps the right hand's turn with the rise,
// asking nothing: the answer holds.
TEST_F(CharacterWindowTest, TheSaveCommandWritesAPropTwoCopiesHoldOnceAndAsksWhichToKeep) {
    TempDir dir;
    SwordsInHands swords(dir);
    ASSERT_FALSE(HasFailure());
    CharacterWindow* w = swords.window;
    RecordingSeam seam;
    Command(w, CMD_CHAR_SAVE);
    Command(w, CMD_CHAR_SAVE);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    for (const auto& [copy, degrees] : std::vector<std::pair<int, float>>{{0, 30}, {1, 60}, {0, 90}}) {
        swords.Turn(copy, degrees);
        Command(w, CMD_CHAR_SAVE);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_FLOAT_EQ(swords.Saved().x, degrees);
    }
    swords.Turn(0, 10);
    swords.Turn(1, 20);
    seam.boxAnswers = {0};
    Command(w, CMD_CHAR_SAVE);
    ASSERT_EQ(seam.boxes.size(), 1u);
    const std::string& question = seam.boxes[0].text;
    EXPECT_NE(question.find("sword.fig ]"), std::string::npos) << question;
    EXPECT_NE(question.find("[ hand_l.seg ]"), std::string::npos) << question;
    EXPECT_NE(question.find("[ hand_r.seg ]"), std::string::npos) << question;
    EXPECT_EQ(seam.boxes[0].kind, 4);
    EXPECT_FLOAT_EQ(swords.Saved().x, 20.0f);
    EXPECT_FLOAT_EQ(swords.copies[0]->rootSegment->orientation.x, 20.0f);
    EXPECT_FALSE(IsFigureModified(swords.figure.get()));
    seam.boxes.clear();
    swords.Raise(0, 5);
    Command(w, CMD_CHAR_SAVE);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_FLOAT_EQ(swords.Saved().x, 20.0f);
    EXPECT_FLOAT_EQ(swords.Saved().y, 5.0f);
    DestroyAllRegistered();
}

// A ring hung on the left copy's blade and saved by the window's Save command, then a bracelet
// on the right copy's blade and saved: that Save would drop the ring, so it asks, naming the
// file and the right hand. No keeps the ring and the figure unsaved, and the next Save asks
// again; Yes then writes the bracelet, as chosen.
TEST_F(CharacterWindowTest, TheSaveCommandAsksBeforeOneCopyDropsWhatAnotherSaved) {
    constexpr int kMsgCopyMissesSavedChanges = 13595;
    TempDir dir;
    SwordsInHands swords(dir);
    ASSERT_FALSE(HasFailure());
    CharacterWindow* w = swords.window;
    RecordingSeam seam;
    Command(w, CMD_CHAR_SAVE);
    ASSERT_EQ(AddSegmentFromFile(swords.figure.get(), swords.copies[0]->rootSegment,
                                 String(dir.File("lib/ring.fig").c_str()), nullptr),
              1);
    Command(w, CMD_CHAR_SAVE);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(swords.SavedProps(), std::vector<std::string>{"ring.fig"});
    ASSERT_EQ(AddSegmentFromFile(swords.figure.get(), swords.copies[1]->rootSegment,
                                 String(dir.File("lib/bracelet.fig").c_str()), nullptr),
              1);
    for (const short answer : {0, 0, 1}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        seam.boxes.clear();
        seam.boxAnswers = {answer};
        Command(w, CMD_CHAR_SAVE);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text,
                  ResStringFormat(kMsgCopyMissesSavedChanges, swords.copies[0]->path.Text(), "hand_r.seg",
                                  "hand_r.seg")
                      .Text());
        EXPECT_EQ(swords.SavedProps(), std::vector<std::string>{answer ? "bracelet.fig" : "ring.fig"});
        EXPECT_EQ(IsFigureModified(swords.figure.get()), answer == 0);
    }
    DestroyAllRegistered();
}

// Save As onto a name whose folder cannot be made (a file stands there): the failure is said
// and nothing changes, neither the figure's name, its window's caption, nor the scene.
TEST_F(CharacterWindowTest, SaveAsThatCannotWriteSaysSoAndChangesNothing) {
    TempDir dir;
    const std::string old = dir.File("old/walker6");
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"})
        ASSERT_TRUE(Copy(Data(f), dir.File(std::string("old/") + f)));
    ASSERT_TRUE(Copy(Data("walker6.fig"), dir.File("Show/Hero")));  // a file, not a folder
    std::unique_ptr<Figure, FigureDeleter> figure(LoadFigure(String((old + ".fig").c_str())));
    ASSERT_TRUE(figure);
    ASSERT_EQ(UpdateSegmentBounds(figure->rootSegment), 1);
    ASSERT_EQ(OpenCharacterWindow(figure.get()), 0);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    const String path = figure->path;
    std::vector<std::string> names;
    for (Segment* s = figure->rootSegment; s; s = s->firstChild) names.push_back(s->name);
    GetChoreography().filePath = dir.File("Show/scene.cho").c_str();
    GetChoreography().changed = false;
    RecordingSeam seam;
    seam.promptAnswers = {"Hero"};
    Command(w, CMD_CHAR_SAVE_AS);
    GetChoreography().filePath = "";
    // Said after what the folder's making said: which file could not be copied into it.
    ASSERT_FALSE(seam.boxes.empty());
    const std::string& said = seam.boxes.back().text;
    EXPECT_EQ(said.rfind("The figure was not saved as [ ", 0), 0u) << said;
    EXPECT_NE(said.find("Hero.fig ].\n\n[ "), std::string::npos) << said;
    EXPECT_NE(said.find("body.seg ] could not be copied to [ "), std::string::npos) << said;
    EXPECT_EQ(figure->path, path);
    std::vector<std::string> after;
    for (Segment* s = figure->rootSegment; s; s = s->firstChild) after.push_back(s->name);
    EXPECT_EQ(after, names);
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "CHARACTER: [Front] walker6");
    EXPECT_FALSE(GetChoreography().changed);
    DestroyAllRegistered();
}

// The rolls keyed on a segment under the action it is posed by, as (frame, value).
std::vector<std::pair<float, float>> RollKeys(const Segment* segment) {
    std::vector<std::pair<float, float>> keys;
    const ChannelSet* set = SkeletalChannelsOf(segment);
    if (!set || SKEL_ROLL >= set->count) return keys;
    const ControlPoint* first = set->channels[SKEL_ROLL].first;
    for (const ControlPoint* k = first; k; k = k->next == first ? nullptr : k->next)
        keys.emplace_back(k->vectors[0] + 1.0f, k->vectors[1]);
    return keys;
}

// A figure holding one prop figure file twice on its arm, each copy's root rolled its own way
// in the walk and the walk saved; then the Character window's Save As "Hero" beside the scene,
// which gives the second copy a numbered figure file of its own (Hero\prop1\prop1.fig) and
// numbers its segments' files too. The walk still counted as saved, so it was let go without a
// word, and the figure as saved read no keys for that copy: now the walk counts as changed (its
// copy's keys carried to the segments' new names), and once saved each copy of the figure as
// saved reads its own keys. Each copy keeps one identity, and one keys file, which names its
// segments as the saved figure does: the figure's file as it was reads the first copy's keys
// (its segments kept their names), and for the second, whose segments the Save As numbered,
// none, never the other copy's.
TEST_F(CharacterWindowTest, SaveAsOfAFigureWhoseCopyItRenamesLeavesItsActionToBeSaved) {
    TempDir dir;
    // (Writing the prop's file with the figure asks about its folder: Yes.)
    RecordingSeam seam;
    const std::string old = dir.File("old/walker6");
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"})
        ASSERT_TRUE(Copy(Data(f), dir.File(std::string("old/") + f)));
    // The prop: the walker's figure with its parts named for themselves (grip, blade).
    std::string prop = ReadFileBytes(Data("walker6.fig"));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"parts\\body.seg", "parts\\grip.seg"},
                                   {"parts\\arm.seg", "parts\\blade.seg"}}) {
        const std::size_t at = prop.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        prop.replace(at, from.size(), to);
    }
    ASSERT_TRUE(Copy(Data("parts/body.seg"), dir.File("prop/parts/grip.seg")));
    ASSERT_TRUE(Copy(Data("parts/arm.seg"), dir.File("prop/parts/blade.seg")));
    ASSERT_TRUE(WriteFileBytes(dir.File("prop/prop.fig"), prop));
    std::unique_ptr<Figure, FigureDeleter> figure(LoadFigure(String((old + ".fig").c_str())));
    ASSERT_TRUE(figure);
    Segment* arm = figure->rootSegment->firstChild;
    ASSERT_NE(arm, nullptr);
    std::vector<Segment*> copies;
    for (int copy = 0; copy < 2; ++copy) {
        Segment* root = nullptr;
        ASSERT_EQ(AddSegmentFromFile(figure.get(), arm, String(dir.File("prop/prop.fig").c_str()), &root), 1);
        ASSERT_NE(root, nullptr);
        copies.push_back(root);
    }
    ASSERT_EQ(UpdateSegmentBounds(figure->rootSegment), 1);
    // (The prop's folder is asked about, and, its file written for the first copy, whether to
    // replace it for the second.)
    seam.boxAnswers = {1, 1};
    ASSERT_EQ(SaveFigure(figure.get()), 1);
    seam.boxAnswers.clear();
    Action walk;
    walk.path = String(dir.File("old/Action/walk.act").c_str());
    std::vector<std::pair<float, float>> keys[2];
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, copies[copy], 20 + 5 * copy, 30.0f + 20 * copy, 0, &walk), 1);
        keys[copy] = RollKeys(copies[copy]);
    }
    ASSERT_NE(keys[0], keys[1]);
    walk.flags |= ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(figure.get(), &walk), 1);

    ASSERT_EQ(OpenCharacterWindow(figure.get()), 0);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    GetChoreography().filePath = dir.File("Show/scene.cho").c_str();
    seam.boxes.clear();
    seam.promptAnswers = {"Hero"};
    Command(w, CMD_CHAR_SAVE_AS);
    GetChoreography().filePath = "";
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ASSERT_TRUE(FileExists(String(dir.File("Show/Hero/prop1/prop1.fig").c_str())));
    EXPECT_TRUE(ActionIsUnsaved(figure.get(), &walk));
    EXPECT_EQ(SaveActionIfChanged(figure.get(), &walk), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    DestroyAllRegistered();
    ClearFigureActionState(figure.get());
    figure.reset();
    FreeActionLinkList();

    for (const char* file : {"Show/Hero/Hero.fig", "old/walker6.fig"}) {
        SCOPED_TRACE(file);
        std::unique_ptr<Figure, FigureDeleter> read(LoadFigure(String(dir.File(file).c_str())));
        ASSERT_TRUE(read);
        Action again;
        again.path = walk.path;
        ASSERT_TRUE(LoadActionsForFigures(read.get(), &again));
        const bool asSaved = std::string(file) == "Show/Hero/Hero.fig";
        int copy = 0;
        for (Figure* a = read->firstAttached; a; a = a->nextAttached, ++copy) {
            ASSERT_LT(copy, 2);
            const std::vector<std::pair<float, float>> none, &wanted = asSaved || copy == 0 ? keys[copy] : none;
            EXPECT_EQ(RollKeys(a->rootSegment), wanted) << copy;
        }
        EXPECT_EQ(copy, 2);
        ClearFigureActionState(read.get());
        FreeActionLinkList();
    }
}

// The Character window's own Save As (a name typed in its box, beside the scene) with
// RenumberSegments on, for a figure of one model of two patches, a decal held on the left one
// and a colour on the right one, memory refused at each pool request of the command in turn,
// as memory runs out for a user (window commands arm no recovery point): every Save As that
// failed says Low Memory and leaves the window's caption, the model's numbers, its working
// copy, decals and colours as they were, and nothing in the folder chosen; the first that met
// no refusal saves, and the model read back from its new place has the decal and the colour
// on their patches.
TEST_F(CharacterWindowTest, ARenumberingSaveAsRefusedMemoryKeepsDecalsAndColoursOnTheirPatches) {
    TempDir dir;
    const std::string model = dir.File("old/parts/strip.seg");
    ASSERT_TRUE(Copy(Data("parts/strip.seg"), model));
    ASSERT_TRUE(WriteFileBytes(dir.File("old/parts/red.tga"), SolidTestTarga(8, 8, TestRgb{255, 0, 0})));
    // The patches' corner ids as the program finds them: the decal's on the left one, the
    // colour's on the right one.
    std::string left, right;
    ASSERT_TRUE(StripPatchIds(model, &left, &right));
    ASSERT_TRUE(WriteFileBytes(dir.File("old/parts/strip.sur"),
                               "SURF 5 0 1 0 0 0\n0\n1\nred.tga\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n1\n" + left +
                                   "\n0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n"));
    ASSERT_TRUE(WriteFileBytes(dir.File("old/parts/strip.col"), "COLO 4 0 1 0 0 0\n0\n1\n1\n0\ngrey\n0.5 0.5 0.5\n" + right + "\n"));
    auto* segment = new Segment;
    segment->name = model;
    std::unique_ptr<Figure, FigureDeleter> figure(new Figure(segment, String(dir.File("old/strip.fig").c_str())));
    SetSegmentOwners(figure.get());
    ASSERT_EQ(UpdateSegmentBounds(segment), 1);
    ASSERT_EQ(LoadSegmentCompanions(segment), 1);
    ASSERT_TRUE(segment->surfaceMap && segment->colorMap);
    ASSERT_EQ(OpenCharacterWindow(figure.get()), 0);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    Pump();
    const std::string before = StripState(segment);
    ASSERT_NE(before.find("decal left"), std::string::npos) << before;
    ASSERT_NE(before.find("colour right"), std::string::npos) << before;
    WriteProfileString("GLOBAL", "RenumberSegments", "ON");
    GetChoreography().filePath = dir.File("Show/scene.cho").c_str();
    const String path = figure->path;
    int failed = 0;
    for (long long n = 1; n < 100000; ++n) {
        SCOPED_TRACE("request " + std::to_string(n) + " refused");
        RecordingSeam seam;
        seam.promptAnswers = {"Hero"};
        SetPoolFaults(PoolFaultMode::kNth, n);
        Command(w, CMD_CHAR_SAVE_AS);
        const long long refused = FailedOnPurpose();
        SetPoolFaults(PoolFaultMode::kOff);
        if (!(figure->path == path)) {
            // (A request refused after the save was through, as the window shows its new name,
            // fails nothing of it.)
            for (const RecordingSeam::Box& box : seam.boxes) ADD_FAILURE() << "after the save: " << box.text;
            break;
        }
        ++failed;
        EXPECT_EQ(refused, 1);
        ASSERT_FALSE(seam.boxes.empty());
        EXPECT_EQ(seam.boxes.back().textId, kLowMemoryMessageId) << seam.boxes.back().text;
        EXPECT_EQ(StripState(segment), before);
        EXPECT_EQ(segment->name, model);
        char caption[128] = {};
        GetWindowTextA(w->Handle(), caption, sizeof caption);
        EXPECT_STREQ(caption, "CHARACTER: [Front] strip");
        const std::vector<std::string> leftBehind = FilesBelow(dir.File("Show"));
        EXPECT_TRUE(leftBehind.empty()) << leftBehind.front();
        if (HasFailure()) break;
    }
    WriteProfileString("GLOBAL", "RenumberSegments", "OFF");
    GetChoreography().filePath = "";
    EXPECT_GT(failed, 100);
    // Read back from its new place: numbered from 1, the decal on the left patch and the colour
    // on the right one.
    Segment back;
    back.name = dir.File("Show/Hero/strip/strip.seg");
    ASSERT_EQ(LoadSegmentModel(&back), 1);
    const std::string saved = StripState(&back);
    EXPECT_NE(saved.find("\nmodel 1 2 3 4 5 6 7 8 9 10 11 12\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("decal left"), std::string::npos) << saved;
    EXPECT_NE(saved.find("colour right"), std::string::npos) << saved;
    FreePatchArray(&back);
    FreePatchMapList(&back.surfaceMap);
    FreeColorMapList(&back.colorMap);
    DestroyAllRegistered();
}

// The Character window's Save As of a figure of the scene, with each pool request refused in
// turn from the last of the command back, as memory runs out for a user (quietly: window
// commands arm no recovery point): every request refused once the save went through (as the
// scene and the windows name the new file) still leaves the figure's node in the scene, its
// channels and every Character window on it naming the saved file, with no message; the first
// refusal met inside the save leaves them all naming the old file, with Low Memory.
TEST_F(CharacterWindowTest, ASaveAsThatWentThroughIsNamedEverywhereWhateverIsRefusedAfter) {
    InstallCharacterWindows();
    struct Named {
        bool saved = false;
        std::string node, channels, first, second;  // the node's path, its set's name, the captions
        std::vector<int> boxes;
        long long requests = 0;
    };
    const auto saveAs = [&](PoolFaultMode mode, long long n) {
        Named named;
        TempDir dir;
        for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"}) {
            const std::string file = dir.File(std::string("show/walker/") + f);
            EXPECT_TRUE(CreateDirectoryPath(String(file.c_str())));
            EXPECT_TRUE(WriteFileBytes(file, ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + f)));
        }
        RecordingSeam seam;
        seam.promptAnswers = {"Hero"};
        GetChoreography().changed = false;
        EXPECT_EQ(OpenDirectionWindow(""), 0);
        EXPECT_EQ(OpenFigureFile(String(dir.File("show/walker/walker6.fig").c_str())), 1);
        auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        Figure* figure = w ? w->GetFigure() : nullptr;
        // A second window on the figure is named too.
        if (figure) EXPECT_EQ(OpenCharacterWindow(figure), 0);
        std::vector<CharacterWindow*> windows = CharacterWindowsOf(figure);
        if (!figure || windows.size() != 2) {
            ADD_FAILURE() << "no two Character windows on the walker";
            return named;
        }
        GetChoreography().filePath = dir.File("show/scene.cho").c_str();
        SetPoolFaults(mode, n);
        Command(w, CMD_CHAR_SAVE_AS);
        named.requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        named.saved = FileExists(String(dir.File("show/Hero/Hero.fig").c_str())) != 0;
        if (FigureNode* node = SceneNodeOfFigure(figure)) {
            named.node = node->path.Text();
            named.channels = node->set ? node->set->name.Text() : "(no channels)";
        }
        char caption[128] = {};
        GetWindowTextA(windows[0]->Handle(), caption, sizeof caption);
        named.first = caption;
        GetWindowTextA(windows[1]->Handle(), caption, sizeof caption);
        named.second = caption;
        named.boxes = seam.BoxIds();
        // The next try begins on a scene of its own.
        GetChoreography().filePath = "";
        GetChoreography().changed = false;
        DestroyAllRegistered();
        Pump();
        const std::string old = dir.File("show/walker/walker6.fig"), hero = dir.File("show/Hero/Hero.fig");
        if (SameFilePath(named.node.c_str(), old.c_str())) named.node = "old";
        if (SameFilePath(named.node.c_str(), hero.c_str())) named.node = "new";
        return named;
    };
    const Named whole = saveAs(PoolFaultMode::kCount, 0);
    ASSERT_TRUE(whole.saved);
    ASSERT_EQ(whole.node, "new");
    ASSERT_GT(whole.requests, 10);
    int after = 0;
    for (long long n = whole.requests; n >= 1; --n) {
        SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(whole.requests) + " refused");
        const Named named = saveAs(PoolFaultMode::kNth, n);
        if (!named.saved) {
            // The last request of the save itself: nothing is named anew.
            EXPECT_EQ(named.node, "old");
            EXPECT_EQ(named.channels, "walker6.fig");
            EXPECT_EQ(named.first, "CHARACTER: [Front] walker6");
            EXPECT_EQ(named.second, "CHARACTER: [Front] walker6");
            EXPECT_EQ(named.boxes, std::vector<int>{kLowMemoryMessageId});
            break;
        }
        ++after;
        EXPECT_EQ(named.node, "new");
        EXPECT_EQ(named.channels, "Hero.fig");
        EXPECT_EQ(named.first, "CHARACTER: [Front] Hero");
        EXPECT_EQ(named.second, "CHARACTER: [Front] Hero");
        EXPECT_TRUE(named.boxes.empty()) << named.boxes.front();
        if (HasFailure()) break;
    }
    EXPECT_GT(after, 0);
}

// A Sculpture window with unsaved edits of a segment; another program writes the segment's
// file; a Character window opens on a figure that uses the segment and poses it, reading the
// file for itself. The Sculpture window's Save still asks about the other program's file, and
// No keeps it and the window's edits.
TEST_F(CharacterWindowTest, PosingAFigureLeavesTheSculptureWindowItsQuestion) {
    TempDir dir;
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"})
        ASSERT_TRUE(Copy(Data(f), dir.File(f)));
    ForgetFileStamps();
    const std::string body = dir.File("parts/body.seg");
    ASSERT_TRUE(OpenSegmentWindow(body));
    auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(sculpture, nullptr);
    Segment* edited = sculpture->Document();
    ASSERT_NE(edited, nullptr);
    (*edited->ModelSplines())->first->vectors[0] += 1.0f;
    edited->flags |= SEG_MODEL_CHANGED;
    const std::string theirs = ReadFileBytes(body) + "0\n";
    ASSERT_TRUE(WriteFileBytes(body, theirs));

    std::unique_ptr<Figure, FigureDeleter> figure(LoadFigure(String(dir.File("walker6.fig").c_str())));
    ASSERT_TRUE(figure);
    ASSERT_EQ(OpenCharacterWindow(figure.get()), 0);
    Pump();
    ASSERT_NE(figure->rootSegment, nullptr);
    EXPECT_NE(figure->rootSegment->record, nullptr) << "the figure was not posed with the body's model";

    RecordingSeam seam;
    seam.boxAnswers = {0};  // No
    Command(sculpture, CMD_SAVE_SEGMENT);
    Pump();
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text.rfind("This file was changed by another program since it was opened:", 0), 0u)
        << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("body.seg]"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(ReadFileBytes(body), theirs);
    EXPECT_TRUE(edited->flags & SEG_MODEL_CHANGED);
    edited->flags &= std::uint16_t(~SEG_MODEL_CHANGED);
    DestroyAllRegistered();
}

// Fills the disk a folder is on to its last byte with a file of its own (`filler`); false when
// the disk took all that was tried (the test is not on a small disk of its own).
bool FillDisk(const std::string& filler) {
    const HANDLE file = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    static char block[64 * 1024];
    long long total = 0;
    for (DWORD size = sizeof block; size > 0; size /= 2) {
        DWORD written = 0;
        while (WriteFile(file, block, size, &written, nullptr) && written == size && total < (64LL << 20))
            total += written;
        total += written;
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    return total < (64LL << 20) && (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL);
}

// A model and a figure on a disk that is full (a small disk of its own that kx_character_disk_full
// mounts, filled here to its last byte). The Sculpture window's Save of the model with its
// decals and colours changed, and the Character window's Save of the figure with a segment
// moved, each say once that the disk is full, naming the file they met, and nothing else (no
// box per file); every file is as it was and both stay to be saved. With room made, both Saves
// write their files and say nothing.
TEST_F(CharacterWindowTest, TheSaveCommandsTellAFullDiskOnce) {
    constexpr int kMsgDiskFull = 13596;
    const char* disk = std::getenv("KX_FULL_DISK");
    if (!disk || !*disk) GTEST_SKIP() << "run on a small disk of its own by kx_character_disk_full";
    const std::string folder = std::string(disk) + "\\show\\";
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"}) {
        std::string name = f;
        std::replace(name.begin(), name.end(), '/', '\\');
        ASSERT_TRUE(Copy(Data(f), folder + name));
    }
    ForgetFileStamps();
    const std::string body = folder + "parts\\body.seg";
    ASSERT_TRUE(OpenSegmentWindow(body));
    auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(sculpture, nullptr);
    Segment* edited = sculpture->Document();
    ASSERT_NE(edited, nullptr);
    std::unique_ptr<Figure, FigureDeleter> figure(LoadFigure(String((folder + "walker6.fig").c_str())));
    ASSERT_TRUE(figure && figure->rootSegment);
    ASSERT_EQ(OpenCharacterWindow(figure.get()), 0);
    auto* character = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(character, nullptr);
    Pump();
    const auto files = [&folder] {
        std::map<std::string, std::string> bytes;
        for (const std::string& f : FilesBelow(folder)) bytes[f] = ReadFileBytes(folder + f);
        return bytes;
    };
    const auto before = files();
    const std::string bodyBefore = ReadFileBytes(body);
    const std::uint16_t marks = SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;
    (*edited->ModelSplines())->first->vectors[0] += 1.0f;
    edited->flags |= marks;
    figure->rootSegment->offset.x += 1;
    MarkSegmentChanged(figure.get(), figure->rootSegment);
    const std::string filler = std::string(disk) + "\\filler";
    ASSERT_TRUE(FillDisk(filler)) << "the disk at " << disk << " did not fill";

    RecordingSeam seam;
    const std::string words = ResString(kMsgDiskFull).Text();
    const std::string tail = words.substr(words.find("%s") + 2);
    for (const auto& [window, command, file] :
         {std::tuple<EditWindow*, int, const char*>{sculpture, CMD_SAVE_SEGMENT, "body.seg"},
          {character, CMD_CHAR_SAVE, "walker6.fig"}}) {
        SCOPED_TRACE(file);
        seam.boxes.clear();
        Command(window, command);
        Pump();
        ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
        EXPECT_NE(seam.boxes[0].text.find(tail), std::string::npos) << seam.boxes[0].text;
        EXPECT_NE(seam.boxes[0].text.find(file), std::string::npos) << seam.boxes[0].text;
        EXPECT_EQ(files(), before);
    }
    EXPECT_EQ(edited->flags & marks, marks);
    EXPECT_TRUE(IsFigureModified(figure.get()));

    ASSERT_TRUE(DeleteFileA(filler.c_str()));
    seam.boxes.clear();
    Command(sculpture, CMD_SAVE_SEGMENT);
    Command(character, CMD_CHAR_SAVE);
    Pump();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(edited->flags & marks, 0);
    EXPECT_FALSE(IsFigureModified(figure.get()));
    EXPECT_NE(ReadFileBytes(body), bodyBefore);
    DestroyAllRegistered();
    figure.reset();
}

// A scene on a full disk (the small disk of its own, filled to its last byte): its figure opened
// in its Character window and moved there, then Save Choreography. The window's figure, the
// scene's own copy of it and the scene file each meet the full disk: the save says once that
// the disk is full, naming the figure's file, and nothing else; every file is as it was and the
// figure stays to be saved. With room made, the same command saves the scene saying nothing.
TEST_F(CharacterWindowTest, TheScenesSaveCommandsTellAFullDiskOnce) {
    constexpr int kMsgDiskFull = 13596;
    constexpr int kSaveChoreography = 1994;
    const char* disk = std::getenv("KX_FULL_DISK");
    if (!disk || !*disk) GTEST_SKIP() << "run on a small disk of its own by kx_character_disk_full";
    const std::string folder = std::string(disk) + "\\scene\\";
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"}) {
        std::string name = f;
        std::replace(name.begin(), name.end(), '/', '\\');
        ASSERT_TRUE(Copy(Data(f), folder + name));
    }
    ForgetFileStamps();
    InstallCharacterWindows();
    RecordingSeam seam;
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    GetChoreography().filePath = String((folder + "show.cho").c_str());
    ASSERT_EQ(OpenFigureFile(String((folder + "walker6.fig").c_str())), 1);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    Figure* figure = w->GetFigure();
    ASSERT_TRUE(figure && figure->rootSegment);
    figure->rootSegment->offset.x += 1;
    MarkSegmentChanged(figure, figure->rootSegment);
    const auto files = [&folder] {
        std::map<std::string, std::string> bytes;
        for (const std::string& f : FilesBelow(folder)) bytes[f] = ReadFileBytes(folder + f);
        return bytes;
    };
    const auto before = files();
    const std::string filler = std::string(disk) + "\\filler";
    ASSERT_TRUE(FillDisk(filler)) << "the disk at " << disk << " did not fill";
    const std::string words = ResString(kMsgDiskFull).Text();
    seam.boxes.clear();
    Command(w, kSaveChoreography);
    Pump();
    ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
    EXPECT_NE(seam.boxes[0].text.find(words.substr(words.find("%s") + 2)), std::string::npos)
        << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("walker6.fig"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(IsFigureModified(w->GetFigure()));

    ASSERT_TRUE(DeleteFileA(filler.c_str()));
    seam.boxes.clear();
    Command(w, kSaveChoreography);
    Pump();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_FALSE(IsFigureModified(w->GetFigure()));
    EXPECT_NE(ReadFileBytes(folder + "show.cho").find("walker6.fig"), std::string::npos);
    GetChoreography().changed = false;
    DestroyAllRegistered();
    Pump();
}

// Show Material Panel is offered in the Character window, as Ctrl+M is (a grayed item
// kept the accelerator from working too): it opens the Material panel, and the item then
// says Hide.
TEST_F(CharacterWindowTest, TheMaterialPanelItemIsOfferedAndOpensThePanel) {
    TempDir dir;
    for (const char* f : {"walker6.fig", "parts/body.seg", "parts/arm.seg"}) ASSERT_TRUE(Copy(Data(f), dir.File(f)));
    std::unique_ptr<Figure, FigureDeleter> figure(LoadFigure(String(dir.File("walker6.fig").c_str())));
    ASSERT_TRUE(figure);
    ASSERT_EQ(OpenCharacterWindow(figure.get()), 0);
    auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(w, nullptr);
    RecordingSeam seam;
    InstallModeWindows();
    w->RefreshPanels();
    HMENU menu = GetMenu(GetFrameWindow());
    EXPECT_FALSE(GetMenuState(menu, CMD_CHAR_MATERIAL_PANEL, MF_BYCOMMAND) & MF_GRAYED);
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_CHAR_MATERIAL_PANEL, 0);
    Pump();
    EXPECT_TRUE(IsMaterialPanelShown());
    char item[64] = {};
    GetMenuStringA(menu, CMD_CHAR_MATERIAL_PANEL, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Hide &Material Panel\tCtrl+M");
    CloseMaterialPanel();
    EXPECT_TRUE(seam.boxes.empty());
    SetFrameCommandHook(nullptr);
    SetCloseQueryHook(nullptr);
    DestroyAllRegistered();
}

}  // namespace
