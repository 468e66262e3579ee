/*
 * Puts state that the caller passes in, or that the window list holds, into panel controls and
 * menu items.
 */
#include "modelling/win32/panel_fill.h"

#include <string>

#include "foundation/views/edit_window.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"

void SetPanelButton(HWND panel, int id, bool on) {
    if (!panel) return;
    if (on) {
        CheckDlgButtonOn(panel, id);
    } else {
        CheckDlgButtonOff(panel, id);
    }
}

void ShowPanelFloat(HWND panel, int id, float value) {
    if (panel) SetEditBoxValue(panel, id, "%.2f", value);
}

void FillViewNameList(HWND bar, int listId, int current, bool camera) {
    ComboBoxResetContent(bar, listId);
    for (int v = 0; v <= kBirdsEyeView; ++v) {
        std::string name;
        GetViewName(&name, v);
        ComboBoxAddString(bar, listId, name);
    }
    if (camera) {
        std::string name;
        GetViewName(&name, kCameraView);
        ComboBoxAddString(bar, listId, name);
    }
    // Lines match view numbers up to kBirdsEyeView because the names are added in that order. The
    // camera's name follows them, so its line is kBirdsEyeView + 1 whatever number kCameraView
    // has; without that line, -1 leaves nothing chosen.
    const int line = current == kCameraView ? (camera ? kBirdsEyeView + 1 : -1) : current;
    ComboBoxSetCurSel(bar, listId, line);
}

void SetMenuItemEnabledIf(HWND frame, int id, bool on) { (on ? SetMenuItemEnabled : SetMenuItemGrayed)(frame, id); }

void UpdateArrangeIconsItem(HWND frame, int id) {
    bool iconic = false;
    // One minimized window is enough. The item is set in either case, so it grays again once none
    // is left.
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->UsesGraphicsAssist() && n->window->Handle() && IsIconic(n->window->Handle()))
            iconic = true;
    SetMenuItemEnabledIf(frame, id, iconic);
}
