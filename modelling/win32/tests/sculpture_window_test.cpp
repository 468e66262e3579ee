// The Sculpture window under Wine's null driver: opening a segment file, the points drawn
// where the view puts them, picking and dragging with undo and redo, deleting, saving,
// a bad file, and closing a changed window.
#include "modelling/win32/sculpture_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/pose.h"
#include "program/app_startup.h"
#include "choreography/choreography.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/view_dialogs.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/snapshot_dialog.h"
#include "foundation/views/snapshots.h"
#include "foundation/frame/program_settings.h"
#include "testing/gui/test_windows.h"
#include "foundation/math/view_transform.h"
#include "foundation/frame/settings_words.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/parameters.h"
#include "materials/procedural_attributes.h"
#include "materials/segment/segment_materials.h"
#include "materials/win32/material_state.h"
#include "materials/win32/material_window.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "testing/failing_reads.h"
#include "foundation/util/poll_clock.h"
#include "imaging/abort_poll.h"
#include "imaging/win32/abort_poll_win32.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_list.h"
#include "modelling/flatten.h"
#include "modelling/point_settings.h"
#include "modelling/win32/sculpt_ids.h"
#include "render/render_scene.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "testing/gui/preview_script.h"
#include "testing/preview_renderers.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "modelling/win32/tests/sculpture_fixture.h"

namespace {

class SculptureWindowTest : public SculptureFixture {
protected:
    void SetUp() override {
        SculptureFixture::SetUp();
        InstallSculptureSnapshots();
    }
    void TearDown() override {
        SculptureFixture::TearDown();
        FreeSnapShotList();
    }

    // quad.seg's colour map (tests/data/quad.col) binding its one patch to
    // "Material\red.mat" beside the segment, and that material: plain red.
    void WriteRedPatchMaterial() {
        WriteFileBytes(dir_.File("quad.col"), ReadFileBytes(std::string(KX_TEST_DATA) + "/quad.col"));
        CreateDirectoryA(dir_.File("Material").c_str(), nullptr);
        BasicAttribute* red = BasicAttribute::CreatePlain(dir_.File("Material\\red.mat").c_str());
        SetParameterKey(red->parameters, 0, 1, 255);
        ASSERT_EQ(1, WriteMaterialFile(red));
        delete red;
    }

    // A click (down and up) on the pixel of a front-view model position.
    static void Click(SculptureWindow* w, float x, float y) {
        Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, x, y), MK_LBUTTON);
        Mouse(w, WM_LBUTTONUP, FrontPixel(w, x, y), 0);
    }

    static void ExpectSame(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].x, b[i].x) << i;
            EXPECT_EQ(a[i].y, b[i].y) << i;
            EXPECT_EQ(a[i].z, b[i].z) << i;
        }
    }
};

TEST_F(SculptureWindowTest, OpensASegmentAndDrawsItsPointsWhereTheViewPutsThem) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ("SCULPTURE: [Front] two_splines", caption);
    // The frame shows the Sculpture menu while the window is active.
    char item[64] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), kCmdSaveSegment, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ("&Save\tCtrl+S", item);
    ASSERT_EQ(1, w->Redraw(0));
    const float points[][2] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 60}};
    for (const auto& pt : points) {
        const POINT p = FrontPixel(w, pt[0], pt[1]);
        // A red box outline around the point.
        EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(p.x - 1, p.y - 1)) << pt[0] << "," << pt[1];
        EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(p.x + 1, p.y + 1)) << pt[0] << "," << pt[1];
    }
    // The curve of the first segment crosses the column half way between its two points.
    const POINT a = FrontPixel(w, 0, 0), b = FrontPixel(w, 40, 0);
    int white = 0;
    for (int y = w->View().top; y <= w->View().bottom; ++y)
        white += w->Frame().GetFrameBufferPixel((a.x + b.x) / 2, y) == 0xFFFFFFu;
    EXPECT_GE(white, 1);
    // Nothing off the model.
    EXPECT_EQ(0u, w->Frame().GetFrameBufferPixel(b.x + 20, a.y - 20));
    // The window keeps what the shaded drawing writes per pixel, nearest first.
    w->AllocCellGrid();
    EXPECT_EQ(1, w->WriteCell(a.x, a.y, 2.0f, 5));
    EXPECT_EQ(0, w->WriteCell(a.x, a.y, 1.0f, 6));
    EXPECT_EQ(5, w->Cells().Lookup(a.x, a.y));
    w->FreeCellGrid();
    EXPECT_EQ(0, w->Cells().Lookup(a.x, a.y));
    // The top view shows the same points along x, the y axis now going into the screen.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD5, 0);
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ("SCULPTURE: [Top] two_splines", caption);
}

TEST_F(SculptureWindowTest, AResizedWindowDrawsIntoRowsOfItsNewSize) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(1, w->Redraw(0));
    for (const SIZE size : {SIZE{420, 380}, SIZE{160, 120}}) {
        SetWindowPos(w->Handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        ASSERT_EQ(1, w->Redraw(0));
        uint8_t* bits = nullptr;
        int width = 0, height = 0;
        const BITMAPINFOHEADER* header = w->Frame().GetFrameBufferBits(&bits, &width, &height);
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(w->View().bottom - w->View().top + 1, header->biHeight) << size.cx;
        EXPECT_GE(header->biWidth, w->View().right - w->View().left + 1) << size.cx;
        const POINT p = FrontPixel(w, 40, 30);
        if (p.x > w->View().left && p.x < w->View().right && p.y > w->View().top && p.y < w->View().bottom) {
            EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(p.x - 1, p.y - 1)) << size.cx;
        }
    }
}

TEST_F(SculptureWindowTest, PickDragUndoAndRedoPutPositionsBackExactly) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    const std::vector<Vec3> before = Positions(*s->ModelSplines());
    const POINT p = FrontPixel(w, 40, 0);
    Mouse(w, WM_LBUTTONDOWN, p, MK_LBUTTON);
    ASSERT_NE(nullptr, SelectionOf(s));
    EXPECT_EQ(2u, SelectionOf(s)->point->number);
    EXPECT_EQ(SelectionOf(s)->point, CurrentPointOf(s));
    POINT to{p.x + 20, p.y - 10};
    Mouse(w, WM_MOUSEMOVE, POINT{p.x + 5, p.y}, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, to, 0);
    const std::vector<Vec3> moved = Positions(*s->ModelSplines());
    EXPECT_NEAR(40 + 20 / w->View().scale, moved[1].x, 1e-3);
    EXPECT_NEAR(10 / w->View().scale, moved[1].y, 1e-3);
    EXPECT_TRUE(s->flags & SEG_MODEL_CHANGED);
    // The moved point is drawn green at its new place.
    w->Redraw(0);
    const POINT q = FrontPixel(w, moved[1].x, moved[1].y);
    EXPECT_EQ(0x00FF00u, w->Frame().GetFrameBufferPixel(q.x - 1, q.y - 1));

    Command(w, kCmdSculptUndo);
    ExpectSame(before, Positions(*s->ModelSplines()));
    ExpectSame(before, Positions(s->workingSplines));
    Command(w, kCmdSculptRedo);
    ExpectSame(moved, Positions(*s->ModelSplines()));
    ExpectSame(moved, Positions(s->workingSplines));
    Command(w, kCmdSculptUndo);
    ExpectSame(before, Positions(*s->ModelSplines()));
}

// The frame menu's text of an item, and whether it is grayed.
struct MenuItem {
    std::string text;
    bool grayed;
};
MenuItem FrameMenuItem(int id) {
    char text[128] = {};
    HMENU menu = GetMenu(GetFrameWindow());
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return MenuItem{text, (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0};
}
void ExpectMenu(int id, const char* text, bool grayed) {
    const MenuItem item = FrameMenuItem(id);
    EXPECT_EQ(text, item.text) << id;
    EXPECT_EQ(grayed, item.grayed) << id;
}

TEST_F(SculptureWindowTest, UndoAndRedoWalkSeveralEditsAndNameThemInTheMenu) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);
    ExpectMenu(kCmdSculptRedo, "Redo \tCtrl-Y", true);
    const std::vector<Vec3> original = Positions(*s->ModelSplines());
    // A click that moves nothing leaves nothing to undo.
    Click(w, 40, 0);
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);
    // Move, then delete.
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 40, 0), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 50, 0), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 50, 0), 0);
    ExpectMenu(kCmdSculptUndo, "Undo Move\tCtrl-Z", false);
    const std::vector<Vec3> moved = Positions(*s->ModelSplines());
    Click(w, 40, 30);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    ASSERT_EQ(4u, Positions(*s->ModelSplines()).size());
    ExpectMenu(kCmdSculptUndo, "Undo Delete\tCtrl-Z", false);
    ExpectMenu(kCmdSculptRedo, "Redo \tCtrl-Y", true);

    Command(w, kCmdSculptUndo);
    ExpectSame(moved, Positions(*s->ModelSplines()));
    ExpectMenu(kCmdSculptUndo, "Undo Move\tCtrl-Z", false);
    ExpectMenu(kCmdSculptRedo, "Redo Delete\tCtrl-Y", false);
    // Alt+Backspace (the document menus' Undo) takes back the move under the restored model.
    Command(w, CMD_UNDO);
    ExpectSame(original, Positions(*s->ModelSplines()));
    ExpectSame(original, Positions(s->workingSplines));
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);
    ExpectMenu(kCmdSculptRedo, "Redo Move\tCtrl-Y", false);
    Command(w, kCmdSculptUndo);  // nothing left: nothing changes
    ExpectSame(original, Positions(*s->ModelSplines()));

    Command(w, kCmdSculptRedo);
    Command(w, kCmdSculptRedo);
    EXPECT_EQ(4u, Positions(*s->ModelSplines()).size());
    ExpectMenu(kCmdSculptUndo, "Undo Delete\tCtrl-Z", false);
    ExpectMenu(kCmdSculptRedo, "Redo \tCtrl-Y", true);
    // A new edit after an undo forgets what could be redone.
    Command(w, kCmdSculptUndo);
    Command(w, kCmdSelectAll);
    Command(w, kCmdToolSmooth);
    ExpectMenu(kCmdSculptUndo, "Undo Smooth\tCtrl-Z", false);
    ExpectMenu(kCmdSculptRedo, "Redo \tCtrl-Y", true);
}

TEST_F(SculptureWindowTest, UndoHistoryKeepsTheNewestEditsAndEndsWhereStructureIsNotKept) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    Click(w, 0, 0);
    const std::vector<Vec3> original = Positions(*s->ModelSplines());
    ASSERT_EQ(5, GetUndoDepthLimit());
    for (int i = 0; i < 6; ++i) SendMessageA(w->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(5, w->GetUndoStack()->Count());
    for (int i = 0; i < 6; ++i) Command(w, kCmdSculptUndo);
    // The first nudge fell off the history: one step to the right stays.
    EXPECT_NEAR(original[0].x + 1 / w->View().scale, Positions(*s->ModelSplines())[0].x, 1e-4);
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);

    // With structural undo off a delete is not kept, and the moves before it go too.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    ExpectMenu(kCmdSculptUndo, "Undo Move\tCtrl-Z", false);
    GetSculptureSettings().flags = 0;
    Command(w, kCmdSculptDelete);
    EXPECT_EQ(4u, Positions(*s->ModelSplines()).size());
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);
    ExpectMenu(kCmdSculptRedo, "Redo \tCtrl-Y", true);
    EXPECT_EQ(0, w->GetUndoStack()->Count());
}

TEST_F(SculptureWindowTest, WindowsOnOneSegmentShareItsHistoryAndTheMenuFollowsTheActiveOne) {
    SculptureWindow* a = Open("two_splines.seg");
    ASSERT_NE(nullptr, a);
    Click(a, 0, 0);
    SendMessageA(a->Handle(), WM_KEYDOWN, VK_UP, 0);
    ExpectMenu(kCmdSculptUndo, "Undo Move\tCtrl-Z", false);
    // A second window on the segment sees the same edit.
    Command(a, kCmdNewSculptWindow);
    auto* b = static_cast<SculptureWindow*>(GetActiveChildWindow());
    ASSERT_NE(a, b);
    ASSERT_EQ(a->Document(), b->Document());
    EXPECT_EQ(a->GetUndoStack(), b->GetUndoStack());
    ExpectMenu(kCmdSculptUndo, "Undo Move\tCtrl-Z", false);
    // A new segment has no history of its own yet.
    Command(a, kCmdNewSegment);
    auto* c = static_cast<SculptureWindow*>(GetActiveChildWindow());
    ASSERT_NE(a->Document(), c->Document());
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a->Handle()), 0);
    ExpectMenu(kCmdSculptUndo, "Undo Move\tCtrl-Z", false);
    Command(b, kCmdSculptUndo);
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);
}

TEST_F(SculptureWindowTest, GlobalPreferencesFromTheWindowSetMarkersAndTheBirdsEyePerspective) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(ShowMarkersOn());
    ASSERT_FALSE(GetGlobalSettings().perspectiveBirdsEye);
    EXPECT_EQ(kRulerStrip, w->View().left);
    // Markers off: the ruler strips go and the view takes the whole client area.
    auto set = [&](int id, bool on) {
        return RunWithDialogs([&] { Command(w, CMD_GLOBAL_PREFERENCES); },
                              [&](HWND dialog, const std::string&) {
                                  SendDlgItemMessageA(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
                                  ClickDialogButton(dialog, IDOK);
                              });
    };
    EXPECT_EQ(std::vector<std::string>{"Global Preferences"}, set(IDC_GS_SHOW_MARKERS, false));
    EXPECT_FALSE(ShowMarkersOn());
    EXPECT_EQ(0, w->View().left);
    EXPECT_EQ(0, w->View().top);
    RECT client;
    GetClientRect(w->Handle(), &client);
    EXPECT_EQ(client.right - 1, w->View().right);
    set(IDC_GS_SHOW_MARKERS, true);
    EXPECT_EQ(kRulerStrip, w->View().left);

    // The bird's eye view in perspective: points nearer the eye than the scene's middle move
    // out from the vanishing point, farther ones move in.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'T', 0);
    Drag(w, POINT{60, 60}, POINT{90, 100});
    ASSERT_EQ(6, w->ViewNumber());
    ASSERT_EQ(0.0f, w->View().perspective);
    const std::vector<Vec3> model = Positions(*w->Document()->ModelSplines());
    auto project = [&](const Vec3& point, Vec3* view) {
        *view = point;
        TransformPoint(w->OwnViewTransform(), view);
        int x = 0, y = 0;
        EXPECT_TRUE(ProjectViewPoint(w->View(), *view, &x, &y));
        return POINT{x, y};
    };
    std::vector<POINT> parallel;
    std::vector<float> depths;
    for (const Vec3& p : model) {
        Vec3 v;
        parallel.push_back(project(p, &v));
        depths.push_back(v.z);
    }
    const float depth = w->GetSceneDepth();
    set(IDC_GS_PERSPECTIVE, true);
    EXPECT_TRUE(GetGlobalSettings().perspectiveBirdsEye);
    EXPECT_EQ(-600.0f, w->View().perspective);
    EXPECT_EQ(-600.0f, w->EyeDistance());
    EXPECT_FLOAT_EQ(-600.0f - depth, w->EyeDepth());
    const ViewGeometry& v = w->View();
    const float vx = v.centerX + v.panX * v.scale, vy = v.centerY - v.panY * v.scale * v.aspect;
    auto spread = [&](POINT p) { return std::hypot(p.x - vx, p.y - vy); };
    int nearer = 0, farther = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        Vec3 seen;
        const POINT now = project(model[i], &seen);
        EXPECT_FLOAT_EQ(depths[i] - depth - 600.0f, seen.z) << i;
        // Only points whose shift by the perspective comes to two pixels or more: nearer ones
        // truncate to the same pixel.
        const bool shifts = std::fabs(depths[i] - depth) * spread(parallel[i]) > 2 * 600.0f;
        if (depths[i] > depth && shifts) {
            EXPECT_GT(spread(now), spread(parallel[i])) << i;
            ++nearer;
        } else if (depths[i] < depth && shifts) {
            EXPECT_LT(spread(now), spread(parallel[i])) << i;
            ++farther;
        }
    }
    EXPECT_GT(nearer + farther, 0);
    EXPECT_EQ(1, w->Redraw(0));
    // Off again: the bird's eye view is parallel once more.
    set(IDC_GS_PERSPECTIVE, false);
    EXPECT_EQ(0.0f, w->View().perspective);
    for (size_t i = 0; i < model.size(); ++i) {
        Vec3 seen;
        const POINT now = project(model[i], &seen);
        EXPECT_EQ(parallel[i].x, now.x) << i;
        EXPECT_EQ(parallel[i].y, now.y) << i;
    }
}

