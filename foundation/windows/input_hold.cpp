/*
 * Keeps one window enabled and disables the others it visits, and the frame, until the InputHold
 * is destroyed; HoldInputAgain reapplies this from the shared g_holder.
 */
#include "foundation/windows/input_hold.h"

#include "foundation/windows/app_handles.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"

namespace {

HWND g_holder = nullptr;

int HoldOne(Window* w, void*) {
    if (HWND h = w->Handle()) {
        const bool keep = h == g_holder;
        if ((IsWindowEnabled(h) != 0) != keep) EnableWindow(h, keep ? TRUE : FALSE);
    }
    return 1;
}

}  // namespace

InputHold::InputHold(HWND keep) {
    g_holder = keep;
    HoldInputAgain();
}

InputHold::~InputHold() {
    // Cleared before the windows are enabled, so a HoldInputAgain call made meanwhile returns at
    // once instead of disabling them again.
    g_holder = nullptr;
    EnableAllWindows();
    if (HWND frame = GetFrameWindow()) EnableWindow(frame, TRUE);
}

void HoldInputAgain() {
    if (!g_holder) return;
    ForEachWindowOfKind(0, nullptr, nullptr, HoldOne);
    if (HWND frame = GetFrameWindow(); frame && frame != g_holder && IsWindowEnabled(frame))
        EnableWindow(frame, FALSE);
}

HWND GetInputHolder() { return g_holder; }
