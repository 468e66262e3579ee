// The Material window's preview: the Preview button arms it, and the view the user then
// draws a quick render in (a click, or a right drag's band) runs it. While it runs the view
// is ray traced again after every edit made in the Material window, only the band when a
// band started it, and nothing else of the program takes input: the frame and every other
// window are disabled, the Picker is grayed, and the queue is read through the abort
// watch, so a click or command in the Material window interrupts a trace under way and
// Escape (or the Preview button, or closing the window) ends the preview.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "imaging/abort_poll.h"
#include "materials/win32/material_state.h"
#include "resources/material_ids.h"

namespace {

// How long the wait for the next input sleeps between two looks at the queue: short enough
// that a stop asked for without a message (a test's seam) is seen at once.
constexpr DWORD kWaitSliceMs = 50;

// The windows the preview disabled, so that they are held disabled while it runs (a dialog
// of the Material window enables every window when it closes) and enabled again after.
class HeldWindows {
public:
    explicit HeldWindows(HWND keep) : keep_(keep) {
        ForEachWindowOfKind(0, nullptr, this, [](Window* w, void* self) {
            auto* held = static_cast<HeldWindows*>(self);
            if (w->Handle() && w->Handle() != held->keep_) held->windows_.push_back(w->Handle());
            return 1;
        });
        if (HWND frame = GetFrameWindow()) windows_.push_back(frame);
        Hold();
    }
    void Hold() const {
        for (HWND w : windows_)
            if (IsWindow(w) && IsWindowEnabled(w)) EnableWindow(w, FALSE);
    }
    void Release() const {
        for (HWND w : windows_)
            if (IsWindow(w)) EnableWindow(w, TRUE);
    }

private:
    HWND keep_ = nullptr;
    std::vector<HWND> windows_;
};

bool StopAsked() {
    const MaterialPanelState& state = PanelState();
    return state.previewStop || WasAborted() || !state.hwnd;
}

Window* PreviewWindow() {
    HWND view = PanelState().previewView;
    return view && IsWindow(view) ? FindWindowObject(view) : nullptr;
}

// Waits until an edit asks for the view again or the preview is to end. The queue is read
// through the abort watch: Escape ends the preview, everything else is dispatched, so the
// Material window's controls work as ever.
void WaitForEdit() {
    SuppressAbortPolling(false);
    while (!StopAsked() && !PanelState().previewEdited) {
        if (PollAbortNow()) {
            // A click or command: dispatched already. It may have edited nothing (a click
            // into a box), so the view is drawn again only when an edit says so.
            TakeClickFlag();
            continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kWaitSliceMs, QS_ALLINPUT);
    }
    SuppressAbortPolling(true);
}

}  // namespace

bool IsMaterialPreviewArmed() { return PanelState().previewArmed && PanelState().hwnd; }

bool IsMaterialPreviewRunning() { return PanelState().previewView != nullptr; }

bool IsMaterialPreviewView(const Window* view) {
    return view && view->Handle() && PanelState().previewView == view->Handle();
}

bool RunMaterialPreview(Window* view, MaterialPreviewRedraw redraw) {
    MaterialPanelState& state = PanelState();
    if (!IsMaterialPreviewArmed() || state.previewView || !view || !view->Handle() || !redraw) return false;
    HWND panel = state.hwnd;
    state.previewView = view->Handle();
    state.previewRedraw = redraw;
    state.previewStop = false;
    state.previewEdited = false;

    // Only the Material window takes input from here on: like a modal dialog, the press that
    // started the preview counts as let go.
    const std::uint32_t savedRender = QuickRenderFlags;
    SuppressAbortPolling(true);
    CancelMouseDrag();
    if (GetCapture()) ReleaseCapture();
    const HeldWindows held(panel);
    EnableWindow(panel, TRUE);
    SetFocus(panel);
    EnableDlgControl(panel, IDC_MAT_PICKER, false);
    // Materials show as a render shows them: the view is ray traced.
    QuickRenderFlags = (savedRender & ~kQuickZBuffer) | kQuickRayTrace;
    SetAbortWatch(1);
    SetNamedCursor(nullptr, "WakeUp");
    SetCursorOverride(true);

    while (!StopAsked()) {
        state.previewEdited = false;
        Window* target = PreviewWindow();
        if (!target || !state.previewRedraw(target)) break;
        held.Hold();
        // A click or command during the trace cut it short: it is traced again whole.
        const bool interrupted = TakeClickFlag() != 0;
        if (interrupted || state.previewEdited) continue;
        WaitForEdit();
        held.Hold();
    }

    SetCursorOverride(false);
    SetAbortWatch(0);
    QuickRenderFlags = savedRender;
    if (IsWindow(panel)) EnableDlgControl(panel, IDC_MAT_PICKER, true);
    held.Release();
    SuppressAbortPolling(false);
    state.previewArmed = false;
    state.previewView = nullptr;
    state.previewRedraw = nullptr;
    state.previewStop = false;
    state.previewEdited = false;
    if (state.hwnd) SetDlgButtonCheck(state.hwnd, IDC_MAT_PREVIEW, 0);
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