TEST_F(SculptureWindowTest, RevertAsksAndReadsTheFileAgain) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    const std::vector<Vec3> original = Positions(*s->ModelSplines());
    ExpectMenu(kCmdRevertSegment, "&Revert", true);  // nothing to throw away yet
    Click(w, 40, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_UP, 0);
    ExpectMenu(kCmdRevertSegment, "&Revert", false);
    const std::vector<Vec3> moved = Positions(*s->ModelSplines());
    {
        RecordingSeam seam;
        seam.boxAnswers = {0};  // No: the changes stay
        Command(w, kCmdRevertSegment);
        ASSERT_EQ(1u, seam.boxes.size());
        EXPECT_EQ("Segment: [two_splines] has Changed.\nAbandon Changes?", seam.boxes[0].text);
        EXPECT_EQ(3, seam.boxes[0].kind);
        ExpectSame(moved, Positions(*s->ModelSplines()));
    }
    RecordingSeam seam;
    seam.boxAnswers = {1};
    Command(w, kCmdRevertSegment);
    ExpectSame(original, Positions(*s->ModelSplines()));
    ExpectSame(original, Positions(s->workingSplines));
    ExpectMenu(kCmdRevertSegment, "&Revert", true);
    ExpectMenu(kCmdSculptUndo, "Undo \tCtrl-Z", true);  // the file's model has no history
}

// A segment whose reads the system fails (a drive taken away, a share that went away), at its
// first read: Open says which file could not be read, once, and opens no window; Revert of an
// open segment says the same once and keeps the window's model as it was; Save then asks before
// it writes over the file, and No leaves it byte for byte.
TEST_F(SculptureWindowTest, ASegmentWhoseReadsTheSystemFailsIsToldOnceAndNotSavedOverUnasked) {
    const std::string bytes = ReadFileBytes(std::string(KX_TEST_DATA) + "/two_splines.seg");
    path_ = dir_.File("two_splines.seg");
    ASSERT_TRUE(WriteFileBytes(path_, bytes));
    const std::string told = ResStringFormat(13482, path_.c_str()).Text();
    {
        RecordingSeam seam;
        FailingReads failing(path_, 0);
        EXPECT_FALSE(OpenSegmentWindow(path_));
        EXPECT_GT(failing.Opened(), 0);
        ASSERT_EQ(1u, seam.boxes.size());
        EXPECT_EQ(told, seam.boxes[0].text);
        EXPECT_EQ(nullptr, FindWindowOfKind(kKindSculpture));
    }
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    Click(w, 40, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_UP, 0);
    const std::vector<Vec3> moved = Positions(*s->ModelSplines());
    {
        RecordingSeam seam;
        seam.boxAnswers = {1};  // Yes: abandon the changes
        FailingReads failing(path_, 0);
        Command(w, kCmdRevertSegment);
        EXPECT_GT(failing.Opened(), 0);
        ASSERT_EQ(2u, seam.boxes.size());
        EXPECT_EQ(told, seam.boxes[1].text);
        ExpectSame(moved, Positions(*s->ModelSplines()));
        ExpectSame(moved, Positions(s->workingSplines));
    }
    RecordingSeam seam;
    seam.boxAnswers = {0};
    Command(w, kCmdSaveSegment);
    ASSERT_EQ(1u, seam.boxes.size());
    EXPECT_EQ(0u, seam.boxes[0].text.rfind(ResString(13478).Text(), 0)) << seam.boxes[0].text;
    EXPECT_TRUE(ReadFileBytes(path_) == bytes) << "the segment was written over";
}

TEST_F(SculptureWindowTest, DeleteAndSaveReadBack) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    Click(w, 40, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(4u, Positions(*s->ModelSplines()).size());
    EXPECT_EQ(4u, Positions(s->workingSplines).size());
    {
        RecordingSeam seam;
        Command(w, kCmdSaveSegment);
        EXPECT_TRUE(seam.BoxIds().empty());
    }
    EXPECT_FALSE(s->flags & SEG_MODEL_CHANGED);
    Segment copy;
    ASSERT_EQ(1, LoadSegmentModel(&copy, path_));
    const std::vector<Vec3> read = Positions(*copy.ModelSplines());
    ASSERT_EQ(4u, read.size());
    EXPECT_EQ(40.0f, read[1].x);
    EXPECT_EQ(30.0f, read[1].y);
    // Undo brings the point back in the window.
    Command(w, kCmdSculptUndo);
    EXPECT_EQ(5u, Positions(*s->ModelSplines()).size());
    // Delete with nothing selected says so and changes nothing.
    RecordingSeam seam;
    Command(w, kCmdDeselectAll);
    Command(w, kCmdSculptDelete);
    EXPECT_EQ(std::vector<int>({kMsgNoPointSelected}), seam.BoxIds());
    EXPECT_EQ(5u, Positions(*s->ModelSplines()).size());
}

// The COG tool (the Pivot button's right click, Shift+P): a click makes the point under the
// mouse (on the grid while snapping) the model's origin, in both spline lists; the view is
// centred on it, the file saved holds the moved points and Undo puts them back. A move axis
// switched off keeps its coordinate.
TEST_F(SculptureWindowTest, TheCogToolMakesTheClickedPointTheOrigin) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    GetSculptureSettings().flags |= 0x02;  // snap to the grid
    GetSculptureSettings().gridSpacing = 10;
    const std::vector<Vec3> before = Positions(*s->ModelSplines());
    Command(w, kCmdToolPivot, 1);
    EXPECT_EQ(kToolCog, GetToolMode());
    Click(w, 41, 29);
    EXPECT_EQ(kToolEdit, GetToolMode());
    std::vector<Vec3> moved;
    for (const Vec3& p : before) moved.push_back(Vec3(p.x - 40, p.y - 30, p.z));
    ExpectSame(moved, Positions(*s->ModelSplines()));
    ExpectSame(moved, Positions(s->workingSplines));
    EXPECT_EQ(0.0f, w->View().panX);
    EXPECT_EQ(0.0f, w->View().panY);
    EXPECT_TRUE(s->flags & SEG_MODEL_CHANGED);
    {
        RecordingSeam seam;
        Command(w, kCmdSaveSegment);
        EXPECT_TRUE(seam.BoxIds().empty());
    }
    Segment copy;
    ASSERT_EQ(1, LoadSegmentModel(&copy, path_));
    ExpectSame(moved, Positions(*copy.ModelSplines()));
    Command(w, kCmdSculptUndo);
    ExpectSame(before, Positions(*s->ModelSplines()));
    ExpectSame(before, Positions(s->workingSplines));

    // With y switched off only x moves; a click on the origin itself changes nothing.
    Command(w, kCmdLockMoveX + 1);
    Command(w, kCmdToolPivot, 1);
    Click(w, 40, 30);
    std::vector<Vec3> alongX;
    for (const Vec3& p : before) alongX.push_back(Vec3(p.x - 40, p.y, p.z));
    ExpectSame(alongX, Positions(*s->ModelSplines()));
    Command(w, kCmdLockMoveX + 1);
    s->flags = 0;
    Command(w, kCmdToolPivot, 1);
    Click(w, 0, 0);
    ExpectSame(alongX, Positions(*s->ModelSplines()));
    EXPECT_FALSE(s->flags & SEG_MODEL_CHANGED);
    GetSculptureSettings().flags &= ~0x02;
    GetSculptureSettings().gridSpacing = 20;
}

TEST_F(SculptureWindowTest, AddModeAddsAPointThatUndoTakesAwayAndBreakRefusesWithoutRoom) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    // Add mode: a press on the end of the two-point spline continues it, and the new
    // point is dragged out of it to where the button comes up.
    Click(w, 0, 60);
    SendMessageA(w->Handle(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(kToolTemporaryAdd, GetToolMode());
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 0, 60), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 20, 60), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 20, 60), 0);
    EXPECT_EQ(kToolEdit, GetToolMode());  // a temporary add ends in Edit mode
    std::vector<Vec3> now = Positions(*s->ModelSplines());
    ASSERT_EQ(6u, now.size());
    EXPECT_EQ(2, CountSplines(*s->ModelSplines()));
    EXPECT_NEAR(20.0f, now[5].x, 2 / w->View().scale);
    EXPECT_NEAR(60.0f, now[5].y, 2 / w->View().scale);
    EXPECT_EQ(6u, Positions(s->workingSplines).size());
    Command(w, kCmdSculptUndo);
    EXPECT_EQ(5u, Positions(*s->ModelSplines()).size());
    EXPECT_EQ(5u, Positions(s->workingSplines).size());
    Command(w, kCmdSculptRedo);
    EXPECT_EQ(6u, Positions(*s->ModelSplines()).size());

    // Y inserts a point next to the current one; Peak with nothing selected only says so.
    Click(w, 40, 30);
    SendMessageA(w->Handle(), WM_KEYDOWN, 'Y', 0);
    EXPECT_EQ(7u, Positions(*s->ModelSplines()).size());
    EXPECT_EQ(7u, Positions(s->workingSplines).size());
    {
        RecordingSeam seam;
        Command(w, kCmdDeselectAll);
        Command(w, kCmdToolPeak);
        EXPECT_EQ(std::vector<int>({kMsgNothingGrouped}), seam.BoxIds());
        Command(w, kCmdSculptUndo);  // the insert is still what undo takes back
        EXPECT_EQ(6u, Positions(*s->ModelSplines()).size());
    }

    // The middle of a three-point spline has no room to break before it.
    Click(w, 40, 0);
    RecordingSeam seam;
    Command(w, kCmdToolBreak);
    EXPECT_EQ(std::vector<int>({kMsgCantBreakHere}), seam.BoxIds());
    EXPECT_EQ(6u, Positions(*s->ModelSplines()).size());
}

// A new segment has no spline yet: the first click of Add mode must begin one, in the
// model and in the edit copy that is drawn, or nothing the user clicks ever shows.
TEST_F(SculptureWindowTest, AddModeInANewSegmentDrawsAClosedSplineFromClicks) {
    ASSERT_EQ(1, NewSegmentWindow(dir_.File("untitled.seg")));
    auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    // Shift+A: permanent add, which goes on from the last point click after click.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_SHIFT, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, 'A', 0);
    SendMessageA(w->Handle(), WM_KEYUP, VK_SHIFT, 0);
    ASSERT_EQ(kToolPermanentAdd, GetToolMode());
    const float corners[][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    // The first side is drawn out of the first corner; the others are clicks.
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, -5, -5), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 0, -5), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 5, -5), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 5, -5), 0);
    Click(w, 5, 5);
    Click(w, -5, 5);
    ASSERT_EQ(1, CountSplines(*s->ModelSplines()));
    ASSERT_EQ(4u, Positions(*s->ModelSplines()).size());
    ASSERT_EQ(4u, Positions(s->workingSplines).size());
    // Every point is drawn where it was clicked: red, the last one green (selected).
    for (const auto& c : corners) {
        const POINT p = FrontPixel(w, c[0], c[1]);
        const auto box = w->Frame().GetFrameBufferPixel(p.x - 1, p.y - 1);
        EXPECT_TRUE(box == 0x0000FFu || box == 0x00FF00u) << c[0] << "," << c[1] << ": " << box;
    }
    // Back on the first corner, Return drops the new point there: the spline closes.
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, -5, -5), MK_LBUTTON);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, -5, -5), 0);
    EXPECT_EQ(kToolPermanentAdd, GetToolMode());  // the mode stays for more clicks
    for (SplineNode* list : {*s->ModelSplines(), s->workingSplines}) {
        ASSERT_EQ(1, CountSplines(list));
        const std::vector<Vec3> points = Positions(list);
        ASSERT_EQ(4u, points.size());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i][0], points[i].x, 2 / w->View().scale) << i;
            EXPECT_NEAR(corners[i][1], points[i].y, 2 / w->View().scale) << i;
        }
        ControlPoint* first = list->first;
        ASSERT_NE(nullptr, first->prev);
        EXPECT_EQ(first, first->prev->next);
        EXPECT_TRUE(first->prev->flags & CP_LOOP_END);
    }
    // A click away from every point in temporary add mode begins another spline.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'A', 0);
    Click(w, 0, 0);
    EXPECT_EQ(2, CountSplines(*s->ModelSplines()));
    EXPECT_EQ(2, CountSplines(s->workingSplines));
    EXPECT_EQ(kToolEdit, GetToolMode());
    // The right button drops the current point instead of adding one, and ends adding.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_SHIFT, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, 'A', 0);
    SendMessageA(w->Handle(), WM_KEYUP, VK_SHIFT, 0);
    Mouse(w, WM_RBUTTONDOWN, FrontPixel(w, 0, 0), MK_RBUTTON);
    Mouse(w, WM_RBUTTONUP, FrontPixel(w, 0, 0), 0);
    EXPECT_EQ(kToolEdit, GetToolMode());
    EXPECT_EQ(6u, Positions(*s->ModelSplines()).size());
}

// Ctrl+S as the message loop sees it (Ctrl held), through the program's key tables.
bool PressCtrlS() {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    MSG msg{GetFrameWindow(), WM_KEYDOWN, 'S', 0, 0, {0, 0}};
    const bool taken = TranslateProgramMessage(&msg);
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
    SetInputStateWord(GetInputStateWord() & ~kInputCtrl);  // as Ctrl's key-up does
    return taken;
}

