/*
 * Runs the quick render settings dialog and supplies steps that other settings dialogs share.
 * RunSettingsHandler packs each message and finds the receiver, HandleSettingsDialogFrame deals
 * with opening, closing and destruction, and only commands reach the dialog's own switch. The
 * controls hold the edits until ApplyQuick rebuilds the global flag word from them; SaveQuick
 * writes the same choices to the profile as words.
 */
#include "foundation/frame/settings_dialogs.h"

#include <cstdio>

#include "foundation/frame/program_settings.h"
#include "foundation/util/messages.h"
#include "foundation/util/text_string.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

namespace {

bool Checked(HWND d, int id) { return GetDlgButtonCheck(d, id) != 0; }

// ---- Quick render --------------------------------------------------------------------------

void ShowQuickGroups(HWND d, bool fast) {
    const int fastIds[] = {IDC_QR_FAST_GROUP, IDC_QR_FLAT, IDC_QR_DECALS, IDC_QR_FAST_AA_GROUP,
                           IDC_QR_Z_NONE,     IDC_QR_Z_ANIM, IDC_QR_Z_BLUR};
    const int photoIds[] = {IDC_QR_PHOTO_GROUP, IDC_QR_SHADOWS,  IDC_QR_REFLECTIONS, IDC_QR_PHOTO_AA_GROUP,
                            IDC_QR_RAY_REFINE,  IDC_QR_RAY_NONE, IDC_QR_RAY_ANIM,    IDC_QR_RAY_STILL};
    for (int id : fastIds) ShowDlgControlIf(d, id, fast);
    for (int id : photoIds) ShowDlgControlIf(d, id, !fast);
    SetDlgButtonCheck(d, IDC_QR_FAST, fast);
    SetDlgButtonCheck(d, IDC_QR_PHOTO, !fast);
}

// Maps a direction to a 3 x 3 grid by the signs of x and y alone; z plays no part. The direction
// (0, 0, 1) gives row 1 and column 1, so the button is the first id plus 4, the centre.
int LightButton(const Vec3& v) {
    const int row = v.y > 0 ? 0 : (v.y < 0 ? 2 : 1);
    const int col = v.x < 0 ? 0 : (v.x > 0 ? 2 : 1);
    return IDC_QR_LIGHT_FIRST + row * 3 + col;
}


// Listed row by row in the order of the button ids, since a button's distance from
// IDC_QR_LIGHT_FIRST is the index. It must agree with the grid in LightButton.
const char* kLightWords[] = {"TOPLEFT", "TOP", "TOPRIGHT", "LEFT", "CENTER", "RIGHT", "BOTTOMLEFT", "BOTTOM",
                             "BOTTOMRIGHT"};

void FillQuick(HWND d) {
    const std::uint32_t f = QuickRenderFlags;
    // Fast mode wins when both mode flags are set, and is also shown when neither is.
    ShowQuickGroups(d, (f & kQuickZBuffer) != 0 || !(f & kQuickRayTrace));
    SetDlgButtonCheck(d, IDC_QR_FLAT, (f & kQuickFlat) != 0);
    SetDlgButtonCheck(d, IDC_QR_DECALS, (f & kQuickDecals) != 0);
    SetDlgButtonCheck(d, IDC_QR_SHADOWS, (f & kQuickShadows) != 0);
    SetDlgButtonCheck(d, IDC_QR_REFLECTIONS, (f & kQuickReflections) != 0);
    SetDlgButtonCheck(d, IDC_QR_LOCK, (f & kQuickLock) != 0);
    // The low flag goes before the high one, and refining counts only together with ray tracing.
    // Anything else shows as None.
    int ray = IDC_QR_RAY_NONE;
    if (f & kQuickRayLow) {
        ray = IDC_QR_RAY_ANIM;
    } else if (f & kQuickRayHigh) {
        ray = IDC_QR_RAY_STILL;
    } else if ((f & kQuickRayRefine) && (f & kQuickRayTrace)) {
        ray = IDC_QR_RAY_REFINE;
    }
    CheckRadioButton(d, IDC_QR_RAY_REFINE, IDC_QR_RAY_STILL, ray);
    const int z = (f & kQuickZLow) ? IDC_QR_Z_ANIM : ((f & kQuickZBlur) ? IDC_QR_Z_BLUR : IDC_QR_Z_NONE);
    CheckRadioButton(d, IDC_QR_Z_NONE, IDC_QR_Z_BLUR, z);
    for (int id = IDC_QR_LIGHT_FIRST; id <= IDC_QR_LIGHT_LAST; ++id)
        SetDlgButtonCheck(d, id, id == LightButton(GlobalLightDirection));
}

void ApplyQuick(Window* receiver, HWND d) {
    // The word is built from zero, not edited in place, so a flag that no control here stands for
    // is not carried over.
    std::uint32_t f = Checked(d, IDC_QR_PHOTO) ? kQuickRayTrace : kQuickZBuffer;
    // Flat and Phong exclude each other: clearing the flat box selects Phong.
    f |= Checked(d, IDC_QR_FLAT) ? kQuickFlat : kQuickPhong;
    if (Checked(d, IDC_QR_SHADOWS)) f |= kQuickShadows;
    if (Checked(d, IDC_QR_REFLECTIONS)) f |= kQuickReflections;
    if (Checked(d, IDC_QR_RAY_ANIM)) {
        f |= kQuickRayLow;
    } else if (Checked(d, IDC_QR_RAY_STILL)) {
        f |= kQuickRayHigh;
    } else if (Checked(d, IDC_QR_RAY_REFINE)) {
        f |= kQuickRayRefine;
    }
    if (Checked(d, IDC_QR_Z_ANIM)) {
        f |= kQuickZLow;
    } else if (Checked(d, IDC_QR_Z_BLUR)) {
        f |= kQuickZBlur;
    }
    if (Checked(d, IDC_QR_DECALS)) f |= kQuickDecals;
    if (Checked(d, IDC_QR_LOCK)) f |= kQuickLock;
    // Must be worked out before the old word is overwritten. The exclusive or leaves the lock bit
    // set only when it differs between the two words.
    const bool lockChanged = ((f ^ QuickRenderFlags) & kQuickLock) != 0;
    QuickRenderFlags = f;
    // With no light button checked the result is 0 and the present direction is kept.
    if (const int light = CheckedButtonIn(d, IDC_QR_LIGHT_FIRST, IDC_QR_LIGHT_LAST))
        GlobalLightDirection = LightFromWord(kLightWords[light - IDC_QR_LIGHT_FIRST]);
    // Resets only the colour; the intensity keeps its value.
    QuickRenderLight.red = QuickRenderLight.green = QuickRenderLight.blue = 0.7f;
    // The dialog is ended here, so neither the OK command nor CloseQuick has to do it.
    EndDialog(d, 1);
    if (lockChanged && receiver) receiver->Redraw(0);
}

// Reads the controls, not QuickRenderFlags, so it saves edits that have not been applied and
// leaves the values in force unchanged.
void SaveQuick(HWND d) {
    SettingsSave save;  // the dialog's keys in one step
    WriteProfileString("QUICKRENDER", "RenderMode", Checked(d, IDC_QR_PHOTO) ? "RAYTRACE" : "ZBUFFER");
    WriteProfileString("QUICKRENDER", "ZBufferMode", Checked(d, IDC_QR_FLAT) ? "FLAT" : "PHONG");
    WriteProfileString("QUICKRENDER", "Shadows", OnOff(Checked(d, IDC_QR_SHADOWS)));
    WriteProfileString("QUICKRENDER", "Reflections", OnOff(Checked(d, IDC_QR_REFLECTIONS)));
    WriteProfileString("QUICKRENDER", "ShowDecals", OnOff(Checked(d, IDC_QR_DECALS)));
    WriteProfileString("QUICKRENDER", "QuickLock", OnOff(Checked(d, IDC_QR_LOCK)));
    const char* ray = "NONE";
    if (Checked(d, IDC_QR_RAY_REFINE)) ray = "REFINE";
    if (Checked(d, IDC_QR_RAY_ANIM)) ray = "LOW";
    if (Checked(d, IDC_QR_RAY_STILL)) ray = "HIGH";
    WriteProfileString("QUICKRENDER", "RayTraceAntiAliasMode", ray);
    const char* z = Checked(d, IDC_QR_Z_ANIM) ? "LOW" : (Checked(d, IDC_QR_Z_BLUR) ? "BLUR" : "NONE");
    WriteProfileString("QUICKRENDER", "ZBufferAntiAliasMode", z);
    // When no light button is checked, the word is taken from the direction in force instead.
    const int light = CheckedButtonIn(d, IDC_QR_LIGHT_FIRST, IDC_QR_LIGHT_LAST);
    WriteProfileString("QUICKRENDER", "DefaultLightSource",
                       light ? kLightWords[light - IDC_QR_LIGHT_FIRST] : LightWord(GlobalLightDirection));
}

// Carries the receiver to CloseQuick, whose callback form has room only for the dialog handle.
Window* g_quickReceiver = nullptr;
void CloseQuick(HWND d) { ApplyQuick(g_quickReceiver, d); }  // closing keeps the edits here

}  // namespace

