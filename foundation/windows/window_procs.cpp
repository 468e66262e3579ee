// The window procedures of the registered classes: they find the window object of a
// handle and turn messages into calls of its operations (Window::HandleMessage).
#include "foundation/windows/window_procs.h"

#include <cstring>

#include "foundation/util/memory_pool.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/control_fit.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"

namespace {
// The colour messages have consecutive numbers, so one range test, both ends included, takes them
// all.
bool IsCtlColorMessage(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }
}  // namespace

// An answer of 1 is a signal, not a result: Dispatch then passes the message to the default
// procedure and returns what that says. Other values go back to Windows as they are. A case that
// adds to the default behaviour, such as moving or sizing, therefore ends in 1, and one that
// replaces it ends in 0.
LRESULT Window::HandleMessage(DlgMessage* m) {
    if (IsCtlColorMessage(m->message)) {
        // The window's own brush comes first, then the one Ctl3d offers; with neither, the 1 below
        // leaves the colours to the default procedure.
        if (LRESULT brush = OnCtlColor(m)) return brush;
        if (HBRUSH brush = Ctl3dCtlColorEx(m->message, m->wParam, m->lParam)) return reinterpret_cast<LRESULT>(brush);
        return 1;
    }
    switch (m->message) {
        case WM_CREATE:
            dc_ = GetDC(m->window);  // the classes are CS_OWNDC: the context stays valid
            return 0;
        case WM_DESTROY:
            // The object may be deleted in here, so no member is touched afterwards.
            OnDestroy();
            return 0;
        case WM_MOVE:
            OnMove();
            return 1;
        case WM_SIZE:
            // The two low bits tell how the window is shown: 1 minimized, 2 maximized, neither
            // otherwise. They are renewed before OnSize so that it finds the new state: 0x6 with
            // SIZE_MINIMIZED becomes 0x4, then 0x5.
            state_ &= static_cast<std::uint16_t>(~0x3u);
            if (m->wParam == SIZE_MINIMIZED) state_ |= 0x1;
            if (m->wParam == SIZE_MAXIMIZED) state_ |= 0x2;
            OnSize();
            return 1;
        case WM_SETFOCUS:
            OnFocus(1);
            return 1;
        case WM_KILLFOCUS:
            OnFocus(0);
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint validates the update region; without this pair Windows would keep sending
            // WM_PAINT.
            BeginPaint(m->window, &ps);
            OnPaint();
            EndPaint(m->window, &ps);
            return 0;
        }
        case WM_CLOSE:
            // The 0 keeps the default procedure from destroying the window, so closing is left to
            // OnClose.
            OnClose();
            return 0;
        case WM_SETCURSOR: {
            SetCursorWindow(m->window);
            // A child control's default procedure offers WM_SETCURSOR to its parent first, so this
            // may be a control and not the window itself.
            HWND over = reinterpret_cast<HWND>(m->wParam);
            const int hit = LOWORD(m->lParam);
            if (ShowsToolHint() && over == m->window) {
                if (hit == HTCLIENT) ShowToolHint();
            } else if (const ControlDescriptor* d = GetControlRecord(over)) {
                ShowControlHint(GetParent(over), d->id);
            }
            if (ShowOverrideCursor()) return 0;
            // Outside the client area (borders, caption), or while no cursor is set, the default
            // procedure decides.
            if (hit != HTCLIENT || !GetCursor()) return 1;
            ApplyCursor();
            return 0;
        }
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(m);
            return 1;
        case WM_DRAWITEM:
            OnDrawItem(m);
            return 0;
        case WM_MEASUREITEM:
            OnMeasureItem(m);
            return 1;
        case WM_COMPACTING:
            ReleaseRenderMemory();
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(static_cast<int>(m->wParam));
            return 0;
        case WM_KEYUP:
            OnKeyUp(static_cast<int>(m->wParam));
            return 0;
        case WM_COMMAND:
            OnCommand(m);
            return 0;
        case WM_HSCROLL: {
            // A scroll bar speaks as a command: its id, then position (low) and code (high).
            DlgMessage command;
            HWND bar = reinterpret_cast<HWND>(m->lParam);
            const auto old = static_cast<std::uint32_t>(m->wParam);
            // LOWORD drops the picture number that CreateControls packs above the id. The swap of
            // the halves turns SB_THUMBPOSITION (4) at position 50, 0x00320004, into 0x00040032.
            command.Set(m->window, WM_COMMAND, static_cast<WPARAM>(LOWORD(GetDlgCtrlID(bar))),
                        static_cast<LPARAM>((old >> 16) | ((old & 0xFFFF) << 16)));
            OnCommand(&command);
            return 1;
        }
        case WM_MENUSELECT: {
            const unsigned flags = HIWORD(m->wParam);
            // Only items picked with the mouse count. A closing menu reports flags of 0xFFFF,
            // which contain the separator and system menu bits, so it is dropped here as well.
            if ((flags & MF_MOUSESELECT) && !(flags & (MF_SEPARATOR | MF_SYSMENU))) OnMenuSelect(m->wParam);
            return 1;
        }
        case WM_MOUSEMOVE:
            // The casts keep the sign: with the mouse captured, a point left of or above the
            // client area is negative, and 0xFFFF must read as -1, not 65535.
            mouseX_ = static_cast<short>(LOWORD(m->lParam));
            mouseY_ = static_cast<short>(HIWORD(m->lParam));
            if (GetToolMode() != kHelpToolMode) OnMouseMove();
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(m);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(m);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(m);
            return 0;
        case WM_RBUTTONDOWN: {
            // The right button activates an inactive view first.
            HWND active = GetActiveChildHwnd();
            if (active && active != m->window)
                SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m->window), 0);
            // SendMessage returns only once the activation has been handled, so the click comes
            // after it.
            OnRButtonDown(m);
            return 0;
        }
        case WM_RBUTTONUP:
            OnRButtonUp(m);
            return 0;
        case WM_RBUTTONDBLCLK:
            OnRButtonDblClk(m);
            return 0;
        case WM_MDIACTIVATE: {
            // Windows sends this to both the child losing activation (wParam) and the one gaining
            // it (lParam); comparing lParam with the own handle tells which side this is. Either
            // handle may be null, which gives a null object.
            const bool activated = reinterpret_cast<HWND>(m->lParam) == m->window;
            OnMdiActivate(activated, FindWindowObject(reinterpret_cast<HWND>(m->lParam)),
                          FindWindowObject(reinterpret_cast<HWND>(m->wParam)));
            // A document window brought to the top by a click can cover the floating panels
            // under Wine's desktop: the frame raises them again once the click is through.
            if (activated && GetFrameWindow()) PostMessageA(GetFrameWindow(), kRaisePanelsMessage, 0, 0);
            return 0;
        }
        default:
            return 1;
    }
}