TEST_F(SculptureWindowTest, CtrlSSavesTheSegmentAndANewSegmentIsNamedFirst) {
    ASSERT_EQ(1, NewSegmentWindow(dir_.File("untitled.seg")));
    auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    SendMessageA(w->Handle(), WM_KEYDOWN, 'A', 0);
    Click(w, 0, 0);
    {
        // Nothing is written under "untitled": the name is asked for first.
        RecordingSeam seam;
        seam.promptAnswers.push_back("square");
        EXPECT_TRUE(PressCtrlS());
        ASSERT_EQ(1u, seam.prompts.size());
        EXPECT_EQ("text", seam.prompts[0].kind);
        EXPECT_EQ("New Segment Name:", seam.prompts[0].prompt);
        EXPECT_TRUE(seam.BoxIds().empty());
    }
    EXPECT_EQ("", ReadFileBytes(dir_.File("untitled.seg")));
    Segment saved;
    ASSERT_EQ(1, LoadSegmentModel(&saved, dir_.File("square.seg")));
    EXPECT_EQ(2u, Positions(*saved.ModelSplines()).size());
    // The caption follows the new name.
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_NE(nullptr, std::strstr(caption, ": [Front] square")) << caption;
    // Once it has a file, Ctrl+S saves at once.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'A', 0);
    Click(w, 9, 9);
    {
        RecordingSeam seam;
        EXPECT_TRUE(PressCtrlS());
        EXPECT_TRUE(seam.prompts.empty());
        EXPECT_TRUE(seam.BoxIds().empty());
    }
    Segment again;
    ASSERT_EQ(1, LoadSegmentModel(&again, dir_.File("square.seg")));
    EXPECT_EQ(4u, Positions(*again.ModelSplines()).size());
}

// Save As under a name where one of the segment's files cannot be written (a folder stands
// where its colour map would go, which it names) leaves everything as it was before: no file
// under the new name, the segment's name and the window's caption the old ones, so Ctrl+S
// saves the old file.
TEST_F(SculptureWindowTest, AFailedSaveAsKeepsTheNameTheCaptionAndTheFiles) {
    ASSERT_TRUE(WriteFileBytes(dir_.File("quad.col"), ReadFileBytes(std::string(KX_TEST_DATA) + "/quad.col")));
    SculptureWindow* w = Open("quad.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    ASSERT_NE(nullptr, s->colorMap);
    const std::string olderColours = ReadFileBytes(dir_.File("quad.col"));
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    const std::string before = caption;
    ASSERT_NE(std::string::npos, before.find("quad")) << before;
    Click(w, 40, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    const size_t points = Positions(*s->ModelSplines()).size();
    ASSERT_TRUE(CreateDirectoryA(dir_.File("copy.col").c_str(), nullptr));
    {
        RecordingSeam seam;
        seam.promptAnswers.push_back("copy");
        Command(w, kCmdSaveSegmentAs);
        // The folder is named before anything is written.
        ASSERT_EQ(1u, seam.boxes.size());
        EXPECT_EQ(ResStringFormat(13542, dir_.File("copy.col").c_str()).Text(), seam.boxes[0].text);
    }
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_EQ(before, caption);
    EXPECT_EQ(path_, s->name);
    EXPECT_TRUE(s->flags & SEG_MODEL_CHANGED);
    for (const char* name : {"copy.seg", "copy.sur", "copy.grp"})
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir_.File(name).c_str())) << name;
    EXPECT_NE(0u, GetFileAttributesA(dir_.File("copy.col").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    {
        RecordingSeam seam;
        EXPECT_TRUE(PressCtrlS());
        EXPECT_TRUE(seam.prompts.empty());
        EXPECT_TRUE(seam.BoxIds().empty());
    }
    Segment saved;
    ASSERT_EQ(1, LoadSegmentModel(&saved, path_));
    EXPECT_EQ(points, Positions(*saved.ModelSplines()).size());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir_.File("copy.seg").c_str()));
    EXPECT_EQ(olderColours.empty(), ReadFileBytes(dir_.File("quad.col")).empty());
}

TEST_F(SculptureWindowTest, ReturnWhileDraggingJoinsTheDraggedEndToAnotherSpline) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 0, 30), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 39, 30), MK_LBUTTON);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 39, 30), 0);
    EXPECT_EQ(1, CountSplines(*s->ModelSplines()));
    EXPECT_EQ(1, CountSplines(s->workingSplines));
    Command(w, kCmdSculptUndo);
    EXPECT_EQ(2, CountSplines(*s->ModelSplines()));
    EXPECT_EQ(2, CountSplines(s->workingSplines));
    // Undo gives the model as it was when the point was dropped: moved, not yet joined.
    const std::vector<Vec3> back = Positions(*s->ModelSplines());
    ASSERT_EQ(5u, back.size());
    EXPECT_NEAR(39.0f, back[3].x, 2 / w->View().scale);  // whole pixels
}

TEST_F(SculptureWindowTest, AreaSelectionPanAndZoomDrags) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    // G, then a band around the column x = 40 selects its two points.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'G', 0);
    EXPECT_EQ(kToolGroup, GetToolMode());
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 35, 35), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 45, -5), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 45, -5), 0);
    std::vector<std::uint32_t> numbers;
    for (SelectionNode* n = SelectionOf(s); n; n = n->next) numbers.push_back(n->point->number);
    EXPECT_EQ(std::vector<std::uint32_t>({2, 3}), numbers);

    // H hides every other point: its box is no longer drawn; H again shows it.
    auto boxAt = [&](float x, float y) {
        w->Redraw(0);
        const POINT p = FrontPixel(w, x, y);
        return w->Frame().GetFrameBufferPixel(p.x - 1, p.y - 1);
    };
    SendMessageA(w->Handle(), WM_KEYDOWN, 'H', 0);
    EXPECT_EQ(0u, boxAt(0, 60));
    EXPECT_EQ(0x0000FFu, boxAt(40, 30));
    SendMessageA(w->Handle(), WM_KEYDOWN, 'H', 0);
    EXPECT_EQ(0x0000FFu, boxAt(0, 60));

    // M, then a drag of 20 pixels to the right moves the picture 20 pixels.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'M', 0);
    EXPECT_EQ(kToolMove, GetToolMode());
    const POINT before = FrontPixel(w, 0, 0);
    Drag(w, POINT{50, 50}, POINT{70, 50});
    EXPECT_NEAR(before.x + 20, FrontPixel(w, 0, 0).x, 1);
    EXPECT_EQ(before.y, FrontPixel(w, 0, 0).y);

    // T, then a drag turns the view into the bird's eye; a whole turn brings the picture back.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'T', 0);
    EXPECT_EQ(kToolTurn, GetToolMode());
    auto pixelOf = [&](const Vec3& model) {
        Vec3 p = model;
        TransformPoint(w->OwnViewTransform(), &p);
        POINT out{0, 0};
        int x = 0, y = 0;
        if (ProjectViewPoint(w->View(), p, &x, &y)) out = POINT{x, y};
        return out;
    };
    // The button turns the view to the bird's eye at that view's own angles, pan and zoom
    // kept from the front view.
    const float frontScale = w->View().scale;
    Mouse(w, WM_LBUTTONDOWN, POINT{60, 60}, MK_LBUTTON);
    EXPECT_EQ(6, w->ViewNumber());
    EXPECT_EQ(frontScale, w->View().scale);
    EXPECT_EQ(Vec3(30, 0, 30).x, w->TurnAngles().x);
    const POINT start = pixelOf(Vec3(40, 0, 0));
    Mouse(w, WM_MOUSEMOVE, POINT{60, 90}, MK_LBUTTON);
    EXPECT_NE(start.y, pixelOf(Vec3(40, 0, 0)).y);
    Mouse(w, WM_MOUSEMOVE, POINT{420, 60}, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, POINT{420, 60}, 0);
    EXPECT_NEAR(start.x, pixelOf(Vec3(40, 0, 0)).x, 1);
    EXPECT_NEAR(start.y, pixelOf(Vec3(40, 0, 0)).y, 1);
    // The angles the turn ended at are the bird's eye view's from now on.
    EXPECT_EQ(w->TurnAngles().y, w->SavedTurnAngles().y);
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ("SCULPTURE: [Bird's Eye] two_splines", caption);

    // Z, then a drag away from the left edge zooms in by the square of the distance ratio;
    // the drag ends in Edit mode.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'Z', 0);
    EXPECT_EQ(kToolZoom, GetToolMode());
    const float scale = w->View().scale;
    const int left = w->View().left;
    Drag(w, POINT{left + 20, 50}, POINT{left + 40, 50});
    EXPECT_FLOAT_EQ(scale * 4, w->View().scale);
    EXPECT_EQ(kToolEdit, GetToolMode());
    // Dragged onto the left edge, the zoom stops at its floor, never 0.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'Z', 0);
    Drag(w, POINT{left + 20, 50}, POINT{left, 50});
    EXPECT_FLOAT_EQ(0.001f, w->View().scale);
}

TEST_F(SculptureWindowTest, LassoBiasDragAndExtrudeAlongAreWorkedWithTheMouse) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    auto selected = [&] {
        std::vector<std::uint32_t> numbers;
        for (SelectionNode* n = SelectionOf(s); n; n = n->next) numbers.push_back(n->point->number);
        return numbers;
    };
    // The lasso (a right click on the group tool): four corners round the column x = 40,
    // the fifth click on the first corner closes it and chooses the points inside.
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(10256, 1), 0);
    EXPECT_EQ(kToolGroupPolygon, GetToolMode());
    const float corners[][2] = {{30, -10}, {50, -10}, {50, 40}, {30, 40}, {30, -10}};
    for (const auto& c : corners) {
        Click(w, c[0], c[1]);
        Mouse(w, WM_MOUSEMOVE, FrontPixel(w, c[0] + 5, c[1] + 5), 0);
    }
    EXPECT_EQ(std::vector<std::uint32_t>({2, 3}), selected());
    EXPECT_EQ(kToolEdit, GetToolMode());

    // The alpha tool: a drag 20 pixels to the right adds 20 degrees to both chosen points,
    // on the side the stepping direction chooses; undo takes it back.
    SendMessageA(w->Handle(), WM_COMMAND, 10280, 0);
    EXPECT_EQ(3, GetToolMode());
    ControlPoint* two = SelectionOf(s)->point;
    ControlPoint* three = SelectionOf(s)->next->point;
    const float alpha2 = CurrentSideSettings(two, false).alpha;
    const float alpha3 = CurrentSideSettings(three, false).alpha;
    Mouse(w, WM_LBUTTONDOWN, POINT{100, 100}, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{110, 100}, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{120, 100}, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, POINT{120, 100}, 0);
    EXPECT_FLOAT_EQ(alpha2 + 20, CurrentSideSettings(two, false).alpha);
    EXPECT_FLOAT_EQ(alpha3 + 20, CurrentSideSettings(three, false).alpha);
    EXPECT_EQ(kToolEdit, GetToolMode());
    Command(w, kCmdSculptUndo);
    EXPECT_FLOAT_EQ(alpha2, CurrentSideSettings(two, false).alpha);
    EXPECT_FLOAT_EQ(alpha3, CurrentSideSettings(three, false).alpha);

    // Extrude along (a right click on the extrude tool, in the top view): the column
    // x = 0 chosen with a band, then a click on the first spline's point at (40, 0, 0)
    // sweeps the pair along that spline: a copy at each of its three points.
    SendMessageA(w->Handle(), WM_KEYDOWN, 'G', 0);
    EXPECT_EQ(kToolGroup, GetToolMode());
    // From below the column to the view's top edge, above the point at y = 60.
    const POINT bandEnd{FrontPixel(w, -5, 0).x, w->View().top + 1};
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 5, 20), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, bandEnd, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, bandEnd, 0);
    ASSERT_EQ(std::vector<std::uint32_t>({4, 5}), selected());
    const std::vector<Vec3> before = Positions(*s->ModelSplines());
    RecordingSeam seam;
    // The cross-section is drawn in the top view: from the front view it is refused.
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(10260, 1), 0);
    EXPECT_EQ(kToolEdit, GetToolMode());
    w->SetViewPoint(4);
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(10260, 1), 0);
    EXPECT_EQ(std::vector<int>({kMsgWorkFromTopView, kMsgSelectPathSpline}), seam.BoxIds());
    EXPECT_EQ(kToolExtrudeAlong, GetToolMode());
    Vec3 onPath(40, 0, 0);
    TransformPoint(w->OwnViewTransform(), &onPath);
    int px = 0, py = 0;
    ASSERT_TRUE(ProjectViewPoint(w->View(), onPath, &px, &py));
    Mouse(w, WM_LBUTTONDOWN, POINT{px + 2, py + 2}, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, POINT{px + 2, py + 2}, 0);
    EXPECT_EQ(kToolEdit, GetToolMode());
    EXPECT_TRUE(selected().empty());
    // The segment's pivot is the origin, so each copy keeps the pair's offsets from it
    // (30 and 60) turned to the path there: the pair stood along y, across the top view's
    // drawing plane, so each copy lies along the path's direction. At the first point the
    // path runs along +x, at the last along +y; the middle point's copy lies on a line
    // through it, between the two.
    const std::vector<Vec3> after = Positions(*s->ModelSplines());
    auto has = [&](const Vec3& want) {
        for (const Vec3& v : after)
            if (std::fabs(v.x - want.x) < 1e-3f && std::fabs(v.y - want.y) < 1e-3f && std::fabs(v.z - want.z) < 1e-3f)
                return true;
        return false;
    };
    for (const Vec3& want : {Vec3(0, 0, 0), Vec3(40, 0, 0), Vec3(40, 30, 0), Vec3(30, 0, 0), Vec3(60, 0, 0),
                             Vec3(40, 60, 0), Vec3(40, 90, 0)})
        EXPECT_TRUE(has(want)) << want.x << "," << want.y << "," << want.z;
    EXPECT_FALSE(has(Vec3(0, 30, 0)));
    EXPECT_FALSE(has(Vec3(0, 60, 0)));
    std::vector<Vec3> middle;
    for (const Vec3& v : after) {
        const Vec3 d = v - Vec3(40, 0, 0);
        const double r = std::sqrt(DotProduct(d, d));
        if (d.x > 1 && d.y > 1 && std::fabs(d.z) < 1e-3f && (std::fabs(r - 30) < 1e-2 || std::fabs(r - 60) < 1e-2))
            middle.push_back(d);
    }
    ASSERT_GE(middle.size(), 2u);
    for (const Vec3& d : middle) EXPECT_NEAR(0.0, CrossProduct(d, middle[0]).z, 1e-2) << d.x << "," << d.y;
    // The copies are joined along the path: the second spline now runs through three
    // copies, so the segment has more splines than the two it began with.
    int splines = 0;
    for (SplineNode* n = *s->ModelSplines(); n; n = n->next) ++splines;
    EXPECT_GT(splines, 2);
    Command(w, kCmdSculptUndo);
    ExpectSame(before, Positions(*s->ModelSplines()));
}

