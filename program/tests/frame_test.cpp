// The program's frame as start-up makes it: class names, caption, menu, accelerators,
// help commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program/app_startup.h"
#include "testing/gui/test_windows.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_procs.h"
#include "resources/resource_ids.h"
#include "testing/recording_seam.h"

namespace {

// The tests check the window classes and menu of the running frame, then feed it keys and commands
// and watch where they end up. Keys pass through TranslateProgramMessage after SetModifiers has
// set the keyboard state, or are sent straight to a window to skip the accelerators.
// RecordingWindow documents collect the commands and mouse presses that reach them, and
// RecordingSeam collects message boxes. Keyboard state, input word and help mode are shared
// between tests, so a test that changes them sets them back, while the fixture destroys the
// windows.
class FrameTest : public ::testing::Test {
protected:
    void TearDown() override {
        DestroyAllRegistered();
        Pump();
    }
};

TEST_F(FrameTest, ElevenClassesCarryTheInstanceNumber) {
    const HINSTANCE instance = GetInstance();
    // The number is worked out from the instance handle and forms the end of each class name, so
    // the expected names are built with it instead of being fixed strings.
    const int n = InstanceNumber(instance);
    const UINT redraw = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    const UINT document = redraw | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
    const struct {
        const char* format;
        const char* name;
        UINT style;
    } classes[] = {
        {"MdiFrameClass%d", GetFrameClassName(), redraw},
        {"MdiDirectClass%d", GetDirectClassName(), document},
        {"MdiCharactClass%d", GetCharactClassName(), document},
        {"MdiSculptClass%d", GetSculptClassName(), document},
        {"MdiActionClass%d", GetActionClassName(), document},
        {"MdiMaterialClass%d", GetMaterialClassName(), document},
        {"WndClass%d", GetWndClassName(), document},
        {"RenderClass%d", GetRenderClassName(), CS_OWNDC | CS_SAVEBITS | CS_BYTEALIGNWINDOW},
        {"DrawButtonClass%d", GetDrawButtonClassName(), redraw},
        {"MeterClass%d", GetMeterClassName(), redraw},
        {"MdiClientClass%d", GetMdiClientClassName(), 0},
    };
    for (const auto& c : classes) {
        char expected[64];
        std::snprintf(expected, sizeof expected, c.format, n);
        EXPECT_STREQ(c.name, expected);
        WNDCLASSA wc{};
        ASSERT_TRUE(GetClassInfoA(instance, c.name, &wc)) << c.name;
        EXPECT_EQ(wc.style & CS_DBLCLKS, 0u) << c.name;  // no class gets double clicks
        // A style of 0 in the table means the style is not compared, which applies to the MDI
        // client class alone.
        if (c.style) {
            EXPECT_EQ(wc.style, c.style) << c.name;
        }
    }
    WNDCLASSA client{};
    ASSERT_TRUE(GetClassInfoA(instance, GetMdiClientClassName(), &client));
    // The client class has the program's own window procedure, and the procedure it stands in
    // front of must have been kept for the messages passed on.
    EXPECT_EQ(client.lpfnWndProc, MdiClientProc);
    EXPECT_NE(GetMdiClientDefaultProc(), nullptr);
    // A second registration fails: start-up would stop there.
    EXPECT_FALSE(RegisterWindowClasses(instance));
    FormatClassNames(instance);
}

TEST_F(FrameTest, CaptionAndMenuInit) {
    char caption[256] = {};
    GetWindowTextA(GetFrameWindow(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Korvex Pro");
    HWND client = GetMdiClientWindow();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(GetParent(client), GetFrameWindow());
    char className[64] = {};
    GetClassNameA(client, className, sizeof className);
    EXPECT_STREQ(className, GetMdiClientClassName());

    HMENU menu = GetMenu(GetFrameWindow());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    char text[64] = {};
    // The top-level entries open popups and have no command id to search for, so they are read by
    // position.
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&File");
    GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Help");
    // This value only marks a place in the two tables. In the File menu such a place is checked
    // through its MF_SEPARATOR state; in the Help menu it is skipped.
    const UINT separator = static_cast<UINT>(-1);
    // New and Open Choreography, Open Figure, Global Preferences, Exit.
    const UINT file[] = {1998, 1996, separator, 1183, separator, 1968, separator, 1990};
    const UINT help[] = {1974, 1972, separator, 1980};
    HMENU filePopup = GetSubMenu(menu, 0), helpPopup = GetSubMenu(menu, 1);
    ASSERT_EQ(GetMenuItemCount(filePopup), 8);
    ASSERT_EQ(GetMenuItemCount(helpPopup), 4);
    for (int i = 0; i < 8; ++i) {
        if (file[i] == separator) {
            EXPECT_TRUE(GetMenuState(filePopup, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) << i;
        } else {
            EXPECT_EQ(GetMenuItemID(filePopup, i), file[i]) << i;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (help[i] != separator) {
            EXPECT_EQ(GetMenuItemID(helpPopup, i), help[i]) << i;
        }
    }
    GetMenuStringA(filePopup, 1990, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "E&xit\tAlt+F4");
}

// Keys with their modifiers as the message loop sees them.
struct KeyCase {
    UINT message;
    WPARAM key;
    bool control, alt;
    int command;
};

// Changes the calling thread's key table, which accelerator translation consults for Ctrl, Alt and
// Shift. The high bit, 0x80, means held down. Shift is always released and the other keys keep
// their state, so a test must call this again with false to let go of a modifier.
void SetModifiers(bool control, bool alt) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = control ? 0x80 : 0;
    state[VK_MENU] = alt ? 0x80 : 0;
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
}

TEST_F(FrameTest, AcceleratorsReachTheActiveDocumentWindow) {
    auto* document = new RecordingWindow(true);
    ASSERT_NE(MakeDocument(document, kKindSculpture), nullptr);
    const KeyCase cases[] = {
        {WM_KEYDOWN, VK_F1, false, false, 1974},    {WM_SYSKEYDOWN, VK_BACK, false, true, 1610},
        {WM_KEYDOWN, 'N', true, false, 1998},       {WM_KEYDOWN, 'O', true, false, 1996},
        {WM_KEYDOWN, 'S', true, false, 1994},       {WM_KEYDOWN, 'G', true, false, 1968},
    };
    for (const auto& c : cases) {
        // Clearing the list for each key makes the size check below mean exactly one command per
        // key press.
        document->commands.clear();
        SetModifiers(c.control, c.alt);
        // Bit 29 of a key message's lParam says that Alt is held, so it goes with WM_SYSKEYDOWN
        // for Alt+Backspace.
        MSG msg{GetFrameWindow(), c.message, c.key, c.alt ? (1 << 29) : 0, 0, {0, 0}};
        EXPECT_TRUE(TranslateProgramMessage(&msg)) << c.command;
        Pump();
        ASSERT_EQ(document->commands.size(), 1u) << c.command;
        EXPECT_EQ(document->commands[0].message, static_cast<UINT>(WM_COMMAND));
        // Only the low word is the command id; the high word of an accelerator's WM_COMMAND is 1.
        EXPECT_EQ(LOWORD(document->commands[0].wParam), c.command);
    }
    SetModifiers(false, false);
    // A plain letter is no accelerator.
    MSG plain{GetFrameWindow(), WM_KEYDOWN, 'N', 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateProgramMessage(&plain));
}

// The message loop takes Shift and Ctrl from the keyboard with every key: a Ctrl released
// while a dialog had the keyboard (Ctrl+S, then the save dialog) is no longer held.
TEST_F(FrameTest, ModifiersReleasedWhileADialogHadTheKeyboardAreNoLongerHeld) {
    // The left button bit is set as a control: only Shift and Ctrl are taken from the keyboard, so
    // it must survive both translations.
    SetInputStateWord(kInputCtrl | kInputShift | kInputLeft);
    SetModifiers(false, false);
    MSG a{GetFrameWindow(), WM_KEYDOWN, 'A', 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateProgramMessage(&a));
    EXPECT_EQ(static_cast<std::uint32_t>(kInputLeft), GetInputStateWord());
    // The other direction: Ctrl is held on the keyboard but missing from the input word, and the
    // next key must add it even though that key is no accelerator.
    SetModifiers(true, false);
    EXPECT_FALSE(TranslateProgramMessage(&a));
    EXPECT_EQ(static_cast<std::uint32_t>(kInputLeft | kInputCtrl), GetInputStateWord());
    SetModifiers(false, false);
    SetInputStateWord(0);
}

TEST_F(FrameTest, HelpCommandsWithoutHelpFileShowMessage294) {
    ASSERT_EQ(GetActiveChildWindow(), nullptr);
    // While the seam lives, message boxes are recorded in it, so the test can read their number,
    // text and caption.
    RecordingSeam seam;
    SetModifiers(false, false);
    MSG f1{GetFrameWindow(), WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    EXPECT_TRUE(TranslateProgramMessage(&f1));  // F1 -> 1974 -> the frame's Help Contents
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_HELP_ON_HELP, 0);
    // One box comes from F1 through the accelerator and one from Help on Help, so both commands
    // end in the same message.
    ASSERT_EQ(seam.BoxIds(), (std::vector<int>{294, 294}));
    EXPECT_EQ(seam.boxes[0].text, "Could Not Open Help File [KX3D.hlp].");
    EXPECT_EQ(seam.boxes[0].kind, 0);
    EXPECT_EQ(seam.boxes[0].caption, "Korvex Pro");
    EXPECT_NE(HelpFilePath(IDS_HELP_FILE).find("KX3D.hlp"), std::string::npos);
}

TEST_F(FrameTest, F1KeyInAWindowShowsMessage294AndShiftF1EntersHelpMode) {
    RecordingSeam seam;
    auto* document = new RecordingWindow(true);
    HWND hwnd = MakeDocument(document, kKindSculpture);
    // Sent straight to the window, F1 never passes the accelerator table, so this covers the
    // window's own handling of the key.
    SendMessageA(hwnd, WM_KEYDOWN, VK_F1, 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{294});
    EXPECT_TRUE(document->keys.empty());  // F1 is not handed on as a key

    SendMessageA(hwnd, WM_KEYDOWN, VK_SHIFT, 0);
    // The Shift that matters here comes from the WM_KEYDOWN just before, not from SetModifiers.
    // The box count stays at 1, so Shift+F1 opens no help of its own.
    SendMessageA(hwnd, WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(IsHelpMode());
    EXPECT_EQ(seam.BoxIds().size(), 1u);
    // In help mode a click reaches no tool.
    SendMessageA(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
    EXPECT_EQ(document->mouseDowns, 0);
    EXPECT_EQ(document->mouseMoves, 0);
    // The pointer position is still followed in help mode: the move to (7, 8) is stored although
    // no tool hears of it.
    EXPECT_EQ(document->MouseX(), 7);
    // Help mode and the held Shift belong to the program, not to this window, so both are ended
    // before the next test.
    EndHelpMode();
    SendMessageA(hwnd, WM_KEYUP, VK_SHIFT, 0);
    EXPECT_FALSE(IsHelpMode());
}

}  // namespace

namespace {

TEST_F(FrameTest, NewChoreographyWithoutDocumentOpensTheDirectionWindow) {
    ASSERT_EQ(GetActiveChildWindow(), nullptr);
    SetModifiers(true, false);
    MSG ctrlN{GetFrameWindow(), WM_KEYDOWN, 'N', 0, 0, {0, 0}};
    // New names the scene in its dialog first: the name it offers is taken.
    const auto take = [](HWND dialog, const std::string&) { ClickDialogButton(dialog, IDOK); };
    // The dialog comes up while the key is being handled, so the translation and the pump both
    // have to run inside RunWithDialogs, which lets the handler press OK.
    RunWithDialogs([&] { EXPECT_TRUE(TranslateProgramMessage(&ctrlN)); Pump(); }, take);
    SetModifiers(false, false);
    Pump();
    Window* direction = FindWindowOfKind(kKindDirection);
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(GetMdiChildCount(), 1);
    char className[64] = {};
    GetClassNameA(direction->Handle(), className, sizeof className);
    EXPECT_STREQ(className, GetDirectClassName());
    // The Direction window answers Help like the frame, and a second New replaces it.
    RecordingSeam seam;
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_HELP_CONTENTS, 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{294});
    // The count of 1 afterwards shows that the first Direction window was closed and not joined by
    // a second.
    RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); }, take);
    Pump();
    EXPECT_EQ(GetMdiChildCount(), 1);
    ASSERT_NE(FindWindowOfKind(kKindDirection), nullptr);
    DestroyAllRegistered();
    Pump();
    EXPECT_EQ(GetMdiChildCount(), 0);
}

TEST_F(FrameTest, RightButtonActivatesAnInactiveViewFirst) {
    auto* first = new RecordingWindow(true);
    auto* second = new RecordingWindow(true);
    HWND a = MakeDocument(first, kKindSculpture);
    HWND b = MakeDocument(second, kKindSculpture);
    // The second window was opened last, so the first is made active again, both in the MDI client
    // and in the program's own record of the active child.
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    SetActiveChildHwnd(a);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(GetMdiClientWindow(), WM_MDIGETACTIVE, 0, 0)), a);
    SendMessageA(b, WM_RBUTTONDOWN, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(GetMdiClientWindow(), WM_MDIGETACTIVE, 0, 0)), b);
    // The press that activates the view is also delivered to it, so the user need not click twice.
    EXPECT_EQ(second->mouseDowns, 1);
    EXPECT_EQ(GetMdiChildCount(), 2);
}

}  // namespace
