// The Direction window's mouse and layouts under Wine's null driver, driven by button
// messages at pixels computed here from the view's zoom and the client rectangle: the Add
// tool's click, the permanent Add tool's path, an Edit drag with the X axis off, its undo,
// a path closed by dropping its last point on its first, then Twin View and Quad View with
// their windows, view points, titles and the fit to the paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/direction_settings.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/settings_file.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/spline/selection.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "resources/direction_ids.h"
#include "resources/direction_panel_ids.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "testing/recording_seam.h"

namespace {

class DirectionMouse : public ::testing::Test {
protected:
    SettingsFileScope settings;
    RecordingSeam seam;
    Choreography& c = GetChoreography();
    DirectionWindow* w = nullptr;
    int centreX = 0, centreY = 0;
    const float zoom = 0.25f;  // a new choreography's Top view

    void SetUp() override {
        ASSERT_EQ(OpenDirectionWindow(""), 0);
        w = FindDirectionWindow();
        ASSERT_NE(w, nullptr);
        ShowWindow(w->Handle(), SW_SHOWNORMAL);
        MoveWindow(w->Handle(), 0, 0, 500, 400, TRUE);
        Pump();
        // The view's centre pixel, where the view's origin is drawn without pan.
        centreX = w->View().centerX;
        centreY = w->View().centerY;
        ASSERT_EQ(w->View().scale, zoom);
        // A new scene drags along every axis.
        ASSERT_EQ(c.displayFlags & kDirectionLimits, kDirectionLimits);
        SetToolMode(kDirectionToolEdit);
    }
    void TearDown() override {
        SetToolMode(kDirectionToolEdit);
        c.changed = false;
        CloseDocumentWindows();
        FreeChoreographyObjects(&c);
        FreeActionLinkList();
    }
    static void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    // The pixel of a ground point (x, z) in the Top view: right is +x, up the screen -z.
    POINT Pixel(float x, float z) const {
        return POINT{centreX + int(std::trunc(x * zoom)), centreY - int(std::trunc(-z * zoom))};
    }
    void Send(HWND h, UINT message, WPARAM keys, POINT p) {
        SendMessageA(h, message, keys, MAKELPARAM(p.x, p.y));
        Pump();
    }
    void Drag(POINT from, POINT to, WPARAM keys = 0) {
        Send(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | keys, from);
        Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON | keys, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON | keys, to);
        Send(w->Handle(), WM_LBUTTONUP, keys, to);
    }
    void Click(POINT p) { Drag(p, p); }
    std::vector<Vec3> Points(const Path* path) const {
        std::vector<Vec3> out;
        for (const ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) out.push_back(cp->Position());
        return out;
    }
};

void ExpectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 4.01f) << "x";  // one pixel is four units at a quarter zoom
    EXPECT_NEAR(a.y, b.y, 1e-3f) << "y";
    EXPECT_NEAR(a.z, b.z, 4.01f) << "z";
}

TEST_F(DirectionMouse, TheAddToolMakesOnePointUnderTheMouseAndGivesBackTheEditTool) {
    SetToolMode(kDirectionToolAdd);
    Click(Pixel(200, -120));
    ASSERT_NE(c.paths, nullptr);
    EXPECT_EQ(String("path0"), c.paths->name);
    ASSERT_EQ(Points(c.paths).size(), 1u);
    ExpectNear(Points(c.paths)[0], Vec3(200, 0, -120));
    EXPECT_EQ(GetToolMode(), kDirectionToolEdit);
    EXPECT_TRUE(c.changed);
    // Undo takes the point back, and its path with it.
    SendMessageA(w->Handle(), WM_COMMAND, CMD_UNDO, 0);
    Pump();
    EXPECT_EQ(c.paths, nullptr);
}