TEST_F(SculptureWindowTest, TheSegmentListShowsAnotherSegmentOfTheFigureInEveryWindowOnIt) {
    RecordingSeam seam;
    // A figure of three segments: two_splines, quad below it, and beside quad a segment
    // whose file is gone.
    Segment root, child, lost;
    root.name = dir_.File("two_splines.seg");
    child.name = dir_.File("quad.seg");
    lost.name = dir_.File("lost.seg");
    for (const char* name : {"two_splines.seg", "quad.seg"})
        ASSERT_TRUE(WriteFileBytes(dir_.File(name), ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name)));
    root.firstChild = &child;
    child.nextSibling = &lost;
    Figure figure;
    figure.rootSegment = &root;
    root.owner = child.owner = lost.owner = &figure;
    {
        ASSERT_EQ(0, CreateSculptureWindow(&root));
        auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
        ASSERT_NE(nullptr, w);
        Command(w, kCmdNewSculptWindow);
        ASSERT_EQ(2, CountSculptureWindows(&root));
        w = static_cast<SculptureWindow*>(GetActiveChildWindow());
        // An edit of the root segment, still to be saved with its figure, which its views
        // pose again, measuring the model as it now is.
        figure.figureFlags = 0;
        Command(w, kCmdSelectAll);
        SendMessageA(w->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
        ASSERT_TRUE(root.flags & SEG_MODEL_CHANGED);
        EXPECT_TRUE(figure.figureFlags & kFigureRepose);
        const std::vector<Vec3> rootEdited = Positions(*root.ModelSplines());

        // The Info panel lists the figure's segments, indented by depth, the shown one chosen.
        Command(w, kCmdInfoPanel);
        HWND info = GetPanelWindow(kInfoPanel);
        ASSERT_NE(nullptr, info);
        HWND list = GetDlgItem(info, kSculptSegmentList);
        ASSERT_NE(nullptr, list);
        auto entries = [&] {
            std::vector<std::string> out;
            const int count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                char text[128] = {};
                SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                out.push_back(text);
            }
            return out;
        };
        EXPECT_EQ(std::vector<std::string>({"two_splines", " quad", " lost"}), entries());
        EXPECT_EQ(0, SendMessageA(list, CB_GETCURSEL, 0, 0));
        auto choose = [&](int index) {
            SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(kSculptSegmentList, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list));
            Pump();
        };

        // The root shown flattened: the menu offers to unflatten it.
        Command(w, kCmdFlattenSegment);
        EXPECT_EQ("Unflatten Segment", FrameMenuItem(kCmdFlattenSegment).text);

        // Choosing quad: both windows show it, read from its file, fitted, with their own
        // captions; the root keeps its edit with the figure; quad has no history yet, and
        // is not flattened.
        choose(1);
        EXPECT_EQ("Flatten Segment", FrameMenuItem(kCmdFlattenSegment).text);
        for (WindowNode* n = *WindowListHead(); n; n = n->next) {
            if (n->window->Kind() != kKindSculpture) continue;
            auto* each = static_cast<SculptureWindow*>(n->window);
            EXPECT_EQ(&child, each->Document());
            char caption[128] = {};
            GetWindowTextA(each->Handle(), caption, sizeof caption);
            EXPECT_STREQ("SCULPTURE: [Front] quad", caption);
        }
        ASSERT_NE(nullptr, child.ModelSplines());
        EXPECT_FALSE(Positions(*child.ModelSplines()).empty());
        EXPECT_EQ(1, SendMessageA(list, CB_GETCURSEL, 0, 0));
        EXPECT_TRUE(FrameMenuItem(kCmdSculptUndo).grayed);
        ExpectSame(rootEdited, Positions(*root.ModelSplines()));
        EXPECT_TRUE(root.flags & SEG_MODEL_CHANGED);
        EXPECT_EQ(2, CountSculptureWindows(&child));
        EXPECT_EQ(0, CountSculptureWindows(&root));

        // A segment whose file cannot be read changes nothing: the list shows quad again.
        seam.boxes.clear();
        choose(2);
        EXPECT_EQ(&child, w->Document());
        EXPECT_EQ(1, SendMessageA(list, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(nullptr, lost.record);

        // Back to the root: its edit is still there, and it is still flattened.
        choose(0);
        EXPECT_EQ("Unflatten Segment", FrameMenuItem(kCmdFlattenSegment).text);
        EXPECT_EQ(&root, w->Document());
        EXPECT_EQ(2, CountSculptureWindows(&root));
        ExpectSame(rootEdited, Positions(*root.ModelSplines()));
        root.flags = child.flags = 0;
        DestroyAllRegistered();
        Pump();
    }
}

// The segments of a figure the Character window has posed come into memory as models alone,
// without their decal, colour and group files. A Sculpture window opened on one (Edit
// Segment, or the Info panel's segment list) shows them all the same, in its lists, and its
// Save As keeps them at the new name; what the segment holds already (groups edited since
// its model was read) stays as it is, one copy of each.
TEST_F(SculptureWindowTest, AFigureSegmentPosedBeforeItsWindowOpensShowsAndSavesItsDecalsColoursAndGroups) {
    RecordingSeam seam;
    const std::string data = std::string(KX_TEST_DATA) + "/";
    for (const char* name : {"two_splines.seg", "quad.seg", "red_green.tga"})
        ASSERT_TRUE(WriteFileBytes(dir_.File(name), ReadFileBytes(data + name)));
    ASSERT_TRUE(WriteFileBytes(dir_.File("quad.col"), ReadFileBytes(data + "quad_white.col")));
    // One decal of red_green.tga over quad's patch.
    ASSERT_TRUE(WriteFileBytes(dir_.File("quad.sur"),
                               "SURF 5 0 1 0 0 0\n0\n1\nred_green.tga\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n1\n1 2 3 5\n"
                               "0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n"));
    ASSERT_TRUE(WriteFileBytes(dir_.File("quad.grp"), "GROU 1 0 1 0 0 0\n0\n1\n0 0 0\nbrow\n1\n2\n"));
    ASSERT_TRUE(WriteFileBytes(dir_.File("two_splines.grp"), "GROU 1 0 1 0 0 0\n0\n1\n0 0 0\nas saved\n0\n"));
    Segment root, quad;
    root.name = dir_.File("two_splines.seg");
    quad.name = dir_.File("quad.seg");
    root.firstChild = &quad;
    Figure figure;
    figure.rootSegment = &root;
    root.owner = quad.owner = &figure;
    // Posed: both models read, nothing beside them.
    ASSERT_EQ(1, UpdateSegmentBounds(&root));
    ASSERT_NE(nullptr, quad.record);
    ASSERT_EQ(nullptr, quad.surfaceMap);
    ASSERT_EQ(nullptr, quad.colorMap);
    ASSERT_EQ(nullptr, quad.groups);
    // The root's groups edited since (a Muscle window read them): they are the root's own.
    const float value[3] = {0, 0, 0};
    ASSERT_EQ(1, NewGroupRecord({}, "edited", &root.groups, value));
    root.flags |= SEG_GROUPS_CHANGED;

    auto chosen = [](int id) {
        HWND list = GetDlgItem(GetTopBar(), id);
        char text[128] = {};
        const LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
        if (at >= 0) SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
        return std::string(text);
    };
    ASSERT_EQ(0, CreateSculptureWindow(&root));
    auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, root.groups);
    EXPECT_EQ("edited", root.groups->name);
    EXPECT_EQ(nullptr, root.groups->next);

    // Quad chosen in the segment list (the Info panel opened, unless an earlier window left it open).
    if (!GetPanelWindow(kInfoPanel)) Command(w, kCmdInfoPanel);
    HWND list = GetDlgItem(GetPanelWindow(kInfoPanel), kSculptSegmentList);
    ASSERT_NE(nullptr, list);
    SendMessageA(list, CB_SETCURSEL, 1, 0);
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(kSculptSegmentList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    Pump();
    ASSERT_EQ(&quad, w->Document());
    ASSERT_NE(nullptr, quad.surfaceMap);
    ASSERT_NE(nullptr, quad.colorMap);
    ASSERT_NE(nullptr, quad.groups);
    EXPECT_EQ("brow", quad.groups->name);
    w->FillTopBar();
    EXPECT_EQ("red_green", chosen(kSculptDecalList));
    EXPECT_EQ("white", chosen(kSculptMaterialList));
    ASSERT_EQ(1, FindSegmentPatches(&quad, 1));
    ASSERT_EQ(1, quad.patchCount);
    EXPECT_NE(nullptr, quad.patches[0].mapItems);
    EXPECT_NE(nullptr, quad.patches[0].colorNode);

    // Saved as copy: the decal, the colour and the group go with it.
    seam.boxes.clear();
    seam.promptAnswers.push_back("copy");
    Command(w, kCmdSaveSegmentAs);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ASSERT_EQ(dir_.File("copy.seg"), quad.name);
    const std::string sur = ReadFileBytes(dir_.File("copy.sur"));
    EXPECT_EQ(0u, sur.find("SURF 5 0 1 0 0 0\n0\n1\nred_green.tga\n")) << sur;
    EXPECT_NE(std::string::npos, sur.find("\n1\n1 2 3 5\n")) << sur;
    EXPECT_NE(std::string::npos, ReadFileBytes(dir_.File("copy.col")).find("\nwhite\n1 1 1\n1 2 3 5\n"));
    EXPECT_NE(std::string::npos, ReadFileBytes(dir_.File("copy.grp")).find("\nbrow\n1\n2\n"));
    // The figure keeps its segments: nothing of them goes with the window.
    root.flags = quad.flags = 0;
    DestroyAllRegistered();
    Pump();
    FreeGroupList(&root.groups);
}

TEST_F(SculptureWindowTest, ToolModesShowTheirHintAndCursor) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    const struct {
        int command;
        int mode;
        const char* hint;
    } cases[] = {
        {kCmdToolAdd, kToolTemporaryAdd, "L-Click to Add a Control Point."},
        {kCmdToolGroup, kToolGroup, "(L) Group Points, (R) Add to Group, (Ctrl-L) Remove from Group."},
        {kCmdToolMove, kToolMove, "L-Click and drag to pan around the window, Ctrl+L-Click to move Template."},
        {kCmdToolTurn, kToolTurn, "L-Click and drag to Rotate the view."},
        {kCmdToolZoom, kToolZoom, "L-Click and drag to Zoom, R-Click and drag for area, Ctrl+L-Click to zoom Template."},
    };
    for (const auto& c : cases) {
        Command(w, c.command);
        EXPECT_EQ(c.mode, GetToolMode()) << c.command;
        std::string hint;
        w->GetToolHint(&hint);
        EXPECT_EQ(c.hint, hint) << c.command;
        // The mode's own cursor, from the program's cursor resources.
        EXPECT_NE(nullptr, w->GetCursor()) << c.command;
        Command(w, kCmdToolEdit);
        EXPECT_EQ(nullptr, w->GetCursor()) << c.command;  // the arrow again
        w->GetToolHint(&hint);
        EXPECT_EQ("Edit Mode.", hint);
    }
    // A mode the window has no hint for shows a blank, never a missing-text line.
    SetToolMode(4);
    std::string hint;
    w->GetToolHint(&hint);
    EXPECT_EQ(" ", hint);
    SetToolMode(kToolEdit);
}

TEST_F(SculptureWindowTest, ImportOffersEveryModelFormatUnderItsOwnTitle) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    std::vector<std::string> types;
    const std::vector<std::string> seen = RunWithDialogs([&] { Command(w, kCmdImportSegment); },
                                                         [&](HWND dialog, const std::string&) {
                                                             HWND list = GetDlgItem(dialog, 1136);
                                                             const int n = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
                                                             for (int i = 0; i < n; ++i) {
                                                                 char text[128] = {};
                                                                 SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                                                                 types.push_back(text);
                                                             }
                                                             ClickDialogButton(dialog, IDCANCEL);
                                                         });
    EXPECT_EQ(std::vector<std::string>{"Import Model"}, seen);
    EXPECT_EQ((std::vector<std::string>{"Segment File (seg)", "DXF File (dxf)", "QTM File (qtm)", "OBJ File (obj)",
                                        "All Files (*.*)"}),
              types);
    EXPECT_EQ(5u, Positions(*w->Document()->ModelSplines()).size());  // cancelled: the model as it was
}

TEST_F(SculptureWindowTest, GridLinesAndSnappedNewPoints) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    GetSculptureSettings().gridSpacing = 20;
    // Column of the grid line at x = 100 (no model there), and a row away from the model.
    auto gridPixel = [&] {
        w->Redraw(0);
        const POINT p = FrontPixel(w, 100, 0);
        return w->Frame().GetFrameBufferPixel(p.x, w->View().top + 1);
    };
    w->View().panX = -20;
    w->View().scale = 0.26f;     // 5.2 pixels a spacing: drawn
    EXPECT_EQ(0u, gridPixel());  // the grid is off
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_SHIFT, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, '3', 0);
    SendMessageA(w->Handle(), WM_KEYUP, VK_SHIFT, 0);
    EXPECT_EQ(0x808080u, gridPixel());
    w->View().scale = 0.25f;  // 5.0 pixels: too fine
    EXPECT_EQ(0u, gridPixel());
    w->View().scale = 1.0f;
    EXPECT_EQ(0x808080u, gridPixel());

    // With snapping on, a new point lands on the grid.
    GetSculptureSettings().flags |= 0x02;
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Command(w, kCmdDeselectAll);
    SendMessageA(w->Handle(), WM_KEYDOWN, 'A', 0);
    Click(w, 57, 33);
    ControlPoint* added = CurrentPointOf(w->Document());
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(60.0f, added->Position().x);
    EXPECT_EQ(40.0f, added->Position().y);
}

