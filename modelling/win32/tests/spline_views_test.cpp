// The views of the spline-edit windows under Wine's null driver: zoom to fit by the view's
// proportions, twin and quad views (their windows, view points, captions and fit), the
// view keys and tools as a table, and the window state of every view written and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/program_settings.h"
#include "testing/gui/test_windows.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/input_state.h"
#include "model/spline/spline_list.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// A segment file of one spline through the points, written here from the format.
std::string SegmentText(const std::vector<Vec3>& points) {
    std::string text = "SCUL 4 0 1 0 0 0\n0\n0 0 0 0 0 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n1\n";
    text += std::to_string(points.size()) + "\n";
    char line[128];
    for (size_t i = 0; i < points.size(); ++i) {
        std::snprintf(line, sizeof line, "1 0 %zu\n%g %g %g\n0\n0\n", i + 1, points[i].x, points[i].y, points[i].z);
        text += line;
    }
    return text;
}

std::vector<SculptureWindow*> SculptWindows() {
    std::vector<SculptureWindow*> out;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindSculpture) out.push_back(static_cast<SculptureWindow*>(n->window));
    return out;
}

std::string Caption(Window* w) {
    char text[128] = {};
    GetWindowTextA(w->Handle(), text, sizeof text);
    return text;
}

// Where the window draws a model point, worked out from its view: the view rotation of its
// view point, then the parallel projection of the view (pan, zoom, centre).
POINT PixelOf(SculptureWindow* w, const Vec3& model) {
    Vec3 p = model;
    TransformPoint(w->OwnViewTransform(), &p);
    const ViewGeometry& v = w->View();
    return POINT{v.centerX + static_cast<int>(std::trunc((p.x + v.panX) * v.scale)),
                 v.centerY - static_cast<int>(std::trunc((p.y + v.panY) * v.scale * v.aspect))};
}

// A fitted view: every point inside, and the model's bounding box as the view sees it (its
// eight corners turned into the view) spanning 1 / 1.1 of the view's width or height,
// whichever side is the wider in the view's proportions.
::testing::AssertionResult Fitted(SculptureWindow* w, const std::vector<Vec3>& model) {
    const ViewGeometry& v = w->View();
    Vec3 lo = model[0], hi = model[0];
    for (const Vec3& m : model) {
        const POINT p = PixelOf(w, m);
        if (p.x < v.left || p.x > v.right || p.y < v.top || p.y > v.bottom)
            return ::testing::AssertionFailure() << "a point outside the view at " << p.x << "," << p.y;
        lo = Vec3(std::min(lo.x, m.x), std::min(lo.y, m.y), std::min(lo.z, m.z));
        hi = Vec3(std::max(hi.x, m.x), std::max(hi.y, m.y), std::max(hi.z, m.z));
    }
    long minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
    for (int c = 0; c < 8; ++c) {
        const POINT p = PixelOf(w, Vec3((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z));
        minX = std::min<long>(minX, p.x);
        maxX = std::max<long>(maxX, p.x);
        minY = std::min<long>(minY, p.y);
        maxY = std::max<long>(maxY, p.y);
    }
    const float width = v.right - v.left + 1, height = v.bottom - v.top + 1;
    const float spanX = static_cast<float>(maxX - minX) / width, spanY = static_cast<float>(maxY - minY) / height;
    const float span = std::max(spanX, spanY);
    if (std::fabs(span - 1.0f / 1.1f) > 3.0f / std::min(width, height))
        return ::testing::AssertionFailure() << "the model's box spans " << span << " of the view (x " << spanX
                                             << ", y " << spanY << ")";
    return ::testing::AssertionSuccess();
}

class SplineViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetSculptureSettings().flags = 0x04;
        SetToolMode(kToolEdit);
    }
    void TearDown() override {
        for (SculptureWindow* w : SculptWindows())
            if (Segment* s = w->Document()) s->flags = 0;
        DestroyAllRegistered();
        Pump();
    }

    SculptureWindow* OpenPoints(const std::string& name, const std::vector<Vec3>& points) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(WriteFileBytes(path, SegmentText(points)));
        if (!OpenSegmentWindow(path)) return nullptr;
        return static_cast<SculptureWindow*>(GetActiveChildWindow());
    }
    static void Command(Window* w, int id) { SendMessageA(w->Handle(), WM_COMMAND, id, 0); }

    TempDir dir_;
};

const std::vector<Vec3> kModel = {{0, 0, 0}, {40, 0, 10}, {40, 30, 20}, {0, 30, -5}, {0, 60, 0}};