// Enter (or the right button) pressed while the left button is still down keeps the point
// being dragged where it is: the rest of the drag moves nothing and undo no longer takes the
// point back; the right button also ends the Add tools. Without the button Enter deselects
// every point.
TEST_F(DirectionMouse, EnterWithTheButtonHeldKeepsTheDraggedPointWhereItIs) {
    enum How { kDragOn, kEnter, kRightButton };
    struct Case {
        const char* name;
        int tool;
        How how;
        Vec3 kept;        // where the point ends up
        int toolAfter;
        bool undoRemoves; // Ctrl+Z takes the added point (and its path) back
    } cases[] = {
        {"Add, dragged to the end", kDirectionToolAdd, kDragOn, Vec3(200, 0, 200), kDirectionToolEdit, true},
        {"Add, Enter half way", kDirectionToolAdd, kEnter, Vec3(100, 0, 100), kDirectionToolEdit, false},
        {"permanent Add, Enter half way", kDirectionToolAddPermanent, kEnter, Vec3(100, 0, 100),
         kDirectionToolAddPermanent, false},
        {"permanent Add, right button half way", kDirectionToolAddPermanent, kRightButton, Vec3(100, 0, 100),
         kDirectionToolEdit, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetToolMode(k.tool);
        Send(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Pixel(0, 0));
        Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, Pixel(100, 100));
        if (k.how == kEnter) {
            SendMessageA(w->Handle(), WM_KEYDOWN, VK_RETURN, 0);
            Pump();
            EXPECT_NE(GetPathEditState().selection, nullptr);  // not the Deselect All of Enter alone
        } else if (k.how == kRightButton) {
            Send(w->Handle(), WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, Pixel(100, 100));
            Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, Pixel(150, 150));
            Send(w->Handle(), WM_RBUTTONUP, MK_LBUTTON, Pixel(150, 150));
        }
        Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, Pixel(200, 200));
        Send(w->Handle(), WM_LBUTTONUP, 0, Pixel(200, 200));
        ASSERT_NE(c.paths, nullptr);
        const std::vector<Vec3> points = Points(c.paths);
        ExpectNear(points.back(), k.kept);
        EXPECT_EQ(GetToolMode(), k.toolAfter);
        SetToolMode(kDirectionToolEdit);
        SendMessageA(w->Handle(), WM_COMMAND, CMD_UNDO, 0);
        Pump();
        EXPECT_EQ(c.paths == nullptr || Points(c.paths).size() < points.size(), k.undoRemoves);
        // Every path deleted for the next case.
        SendMessageA(w->Handle(), WM_COMMAND, CMD_DIRECTION_SELECT_ALL, 0);
        SendMessageA(w->Handle(), WM_COMMAND, CMD_DIRECTION_DELETE, 0);
        Pump();
        ASSERT_EQ(c.paths, nullptr);
    }
    // Enter on its own: Deselect All.
    SetToolMode(kDirectionToolAdd);
    Click(Pixel(0, 0));
    ASSERT_NE(GetPathEditState().selection, nullptr);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(GetPathEditState().selection, nullptr);
}

TEST_F(DirectionMouse, APathIsDrawnDraggedWithAnAxisOffAndClosedByDroppingItsEnd) {
    // The permanent Add tool: a press dragged out, then three clicks.
    SetToolMode(kDirectionToolAddPermanent);
    Drag(Pixel(-400, 400), Pixel(400, 400));
    Click(Pixel(400, -400));
    Click(Pixel(-400, -400));
    Click(Pixel(-400, 200));
    EXPECT_EQ(GetToolMode(), kDirectionToolAddPermanent);
    ASSERT_NE(c.paths, nullptr);
    std::vector<Vec3> points = Points(c.paths);
    ASSERT_EQ(points.size(), 5u);
    const Vec3 expected[] = {Vec3(-400, 0, 400), Vec3(400, 0, 400), Vec3(400, 0, -400), Vec3(-400, 0, -400),
                             Vec3(-400, 0, 200)};
    for (int i = 0; i < 5; ++i) ExpectNear(points[i], expected[i]);
    SetToolMode(kDirectionToolEdit);

    // Edit with the X axis off: the point at (400, -400) moves along z only.
    c.displayFlags &= ~kDirectionLimitX;
    Drag(Pixel(400, -400), Pixel(300, -300));
    points = Points(c.paths);
    EXPECT_NEAR(points[2].x, 400, 1e-3);
    EXPECT_NEAR(points[2].z, -300, 4.01);
    // Ctrl+Z puts it back.
    SendMessageA(w->Handle(), WM_COMMAND, CMD_UNDO, 0);
    Pump();
    ExpectNear(Points(c.paths)[2], Vec3(400, 0, -400));
    c.displayFlags |= kDirectionLimitX;

    // The last point dropped on the first closes the path: four points, a loop.
    Drag(Pixel(-400, 200), Pixel(-400, 396));
    const SplineCount n = CountSplinePoints(c.paths->spline);
    EXPECT_EQ(n.count, 4);
    EXPECT_TRUE(n.closed);
    EXPECT_EQ(GetPathEditState().selection, nullptr);
    // Undo of that drag cannot bring the freed point back; it leaves the path as it is.
    SendMessageA(w->Handle(), WM_COMMAND, CMD_UNDO, 0);
    Pump();
    EXPECT_EQ(CountSplinePoints(c.paths->spline).count, 4);
}

