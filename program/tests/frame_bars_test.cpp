// The frame as a home for the modes: menus per window kind, the StatusBar's hints and
// meter, the floating panels and their menu texts, undo menu texts, and the window layout
// kept across a restart.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "program/app_startup.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/frame/window_layout.h"
#include "foundation/windows/custom_controls.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/undo_stack.h"
#include "resources/resource_ids.h"

namespace {

// The tests drive the shared frame with real window messages and direct calls, then read the
// result back from its live menu, the status bar fields and the panel windows. The FrameBarsTest
// fixture builds both bars before a test and puts panels, documents and menu back afterwards,
// because the frame, the panel flags and positions and the undo limit outlive a single test. Small
// window and command classes count the calls they receive, which shows which hook ran and who
// deleted what. The PanelPlacement and LayoutText tests call plain functions and need no window.
std::string FieldText(int id) {
    std::string text;
    GetEditBoxString(GetStatusBar(), id, &text);
    return text;
}

// MF_BYCOMMAND searches the popups as well as the bar. The buffer starts zeroed, so an id the menu
// lacks gives an empty string, and a longer text is cut at 127 characters.
std::string MenuText(int id) {
    char text[128] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), static_cast<UINT>(id), text, sizeof text, MF_BYCOMMAND);
    return text;
}

// GetMenuState answers 0xFFFFFFFF for an id it can't find. The menu handle is fetched on every
// call because the frame's menu is swapped while a test runs.
bool HasItem(int id) { return GetMenuState(GetMenu(GetFrameWindow()), static_cast<UINT>(id), MF_BYCOMMAND) != 0xFFFFFFFF; }

// A document window of any kind with its own menu; it swaps the frame like the modes do.
class KindWindow : public Window {
public:
    KindWindow(std::uint16_t kind, const char* menu) {
        SetKind(kind);
        SetMenuName(menu);
    }
    // On activation the window names itself as the activated object; on deactivation it passes on
    // what it was given. The hooks only count, so a test can tell a full panel change (create,
    // destroy) from a mere refresh.
    void OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) override {
        PanelHooks hooks;
        hooks.create = [this] { ++creates; };
        hooks.destroy = [this] { ++destroys; };
        hooks.refresh = [this] { ++refreshes; };
        SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject, hooks);
    }
    bool UsesGraphicsAssist() override { return true; }
    int creates = 0, destroys = 0, refreshes = 0;
};

// Every window made here uses the Direction window class, whatever its kind. What differs between
// two of them is the kind and menu name given to the constructor, not the Win32 class.
HWND OpenKindWindow(KindWindow* w) {
    return CreateWindowObject(w, w->Kind(), nullptr, [&] {
        return CreateMdiChild(GetDirectClassName(), "doc", 0, 0, 200, 150, SW_SHOWNORMAL, w);
    });
}

class FrameBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateStatusBar();
        CreateDefaultTopBar();
    }
    // Flags and positions go back to 0 and {0, 0}, the values for a closed panel that was never
    // placed, so that no layout leaks into the next test.
    void TearDown() override {
        for (int p = 0; p < kFramePanelCount; ++p) {
            CloseFramePanel(static_cast<FramePanel>(p));
            SetPanelFlag(static_cast<FramePanel>(p), 0);
            SetPanelPos(static_cast<FramePanel>(p), {0, 0});
        }
        CloseDocumentWindows();
        DestroyAllRegistered();
        Pump();
        // The old menu is fetched before the swap and destroyed after it. Windows destroys only
        // the menu still attached to a window, so a replaced one would leak; destroying it first
        // would leave the frame holding a dead handle.
        HMENU old = GetMenu(GetFrameWindow());
        SetMdiMenu(LoadMenuA(GetInstance(), "MenuInit"), nullptr);
        if (old) DestroyMenu(old);
    }
};

}  // namespace