TEST_F(SplineViewsTest, ZoomToFitFillsTheWiderSideByTheViewsProportions) {
    const struct {
        const char* what;
        std::vector<Vec3> points;
    } cases[] = {
        {"wider than the view", {{0, 0, 0}, {300, 10, 0}}},
        {"taller than the view", {{0, 0, 0}, {10, 300, 0}}},
        {"a vertical line (the height rule)", {{5, 0, 0}, {5, 50, 0}}},
        {"a horizontal line (the width rule)", {{0, 5, 0}, {50, 5, 0}}},
        {"the test model", kModel},
    };
    for (const auto& c : cases) {
        SculptureWindow* w = OpenPoints("fit.seg", c.points);
        ASSERT_NE(nullptr, w) << c.what;
        MoveWindow(w->Handle(), 0, 0, 360, 250, TRUE);
        w->ZoomToFit();
        EXPECT_TRUE(Fitted(w, c.points)) << c.what;
        // Centred: the middle of the box on the view's centre.
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (const Vec3& p : c.points) {
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
        EXPECT_FLOAT_EQ(-(lo[0] + hi[0]) / 2, w->View().panX) << c.what;
        EXPECT_FLOAT_EQ(-(lo[1] + hi[1]) / 2, w->View().panY) << c.what;
        w->Document()->flags = 0;
        DestroyMdiChild(w->Handle());
        Pump();
    }
}

TEST_F(SplineViewsTest, APointKeepsTheZoomAndAnEmptyModelTheWholeView) {
    // A model of one place: centred on it, the zoom as it was (no division by its size).
    SculptureWindow* w = OpenPoints("point.seg", {{7, 9, 0}, {7, 9, 0}});
    ASSERT_NE(nullptr, w);
    w->View().scale = 2.5f;
    w->ZoomToFit();
    EXPECT_EQ(2.5f, w->View().scale);
    EXPECT_EQ(-7.0f, w->View().panX);
    EXPECT_EQ(-9.0f, w->View().panY);
    // A new segment has nothing to fit: pan and zoom stay.
    ASSERT_EQ(1, NewSegmentWindow(dir_.File("empty.seg")));
    auto* empty = static_cast<SculptureWindow*>(GetActiveChildWindow());
    ASSERT_NE(w, empty);
    empty->View().scale = 3;
    empty->View().panX = 4;
    empty->ZoomToFit();
    EXPECT_EQ(3.0f, empty->View().scale);
    EXPECT_EQ(4.0f, empty->View().panX);
    EXPECT_EQ(0.0f, empty->View().panY);
}

TEST_F(SplineViewsTest, TwinViewShowsTopAndFrontOfTheSegmentAndClosesTheOtherViews) {
    SculptureWindow* other = OpenPoints("other.seg", {{0, 0, 0}, {5, 5, 5}});
    ASSERT_NE(nullptr, other);
    SculptureWindow* w = OpenPoints("model.seg", kModel);
    ASSERT_NE(nullptr, w);
    Segment* segment = w->Document();
    RecordingSeam seam;
    Command(w, CMD_TWIN_VIEW);
    Pump();
    EXPECT_TRUE(seam.boxes.empty());
    const std::vector<SculptureWindow*> windows = SculptWindows();
    ASSERT_EQ(2u, windows.size());
    EXPECT_EQ(w, windows[0]);
    for (SculptureWindow* s : windows) EXPECT_EQ(segment, s->Document());
    EXPECT_EQ(4, windows[0]->ViewNumber());
    EXPECT_EQ("SCULPTURE: [Top] model", Caption(windows[0]));
    EXPECT_EQ(0, windows[1]->ViewNumber());
    EXPECT_EQ("SCULPTURE: [Front] model", Caption(windows[1]));
    // Tiled side by side, each fitted to the model in its own view.
    RECT a, b;
    GetWindowRect(windows[0]->Handle(), &a);
    GetWindowRect(windows[1]->Handle(), &b);
    RECT both;
    EXPECT_FALSE(IntersectRect(&both, &a, &b));
    for (SculptureWindow* s : windows) EXPECT_TRUE(Fitted(s, kModel)) << Caption(s);
    // The top view looks down: model x across, model z down the screen.
    const POINT front = PixelOf(windows[0], Vec3(0, 0, -5)), back = PixelOf(windows[0], Vec3(0, 0, 20));
    EXPECT_EQ(front.x, back.x);
    EXPECT_NE(front.y, back.y);
}

TEST_F(SplineViewsTest, QuadViewShowsFourViewsAndMinimizesTheDirectionWindow) {
    ASSERT_EQ(0, OpenDirectionWindow(""));
    SculptureWindow* w = OpenPoints("model.seg", kModel);
    ASSERT_NE(nullptr, w);
    Command(w, CMD_QUAD_VIEW);
    Pump();
    const std::vector<SculptureWindow*> windows = SculptWindows();
    ASSERT_EQ(4u, windows.size());
    const struct {
        int view;
        const char* caption;
    } expected[] = {{3, "SCULPTURE: [Right] model"},
                    {6, "SCULPTURE: [Bird's Eye] model"},
                    {0, "SCULPTURE: [Front] model"},
                    {4, "SCULPTURE: [Top] model"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].view, windows[i]->ViewNumber()) << i;
        EXPECT_EQ(expected[i].caption, Caption(windows[i])) << i;
        EXPECT_TRUE(Fitted(windows[i], kModel)) << expected[i].caption;
        EXPECT_FALSE(IsIconic(windows[i]->Handle())) << i;
    }
    DirectionWindow* direction = FindDirectionWindow();
    ASSERT_NE(nullptr, direction);
    EXPECT_TRUE(IsIconic(direction->Handle()));
    // A twin view from there keeps one of the four and makes the other anew.
    Command(windows[2], CMD_TWIN_VIEW);
    Pump();
    const std::vector<SculptureWindow*> twin = SculptWindows();
    ASSERT_EQ(2u, twin.size());
    EXPECT_EQ(windows[2], twin[0]);
    EXPECT_EQ(4, twin[0]->ViewNumber());
    EXPECT_EQ(0, twin[1]->ViewNumber());
    EXPECT_NE(nullptr, FindDirectionWindow());
}

