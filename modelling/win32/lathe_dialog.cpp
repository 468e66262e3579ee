/*
 * Runs the lathe settings dialog around one number, the count of cross sections. Each message goes
 * first to the shared settings frame, which is given Fill to load the box and TakeAndClose to
 * accept it; what the frame does not finish comes to the switch here. OK and Make Default both
 * read the box through SectionsOf, so a refused count reaches neither the settings nor the
 * profile.
 */
#include "modelling/win32/lathe_dialog.h"

#include <cstdlib>
#include <string>

#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/util/messages.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window.h"
#include "modelling/lathe.h"
#include "resources/resource_ids.h"
#include "resources/shape_ids.h"

namespace {

constexpr int kHelpContext = 12004;
constexpr int kHelpFileId = 5;
constexpr int kNoHelpFile = 294;

void Fill(HWND d) {
    SetEditBoxValue(d, IDC_LATHE_SECTIONS, "%hd", static_cast<short>(GetSculptureSettings().latheCrossSections));
    FocusDlgControl(d, IDC_LATHE_SECTIONS);
    EditBoxSelectAll(d, IDC_LATHE_SECTIONS);
}

// The count typed, or 0 (with the message shown and the field selected) when the lathe
// cannot use it.
int SectionsOf(HWND d) {
    std::string text;
    GetEditBoxString(d, IDC_LATHE_SECTIONS, &text);
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // When no digits are read, end stays at the start of the text, so an empty box is refused. A
    // larger number is tested as 100000, which is over the lathe's limit and still fits an int.
    if (end != text.c_str() && ValidLatheSections(static_cast<int>(n > 100000 ? 100000 : n))) return static_cast<int>(n);
    MessageBoxRes(IDS_LATHE_SECTIONS_RANGE, 0, d);
    FocusDlgControl(d, IDC_LATHE_SECTIONS);
    EditBoxSelectAll(d, IDC_LATHE_SECTIONS);
    return 0;
}

void TakeAndClose(HWND d) {
    const int n = SectionsOf(d);
    // SectionsOf has already shown the message and selected the field, so the dialog just stays
    // open for another try.
    if (!n) return;
    GetSculptureSettings().latheCrossSections = static_cast<std::int16_t>(n);
    EndDialog(d, 1);
}

}  // namespace

INT_PTR LatheSettingsDlgHandler(DlgMessage* m) {
    HWND d = m->window;
    INT_PTR result = 0;
    if (HandleSettingsDialogFrame(m, Fill, TakeAndClose, &result)) return result;
    switch (m->CommandId()) {
        case IDOK:
            TakeAndClose(d);
            break;
        case IDCANCEL:
            EndDialog(d, 0);
            break;
        case IDC_HELP_BUTTON:
            if (!ShowHelpContext(kHelpFileId, kHelpContext)) MessageBoxRes(kNoHelpFile, 0, d);
            break;
        case IDC_LATHE_MAKE_DEFAULT:
            // Writes the profile only: the count in the program's settings stays as it was until
            // OK takes it.
            if (const int n = SectionsOf(d)) WriteProfileString("SCULPTURE", "LatheCrossSections", std::to_string(n));
            break;
        case IDC_LATHE_AXIS_X:
        case IDC_LATHE_AXIS_Y:
        case IDC_LATHE_AXIS_Z:
            ToggleDlgButton(d, m->CommandId());
            break;
        default:
            return 0;
    }
    return 1;
}

INT_PTR CALLBACK LatheSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DlgMessage m;
    m.Set(dialog, message, wParam, lParam);
    return LatheSettingsDlgHandler(&m);
}