TEST_F(FrameBarsTest, MenuFollowsTheActiveWindowKind) {
    EXPECT_TRUE(DefaultTopBarShown());
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    EXPECT_TRUE(HasItem(CMD_SAVE_CHOREOGRAPHY)) << "the Direction window's menu";
    EXPECT_FALSE(DefaultTopBarShown());
    const HMENU directMenu = GetMenu(GetFrameWindow());

    // This window has the kind of the Direction window already open, so activating it runs just
    // the refresh hook and the menu handle stays identical.
    auto* same = new KindWindow(kKindDirection, "MenuDirect");
    OpenKindWindow(same);
    EXPECT_EQ(GetMenu(GetFrameWindow()), directMenu) << "a window of the same kind keeps the menu";
    EXPECT_EQ(same->refreshes, 1);
    EXPECT_EQ(same->creates, 0);

    // The destroy count lands on the window that was active until now, and the create count on the
    // new one. MenuInit has no Save Choreography item, which makes its absence proof of the swap.
    auto* other = new KindWindow(kKindSculpture, "MenuInit");
    OpenKindWindow(other);
    EXPECT_NE(GetMenu(GetFrameWindow()), directMenu);
    EXPECT_FALSE(HasItem(CMD_SAVE_CHOREOGRAPHY));
    EXPECT_EQ(other->creates, 1);
    EXPECT_EQ(same->destroys, 1) << "another kind takes the panels down";
    EXPECT_EQ(GetActiveChildWindow(), other);

    // With the last document gone the frame falls back to its initial menu and default top bar.
    // The KindWindow pointers are not read past this point.
    CloseDocumentWindows();
    Pump();
    EXPECT_EQ(GetMdiChildCount(), 0);
    EXPECT_TRUE(HasItem(CMD_GLOBAL_PREFERENCES));
    EXPECT_FALSE(HasItem(CMD_SAVE_CHOREOGRAPHY));
    EXPECT_TRUE(DefaultTopBarShown());
    EXPECT_NE(GetTopBar(), nullptr);
    EXPECT_EQ(GetActiveChildWindow(), nullptr);
}