TEST_F(SplineViewsTest, TheWindowsMenuAndTheKeysOfferTheTwinAndQuadViews) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), "MenuSculpt");
    ASSERT_NE(nullptr, menu);
    char text[64] = {};
    GetMenuStringA(menu, CMD_QUAD_VIEW, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ("&Quad View \tCtrl+Shift+4", text);
    GetMenuStringA(menu, CMD_TWIN_VIEW, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ("T&win View \tCtrl+Shift+2", text);
    DestroyMenu(menu);
    // The window's own keys: Ctrl+Shift+2 and Ctrl+Shift+4 (Ctrl alone recalls a snapshot).
    SculptureWindow* w = OpenPoints("model.seg", kModel);
    ASSERT_NE(nullptr, w);
    ACCEL keys[64];
    const int n = CopyAcceleratorTableA(w->OwnAccelerators(), keys, 64);
    auto command = [&](WORD key, BYTE modifiers) {
        for (int i = 0; i < n; ++i)
            if (keys[i].key == key && (keys[i].fVirt & ~FNOINVERT) == (modifiers | FVIRTKEY)) return keys[i].cmd;
        return WORD(0);
    };
    EXPECT_EQ(CMD_TWIN_VIEW, command('2', FCONTROL | FSHIFT));
    EXPECT_EQ(CMD_QUAD_VIEW, command('4', FCONTROL | FSHIFT));
    EXPECT_EQ(0, command('2', FCONTROL));
}

// One row per view key and view tool: what it leaves as tool mode, cursor, view point and
// caption, and the messages it shows.
TEST_F(SplineViewsTest, ViewKeysAndToolsTable) {
    SculptureWindow* w = OpenPoints("model.seg", kModel);
    ASSERT_NE(nullptr, w);
    auto key = [&](int vk) { return [=] { SendMessageA(w->Handle(), WM_KEYDOWN, vk, 0); }; };
    // A right click on a button: Shift with the click counts the same.
    auto command = [&](int id, bool right) {
        return [=] {
            if (right) SendMessageA(w->Handle(), WM_KEYDOWN, VK_SHIFT, 0);
            SendMessageA(w->Handle(), WM_COMMAND, id, 0);
            if (right) SendMessageA(w->Handle(), WM_KEYUP, VK_SHIFT, 0);
        };
    };
    const struct {
        const char* what;
        std::function<void()> action;
        int mode;
        const char* cursor;
        int view;
        const char* caption;
    } rows[] = {
        {"keypad 0", key(VK_NUMPAD0), kToolEdit, "WakeUp", 5, "SCULPTURE: [Bottom] model"},
        {"keypad 2", key(VK_NUMPAD2), kToolEdit, "WakeUp", 0, "SCULPTURE: [Front] model"},
        {"keypad 4", key(VK_NUMPAD4), kToolEdit, "WakeUp", 2, "SCULPTURE: [Left] model"},
        {"keypad 5", key(VK_NUMPAD5), kToolEdit, "WakeUp", 4, "SCULPTURE: [Top] model"},
        {"keypad 6", key(VK_NUMPAD6), kToolEdit, "WakeUp", 3, "SCULPTURE: [Right] model"},
        {"keypad 7", key(VK_NUMPAD7), kToolEdit, "WakeUp", 6, "SCULPTURE: [Bird's Eye] model"},
        {"keypad 8", key(VK_NUMPAD8), kToolEdit, "WakeUp", 1, "SCULPTURE: [Back] model"},
        {"keypad 1 does nothing", key(VK_NUMPAD1), kToolEdit, "WakeUp", 1, "SCULPTURE: [Back] model"},
        {"Z: zoom", key('Z'), kToolZoom, "Zoom", 1, "SCULPTURE: [Back] model"},
        {"M: move", key('M'), kToolMove, "Move", 1, "SCULPTURE: [Back] model"},
        {"T: turn", key('T'), kToolTurn, "Turn", 1, "SCULPTURE: [Back] model"},
        {"Esc: edit", key(VK_ESCAPE), kToolEdit, "WakeUp", 1, "SCULPTURE: [Back] model"},
        {"zoom button, left", command(kCmdToolZoom, false), kToolZoom, "Zoom", 1, "SCULPTURE: [Back] model"},
        {"zoom button, right: fit", command(kCmdToolZoom, true), kToolEdit, "WakeUp", 1, "SCULPTURE: [Back] model"},
        {"move button", command(kCmdToolMove, false), kToolMove, "Move", 1, "SCULPTURE: [Back] model"},
        {"turn button", command(kCmdToolTurn, false), kToolTurn, "Turn", 1, "SCULPTURE: [Back] model"},
    };
    for (const auto& r : rows) {
        RecordingSeam seam;
        r.action();
        EXPECT_EQ(r.mode, GetToolMode()) << r.what;
        EXPECT_EQ(r.cursor, w->CursorName()) << r.what;
        EXPECT_EQ(r.view, w->ViewNumber()) << r.what;
        EXPECT_EQ(r.caption, Caption(w)) << r.what;
        EXPECT_TRUE(seam.boxes.empty()) << r.what;
    }
    // The right click on the zoom button fitted the back view.
    EXPECT_TRUE(Fitted(w, kModel));
}

// A window's lines written, the window closed and made again from them, and written again.
std::string StateText(SculptureWindow* w, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    w->WriteWindowState(f);
    std::fclose(f);
    return ReadFileBytes(path);
}

TEST_F(SplineViewsTest, TheStateOfEveryQuadViewReadsBackIdentically) {
    // A segment that outlives its windows, as a figure's does.
    Segment segment;
    segment.name = dir_.File("model.seg");
    ASSERT_TRUE(WriteFileBytes(segment.name, SegmentText(kModel)));
    ASSERT_EQ(0, CreateSculptureWindow(&segment));
    SendMessageA(SculptWindows()[0]->Handle(), WM_COMMAND, CMD_QUAD_VIEW, 0);
    Pump();
    std::vector<SculptureWindow*> windows = SculptWindows();
    ASSERT_EQ(4u, windows.size());
    // The bird's eye view turned by hand first: its turn and its saved angles go along.
    SendMessageA(windows[1]->Handle(), WM_KEYDOWN, 'T', 0);
    SendMessageA(windows[1]->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
    SendMessageA(windows[1]->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(47, 41));
    SendMessageA(windows[1]->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(47, 41));
    std::vector<std::string> texts;
    for (size_t i = 0; i < windows.size(); ++i) texts.push_back(StateText(windows[i], dir_.File("s" + std::to_string(i))));
    EXPECT_EQ(0u, texts[1].find("5\n"));
    for (SculptureWindow* w : windows) DestroyMdiChild(w->Handle());
    Pump();
    ASSERT_TRUE(SculptWindows().empty());
    auto find = [&](int figure, int index) { return figure == -1 && index == 0 ? &segment : nullptr; };
    for (size_t i = 0; i < texts.size(); ++i) {
        std::FILE* f = std::fopen(dir_.File("s" + std::to_string(i)).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        char kind[16];
        ASSERT_TRUE(std::fgets(kind, sizeof kind, f));
        SculptureWindow* back = RestoreSculptViewState(f, find);
        std::fclose(f);
        ASSERT_NE(nullptr, back) << i;
        EXPECT_EQ(texts[i], StateText(back, dir_.File("again"))) << i;
    }
    windows = SculptWindows();
    ASSERT_EQ(4u, windows.size());
    EXPECT_EQ("SCULPTURE: [Bird's Eye] model", Caption(windows[1]));
    EXPECT_FALSE(windows[1]->FixedView());
    EXPECT_TRUE(windows[2]->FixedView());
    for (SculptureWindow* w : windows) DestroyMdiChild(w->Handle());
    Pump();
}

TEST_F(SplineViewsTest, AStateThatCannotBeShownRestoresNothing) {
    Segment segment;
    segment.name = dir_.File("model.seg");
    ASSERT_TRUE(WriteFileBytes(segment.name, SegmentText(kModel)));
    auto find = [&](int, int) { return &segment; };
    const std::string head = "-1 0 0 1 -1 -1 -1 -1 10 20 300 240\n";
    const std::string tail = "0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n";
    const struct {
        const char* what;
        std::string view;
    } cases[] = {
        {"view 9", "9 1 0 0 0 1 0\n"},
        {"view -2", "-2 1 0 0 0 1 0\n"},
        {"aspect 0 (the grid would never end)", "0 1 0 0 0 0 0\n"},
        {"aspect below 0", "0 1 0 0 0 -1 0\n"},
        {"zoom 0 (a drag would divide by it)", "0 0 0 0 0 1 0\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir_.File("bad.txt"), head + c.view + tail));
        std::FILE* f = std::fopen(dir_.File("bad.txt").c_str(), "rb");
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(nullptr, RestoreSculptViewState(f, find)) << c.what;
        std::fclose(f);
        EXPECT_TRUE(SculptWindows().empty()) << c.what;
    }
    // The same lines with a view that can be shown make the window.
    ASSERT_TRUE(WriteFileBytes(dir_.File("good.txt"), head + "4 2 0 0 0 1 0\n" + tail));
    std::FILE* f = std::fopen(dir_.File("good.txt").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    SculptureWindow* w = RestoreSculptViewState(f, find);
    std::fclose(f);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ("SCULPTURE: [Top] model", Caption(w));
    DestroyMdiChild(w->Handle());
    Pump();
}

}  // namespace

namespace {

// The shared view tools, worked with the mouse as a user works them.
class SplineToolsTest : public SplineViewsTest {
protected:
    SculptureWindow* OpenModel() {
        SculptureWindow* w = OpenPoints("model.seg", kModel);
        if (w) MoveWindow(w->Handle(), 0, 0, 400, 300, TRUE);
        if (w) w->ZoomToFit();
        return w;
    }
    // A drag with the button, and MK_CONTROL or MK_SHIFT held throughout.
    static void Drag(Window* w, POINT from, POINT to, bool right = false, WPARAM keys = 0) {
        const UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
        const WPARAM held = (right ? MK_RBUTTON : MK_LBUTTON) | keys;
        SendMessageA(w->Handle(), down, held, MAKELPARAM(from.x, from.y));
        SendMessageA(w->Handle(), WM_MOUSEMOVE, held, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
        SendMessageA(w->Handle(), WM_MOUSEMOVE, held, MAKELPARAM(to.x, to.y));
        SendMessageA(w->Handle(), up, keys, MAKELPARAM(to.x, to.y));
        if (keys & MK_SHIFT) SendMessageA(w->Handle(), WM_KEYUP, VK_SHIFT, 0);
        if (keys & MK_CONTROL) SendMessageA(w->Handle(), WM_KEYUP, VK_CONTROL, 0);
    }
};

TEST_F(SplineToolsTest, AnAreaDrawnWithTheZoomToolFillsTheView) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    // A right drag around the point (40, 30): it comes to the view's centre, and the area,
    // wider in the view's proportions, fills the view's width.
    const POINT p = PixelOf(w, Vec3(40, 30, 0));
    const float scale = w->View().scale;
    const int width = w->View().right - w->View().left + 1;
    Command(w, kCmdToolZoom);
    Drag(w, POINT{p.x - 20, p.y - 5}, POINT{p.x + 20, p.y + 5}, true);
    EXPECT_FLOAT_EQ(scale * width / 40.0f, w->View().scale);
    const POINT centre = PixelOf(w, Vec3(40, 30, 0));
    EXPECT_NEAR(w->View().centerX, centre.x, 2);
    EXPECT_NEAR(w->View().centerY, centre.y, 2);
    EXPECT_EQ(kToolEdit, GetToolMode());
    // An area of no height (a click, or a flat drag) leaves the view as it was: no zoom
    // divided by zero.
    const ViewGeometry before = w->View();
    for (POINT to : {POINT{p.x, p.y}, POINT{p.x + 30, p.y}, POINT{p.x, p.y + 30}}) {
        Command(w, kCmdToolZoom);
        Drag(w, p, to, true);
        EXPECT_EQ(before.scale, w->View().scale);
        EXPECT_EQ(before.panX, w->View().panX);
        EXPECT_EQ(before.panY, w->View().panY);
    }
    EXPECT_FALSE(w->ZoomToArea(10, 10, 10, 40));
}

TEST_F(SplineToolsTest, CtrlMovesAndSizesTheTemplateInsteadOfTheView) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->GetRotoscope());
    EXPECT_TRUE(w->GetRotoscope()->picture.empty());  // no picture behind the front view yet
    Rotoscope& front = w->Document()->editState->rotoscopes[0];
    front.picture = "C:\\pictures\\face.tga";
    front.scale = 1.0f;
    ASSERT_EQ(&front, w->GetRotoscope());
    const float panX = w->View().panX, scale = w->View().scale;
    Command(w, kCmdToolMove);
    Drag(w, POINT{100, 100}, POINT{140, 80}, false, MK_CONTROL);
    EXPECT_EQ(panX, w->View().panX);
    // The template moves against the mouse in x and with it in y, in model units.
    EXPECT_EQ(static_cast<std::int32_t>(-40 / scale), front.placement[0]);
    EXPECT_EQ(static_cast<std::int32_t>(-20 / scale), front.placement[1]);
    Command(w, kCmdToolZoom);
    Drag(w, POINT{100, 100}, POINT{150, 100}, false, MK_CONTROL);
    EXPECT_FLOAT_EQ(1.5f, front.scale);
    EXPECT_EQ(scale, w->View().scale);
    Command(w, kCmdToolZoom);
    Drag(w, POINT{300, 100}, POINT{0, 100}, false, MK_CONTROL);
    EXPECT_FLOAT_EQ(0.001f, front.scale);  // never below its floor
    // Without Ctrl the view pans again.
    Command(w, kCmdToolMove);
    Drag(w, POINT{100, 100}, POINT{120, 100});
    EXPECT_NE(panX, w->View().panX);
    // Other views have no template of their own here.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD7, 0);
    EXPECT_EQ(nullptr, w->GetRotoscope());
}

TEST_F(SplineToolsTest, CtrlShiftZoomBringsThePerspectiveEyeNearerButNeverPastTenUnits) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    GetGlobalSettings().perspectiveBirdsEye = true;
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD7, 0);
    EXPECT_EQ(-600.0f, w->View().perspective);
    const float scale = w->View().scale;
    Command(w, kCmdToolZoom);
    // 50 pixels to the right: a hundredth of the distance each.
    Drag(w, POINT{150, 100}, POINT{200, 100}, false, MK_CONTROL | MK_SHIFT);
    EXPECT_FLOAT_EQ(-300.0f, w->View().perspective);
    EXPECT_EQ(scale, w->View().scale);
    Command(w, kCmdToolZoom);
    Drag(w, POINT{100, 100}, POINT{390, 100}, false, MK_CONTROL | MK_SHIFT);
    EXPECT_FLOAT_EQ(-10.0f, w->View().perspective);
    EXPECT_FLOAT_EQ(-10.0f, w->EyeDistance());
    GetGlobalSettings().perspectiveBirdsEye = false;
    w->ApplyBirdsEyePerspective(false);
}

TEST_F(SplineToolsTest, ThePivotToolPlacesThePivotUnderTheMouseAlongTheAxesThatMayMove) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    float* pivot = w->Document()->Pivot();
    ASSERT_NE(nullptr, pivot);
    SetToolMode(kToolPivot);
    const POINT target = PixelOf(w, Vec3(20, 10, 0));
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(target.x, target.y));
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(target.x, target.y));
    EXPECT_NEAR(20.0f, pivot[0], 1.0f / w->View().scale);
    EXPECT_NEAR(10.0f, pivot[1], 1.0f / w->View().scale);
    EXPECT_EQ(0.0f, pivot[2]);
    // Its axes show while it is placed: x magenta ten units to the right.
    SetToolMode(kToolPivot);
    ASSERT_EQ(1, w->Redraw(0));
    const POINT axis = PixelOf(w, Vec3(pivot[0] + 5, pivot[1], pivot[2]));
    EXPECT_EQ(0xFF00FFu, w->Frame().GetFrameBufferPixel(axis.x, axis.y));
    // Undo puts it back.
    Command(w, kCmdSculptUndo);
    EXPECT_EQ(0.0f, pivot[0]);
    EXPECT_EQ(0.0f, pivot[1]);
    // With only y free, the pivot moves along y alone.
    const std::uint32_t locks = g_axisLocks;
    g_axisLocks = 0x2;
    SetToolMode(kToolPivot);
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(target.x, target.y));
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(target.x, target.y));
    g_axisLocks = locks;
    EXPECT_EQ(0.0f, pivot[0]);
    EXPECT_NEAR(10.0f, pivot[1], 1.0f / w->View().scale);
    // Snapping puts it on the grid.
    GetSculptureSettings().flags |= 0x02;
    GetSculptureSettings().gridSpacing = 20;
    SetToolMode(kToolPivot);
    const POINT close = PixelOf(w, Vec3(23, 9, 0));
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(close.x, close.y));
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(close.x, close.y));
    EXPECT_EQ(20.0f, pivot[0]);
    EXPECT_EQ(0.0f, pivot[1]);
}

