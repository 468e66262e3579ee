// Start-up shared by the GUI tests: the program's classes, accelerators, palette and the
// frame with its "MenuInit" menu, as WinMain makes them.
#include <gtest/gtest.h>

#include "program/app_startup.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/test_windows.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/win32_seam.h"
#include "resources/program_strings.h"

HWND MakePanel(Window* object, std::uint16_t kind, ControlDescriptor* controls) {
    return CreateWindowObject(object, kind, controls, [] {
        RECT r{0, 0, 300, 200};
        // The 300 by 200 is the client area; the adjusted rectangle may start at negative
        // coordinates, so width and height are taken as differences.
        AdjustWindowRectEx(&r, WS_POPUP | WS_VISIBLE, FALSE, 0);
        return CreateWindowExA(0, GetWndClassName(), "panel", WS_POPUP | WS_VISIBLE, 0, 0, r.right - r.left,
                               r.bottom - r.top, GetFrameWindow(), nullptr, GetInstance(), nullptr);
    });
}

HWND MakeDocument(Window* object, std::uint16_t kind) {
    HWND hwnd = CreateWindowObject(object, kind, nullptr, [] {
        return CreateMdiChild(GetDirectClassName(), "document", 0, 0, 200, 150, SW_SHOWNORMAL, nullptr);
    });
    SetActiveChildHwnd(hwnd);
    return hwnd;
}

void DestroyAllRegistered() {
    // The head is read afresh each round, because destroying a window can change the list under
    // the loop.
    while (WindowNode* node = *WindowListHead()) {
        HWND hwnd = node->window ? node->window->Handle() : nullptr;
        if (hwnd && IsWindow(hwnd)) {
            // An MDI child has to be destroyed through its MDI client, which keeps its own record
            // of its children.
            if (GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD) {
                DestroyMdiChild(hwnd);
            } else {
                DestroyWindow(hwnd);
            }
        }
        // A node still at the head was not unlinked by the destruction, so it is removed here;
        // otherwise the loop would meet it for ever. The pointer is only compared until then, as
        // the node may already be gone.
        if (*WindowListHead() == node) WindowListDelete(node->window);
    }
    SetActiveChildHwnd(nullptr);
    ForgetLastHint();
}

void Pump() {
    MSG msg;
    // The bound of 1000 messages lets a test go on even when windows keep posting. WM_QUIT is
    // taken out and dropped.
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

namespace {

// State of one RunWithDialogs call. `seen`, `closing` and `captions` run in parallel, one entry
// for each dialog in the order met.
struct DialogRun {
    DialogAnswer answer;
    std::vector<std::string> captions;
    std::vector<HWND> seen;
    std::vector<int> closing;
    int ticks = 0;
};
// A timer callback carries no context of its own, so the current run is reached through this
// pointer; null means no run is active.
DialogRun* g_dialogRun = nullptr;

// Called for each top-level window of the thread. "#32770" is the system's dialog class; returning
// TRUE keeps the enumeration going, so several open dialogs are handled in one pass.
BOOL CALLBACK AnswerDialog(HWND hwnd, LPARAM) {
    char className[16] = {};
    GetClassNameA(hwnd, className, sizeof className);
    if (std::string(className) != "#32770" || !IsWindowVisible(hwnd)) return TRUE;
    DialogRun& run = *g_dialogRun;
    for (size_t i = 0; i < run.seen.size(); ++i) {
        if (run.seen[i] != hwnd) continue;
        // Still open a while after its answer (and not waiting on a dialog of its own): close
        // it, with Cancel, then its close box, then OK.
        if (IsWindowEnabled(hwnd)) {
            const int tries = ++run.closing[i];
            if (tries == 1) PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
            else if (tries == 2) PostMessageA(hwnd, WM_CLOSE, 0, 0);
            else PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    }
    char caption[256] = {};
    GetWindowTextA(hwnd, caption, sizeof caption);
    // Recorded before the answer runs: an answer that pumps messages can let a tick in here again,
    // and the dialog must then count as already seen.
    run.seen.push_back(hwnd);
    run.closing.push_back(0);
    run.captions.push_back(caption);
    if (run.answer) {
        run.answer(hwnd, caption);
    } else {
        PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

void CALLBACK DialogTick(HWND, UINT, UINT_PTR, DWORD) {
    // At the 10 ms asked for, every fifth tick looks at the dialogs about every 50 ms, which gives
    // an answered dialog that long to close before it is pushed.
    if (!g_dialogRun || ++g_dialogRun->ticks % 5 != 0) return;
    EnumThreadWindows(GetCurrentThreadId(), AnswerDialog, 0);
}

}  // namespace

std::vector<std::string> RunWithDialogs(const std::function<void()>& body, const DialogAnswer& answer) {
    DialogRun run;
    run.answer = answer;
    // Keeping the outer run lets a body call RunWithDialogs again: dialogs met meanwhile go to the
    // inner run, and the outer one resumes after it.
    DialogRun* outer = g_dialogRun;
    g_dialogRun = &run;
    // A timer without a window is delivered through the thread's message queue, so a modal
    // dialog's own loop dispatches it while body() is blocked.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, DialogTick);
    body();
    KillTimer(nullptr, timer);
    g_dialogRun = outer;
    return run.captions;
}

void ClickDialogButton(HWND dialog, int id) {
    // Posted, not sent, so the call returns before the dialog acts on the click.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<int> MenuCommandIds(HMENU menu) {
    std::vector<int> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // A submenu's ids take the place of the item that opens it: a submenu of 101, a separator
        // and 102, followed by 103, gives 101, 102, 103. A null menu counts -1 items and gives an
        // empty list.
        if (HMENU sub = GetSubMenu(menu, i)) {
            const std::vector<int> inner = MenuCommandIds(sub);
            ids.insert(ids.end(), inner.begin(), inner.end());
        } else if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)) {
            ids.push_back(static_cast<int>(GetMenuItemID(menu, i)));
        }
    }
    return ids;
}

std::vector<int> MenuResourceIds(const char* name) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), name);
    std::vector<int> ids = MenuCommandIds(menu);
    DestroyMenu(menu);
    return ids;
}

namespace {

// Builds the program's surroundings once for the whole test run. The classes must be registered
// before the frame is created, and a failed ASSERT leaves SetUp at once, skipping the steps after
// it.
class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Texts, boxes and cursors as the program has them; a test installs a
        // RecordingSeam over this one when it looks at boxes.
        InstallSeam(&seam_);
        RegisterProgramStrings();
        HINSTANCE instance = GetModuleHandleA(nullptr);
        SetInstance(instance);
        ASSERT_TRUE(RegisterWindowClasses(instance));
        InstallDirectionWindow();
        SetAccelerators(LoadAcceleratorsA(instance, "INITACCEL"));
        CreateProgramPalette();
        ASSERT_NE(CreateFrameWindow(LoadMenuA(instance, "MenuInit")), nullptr);
        ShowWindow(GetFrameWindow(), SW_SHOW);
    }
    void TearDown() override {
        // The registered windows go before the frame that holds them, and the seam stays installed
        // until the last window is gone.
        DestroyAllRegistered();
        DestroyWindow(GetFrameWindow());
        DeleteProgramPalette();
        InstallSeam(nullptr);
    }

private:
    Win32Seam seam_;
};

// Registered while statics initialise, before the tests run; googletest takes ownership of the
// object and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace
