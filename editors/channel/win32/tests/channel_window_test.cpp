// The Channel window under Wine: opening and placement, the tool strip and its lists, the
// menu, the keys and mouse through the window's messages, the source window it tells, the
// Direction window's command and the Channel Preferences dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/scene_channels.h"
#include "editors/channel/channel_prefs.h"
#include "editors/channel/win32/channel_prefs_dialog.h"
#include "editors/channel/win32/channel_window.h"
#include "editors/channel/tests/channel_text.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/undo_stack.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "resources/channel_ids.h"
#include "resources/resource_ids.h"
#include "testing/recording_seam.h"

namespace {

const float kDefaults[3] = {5, 100, 0};

// A source window that counts what the Channel window tells it.
class SourceSpy : public DocumentWindow {
public:
    int OwnsChannelWindow(Window*) override { return 1; }
    void RedrawAll(int) override { ++redraws; }
    void SetModified(int flag) override { modified += flag; }
    void MarkDirty() override { ++dirty; }
    float GetCurrentFrame() override { return 3.0f; }
    int redraws = 0, modified = 0, dirty = 0;
};

class ChannelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_ = NewChannelSet(String("Test"), 3, 4, kDefaults);
        SetChannelKey(set_, 0, 1, 10);
        SetChannelKey(set_, 0, 5, 30);
        SetChannelKey(set_, 0, 10, 20);
    }
    void TearDown() override {
        DestroyAllRegistered();
        Pump();
        FreeChannelSet(&set_, ChannelPoolFree);
    }

    ChannelWindow* Open(Window* source = nullptr) {
        EXPECT_EQ(OpenChannelWindowDefault(set_, "Test Channel", {String("A"), String("B"), String("C")}, source), 0);
        Pump();
        return static_cast<ChannelWindow*>(FindWindowOfKind(kKindChannel));
    }
    static void Command(ChannelWindow* w, int id, int code = 0) {
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    static void Key(ChannelWindow* w, int vk) { SendMessageA(w->Handle(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }
    // A click of the left button at a key's frame and value.
    static void ClickAt(ChannelWindow* w, float frame, float value, WPARAM keys = MK_LBUTTON) {
        const ChannelView& v = w->Editor().View();
        const LPARAM at = MAKELPARAM(v.Column(frame - 1), v.Row(value));
        SendMessageA(w->Handle(), WM_LBUTTONDOWN, keys, at);
        SendMessageA(w->Handle(), WM_LBUTTONUP, keys & ~MK_LBUTTON, at);
    }
    static UINT MenuState(ChannelWindow* w, int id) {
        return GetMenuState(GetMenu(w->Handle()), static_cast<UINT>(id), MF_BYCOMMAND);
    }

    ChannelStateScope state_;
    ChannelSet* set_ = nullptr;
};

TEST_F(ChannelWindowTest, OpensCentredAndComesBackWhereItWas) {
    ChannelWindow* w = Open();
    ASSERT_NE(w, nullptr);
    RECT r;
    GetWindowRect(w->Handle(), &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 274 + GetCaptionHeight());
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 400) / 2);
    EXPECT_EQ(GetWindow(w->Handle(), GW_OWNER), GetFrameWindow()) << "owned by the frame, not an MDI child";
    char title[64] = {};
    GetWindowTextA(w->Handle(), title, sizeof title);
    EXPECT_STREQ(title, "Test Channel");
    EXPECT_NE(GetMenu(w->Handle()), nullptr);
    EXPECT_TRUE(MenuState(w, CMD_CHANNEL_UNDO) & MF_GRAYED);

    MINMAXINFO info{};
    SendMessageA(w->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 400);
    EXPECT_EQ(info.ptMinTrackSize.y, 274);

    // Moved, sized and zoomed; closing keeps all of it in the set.
    SetWindowPos(w->Handle(), nullptr, 30, 40, 520, 360, SWP_NOZORDER);
    w->Editor().View().scale = 12;
    SendMessageA(w->Handle(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(FindWindowOfKind(kKindChannel), nullptr);
    EXPECT_EQ(set_->view[0], 30);
    EXPECT_EQ(set_->view[2], 520);
    EXPECT_EQ(set_->viewRange[2], 12.0f);
    w = Open();
    GetWindowRect(w->Handle(), &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 520);
    EXPECT_EQ(r.bottom - r.top, 360);
    EXPECT_EQ(w->Editor().View().scale, 12.0f);
}

TEST_F(ChannelWindowTest, ChannelListKeysMouseAndMenuWorkTheKeys) {
    ChannelWindow* w = Open();
    ASSERT_NE(w, nullptr);
    HWND list = FindDlgControl(w->Handle(), IDC_CHANNEL_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    // The list chooses the current channel: shown, editable, its checks on.
    ListBoxSetCurSel(w->Handle(), IDC_CHANNEL_LIST, 0);
    Command(w, IDC_CHANNEL_LIST, LBN_SELCHANGE);
    EXPECT_EQ(set_->currentIndex, 0);
    EXPECT_EQ(set_->channels[0].flags, CHANNEL_SHOWN | CHANNEL_EDITABLE);
    EXPECT_EQ(GetDlgButtonCheck(w->Handle(), IDC_CHANNEL_EDITABLE), 1);

    // Pick the key at frame 5 with the mouse, nudge it with the arrow keys, undo from the menu.
    // Peak and the fields wait for a selection.
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(w->Handle(), IDC_CHANNEL_PEAK)));
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(w->Handle(), IDC_CHANNEL_FRAME)));
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(w->Handle(), IDC_CHANNEL_ADD)));
    const std::string before = RecordText(set_);
    ClickAt(w, 5, 30);
    ASSERT_NE(w->Editor().CurrentKey(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(w->Handle(), IDC_CHANNEL_PEAK)));
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(w->Handle(), IDC_CHANNEL_FRAME)));
    char text[32] = {};
    GetWindowTextA(FindDlgControl(w->Handle(), IDC_CHANNEL_FRAME), text, sizeof text);
    EXPECT_STREQ(text, "5") << "the frame field shows the current key";
    Key(w, VK_RIGHT);
    Key(w, VK_RIGHT);
    EXPECT_EQ(set_->channels[0].first->next->vectors[0], 6.0f);
    EXPECT_FALSE(MenuState(w, CMD_CHANNEL_UNDO) & MF_GRAYED);
    char item[64] = {};
    GetMenuStringA(GetMenu(w->Handle()), CMD_CHANNEL_UNDO, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Undo Move\tCtrl-Z");
    Command(w, CMD_CHANNEL_UNDO);
    Command(w, CMD_CHANNEL_UNDO);
    EXPECT_EQ(RecordText(set_), before);
    EXPECT_FALSE(MenuState(w, CMD_CHANNEL_REDO) & MF_GRAYED);

    // A key typed into the value field moves the selection there.
    SetEditBoxText(w->Handle(), IDC_CHANNEL_VALUE, "44");
    Command(w, IDC_CHANNEL_VALUE, kEditValueChanged);
    EXPECT_EQ(set_->channels[0].first->next->vectors[1], 44.0f);

    // The A key enters Add mode; a click adds a key; the mode goes back to Edit.
    Key(w, 'A');
    EXPECT_EQ(GetToolMode(), kChannelToolAdd);
    EXPECT_EQ(GetDlgButtonCheck(w->Handle(), IDC_CHANNEL_ADD), 1);
    ClickAt(w, 8, 25);
    EXPECT_EQ(GetToolMode(), kChannelToolEdit);
    EXPECT_EQ(GetDlgButtonCheck(w->Handle(), IDC_CHANNEL_EDIT), 1);
    bool found = false;
    for (ControlPoint* k = set_->channels[0].first; k; k = k->next)
        found |= k->vectors[0] == 7 && std::fabs(k->vectors[1] - 25) < 1;
    EXPECT_TRUE(found);
    // Ctrl+Z through the keys undoes it.
    SetInputStateWord(kInputCtrl);
    Key(w, 'Z');
    SetInputStateWord(0);
    found = false;
    for (ControlPoint* k = set_->channels[0].first; k; k = k->next) found |= k->vectors[0] == 7;
    EXPECT_FALSE(found);
}