TEST_F(SculptureWindowTest, SavedStateBringsTheWindowBackWhereItStood) {
    // A segment that outlives its windows, as a figure's does.
    Segment segment;
    segment.name = dir_.File("two_splines.seg");
    ASSERT_TRUE(WriteFileBytes(segment.name, ReadFileBytes(std::string(KX_TEST_DATA) + "/two_splines.seg")));
    ASSERT_EQ(0, CreateSculptureWindow(&segment));
    auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    MoveWindow(w->Handle(), 10, 20, 300, 240, TRUE);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD5, 0);  // Top
    w->View().scale = 2.5f;
    w->View().panX = -7.5f;
    const std::string path = dir_.File("state.txt");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    w->WriteWindowState(f);
    std::fclose(f);
    const SculptViewState saved = w->ViewState();
    DestroyMdiChild(w->Handle());
    Pump();
    ASSERT_EQ(nullptr, FindWindowOfKind(kKindSculpture));

    f = std::fopen(path.c_str(), "rb");
    char kind[16];
    ASSERT_TRUE(std::fgets(kind, sizeof kind, f));
    EXPECT_STREQ("5\n", kind);
    SculptureWindow* back = RestoreSculptViewState(
        f, [&](int figure, int index) { return figure == -1 && index == 0 ? &segment : nullptr; });
    std::fclose(f);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(4, back->View().viewNumber);
    EXPECT_EQ(2.5f, back->View().scale);
    EXPECT_EQ(-7.5f, back->View().panX);
    const SculptViewState now = back->ViewState();
    for (int i = 6; i < 10; ++i) EXPECT_EQ(saved.placement[i], now.placement[i]) << i;
    char caption[128] = {};
    GetWindowTextA(back->Handle(), caption, sizeof caption);
    EXPECT_STREQ("SCULPTURE: [Top] two_splines", caption);
    DestroyMdiChild(back->Handle());
    Pump();

    // A segment that is no longer there opens nothing.
    f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(std::fgets(kind, sizeof kind, f));
    EXPECT_EQ(nullptr, RestoreSculptViewState(f, [](int, int) { return nullptr; }));
    std::fclose(f);
    EXPECT_EQ(nullptr, FindWindowOfKind(kKindSculpture));
}

TEST_F(SculptureWindowTest, ABadSegmentFileShowsItsMessageAndLeavesNoWindow) {
    int before = 0;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) ++before;
    RecordingSeam seam;
    EXPECT_EQ(nullptr, Open("truncated.seg"));
    EXPECT_EQ(std::vector<int>({43}), seam.BoxIds());
    EXPECT_EQ(nullptr, FindWindowOfKind(kKindSculpture));
    int after = 0;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) ++after;
    EXPECT_EQ(before, after);
}

// A 200 x 200 lattice reads under the default memory limit but its working copy does not
// fit: Open Segment says it needs more memory than Max. Memory Used allows and opens no
// window. With the limit raised the window opens on it.
// The memory limit put back as it was when the test ends.
struct MemoryLimitKept {
    long long saved = GetMemoryLimit();
    ~MemoryLimitKept() { SetMemoryLimit(saved); }
};

TEST_F(SculptureWindowTest, ALatticeOverTheMemoryLimitSaysSoAndOpensWithTheLimitRaised) {
    MemoryLimitKept limit;
    path_ = dir_.File("lattice.seg");
    {
        SetMemoryLimit(1LL << 40);
        ModelBuilder b;
        ModelBuilder::Lattice(b, 200);
        Segment lattice;
        lattice.SetModelRecord(NewEmptyModelRecord());
        *lattice.ModelSplines() = b.Release();
        ASSERT_EQ(1, WriteModelFile(&lattice, path_, *lattice.ModelSplines()));
    }
    SetMemoryLimit(kDefaultMemoryLimit);
    {
        RecordingSeam seam;
        EXPECT_FALSE(OpenSegmentWindow(path_));
        EXPECT_EQ(std::vector<int>({kMsgSegmentNeedsMemory}), seam.BoxIds());
        ASSERT_FALSE(seam.boxes.empty());
        EXPECT_NE(std::string::npos, seam.boxes[0].text.find("Max. Memory Used"));
        EXPECT_EQ(nullptr, FindWindowOfKind(kKindSculpture));
    }
    SetMemoryLimit(256LL << 20);
    RecordingSeam seam;
    ASSERT_TRUE(OpenSegmentWindow(path_));
    EXPECT_TRUE(seam.boxes.empty());
    auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(80000u, Positions(w->Document()->workingSplines).size());
}

TEST_F(SculptureWindowTest, ClosingAChangedWindowAsksAndAFailedSaveKeepsItOpen) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    HWND hwnd = w->Handle();
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 0, 60), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 10, 60), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 10, 60), 0);
    ASSERT_TRUE(w->Document()->flags & SEG_MODEL_CHANGED);
    // A folder stands where the file would go: the save fails.
    w->Document()->name = dir_.File("blocked.seg");
    ASSERT_TRUE(CreateDirectoryA(w->Document()->name.c_str(), nullptr));
    {
        RecordingSeam seam;
        seam.boxAnswers = {1};  // Yes, save
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        // The question, then the failed save's own message.
        ASSERT_EQ(2u, seam.boxes.size());
        EXPECT_NE(std::string::npos, seam.boxes[0].text.find("[blocked]")) << seam.boxes[0].text;
        EXPECT_EQ(44, seam.boxes[1].textId);
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_EQ(w, FindWindowOfKind(kKindSculpture));
    }
    {
        RecordingSeam seam;
        seam.boxAnswers = {-1};  // Cancel
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(hwnd));
    }
    {
        // Closing everything at once (exit, another choreography) asks the same question.
        RecordingSeam seam;
        seam.boxAnswers = {-1};
        SetCloseQueryHook(SculptureWindowsMayClose);
        EXPECT_FALSE(DocumentsMayClose());
        SetCloseQueryHook(nullptr);
        EXPECT_EQ(1u, seam.boxes.size());
        EXPECT_TRUE(w->Document()->flags & SEG_MODEL_CHANGED);
    }
    RecordingSeam seam;
    seam.boxAnswers = {0};  // No: discard
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, FindWindowOfKind(kKindSculpture));
}

TEST_F(SculptureWindowTest, TwoWindowsShareTheSegmentAndTheFrameOpensANewOne) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Command(w, kCmdNewSculptWindow);
    EXPECT_EQ(2, CountSculptureWindows(w->Document()));
    // Selecting in one shows green in the other.
    Command(w, kCmdSelectAll);
    SculptureWindow* other = nullptr;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window != w && n->window->Kind() == kKindSculpture)
            other = static_cast<SculptureWindow*>(n->window);
    ASSERT_NE(nullptr, other);
    other->Redraw(0);
    const POINT p = FrontPixel(other, 40, 30);
    EXPECT_EQ(0x00FF00u, other->Frame().GetFrameBufferPixel(p.x - 1, p.y - 1));
    // Closing one window does not ask: the other still shows the segment.
    w->Document()->flags |= SEG_MODEL_CHANGED;
    RecordingSeam seam;
    SendMessageA(other->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(1, CountSculptureWindows(w->Document()));

    // The frame's New Segment command reaches the Sculpture window through the hook.
    SetFrameCommandHook(RunSculptureFrameCommand);
    EXPECT_TRUE(RunFrameCommand(kCmdNewSegment));
    SetFrameCommandHook(nullptr);
    int windows = 0;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) windows += n->window->Kind() == kKindSculpture;
    EXPECT_EQ(2, windows);
    // A model of one point fits the view at a finite zoom.
    SculptureWindow* fresh = static_cast<SculptureWindow*>(GetActiveChildWindow());
    ASSERT_NE(nullptr, fresh);
    ASSERT_NE(w, fresh);
    SendMessageA(fresh->Handle(), WM_KEYDOWN, 'A', 0);
    Click(fresh, 3, 4);
    fresh->ZoomToFit();
    EXPECT_TRUE(std::isfinite(fresh->View().scale));
    EXPECT_GT(fresh->View().scale, 0.0f);
}

// The Sculpture windows of the segment, oldest first.
std::vector<SculptureWindow*> SculptWindows() {
    std::vector<SculptureWindow*> out;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindSculpture) out.push_back(static_cast<SculptureWindow*>(n->window));
    return out;
}

RECT NormalRect(HWND hwnd) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(hwnd, &wp);
    return wp.rcNormalPosition;
}

void CtrlKey(HWND hwnd, int key) {
    SendMessageA(hwnd, WM_KEYDOWN, VK_CONTROL, 0);
    SendMessageA(hwnd, WM_KEYDOWN, key, 0);
    SendMessageA(hwnd, WM_KEYUP, VK_CONTROL, 0);
    Pump();
}

TEST_F(SculptureWindowTest, ASnapshotTakenInTheDialogComesBackWithCtrl1) {
    ASSERT_EQ(0, OpenDirectionWindow(""));
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    Command(w, kCmdNewSculptWindow);
    ASSERT_EQ(2u, SculptWindows().size());
    SculptureWindow* top = SculptWindows()[1];
    SendMessageA(top->Handle(), WM_KEYDOWN, VK_NUMPAD5, 0);
    SetWindowPos(w->Handle(), nullptr, 10, 20, 300, 200, SWP_NOZORDER);
    SetWindowPos(top->Handle(), nullptr, 320, 30, 260, 180, SWP_NOZORDER);
    const RECT frontRect = NormalRect(w->Handle()), topRect = NormalRect(top->Handle());
    const ViewGeometry frontView = w->View(), topView = top->View();

    // Snap Shot... (Ctrl+H), Add, named through the text request.
    RecordingSeam seam;
    seam.promptAnswers = {"two views"};
    std::vector<std::string> listed;
    const std::vector<std::string> seen = RunWithDialogs(
        [&] { CtrlKey(top->Handle(), 'H'); },
        [&](HWND dialog, const std::string&) {
            SendMessageA(dialog, WM_COMMAND, IDC_SNAPSHOT_ADD, 0);
            char text[64] = {};
            SendDlgItemMessageA(dialog, IDC_SNAPSHOT_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
            listed.push_back(text);
            ClickDialogButton(dialog, IDOK);
        });
    EXPECT_EQ(std::vector<std::string>{"Snapshot"}, seen);
    ASSERT_EQ(1u, seam.prompts.size());
    EXPECT_EQ("SnapShot Name:", seam.prompts[0].prompt);
    EXPECT_EQ(std::vector<std::string>{"two views\tCtrl+1"}, listed);
    ASSERT_EQ(1u, SnapShotList().size());
    EXPECT_EQ(3u, SnapShotList()[0].records.size());  // the Direction window and the two views
    EXPECT_EQ("x", SnapShotListText("x", 10));       // the tenth has no key

    // Both Sculpture windows closed, Ctrl+1 in the Direction window brings them back.
    Command(top, kCmdCloseSculptWindow);
    Command(w, kCmdCloseSculptWindow);
    ASSERT_TRUE(SculptWindows().empty());
    Window* direction = FindDirectionWindow();
    ASSERT_NE(nullptr, direction);
    CtrlKey(direction->Handle(), '1');
    const std::vector<SculptureWindow*> back = SculptWindows();
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(path_, back[0]->Document()->name);
    EXPECT_EQ(back[0]->Document(), back[1]->Document());
    EXPECT_EQ(0, back[0]->ViewNumber());
    EXPECT_EQ(4, back[1]->ViewNumber());
    char caption[128] = {};
    GetWindowTextA(back[1]->Handle(), caption, sizeof caption);
    EXPECT_STREQ("SCULPTURE: [Top] two_splines", caption);
    const RECT a = NormalRect(back[0]->Handle()), b = NormalRect(back[1]->Handle());
    EXPECT_EQ(frontRect.left, a.left);
    EXPECT_EQ(frontRect.bottom, a.bottom);
    EXPECT_EQ(topRect.left, b.left);
    EXPECT_EQ(topRect.right, b.right);
    // Each view sees the model as it did.
    for (const auto& [was, now] : {std::pair<ViewGeometry, ViewGeometry>{frontView, back[0]->View()},
                                   std::pair<ViewGeometry, ViewGeometry>{topView, back[1]->View()}}) {
        EXPECT_EQ(was.left, now.left);
        EXPECT_EQ(was.top, now.top);
        EXPECT_EQ(was.right, now.right);
        EXPECT_EQ(was.bottom, now.bottom);
        EXPECT_EQ(was.centerY, now.centerY);
        EXPECT_EQ(was.panX, now.panX);
        EXPECT_EQ(was.panY, now.panY);
        EXPECT_EQ(was.scale, now.scale);
    }
    ASSERT_NE(nullptr, FindDirectionWindow());  // the program keeps its Direction window
    EXPECT_TRUE(seam.boxes.empty());

    // Ctrl+4 with one snapshot does nothing.
    EXPECT_EQ(0, RecallSnapShotByKey(3));
}

TEST_F(SculptureWindowTest, ARecallKeepsTheEditsOfTheSegmentsItShowsAndAsksForTheOthers) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(1, AddSnapShot("one"));
    Segment* kept = w->Document();
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 0, 60), MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 10, 60), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 10, 60), 0);
    const std::vector<Vec3> moved = Positions(*kept->ModelSplines());
    // A second, changed segment that the snapshot does not show is offered for saving.
    Command(w, kCmdNewSegment);
    SculptureWindow* fresh = SculptWindows().back();
    ASSERT_NE(kept, fresh->Document());
    fresh->Document()->flags |= SEG_MODEL_CHANGED;
    {
        RecordingSeam seam;
        seam.boxAnswers = {-1};  // Cancel: nothing closes
        EXPECT_EQ(0, RecallSnapShot(SnapShotList()[0]));
        EXPECT_EQ(1u, seam.boxes.size());
        EXPECT_EQ(2u, SculptWindows().size());
    }
    {
        RecordingSeam seam;
        seam.boxAnswers = {0};  // No: let it go
        EXPECT_EQ(1, RecallSnapShot(SnapShotList()[0]));
        EXPECT_EQ(1u, seam.boxes.size());
    }
    const std::vector<SculptureWindow*> now = SculptWindows();
    ASSERT_EQ(1u, now.size());
    // The same segment, edits and undo history included.
    EXPECT_EQ(kept, now[0]->Document());
    ExpectSame(moved, Positions(*kept->ModelSplines()));
    EXPECT_TRUE(kept->flags & SEG_MODEL_CHANGED);
    EXPECT_EQ(1, now[0]->GetUndoStack()->Count());

    // A snapshot whose file is gone cannot come back: it says so.
    kept->flags = 0;
    Command(now[0], kCmdCloseSculptWindow);
    ASSERT_TRUE(DeleteFileA(path_.c_str()));
    RecordingSeam seam;
    EXPECT_EQ(0, RecallSnapShot(SnapShotList()[0]));
    ASSERT_FALSE(seam.boxes.empty());
    EXPECT_EQ(512, seam.boxes.back().textId);
    EXPECT_EQ(7, seam.boxes.back().kind);
}

}  // namespace

namespace {

// A snapshot knows its segment by the file it was read from; the same file opened since by
// another spelling of its name (another case, as the file system takes it) is that segment:
// the recall keeps it open with its edits, asking nothing, rather than read a second copy.
TEST_F(SculptureWindowTest, ARecallKnowsItsSegmentUnderAnotherSpellingOfItsFile) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(1, AddSnapShot("one"));
    Command(w, kCmdCloseSculptWindow);
    ASSERT_TRUE(SculptWindows().empty());
    std::string other = path_;
    for (std::size_t i = other.size() - std::string("two_splines.seg").size(); i < other.size(); ++i)
        other[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(other[i])));
    ASSERT_TRUE(OpenSegmentWindow(other));
    SculptureWindow* again = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, again);
    Segment* kept = again->Document();
    Mouse(again, WM_LBUTTONDOWN, FrontPixel(again, 0, 60), MK_LBUTTON);
    Mouse(again, WM_MOUSEMOVE, FrontPixel(again, 10, 60), MK_LBUTTON);
    Mouse(again, WM_LBUTTONUP, FrontPixel(again, 10, 60), 0);
    ASSERT_TRUE(kept->flags & SEG_MODEL_CHANGED);
    const std::vector<Vec3> moved = Positions(*kept->ModelSplines());
    RecordingSeam seam;
    EXPECT_EQ(1, RecallSnapShot(SnapShotList()[0]));
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    const std::vector<SculptureWindow*> now = SculptWindows();
    ASSERT_EQ(1u, now.size());
    EXPECT_EQ(kept, now[0]->Document());
    ExpectSame(moved, Positions(*kept->ModelSplines()));
}

