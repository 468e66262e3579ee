/*
 * Runs the dialog that edits the Channel windows' settings, and moves those settings to and from
 * the CHANNEL section of the profile. WM_INITDIALOG fills the controls from the running settings,
 * and from then on the controls alone hold the edits. OK reads them back, applies them and lays
 * out the open Channel windows again; Cancel drops them. Make Default writes the controls to the
 * profile without applying them or closing the dialog.
 */
#include "editors/channel/win32/channel_prefs_dialog.h"

#include <cstdlib>
#include <string>

#include "editors/channel/channel_prefs.h"
#include "editors/channel/win32/channel_window.h"
#include "foundation/util/messages.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "resources/channel_ids.h"
#include "resources/resource_ids.h"

namespace {

// One table serves filling, toggling and reading the check boxes, so a further switch needs only a
// row here and its control in the dialog.
const struct {
    int id;
    std::uint32_t bit;
} kSwitches[] = {{IDC_CHANNEL_PREFS_GRID, kChannelGrid},
                 {IDC_CHANNEL_PREFS_INTERFACE, kChannelInterface},
                 {IDC_CHANNEL_PREFS_RULERS, kChannelRulers},
                 {IDC_CHANNEL_PREFS_CROSS_HAIRS, kChannelCrossHairs},
                 {IDC_CHANNEL_PREFS_TOOL_BAR, kChannelShowTools}};

// The level count shown while the dialog is open: a number that does not read keeps it.
short g_shownLevels = 5;

void EnableLevels(HWND dialog, bool enable) {
    EnableDlgControl(dialog, IDC_CHANNEL_PREFS_LEVELS, enable);
    EnableDlgControl(dialog, IDC_CHANNEL_PREFS_LEVELS_LABEL, enable);
}

short TypedLevels(HWND dialog) {
    short levels = g_shownLevels;
    GetEditBoxValue(dialog, IDC_CHANNEL_PREFS_LEVELS, &levels);
    return levels;
}

// The mask starts at zero and can hold only bits that have a row in kSwitches: with grid and
// rulers checked it is kChannelGrid | kChannelRulers.
std::uint32_t CheckedSwitches(HWND dialog) {
    std::uint32_t switches = 0;
    for (const auto& s : kSwitches)
        if (GetDlgButtonCheck(dialog, s.id)) switches |= s.bit;
    return switches;
}

}  // namespace

void LoadChannelSettings() {
    ApplyChannelSettings(ReadChannelSettings([](const char* key, const char* defaultValue) {
        std::string value;
        GetProfileString("CHANNEL", key, defaultValue, &value);
        return value;
    }));
}

void SaveChannelSettings(HWND dialog) {
    const bool unlimited = GetDlgButtonCheck(dialog, IDC_CHANNEL_PREFS_UNLIMITED) != 0;
    // The values come from the controls, so edits saved here stay in the profile even when the
    // dialog is then cancelled.
    for (const auto& [key, value] : ChannelSettingLines(TypedLevels(dialog), unlimited, CheckedSwitches(dialog)))
        WriteProfileString("CHANNEL", key, value);
}

INT_PTR ChannelWindowPrefsProc(DlgMessage* m) {
    HWND dialog = m->window;
    switch (m->message) {
        case WM_INITDIALOG: {
            // Undone by EnableAllWindows under WM_DESTROY, which is reached after both OK and
            // Cancel.
            DisableAllWindows();
            CenterWindow(dialog);
            const ChannelSettings s = CurrentChannelSettings();
            // The sign carries the Unlimited check and the magnitude the count: -5 checks the box
            // and shows 5 in a disabled field, while 5 leaves the box clear and the field enabled.
            const bool unlimited = s.undoLevels < 0;
            g_shownLevels = static_cast<short>(std::abs(s.undoLevels));
            SetDlgButtonCheck(dialog, IDC_CHANNEL_PREFS_UNLIMITED, unlimited ? 1 : 0);
            SetEditBoxValue(dialog, IDC_CHANNEL_PREFS_LEVELS, "%hd", g_shownLevels);
            EnableLevels(dialog, !unlimited);
            for (const auto& sw : kSwitches) SetDlgButtonCheck(dialog, sw.id, (s.switches & sw.bit) ? 1 : 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = m->CommandId();
            if (id == IDC_CHANNEL_PREFS_UNLIMITED) {
                // The button is toggled by hand, so this has to come before the check is read to
                // enable or disable the level fields.
                ToggleDlgButton(dialog, id);
                EnableLevels(dialog, !GetDlgButtonCheck(dialog, id));
                return TRUE;
            }
            for (const auto& sw : kSwitches) {
                if (id != sw.id) continue;
                ToggleDlgButton(dialog, id);
                return TRUE;
            }
            switch (id) {
                case IDOK: {
                    ChannelSettings s;
                    // Joins the count and the Unlimited check into the one number that
                    // WM_INITDIALOG takes apart.
                    s.undoLevels =
                        StoredUndoLevels(TypedLevels(dialog), GetDlgButtonCheck(dialog, IDC_CHANNEL_PREFS_UNLIMITED) != 0);
                    s.switches = CheckedSwitches(dialog);
                    ApplyChannelSettings(s);
                    EndDialog(dialog, 1);
                    // Comes after ApplyChannelSettings, because the layout reads the ruler and
                    // tool bar switches.
                    RelayoutChannelWindows();
                    return TRUE;
                }
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDC_MAKE_DEFAULT:
                    SaveChannelSettings(dialog);
                    return TRUE;
                case IDC_HELP_BUTTON:
                    if (!ShowHelpContext(IDS_HELP_FILE, HELP_CHANNEL_PREFERENCES))
                        MessageBoxRes(IDS_HELP_NOT_FOUND, 0, dialog, IDS_PROGRAM_TITLE);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_DESTROY:
            EnableAllWindows();
            return FALSE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK DlgChannelPreferencesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DlgMessage m;
    m.Set(dialog, message, wParam, lParam);
    return ChannelWindowPrefsProc(&m);
}

int OpenChannelPreferences(HWND owner) {
    // Any result other than the 1 given by OK counts as not accepted.
    return DialogBoxRes(owner, DlgChannelPreferencesProc, "DlgChannelPreferences") == 1 ? 1 : 0;
}