TEST_F(ChannelWindowTest, TheSourceIsToldAndTheInterfaceSwitchDecidesItsRedraw) {
    auto* source = new SourceSpy();
    ASSERT_NE(MakeDocument(source, kKindSkeletal), nullptr);
    ChannelWindow* w = Open(source);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FindSource(), source);
    w->Editor().SelectChannel(0);
    ClickAt(w, 5, 30);
    Key(w, VK_UP);
    EXPECT_EQ(source->modified, 1);
    EXPECT_EQ(source->redraws, 1);
    EXPECT_EQ(source->dirty, 1);
    SetChannelFlag(kChannelInterface, false);
    Key(w, VK_UP);
    EXPECT_EQ(source->modified, 2) << "the document is marked modified in any case";
    EXPECT_EQ(source->redraws, 1) << "but its views are not redrawn";
    // + and - go to the source window's keys.
    DestroyMdiChild(source->Handle());
    Pump();
    EXPECT_EQ(w->FindSource(), nullptr);
    Key(w, VK_UP);  // with the source gone nobody is told, and nothing fails
}

TEST_F(ChannelWindowTest, ChoosingAnotherObjectRefillsTheListsAndClearsUndo) {
    Choreography c;
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    ASSERT_EQ(OpenChannelWindow(c.camera, "Scene", ChoreographyChannelObjects(&c), nullptr), 0);
    auto* w = static_cast<ChannelWindow*>(FindWindowOfKind(kKindChannel));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ComboBoxGetCount(w->Handle(), IDC_CHANNEL_KINDS), 7);
    EXPECT_EQ(ComboBoxGetCurSel(w->Handle(), IDC_CHANNEL_KINDS), 0);
    ListBoxSetCurSel(w->Handle(), IDC_CHANNEL_LIST, 1);
    Command(w, IDC_CHANNEL_LIST, LBN_SELCHANGE);
    Key(w, 'A');
    ClickAt(w, 1, 20);
    EXPECT_FALSE(MenuState(w, CMD_CHANNEL_UNDO) & MF_GRAYED);
    ComboBoxSetCurSel(w->Handle(), IDC_CHANNEL_KINDS, 2);
    Command(w, IDC_CHANNEL_KINDS, CBN_SELCHANGE);
    EXPECT_EQ(w->Set(), c.lights->set);
    EXPECT_TRUE(MenuState(w, CMD_CHANNEL_UNDO) & MF_GRAYED);
    EXPECT_EQ(SendMessageA(FindDlgControl(w->Handle(), IDC_CHANNEL_LIST), LB_GETCOUNT, 0, 0), 9);
    char name[32] = {};
    SendMessageA(FindDlgControl(w->Handle(), IDC_CHANNEL_LIST), LB_GETTEXT, 4, reinterpret_cast<LPARAM>(name));
    EXPECT_STREQ(name, "Intensity");
    // A kind without objects leaves the list where it was.
    ComboBoxSetCurSel(w->Handle(), IDC_CHANNEL_KINDS, 4);
    Command(w, IDC_CHANNEL_KINDS, CBN_SELCHANGE);
    EXPECT_EQ(ComboBoxGetCurSel(w->Handle(), IDC_CHANNEL_KINDS), 2);
    DestroyAllRegistered();
    FreeChoreographyObjects(&c);
}