TEST_F(DirectionMouse, TheBiasToolBendsTheSelectedPointByHorizontalMotion) {
    SetToolMode(kDirectionToolAdd);
    Click(Pixel(0, 0));
    ControlPoint* p = c.paths->spline;
    // Added points stay selected until the next tool: the Alpha tool drags 30 pixels right,
    // then far past the limit and back.
    SetToolMode(kDirectionToolAlpha);
    const POINT at = Pixel(0, 0);
    Send(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, POINT{at.x + 30, at.y});
    EXPECT_FLOAT_EQ(p->alphaOut, 30);
    EXPECT_FLOAT_EQ(p->alphaIn, 30);  // a smooth point bends on both sides
    Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, POINT{at.x + 250, at.y});
    Send(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, POINT{at.x + 240, at.y});
    EXPECT_FLOAT_EQ(p->alphaOut, 170);
    Send(w->Handle(), WM_LBUTTONUP, 0, POINT{at.x + 240, at.y});
    EXPECT_EQ(GetToolMode(), kDirectionToolEdit);
}

TEST_F(DirectionMouse, TwinAndQuadViewsTileDirectionWindowsFittedToThePaths) {
    SetToolMode(kDirectionToolAddPermanent);
    Click(Pixel(-400, 0));
    Click(Pixel(800, 0));
    Click(Pixel(800, -200));
    SetToolMode(kDirectionToolEdit);
    // Maximized, as the program opens it: restoring it for the layout keeps it in the layout.
    ShowWindow(FindDirectionWindow()->Handle(), SW_SHOWMAXIMIZED);
    Pump();
    struct Layout {
        int key;  // with Ctrl and Shift
        std::vector<std::string> titles;  // in the order the windows were made
    } layouts[] = {
        {'2', {"DIRECTION: [Top] untitled", "DIRECTION: [Front] untitled"}},
        {'4',
         {"DIRECTION: [Right] untitled", "DIRECTION: [Camera] untitled", "DIRECTION: [Front] untitled",
          "DIRECTION: [Top] untitled"}},
    };
    for (const Layout& layout : layouts) {
        SetInputStateWord(kInputCtrl | kInputShift);
        SendMessageA(FindDirectionWindow()->Handle(), WM_KEYDOWN, layout.key, 0);
        SetInputStateWord(0);
        Pump();
        std::vector<std::string> titles;
        for (HWND h = GetWindow(GetMdiClientWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            char text[128] = {};
            GetWindowTextA(h, text, sizeof text);
            if (IsWindowVisible(h)) titles.push_back(text);
            EXPECT_FALSE(IsIconic(h)) << text;
        }
        EXPECT_EQ(titles.size(), layout.titles.size());
        for (const std::string& t : layout.titles)
            EXPECT_NE(std::find(titles.begin(), titles.end(), t), titles.end()) << t;
    }
    // The Top view of the quad layout is fitted: the path's box (1200 x 200 units) fills the
    // width less a tenth, centred.
    DirectionWindow* top = nullptr;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindDirection && static_cast<DirectionWindow*>(n->window)->ViewNumber() == 4)
            top = static_cast<DirectionWindow*>(n->window);
    ASSERT_NE(top, nullptr);
    const ViewGeometry& v = top->View();
    const float fit = std::fmin(float(v.width) / 1200.0f, float(v.height) / 200.0f) / 1.1f;
    EXPECT_NEAR(v.scale, fit, fit * 1e-3f);
    EXPECT_NEAR(v.panX, -200, 1e-2);
    EXPECT_NEAR(v.panY, -100, 1e-2);
}

// The Edit tool picks a point within 10 pixels of the mouse; a click farther from every
// point (one that only gives the view the keys) leaves the current path and point alone.
TEST_F(DirectionMouse, AnEditClickAwayFromEveryPointPicksNothing) {
    SetToolMode(kDirectionToolAdd);
    Click(Pixel(0, 0));
    SetToolMode(kDirectionToolAdd);
    Click(Pixel(800, 0));  // a second path, current now
    Path* second = c.currentPath;
    ASSERT_NE(second, c.paths);
    struct Case {
        POINT at;
        Path* current;
    } cases[] = {
        {POINT{Pixel(0, 0).x + 11, Pixel(0, 0).y}, second},  // 11 pixels off the first path's point
        {POINT{Pixel(0, 0).x + 6, Pixel(0, 0).y + 6}, c.paths},  // 8.5 pixels: picked
    };
    for (const Case& k : cases) {
        Click(k.at);
        EXPECT_EQ(c.currentPath, k.current) << k.at.x;
    }
    ExpectNear(c.paths->spline->Position(), Vec3(0, 0, 0));  // a click does not move it
}