TEST_F(SplineToolsTest, TheTangentHandleNearestTheMouseIsPicked) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    // The middle point of the first spline, (40, 0, 10): its In tangent runs back toward
    // (0, 0), its Out tangent reversed on toward (40, 30).
    ControlPoint* model = (*w->Document()->ModelSplines())->first->next;
    ControlPoint* edit = w->Document()->workingSplines->first->next;
    const POINT at = PixelOf(w, model->Position());
    for (const auto& c : {std::make_pair(POINT{at.x - 20, at.y + 1}, false), std::make_pair(POINT{at.x + 3, at.y - 20}, true)}) {
        ControlPoint* m = model;
        ControlPoint* e = edit;
        w->PickTangentHandle(c.first.x, c.first.y, &m, &e);
        EXPECT_EQ(model, m);
        EXPECT_EQ(edit, e);
        EXPECT_EQ(c.second, (w->Document()->editState->flags & 0x01) != 0) << c.first.x << "," << c.first.y;
    }
}

TEST_F(SplineToolsTest, TheCurrentPointsMarkerAndTheCrossShowInEveryViewOfTheModel) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    Command(w, kCmdNewSculptWindow);
    std::vector<SculptureWindow*> both = SculptWindows();
    ASSERT_EQ(2u, both.size());
    // A click on (40, 0, 10) makes it the current point: the piece from (0, 0, 0) to it turns
    // yellow in both views.
    const POINT p = PixelOf(w, Vec3(40, 0, 10));
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    // Yellow pixels between the two points' columns, in the rows around them.
    auto yellow = [&](SculptureWindow* s) {
        s->Redraw(0);
        const POINT a = PixelOf(s, Vec3(0, 0, 0)), b = PixelOf(s, Vec3(40, 0, 10));
        int count = 0;
        for (int x = a.x + 2; x < b.x - 1; ++x)
            for (int y = s->View().top; y <= s->View().bottom; ++y) count += s->Frame().GetFrameBufferPixel(x, y) == 0x00FFFFu;
        return count;
    };
    for (SculptureWindow* s : both) EXPECT_GT(yellow(s), 5);
    w->EraseCurrentCpMarker();
    for (SculptureWindow* s : both) EXPECT_EQ(0, yellow(s));
    w->DrawCurrentCpMarker();
    for (SculptureWindow* s : both) EXPECT_GT(yellow(s), 5);
    // The cross marker: a ring of radius 4 about the point, in both views, until erased.
    w->DrawCrossInViews(Vec3(0, 60, 0), false);
    for (SculptureWindow* s : both) {
        s->Redraw(0);
        const POINT c = PixelOf(s, Vec3(0, 60, 0));
        EXPECT_EQ(0xFFFFFFu, s->Frame().GetFrameBufferPixel(c.x + 4, c.y));
        EXPECT_EQ(0xFFFFFFu, s->Frame().GetFrameBufferPixel(c.x - 1, c.y - 5));
    }
    w->DrawCrossInViews(Vec3(0, 60, 0), true);
    for (SculptureWindow* s : both) {
        s->Redraw(0);
        const POINT c = PixelOf(s, Vec3(0, 60, 0));
        EXPECT_EQ(0u, s->Frame().GetFrameBufferPixel(c.x + 4, c.y));
    }
}

}  // namespace