TEST_F(ChannelWindowTest, ASecondWindowOnTheSetRedrawsWhenAKeyIsSet) {
    ChannelWindow* first = Open();
    ASSERT_EQ(OpenChannelWindowDefault(set_, "Second", {}, nullptr), 0);
    int windows = 0;
    ForEachWindowOfKind(kKindChannel, nullptr, &windows, [](Window*, void* n) {
        ++*static_cast<int*>(n);
        return 1;
    });
    EXPECT_EQ(windows, 2);
    // Each redraw paints the graph black first: clear a window's graph to white, set a key.
    const ChannelView& v = first->Editor().View();
    HDC dc = GetDC(first->Handle());
    const int x = v.area.left + 2, y = v.area.top + 2;
    SetPixel(dc, x, y, RGB(255, 255, 255));
    const COLORREF white = GetPixel(dc, x, y);
    SetChannelKey(set_, 1, 4, 50);
    const COLORREF after = GetPixel(dc, x, y);
    ReleaseDC(first->Handle(), dc);
    if (white == CLR_INVALID) GTEST_SKIP() << "no pixels to read on this display driver";
    EXPECT_EQ(after, RGB(0, 0, 0));
}

TEST_F(ChannelWindowTest, DrawsTheGraphWhereTheViewPutsIt) {
    auto* source = new SourceSpy();  // at frame 3
    ASSERT_NE(MakeDocument(source, kKindSkeletal), nullptr);
    ChannelWindow* w = Open(source);
    ASSERT_NE(w, nullptr);
    ChannelEditor& e = w->Editor();
    e.SelectChannel(0);
    e.SetChannelShown(2, false);  // its default 0 would lie on the zero line
    ChannelView& v = e.View();
    v.panFrames = 0;
    v.panValues = 20;
    v.scale = 20;
    v.aspect = 0.05f;  // one pixel a value
    w->Redraw(0);
    HDC dc = GetDC(w->Handle());
    auto at = [dc](int x, int y) { return GetPixel(dc, x, y); };
    if (at(v.area.left, v.area.top) == CLR_INVALID) {
        ReleaseDC(w->Handle(), dc);
        GTEST_SKIP() << "no pixels to read on this display driver";
    }
    const GraphArea& a = v.area;
    // The sunken frame: grey above and left, white below and right.
    EXPECT_EQ(at(a.left - 1, a.top + 5), RGB(128, 128, 128));
    EXPECT_EQ(at(a.right + 1, a.top + 5), RGB(255, 255, 255));
    // The zero line in red where no grid line crosses it (frames 1.5 and 2.5 lie between lines).
    EXPECT_EQ(at(v.Column(0.5f), v.Row(0)), RGB(255, 0, 0));
    // The grid: a brown line every 2 frames and every 25 values (20 pixels a frame, 1 a value).
    EXPECT_EQ(at(v.Column(3), v.Row(60) - 3), RGB(128, 64, 0));
    EXPECT_EQ(at(v.Column(1.5f), v.Row(25)), RGB(128, 64, 0));
    // Channel B has no keys: its default (100) across the graph, in grey.
    EXPECT_EQ(at(v.Column(1.5f), v.Row(100)), RGB(128, 128, 128));
    EXPECT_EQ(at(a.right, v.Row(100)), RGB(128, 128, 128));
    // The current channel in white: red markers on its keys, its last value on to the edge.
    EXPECT_EQ(at(v.Column(4), v.Row(30)), RGB(255, 0, 0));
    EXPECT_EQ(at(v.Column(9), v.Row(20)), RGB(255, 0, 0));
    EXPECT_EQ(at(v.Column(10), v.Row(20)), RGB(255, 255, 255));
    // The cross hairs at the source's frame 3, on the curve's value there.
    const float value = EvaluateChannel(&set_->channels[0], 3);
    EXPECT_EQ(at(v.Column(2) - 2, v.Row(value)), RGB(255, 0, 255));
    EXPECT_EQ(at(v.Column(2), a.top + 1), RGB(255, 0, 255));
    // A picked key turns green at once.
    ClickAt(w, 5, 30);
    EXPECT_EQ(at(v.Column(4), v.Row(30)), RGB(0, 255, 0));
    ReleaseDC(w->Handle(), dc);
}