// The Bottom view (keypad 0) sees the ground from below: z runs down the screen as in the
// Top view and x from right to left, so a point dragged 10 pixels right moves 40 units
// toward -x.
TEST_F(DirectionMouse, TheBottomViewShowsTheGroundFromBelow) {
    SetToolMode(kDirectionToolAdd);
    Click(Pixel(200, -120));
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_NUMPAD0, 0);
    Pump();
    ASSERT_EQ(w->ViewNumber(), 5);
    const POINT seen{centreX - 50, centreY - 30};
    Drag(seen, POINT{seen.x + 10, seen.y + 5});
    ExpectNear(Points(c.paths)[0], Vec3(160, 0, -100));
}

TEST_F(DirectionMouse, TheZoomButtonsOtherUseFitsTheViewToThePaths) {
    SetToolMode(kDirectionToolAddPermanent);
    Click(Pixel(0, 0));
    Click(Pixel(400, 0));
    Click(Pixel(400, -100));
    SetToolMode(kDirectionToolEdit);
    // A right click on the Zoom button: the path's box (400 x 100 units) fills the view less
    // a tenth, centred; the tool stays Edit.
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(IDC_DIRECTION_ZOOM, 1), 0);
    Pump();
    const ViewGeometry& v = w->View();
    const float fit = std::fmin(float(v.width) / 400.0f, float(v.height) / 100.0f) / 1.1f;
    EXPECT_NEAR(v.scale, fit, fit * 1e-3f);
    EXPECT_NEAR(v.panX, -200, 1e-2);
    EXPECT_NEAR(v.panY, -50, 1e-2);
    EXPECT_EQ(GetToolMode(), kDirectionToolEdit);
}

// The Info panel's fields of the current point: its position shown and typed (the
// selection moves, and Undo puts it back), its bias typed, clamped and shown as applied.
class DirectionPointFields : public DirectionMouse {
protected:
    void SetUp() override {
        SetPanelFlag(kInfoPanel, 1);
        DirectionMouse::SetUp();
        ASSERT_NE(Info(), nullptr);
    }
    void TearDown() override {
        DirectionMouse::TearDown();
        SetPanelFlag(kInfoPanel, 0);
    }
    static HWND Info() { return GetPanelWindow(kInfoPanel); }
    std::string Text(int id) {
        char text[64] = {};
        GetWindowTextA(FindDlgControl(Info(), id), text, sizeof text);
        return text;
    }
    void Type(int id, const char* text) {
        HWND field = FindDlgControl(Info(), id);
        ASSERT_NE(field, nullptr) << id;
        SetWindowTextA(field, text);
        SendMessageA(Info(), WM_COMMAND, MAKEWPARAM(id, kEditValueChanged), reinterpret_cast<LPARAM>(field));
        Pump();
    }
};

TEST_F(DirectionPointFields, PositionAndBiasOfTheCurrentPoint) {
    EXPECT_EQ(Text(IDC_DIR_MAGNITUDE_FIELD), "100.00");  // no point yet
    SetToolMode(kDirectionToolAdd);
    Click(Pixel(200, -120));
    ControlPoint* p = c.paths->spline;
    EXPECT_EQ(Text(IDC_DIR_POINT_X), "200.00");
    EXPECT_EQ(Text(IDC_DIR_POINT_Z), "-120.00");
    Type(IDC_DIR_POINT_X, "250");
    EXPECT_EQ(p->Position().x, 250);
    SendMessageA(w->Handle(), WM_COMMAND, CMD_UNDO, 0);
    Pump();
    EXPECT_EQ(p->Position().x, 200);
    struct Bias {
        int field;
        const char* typed;
        const char* shown;
        float ControlPoint::*in;
        float ControlPoint::*out;
        float value;
    } rows[] = {
        {IDC_DIR_ALPHA_FIELD, "200", "180.00", &ControlPoint::alphaIn, &ControlPoint::alphaOut, 180},
        {IDC_DIR_GAMMA_FIELD, "-12.5", "-12.50", &ControlPoint::gammaIn, &ControlPoint::gammaOut, -12.5f},
        {IDC_DIR_MAGNITUDE_FIELD, "-50", "0.00", &ControlPoint::magnitudeIn, &ControlPoint::magnitudeOut, 0},
        {IDC_DIR_MAGNITUDE_FIELD, "150", "150.00", &ControlPoint::magnitudeIn, &ControlPoint::magnitudeOut, 1.5f},
    };
    for (const Bias& b : rows) {
        Type(b.field, b.typed);
        EXPECT_EQ(Text(b.field), b.shown) << b.typed;
        EXPECT_FLOAT_EQ(p->*b.in, b.value) << b.typed;
        EXPECT_FLOAT_EQ(p->*b.out, b.value) << b.typed;  // a smooth point: both sides
    }
}

}  // namespace