namespace {

TEST_F(SplineToolsTest, EachViewPointKeepsItsOwnPanAndZoom) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    w->View().panX = 12.75f;
    w->View().panY = -3.5f;
    w->View().scale = 2.25f;
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD5, 0);  // Top: its own (never set) pan and zoom
    EXPECT_EQ(1.0f, w->View().scale);
    EXPECT_EQ(0.0f, w->View().panX);
    w->View().scale = 4;
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);  // Front again: pan in whole units
    EXPECT_EQ(12.0f, w->View().panX);
    EXPECT_EQ(-3.0f, w->View().panY);
    EXPECT_EQ(2.25f, w->View().scale);
    EXPECT_EQ(4.0f, w->ViewScaleOf(4));
    EXPECT_TRUE(w->FixedView());
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD7, 0);
    EXPECT_FALSE(w->FixedView());
    EXPECT_EQ(0u, w->PictureMark());
}

TEST_F(SplineToolsTest, TheViewSettingsDialogSetsAnglesPanAndZoomWithinTheirRanges) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    // The dialog's six fields, as "DlgViewSettings" has them.
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dialog);
    const char* texts[] = {"270", "-15", "40", "0", "7.5", "-2"};  // roll, tilt, swivel, zoom %, x, y
    for (int i = 0; i < 6; ++i)
        CreateWindowExA(0, "EDIT", texts[i], WS_CHILD, 0, 0, 10, 10, dialog, reinterpret_cast<HMENU>(101 + i), nullptr,
                        nullptr);
    w->ApplyViewSettings(dialog, 1);
    EXPECT_EQ(6, w->ViewNumber());
    EXPECT_EQ("SCULPTURE: [Bird's Eye] model", Caption(w));
    EXPECT_EQ(40.0f, w->TurnAngles().x);  // swivel, tilt, roll
    EXPECT_EQ(-15.0f, w->TurnAngles().y);
    EXPECT_EQ(180.0f, w->TurnAngles().z);  // 270 is past the half turn
    EXPECT_EQ(w->TurnAngles().z, w->SavedTurnAngles().z);
    EXPECT_FALSE(w->FixedView());
    EXPECT_FLOAT_EQ(0.001f, w->View().scale);  // a zoom of 0 % is the floor
    EXPECT_EQ(7.5f, w->View().panX);
    EXPECT_EQ(-2.0f, w->View().panY);
    DestroyWindow(dialog);
}