// What a user can see of a Channel window and its set, as text.
std::string Observe(ChannelWindow* w) {
    std::string out = RecordText(w->Set());
    char line[160];
    ChannelEditor& e = w->Editor();
    std::snprintf(line, sizeof line, "selection %d current %p channel %d tool %d buffer %zu flags %x\n",
                  e.SelectionCount(), static_cast<void*>(e.CurrentKey()), e.CurrentIndex(), GetToolMode(),
                  ChannelPasteBuffer().size(), static_cast<unsigned>(ChannelFlags()));
    out += line;
    for (SelectionNode* s = e.Selection(); s; s = s->next) {
        std::snprintf(line, sizeof line, "selected %g %g\n", s->point->vectors[0], s->point->vectors[1]);
        out += line;
    }
    HMENU menu = GetMenu(w->Handle());
    for (int i = 0; i < GetMenuItemCount(GetSubMenu(menu, 0)); ++i) {
        std::snprintf(line, sizeof line, "item %u %x\n", GetMenuItemID(GetSubMenu(menu, 0), i),
                      GetMenuState(GetSubMenu(menu, 0), static_cast<UINT>(i), MF_BYPOSITION));
        out += line;
    }
    return out;
}

TEST_F(ChannelWindowTest, EveryItemOfTheChannelMenuAnswersOrIsGrayed) {
    // Two states: nothing chosen yet; and a channel with a picked key, a copy in the buffer
    // and a move to undo.
    const std::vector<std::function<void(ChannelWindow*)>> states = {
        [](ChannelWindow*) { ChannelPasteBuffer().clear(); },
        [](ChannelWindow* w) {
            w->Editor().SelectChannel(0);
            w->Editor().SelectChannel(2);
            ClickAt(w, 5, 30);
            Command(w, CMD_CHANNEL_COPY);
            ClickAt(w, 10, 20);
            Key(w, VK_UP);
        }};
    HMENU resource = LoadMenuA(GetModuleHandleA(nullptr), "MenuChannel");
    std::vector<int> ids;
    for (int i = 0; i < GetMenuItemCount(GetSubMenu(resource, 0)); ++i) {
        const UINT id = GetMenuItemID(GetSubMenu(resource, 0), i);
        if (id != 0 && id != static_cast<UINT>(-1)) ids.push_back(static_cast<int>(id));
    }
    DestroyMenu(resource);
    ASSERT_EQ(ids.size(), 15u);
    for (std::size_t s = 0; s < states.size(); ++s) {
        for (int id : ids) {
            DestroyAllRegistered();
            FreeChannelSet(&set_, ChannelPoolFree);
            SetUp();
            ChannelFlags() = kChannelDisplaySwitches | kChannelFrameAxis | kChannelValueAxis;
            SetToolMode(kChannelToolEdit);
            ChannelWindow* w = Open();
            ASSERT_NE(w, nullptr);
            states[s](w);
            if (MenuState(w, id) & (MF_GRAYED | MF_DISABLED)) continue;
            const std::string before = Observe(w);
            RecordingSeam seam;
            const std::vector<std::string> dialogs = RunWithDialogs([&] { Command(w, id); Pump(); });
            EXPECT_TRUE(!dialogs.empty() || !seam.boxes.empty() || Observe(w) != before)
                << "state " << s << ": item " << id << " neither grayed nor seen to do anything";
        }
    }
}