// True means that the caller must return the value in result at once; only WM_COMMAND gives false.
// The result is 1 after WM_INITDIALOG, which lets the system set the first focus, and 0 otherwise.
bool HandleSettingsDialogFrame(DlgMessage* m, void (*fill)(HWND), void (*close)(HWND), INT_PTR* result) {
    *result = 0;
    switch (m->message) {
        case WM_INITDIALOG:
            DisableAllWindows();
            CenterWindow(m->window);
            fill(m->window);
            *result = 1;
            return true;
        case WM_DESTROY:
            // Pairs with DisableAllWindows at opening. Placed at destruction, it runs whether the
            // dialog ended by OK, Cancel or its close box.
            EnableAllWindows();
            return true;
        case WM_CLOSE:
            // Nothing here ends the dialog, so the close callback must call EndDialog itself.
            close(m->window);
            return true;
        case WM_COMMAND:
            return false;
        default:
            return true;
    }
}

void ShowSettingsHelp(int context) {
    if (!ShowHelpContext(IDS_HELP_FILE, context)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
}

// Returns the lowest checked id in the range, both ends included. As 0 means none, callers can use
// the result directly as a condition.
int CheckedButtonIn(HWND d, int first, int last) {
    for (int id = first; id <= last; ++id) {
        if (GetDlgButtonCheck(d, id)) return id;
    }
    return 0;
}

// The active child window is looked up anew for each message, so a handler must not count on
// getting the same receiver throughout.
INT_PTR RunSettingsHandler(INT_PTR (*handler)(Window*, DlgMessage*), HWND d, UINT message, WPARAM wParam,
                           LPARAM lParam) {
    DlgMessage m;
    m.Set(d, message, wParam, lParam);
    return handler(GetActiveChildWindow(), &m);
}

INT_PTR QuickRenderSettingsDlg(Window* receiver, DlgMessage* m) {
    HWND d = m->window;
    // Stored before the shared handler runs, because a WM_CLOSE handled there uses it through
    // CloseQuick.
    g_quickReceiver = receiver;
    INT_PTR result = 0;
    if (HandleSettingsDialogFrame(m, FillQuick, CloseQuick, &result)) return result;
    const int id = m->CommandId();
    switch (id) {
        case IDOK: ApplyQuick(receiver, d); break;
        case IDCANCEL: EndDialog(d, 0); break;
        case IDC_HELP_BUTTON: ShowSettingsHelp(12003); break;
        case IDC_QR_MAKE_DEFAULT: SaveQuick(d); break;
        case IDC_QR_FAST: ShowQuickGroups(d, true); break;
        case IDC_QR_PHOTO: ShowQuickGroups(d, false); break;
        case IDC_QR_FLAT:
        case IDC_QR_DECALS:
        case IDC_QR_SHADOWS:
        case IDC_QR_REFLECTIONS:
        case IDC_QR_LOCK: ToggleDlgButton(d, id); break;
        default:
            // Each remaining radio group is recognised by its id range, so the ids within a group
            // must stay consecutive. A command outside these ranges has no effect.
            if (id >= IDC_QR_RAY_REFINE && id <= IDC_QR_RAY_STILL) {
                CheckRadioButton(d, IDC_QR_RAY_REFINE, IDC_QR_RAY_STILL, id);
            } else if (id >= IDC_QR_LIGHT_FIRST && id <= IDC_QR_LIGHT_LAST) {
                for (int b = IDC_QR_LIGHT_FIRST; b <= IDC_QR_LIGHT_LAST; ++b) SetDlgButtonCheck(d, b, b == id);
            } else if (id >= IDC_QR_Z_NONE && id <= IDC_QR_Z_BLUR) {
                CheckRadioButton(d, IDC_QR_Z_NONE, IDC_QR_Z_BLUR, id);
            }
            break;
    }
    return 0;
}

INT_PTR CALLBACK QuickRenderSettingsDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    return RunSettingsHandler(QuickRenderSettingsDlg, d, message, wParam, lParam);
}
