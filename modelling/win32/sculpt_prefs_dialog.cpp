/*
 * Runs the dialog that edits the shared Sculpture settings. The dialog procedure passes each
 * message to the common settings frame first, giving it the fill and apply steps, and handles only
 * the commands left over. Edits stay in the controls until they are applied; writing the defaults
 * reads the controls directly and leaves the settings in memory alone.
 */
#include "modelling/win32/sculpt_prefs_dialog.h"

#include <algorithm>
#include <string>

#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/util/messages.h"
#include "foundation/views/document_window.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window.h"

namespace {

constexpr int kHelpContext = 12013;
constexpr int kHelpFileId = 5;
constexpr int kNoHelpFile = 294;

// The spacing typed in the dialog: a grid of no width would divide by zero wherever it is
// used, so it is at least one model unit.
short SpacingOf(HWND d) {
    long value = 20;
    GetEditBoxValue(d, kPrefsSpacing, &value);
    // The upper bound is the largest short: 40000 becomes 32767, where the bare cast would give
    // -25536.
    return static_cast<short>(std::clamp<long>(value, 1, 32767));
}

void Fill(HWND d) {
    const SculptureSettings& s = GetSculptureSettings();
    SetEditBoxValue(d, kPrefsSpacing, "%d", static_cast<long>(s.gridSpacing));
    SetDlgButtonCheck(d, kPrefsGridVisible, (s.flags & 0x01) ? 1 : 0);
    SetDlgButtonCheck(d, kPrefsSnap, (s.flags & 0x02) ? 1 : 0);
    SetDlgButtonCheck(d, kPrefsUndo, (s.flags & 0x04) ? 1 : 0);
    EditBoxSelectAll(d, kPrefsSpacing);
}

void Apply(HWND d) {
    SculptureSettings& s = GetSculptureSettings();
    s.gridSpacing = SpacingOf(d);
    // Only the three low bits belong to this dialog; the others must survive. With flags 0x0D and
    // only snap checked, 0x08 is kept and the result is 0x0A.
    std::uint16_t flags = s.flags & ~0x07u;
    if (GetDlgButtonCheck(d, kPrefsGridVisible)) flags |= 0x01;
    if (GetDlgButtonCheck(d, kPrefsSnap)) flags |= 0x02;
    if (GetDlgButtonCheck(d, kPrefsUndo)) flags |= 0x04;
    s.flags = flags;
}

void ApplyAndEnd(HWND d) {
    Apply(d);
    EndDialog(d, 1);
    // The cast gives null when the active child is no document window, and the redraw is then
    // skipped.
    if (auto* view = dynamic_cast<DocumentWindow*>(GetActiveChildWindow())) view->RedrawAll(0);
}

const char* OnOff(HWND d, int id) {
    return GetDlgButtonCheck(d, id) ? "ON" : "OFF";
}

// The dialog's controls as they stand, applied or not.
void MakeDefault(HWND d) {
    SettingsSave save;  // the dialog's keys in one step
    WriteProfileString("SCULPTURE", "Grid", OnOff(d, kPrefsGridVisible));
    WriteProfileString("SCULPTURE", "GridSpacing", std::to_string(SpacingOf(d)));
    WriteProfileString("SCULPTURE", "SnapMouse", OnOff(d, kPrefsSnap));
    WriteProfileString("SCULPTURE", "Undo", OnOff(d, kPrefsUndo));
}

}  // namespace

INT_PTR CALLBACK SculptPrefsDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    DlgMessage m;
    m.Set(d, message, wParam, lParam);
    INT_PTR result = 0;
    if (HandleSettingsDialogFrame(&m, Fill, ApplyAndEnd, &result)) return result;
    switch (m.CommandId()) {
        case IDOK:
            ApplyAndEnd(d);
            break;
        case IDCANCEL:
            EndDialog(d, 0);
            break;
        case 3:
            if (!ShowHelpContext(kHelpFileId, kHelpContext)) MessageBoxRes(kNoHelpFile, 0);
            break;
        case kPrefsMakeDefault:
            // The dialog stays open, and a later Cancel does not take back what was written.
            MakeDefault(d);
            break;
        // Zero leaves the message to Windows' default dialog handling.
        default:
            return 0;
    }
    return 1;
}