namespace {

// Common path of both window classes' procedures; they differ only in the default procedure, since
// MDI children need DefMDIChildProc for activation, sizing and menus.
LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool mdiChild) {
    auto fallback = [&] {
        return mdiChild ? DefMDIChildProcA(hwnd, message, wParam, lParam)
                        : DefWindowProcA(hwnd, message, wParam, lParam);
    };
    Window* object = FindWindowObject(hwnd);
    if (!object) return fallback();
    // The first message of a new window arrives before CreateWindowEx returns. Storing the handle
    // now lets handlers use it and lets later lookups match by handle.
    if (!object->Handle()) object->SetHandle(hwnd);
    DlgMessage record;
    record.Set(hwnd, message, wParam, lParam);
    return AnswerWithinMemory([&] {
        // The fallback uses only the procedure's arguments, not the object, so it still works when
        // the handler has deleted the object.
        const LRESULT result = object->HandleMessage(&record);
        return result == 1 ? fallback() : result;
    });
}

}  // namespace

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Dispatch(hwnd, message, wParam, lParam, false);
}

LRESULT CALLBACK MdiChildWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return Dispatch(hwnd, message, wParam, lParam, true);
}

// Stands in front of the MDI client's former procedure, which must still get most messages to
// manage the children. No Window object is looked up for this handle.
LRESULT CALLBACK MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC base = GetMdiClientDefaultProc();
    auto fallback = [&] {
        return base ? CallWindowProcA(base, hwnd, message, wParam, lParam)
                    : DefWindowProcA(hwnd, message, wParam, lParam);
    };
    if (IsCtlColorMessage(message)) {
        if (HBRUSH brush = Ctl3dCtlColorEx(message, wParam, lParam)) return reinterpret_cast<LRESULT>(brush);
        return fallback();
    }
    switch (message) {
        case WM_SIZE: {
            // The client area: TopBar on top, the MDI client, the StatusBar at the bottom.
            RECT c;
            GetClientRect(GetParent(hwnd), &c);
            // With a frame client area of 800 by 600 the MDI client covers rows 29 to 579, the
            // TopBar ends at row 28 and the StatusBar starts at 580. The bars reach one pixel past
            // the frame's edges, which hides their outer borders. Moving the client can send a
            // nested WM_SIZE, which ends because the same size is asked again.
            MoveWindow(hwnd, 0, 29, c.right, c.bottom - c.top - 49, TRUE);
            if (Window* status = FindWindowOfKind(kKindStatusBar))
                MoveWindow(status->Handle(), -1, c.bottom - 20, c.right + 2, 21, TRUE);
            if (Window* top = FindWindowOfKind(kKindTopBar)) MoveWindow(top->Handle(), -1, -1, c.right + 2, 30, TRUE);
            return fallback();
        }
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == hwnd) ClearStatusHint();
            if (ShowOverrideCursor()) return 0;
            return fallback();
        case WM_KEYDOWN:
            // Key messages go to the window with the focus; when that is the MDI client, the
            // active document gets them by a direct call.
            if (Window* active = GetActiveChildWindow()) active->OnKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_KEYUP:
            if (Window* active = GetActiveChildWindow()) active->OnKeyUp(static_cast<int>(wParam));
            return fallback();
        case WM_MDICREATE:
            // Counted before the default procedure creates the child, so code running during the
            // creation already sees the new count.
            SetMdiChildCount(GetMdiChildCount() + 1);
            return fallback();
        case WM_MDIDESTROY:
            SetMdiChildCount(GetMdiChildCount() - 1);
            return fallback();
        default:
            return fallback();
    }
}