TEST_F(FrameBarsTest, StatusHintsFromMenusAndControls) {
    // WM_MENUSELECT carries the item id in the low word and the flags in the high word, so the
    // hint can be tested without opening a menu. A command without a shortcut leaves a single
    // space in the key field, not an empty string.
    SendMessageA(GetFrameWindow(), WM_MENUSELECT, MAKEWPARAM(CMD_GLOBAL_PREFERENCES, MF_MOUSESELECT),
                 reinterpret_cast<LPARAM>(GetMenu(GetFrameWindow())));
    EXPECT_EQ(FieldText(kStatusTextField), "Edit the Global preferences.");
    EXPECT_EQ(FieldText(kStatusKeyField), " ");

    HWND newButton = FindDlgControl(GetTopBar(), 10701);
    ASSERT_NE(newButton, nullptr);
    // The wParam of WM_SETCURSOR names the window under the cursor, and the lParam holds the
    // hit-test code and mouse message. The hint is looked up from that handle, so the real pointer
    // need not move.
    SendMessageA(GetTopBar(), WM_SETCURSOR, reinterpret_cast<WPARAM>(newButton), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(FieldText(kStatusKeyField), "Ctrl+N");
    EXPECT_EQ(FieldText(kStatusTextField), "Create a new Choreography.");

    SetStatusText("");
    EXPECT_EQ(FieldText(kStatusKeyField), " ");
    EXPECT_EQ(FieldText(kStatusTextField), "");
}

TEST_F(FrameBarsTest, MeterTextsAndStatusBarLayout) {
    // Each case holds the value set, whether the meter shows, and its text. 0 shows the caption
    // alone, 150 is capped at 100%, and 65535 hides the meter and leaves the text empty.
    const std::tuple<int, bool, std::string> cases[] = {
        {0, true, "Rendering"}, {50, true, "Rendering: 50%"}, {150, true, "Rendering: 100%"}, {65535, false, ""}};
    for (const auto& [percent, shown, text] : cases) {
        SetStatusMeter("Rendering", percent);
        // The record's picture field is what carries the percentage from SetStatusMeter to
        // MeterText, so the pair is tested together without painting anything.
        const ControlDescriptor* meter = FindControlRecord(GetStatusBar(), 10052);
        ASSERT_NE(meter, nullptr);
        std::string drawn;
        EXPECT_EQ(MeterText(MeterCaption(), meter->picture, &drawn), shown) << percent;
        EXPECT_EQ(drawn, text) << percent;
    }
    SetStatusMeter("", -1);

    // After a resize the text field and meter keep to the right edge.
    MoveWindow(GetStatusBar(), -1, 0, 802, 21, TRUE);
    RECT client;
    GetClientRect(GetStatusBar(), &client);
    // Gives a control's rectangle in status bar client coordinates. MapWindowPoints with a null
    // source converts from the screen, and the count of 2 treats the RECT as its two corner
    // points.
    auto placed = [](int id) {
        RECT r;
        GetWindowRect(FindDlgControl(GetStatusBar(), id), &r);
        MapWindowPoints(nullptr, GetStatusBar(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // The meter takes the last 200 pixels, and the text sits 2 pixels inside its surrounding
    // control on both sides. In a client area 802 wide the meter starts at 602, control 10053
    // spans 44 to 602 and the text 46 to 600.
    EXPECT_EQ(placed(10052).left, client.right - 200);
    EXPECT_EQ(placed(10053).left, 44);
    EXPECT_EQ(placed(10053).right, client.right - 200);
    EXPECT_EQ(placed(kStatusTextField).left, 46);
    EXPECT_EQ(placed(kStatusTextField).right, client.right - 202);
}

TEST_F(FrameBarsTest, PanelTogglesChangeTheirMenuTexts) {
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    struct Case {
        FramePanel panel;
        int show, hide;
        const char *showText, *hideText;
    };
    const Case cases[] = {
        {kToolsPanel, CMD_SHOW_TOOLS_PANEL, CMD_HIDE_TOOLS_PANEL, "Show T&ool Panel\tCtrl+T", "Hide T&ool Panel\tCtrl+T"},
        {kInfoPanel, CMD_SHOW_INFO_PANEL, CMD_HIDE_INFO_PANEL, "Show In&fo Panel\tCtrl+I", "Hide In&fo Panel\tCtrl+I"},
        {kAttributesPanel, CMD_SHOW_ATTRIBUTES_PANEL, CMD_HIDE_ATTRIBUTES_PANEL, "Show Att&ribute Panel\tCtrl+R",
         "Hide Att&ribute Panel\tCtrl+R"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuText(c.show), c.showText);
        // SendMessage returns only after the command has been handled, so the panel and menu can
        // be checked straight away.
        SendMessageA(GetFrameWindow(), WM_COMMAND, c.show, 0);
        ASSERT_NE(GetPanelWindow(c.panel), nullptr);
        EXPECT_TRUE(IsWindowVisible(GetPanelWindow(c.panel)));
        // A toggle changes the item's command id along with its text. While the panel is open the
        // show id is gone from the menu, and the hide id stands in its place.
        EXPECT_FALSE(HasItem(c.show));
        EXPECT_EQ(MenuText(c.hide), c.hideText);
        EXPECT_EQ(GetPanelFlag(c.panel), 1u);
        SendMessageA(GetFrameWindow(), WM_COMMAND, c.hide, 0);
        EXPECT_EQ(GetPanelWindow(c.panel), nullptr);
        EXPECT_EQ(MenuText(c.show), c.showText) << "toggling twice restores id and text";
        EXPECT_FALSE(HasItem(c.hide));
    }
    // Ctrl+T, Ctrl+I and Ctrl+R, as the menu texts say, toggle them from the keyboard.
    const HWND direction = FindDirectionWindow()->Handle();
    for (const auto& [key, panel] : {std::pair<int, FramePanel>{'T', kToolsPanel}, {'I', kInfoPanel},
                                     {'R', kAttributesPanel}}) {
        // The same key combination is sent twice: the first press must open the panel and the
        // second must close it.
        for (bool shown : {true, false}) {
            SendMessageA(GetFrameWindow(), WM_KEYDOWN, VK_CONTROL, 0);
            SendMessageA(GetFrameWindow(), WM_KEYDOWN, key, 0);
            // Releasing Ctrl matters beyond this loop, since the plain T sent later must be seen
            // without it.
            SendMessageA(GetFrameWindow(), WM_KEYUP, VK_CONTROL, 0);
            EXPECT_EQ(shown, GetPanelWindow(panel) != nullptr) << static_cast<char>(key);
        }
    }
    // Without Ctrl the letters are no toggles.
    SendMessageA(direction, WM_KEYDOWN, 'T', 0);
    EXPECT_EQ(nullptr, GetPanelWindow(kToolsPanel));
    // The system-menu Close of a panel is the same as its toggle.
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_SHOW_TOOLS_PANEL, 0);
    SendMessageA(GetPanelWindow(kToolsPanel), WM_CLOSE, 0, 0);
    EXPECT_EQ(GetPanelWindow(kToolsPanel), nullptr);
    EXPECT_EQ(MenuText(CMD_SHOW_TOOLS_PANEL), "Show T&ool Panel\tCtrl+T");
}

TEST(PanelPlacement, CentredFirstThenKeptInsideTheScreen) {
    struct Case {
        PanelPosition remembered;
        int width, height, screenWidth, screenHeight;
        PanelPosition placed;
    };
    // Centring halves the free space: (1024 - 100) / 2 = 462 and (768 - 200) / 2 = 284. In the
    // third case 1200 + 100 and 700 + 200 both pass the screen's edge, so the panel moves back to
    // 1024 - 100 = 924 and 768 - 200 = 568.
    const Case cases[] = {
        {{0, 0}, 100, 200, 1024, 768, {462, 284}},       // never placed: centred
        {{50, 60}, 100, 200, 1024, 768, {50, 60}},       // kept
        {{1200, 700}, 100, 200, 1024, 768, {924, 568}},  // beyond a smaller screen: flush with its edges
        {{-30, 20}, 100, 200, 1024, 768, {-30, 20}},     // negative places are kept (another monitor)
    };
    for (const Case& c : cases) {
        const PanelPosition p = PlacePanel(c.remembered, c.width, c.height, c.screenWidth, c.screenHeight);
        EXPECT_EQ(p.x, c.placed.x) << c.remembered.x;
        EXPECT_EQ(p.y, c.placed.y) << c.remembered.y;
    }
}

namespace {

// An undo step that changes nothing but counts its living instances through the caller's counter,
// which must outlive it. That makes the deletions done by the undo stack visible.
class NamedEdit : public UndoCommand {
public:
    explicit NamedEdit(std::string name, int* alive) : name_(std::move(name)), alive_(alive) { ++*alive_; }
    ~NamedEdit() override { --*alive_; }
    // Returning itself lets one object serve both directions, so undoing and redoing create no
    // further commands and leave the alive count to pushes and deletions.
    UndoCommand* Undo(Window*) override { return this; }
    UndoCommand* Redo(Window*) override { return this; }
    void GetName(std::string* name) override { *name = name_; }

private:
    std::string name_;
    int* alive_;
};

// The two menu ids match the items the test adds to its own menu. The stack is a member, so it
// dies with the window object and takes its commands along.
class UndoingWindow : public RecordingWindow {
public:
    UndoStack* GetUndoStack() override { return &stack; }
    int GetUndoMenuId() override { return 1710; }
    int GetRedoMenuId() override { return 1711; }
    UndoStack stack;
};

// A missing id gives 0xFFFFFFFF, in which MF_GRAYED is set too. The tests therefore read the
// item's text as well before trusting the grey state.
UINT ItemState(int id) { return GetMenuState(GetMenu(GetFrameWindow()), static_cast<UINT>(id), MF_BYCOMMAND); }

}  // namespace

TEST_F(FrameBarsTest, UndoAndRedoMenuTextsAndDepthLimit) {
    HMENU menu = CreateMenu();
    HMENU edit = CreatePopupMenu();
    AppendMenuA(edit, MF_STRING, 1710, "Undo");
    AppendMenuA(edit, MF_STRING, 1711, "Redo");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    HMENU old = GetMenu(GetFrameWindow());
    SetMdiMenu(menu, nullptr);
    if (old) DestroyMenu(old);

    // The limit is shared by the whole program, so the old value is kept and restored at the end.
    const int savedLimit = GetUndoDepthLimit();
    SetUndoDepthLimit(5);
    int alive = 0;
    {
        UndoingWindow w;
        const char* names[] = {"Move", "Scale", "Bias", "Add", "Remove", "Move"};
        // Six pushes against a limit of 5 drop the first Move. Scale, Bias, Add, Remove and the
        // second Move remain, with that Move on top.
        for (const char* name : names) w.stack.PushUndo(new NamedEdit(name, &alive), true);
        EXPECT_EQ(w.stack.Count(), 5);
        EXPECT_EQ(alive, 5) << "the oldest was deleted";
        w.UpdateUndoMenu();
        EXPECT_EQ(MenuText(1710), "Undo Move\tCtrl-Z");
        EXPECT_EQ(MenuText(1711), "Redo \tCtrl-Y");
        EXPECT_TRUE(ItemState(1711) & MF_GRAYED);

        // Undo refreshes the menu texts itself; UpdateUndoMenu is needed only after the direct
        // pushes above.
        EXPECT_EQ(w.Undo(), 1);
        EXPECT_EQ(MenuText(1710), "Undo Remove\tCtrl-Z");
        EXPECT_EQ(MenuText(1711), "Redo Move\tCtrl-Y");
        EXPECT_FALSE(ItemState(1711) & MF_GRAYED);
        // Four more undos make five in all and empty the list. Scale was undone last, so it is the
        // first to be redone.
        for (int i = 0; i < 4; ++i) w.Undo();
        EXPECT_EQ(w.Undo(), 0) << "nothing left";
        EXPECT_EQ(MenuText(1710), "Undo \tCtrl-Z");
        EXPECT_TRUE(ItemState(1710) & MF_GRAYED);
        EXPECT_EQ(MenuText(1711), "Redo Scale\tCtrl-Y");
        EXPECT_EQ(w.Redo(), 1);
        EXPECT_EQ(MenuText(1710), "Undo Scale\tCtrl-Z");
        EXPECT_EQ(MenuText(1711), "Redo Bias\tCtrl-Y") << "the rest of the redo list stays";
    }
    // One command was on the undo side and four on the redo side when the window went out of
    // scope, so reaching 0 proves that both lists are freed.
    EXPECT_EQ(alive, 0);
    SetUndoDepthLimit(savedLimit);
}

TEST_F(FrameBarsTest, LayoutSurvivesARestart) {
    SettingsFileScope file;
    // CreateFrameWindow replaces the program's frame and client handles, so the shared ones are
    // remembered here and put back at the end for the tests that follow.
    const HWND firstFrame = GetFrameWindow();
    const HWND firstClient = GetMdiClientWindow();
    DestroyAllRegistered();

    // A frame of its own, with two panels open and moved.
    HWND frame = CreateFrameWindow(LoadMenuA(GetInstance(), "MenuInit"));
    ASSERT_NE(frame, nullptr);
    CreateStatusBar();
    CreateDefaultTopBar();
    EXPECT_FALSE(LoadWindowState()) << "no stored placement: maximised";
    EXPECT_EQ(GetPanelFlag(kToolsPanel), 1u) << "Tools belongs open by default";
    ShowWindow(frame, SW_SHOWNORMAL);
    MoveWindow(frame, 40, 30, 700, 500, TRUE);
    // Opening the Direction window brings up the panels whose flag is set. Tools appears that way,
    // while Info has to be opened by its command.
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    SendMessageA(frame, WM_COMMAND, CMD_SHOW_INFO_PANEL, 0);
    ASSERT_NE(GetPanelWindow(kToolsPanel), nullptr);
    ASSERT_NE(GetPanelWindow(kInfoPanel), nullptr);
    SetWindowPos(GetPanelWindow(kToolsPanel), nullptr, 11, 22, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(GetPanelWindow(kInfoPanel), nullptr, 333, 44, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    WINDOWPLACEMENT before{};
    before.length = sizeof before;
    // The placement must be read before WM_CLOSE, as the handle is dead afterwards.
    // GetWindowPlacement also needs the length field filled in beforehand.
    GetWindowPlacement(frame, &before);
    SendMessageA(frame, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(frame));
    const std::string firstState = ReadFileBytes(file.Path());
    // A panel line holds the open state, then x and y. Attributes was never opened or moved, so it
    // is written as three zeros.
    EXPECT_NE(firstState.find("ToolPanel=1 11 22"), std::string::npos) << firstState;
    EXPECT_NE(firstState.find("InfoPanel=1 333 44"), std::string::npos) << firstState;
    EXPECT_NE(firstState.find("AttributesPanel=0 0 0"), std::string::npos) << firstState;

    // Start again: the same places; saving again writes the same lines.
    for (int p = 0; p < kFramePanelCount; ++p) {
        // The panel state in memory is wiped, so the places found after the second start can only
        // have come from the settings file.
        SetPanelFlag(static_cast<FramePanel>(p), 0);
        SetPanelPos(static_cast<FramePanel>(p), {0, 0});
    }
    frame = CreateFrameWindow(LoadMenuA(GetInstance(), "MenuInit"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(LoadWindowState());
    WINDOWPLACEMENT after{};
    after.length = sizeof after;
    GetWindowPlacement(frame, &after);
    EXPECT_EQ(after.showCmd, before.showCmd);
    EXPECT_TRUE(EqualRect(&after.rcNormalPosition, &before.rcNormalPosition));
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    ASSERT_NE(GetPanelWindow(kInfoPanel), nullptr);
    RECT r;
    GetWindowRect(GetPanelWindow(kInfoPanel), &r);
    EXPECT_EQ(r.left, 333);
    EXPECT_EQ(r.top, 44);
    SendMessageA(frame, WM_CLOSE, 0, 0);
    Pump();
    // The whole file is compared, so a load followed by a save must neither move a value nor
    // reorder or add a line.
    EXPECT_EQ(ReadFileBytes(file.Path()), firstState);

    SetFrameWindow(firstFrame);
    SetMdiClientWindow(firstClient);
}

TEST(LayoutText, PlacementAndPanelLines) {
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    p.flags = 2;
    p.showCmd = SW_SHOWMINIMIZED;
    p.ptMinPosition = {-1, -1};
    p.ptMaxPosition = {-4, -4};
    p.rcNormalPosition = {10, 20, 610, 420};
    // The ten numbers are flags, show command, minimised x and y, maximised x and y, then left,
    // top, right and bottom. SW_SHOWMINIMIZED is 2 but is written as 1, SW_SHOWNORMAL.
    EXPECT_EQ(FormatPlacement(p), "2 1 -1 -1 -4 -4 10 20 610 420") << "never starts minimised";
    p.showCmd = SW_SHOWMAXIMIZED;
    EXPECT_EQ(FormatPlacement(p), "2 3 -1 -1 -4 -4 10 20 610 420");
    WINDOWPLACEMENT read{};
    ASSERT_TRUE(ParsePlacement(FormatPlacement(p), &read));
    EXPECT_EQ(read.length, sizeof(WINDOWPLACEMENT));
    EXPECT_EQ(read.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(read.rcNormalPosition.right, 610);
    EXPECT_FALSE(ParsePlacement("Bogus", &read));
    // Nine numbers are one short of a full placement, so the line is refused instead of being
    // filled up with zeros.
    EXPECT_FALSE(ParsePlacement("1 2 3 4 5 6 7 8 9", &read));
    // A line written by hand or by another program: the frame never starts hidden or
    // minimised, and a frame of no size is no placement (the frame comes up maximised).
    const std::pair<const char*, int> shows[] = {{"0 0", SW_SHOWNORMAL},  {"0 6", SW_SHOWNORMAL},
                                                 {"0 2", SW_SHOWNORMAL},  {"0 7", SW_SHOWNORMAL},
                                                 {"0 99", SW_SHOWNORMAL}, {"0 -3", SW_SHOWNORMAL}, {"0 11", SW_SHOWNORMAL},
                                                 {"0 3", SW_SHOWMAXIMIZED}, {"0 5", SW_SHOW}};
    for (const auto& [head, show] : shows) {
        // The head supplies the flags and show command, and the fixed tail a valid 600 by 400
        // frame, so only the show command decides the result.
        ASSERT_TRUE(ParsePlacement(std::string(head) + " 0 0 0 0 10 20 610 420", &read)) << head;
        EXPECT_EQ(read.showCmd, static_cast<UINT>(show)) << head;
    }
    // The rectangles have no width (10 to 10), no height (20 to 20), and edges the wrong way round
    // (10 to 5).
    for (const char* empty : {"0 1 0 0 0 0 10 20 10 420", "0 1 0 0 0 0 10 20 610 20", "0 1 0 0 0 0 10 20 5 10"})
        EXPECT_FALSE(ParsePlacement(empty, &read)) << empty;

    // Starting from 9 shows that each output is written, including y, for which the line has no
    // number.
    short state = 9, x = 9, y = 9;
    ParsePanelLine("1 -20", &state, &x, &y);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(x, -20);
    EXPECT_EQ(y, 0) << "a missing number reads as 0";
    EXPECT_EQ(FormatPanelLine(true, -20, 7), "1 -20 7");
}
