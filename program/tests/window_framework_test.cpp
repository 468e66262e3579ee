// The window framework under Wine: dispatch, the control factory, hints, the input-state
// word, registry walks, the Win32 seam, settings, cursors, controls and the language.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "program/app_startup.h"
#include "testing/gui/registered_type.h"
#include "testing/gui/test_windows.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/custom_controls.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/win32_seam.h"
#include "resources/resource_ids.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"

namespace {

// Drives the window framework through live Win32 windows and compares what it records, shows or
// returns with tables of cases. A test builds descriptors with Control, chains them with
// LinkControls and opens a window with MakePanel or MakeDocument. It then sends messages, whose
// effects can be read at once, or posts them, which first need a message loop such as Pump.
// RecordingWindow objects keep the commands, keys and mouse calls that reached them. Calls that
// open a modal dialog block the test's thread, so a ModalAnswerer has to be running before such a
// call. The window registry, cursor name, input-state word and settings file are shared by the
// whole process, so tests put back what they change.
class WindowTest : public ::testing::Test {
protected:
    // Runs after failed tests too, so a window left by an early ASSERT does not stay in the
    // registry for the next test. Windows go first, because their closing may still touch the tool
    // mode and the input-state word reset after them. The queue is emptied last.
    void TearDown() override {
        DestroyAllRegistered();
        SetToolMode(0);
        SetInputStateWord(0);
        Pump();
    }
};

// The braces fill the record in its own field order, where the picture stands right after the id,
// while the picture is the last parameter here so that calls can leave it out. Id, picture and
// flags are 16-bit numbers alike, so swapping two of them would compile without a word.
ControlDescriptor Control(const char* cls, std::uint16_t id, std::uint16_t flags, short x, short y, short w, short h,
                          std::uint16_t caption = kNoCaption, std::uint32_t style = 0, std::uint16_t picture = 0) {
    return ControlDescriptor{nullptr, cls, id, picture, flags, x, y, w, h, caption, style};
}

// Gives a control's place in its parent's client area, the coordinates the descriptors use.
// GetWindowRect answers in screen coordinates; MapWindowPoints then takes the RECT as two POINTs,
// which is why the count is 2.
RECT ClientRectOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Drops the length that GetEditBoxString returns; tests that check the length call that function
// themselves.
std::string TextOf(HWND dialog, int id) {
    std::string text;
    GetEditBoxString(dialog, id, &text);
    return text;
}

TEST_F(WindowTest, HorizontalScrollArrivesAsCommand) {
    auto* panel = new RecordingWindow;
    HWND hwnd = MakePanel(panel, kKindToolsPanel);
    ASSERT_NE(hwnd, nullptr);
    // For a child window the menu argument is the control's id, and that id is what the scroll
    // command must carry in its wParam.
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 100, 16, hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(14109)), GetInstance(), nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageA(hwnd, WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar));
    SendMessageA(hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 42), reinterpret_cast<LPARAM>(bar));
    ASSERT_EQ(panel->commands.size(), 2u);
    EXPECT_EQ(panel->commands[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(panel->commands[0].wParam, 14109u);
    // The halves trade places on the way: WM_HSCROLL has the scroll code in the low word of wParam
    // and the position in the high word, while the command has the code high and the position low
    // in lParam. SB_LINEDOWN is 1, hence 0x00010000; SB_THUMBTRACK is 5, so with position 42 the
    // next value is 0x0005002A.
    EXPECT_EQ(panel->commands[0].lParam, 0x00010000);
    EXPECT_EQ(panel->commands[1].lParam, (SB_THUMBTRACK << 16) | 42);
}

TEST_F(WindowTest, ControlFactoryPlacesStylesAndCaptions) {
    // The framework works on these records in place: creation writes the added styles back into
    // them and GetControlRecord answers their address. The checks below therefore read the array
    // itself as well as the windows made from it.
    ControlDescriptor list[] = {
        Control("EDIT", 101, 0, 10, 20, 50, 18),
        Control("EDIT", 102, kFromRight | kFromBottom, 60, 30, 50, 18),
        Control("LISTBOX", 103, kWidthFromRight | kHeightFromBottom, 5, 50, 10, 60, kNoCaption, LBS_NOINTEGRALHEIGHT),
        Control("BUTTON", 104, 0, 1, 1, 40, 20, 308, BS_AUTOCHECKBOX, 7),
        Control("COMBOBOX", 105, 0, 100, 0, 80, 100, kNoCaption, CBS_DROPDOWNLIST),
        Control("COMBOBOX", 106, kTallCombo, 100, 40, 80, 100, kNoCaption, CBS_DROPDOWNLIST),
        Control("STATIC", 107, 0, 0, 0, 10, 10),
    };
    auto* panel = new RecordingWindow;
    HWND hwnd = MakePanel(panel, kKindToolsPanel, LinkControls(list));
    ASSERT_NE(hwnd, nullptr);
    RECT client;
    GetClientRect(hwnd, &client);
    // The expected places below are worked out from a client area of 300 by 200, so another size
    // ends the test here instead of failing on each edge.
    ASSERT_EQ(client.right, 300);
    ASSERT_EQ(client.bottom, 200);

    const struct {
        int id;
        RECT expected;
    } places[] = {
        {101, {10, 20, 60, 38}},
        {102, {240, 170, 290, 188}},   // x from the right edge, y from the bottom
        {103, {5, 50, 295, 190}},      // width and height from the client size
    };
    for (const auto& p : places) {
        HWND control = FindDlgControl(hwnd, p.id);
        ASSERT_NE(control, nullptr) << p.id;
        const RECT r = ClientRectOf(control);
        EXPECT_EQ(r.left, p.expected.left) << p.id;
        EXPECT_EQ(r.top, p.expected.top) << p.id;
        EXPECT_EQ(r.right, p.expected.right) << p.id;
        EXPECT_EQ(r.bottom, p.expected.bottom) << p.id;
    }
    // Added styles go into the descriptor once.
    EXPECT_EQ(list[0].style, static_cast<std::uint32_t>(WS_BORDER | ES_AUTOHSCROLL));
    EXPECT_EQ(list[2].style, static_cast<std::uint32_t>(LBS_NOINTEGRALHEIGHT | WS_BORDER));
    EXPECT_EQ(list[6].style, 0u);
    const LONG editStyle = GetWindowLongA(FindDlgControl(hwnd, 101), GWL_STYLE);
    EXPECT_TRUE(editStyle & ES_AUTOHSCROLL);  // (the edit control draws WS_BORDER itself)
    EXPECT_TRUE(editStyle & WS_CHILD);
    EXPECT_TRUE(editStyle & WS_VISIBLE);
    // Styles have to be set as bits, not summed: WS_BORDER is 0x00800000, and adding it a second
    // time would carry into 0x01000000, a different style. Setting the bit again leaves the record
    // as it was.
    panel->CreateControls();  // a second creation from the same list
    EXPECT_EQ(list[0].style, static_cast<std::uint32_t>(WS_BORDER | ES_AUTOHSCROLL));
    EXPECT_EQ(list[4].style, static_cast<std::uint32_t>(CBS_DROPDOWNLIST | WS_BORDER));

    // The picture number rides in the high half of the child id; the caption is string 308.
    HWND button = FindDlgControl(hwnd, 104);
    // The value is 7 * 65536 + 104 = 458856. FindDlgControl was asked for 104 above, so it has to
    // match the low half and disregard the picture.
    EXPECT_EQ(GetWindowLongPtrA(button, GWLP_ID), MAKELONG(104, 7));
    char caption[32] = {};
    GetWindowTextA(button, caption, sizeof caption);
    EXPECT_STREQ(caption, "Front");
    EXPECT_EQ(GetControlRecord(button), &list[3]);
    // The selection-field height: 15, or 25 for a tall combo box (the control reports it
    // with its own margin added), where a line of the font fits in it.
    Pump();
    // An item index of -1 asks a combo box for the height of its selection field instead of the
    // height of a list item.
    const LRESULT normal = SendMessageA(FindDlgControl(hwnd, 105), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    const LRESULT tall = SendMessageA(FindDlgControl(hwnd, 106), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    EXPECT_GE(normal, 15);
    EXPECT_LE(normal, 17);
    // The control's own margin is in both heights and cancels out, so the difference is exactly 25
    // - 15.
    EXPECT_EQ(tall - normal, 10);

    // Anchored controls follow a resize.
    RECT r{0, 0, 400, 300};
    // SetWindowPos takes the outer size, so the wanted client size of 400 by 300 is first grown by
    // whatever frame the style has.
    AdjustWindowRectEx(&r, WS_POPUP | WS_VISIBLE, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE);
    // No Pump is needed, as SetWindowPos sends WM_SIZE before it returns. The distances to the
    // right and bottom edges stay 60 and 30: 400 - 60 = 340 and 300 - 30 = 270.
    const RECT moved = ClientRectOf(FindDlgControl(hwnd, 102));
    EXPECT_EQ(moved.left, 340);
    EXPECT_EQ(moved.top, 270);
}

// A StatusBar stand-in (kind 11) with its key and text fields, and a panel with hinted controls.
struct HintSetup {
    ControlDescriptor statusFields[2] = {Control("EDIT", kStatusKeyField, 0, 0, 0, 40, 18),
                                         Control("EDIT", kStatusTextField, 0, 50, 0, 240, 18)};
    // The ids cover the cases of the hint lookup: 10211 and 10001 have a string, 4242 has none,
    // and 65535 is the id that leaves the status bar as it is.
    ControlDescriptor panelControls[4] = {Control("BUTTON", 10211, 0, 0, 0, 20, 20),
                                          Control("BUTTON", 10001, 0, 30, 0, 20, 20),
                                          Control("BUTTON", 4242, 0, 60, 0, 20, 20),
                                          Control("BUTTON", 65535, 0, 90, 0, 20, 20)};
    HWND status = nullptr, panel = nullptr;
    RecordingWindow* panelObject = new RecordingWindow;
    // The member arrays are filled before this body runs, so they can be linked here. Hints cross
    // from one window to another: the panel is asked for the hint, and the fields of the status
    // bar show it.
    HintSetup() {
        status = MakePanel(new RecordingWindow, kKindStatusBar, LinkControls(statusFields));
        panel = MakePanel(panelObject, kKindToolsPanel, LinkControls(panelControls));
    }
};

// One string serves both status fields, the key and the explanation. A part that is missing shows
// as one blank, not as empty text, which also wipes out the hint shown before.
TEST_F(WindowTest, ControlHintsSplitAtTheBar) {
    HintSetup s;
    const struct {
        int id;
        const char* key;
        const char* text;
    } cases[] = {
        {10211, "Z", "(L) Enter Zoom Mode, (R) Zoom-to-fit."},
        {10001, " ", "Change To Skeletal Mode. "},
        {4242, " ", " "},  // no string
    };
    for (const auto& c : cases) {
        s.panelObject->ShowControlHint(s.panel, c.id);
        EXPECT_EQ(TextOf(s.status, kStatusKeyField), c.key) << c.id;
        EXPECT_EQ(TextOf(s.status, kStatusTextField), c.text) << c.id;
        // The control is remembered even when it has no string. That memory is what makes a second
        // request for the same control do nothing.
        EXPECT_EQ(GetLastHintWindow(), FindDlgControl(s.panel, c.id));
    }
    // The same control again changes nothing; id 65535 shows nothing but is remembered.
    SetEditBoxText(s.status, kStatusTextField, "kept");
    // The table above ended with 4242, so this request is a repeat. With another last case it
    // would be a new hint and would overwrite "kept".
    s.panelObject->ShowControlHint(s.panel, 4242);
    EXPECT_EQ(TextOf(s.status, kStatusTextField), "kept");
    s.panelObject->ShowControlHint(s.panel, 65535);
    EXPECT_EQ(TextOf(s.status, kStatusTextField), "kept");
    EXPECT_EQ(GetLastHintWindow(), FindDlgControl(s.panel, 65535));
    // The dispatcher shows a control's hint when the cursor is over it.
    SendMessageA(s.panel, WM_SETCURSOR, reinterpret_cast<WPARAM>(FindDlgControl(s.panel, 10211)), HTCLIENT);
    // WM_SETCURSOR carries the window under the cursor in wParam. The control remembered at this
    // point is 65535, so 10211 counts as new and its hint is shown.
    EXPECT_EQ(TextOf(s.status, kStatusKeyField), "Z");
}

TEST_F(WindowTest, MenuHintsOnlyForIds1001To9998) {
    HintSetup s;
    const struct {
        int id;
        // A blank and "kept" tell two outcomes apart: 1001 and 9998 lie inside the range and have
        // no string, so the field is blanked, while 1000 and 9999 lie just outside and the field
        // is not touched.
        const char* text;
    } cases[] = {{1990, "Exit Korvex."}, {1001, " "}, {9998, " "}, {1000, "kept"}, {9999, "kept"}};
    for (const auto& c : cases) {
        SetEditBoxText(s.status, kStatusTextField, "kept");
        // The low word is the menu item's id and the high word its flags; MF_MOUSESELECT says that
        // the mouse chose it.
        SendMessageA(s.panel, WM_MENUSELECT, MAKEWPARAM(c.id, MF_MOUSESELECT), 0);
        EXPECT_EQ(TextOf(s.status, kStatusTextField), c.text) << c.id;
    }
    // Keyboard selection, separators and the system menu show nothing.
    for (UINT flags : {0u, static_cast<UINT>(MF_MOUSESELECT | MF_SEPARATOR), static_cast<UINT>(MF_MOUSESELECT | MF_SYSMENU)}) {
        SetEditBoxText(s.status, kStatusTextField, "kept");
        // Item 1990 has a hint, as the table above shows, so if the text stays "kept" the flags
        // alone were the reason.
        SendMessageA(s.panel, WM_MENUSELECT, MAKEWPARAM(1990, flags), 0);
        EXPECT_EQ(TextOf(s.status, kStatusTextField), "kept") << flags;
    }
}

TEST_F(WindowTest, InputStateWordFollowsButtonsAndKeys) {
    auto* panel = new RecordingWindow;
    HWND hwnd = MakePanel(panel, kKindToolsPanel);
    const struct {
        UINT message;
        WPARAM keys;
        // The bits as the cases show them: 0x01 right button, 0x02 Ctrl, 0x04 Shift, 0x08 double
        // click, 0x20 left button. A right double click with Shift is thus 0x01 + 0x08 + 0x04 =
        // 0x0D, and a left press with Ctrl and the right button held is 0x20 + 0x02 + 0x01 = 0x23.
        std::uint32_t state;  // after the message
    } cases[] = {
        {WM_LBUTTONDOWN, 0, 0x20},
        {WM_LBUTTONDOWN, MK_SHIFT, 0x24},
        {WM_LBUTTONDOWN, MK_CONTROL | MK_RBUTTON, 0x23},
        {WM_RBUTTONDOWN, 0, 0x01},
        {WM_RBUTTONDOWN, MK_SHIFT | MK_LBUTTON, 0x25},
        {WM_LBUTTONDBLCLK, 0, 0x28},
        {WM_RBUTTONDBLCLK, MK_SHIFT, 0x0D},
        {WM_LBUTTONUP, MK_SHIFT, 0x04},   // the left bit is cleared after the tool ran
        {WM_RBUTTONUP, MK_CONTROL, 0x02},
    };
    for (const auto& c : cases) {
        // The word is built anew from each mouse message and not added to: after 0x24 the press
        // with Ctrl gives 0x23, with the Shift bit gone. The order of the cases therefore matters
        // little to the states, but it would show a bit that was left behind.
        SendMessageA(hwnd, c.message, c.keys, MAKELPARAM(12, 34));
        EXPECT_EQ(GetInputStateWord(), c.state) << std::hex << c.message;
    }
    // Five presses and two double clicks, which count as presses too.
    EXPECT_EQ(panel->mouseDowns, 7);
    EXPECT_EQ(panel->mouseUps, 2);
    EXPECT_EQ(panel->MouseX(), 12);
    EXPECT_EQ(panel->MouseY(), 34);
    SetInputStateWord(0);
    // Key messages change the modifier bits one at a time, in contrast to the mouse messages:
    // Shift 0x04 and Ctrl 0x02 add up to 0x06, and releasing Shift leaves 0x02.
    SendMessageA(hwnd, WM_KEYDOWN, VK_SHIFT, 0);
    SendMessageA(hwnd, WM_KEYDOWN, VK_CONTROL, 0);
    EXPECT_EQ(GetInputStateWord(), 0x06u);
    SendMessageA(hwnd, WM_KEYUP, VK_SHIFT, 0);
    EXPECT_EQ(GetInputStateWord(), 0x02u);
    SendMessageA(hwnd, WM_KEYUP, VK_CONTROL, 0);
    EXPECT_EQ(GetInputStateWord(), 0u);
    // With no drag under way, cancelling must leave the word at zero.
    CancelMouseDrag();
    EXPECT_EQ(GetInputStateWord(), 0u);
}

TEST_F(WindowTest, PanelsForwardKeysAndCommandsToTheDocumentButNeverToThemselves) {
    // A document window that does not override OnKey/OnCommand: forwarding to itself
    // would never end.
    auto* plain = new Window;
    HWND document = MakeDocument(plain, kKindSculpture);
    ASSERT_NE(document, nullptr);
    // There is nothing to compare after these two messages; the test is that the calls return.
    SendMessageA(document, WM_COMMAND, 1234, 0);
    SendMessageA(document, WM_KEYDOWN, 'A', 0);

    // The first document has to go, so that the recorder is the document window that the panel's
    // messages are forwarded to.
    DestroyAllRegistered();
    auto* recorder = new RecordingWindow(true);
    MakeDocument(recorder, kKindSculpture);
    // A plain Window, not a recorder, so the command and the key pass through the base class's own
    // handlers on their way to the document.
    auto* panel = new Window;
    HWND hwnd = MakePanel(panel, kKindToolsPanel);
    SendMessageA(hwnd, WM_COMMAND, 4321, 0);
    SendMessageA(hwnd, WM_KEYDOWN, 'Q', 0);
    ASSERT_EQ(recorder->commands.size(), 1u);
    EXPECT_EQ(recorder->commands[0].wParam, 4321u);
    EXPECT_EQ(recorder->keys, std::vector<int>{'Q'});
}

// A window whose answer to a message is refused memory (a list grown on the way: the system's
// std::bad_alloc; a container asked past what it holds: std::length_error, which the 32-bit
// program meets past 2 GB and which ended it here; the pools' refusal), as every document
// read a command starts leaves it: "Low Memory" is said once, the message is taken, and the
// windows go on answering.
TEST_F(WindowTest, MemoryRefusedToAWindowsAnswerSaysLowMemoryAndTheProgramGoesOn) {
    struct Refusing : RecordingWindow {
        Refusing() : RecordingWindow(true) {}
        // std::length_error comes from std::logic_error and not from std::bad_alloc, so a handler
        // for one does not catch the other. Commands with other numbers go on to the recorder,
        // which lets the test see that the window still works afterwards.
        void OnCommand(DlgMessage* m) override {
            if (m->wParam == 666) throw std::bad_alloc();
            if (m->wParam == 667) throw std::length_error("vector::reserve");
            if (m->wParam == 668) throw OutOfMemory();
            RecordingWindow::OnCommand(m);
        }
    };
    for (WPARAM refused : {666, 667, 668}) {
        // A new seam for each turn, so that its list of message boxes starts empty and the count
        // of 1 belongs to this refusal.
        RecordingSeam seam;
        auto* window = new Refusing;
        HWND document = MakeDocument(window, kKindSculpture);
        ASSERT_NE(document, nullptr);
        // The exception has to be caught inside the window procedure, since it must not unwind
        // through the system's code that called it. The sender gets 0, the answer of a handled
        // command.
        EXPECT_EQ(SendMessageA(document, WM_COMMAND, refused, 0), 0) << refused;
        ASSERT_EQ(seam.boxes.size(), 1u) << refused;
        EXPECT_EQ(seam.boxes[0].textId, 3) << refused;
        EXPECT_EQ(seam.boxes[0].text, "Low Memory") << refused;
        SendMessageA(document, WM_COMMAND, 1234, 0);
        ASSERT_EQ(window->commands.size(), 1u) << refused;
        EXPECT_EQ(window->commands[0].wParam, 1234u) << refused;
        // The ordinary command after the refusal must not bring up a second box.
        EXPECT_EQ(seam.boxes.size(), 1u) << refused;
    }
}

// A callback for a registry walk that removes its own window and the one after it. The next window
// is looked up before the first DestroyWindow, because closing a window takes its node off the
// list and the node could not be read afterwards. Answering 1 asks the walk to go on.
int CloseThisAndNext(Window* w, void* visits) {
    ++*static_cast<int*>(visits);
    WindowNode* node = *WindowListHead();
    while (node && node->window != w) node = node->next;
    Window* next = node && node->next ? node->next->window : nullptr;
    DestroyWindow(w->Handle());
    if (next) DestroyWindow(next->Handle());
    return 1;
}

int CloseThis(Window* w, void* visits) {
    ++*static_cast<int*>(visits);
    DestroyWindow(w->Handle());
    return 1;
}

// Counts first and compares after: the first visit makes the count 1 and answers 1, the second
// makes it 2 and answers 0, which ends the walk.
int CountUntilSecond(Window*, void* visits) { return ++*static_cast<int*>(visits) < 2 ? 1 : 0; }

// A callback may close the window being visited and its neighbour too. A walk that held on to the
// next node across the callback would then step onto one that has left the list.
TEST_F(WindowTest, RegistryWalksSurviveCallbacksThatCloseWindows) {
    for (int i = 0; i < 4; ++i) MakePanel(new RecordingWindow(true), kKindChannel);
    MakePanel(new RecordingWindow(true), kKindToolsPanel);
    int visits = 0;
    // Of the four channel windows this closes two, which is why the next walk finds two. The
    // result is 1 although the walk ended early.
    EXPECT_EQ(ForEachViewWindow(kKindChannel, nullptr, &visits, CloseThisAndNext), 1);
    EXPECT_EQ(visits, 1);  // the next window went too, so the walk ended
    visits = 0;
    ForEachWindowOfKind(kKindChannel, nullptr, &visits, CloseThis);
    EXPECT_EQ(visits, 2);  // the two left, each closing only itself
    EXPECT_EQ(FindWindowOfKind(kKindChannel), nullptr);

    for (int i = 0; i < 3; ++i) MakePanel(new RecordingWindow(true), kKindChannel);
    visits = 0;
    ForEachWindowOfKind(kKindChannel, nullptr, &visits, CountUntilSecond);
    EXPECT_EQ(visits, 2);  // a callback answering 0 stops the walk
    visits = 0;
    Window* skip = FindWindowOfKind(kKindChannel);
    ForEachWindowOfKind(0, skip, &visits, CountUntilSecond);
    // Without the skipped window two channel windows and the tools panel remain, so the count of 2
    // comes from the callback's 0 and not from the end of the list.
    EXPECT_EQ(visits, 2);
    // Three channel windows are open, so this one is not alone in its kind, while the one tools
    // panel is.
    EXPECT_EQ(skip->IsOnlyWindowOfKind(), 0);
    EXPECT_EQ(FindWindowOfKind(kKindToolsPanel)->IsOnlyWindowOfKind(), 1);
}

TEST_F(WindowTest, MessagesOfOtherNewWindowsNeverReachAHalfBuiltObject) {
    // An object registered but not yet given its window, while another window is made.
    auto* waiting = new RecordingWindow;
    // Puts the registry by hand into the state it has in the middle of a creation: a node whose
    // object has no window handle yet.
    WindowNode* node = WindowListAdd(sizeof(WindowNode));
    ASSERT_NE(node, nullptr);
    node->window = waiting;
    // Made directly with the framework's window class, so its first messages reach the framework's
    // procedure while a registered object is still waiting for its handle. A procedure that gave
    // messages of unknown windows to the waiting object would tie it to the wrong window.
    HWND other = CreateWindowExA(0, GetWndClassName(), "other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 GetInstance(), nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(waiting->Handle(), nullptr);  // no message of the other window reached it
    EXPECT_EQ(FindWindowObject(other), nullptr);
    // A window without an object must still be able to take a message; the command is neither
    // recorded nor allowed to fail.
    SendMessageA(other, WM_COMMAND, 77, 0);
    EXPECT_TRUE(waiting->commands.empty());
    DestroyWindow(other);
    // The waiting object never had a window, so no closing message would take its node off the
    // list.
    WindowListDelete(waiting);

    // The object being created does get its own early messages.
    struct Probe : public Window {
        int sizes = 0;
        HWND firstHandle = nullptr;
        // Sizing messages come while the window is still being created, before MakePanel has
        // returned. Keeping the handle seen at the first one shows whether the object already knew
        // its window then.
        void OnSize() override {
            if (!firstHandle) firstHandle = Handle();
            ++sizes;
        }
    };
    auto* probe = new Probe;
    HWND hwnd = MakePanel(probe, kKindToolsPanel);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_GT(probe->sizes, 0);
    EXPECT_EQ(probe->firstHandle, hwnd);
    EXPECT_EQ(FindWindowObject(hwnd), probe);
}

// Carries the wanted caption in and the window found out, since EnumThreadWindows hands its
// callback a single LPARAM.
struct FindDialog {
    const char* caption;
    HWND found;
};

// "#32770" is the system's class name for dialog boxes, message boxes included, so ordinary
// windows with the same caption are passed over. FALSE ends the enumeration at the first match. A
// caption of more than 63 bytes is cut by the buffer and would not match.
BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM data) {
    auto* find = reinterpret_cast<FindDialog*>(data);
    char className[16] = {}, text[64] = {};
    GetClassNameA(hwnd, className, sizeof className);
    GetWindowTextA(hwnd, text, sizeof text);
    if (std::strcmp(className, "#32770") == 0 && std::strcmp(text, find->caption) == 0) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The first dialog window of a thread whose caption is `caption`, or null.
HWND FindThreadDialog(DWORD thread, const char* caption) {
    FindDialog find{caption, nullptr};
    // Looks at the windows of one thread, so a dialog with the same caption in another program
    // running at the time is not mistaken for this one.
    EnumThreadWindows(thread, MatchDialog, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// Runs `answer` on the modal dialog `caption` of this thread from a helper thread; when no
// such dialog shows up within five seconds, the modal loop is ended with WM_QUIT.
class ModalAnswerer {
public:
    // Has to be constructed before the call that opens the dialog, on the same thread, because
    // that thread's id is the one searched. The caption is kept as a pointer and the variables
    // captured by reference in the answer stay the test's own, so both must live until the helper
    // is joined. An answer of false means that this is not the right dialog or not ready yet, and
    // the search goes on.
    template <typename Answer>
    ModalAnswerer(const char* caption, Answer answer) : thread_(GetCurrentThreadId()) {
        // The thread is started in the body, when thread_ and answered_ already have their values,
        // since it uses both from the start.
        helper_ = std::thread([this, caption, answer] {
            // 500 turns with a pause of 10 ms make the five seconds.
            for (int i = 0; i < 500; ++i) {
                if (HWND box = FindThreadDialog(thread_, caption)) {
                    if (answer(box)) {
                        answered_ = true;
                        return;
                    }
                }
                Sleep(10);
            }
            // WM_QUIT in the blocked thread's queue ends its modal loop, so a dialog that does not
            // appear makes the test fail instead of hang.
            PostThreadMessageA(thread_, WM_QUIT, 0, 0);
        });
    }
    // Joins first, as the helper uses this object's members. The WM_QUIT it may have posted is
    // then taken out of the queue, or the next message loop on this thread would end at once. The
    // filter leaves other messages where they are.
    ~ModalAnswerer() {
        if (helper_.joinable()) helper_.join();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    // Call it after the modal call has returned. It waits for the helper, so calling it earlier
    // would block the thread that is to show the dialog until the five seconds are over. After the
    // join the flag no longer changes.
    bool Answered() {
        if (helper_.joinable()) helper_.join();
        return answered_;
    }

private:
    DWORD thread_;
    std::atomic<bool> answered_{false};
    std::thread helper_;
};

TEST_F(WindowTest, Win32MessageBoxKindsAndAnswers) {
    const struct {
        int kind;
        UINT buttons;
        UINT icon;
    } kinds[] = {{0, MB_OK, MB_ICONINFORMATION},       {1, MB_OKCANCEL, MB_ICONQUESTION},
                 {2, MB_RETRYCANCEL, MB_ICONQUESTION}, {3, MB_YESNO, MB_ICONQUESTION},
                 {4, MB_YESNOCANCEL, MB_ICONQUESTION}, {5, MB_ABORTRETRYIGNORE, MB_ICONQUESTION},
                 {6, MB_YESNOCANCEL, MB_ICONQUESTION}, {7, MB_OK, MB_ICONEXCLAMATION}};
    for (const auto& k : kinds) {
        // The style holds the buttons and the icon in separate groups of bits, so each is masked
        // out and compared by itself.
        EXPECT_EQ(MessageBoxStyle(k.kind) & MB_TYPEMASK, k.buttons) << k.kind;
        EXPECT_EQ(MessageBoxStyle(k.kind) & MB_ICONMASK, k.icon) << k.kind;
    }
    // The answers fold into four numbers: 1 to go ahead, 0 for no, -1 for cancel and 2 for ignore.
    // The system answers 0 when it could not show the box, and that counts as cancel.
    const std::pair<int, short> answers[] = {{IDOK, 1},    {IDYES, 1}, {IDRETRY, 1}, {IDCANCEL, -1},
                                              {IDIGNORE, 2}, {IDNO, 0},  {IDABORT, 0},  {0, -1}};
    for (const auto& [result, mapped] : answers) EXPECT_EQ(MapMessageBoxResult(result), mapped) << result;

    // A real box: the program's windows are disabled while it is up; No answers 0.
    auto* panel = new RecordingWindow;
    HWND hwnd = MakePanel(panel, kKindToolsPanel);
    // Written by the helper thread and read by the test. The start value -1 is neither answer, so
    // a helper that did not get to look is noticed.
    std::atomic<int> disabledSeen{-1};
    ModalAnswerer answerer("KxBoxTest", [&](HWND box) {
        disabledSeen = IsWindowEnabled(hwnd) ? 0 : 1;
        // Posted, not sent, so the box handles it in its own loop and the helper need not wait for
        // the box to close.
        PostMessageA(box, WM_COMMAND, IDNO, 0);
        return true;
    });
    Win32Seam seam;
    // Kind 3 has the buttons Yes and No, so the posted IDNO is a button of this box and maps to 0.
    const short result = seam.MessageBox(0, "Question?", 3, "KxBoxTest");
    ASSERT_TRUE(answerer.Answered());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(disabledSeen, 1);
    EXPECT_TRUE(IsWindowEnabled(hwnd));
}

// The text request dialog offers a text and gives back the edited one, whole however long:
// a name of 200 kanji (400 bytes in code page 932) is cut neither on its way in nor out.
TEST_F(WindowTest, TextRequestDialogReturnsTheEditedText) {
    std::string kanji;
    for (int i = 0; i < 200; ++i) kanji += "\x98\x72";  // 腕
    // The long case offers 400 + 4 = 404 bytes and gives back 405. The "a" in front moves the
    // two-byte characters to odd offsets, so a cut after an even number of bytes would split one.
    const struct {
        std::string offered, edited;
    } cases[] = {{"offered", "edited"}, {kanji + ".seg", "a" + kanji + ".seg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited.size());
        std::string offered;
        ModalAnswerer answerer("Korvex Pro", [&](HWND box) {
            char prompt[64] = {};
            GetDlgItemTextA(box, 30000, prompt, sizeof prompt);
            // The caption is the program's title, which other dialogs share, so the prompt
            // decides. Until the prompt reads "Name:" the helper answers false and looks again.
            if (std::strcmp(prompt, "Name:") != 0) return false;
            std::vector<char> text(1024);
            GetDlgItemTextA(box, 4, text.data(), int(text.size()));
            offered = text.data();
            SetDlgItemTextA(box, 4, c.edited.c_str());
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return true;
        });
        std::string text = c.offered;
        // One string serves both ways: its text is offered in the edit field and replaced by the
        // edited text on OK, for which the result is 1.
        const int result = RequestString("Name:", &text);
        ASSERT_TRUE(answerer.Answered());
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(text, c.edited);
    }
}

// Texts longer than the 256 bytes the edit boxes' readers once held. On a Japanese system
// (code page 932) a character may take two bytes whose second is "\" or a letter.
enum class System { kAny, kJapanese, kWestern };
// A text together with the systems it can be tested on, since its bytes are characters in one code
// page and something else in another.
struct LongText {
    const char* what;
    std::string text;
    System system;
    std::size_t fixedPart;  // what the 256-byte GetEditBoxText keeps
};

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// In the first text the letter and 127 characters of two bytes fill 1 + 254 = 255 bytes. A 256th
// byte would be half a character, so the fixed reader keeps 255. The other two texts have one byte
// per character and may be cut at 256 exactly.
std::vector<LongText> LongTexts() {
    return {
        // 401 bytes: 256 falls on the lead byte of the 128th character.
        {"a letter and 200 Japanese characters", "a" + Repeat(KX_SO KX_YAMA KX_UDE KX_HYO, 50),
         System::kJapanese, 255},
        {"300 accented letters", Repeat("\xE9", 300), System::kWestern, 256},
        {"600 ASCII letters", std::string(600, 'x'), System::kAny, 256},
    };
}

// kAny runs everywhere. For the other two the comparison pairs kJapanese with true and kWestern
// with false, so Western texts are left out on a Japanese system.
bool RunsHere(const LongText& c, bool japanese) {
    return c.system == System::kAny || (c.system == System::kJapanese) == japanese;
}

// Adds nothing but a suite name of its own; the teardown is inherited.
class JapaneseEditBox : public WindowTest {};

TEST_F(JapaneseEditBox, TextsReadWholeAndTheFixedReaderCutsOnAWholeCharacter) {
    const Japanese932Scope japanese;
    ControlDescriptor list[] = {Control("EDIT", 201, 0, 0, 0, 80, 18)};
    HWND hwnd = MakePanel(new RecordingWindow, kKindInfoPanel, LinkControls(list));
    CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 30, 80, 100, hwnd,
                    reinterpret_cast<HMENU>(202), nullptr, nullptr);
    for (const LongText& c : LongTexts()) {
        if (!RunsHere(c, japanese.Active())) continue;
        ASSERT_EQ(SetEditBoxText(hwnd, 201, c.text), 1) << c.what;
        std::string read;
        // The length is in bytes, not characters: the first text has 201 characters and answers
        // 401.
        EXPECT_EQ(GetEditBoxString(hwnd, 201, &read), static_cast<int>(c.text.size())) << c.what;
        EXPECT_EQ(read, c.text) << c.what;
        // 256 bytes of text and the terminating zero. The filling with a visible mark makes sure
        // that the zero was written by GetEditBoxText and was not there before.
        char fixed[257];
        std::memset(fixed, '?', sizeof fixed);
        EXPECT_EQ(GetEditBoxText(hwnd, 201, fixed), static_cast<int>(c.fixedPart)) << c.what;
        EXPECT_EQ(std::string(fixed), c.text.substr(0, c.fixedPart)) << c.what;
        // The same name chosen in a list (a group's name in the group boxes).
        ComboBoxResetContent(hwnd, 202);
        ComboBoxAddString(hwnd, 202, "short");
        // The long text goes in second, and the list has no sorting style, so it is item 1.
        // Reading the first item by mistake would give "short".
        ComboBoxAddString(hwnd, 202, c.text);
        ComboBoxSetCurSel(hwnd, 202, 1);
        EXPECT_EQ(ComboBoxGetSelectedText(hwnd, 202, &read), static_cast<int>(c.text.size())) << c.what;
        EXPECT_EQ(read, c.text) << c.what;
    }
}

TEST_F(JapaneseEditBox, AChangeOfOneCharacterIsReportedAndEscapeRestoresTheWholeText) {
    const Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "a Japanese system's test";
    ControlDescriptor list[] = {Control("EDIT", 301, 0, 0, 0, 80, 18, kNoCaption, kStyleTabStop),
                                Control("EDIT", 302, 0, 0, 30, 80, 18, kNoCaption, kStyleTabStop)};
    auto* panel = new RecordingWindow;
    HWND hwnd = MakePanel(panel, kKindInfoPanel, LinkControls(list));
    HWND edit = FindDlgControl(hwnd, 301);
    const std::string yama150 = "a" + Repeat(KX_YAMA, 150);
    // 山 (8E 52) and 屍 (8E 72) differ only in a second byte that is R or r.
    const struct {
        // The edit box ignores case when it looks for a change, and byte by byte the two
        // characters would pass for R and r, that is, for no change. In the long case the
        // difference lies in byte 301, so a comparison that stopped at 256 bytes would miss it
        // too.
        std::string shown, typed;
    } cases[] = {{KX_YAMA, KX_SHIKABANE}, {yama150, "a" + Repeat(KX_YAMA, 149) + KX_SHIKABANE}};
    for (const auto& c : cases) {
        SetEditBoxText(hwnd, 301, c.shown);
        panel->commands.clear();
        // The order is that of a user's edit: the box notes its text when it gets the focus, a key
        // goes down, the text changes, and Enter and the loss of the focus end it. SetWindowTextA
        // stands in for the typing.
        SendMessageA(edit, WM_SETFOCUS, 0, 0);
        SendMessageA(edit, WM_KEYDOWN, 'V', 0);
        SetWindowTextA(edit, c.typed.c_str());
        SendMessageA(edit, WM_CHAR, '\r', 0);
        SendMessageA(edit, WM_KILLFOCUS, 0, 0);
        Pump();
        size_t found = 0;
        // The panel receives other notifications of the edit control as well, so the count looks
        // at both the code in the high word and the id in the low word.
        for (const auto& m : panel->commands)
            if (HIWORD(m.wParam) == kEditValueChanged && LOWORD(m.wParam) == 301) ++found;
        EXPECT_EQ(found, 1u) << c.typed.size();
    }
    SetEditBoxText(hwnd, 301, yama150);
    SendMessageA(edit, WM_SETFOCUS, 0, 0);
    SetWindowTextA(edit, "typed");
    // 27 is the Escape character. The 301 bytes noted at the focus have to come back whole, past
    // the first 256.
    SendMessageA(edit, WM_CHAR, 27, 0);
    EXPECT_EQ(TextOf(hwnd, 301), yama150);
}

TEST_F(JapaneseEditBox, TheTextRequestOffersAndGivesBackALongNameWhole) {
    const Japanese932Scope japanese;
    // The caption depends on the system's language, so it is read from the resources. It is
    // declared outside the loop because the answerer keeps a pointer into it.
    const std::string title = ResourceText(IDS_PROGRAM_TITLE);
    for (const LongText& c : LongTexts()) {
        if (!RunsHere(c, japanese.Active())) continue;
        std::string offered;
        // One more letter in front shifts each two-byte character by a byte, so the way in and the
        // way out are tested with different character boundaries.
        const std::string edited = "b" + c.text;
        ModalAnswerer answerer(title.c_str(), [&](HWND box) {
            char text[2048] = {};
            GetDlgItemTextA(box, 4, text, sizeof text);
            offered = text;
            SetDlgItemTextA(box, 4, edited.c_str());
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return true;
        });
        std::string text = c.text;
        EXPECT_EQ(RequestString("Name:", &text), 1) << c.what;
        ASSERT_TRUE(answerer.Answered()) << c.what;
        EXPECT_EQ(offered, c.text) << c.what;
        EXPECT_EQ(text, edited) << c.what;
    }
}

// The readers do not share one meaning of their result. GetProfileString answers 0 for a text and
// 1 for an empty one, while GetProfileStringBuf and the readers of numbers answer 1 when there was
// something to read and 0 when there was not.
TEST_F(WindowTest, SettingsFileValuesAndDefaults) {
    // The process id keeps runs at the same time apart, as they write to the same settings file.
    const std::string section = "KXTEST" + std::to_string(GetCurrentProcessId());
    ASSERT_NE(WriteProfileString(section, "Number", "12"), 0);
    ASSERT_NE(WriteProfileString(section, "Word", "abc"), 0);
    std::string text;
    EXPECT_EQ(GetProfileString(section, "Word", "x", &text), 0);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(GetProfileString(section, "Missing", "", &text), 1);  // 1 means empty
    EXPECT_EQ(GetProfileString(section, "Missing", "dflt", &text), 0);
    EXPECT_EQ(text, "dflt");
    short s = 7;
    // The key exists, so the default "3" is not used, and "abc" gives no number. The result is 1
    // all the same, so it does not tell whether the variable was set.
    EXPECT_EQ(GetProfileShort(section, "Word", "3", &s), 1);
    EXPECT_EQ(s, 7);  // not a number: unchanged
    EXPECT_EQ(GetProfileShort(section, "Number", "3", &s), 1);
    EXPECT_EQ(s, 12);
    float f = 0;
    EXPECT_EQ(GetProfileFloat(section, "Missing", "0.5", &f), 1);
    // The default is given as text and read like a value from the file.
    EXPECT_FLOAT_EQ(f, 0.5f);
    int n = 0;
    EXPECT_EQ(GetProfileInt(section, "Missing", "", &n), 0);
    char buffer[256];
    EXPECT_EQ(GetProfileStringBuf(section, "Number", "", buffer), 1);
    EXPECT_STREQ(buffer, "12");
    EXPECT_NE(DeleteProfileKey(section, "Number"), 0);
    EXPECT_EQ(GetProfileString(section, "Number", "", &text), 1);
    // A null key removes the whole section, so the test leaves nothing behind in the file.
    WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, "KX3D.ini");
    EXPECT_EQ(SettingsFileName(), "KX3D.ini");
}

TEST_F(WindowTest, NamedCursors) {
    std::string previous;
    SetNamedCursor(&previous, "snooze");
    // The name is written "Snooze" elsewhere, so the lookup ignores case; it gives the system's
    // wait cursor.
    EXPECT_EQ(GetCurrentCursor(), LoadCursorA(nullptr, IDC_WAIT));
    SetNamedCursor(&previous, "Help");
    // The first argument receives the name that was set before, spelled as it was given, so a
    // caller can put it back.
    EXPECT_EQ(previous, "snooze");
    EXPECT_NE(GetCurrentCursor(), nullptr);
    SetCursorOverride(true);
    // The override hides a named cursor without forgetting that one is set. It is switched off
    // before the next names are tried, or each of them would answer null.
    EXPECT_EQ(GetCurrentCursor(), nullptr);
    SetCursorOverride(false);
    SetNamedCursor(nullptr, "WakeUp");
    // Null here means that no special cursor is in force. "WakeUp" and an unknown name end the
    // same way, although a cursor resource called "WakeUp" exists, as the loop below checks.
    EXPECT_EQ(GetCurrentCursor(), nullptr);
    SetNamedCursor(nullptr, "NoSuchCursor");
    EXPECT_EQ(GetCurrentCursor(), nullptr);
    for (const char* name : {"Snooze", "WakeUp", "Help"}) EXPECT_NE(LoadCursorA(GetInstance(), name), nullptr) << name;
    // The cursor name outlives the test, so it is cleared.
    SetNamedCursor(nullptr, "");
}

TEST_F(WindowTest, EditBoxValuesAndMissingControls) {
    ControlDescriptor list[] = {Control("EDIT", 201, 0, 0, 0, 80, 18)};
    HWND hwnd = MakePanel(new RecordingWindow, kKindInfoPanel, LinkControls(list));
    float value = 1.5f;
    SetEditBoxText(hwnd, 201, "12abc");
    // The result is the length of the text, 5 here, and not the number of characters read as a
    // number. The value comes from the leading digits, 12.
    EXPECT_EQ(GetEditBoxValue(hwnd, 201, &value), 5);
    EXPECT_FLOAT_EQ(value, 12.0f);
    SetEditBoxText(hwnd, 201, "abc");
    // With no number at the front the result is 0 and the variable keeps what it had.
    EXPECT_EQ(GetEditBoxValue(hwnd, 201, &value), 0);
    EXPECT_FLOAT_EQ(value, 12.0f);
    EXPECT_EQ(SetEditBoxValue(hwnd, 201, "%.2f", 0.5f), 1);
    EXPECT_EQ(TextOf(hwnd, 201), "0.50");
    short s = 0;
    // The format has to suit the type of the value, as with printf: %hd for a short, %.2f for a
    // float.
    EXPECT_EQ(SetEditBoxValue(hwnd, 201, "%hd", static_cast<short>(-7)), 1);
    EXPECT_EQ(GetEditBoxValue(hwnd, 201, &s), 2);
    EXPECT_EQ(s, -7);
    EXPECT_EQ(SetEditBoxText(hwnd, 999, "x"), 0);
    // For a control that does not exist, positions and counts answer 0xFFFF, which is -1 in 16
    // bits. Item data answer -1, and the calls that set or add a text answer 0.
    EXPECT_EQ(ListBoxGetCurSel(hwnd, 999), 0xFFFF);
    EXPECT_EQ(ComboBoxGetCount(hwnd, 999), 0xFFFF);
    EXPECT_EQ(ListBoxGetItemData(hwnd, 999, 0), -1);
    EXPECT_EQ(ListBoxAddText(hwnd, 999, "x"), 0);
}

TEST_F(WindowTest, EditBoxReportsAChangedValueOnceWhenItLosesTheFocus) {
    ControlDescriptor list[] = {Control("EDIT", 301, 0, 0, 0, 80, 18, kNoCaption, kStyleTabStop),
                                Control("EDIT", 302, 0, 0, 30, 80, 18, kNoCaption, kStyleTabStop)};
    auto* panel = new RecordingWindow;
    HWND hwnd = MakePanel(panel, kKindInfoPanel, LinkControls(list));
    HWND edit = FindDlgControl(hwnd, 301);
    SetEditBoxText(hwnd, 301, "Value");
    const struct {
        // Each text replaces "Value", so "value" differs from it in case alone.
        const char* typed;
        size_t notifications;
    } cases[] = {{"value", 0}, {"Other", 1}};  // equal ignoring case: nothing to report
    for (const auto& c : cases) {
        panel->commands.clear();
        SendMessageA(edit, WM_SETFOCUS, 0, 0);
        SendMessageA(edit, WM_KEYDOWN, 'V', 0);
        SetWindowTextA(edit, c.typed);
        SendMessageA(edit, WM_CHAR, '\r', 0);  // Enter gives the focus to the panel
        // Enter has already given up the focus, so this is a second loss of it, and the change
        // must still be reported once.
        SendMessageA(edit, WM_KILLFOCUS, 0, 0);
        Pump();
        size_t found = 0;
        for (const auto& m : panel->commands)
            if (HIWORD(m.wParam) == kEditValueChanged && LOWORD(m.wParam) == 301) ++found;
        EXPECT_EQ(found, c.notifications) << c.typed;
        // Puts the starting text back, so the next case is compared with "Value" too and not with
        // what was typed here.
        SetWindowTextA(edit, "Value");
    }
    // Escape puts back the text the box had when it got the focus.
    SendMessageA(edit, WM_SETFOCUS, 0, 0);
    SetWindowTextA(edit, "typed");
    SendMessageA(edit, WM_CHAR, 27, 0);
    EXPECT_EQ(TextOf(hwnd, 301), "Value");
    // Tab order: next tab stop wraps around.
    EXPECT_EQ(NextTabStop(&list[0], &list[1]), &list[0]);
    // The first argument is the head of the list and the second the control to start from. Going
    // back from the first tab stop ends at the last one.
    EXPECT_EQ(PreviousTabStop(&list[0], &list[0]), &list[1]);
}

TEST_F(WindowTest, DrawButtonsToggleAndRadioGroups) {
    ControlDescriptor list[] = {
        Control(GetDrawButtonClassName(), 401, 0, 0, 0, 20, 20, kNoCaption, kStyleToggle, 100),
        Control(GetDrawButtonClassName(), 402, kToolButton, 30, 0, 20, 20, kNoCaption, kStyleRadio | kStyleGroup, 101),
        Control(GetDrawButtonClassName(), 403, kToolButton, 60, 0, 20, 20, kNoCaption, kStyleRadio, 102),
        Control(GetDrawButtonClassName(), 404, 0, 90, 0, 20, 20, kNoCaption, 0, 103),
    };
    auto* panel = new RecordingWindow;
    HWND hwnd = MakePanel(panel, kKindToolsPanel, LinkControls(list));
    HWND toggle = FindDlgControl(hwnd, 401);
    // Press and release inside: the state flips and one command goes to the parent.
    SendMessageA(toggle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The button is 20 by 20, so (5, 5) lies inside and the (50, 50) used below lies outside.
    SendMessageA(toggle, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(GetDlgButtonCheck(hwnd, 401), 1);
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(LOWORD(panel->commands[0].wParam), 401);
    // Press, drag out, release outside: the old state stays and nothing is sent.
    SendMessageA(toggle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(toggle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 50));
    // The release decides, not the press: let go outside, the toggle keeps the state 1 it had
    // before and the count of commands stays at 1.
    SendMessageA(toggle, WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
    Pump();
    EXPECT_EQ(GetDlgButtonCheck(hwnd, 401), 1);
    EXPECT_EQ(panel->commands.size(), 1u);

    EXPECT_EQ(SetDlgButtonCheck(hwnd, 402, 1), 1);
    EXPECT_EQ(SetDlgButtonCheck(hwnd, 403, 1), 1);
    EXPECT_EQ(GetDlgButtonCheck(hwnd, 402), 0);  // the group's other radio button
    // A checked radio button clicked again only sends its command.
    SendMessageA(FindDlgControl(hwnd, 403), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The press alone brings the command; no release is sent here. Setting the checks from code
    // sent none, so the count goes from 1 to exactly 2.
    Pump();
    EXPECT_EQ(GetDlgButtonCheck(hwnd, 403), 1);
    EXPECT_EQ(panel->commands.size(), 2u);
    // Neither check nor radio style: left alone.
    EXPECT_EQ(SetDlgButtonCheck(hwnd, 404, 1), 0);
    EXPECT_EQ(GetDlgButtonCheck(hwnd, 404), 0);
    // 402 is named as the button to spare, so the checked tool button 403 is cleared.
    UncheckOtherToolButtons(hwnd, 402);
    EXPECT_EQ(GetDlgButtonCheck(hwnd, 403), 0);
    // The picture shown is the record's number plus an offset for the button's state: 100 + 4000
    // as the toggle stands now, and 100 + 8000 once it is disabled.
    EXPECT_EQ(DrawButtonPicture(list[0]), 4100);
    list[0].flags |= kDisabled;
    EXPECT_EQ(DrawButtonPicture(list[0]), 8100);
}

TEST_F(WindowTest, MeterTextAndRepaints) {
    const struct {
        unsigned value;
        bool shown;
        const char* text;
        int fill;
    } cases[] = {{0, true, "Saving", 0}, {50, true, "Saving: 50%", 50}, {150, true, "Saving: 100%", 100},
                 {kMeterBarOnly, false, "", 100}};
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(MeterText("Saving", c.value, &text), c.shown) << c.value;
        if (c.shown) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(MeterFill(c.value, 100), c.fill) << c.value;
    }
    std::string blank;
    MeterText("", 0, &blank);
    // An empty caption becomes one blank, so the text is not empty.
    EXPECT_EQ(blank, " ");

    ControlDescriptor list[] = {Control(GetMeterClassName(), 501, 0, 0, 0, 100, 16)};
    HWND hwnd = MakePanel(new RecordingWindow, kKindStatusBar, LinkControls(list));
    Pump();
    SetMeter(hwnd, 501, "Render", 10);
    const int after = PaintCount();
    SetMeter(hwnd, 501, "RENDER", 10);  // same caption ignoring case, same percent
    // The paint count shows whether the call drew anything: a caption that differs in case alone
    // and the same percentage are no change.
    EXPECT_EQ(PaintCount(), after);
    SetMeter(hwnd, 501, "Render", 11);
    // Read without a Pump in between, so the meter has to paint before SetMeter returns.
    EXPECT_GT(PaintCount(), after);
    // The percentage is kept in the picture field of the meter's own record.
    EXPECT_EQ(list[0].picture, 11);
}

TEST_F(WindowTest, ProgramPaletteAndThreeDControlsEntries) {
    ASSERT_NE(GetProgramPalette(), nullptr);
    PALETTEENTRY entries[240] = {};
    // 240 entries are asked for and 236 answered: the 256 colours of a palette display less the 20
    // the system keeps. Index 235 is therefore the last one.
    EXPECT_EQ(GetPaletteEntries(GetProgramPalette(), 0, 240, entries), 236u);
    EXPECT_EQ(entries[19].peRed, 255);
    EXPECT_EQ(entries[235].peRed, 252);
    EXPECT_EQ(entries[0].peFlags, PC_NOCOLLAPSE);
    // The ordinals the program binds name the entries it means.
    if (HMODULE ctl3d = LoadLibraryA("CTL3D32.DLL")) {
        const std::pair<int, const char*> entriesByOrdinal[] = {{3, "Ctl3dSubclassCtl"}, {6, "Ctl3dColorChange"},
                                                                 {12, "Ctl3dRegister"},   {13, "Ctl3dUnregister"},
                                                                 {16, "Ctl3dAutoSubclass"}, {18, "Ctl3dCtlColorEx"}};
        // An ordinal travels in the low word of the name pointer, which MAKEINTRESOURCEA builds.
        // Both lookups must give the same address. The check is left out where the library cannot
        // be loaded.
        for (const auto& [ordinal, name] : entriesByOrdinal)
            EXPECT_EQ(GetProcAddress(ctl3d, MAKEINTRESOURCEA(ordinal)), GetProcAddress(ctl3d, name)) << name;
        FreeLibrary(ctl3d);
    }
    // No program is registered for this type: nothing starts.
    EXPECT_EQ(OpenWithAssociatedProgram(nullptr, "C:\\none\\file.kxnotype"), 0);
    // A name without an extension has no type to look up, and that also answers 0.
    EXPECT_EQ(OpenWithAssociatedProgram(nullptr, "C:\\none\\noextension"), 0);
}

// Run twice by CTest: as it comes, and with LANG=ja_JP.UTF-8 (KX_EXPECT_JAPANESE=1).
TEST(Language, JapaneseSystemLoadsJapaneseTextsAndMakesNoDialogFont) {
    // Both kinds of system pass through this test, so the expected results follow from the
    // language found here. The low byte holds the main language: 0x0411 & 0xFF is 0x11,
    // LANG_JAPANESE.
    const LANGID language = GetSystemDefaultLangID();
    const bool japanese = (language & 0xFF) == LANG_JAPANESE;
    // Without this the run meant to be Japanese would quietly test the English texts on a machine
    // that lacks the locale.
    if (const char* expect = std::getenv("KX_EXPECT_JAPANESE")) {
        ASSERT_EQ(std::string(expect), "1");
        ASSERT_TRUE(japanese) << "system language " << std::hex << language;
    }
    EXPECT_EQ(UsesDialogFont(language), !japanese);
    HFONT font = CreateDialogFontFor(language);
    EXPECT_EQ(font != nullptr, !japanese);
    if (font) DeleteObject(font);
    // These two do not depend on the system the test runs on, so both answers are checked in both
    // runs.
    EXPECT_FALSE(UsesDialogFont(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)));
    EXPECT_TRUE(UsesDialogFont(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)));

    // Read as wide characters, so the comparison does not depend on the code page of the system.
    wchar_t wide[128] = {};
    ASSERT_GT(LoadStringW(GetInstance(), 294, wide, 128), 0);
    const std::wstring text = wide;
    if (japanese) {
        EXPECT_EQ(text, L"\x30D8\x30EB\x30D7\x30D5\x30A1\x30A4\x30EB [KX3D.hlp] \x3092\x958B\x3051\x307E\x305B\x3093\x3002");
    } else {
        EXPECT_EQ(text, L"Could Not Open Help File [KX3D.hlp].");
    }
    HMENU menu = LoadMenuA(GetInstance(), "MenuInit");
    wchar_t item[64] = {};
    GetMenuStringW(menu, 0, item, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(item), japanese ? L"\x30D5\x30A1\x30A4\x30EB(&F)" : L"&File");
    // A loaded menu that belongs to no window is not freed by the system with one, so it is
    // destroyed here.
    DestroyMenu(menu);
}

}  // namespace

namespace {

TEST(AssociatedProgram, StartsTheRegisteredCommandOnADocumentWithBlanks) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    // A quoted program path and a quoted placeholder; the verb found as the first sub-key.
    const std::string command = std::string("\"") + system + "\\cmd.exe\" /c rem \"%1\"";
    RegisteredType type(".kxtest", "KxTestFile", command, false);
    // The document need not exist, as rem ignores its arguments. The registration object has to
    // stay in scope until this call has been made.
    EXPECT_EQ(OpenWithAssociatedProgram(nullptr, "C:\\My Documents\\scene one.kxtest"), 1);
}

TEST(AssociatedProgram, MissingRegistrationStartsNothing) {
    // The extension is registered and its command is empty, which is a different failure from the
    // unknown extension tried last.
    RegisteredType type(".kxtest", "KxTestFile", "");
    EXPECT_EQ(OpenWithAssociatedProgram(nullptr, "C:\\docs\\a.kxtest"), 0);  // no command
    EXPECT_EQ(OpenWithAssociatedProgram(nullptr, "C:\\docs\\a.kxnotype"), 0);
}

TEST_F(WindowTest, SelectToolButtonUnchecksThePanelsAndChannelWindows) {
    ControlDescriptor tools[] = {
        Control(GetDrawButtonClassName(), 601, kToolButton, 0, 0, 20, 20, kNoCaption, kStyleToggle, 1),
        Control(GetDrawButtonClassName(), 602, kToolButton, 30, 0, 20, 20, kNoCaption, kStyleToggle, 2)};
    ControlDescriptor channel[] = {
        Control(GetDrawButtonClassName(), 603, kToolButton, 0, 0, 20, 20, kNoCaption, kStyleToggle, 3)};
    HWND panel = MakePanel(new RecordingWindow, kKindToolsPanel, LinkControls(tools));
    HWND channelWindow = MakePanel(new RecordingWindow(true), kKindChannel, LinkControls(channel));
    // The three buttons are checked by hand first, a state that selecting tools one after another
    // would not leave, so it shows which checks SelectToolButton removes.
    for (auto [window, id] : {std::pair<HWND, int>{panel, 601}, {panel, 602}, {channelWindow, 603}})
        SetDlgButtonCheck(window, id, 1);
    // Takes an id and no window, so it has to reach the tools panel and the channel window itself.
    // The button named keeps its check.
    SelectToolButton(602);
    EXPECT_EQ(GetDlgButtonCheck(panel, 601), 0);
    EXPECT_EQ(GetDlgButtonCheck(panel, 602), 1);
    EXPECT_EQ(GetDlgButtonCheck(channelWindow, 603), 0);
}

TEST_F(WindowTest, SeamShowsProgressInTheStatusBarAndBusyCursorOnViews) {
    HintSetup s;
    Win32Seam seam;
    // The seam is given no window; the text finds its way to the text field of the status bar that
    // HintSetup made.
    seam.ProgressText("Rendering frame 3");
    EXPECT_EQ(TextOf(s.status, kStatusTextField), "Rendering frame 3");
    std::string text;
    EXPECT_TRUE(seam.LoadText(301, &text));
    EXPECT_EQ(text, "Korvex Pro");
    auto* view = new RecordingWindow(true);
    MakePanel(view, kKindChannel);
    seam.SetBusy(true);
    EXPECT_EQ(GetCursorName(), "Snooze");
    EXPECT_NE(view->GetCursor(), nullptr);
    // A busy spell inside another (a frame's posing inside a render run) leaves the cursor
    // busy when it ends, and does not make the views' cursors again.
    const HCURSOR busy = view->GetCursor();
    // Busy spells are nested and the open ones are counted: one is open before this line, two
    // after it, one after the next and none after the last SetBusy(false). The cursor changes at
    // the outer ends.
    seam.SetBusy(true);
    seam.SetBusy(false);
    EXPECT_EQ(GetCursorName(), "Snooze");
    EXPECT_EQ(view->GetCursor(), busy);
    seam.SetBusy(false);
    EXPECT_EQ(GetCursorName(), "WakeUp");
    EXPECT_EQ(view->GetCursor(), nullptr);
    // An end with no spell open still brings the arrow back.
    SetNamedCursor(nullptr, "Snooze");
    // No spell is open now and "Snooze" was set by hand, so the call must reset the name even
    // though it has no spell to end.
    seam.SetBusy(false);
    EXPECT_EQ(GetCursorName(), "WakeUp");
    EXPECT_FALSE(seam.AbortRequested());
}

TEST_F(WindowTest, UserAbortLooksAtPendingInputWithoutRemovingIt) {
    HWND hwnd = MakePanel(new RecordingWindow, kKindToolsPanel);
    // Messages left from creating the window would spoil the first case, which expects an empty
    // queue.
    Pump();
    const struct {
        UINT message;
        WPARAM wParam;
        // Whether a drag is being watched. A mouse move then counts as an abort, while without the
        // flag the same move is ignored.
        bool dragFlag;
        int expected;
    } cases[] = {
        {0, 0, false, 0},
        {WM_KEYDOWN, VK_SHIFT, false, 0},
        {WM_KEYDOWN, VK_ESCAPE, false, 1},
        {WM_RBUTTONDOWN, 0, false, 1},
        {WM_LBUTTONDOWN, 0, false, 1},
        {WM_MOUSEMOVE, 0, false, 0},
        {WM_MOUSEMOVE, 0, true, 1},
        {WM_LBUTTONUP, 0, true, 0},
    };
    for (const auto& c : cases) {
        SetAbortDragFlag(c.dragFlag);
        if (c.message) PostMessageA(hwnd, c.message, c.wParam, 0);
        EXPECT_EQ(UserAbortRequested(), c.expected) << std::hex << c.message << " " << c.wParam;
        MSG msg;
        if (c.message) {
            // The poll may only look: the message has to remain for the window it was meant for.
            EXPECT_TRUE(PeekMessageA(&msg, hwnd, c.message, c.message, PM_NOREMOVE));  // still there
        }
        // Empties the queue, so the next case meets its own message and not this one.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    EXPECT_FALSE(GetAbortDragFlag());  // a pending left-button up ended the drag
    SuppressAbortPolling(true);
    PostMessageA(hwnd, WM_KEYDOWN, 'A', 0);
    // The same key is pending for both polls. It is ignored while polling is suppressed and
    // answers 1 afterwards, which shows that the key itself would abort and that the first poll
    // left it in the queue.
    EXPECT_EQ(UserAbortRequested(), 0);
    SuppressAbortPolling(false);
    EXPECT_EQ(UserAbortRequested(), 1);
    // Unlike UserAbortRequested, this one takes key messages out of the queue while it looks for
    // Escape, so the A pending until now is gone afterwards.
    EXPECT_EQ(EscapeKeyPending(), 0);  // removes the other key on the way
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
}

}  // namespace

namespace {

TEST_F(WindowTest, AboutBoxOpensFromTheFrameAndClosesOnOk) {
    bool titled = false;
    // Set up before the command is sent, as SendMessageA returns when the box has been closed.
    ModalAnswerer answerer("About Korvex Pro", [&](HWND box) {
        char title[64] = {};
        GetDlgItemTextA(box, 30001, title, sizeof title);
        titled = std::strcmp(title, "Korvex Pro") == 0;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    SendMessageA(GetFrameWindow(), WM_COMMAND, 1980, 0);
    ASSERT_TRUE(answerer.Answered());
    // A plain bool is enough although the helper thread writes it: Answered() has joined that
    // thread before this line reads it.
    EXPECT_TRUE(titled);
}

TEST_F(WindowTest, FloatRequestOffersGeneralFormatAndReadsTheAnswer) {
    const struct {
        const char* typed;
        float expected;
    } cases[] = {{"2.25", 2.25f}, {"not a number", 0.5f}};
    for (const auto& c : cases) {
        std::string offered;
        // Made anew for each case and joined at the end of the turn, so no helper of one case can
        // answer the dialog of the next.
        ModalAnswerer answerer("Korvex Pro", [&](HWND box) {
            char text[64] = {};
            GetDlgItemTextA(box, 4, text, sizeof text);
            offered = text;
            SetDlgItemTextA(box, 4, c.typed);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return true;
        });
        float value = 0.5f;
        EXPECT_EQ(RequestFloatRes(26, &value), 1);
        ASSERT_TRUE(answerer.Answered());
        // The general format drops trailing zeros: 0.5 is offered as "0.5" and not as "0.500000".
        EXPECT_EQ(offered, "0.5");
        // OK on a text that is no number still answers 1, and the value keeps its 0.5. The result
        // tells how the dialog was closed, not whether a number was read.
        EXPECT_FLOAT_EQ(value, c.expected) << c.typed;
    }
    // Cancel leaves the value.
    ModalAnswerer cancel("Korvex Pro", [](HWND box) {
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    float value = 3.0f;
    EXPECT_EQ(RequestFloatRes(26, &value), 0);
    ASSERT_TRUE(cancel.Answered());
    EXPECT_FLOAT_EQ(value, 3.0f);
}

TEST_F(WindowTest, CustomColoursDefaultToGreysAndRoundTrip) {
    // Removes the section first, so that the greys come from the defaults and not from colours
    // saved earlier.
    WritePrivateProfileStringA("CUSTOMCOLORS", nullptr, nullptr, "KX3D.ini");
    LoadCustomColors();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(CustomColors()[i], RGB(16 * i, 16 * i, 16 * i)) << i;
    // Three different parts, so that red and blue changing places on the way to the file or back
    // would be noticed.
    CustomColors()[3] = RGB(1, 2, 250);
    SaveCustomColors();
    std::string blue;
    GetProfileString("CUSTOMCOLORS", "blue3", "", &blue);
    EXPECT_EQ(blue, "250");
    // Overwrites the colour in memory, so that finding it again proves it was read from the file.
    CustomColors()[3] = 0;
    LoadCustomColors();
    EXPECT_EQ(CustomColors()[3], RGB(1, 2, 250));
    WritePrivateProfileStringA("CUSTOMCOLORS", nullptr, nullptr, "KX3D.ini");
}

TEST_F(WindowTest, FilledRectanglesIncludeTheirRightAndBottomEdges) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made to suit the screen and not dc: a new memory DC holds a bitmap of one pixel in black and
    // white, and a bitmap made to suit that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The edges 0 and 3 are both filled, which is 4 pixels each way. FillRect of the system leaves
    // out the right and bottom edges, so the same numbers would fill 3 by 3 there.
    FillRectColor(0, 0, 3, 3, RGB(255, 255, 255), dc);
    FillRectColor(0, 0, 0, 0, RGB(255, 0, 0), dc);  // exactly one pixel
    FillRectColor(2, 2, 3, 3, RGB(0, 0, 255), dc);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace

namespace {

TEST_F(WindowTest, ViewNamesAndMdiChildShowCommands) {
    const char* names[] = {"Front", "Back", "Left", "Right", "Top", "Bottom", "Bird's Eye", "Camera", "Light"};
    std::string name;
    for (int view = 0; view < 9; ++view) {
        GetViewName(&name, view);
        EXPECT_EQ(name, names[view]) << view;
    }
    // One below the first view, one past the last and one far out: an index out of range gives an
    // empty name, also when the string held another name before.
    for (int view : {-1, 9, 100}) {
        GetViewName(&name, view);
        EXPECT_EQ(name, "") << view;
    }
    // While graphics assist clips children (flag 0x40), a view the plug-in may draw is made
    // with both clip styles; a window that takes no graphics assist never is.
    const struct {
        int show;
        bool minimized, maximized;
        std::uint16_t assistFlags;
        bool assisted;
    } cases[] = {{SW_SHOWNORMAL, false, false, GA_CLIP_CHILDREN, true},
                 {SW_SHOWMINIMIZED, true, false, GA_CLIP_CHILDREN, true},
                 {SW_SHOWMAXIMIZED, false, true, 0, true},
                 {SW_SHOWNORMAL, false, false, GA_CLIP_CHILDREN, false}};
    // The graphics assist flags are shared by the whole process, so they are saved here and put
    // back after the loop.
    const std::uint16_t savedFlags = GetGraphicsAssistFlags();
    for (const auto& c : cases) {
        SetGraphicsAssistFlags(c.assistFlags);
        auto* document = new RecordingWindow(c.assisted);
        // The window is made inside the callback, so CreateWindowObject can act for the object
        // before and after the creation.
        HWND hwnd = CreateWindowObject(document, kKindCharacter, nullptr, [&] {
            return CreateMdiChild(GetCharactClassName(), "figure", 0, 0, 120, 90, c.show, document);
        });
        ASSERT_NE(hwnd, nullptr) << c.show;
        EXPECT_EQ(IsIconic(hwnd) != FALSE, c.minimized) << c.show;
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, c.maximized) << c.show;
        if (c.assisted) EXPECT_EQ((document->State() & 0x2) != 0, c.maximized) << c.show;  // kept by WM_SIZE
        // (The MDI client gives every child WS_CLIPSIBLINGS of its own accord.)
        const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        // Both conditions are needed. The third case has a view without the flag, the fourth the
        // flag without a view, and neither gets WS_CLIPCHILDREN.
        const bool clips = c.assisted && c.assistFlags;
        EXPECT_EQ(clips ? WS_CLIPCHILDREN : 0, style & WS_CLIPCHILDREN) << c.show;
        if (clips) EXPECT_NE(0, style & WS_CLIPSIBLINGS) << c.show;
        SetActiveChildHwnd(hwnd);
        // 3 is SW_SHOWMAXIMIZED. A minimized child answers 0, just as a normal one does.
        EXPECT_EQ(GetActiveChildShowState(), c.maximized ? 3 : 0);
        document->SetTitle("renamed");
        char title[32] = {};
        GetWindowTextA(hwnd, title, sizeof title);
        EXPECT_STREQ(title, "renamed");
        // Closed within the loop, because an MDI client whose active child is maximized hands that
        // state on to the next child.
        DestroyAllRegistered();
        Pump();
    }
    SetGraphicsAssistFlags(savedFlags);
    // The child made active last has been destroyed, and the answer is then 0.
    EXPECT_EQ(GetActiveChildShowState(), 0);
}

}  // namespace