TEST_F(SplineToolsTest, AModelChangedElsewhereIsTakenUpBeforeTheNextDrawing) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    EXPECT_EQ(0, w->UpdateModel(w, 0));  // nothing pending
    // Another window moves a model point and marks the segment.
    (*s->ModelSplines())->first->vectors[0] = 25;
    s->flags |= kSegmentPendingUpdate;
    ASSERT_EQ(1, w->Redraw(0));
    EXPECT_EQ(25.0f, s->workingSplines->first->vectors[0]);
    EXPECT_EQ(0, s->flags & kSegmentPendingUpdate);
    EXPECT_EQ(1, w->UpdateModel(w, 1));  // forced
}

int g_hookCalls = 0;
int g_hookAnswer = 1;
int CountingHook(SplineEditWindow*, Segment*) {
    ++g_hookCalls;
    return g_hookAnswer;
}

TEST_F(SplineToolsTest, BuildingTheRenderSceneBringsTheEditCopyUpAndHandsOverToTheRenderer) {
    SculptureWindow* w = OpenModel();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(1, w->BuildRenderScene());  // no renderer installed: nothing more to do
    (*w->Document()->ModelSplines())->first->flags |= CP_HIDDEN;
    SetSplineRenderHook(CountingHook);
    g_hookCalls = 0;
    EXPECT_EQ(1, w->BuildRenderScene());
    EXPECT_EQ(1, g_hookCalls);
    EXPECT_NE(0, w->Document()->workingSplines->first->flags & CP_HIDDEN);  // the states copied
    g_hookAnswer = 0;
    EXPECT_EQ(0, w->BuildRenderScene());
    g_hookAnswer = 1;
    SetSplineRenderHook(nullptr);
}

