#include "imaging/win32/abort_poll_win32.h"

#include <initializer_list>

#include "imaging/abort_poll.h"

namespace {

WindowGetter materialPanelGetter = nullptr;
WindowGetter renderWindowGetter = nullptr;

bool IsEscape(const MSG& m) { return m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE; }

int Poll(AbortFlags& f) {
    MSG m;
    if (f.watch && materialPanelGetter && materialPanelGetter()) {
        if (f.aborted) {
            f.watch = 0;
            return 1;
        }
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (IsEscape(m)) {
                f.aborted = 1;
                f.watch = 0;
                return 1;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (m.message == WM_LBUTTONDOWN || m.message == WM_COMMAND) {
                f.click = 1;
                return 1;
            }
        }
        return 0;
    }
    if (renderWindowGetter && renderWindowGetter()) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (IsEscape(m)) return 1;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        return 0;
    }
    // An ordinary operation: other keys are dropped, Escape stays queued, paints are
    // served and everything else waits until the operation ends.
    while (PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
        if (m.wParam == VK_ESCAPE) {
            f.aborted = 1;
            f.watch = 0;
            return 1;
        }
        PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    }
    for (UINT kind : {static_cast<UINT>(WM_PAINT), static_cast<UINT>(0x0026 /* WM_PAINTICON */)})
        while (PeekMessageA(&m, nullptr, kind, kind, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    // The Escape that stopped an earlier operation has been taken off the queue: the mark
    // goes with it, or every later poll would ask the queue instead of the clock.
    f.aborted = 0;
    return 0;
}

}  // namespace

void InstallWin32AbortPolling(WindowGetter materialPanel, WindowGetter renderWindow) {
    materialPanelGetter = materialPanel;
    renderWindowGetter = renderWindow;
    SetAbortPoller(Poll);
}
