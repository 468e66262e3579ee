#include "imaging/win32/abort_poll_win32.h"

#include <initializer_list>

#include "imaging/abort_poll.h"

namespace {

WindowGetter materialPanelGetter = nullptr;
WindowGetter renderWindowGetter = nullptr;
// Render runs whose frames are being made (RenderRunPolls): the stop their polls take is kept.
int runPolls = 0;

bool IsEscape(const MSG& m) { return m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE; }

// Windows uncovered meanwhile are drawn again; a view asked to paint while a trace is held
// shows the picture it has.
void ServePaints() {
    MSG m;
    for (UINT kind : {static_cast<UINT>(WM_PAINT), static_cast<UINT>(0x0026 /* WM_PAINTICON */)})
        while (PeekMessageA(&m, nullptr, kind, kind, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

// When the first key pressed and waiting is Escape, takes it off the queue.
bool TakeWaitingEscape() {
    MSG m;
    if (!PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) || !IsEscape(m)) return false;
    PeekMessageA(&m, m.hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    return true;
}

// Input that may edit something once it is dispatched: keys, mouse buttons and the wheel (in
// a window or on its frame), and the commands and scroll codes the controls post. Mouse
// moves, timers and paints are not: they change nothing a trace reads; nor is a message a
// message hook has emptied (WM_NULL).
bool EditingInputWaiting() {
    static const UINT kRanges[][2] = {
        {WM_KEYFIRST, WM_KEYLAST},
        {WM_LBUTTONDOWN, 0x020E /* WM_MOUSEHWHEEL */},
        {WM_NCLBUTTONDOWN, 0x00AD /* WM_NCXBUTTONDBLCLK */},
        {WM_COMMAND, WM_SYSCOMMAND},
        {WM_HSCROLL, WM_VSCROLL},
    };
    MSG m;
    for (const auto& range : kRanges)
        if (PeekMessageA(&m, nullptr, range[0], range[1], PM_NOREMOVE) && m.message != WM_NULL) return true;
    return false;
}

// A Material-panel computation while a trace is held: nothing is dispatched but paints.
// Escape ends it; any other input ends it as a click and stays queued for the preview loop,
// which takes it once the trace has stopped and its threads are joined.
int PollHeldWatch(AbortFlags& f) {
    if (TakeWaitingEscape()) {
        f.aborted = 1;
        f.watch = 0;
        return 1;
    }
    if (EditingInputWaiting()) {
        f.click = 1;
        return 1;
    }
    ServePaints();
    return 0;
}

// A render run's trace: the render window alone takes its input (moved, or closed, which
// posts Escape); keys meant for other windows are dropped and everything else for them waits
// until the trace has ended (a command queued before the run cannot act on the scene the
// threads read).
int PollHeldRender(HWND renderWindow) {
    MSG m;
    while (PeekMessageA(&m, renderWindow, 0, 0, PM_REMOVE)) {
        if (IsEscape(m)) return 1;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    while (PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
        if (IsEscape(m)) return 1;
    ServePaints();
    return 0;
}

int Poll(AbortFlags& f) {
    MSG m;
    const bool held = IsTraceInputHeld();
    if (f.watch && materialPanelGetter && materialPanelGetter()) {
        if (f.aborted) {
            f.watch = 0;
            return 1;
        }
        if (held) return PollHeldWatch(f);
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
    if (HWND renderWindow = renderWindowGetter ? renderWindowGetter() : nullptr) {
        // The Escape that stops a run is taken off the queue, so while the run's frames are
        // made the stop is kept: every later poll of the run answers it, and no step that has
        // to end first (a trace thread refused memory as the key came) can lose it. Outside
        // them (the run's end, a view drawn again under its boxes) nothing is kept.
        if (runPolls > 0 && f.aborted) return 1;
        const int stop = held ? PollHeldRender(renderWindow) : [&] {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (IsEscape(m)) return 1;
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            return 0;
        }();
        if (runPolls > 0 && stop) f.aborted = 1;
        return stop;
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
    ServePaints();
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

// A run starts without a stop, and its stop goes as its frames end. Counted: a run within a
// run (a command one of its polls dispatched) leaves the outer run's polls keeping theirs.
RenderRunPolls::RenderRunPolls() {
    if (runPolls++ == 0) AbortState().aborted = 0;
}

RenderRunPolls::~RenderRunPolls() {
    if (--runPolls == 0) AbortState().aborted = 0;
}
