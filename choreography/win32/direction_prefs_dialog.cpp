/*
 * Runs the modal dialog that edits the Direction settings. The settings are turned into field
 * texts and switch bits when the dialog opens, and Read gathers the same form back from the
 * controls, so nothing in use changes while the user types or clicks. OK stores the result,
 * applies it to the open scene and redraws the Direction windows, while Make Default only writes
 * profile lines.
 */
#include "choreography/win32/direction_prefs_dialog.h"

#include <string>

#include "choreography/choreography.h"
#include "choreography/direction_settings.h"
#include "foundation/util/messages.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

namespace {

// Ties a check box to one bit in one of two words. A row fills either flag or display and leaves
// the other 0, and Show relies on this: a nonzero flag selects the flags word. The TV safe row has
// flag 0, so its box follows kDisplayTVSafe in display.
struct SwitchBox {
    int id;
    std::uint32_t flag;
    std::uint8_t display;
};
constexpr SwitchBox kBoxes[] = {
    {IDC_DP_CAMERA_CONE, kDirectionCameraCone, 0}, {IDC_DP_LIGHT_CONES, kDirectionLightCones, 0},
    {IDC_DP_FOG_CONE, kDirectionFogCones, 0},      {IDC_DP_TV_SAFE, 0, kDisplayTVSafe},
    {IDC_DP_TITLE_SAFE, 0, kDisplayTitleSafe},     {IDC_DP_GRID, kDirectionGrid, 0},
    {IDC_DP_DISPLAY_SIMULATION, kDirectionDisplaySimulation, 0},
};

std::string FieldText(HWND d, int id) {
    std::string text;
    GetEditBoxString(d, id, &text);
    return text;
}

void Show(HWND d, const DirectionPrefsFields& f) {
    for (const SwitchBox& b : kBoxes)
        SetDlgButtonCheck(d, b.id, b.flag ? (f.flags & b.flag) != 0 : (f.display & b.display) != 0);
    SetDlgItemTextA(d, IDC_DP_GRID_SPACING, f.gridSpacing.c_str());
    // Emptying a combo box also clears its edit text, so the reduction value is set only after the
    // list is filled.
    ComboBoxResetContent(d, IDC_DP_REDUCTION);
    for (const char* item : {"0", "2", "5", "10"}) ComboBoxAddString(d, IDC_DP_REDUCTION, item);
    SetDlgItemTextA(d, IDC_DP_GRAVITY, f.gravity.c_str());
    SetDlgItemTextA(d, IDC_DP_TIME_SAMPLES, f.timeSamples.c_str());
    SetDlgItemTextA(d, IDC_DP_BOUNCE, f.bounce.c_str());
    SetDlgItemTextA(d, IDC_DP_REDUCTION, f.reduceDynamics.c_str());
    SetDlgItemTextA(d, IDC_DP_VISCOSITY, f.viscosity.c_str());
}

DirectionPrefsFields Read(HWND d) {
    DirectionPrefsFields f;
    for (const SwitchBox& b : kBoxes) {
        if (IsDlgButtonChecked(d, b.id) != BST_CHECKED) continue;
        // Both words are merged without a test, because the unused half of a row is 0 and adds no
        // bit.
        f.flags |= b.flag;
        f.display |= b.display;
    }
    f.gridSpacing = FieldText(d, IDC_DP_GRID_SPACING);
    f.gravity = FieldText(d, IDC_DP_GRAVITY);
    f.timeSamples = FieldText(d, IDC_DP_TIME_SAMPLES);
    f.bounce = FieldText(d, IDC_DP_BOUNCE);
    f.reduceDynamics = FieldText(d, IDC_DP_REDUCTION);
    f.viscosity = FieldText(d, IDC_DP_VISCOSITY);
    return f;
}

void RedrawDirectionWindows() {
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindDirection && n->window->Handle()) n->window->Redraw(0);
}

}  // namespace

INT_PTR CALLBACK DirectionPrefsDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // Paired with EnableAllWindows in WM_DESTROY, which OK and Cancel both reach.
            DisableAllWindows();
            CenterWindow(d);
            Show(d, ShowDirectionPrefs(GetDirectionSettings()));
            return 1;
        case WM_DESTROY:
            EnableAllWindows();
            return 0;
        case WM_CLOSE:
            // Closing the window takes the OK path, so the edits are applied; IDCANCEL is what
            // discards them.
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            return 1;
        case WM_COMMAND:
            break;
        default:
            return 0;
    }
    switch (LOWORD(wParam)) {
        case IDOK: {
            DirectionSettings& settings = GetDirectionSettings();
            // The settings are held by reference, so this assignment already changes the program's
            // copy before the scene receives it.
            settings = ReadDirectionPrefs(Read(d), settings);
            ApplyDirectionSettings(settings, &GetChoreography());
            EndDialog(d, 1);
            RedrawDirectionWindows();
            return 1;
        }
        case IDCANCEL:
            EndDialog(d, 0);
            return 1;
        case IDC_DP_MAKE_DEFAULT:
            // The lines come from the fields as they stand now, and the dialog stays open.
            for (const auto& [key, value] : DirectionSettingLines(Read(d), GetDirectionSettings()))
                WriteProfileString("DIRECTION", key, value);
            return 1;
        case IDC_HELP_BUTTON:
            if (!ShowHelpContext(IDS_HELP_FILE, HELP_DIRECTION_PREFERENCES))
                MessageBoxRes(IDS_HELP_NOT_FOUND, 0, nullptr, IDS_PROGRAM_TITLE);
            return 1;
        default:
            // The check boxes flip when clicked.
            for (const SwitchBox& b : kBoxes)
                if (LOWORD(wParam) == b.id) {
                    SetDlgButtonCheck(d, b.id, IsDlgButtonChecked(d, b.id) != BST_CHECKED);
                    return 1;
                }
            return 0;
    }
}

int OpenDirectionPrefs(HWND parent) {
    // A result other than the 1 that OK passes to EndDialog counts as 0.
    return DialogBoxRes(parent, DirectionPrefsDlgProc, "DlgDirectPrefs") == 1 ? 1 : 0;
}