// The grid of the fixed views as the window draws it: a grey line through every multiple of
// the spacing (20 units), at the pixel where a point there is drawn; none once its lines lie 5
// pixels apart or closer (20 units at zoom 0.25), and none in the bird's eye view. While a
// drag runs, every point of the model shows a dot inside its box, over the curve through it:
// red, green where the point is selected; the drag over, the curve shows there again.
TEST_F(SplineViewsTest, TheGridOfTheFixedViewsAndThePointsDotsWhileADragRuns) {
    GetSculptureSettings().flags |= 0x01;
    GetSculptureSettings().gridSpacing = 20;
    SculptureWindow* w = OpenPoints("grid.seg", {{0, 0, 0}, {40, 0, 0}, {40, 30, 0}});
    ASSERT_NE(w, nullptr);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);  // Front
    ViewGeometry& v = w->View();
    auto at = [&](float x, float y) {
        const POINT p = PixelOf(w, Vec3(x, y, 0));
        return w->Frame().GetFrameBufferPixel(p.x, p.y) & 0xFFFFFFu;
    };
    auto show = [&](float scale, float panX, float panY) {
        v.scale = scale;
        v.panX = panX;
        v.panY = panY;
        ASSERT_EQ(w->Redraw(0), 1);
    };
    const std::uint32_t grey = 0x808080, black = 0, white = 0xFFFFFF, red = 0x0000FF, green = 0x00FF00;
    show(2, -20, -15);
    // Away from the splines: the lines x = 0, 20, 40 and y = 40, 60; nothing between them.
    EXPECT_EQ(at(0, 50), grey);
    EXPECT_EQ(at(20, 50), grey);
    EXPECT_EQ(at(-20, 50), grey);
    EXPECT_EQ(at(10, 40), grey);
    EXPECT_EQ(at(10, 50), black);
    EXPECT_EQ(at(30, 70), black);
    show(0.25f, 0, 0);
    EXPECT_EQ(at(-20, 50), black);  // 5 pixels apart: no grid
    show(0.26f, 0, 0);
    EXPECT_EQ(at(-20, 50), grey);  // 5.2 pixels apart
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD7, 0);  // Bird's Eye
    ASSERT_EQ(w->Redraw(0), 1);
    int greys = 0;
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) greys += (w->Frame().GetFrameBufferPixel(x, y) & 0xFFFFFFu) == grey;
    EXPECT_EQ(greys, 0);

    // A drag of the Move tool: the dots show at the drawing made while it runs.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);
    show(2, -20, -15);
    EXPECT_EQ(at(40, 0), white);  // the curve runs through the point
    SetToolMode(kToolModeMove);
    const POINT from = PixelOf(w, Vec3(20, 20, 0));
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    SendMessageA(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + 10, from.y));
    EXPECT_EQ(at(40, 0), red);
    EXPECT_EQ(at(0, 0), red);
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(from.x + 10, from.y));
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(at(40, 0), white);
    // Every point selected (Ctrl+A): green dots while the next drag runs.
    Command(w, 1136);
    SetToolMode(kToolModeMove);
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    SendMessageA(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x, from.y + 10));
    EXPECT_EQ(at(40, 0), green);
    EXPECT_EQ(at(40, 30), green);
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(from.x, from.y + 10));
    GetSculptureSettings().flags &= ~0x01;
}

}  // namespace