// --- Preferences ------------------------------------------------------------------------------

class ChannelPreferencesTest : public ChannelWindowTest {
protected:
    SettingsFileScope file_;
};

TEST_F(ChannelPreferencesTest, StartUpReadsTheSectionWithItsDefaultsAndCaseRule) {
    LoadChannelSettings();
    EXPECT_EQ(GetUndoDepthLimit(), -5) << "no section: 5 levels, unlimited";
    EXPECT_EQ(ChannelFlags() & kChannelDisplaySwitches, kChannelDisplaySwitches);
    WriteProfileString("CHANNEL", "UndoLevels", "8");
    WriteProfileString("CHANNEL", "UnlimitedUndo", "off");
    WriteProfileString("CHANNEL", "Grid", "on");
    WriteProfileString("CHANNEL", "Rulers", "Yes");
    LoadChannelSettings();
    EXPECT_EQ(GetUndoDepthLimit(), 8);
    EXPECT_TRUE(ChannelFlag(kChannelGrid));
    EXPECT_FALSE(ChannelFlag(kChannelRulers));
}

TEST_F(ChannelPreferencesTest, DialogSetsLevelsAndSwitchesAndMakeDefaultWritesTheControls) {
    ChannelWindow* w = Open();
    ASSERT_NE(w, nullptr);
    SetUndoDepthLimit(8);
    RecordingSeam seam;
    // Unlimited on, Grid off, OK: -8 levels; the window lays itself out again.
    std::vector<std::string> seen = RunWithDialogs([&] { OpenChannelPreferences(w->Handle()); },
                                                   [](HWND d, const std::string&) {
                                                       EXPECT_EQ(GetDlgButtonCheck(d, IDC_CHANNEL_PREFS_UNLIMITED), 0);
                                                       EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_CHANNEL_PREFS_LEVELS)));
                                                       SendMessageA(d, WM_COMMAND, IDC_CHANNEL_PREFS_UNLIMITED, 0);
                                                       EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_CHANNEL_PREFS_LEVELS)));
                                                       SendMessageA(d, WM_COMMAND, IDC_CHANNEL_PREFS_GRID, 0);
                                                       SendMessageA(d, WM_COMMAND, IDC_CHANNEL_PREFS_RULERS, 0);
                                                       SendMessageA(d, WM_COMMAND, IDOK, 0);
                                                   });
    EXPECT_EQ(seen, std::vector<std::string>{"Channel Preferences"});
    EXPECT_EQ(GetUndoDepthLimit(), -8);
    EXPECT_FALSE(ChannelFlag(kChannelGrid));
    EXPECT_FALSE(ChannelFlag(kChannelRulers));
    EXPECT_EQ(w->Editor().View().area.left, 3) << "without rulers the graph starts 3 pixels in";

    // Unchecking Unlimited brings the 8 levels back; Make Default then Cancel writes what
    // the dialog shows and leaves the running settings alone.
    RunWithDialogs([&] { OpenChannelPreferences(w->Handle()); },
                   [](HWND d, const std::string&) {
                       char levels[16] = {};
                       GetDlgItemTextA(d, IDC_CHANNEL_PREFS_LEVELS, levels, sizeof levels);
                       EXPECT_STREQ(levels, "8");
                       SendMessageA(d, WM_COMMAND, IDC_CHANNEL_PREFS_UNLIMITED, 0);
                       SetDlgItemTextA(d, IDC_CHANNEL_PREFS_LEVELS, "12");
                       SendMessageA(d, WM_COMMAND, IDC_CHANNEL_PREFS_TOOL_BAR, 0);
                       SendMessageA(d, WM_COMMAND, IDC_MAKE_DEFAULT, 0);
                       SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
                   });
    EXPECT_EQ(GetUndoDepthLimit(), -8);
    EXPECT_TRUE(ChannelFlag(kChannelShowTools));
    auto read = [](const char* key) {
        std::string value;
        GetProfileString("CHANNEL", key, "<none>", &value);
        return value;
    };
    EXPECT_EQ(read("UnlimitedUndo"), "OFF");
    EXPECT_EQ(read("UndoLevels"), "12");
    EXPECT_EQ(read("Grid"), "OFF");
    EXPECT_EQ(read("Rulers"), "OFF");
    EXPECT_EQ(read("ShowTools"), "OFF");
    EXPECT_EQ(read("Interface"), "ON");
    EXPECT_EQ(read("CrossHairs"), "ON");
    EXPECT_TRUE(IsWindowEnabled(w->Handle())) << "every window is enabled again";
}

