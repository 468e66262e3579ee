/*
 * Answers the messages of the main frame window, the outermost window that holds the MDI client
 * and its documents. Creation stores the frame and client handles that the rest of the program
 * looks up. Keys go to the active document window, and so do commands; only with no document
 * active does the frame run a command itself. What is not finished here goes on to the system's
 * MDI frame handling. Closing asks first, then closes the documents, saves the layout and lets the
 * default handling destroy the frame, which ends the message loop.
 */
#include "program/frame_window.h"

#include "choreography/choreography.h"
#include "choreography/script_edit.h"
#include "choreography/win32/choreography_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/windows/window_registry.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/window_layout.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_procs.h"
#include "imaging/win32/movie_window.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kFirstMdiChildId = 100;

// The client handle is looked up on each call because messages such as WM_NCCREATE arrive before
// WM_CREATE has stored it.
LRESULT Default(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(hwnd, GetMdiClientWindow(), message, wParam, lParam);
}

LRESULT FrameMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            SetFrameWindow(hwnd);
            HWND client = CreateChildWindow(hwnd, GetMdiClientClassName(), 0, kFirstMdiChildId);
            SetMdiClientWindow(client);
            // -1 makes CreateWindowExA fail, so CreateFrameWindow answers null and RunProgram ends
            // before its message loop.
            return client ? 0 : -1;
        }
        case WM_DESTROY:
            CloseHelp(IDS_HELP_FILE);
            // Makes GetMessageA in RunProgram answer 0; the 0 given here becomes the exit code.
            PostQuitMessage(0);
            return 0;
        case WM_CLOSE:
        case WM_QUERYENDSESSION:
            // Each refusal returns 0 before the layout is saved: the frame stays open after
            // WM_CLOSE, and WM_QUERYENDSESSION is answered with no.
            if (!DocumentsMayClose()) return 0;
            if (Window* direction = FindWindowOfKind(kKindDirection)) {
                if (!direction->CanClose()) return 0;
                GetChoreography().changed = false;  // asked already: closing asks no more
                CloseDocumentWindows();
            } else if (SceneActionsChanged(&GetChoreography()) && !ConfirmChoreographyChanged()) {
                // The scene's last Direction window went, but its action windows kept editing.
                return 0;
            }
            SaveWindowState();
            return Default(hwnd, message, wParam, lParam);
        case WM_SYSCOLORCHANGE:
            Ctl3dColorChange();
            return 0;
        case WM_SETCURSOR:
            if (ShowOverrideCursor()) return 0;
            return Default(hwnd, message, wParam, lParam);
        case WM_KEYDOWN:
            if (Window* active = GetActiveChildWindow()) active->OnKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_KEYUP:
            if (Window* active = GetActiveChildWindow()) active->OnKeyUp(static_cast<int>(wParam));
            return 0;
        case WM_COMMAND:
            // A movie window's item of the Windows menu, whichever document window is in front.
            if (ShowMovieWindowOfCommand(LOWORD(wParam))) return 0;
            if (Window* active = GetActiveChildWindow()) {
                // The command may close the document, so active is not touched after this call.
                if (IsWindow(active->Handle())) SendMessageA(active->Handle(), WM_COMMAND, wParam, lParam);
                return Default(hwnd, message, wParam, lParam);
            }
            if (RunFrameCommand(LOWORD(wParam))) return 0;
            return Default(hwnd, message, wParam, lParam);
        case kRaisePanelsMessage:
            RaiseFramePanels();
            return 0;
        case WM_ACTIVATE:
            // Posted, not sent, so the panels are raised after the activation has been dealt with.
            // The high word of wParam tells whether the window is minimised, hence LOWORD.
            if (LOWORD(wParam) != WA_INACTIVE) PostMessageA(hwnd, kRaisePanelsMessage, 0, 0);
            return Default(hwnd, message, wParam, lParam);
        case WM_PARENTNOTIFY:
            // A click into the frame already active (the TopBar's frame box, a view) lifts the
            // frame over the floating panels under Wine's desktop, as an activation does.
            if (LOWORD(wParam) == WM_LBUTTONDOWN || LOWORD(wParam) == WM_RBUTTONDOWN)
                PostMessageA(hwnd, kRaisePanelsMessage, 0, 0);
            return Default(hwnd, message, wParam, lParam);
        case kRecallSnapshotMessage:
            RecallSnapShotByKey(static_cast<int>(wParam));
            return 0;
        case WM_MENUSELECT: {
            const unsigned flags = HIWORD(wParam);
            // A closing menu sends flags 0xFFFF, which include MF_MOUSESELECT; the separator and
            // system menu bits, set as well, keep it out. Items reached by keyboard lack
            // MF_MOUSESELECT.
            if ((flags & MF_MOUSESELECT) && !(flags & (MF_SEPARATOR | MF_SYSMENU))) {
                Window temporary;
                temporary.OnMenuSelect(wParam);
            }
            return Default(hwnd, message, wParam, lParam);
        }
        default:
            return Default(hwnd, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return AnswerWithinMemory([&] { return FrameMessage(hwnd, message, wParam, lParam); });
}