TEST_F(SculptureWindowTest, GuideMarkersDroppedFromTheRulersAreSavedWithTheSegment) {
    SetShowMarkers(true);
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    w->OnSize();  // the view inside the ruler strips
    const ViewGeometry& v = w->View();
    ASSERT_EQ(kRulerStrip, v.left);
    GuideMarker** list = w->GetMarkerList(0);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(nullptr, *list);

    // Pressed in the top ruler, dragged along it and let go: a vertical guide where the
    // button came up, and the segment has a change to save.
    w->Document()->flags = 0;
    Drag(w, POINT{40, 2}, POINT{60, 3});
    ASSERT_EQ(1, CountMarkers(*list));
    GuideMarker* vertical = *list;
    EXPECT_EQ(0, vertical->flags);
    EXPECT_EQ(60, MarkerScreenPosition(v, *vertical));
    EXPECT_FLOAT_EQ((60 - v.centerX) / v.scale - v.panX, vertical->position);
    EXPECT_NE(0, w->Document()->flags & SEG_MODEL_CHANGED);
    EXPECT_EQ(nullptr, GetActiveMarker());

    // The left ruler gives horizontal guides; a right click on a tick takes one away.
    Mouse(w, WM_LBUTTONDOWN, POINT{2, 70}, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, POINT{2, 70}, 0);
    Mouse(w, WM_LBUTTONDOWN, POINT{1, 90}, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, POINT{1, 90}, 0);
    ASSERT_EQ(3, CountMarkers(*list));
    Mouse(w, WM_RBUTTONDOWN, POINT{2, 91}, MK_RBUTTON);
    Mouse(w, WM_RBUTTONUP, POINT{2, 91}, 0);
    ASSERT_EQ(2, CountMarkers(*list));
    const float horizontalAt = (v.centerY - 70) / (v.scale * v.aspect) - v.panY;
    const float verticalAt = vertical->position;

    // Other views keep lists of their own.
    EXPECT_EQ(nullptr, *w->GetMarkerList(1));
    EXPECT_EQ(nullptr, w->GetMarkerList(6));

    // Saved, closed and opened again: the guides come back from the segment file.
    Command(w, kCmdSaveSegment);
    EXPECT_EQ(0, w->Document()->flags & SEG_MODEL_CHANGED);
    DestroyAllRegistered();
    Pump();
    ASSERT_TRUE(OpenSegmentWindow(path_));
    w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    list = w->GetMarkerList(0);
    ASSERT_EQ(2, CountMarkers(*list));
    int horizontal = 0, verticalCount = 0;
    for (GuideMarker* m = *list; m; m = m->next) {
        if (m->flags & kMarkerHorizontal) {
            ++horizontal;
            EXPECT_NEAR(horizontalAt, m->position, 1e-3);  // stored with "%g"
        } else {
            ++verticalCount;
            EXPECT_NEAR(verticalAt, m->position, 1e-3);
        }
    }
    EXPECT_EQ(1, horizontal);
    EXPECT_EQ(1, verticalCount);

    // With markers hidden a press in the strip is an ordinary click.
    SetShowMarkers(false);
    Mouse(w, WM_LBUTTONDOWN, POINT{40, 2}, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, POINT{40, 2}, 0);
    EXPECT_EQ(2, CountMarkers(*list));
    SetShowMarkers(true);
}

}  // namespace

namespace {

std::string ListLine(HWND dialog, int line) {
    char text[256] = {};
    SendDlgItemMessageA(dialog, IDC_TS_LIST, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(SculptureWindowTest, TemplatePictureShownBehindTheViewAndSavedWithTheSegment) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    SetSettingsDialogWindow(w);
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "DlgTemplateSettings", nullptr,
                                     TemplateSettingsDlgProc, 0);
    ASSERT_NE(nullptr, dialog);
    // Six views, none with a template yet, the current one (Front) chosen.
    EXPECT_EQ(6, SendDlgItemMessageA(dialog, IDC_TS_LIST, LB_GETCOUNT, 0, 0));
    EXPECT_EQ("Front\tNO TEMPLATE", ListLine(dialog, 0));
    EXPECT_EQ("Bottom\tNO TEMPLATE", ListLine(dialog, 5));
    EXPECT_EQ(0, SendDlgItemMessageA(dialog, IDC_TS_LIST, LB_GETCURSEL, 0, 0));

    // A picture of 8 x 4 pixels, red on the left and green on the right.
    const std::string picture = dir_.File("red_green.tga");
    ASSERT_TRUE(WriteFileBytes(picture, ReadFileBytes(std::string(KX_TEST_DATA) + "/red_green.tga")));
    EXPECT_EQ(1, TakeTemplateFile(dialog, picture));
    EXPECT_EQ("Front\tred_green.tga", ListLine(dialog, 0));
    const Rotoscope* t = w->GetRotoscope();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(picture, t->picture);
    EXPECT_EQ(1.0f, t->scale);
    EXPECT_EQ(1, t->frames[2]);  // one frame
    // A file that is no picture, or no file at all, says so and leaves the view without a
    // template; the Front view keeps its picture.
    ASSERT_TRUE(WriteFileBytes(dir_.File("notes.txt"), "no picture"));
    SendDlgItemMessageA(dialog, IDC_TS_LIST, LB_SETCURSEL, 1, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_TS_LIST, LBN_SELCHANGE), 0);
    EXPECT_EQ(1, w->ViewNumber());
    const struct {
        const char* file;
        int message;
    } unreadable[] = {{"notes.txt", 236}, {"gone.tga", 230}};
    for (const auto& c : unreadable) {
        RecordingSeam seam;
        EXPECT_EQ(0, TakeTemplateFile(dialog, dir_.File(c.file))) << c.file;
        EXPECT_EQ(std::vector<int>{c.message}, seam.BoxIds()) << c.file;
        EXPECT_EQ("Back\tNO TEMPLATE", ListLine(dialog, 1)) << c.file;
        EXPECT_EQ("Front\tred_green.tga", ListLine(dialog, 0)) << c.file;
    }
    // Close puts back the view the window showed.
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(0, w->ViewNumber());
    DestroyWindow(dialog);

    // Drawn behind the model at the view's zoom, its centre on the model's origin (the
    // template has no offsets of its own): each picture pixel covers `scale` window pixels.
    w->Redraw(0);
    const ViewGeometry& v = w->View();
    const POINT origin = FrontPixel(w, 0, 0);
    const int halfWidth = static_cast<int>(8 * v.scale) / 2;
    auto pixel = [&](int x) { return w->Frame().GetFrameBufferPixel(x, origin.y) & 0xFFFFFFu; };
    EXPECT_EQ(0x0000FFu, pixel(origin.x - halfWidth / 2));  // red, left half
    EXPECT_EQ(0x00FF00u, pixel(origin.x + halfWidth / 2));  // green, right half
    EXPECT_EQ(0u, pixel(origin.x - halfWidth - 3));          // beside the picture
    EXPECT_EQ(0u, pixel(origin.x + halfWidth + 3));

    // The template goes with the segment's file (Template List marks the segment changed)
    // and comes back with it.
    w->SetModified(1);
    Command(w, kCmdSaveSegment);
    DestroyAllRegistered();
    Pump();
    ASSERT_TRUE(OpenSegmentWindow(path_));
    w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->GetRotoscope());
    EXPECT_EQ(picture, w->GetRotoscope()->picture);
    SetSettingsDialogWindow(nullptr);
}

TEST_F(SculptureWindowTest, ViewSettingsShowTheViewAndTypedAnglesTurnTheBirdsEyeView) {
    SculptureWindow* w = Open("two_splines.seg");
    ASSERT_NE(nullptr, w);
    w->View().scale = 1.5f;
    SetSettingsDialogWindow(w);
    HWND dialog =
        CreateDialogParamA(GetModuleHandleA(nullptr), "DlgViewSettings", nullptr, ViewSettingsDlgProc, 0);
    ASSERT_NE(nullptr, dialog);
    char text[64] = {};
    GetDlgItemTextA(dialog, IDC_VS_ZOOM, text, sizeof text);
    EXPECT_STREQ("150.00", text);
    // Offsets and zoom alone keep the view point.
    SetDlgItemTextA(dialog, IDC_VS_X, "3");
    SetDlgItemTextA(dialog, IDC_VS_Y, "-2");
    SetDlgItemTextA(dialog, IDC_VS_ZOOM, "0");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(0, w->ViewNumber());
    EXPECT_EQ(3.0f, w->View().panX);
    EXPECT_EQ(-2.0f, w->View().panY);
    EXPECT_EQ(0.001f, w->View().scale);  // a zoom of 0 is the smallest one
    DestroyWindow(dialog);

    // Typed angles turn the bird's eye view; each is kept within -180..180.
    dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "DlgViewSettings", nullptr, ViewSettingsDlgProc, 0);
    SetDlgItemTextA(dialog, IDC_VS_ROLL, "270");
    SetDlgItemTextA(dialog, IDC_VS_TILT, "30");
    SetDlgItemTextA(dialog, IDC_VS_ZOOM, "200");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(6, w->ViewNumber());
    EXPECT_EQ(Vec3(180, 30, 0), w->GetViewAngles());
    EXPECT_EQ(2.0f, w->View().scale);
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_NE(nullptr, std::strstr(caption, "[Bird's Eye]")) << caption;
    DestroyWindow(dialog);
    SetSettingsDialogWindow(nullptr);
}

// The shaded view: quick lock draws the dome's four patches shaded into the frame buffer
// where the view puts them (grey, lighter where they face the light), the Preview tool's
// click draws the same, Escape brings the lines back, and Ctrl with Q turns quick lock off.
class ShadedSculptureTest : public SculptureWindowTest {
protected:
    void SetUp() override {
        SculptureWindowTest::SetUp();
        InstallSplineShading();
        savedFlags_ = QuickRenderFlags;
        QuickRenderFlags = kFastPreview;
    }
    void TearDown() override {
        SetSplineRenderHook(nullptr);
        QuickRenderFlags = savedFlags_;
        SetInputStateWord(0);
        SculptureWindowTest::TearDown();
    }
    static std::uint32_t Grey(SculptureWindow* w, POINT p) { return w->Frame().GetFrameBufferPixel(p.x, p.y); }
    std::uint32_t savedFlags_ = 0;
};

TEST_F(ShadedSculptureTest, QuickLockAndThePreviewToolDrawThePatchesShaded) {
    SculptureWindow* w = Open("dome.seg");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(1, w->Redraw(0));
    const POINT middle = FrontPixel(w, 30, 30), nearCorner = FrontPixel(w, 4, 4);
    const POINT outside = FrontPixel(w, -10, 30), corner = FrontPixel(w, 0, 0);
    // Lines: the middle of a patch is black.
    EXPECT_EQ(0u, Grey(w, FrontPixel(w, 15, 15)));

    QuickRenderFlags |= kQuickLock;
    ASSERT_EQ(1, w->Redraw(0));
    EXPECT_TRUE(IsShadedGrey(Grey(w, middle))) << std::hex << Grey(w, middle);
    EXPECT_TRUE(IsShadedGrey(Grey(w, FrontPixel(w, 15, 15))));
    EXPECT_TRUE(IsShadedGrey(Grey(w, nearCorner)));
    // The light comes from the eye: the top of the dome faces it, its sides lean away.
    EXPECT_GT(Grey(w, middle) & 0xFF, (Grey(w, nearCorner) & 0xFF) + 5);
    EXPECT_EQ(0u, Grey(w, outside));
    // No point boxes over the shaded picture.
    EXPECT_NE(0x0000FFu, Grey(w, POINT{corner.x + 1, corner.y - 1}));

    // Ctrl+Q turns quick lock off again: the lines come back.
    SetInputStateWord(kInputCtrl);
    Command(w, kCmdToolQuick);
    SetInputStateWord(0);
    EXPECT_FALSE(QuickRenderFlags & kQuickLock);
    EXPECT_EQ(0u, Grey(w, FrontPixel(w, 15, 15)));

    // The Preview tool: Q, then a left click draws the whole view shaded.
    Command(w, kCmdToolQuick);
    EXPECT_EQ(20, GetToolMode());
    std::string hint;
    w->GetToolHint(&hint);
    EXPECT_EQ("L-Click to Preview entire window, R-Click and drag for area.", hint);
    Click(w, 30, 30);
    EXPECT_TRUE(IsShadedGrey(Grey(w, middle)));
    // A paint keeps the preview while the tool owns the view.
    InvalidateRect(w->Handle(), nullptr, FALSE);
    UpdateWindow(w->Handle());
    EXPECT_TRUE(IsShadedGrey(Grey(w, middle)));
    // Escape: Edit mode and the lines.
    Command(w, kCmdToolEdit);
    EXPECT_EQ(kToolEdit, GetToolMode());
    EXPECT_EQ(0u, Grey(w, FrontPixel(w, 15, 15)));
}