// --- From the Direction window ----------------------------------------------------------------

TEST_F(ChannelWindowTest, TheDirectionWindowOpensItAndANewSceneClosesIt) {
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    Pump();
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_DIRECTION_CHANNEL, 0);
    Pump();
    auto* w = static_cast<ChannelWindow*>(FindWindowOfKind(kKindChannel));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Set(), GetChoreography().camera);
    EXPECT_EQ(w->SourceKind(), kKindDirection);
    // Choose the light and key its intensity: the choreography is changed.
    ComboBoxSetCurSel(w->Handle(), IDC_CHANNEL_KINDS, 2);
    Command(w, IDC_CHANNEL_KINDS, CBN_SELCHANGE);
    ListBoxSetCurSel(w->Handle(), IDC_CHANNEL_LIST, 4);
    Command(w, IDC_CHANNEL_LIST, LBN_SELCHANGE);
    GetChoreography().changed = false;
    Key(w, 'A');
    ClickAt(w, 1, 60);
    EXPECT_NE(GetChoreography().lights->set->channels[4].first, nullptr);
    EXPECT_TRUE(GetChoreography().changed);
    GetChoreography().changed = false;
    // A new choreography frees the objects: the Channel window goes first.
    RecordingSeam seam;
    // New names the new scene first (its dialog answered with the name it offers).
    RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); },
                   [](HWND dialog, const std::string&) { ClickDialogButton(dialog, IDOK); });
    Pump();
    EXPECT_EQ(FindWindowOfKind(kKindChannel), nullptr);
    // F3 in the Direction window opens it again.
    Window* direction = FindWindowOfKind(kKindDirection);
    ASSERT_NE(direction, nullptr);
    SendMessageA(direction->Handle(), WM_KEYDOWN, VK_F3, 0);
    Pump();
    EXPECT_NE(FindWindowOfKind(kKindChannel), nullptr);
}

}  // namespace