// Needs the handle and the descriptor list to be stored first, and does nothing without them.
void Window::CreateControls() {
    if (!hwnd_ || !IsWindow(hwnd_) || !controls_) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    for (ControlDescriptor* d = controls_; d; d = d->next) {
        const ControlGeometry g = PlaceControl(*d, client.right, client.bottom);
        // The styles are added to the descriptor itself, so they stay there; adding them again
        // changes nothing.
        if (std::strcmp(d->className, "EDIT") == 0) d->style |= WS_BORDER | ES_AUTOHSCROLL;
        if (std::strcmp(d->className, "LISTBOX") == 0 || std::strcmp(d->className, "COMBOBOX") == 0)
            d->style |= WS_BORDER;
        const std::string caption = d->caption == kNoCaption ? std::string() : ResourceText(d->caption);
        // The child id carries two numbers: id 100 with picture 3 gives 0x00030064. Code that
        // wants the id alone must take the low word.
        const auto childId = static_cast<UINT_PTR>(MAKELONG(d->id, d->picture));
        HWND control = CreateWindowExA(0, d->className, caption.c_str(), d->style | WS_CHILD | WS_VISIBLE, g.x, g.y,
                                       g.width, g.height, hwnd_, reinterpret_cast<HMENU>(childId), GetInstance(),
                                       nullptr);
        // A control that could not be created is left out and the others are still made.
        if (!control) continue;
        if (std::strcmp(d->className, "EDIT") == 0) {
            SubclassEdit(control);
        } else if (std::strcmp(d->className, "BUTTON") == 0) {
            SubclassButton(control);
        } else if (std::strcmp(d->className, "LISTBOX") == 0) {
            SubclassListBox(control);
        } else if (std::strcmp(d->className, "COMBOBOX") == 0) {
            SubclassComboBox(control);
        }
        Ctl3dSubclassCtl(control);
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetDialogFont()), FALSE);
        if (std::strcmp(d->className, "COMBOBOX") == 0) {
            // The low byte of GetVersion is the major version of Windows; from 4 on the combo box
            // gets 25 or 15 pixels instead of 30 or 20.
            const bool modern = LOBYTE(LOWORD(GetVersion())) >= 4;
            const int height = modern ? ((d->flags & kTallCombo) ? 25 : 15) : ((d->flags & kTallCombo) ? 30 : 20);
            FitComboSelectionHeight(control, height);
        } else {
            FitControlText(control);
        }
    }
}