// The material preview: the Material window's Preview button arms it, and a right drag's
// band in the view runs it there. While it runs the band is ray traced in the patch's colour,
// the frame, the view and the panels are disabled, the Picker is grayed and the cursor is the
// arrow; each colour typed into the window traces the band again in that colour (the white
// patch's light times the colour) and draws nothing outside it; Escape ends it, and every
// window is enabled again, the Picker too, the button up and the quick-render settings as
// they were. Pressed again, the button ends a preview that a click started.
TEST_F(ShadedSculptureTest, MaterialPreviewTracesTheBandAgainInEachEditedColour) {
    // The colour map gives the one patch a plain white colour.
    WriteFileBytes(dir_.File("quad.col"), ReadFileBytes(std::string(KX_TEST_DATA) + "/quad_white.col"));
    SculptureWindow* w = Open("quad.seg");
    ASSERT_NE(nullptr, w);
    SetToolMode(TOOL_MATERIAL_PICKER);
    Click(w, 20, 15);
    MaterialWindow* panel = GetMaterialPanelObject();
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(panel->CurrentRow()->GetRowKind(), kRowPatchColor);
    const HWND hwnd = panel->Handle();
    // Escape and the window's edits reach the preview through the program's own queue poll.
    InstallWin32AbortPolling(GetMaterialPanelHwnd, nullptr);
    RecordingSeam seam;
    auto pressPreview = [&] {
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAT_PREVIEW, BN_CLICKED),
                     reinterpret_cast<LPARAM>(FindDlgControl(hwnd, IDC_MAT_PREVIEW)));
    };
    pressPreview();
    EXPECT_EQ(20, GetToolMode());
    EXPECT_EQ(1, GetDlgButtonCheck(hwnd, IDC_MAT_PREVIEW));
    EXPECT_TRUE(IsMaterialPreviewArmed());
    EXPECT_FALSE(IsMaterialPreviewRunning());

    // A colour typed into the R, G and B boxes: each box hands its value over when it loses
    // the focus (the window's own edit controls post the change, taken here as the window
    // takes it).
    auto type = [&](int id, int value) {
        HWND edit = FindDlgControl(hwnd, id);
        SetFocus(edit);
        SendMessageA(edit, WM_KEYDOWN, VK_END, 0);
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::to_string(value).c_str()));
        SetFocus(hwnd);
        MSG m;
        while (PeekMessageA(&m, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageA(&m);
    };
    struct Colour {
        int red, green, blue;
    };
    const Colour colours[] = {{200, 100, 50}, {40, 120, 255}};
    auto typeColour = [&](const Colour& c) {
        type(IDC_MAT_RED, c.red);
        type(IDC_MAT_GREEN, c.green);
        type(IDC_MAT_BLUE, c.blue);
    };
    const POINT from = FrontPixel(w, 10, 25), to = FrontPixel(w, 30, 5), middle = FrontPixel(w, 20, 15);
    struct Seen {
        bool frame = true, view = true, tools = true, panel = false, picker = true, arrow = false, traced = false;
        RECT drawn{};
        std::uint32_t pixel = 0;
    };
    std::vector<Seen> seen;
    auto look = [&] {
        Seen s;
        s.frame = IsWindowEnabled(GetFrameWindow()) != 0;
        s.view = IsWindowEnabled(w->Handle()) != 0;
        s.tools = GetTopBar() && IsWindowEnabled(GetTopBar());
        s.panel = IsWindowEnabled(hwnd) != 0;
        s.picker = IsWindowEnabled(FindDlgControl(hwnd, IDC_MAT_PICKER)) != 0;
        s.arrow = GetCursorName() == "WakeUp" && !GetCurrentCursor();
        s.traced = (QuickRenderFlags & kQuickRayTrace) && !(QuickRenderFlags & kQuickZBuffer);
        const FrameBuffer& f = w->Frame();
        s.drawn = RECT{f.Left(), f.Top(), f.Right(), f.Bottom()};
        s.pixel = Grey(w, middle);
        seen.push_back(s);
    };
    const std::uint32_t settings = QuickRenderFlags;
    {
        PreviewScript script(seam, {[&] { look(), typeColour(colours[0]); }, [&] { look(), typeColour(colours[1]); },
                                    [&] { look(), PreviewScript::PostEscape(); }});
        Mouse(w, WM_RBUTTONDOWN, from, MK_RBUTTON);
        Mouse(w, WM_MOUSEMOVE, to, MK_RBUTTON);
        Mouse(w, WM_RBUTTONUP, to, 0);  // runs the preview until Escape
        EXPECT_EQ(3u, script.StepsTaken());
        EXPECT_FALSE(script.Overran());
    }
    ASSERT_EQ(3u, seen.size());
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.frame);
        EXPECT_FALSE(s.view);
        EXPECT_FALSE(s.tools);
        EXPECT_TRUE(s.panel);
        EXPECT_FALSE(s.picker);
        EXPECT_TRUE(s.arrow);
        EXPECT_TRUE(s.traced);
        // Only the band was drawn.
        EXPECT_EQ(from.x, s.drawn.left);
        EXPECT_EQ(from.y, s.drawn.top);
        EXPECT_EQ(to.x, s.drawn.right);
        EXPECT_EQ(to.y, s.drawn.bottom);
    }
    const std::uint32_t lit = seen[0].pixel;
    ASSERT_TRUE(IsShadedGrey(lit)) << std::hex << lit;
    const int light = static_cast<int>(lit & 0xFF);
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t p = seen[static_cast<std::size_t>(i) + 1].pixel;
        const Colour& c = colours[i];
        const int got[3] = {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                            static_cast<int>((p >> 16) & 0xFF)};
        const int want[3] = {c.red * light / 255, c.green * light / 255, c.blue * light / 255};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 8) << std::hex << p << " channel " << k;
    }
    // Ended: every window takes input again, and the Preview tool stays.
    EXPECT_FALSE(IsMaterialPreviewRunning());
    EXPECT_FALSE(IsMaterialPreviewArmed());
    EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
    EXPECT_TRUE(IsWindowEnabled(w->Handle()));
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(hwnd, IDC_MAT_PICKER)));
    EXPECT_EQ(0, GetDlgButtonCheck(hwnd, IDC_MAT_PREVIEW));
    EXPECT_EQ(settings, QuickRenderFlags);
    EXPECT_EQ(0, IsAbortWatchOn());
    EXPECT_EQ(20, GetToolMode());
    // An edit now draws nothing.
    const std::uint32_t before = Grey(w, middle);
    type(IDC_MAT_RED, 10);
    Pump();
    EXPECT_EQ(before, Grey(w, middle));

    // Armed again and started by a click (the whole view): the Preview button, pressed in the
    // window while the preview runs, ends it.
    pressPreview();
    {
        PreviewScript script(seam, {[&] {
                                 look();
                                 PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAT_PREVIEW, BN_CLICKED),
                                              reinterpret_cast<LPARAM>(FindDlgControl(hwnd, IDC_MAT_PREVIEW)));
                             }});
        Click(w, 20, 15);
        EXPECT_EQ(1u, script.StepsTaken());
        EXPECT_FALSE(script.Overran());
    }
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(w->View().left, seen[3].drawn.left);
    EXPECT_EQ(w->View().bottom, seen[3].drawn.bottom);
    EXPECT_FALSE(IsMaterialPreviewRunning());
    EXPECT_TRUE(IsWindowEnabled(w->Handle()));
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    CloseMaterialPanel();
    ClearMaterialList();
}

// The material preview traced on four threads while edits of every kind arrive between its
// rows, each posted as its control posts it: a slider's scroll, a Type box choice (which
// deletes the node being traced), Scale typed, Global-Axis, Add through the Open Material
// dialog, Remove. The poll only notes each one: it is still queued when the trace stops.
// The edit runs once the threads are joined (the guarded pool faults on a node read after
// its free), and the view is traced again whole: its picture is the one a trace of the
// edited material alone gives, on one thread. Scale, Global-Axis, Add and Remove made while
// the preview waits for input trace the view again too. An Add cancelled in its dialog
// leaves the frame and every window but the Material window without input.
namespace preview_edits {

struct ArrivingEdit {
    const char* name = "";
    std::function<void(HWND panel)> post;  // posts what the control posts
    std::function<void(Segment*)> check;   // the edit took effect
    bool whileTracing = true;  // else it comes while the preview waits for input
    bool changesPicture = true;
    bool posted = false, stoppedTheTrace = false, leftQueued = false;
    int wholeAtPost = 0;
};
ArrivingEdit* g_arriving = nullptr;
AbortPoller g_platformPoll = nullptr;

// Counts the preview's traces (busy while the preview loop holds the input) and those that
// ran to their end.
struct TraceCountingSeam : RecordingSeam {
    int traces = 0, wholeTraces = 0;
    bool tracing = false;
    void SetBusy(bool busy) override {
        RecordingSeam::SetBusy(busy);
        if (busy && busyDepth == 1) tracing = IsTraceInputHeld();
        if (!busy && busyDepth == 0 && tracing) {
            tracing = false;
            ++traces;
            if (!AbortState().click && !WasAborted()) ++wholeTraces;
        }
    }
};
TraceCountingSeam* g_seam = nullptr;

// The program's poll, the edit posted first when the render threads are tracing.
int PostEditWhileThreadsTrace(AbortFlags& flags) {
    ArrivingEdit* e = g_arriving;
    if (!e || e->posted || !ParallelTraceRunning() || !IsMaterialPreviewRunning()) return g_platformPoll(flags);
    const HWND panel = GetMaterialPanelHwnd();
    e->post(panel);
    e->posted = true;
    e->wholeAtPost = g_seam->wholeTraces;
    const int stop = g_platformPoll(flags);
    e->stoppedTheTrace = stop == 1 && flags.click == 1;
    MSG m;
    e->leftQueued = PeekMessageA(&m, panel, WM_COMMAND, WM_HSCROLL, PM_NOREMOVE) != 0;
    return stop;
}

std::vector<std::uint32_t> ViewPixels(SculptureWindow* w) {
    std::vector<std::uint32_t> pixels;
    const ViewGeometry& v = w->View();
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) pixels.push_back(w->Frame().GetFrameBufferPixel(x, y));
    return pixels;
}

Attribute* Colour(float r, float g, float b) {
    Attribute* a = CreateAttribute(kAttrBasic);
    SetParameterKey(a->parameters, 0, 1, r);
    SetParameterKey(a->parameters, 1, 1, g);
    SetParameterKey(a->parameters, 2, 1, b);
    a->SetFrame(1);
    return a;
}

void PostCommand(HWND panel, int id, int code = 0) {
    PostMessageA(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(FindDlgControl(panel, id)));
}

int AttrRefCount(const Segment* s) {
    int n = 0;
    for (const AttrRef* r = s->attributes; r; r = r->next) ++n;
    return n;
}

// The registered windows other than the Material window that take input.
int OtherWindowsEnabled() {
    int enabled = 0;
    ForEachWindowOfKind(0, nullptr, &enabled, [](Window* w, void* n) {
        if (w->Handle() && w->Handle() != GetMaterialPanelHwnd() && IsWindowEnabled(w->Handle()))
            ++*static_cast<int*>(n);
        return 1;
    });
    return enabled;
}

// Drives the running preview from a thread timer (a timer waits while a trace runs): once
// the view is traced whole after an edit, checks its picture, then asks for the view again
// with the next edit to arrive while its threads trace. Last, an Add cancelled in its
// dialog: the windows behind the preview are still held once it has closed.
struct EditDriver {
    SculptureWindow* view = nullptr;
    ArrivingEdit* edits = nullptr;
    int count = 0;
    int next = 0, armedAt = 0, retries = 0, ticks = 0, checked = 0;
    std::vector<std::uint32_t> before;
    bool ended = false, cancelling = false, cancelled = false;

    void Tick() {
        if (ended || !IsMaterialPreviewRunning()) return;
        if (++ticks > 1000) {  // 20 s: the preview no longer follows its edits
            ADD_FAILURE() << "the preview stalled before edit " << next;
            End();
            return;
        }
        // Add: the Open Material dialog, Material\red.mat listed and selected.
        if (HWND d = FindWindowA("#32770", "Open Material")) {
            PostMessageA(d, WM_COMMAND, cancelling ? IDCANCEL : IDOK, 0);
            cancelled = cancelling;
            return;
        }
        if (cancelling) {
            if (!cancelled) return;
            EXPECT_EQ(0, OtherWindowsEnabled()) << "a window behind the preview takes input after a cancelled Add";
            EXPECT_FALSE(IsWindowEnabled(GetFrameWindow()));
            End();
            return;
        }
        if (g_seam->wholeTraces == 0) return;
        if (g_arriving && !g_arriving->posted) {
            // The view was traced to its end before its threads were polled: again.
            if (g_seam->wholeTraces > armedAt) {
                if (++retries > 30) {
                    ADD_FAILURE() << "the threads were never polled while they traced";
                    End();
                    return;
                }
                armedAt = g_seam->wholeTraces;
                RedrawMaterialPreview();
            }
            return;
        }
        // The edit's trace runs yet (an edit that asked for none leaves the driver here).
        if (g_arriving && g_seam->wholeTraces <= g_arriving->wholeAtPost) return;
        const std::vector<std::uint32_t> shown = ViewPixels(view);
        if (g_arriving) {
            ArrivingEdit& e = *g_arriving;
            SCOPED_TRACE(e.name);
            if (e.whileTracing) {
                EXPECT_TRUE(e.stoppedTheTrace);
                EXPECT_TRUE(e.leftQueued);
            }
            e.check(view->Document());
            // The same view traced alone, on one thread (with the preview running, the view's
            // quick render in the Preview tool is a plain one).
            GetChoreography().renderThreads = 1;
            view->RedrawRegion();
            GetChoreography().renderThreads = 4;
            EXPECT_TRUE(shown == ViewPixels(view)) << "not the picture of the edited material";
            if (e.changesPicture) {
                EXPECT_FALSE(shown == before) << "the picture stayed as it was";
            }
            ++checked;
        }
        before = shown;
        if (next == count) {
            cancelling = true;
            PostCommand(GetMaterialPanelHwnd(), IDC_MAT_ADD);
            return;
        }
        g_arriving = &edits[next++];
        if (!g_arriving->whileTracing) {
            g_arriving->post(GetMaterialPanelHwnd());
            g_arriving->posted = true;
            g_arriving->wholeAtPost = g_seam->wholeTraces;
            return;
        }
        armedAt = g_seam->wholeTraces;
        RedrawMaterialPreview();
    }
    void End() {
        ended = true;
        g_arriving = nullptr;
        PreviewScript::PostEscape();
    }
};
EditDriver* g_driver = nullptr;

// The timer's call: a system callback, so of the system's calling convention (a lambda is
// not one in the 32-bit program).
VOID CALLBACK TickEditDriver(HWND, UINT, UINT_PTR, DWORD) { g_driver->Tick(); }

}  // namespace preview_edits

