// The Material window's preview: the Preview button arms it, and the view the user then
// draws a quick render in (a click, or a right drag's band) runs it. While it runs the view
// is ray traced again after every edit made in the Material window, only the band when a
// band started it, and nothing else of the program takes input: the frame and every other
// window are held disabled (InputHold), the Picker and the Channels button are grayed. The
// loop (RunMaterialPreviewLoop) holds the input while it traces: a click, key or command in
// the Material window stops the trace, and is dispatched once the trace's threads are
// joined; Escape (or the Preview button, or closing the window) ends the preview.
#include <cstdint>

#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_hold.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "imaging/abort_poll.h"
#include "materials/segment/material_preview_loop.h"
#include "materials/win32/material_state.h"
#include "materials/win32/material_window.h"
#include "resources/material_ids.h"

namespace {

// How long the wait for the next input sleeps between two looks at the queue: short enough
// that a stop asked for without a message (a test's seam) is seen at once.
constexpr DWORD kWaitSliceMs = 50;

bool StopAsked() {
    const MaterialPanelState& state = PanelState();
    return state.previewStop || WasAborted() || !state.hwnd;
}

Window* PreviewWindow() {
    HWND view = PanelState().previewView;
    return view && IsWindow(view) ? FindWindowObject(view) : nullptr;
}

// Dispatches the messages waiting, without waiting for more: the edits they make run here,
// never during a trace. Escape ends the preview (it is not dispatched), and whatever a
// message did (a dialog of the window closing, a window opening) only the Material window
// takes input afterwards.
void TakeWaitingInput() {
    MSG m;
    while (!StopAsked() && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The program is to end: the preview ends and the main loop gets the quit.
            PostQuitMessage(static_cast<int>(m.wParam));
            PanelState().previewStop = true;
            return;
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            RequestAbort();
            return;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
        HoldInputAgain();
    }
}

// Waits for the next input (a stop asked for without a message, a test's seam say, is seen
// within a slice) and dispatches it.
void WaitForInput() {
    SuppressAbortPolling(false);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kWaitSliceMs, QS_ALLINPUT);
    TakeWaitingInput();
    SuppressAbortPolling(true);
}

bool TakeEdited() {
    const bool edited = PanelState().previewEdited;
    PanelState().previewEdited = false;
    return edited;
}

bool RedrawPreviewView() {
    Window* target = PreviewWindow();
    return target && PanelState().previewRedraw(target);
}

}  // namespace

bool IsMaterialPreviewArmed() { return PanelState().previewArmed && PanelState().hwnd; }

bool IsMaterialPreviewRunning() { return PanelState().previewView != nullptr; }

bool IsMaterialPreviewView(const Window* view) {
    return view && view->Handle() && PanelState().previewView == view->Handle();
}

namespace {

// The preview marked as running in the view, and the polls kept from the queue (the loop
// asks the queue itself); put back on every way out, so that a redraw refused memory, which
// leaves by an exception, does not leave the Material window ignoring its keys from then on.
class PreviewRun {
public:
    PreviewRun(Window* view, MaterialPreviewRedraw redraw) {
        MaterialPanelState& state = PanelState();
        state.previewView = view->Handle();
        state.previewRedraw = redraw;
        state.previewStop = false;
        state.previewEdited = false;
        SuppressAbortPolling(true);
    }
    ~PreviewRun() {
        SuppressAbortPolling(false);
        MaterialPanelState& state = PanelState();
        state.previewArmed = false;
        state.previewView = nullptr;
        state.previewRedraw = nullptr;
        state.previewStop = false;
        state.previewEdited = false;
        if (state.hwnd) SetDlgButtonCheck(state.hwnd, IDC_MAT_PREVIEW, 0);
        if (MaterialWindow* window = GetMaterialPanelObject()) window->EnableChannelsButton();
    }
    PreviewRun(const PreviewRun&) = delete;
    PreviewRun& operator=(const PreviewRun&) = delete;
};

// What the preview sets while it holds the input: the views ray traced, the abort watch, the
// arrow over every window and the Picker grayed. The user's quick-render settings come back
// whichever way the preview ends.
class PreviewSettings {
public:
    explicit PreviewSettings(HWND panel) : panel_(panel), savedRender_(QuickRenderFlags) {
        SetFocus(panel);
        EnableDlgControl(panel, IDC_MAT_PICKER, false);
        // A Channel window opened now would be held with the others.
        EnableDlgControl(panel, IDC_MAT_CHANNELS, false);
        // Materials show as a render shows them: the view is ray traced.
        QuickRenderFlags = (savedRender_ & ~kQuickZBuffer) | kQuickRayTrace;
        SetAbortWatch(1);
        SetNamedCursor(nullptr, "WakeUp");
        SetCursorOverride(true);
    }
    ~PreviewSettings() {
        SetCursorOverride(false);
        SetAbortWatch(0);
        QuickRenderFlags = savedRender_;
        if (IsWindow(panel_)) EnableDlgControl(panel_, IDC_MAT_PICKER, true);
    }
    PreviewSettings(const PreviewSettings&) = delete;
    PreviewSettings& operator=(const PreviewSettings&) = delete;

private:
    HWND panel_;
    std::uint32_t savedRender_;
};

}  // namespace

bool RunMaterialPreview(Window* view, MaterialPreviewRedraw redraw) {
    MaterialPanelState& state = PanelState();
    if (!IsMaterialPreviewArmed() || state.previewView || !view || !view->Handle() || !redraw) return false;
    HWND panel = state.hwnd;
    const PreviewRun run(view, redraw);

    // Only the Material window takes input from here on: like a modal dialog, the press that
    // started the preview counts as let go.
    CancelMouseDrag();
    if (GetCapture()) ReleaseCapture();
    const InputHold hold(panel);  // every window takes input again at its end
    const PreviewSettings settings(panel);
    MaterialPreviewSteps steps;
    steps.redraw = RedrawPreviewView;
    steps.stopAsked = StopAsked;
    steps.takeEdited = TakeEdited;
    steps.takeInput = TakeWaitingInput;
    steps.waitForInput = WaitForInput;
    RunMaterialPreviewLoop(steps);
    return true;
}

void StopMaterialPreview() {
    MaterialPanelState& state = PanelState();
    state.previewArmed = false;
    if (state.previewView) {
        // The loop ends at its next look at the queue (a trace under way stops at its next poll).
        state.previewStop = true;
        RequestAbort();
    } else if (state.hwnd) {
        SetDlgButtonCheck(state.hwnd, IDC_MAT_PREVIEW, 0);
    }
}

void RedrawMaterialPreview() {
    // The running preview draws the view again once the edit's message is through.
    if (PanelState().previewView) PanelState().previewEdited = true;
}