TEST_F(ShadedSculptureTest, MaterialPreviewTakesEditsOnlyOnceItsThreadsHaveStopped) {
    using namespace preview_edits;
    SculptureWindow* w = Open("dome.seg");
    ASSERT_NE(nullptr, w);
    // A view of some rows: a trace lasts several polls of the queue.
    SetWindowPos(w->Handle(), nullptr, 0, 0, 260, 200, SWP_NOZORDER | SWP_NOMOVE);
    Segment* segment = w->Document();
    // The segment's material: a checker of red and blue; Material\red.mat beside it to add.
    Attribute* checker = CreateAttribute(kAttrChecker);
    checker->AppendChild(Colour(230, 40, 30));
    checker->AppendChild(Colour(30, 60, 220));
    checker->SetFrame(1);
    checker->name = dir_.File("checker.mat").c_str();
    segment->attributes = AcquireMaterial(checker);
    CreateDirectoryA(dir_.File("Material").c_str(), nullptr);
    BasicAttribute* red = BasicAttribute::CreatePlain(dir_.File("Material\\red.mat").c_str());
    SetParameterKey(red->parameters, 0, 1, 255);
    ASSERT_EQ(1, WriteMaterialFile(red));
    delete red;
    CreateMaterialPanel();
    ShowSegmentMaterials(segment);
    MaterialWindow* panel = GetMaterialPanelObject();
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(kRowSegmentMaterial, panel->CurrentRow()->GetRowKind());
    const HWND hwnd = panel->Handle();
    auto root = [segment] { return segment->attributes->material->attribute; };

    // Each kind arrives while the threads trace; those that once drew nothing again (Scale,
    // Global-Axis, Add, Remove) also while the preview waits.
    auto scale = [](const char* percent) {
        // Typed: the box holds the text (typing edits nothing) and tells of it as it loses the
        // focus.
        return [percent](HWND p) {
            SetWindowTextA(FindDlgControl(p, IDC_MAT_SCALE), percent);
            PostCommand(p, IDC_MAT_SCALE, kEditValueChanged);
        };
    };
    auto button = [](int id) { return [id](HWND p) { PostCommand(p, id); }; };
    auto refs = [](int n) { return [n](Segment* s) { EXPECT_EQ(n, AttrRefCount(s)); }; };
    ArrivingEdit edits[10];
    edits[0].name = "slider: the checker's x scale";
    edits[0].post = [](HWND p) {
        PostMessageA(p, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3),
                     reinterpret_cast<LPARAM>(FindDlgControl(p, IDC_MAT_X_SCALE_BAR)));
    };
    edits[0].check = [root](Segment*) { EXPECT_EQ(3.0f, ParameterValue(root()->parameters, 3, 1)); };
    edits[1].name = "Scale: 50";
    edits[1].post = scale("50");
    edits[1].check = [](Segment* s) { EXPECT_EQ(0.5f, s->attributes->weight); };
    edits[2].name = "Scale: 25, while the preview waits";
    edits[2].post = scale("25");
    edits[2].check = [](Segment* s) { EXPECT_EQ(0.25f, s->attributes->weight); };
    // The view shows the segment in its own axes, which are the scene's.
    edits[3].name = "Global-Axis";
    edits[3].post = button(IDC_MAT_GLOBAL_AXIS);
    edits[3].check = [](Segment* s) { EXPECT_TRUE(IsGlobalAxis(s->attributes)); };
    edits[3].changesPicture = false;
    edits[4].name = "Global-Axis, while the preview waits";
    edits[4].post = button(IDC_MAT_GLOBAL_AXIS);
    edits[4].check = [](Segment* s) { EXPECT_FALSE(IsGlobalAxis(s->attributes)); };
    edits[4].changesPicture = false;
    edits[5].name = "Type: Gradient";
    edits[5].post = [](HWND p) {
        HWND box = FindDlgControl(p, IDC_MAT_TYPE);
        const LRESULT gradient =
            SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Gradient"));
        PostMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(gradient), 0);
        PostCommand(p, IDC_MAT_TYPE, CBN_SELCHANGE);
    };
    edits[5].check = [root](Segment*) { EXPECT_EQ(kAttrGradient, root()->GetType()); };
    edits[6].name = "Add: red.mat";
    edits[6].post = button(IDC_MAT_ADD);
    edits[6].check = refs(2);
    edits[7].name = "Remove: red.mat, while the preview waits";
    edits[7].post = button(IDC_MAT_REMOVE);
    edits[7].check = refs(1);
    edits[8].name = "Add: red.mat, while the preview waits";
    edits[8].post = button(IDC_MAT_ADD);
    edits[8].check = refs(2);
    edits[9].name = "Remove: red.mat";
    edits[9].post = button(IDC_MAT_REMOVE);
    edits[9].check = refs(1);
    for (int i : {2, 4, 7, 8}) edits[i].whileTracing = false;

    const std::int16_t savedThreads = GetChoreography().renderThreads;
    GetChoreography().renderThreads = 4;
    TraceCountingSeam seam;
    g_seam = &seam;
    InstallWin32AbortPolling(GetMaterialPanelHwnd, nullptr);
    g_platformPoll = SetAbortPoller(PostEditWhileThreadsTrace);
    EditDriver driver;
    driver.view = w;
    driver.edits = edits;
    driver.count = 10;
    g_driver = &driver;
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAT_PREVIEW, BN_CLICKED),
                 reinterpret_cast<LPARAM>(FindDlgControl(hwnd, IDC_MAT_PREVIEW)));
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, TickEditDriver);
    Click(w, 20, 15);  // the whole view: the preview runs until the driver ends it
    KillTimer(nullptr, timer);
    g_driver = nullptr;
    g_arriving = nullptr;

    EXPECT_EQ(10, driver.checked);
    EXPECT_TRUE(driver.cancelled);
    // Each edit that came while the threads traced stopped one trace.
    EXPECT_EQ(6, seam.traces - seam.wholeTraces);
    EXPECT_FALSE(IsMaterialPreviewRunning());
    EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
    EXPECT_TRUE(IsWindowEnabled(w->Handle()));
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    g_seam = nullptr;
    GetChoreography().renderThreads = savedThreads;
    CloseMaterialPanel();
    FreeAttrRefList(&segment->attributes);
    ClearMaterialList();
}

TEST_F(ShadedSculptureTest, TheShadedViewTurnsWithTheTurnTool) {
    SculptureWindow* w = Open("dome.seg");
    ASSERT_NE(nullptr, w);
    QuickRenderFlags |= kQuickLock;
    ASSERT_EQ(1, w->Redraw(0));
    // Turn with the Turn tool into the bird's eye view and 30 pixels up (30 degrees about
    // the view's x axis): the view is drawn shaded on every move.
    Command(w, kCmdToolTurn);
    const POINT start = FrontPixel(w, 30, 30);
    Drag(w, start, POINT{start.x, start.y - 30});
    EXPECT_EQ(6, w->ViewNumber());
    // Where the turned view puts the dome: shaded inside (points 70% of the way from its top
    // to each lattice point), black well outside the box of its lattice points.
    auto pixel = [&](const Vec3& model) {
        Vec3 p = model;
        TransformPoint(w->OwnViewTransform(), &p);
        int x = 0, y = 0;
        EXPECT_TRUE(ProjectViewPoint(w->View(), p, &x, &y));
        return POINT{x, y};
    };
    const Vec3 top(30, 30, 20);
    int left = 1 << 20, right = -(1 << 20), up = 1 << 20, down = -(1 << 20);
    for (int i = 0; i < 9; ++i) {
        const Vec3 l(30.0f * (i % 3), 30.0f * (i / 3), (i == 4) ? 20.0f : ((i % 2) ? 10.0f : 0.0f));
        const POINT q = pixel(l);
        left = std::min<int>(left, q.x), right = std::max<int>(right, q.x);
        up = std::min<int>(up, q.y), down = std::max<int>(down, q.y);
        const POINT in = pixel(top + (l - top) * 0.7f);
        EXPECT_TRUE(IsShadedGrey(Grey(w, in))) << i << ": " << std::hex << Grey(w, in);
    }
    const int cy = (up + down) / 2, cx = (left + right) / 2;
    for (const POINT out : {POINT{left - 12, cy}, POINT{right + 12, cy}, POINT{cx, up - 12}, POINT{cx, down + 12}}) {
        if (out.x <= w->View().left || out.x >= w->View().right || out.y <= w->View().top || out.y >= w->View().bottom)
            continue;
        EXPECT_EQ(0u, Grey(w, out)) << out.x << "," << out.y;
    }
    Command(w, kCmdToolEdit);
}

TEST_F(ShadedSculptureTest, ThePhotoPreviewRayTracesTheView) {
    SculptureWindow* w = Open("dome.seg");
    ASSERT_NE(nullptr, w);
    QuickRenderFlags = kPhotoPreview;
    Command(w, kCmdToolQuick);
    Click(w, 30, 30);
    const POINT middle = FrontPixel(w, 30, 30), nearCorner = FrontPixel(w, 4, 4);
    EXPECT_TRUE(IsShadedGrey(Grey(w, middle))) << std::hex << Grey(w, middle);
    EXPECT_TRUE(IsShadedGrey(Grey(w, nearCorner))) << std::hex << Grey(w, nearCorner);
    EXPECT_EQ(0u, Grey(w, FrontPixel(w, -10, 30)));
    Command(w, kCmdToolEdit);

    // Traced on the render threads (the RENDER "Threads" setting): the picture is the one
    // thread's, pixel for pixel, with shadows and the still's anti-aliasing.
    QuickRenderFlags = kPhotoPreview | kQuickShadows | kQuickRayHigh | kQuickLock;
    Choreography& c = GetChoreography();
    const std::int16_t keptThreads = c.renderThreads;
    auto picture = [&](std::int16_t threads) {
        c.renderThreads = threads;
        EXPECT_EQ(1, w->Redraw(0));
        std::vector<std::uint32_t> pixels;
        for (int y = w->View().top; y <= w->View().bottom; ++y)
            for (int x = w->View().left; x <= w->View().right; ++x)
                pixels.push_back(w->Frame().GetFrameBufferPixel(x, y));
        return pixels;
    };
    const std::vector<std::uint32_t> one = picture(1), many = picture(8);
    c.renderThreads = keptThreads;
    EXPECT_GT(std::count_if(one.begin(), one.end(), IsShadedGrey), 1000);
    EXPECT_TRUE(one == many);
}

// A patch whose colour-map entry names a ".mat" (the red material beside the segment)
// shows the material's colour, in the fast preview and in the photo preview alike: red
// lit, green and blue dark.
TEST_F(ShadedSculptureTest, APatchMaterialOfTheColourMapShowsInBothRenderers) {
    WriteRedPatchMaterial();
    SculptureWindow* w = Open("quad.seg");
    ASSERT_NE(nullptr, w);
    for (const PreviewRendererCase& c : kPreviewRenderers) {
        QuickRenderFlags = c.flags;
        Command(w, kCmdToolQuick);
        Click(w, 20, 15);
        const std::uint32_t p = Grey(w, FrontPixel(w, 20, 15));
        const int r = static_cast<int>(p & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                  b = static_cast<int>((p >> 16) & 0xFF);
        EXPECT_GT(r, 60) << c.name << std::hex << " " << p;
        EXPECT_LT(g, 8) << c.name << std::hex << " " << p;
        EXPECT_LT(b, 8) << c.name << std::hex << " " << p;
        EXPECT_EQ(0u, Grey(w, FrontPixel(w, -10, 15))) << c.name;
        Command(w, kCmdToolEdit);
    }
    ClearMaterialList();
}

// A flattened segment is shaded as its view shows it: quick lock and the Preview tool (by
// either renderer) draw the vase unrolled about the view's vertical axis, far wider than
// the vase itself, and leave its working splines as the model has them.
TEST_F(ShadedSculptureTest, AFlattenedSegmentIsShadedFlattened) {
    SculptureWindow* w = Open("lathe_vase.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    ASSERT_TRUE(s->editState);
    // Zoomed out enough to hold the unrolled vase.
    SculptViewState view = w->ViewState();
    view.scale /= 4;
    view.offsetX = view.offsetY = 0;
    w->ApplyViewState(view);
    // Shaded pixels along the row at half the vase's height.
    auto litAcross = [&] {
        const int row = FrontPixel(w, 0, 2).y;
        int n = 0;
        for (int x = w->View().left; x <= w->View().right; ++x) n += (Grey(w, POINT{x, row}) & 0xFFFFFF) != 0;
        return n;
    };
    const std::vector<Vec3> model = Positions(*s->ModelSplines());
    QuickRenderFlags |= kQuickLock;
    ASSERT_EQ(1, w->Redraw(0));
    const int whole = litAcross();
    ASSERT_GT(whole, 5);
    s->editState->flags |= EDIT_FLATTENED;
    ASSERT_EQ(1, w->Redraw(0));
    EXPECT_GT(litAcross(), 2 * whole) << whole << " unflattened";
    EXPECT_FALSE(s->editState->flags & EDIT_UNROLLED);
    EXPECT_EQ(Positions(s->workingSplines), model);
    QuickRenderFlags &= ~kQuickLock;
    for (const PreviewRendererCase& c : kPreviewRenderers) {
        QuickRenderFlags = c.flags;
        Command(w, kCmdToolQuick);
        Click(w, 0, 2);
        EXPECT_GT(litAcross(), 2 * whole) << c.name;
        EXPECT_EQ(Positions(s->workingSplines), model) << c.name;
        Command(w, kCmdToolEdit);
    }
    s->editState->flags &= ~EDIT_FLATTENED;
}

// Escape stops a long redraw of the splines: the view is shown as far as it got, well short
// of the whole model; without Escape the whole model is drawn.
TEST_F(SculptureWindowTest, EscapeStopsALongRedraw) {
    SculptureWindow* w = Open("one_patch.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    // A lattice of 300 x 300 places a unit apart (about 180,000 pieces), fitted to the view,
    // under a limit it fits in.
    MemoryLimitKept limit;
    SetMemoryLimit(256LL << 20);
    ModelBuilder b;
    ModelBuilder::Lattice(b, 300);
    FreeAttachedSplines(s->ModelSplines());
    *s->ModelSplines() = b.Release();
    ASSERT_TRUE(CopyModelToWorking(s));
    w->ZoomToFit();
    auto drawn = [&] {
        int n = 0;
        for (int y = w->View().top; y <= w->View().bottom; ++y)
            for (int x = w->View().left; x <= w->View().right; ++x)
                n += w->Frame().GetFrameBufferPixel(x, y) != 0;
        return n;
    };
    ASSERT_EQ(1, w->Redraw(0));
    const int whole = drawn();
    ASSERT_GT(whole, 1000);
    // The program's own poll of the message queue, and Escape pressed.
    InstallWin32AbortPolling(nullptr, nullptr);
    Sleep(static_cast<DWORD>(PollClock::kPollInterval.count()) + 5);
    PostMessageA(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_EQ(1, w->Redraw(0));
    EXPECT_LT(drawn(), whole / 2);
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    s->flags = 0;
}

}  // namespace

// The material picker: a click on a patch of the view shows the segment in the Material
// window with the patch's material selected.
TEST_F(SculptureWindowTest, PickerClickOnAPatchSelectsItsMaterialInTheMaterialWindow) {
    // The colour map binds the one patch to "Material\red.mat" beside the segment.
    WriteRedPatchMaterial();
    SculptureWindow* w = Open("quad.seg");
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->Document()->colorMap);
    SetToolMode(TOOL_MATERIAL_PICKER);
    Click(w, 20, 15);
    MaterialWindow* panel = GetMaterialPanelObject();
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, panel->CurrentRow());
    EXPECT_EQ(panel->CurrentRow()->GetColorEntry(), w->Document()->colorMap);
    EXPECT_EQ(panel->CurrentRow()->GetRowKind(), kRowPatchMaterial);
    EXPECT_EQ(std::string(RowText(panel->CurrentRow()->Row()).Text()), "red");
    // Off the patch (zoomed out, so the point is inside the view and not on a ruler), the
    // segment shows with its first row.
    w->View().scale *= 0.5f;
    Click(w, 60, 45);
    EXPECT_EQ(panel->CurrentRowIndex(), 0);
    // The window lets go of the segment when its last view closes.
    SetToolMode(kToolEdit);
    CloseMaterialPanel();
    ClearMaterialList();
}
