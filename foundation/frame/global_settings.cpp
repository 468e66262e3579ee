/*
 * Keeps the global preferences in one file-level struct and runs the dialog that edits them.
 * LoadGlobalSettings fills the struct from the profile and passes the values on to the log, the
 * markers and the plug-in. The dialog's controls then act as a working copy: FillGlobalSettingsDlg
 * loads them, ApplyGlobalSettings takes them into the program, and SaveGlobalSettings writes them
 * to the profile without applying them. The frame rate may belong to the scene, so its functions
 * must be installed before LoadGlobalSettings if the start-up rate is to reach it.
 */
#include "foundation/frame/global_settings.h"

#include <cstdio>

#include "foundation/frame/frame_commands.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/render_services.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "foundation/util/error_log.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/views/edit_window.h"
#include "foundation/views/guide_markers.h"
#include "foundation/views/view_window.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

namespace {

GlobalSettings g_settings;
SceneFrameRate g_sceneRate;

// Decides who owns the rate: an installed getter wins, and g_settings.frameRate is then only a
// copy that ApplyGlobalSettings refreshes.
short SceneRate() { return g_sceneRate.get ? g_sceneRate.get() : g_settings.frameRate; }

// The editing windows' view tools ask the setting whether the bird's eye view is in perspective.
const bool g_perspectiveQueryInstalled =
    (SetBirdsEyePerspectiveQuery([] { return g_settings.perspectiveBirdsEye; }), true);

// The plug-in's present tolerance is an input to the calculation, and the resulting pair goes back
// to the plug-in together.
void ApplyDetail(const GlobalSettings& g) {
    std::int16_t detail = 0;
    float tolerance = 0.0f;
    SubdivisionDetail(g, GetGraphicsAssistTolerance(), &detail, &tolerance);
    SetGraphicsAssistDetail(detail, tolerance);
}

// The subdivision count of the checked radio button, or -1 when none is checked.
int CheckedSubdivisions(HWND dialog) {
    // The table follows the order of the button ids, which must be consecutive: the button at
    // IDC_GS_SUBDIV_NONE + 2 stands for 16. FillGlobalSettingsDlg uses the same table in the other
    // direction.
    const int counts[] = {0, 4, 16, 64};
    for (int i = 0; i < 4; ++i) {
        if (GetDlgButtonCheck(dialog, IDC_GS_SUBDIV_NONE + i)) return counts[i];
    }
    return -1;
}

}  // namespace

GlobalSettings& GetGlobalSettings() { return g_settings; }
void SetSceneFrameRate(const SceneFrameRate& rate) { g_sceneRate = rate; }

unsigned long long TotalPhysicalKilobytes() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in before the call.
    status.dwLength = sizeof status;
    // The 64-bit form: the older call saturates at 4 GB.
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys / 1024 : 0;
}

void LoadGlobalSettings() {
    g_settings = ReadGlobalSettings(ProfileSource());
    // Without a setter the rate simply stays in g_settings, where SceneRate finds it.
    if (g_sceneRate.set) g_sceneRate.set(g_settings.frameRate);
    SetShowMarkers(g_settings.showMarkers);
    if (g_settings.errorLog) {
        EnableLog();
    } else {
        DisableLog();
    }
    ApplyDetail(g_settings);
}

void SaveGlobalSettings(HWND dialog) {
    SettingsSave save;  // the dialog's keys in one step
    std::string memory;
    GetEditBoxString(dialog, IDC_GS_MEMORY, &memory);
    // Text without a leading number leaves -1, which start-up reads as the default limit.
    long long kilobytes = -1;
    std::sscanf(memory.c_str(), "%lld", &kilobytes);
    WriteProfileString("MEMORY", "MaxMemory", std::to_string(kilobytes));
    WriteProfileString("GLOBAL", "FrameRate", std::to_string(SceneRate()));
    WriteProfileString("GLOBAL", "ShowMarkers", OnOff(GetDlgButtonCheck(dialog, IDC_GS_SHOW_MARKERS)));
    WriteProfileString("GLOBAL", "PerspectiveBirdsEye", OnOff(GetDlgButtonCheck(dialog, IDC_GS_PERSPECTIVE)));
    WriteProfileString("GLOBAL", "ErrorLog", OnOff(GetDlgButtonCheck(dialog, IDC_GS_ERROR_LOG)));
    WriteProfileString("GLOBAL", "VariableSubDivision", OnOff(GetDlgButtonCheck(dialog, IDC_GS_VARIABLE)));
    short multiplier = 0;
    GetEditBoxValue(dialog, IDC_GS_DENSITY_TEXT, &multiplier);
    WriteProfileString("GLOBAL", "SubDivisionMultiplier", std::to_string(multiplier));
    const int subdivisions = CheckedSubdivisions(dialog);
    // With no button checked the file gets 0, the same as for the None button, so the -1 marker is
    // not written.
    WriteProfileString("GLOBAL", "SubDivisions", std::to_string(subdivisions < 0 ? 0 : subdivisions));
}

// The two groups are always in opposite states, so one call is enough after the variable box
// changes. The loop relies on the radio button ids being consecutive.
void SetSubdivisionControls(HWND dialog, bool fixed) {
    for (int id = IDC_GS_SUBDIV_NONE; id <= IDC_GS_SUBDIV_64; ++id) EnableDlgControl(dialog, id, fixed);
    EnableDlgControl(dialog, IDC_GS_SUBDIV_GROUP, fixed);
    EnableDlgControl(dialog, IDC_GS_DENSITY, !fixed);
    EnableDlgControl(dialog, IDC_GS_DENSITY_TEXT, !fixed);
}

void FillGlobalSettingsDlg(HWND dialog) {
    // The limit is held in bytes and shown in kilobytes: 65536 appears as 64. Any negative limit
    // appears as -1.
    const long long limit = GetMemoryLimit();
    SetEditBoxText(dialog, IDC_GS_MEMORY, std::to_string(limit < 0 ? -1 : limit / 1024));
    SetEditBoxText(dialog, IDC_GS_FRAME_RATE, std::to_string(SceneRate()));
    // The markers and error log boxes show the live switches, not the copies in g_settings, so a
    // change made outside this dialog is seen.
    SetDlgButtonCheck(dialog, IDC_GS_SHOW_MARKERS, ShowMarkersOn());
    SetDlgButtonCheck(dialog, IDC_GS_PERSPECTIVE, g_settings.perspectiveBirdsEye);
    SetDlgButtonCheck(dialog, IDC_GS_ERROR_LOG, IsLogEnabled());
    SetEditBoxText(dialog, IDC_GS_DENSITY_TEXT, std::to_string(g_settings.multiplier));
    SetScrollPos(GetDlgItem(dialog, IDC_GS_DENSITY), SB_CTL, g_settings.multiplier, TRUE);
    const int counts[] = {0, 4, 16, 64};
    // A stored count outside the table, such as 8, leaves all four buttons unchecked.
    // CheckedSubdivisions then gives -1 and applying the dialog keeps the stored count.
    for (int i = 0; i < 4; ++i)
        SetDlgButtonCheck(dialog, IDC_GS_SUBDIV_NONE + i, g_settings.subdivisions == counts[i]);
    SetDlgButtonCheck(dialog, IDC_GS_VARIABLE, g_settings.variable);
    SetSubdivisionControls(dialog, !g_settings.variable);
}

// Works through the controls one setting at a time and compares the rate and the markers with the
// values in force, so an unchanged one causes no re-timing or rebuilding of views. It does not end
// the dialog; the callers do that.
void ApplyGlobalSettings(Window* receiver, HWND dialog) {
    std::string memory;
    GetEditBoxString(dialog, IDC_GS_MEMORY, &memory);
    // Text that does not start with a number leaves the memory limit as it was.
    long long kilobytes = 0;
    // The rule start-up reads the setting by: -1 or 0 is the default, not a limit of nothing.
    if (std::sscanf(memory.c_str(), "%lld", &kilobytes) == 1)
        SetMemoryLimit(MemoryLimitFromKilobytes(static_cast<double>(kilobytes)));

    short rate = 0;
    if (GetEditBoxValue(dialog, IDC_GS_FRAME_RATE, &rate) && rate != SceneRate()) {
        // A rate below 1 is refused and the old one kept: re-timing by it would divide by 0.
        const bool retimed = g_sceneRate.retime ? g_sceneRate.retime(rate) : rate >= 1;
        if (retimed) {
            // With a retime function the scene stores the new rate itself; without one g_settings
            // is its only home.
            if (!g_sceneRate.retime) g_settings.frameRate = rate;
            if (receiver) receiver->Redraw(0);
        }
    }
    // Copies back the rate really in force, whatever was typed. If 0 is typed while the rate is
    // 30, the change is refused, SceneRate still gives 30 and 30 is kept.
    g_settings.frameRate = SceneRate();

    const bool markers = GetDlgButtonCheck(dialog, IDC_GS_SHOW_MARKERS) != 0;
    if (markers != ShowMarkersOn()) {
        SetShowMarkers(markers);
        // The ruler strips go (or come back): every view's drawing rectangle changes.
        RecomputeAllViewRects();
        RedrawGraphicsAssistViews();
    }
    g_settings.showMarkers = markers;
    g_settings.perspectiveBirdsEye = GetDlgButtonCheck(dialog, IDC_GS_PERSPECTIVE) != 0;
    // The cast of a null receiver is null, so no separate test is needed. View number 6 is updated
    // and redrawn even when the box did not change.
    if (auto* view = dynamic_cast<ViewWindow*>(receiver); view && view->ViewNumber() == 6) {
        view->ApplyBirdsEyePerspective(g_settings.perspectiveBirdsEye);
        view->Redraw(0);
    }
    g_settings.errorLog = GetDlgButtonCheck(dialog, IDC_GS_ERROR_LOG) != 0;
    if (g_settings.errorLog) {
        EnableLog();
    } else {
        DisableLog();
    }
    short multiplier = g_settings.multiplier;
    GetEditBoxValue(dialog, IDC_GS_DENSITY_TEXT, &multiplier);
    g_settings.multiplier = multiplier;
    const int subdivisions = CheckedSubdivisions(dialog);
    // No checked button means no choice was made, so the old count stays.
    if (subdivisions >= 0) g_settings.subdivisions = static_cast<std::int16_t>(subdivisions);
    g_settings.variable = GetDlgButtonCheck(dialog, IDC_GS_VARIABLE) != 0;
    // The detail is left alone when the mode is fixed and no count is checked. It must come after
    // the multiplier, count and mode are stored, because ApplyDetail reads them from g_settings.
    if (g_settings.variable || subdivisions >= 0) ApplyDetail(g_settings);
}

// Expects the command form built in GlobalSettingsDlg: the bar's id in the command, the scroll
// code in the high half of lParam and the thumb position in the low half. It also moves the bar. A
// page right from 4 in a range of -5 to 5 gives 7, which is cut to 5.
int HandleDialogScroll(DlgMessage* m) {
    HWND bar = GetDlgItem(m->window, m->CommandId());
    int low = 0, high = 0;
    GetScrollRange(bar, SB_CTL, &low, &high);
    const int code = static_cast<int>(HIWORD(m->lParam));
    int position = GetScrollPos(bar, SB_CTL);
    switch (code) {
        case SB_LINELEFT: position -= 1; break;
        case SB_LINERIGHT: position += 1; break;
        case SB_PAGELEFT: position -= 3; break;
        case SB_PAGERIGHT: position += 3; break;
        case SB_THUMBPOSITION:
        // The cast to short restores the sign of the 16-bit position: 0xFFFD becomes -3 rather
        // than 65533.
        case SB_THUMBTRACK: position = static_cast<short>(LOWORD(m->lParam)); break;
        case SB_TOP: position = low; break;
        case SB_BOTTOM: position = high; break;
        // Other codes, such as the end of scrolling, keep the bar's present position.
        default: break;
    }
    if (position < low) position = low;
    if (position > high) position = high;
    SetScrollPos(bar, SB_CTL, position, TRUE);
    return position;
}

namespace {
// The fill and close callbacks take only the dialog handle, so the receiver reaches CloseGlobal
// through this variable.
Window* g_receiver = nullptr;
void FillGlobal(HWND dialog) {
    // The range must be set before the fill, because SetScrollPos clips to it: a multiplier of -3
    // would otherwise be shown at another position. No redraw is asked for here since the fill
    // draws the bar.
    SetScrollRange(GetDlgItem(dialog, IDC_GS_DENSITY), SB_CTL, -5, 5, FALSE);
    FillGlobalSettingsDlg(dialog);
}
void CloseGlobal(HWND dialog) {
    ApplyGlobalSettings(g_receiver, dialog);  // closing keeps the edits, like OK
    EndDialog(dialog, 1);
}
}  // namespace

INT_PTR GlobalSettingsDlg(Window* receiver, DlgMessage* m) {
    HWND dialog = m->window;
    g_receiver = receiver;
    // HandleSettingsDialogFrame lets only WM_COMMAND through to the switch, so a scroll event is
    // turned into a command from the bar and sent through this function again.
    if (m->message == WM_HSCROLL) {
        DlgMessage command;
        // WM_HSCROLL has the code in the low half of wParam and the position in the high half; the
        // swap gives the order HandleDialogScroll reads. For example 0xFFFD0005 becomes
        // 0x0005FFFD: code 5, thumb tracking, at position -3.
        const auto old = static_cast<std::uint32_t>(m->wParam);
        command.Set(dialog, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(reinterpret_cast<HWND>(m->lParam))),
                    static_cast<LPARAM>((old >> 16) | ((old & 0xFFFF) << 16)));
        return GlobalSettingsDlg(receiver, &command);
    }
    INT_PTR result = 0;
    if (HandleSettingsDialogFrame(m, FillGlobal, CloseGlobal, &result)) return result;
    const int id = m->CommandId();
    switch (id) {
        case IDOK:
            ApplyGlobalSettings(receiver, dialog);
            EndDialog(dialog, 1);
            break;
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        case IDC_HELP_BUTTON:
            if (!ShowHelpContext(IDS_HELP_FILE, 12007))
                MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            break;
        // Writes the file at once and leaves the dialog open, so a later Cancel does not take the
        // saved defaults back.
        case IDC_MAKE_DEFAULT:
            SaveGlobalSettings(dialog);
            break;
        case IDC_GS_ERROR_LOG:
        case IDC_GS_SHOW_MARKERS:
        case IDC_GS_PERSPECTIVE:
            ToggleDlgButton(dialog, id);
            break;
        case IDC_GS_VARIABLE:
            // The box must be toggled before it is read, as the controls follow its new state.
            ToggleDlgButton(dialog, id);
            SetSubdivisionControls(dialog, GetDlgButtonCheck(dialog, id) == 0);
            break;
        case IDC_GS_SUBDIV_NONE:
        case IDC_GS_SUBDIV_4:
        case IDC_GS_SUBDIV_16:
        case IDC_GS_SUBDIV_64:
            CheckRadioGroup(dialog, IDC_GS_SUBDIV_NONE, IDC_GS_SUBDIV_64, id);
            break;
        // The number goes into the text box because applying and saving read the multiplier from
        // there, not from the bar.
        case IDC_GS_DENSITY:
            SetEditBoxText(dialog, IDC_GS_DENSITY_TEXT, std::to_string(HandleDialogScroll(m)));
            break;
        case IDC_GS_COMPUTE:
            SetEditBoxText(dialog, IDC_GS_MEMORY, std::to_string(TotalPhysicalKilobytes()));
            break;
        case IDC_GS_PREVIEW:
        case IDC_GS_RENDER:
        case IDC_GS_GRAPHICS_ASSIST: {
            // The dialogs opened here directly belong to the frame, so being modal to it would not
            // block this dialog; it is disabled by hand.
            EnableWindow(dialog, FALSE);
            if (id == IDC_GS_PREVIEW) {
                DialogBoxRes(GetFrameWindow(), QuickRenderSettingsDlgProc, "DlgQuickRenderSettings");
            } else if (id == IDC_GS_RENDER) {
                ShowRenderSettings();
            } else {
                RunGraphicsAssistDialog(GetFrameWindow());
            }
            // A settings dialog that uses HandleSettingsDialogFrame enables all windows when it is
            // destroyed, as the quick render one does. They must be disabled again because this
            // dialog is still open, and only then is it enabled and given the focus.
            DisableAllWindows();
            EnableWindow(dialog, TRUE);
            SetFocus(dialog);
            break;
        }
        default:
            break;
    }
    return 0;
}

INT_PTR CALLBACK GlobalSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return RunSettingsHandler(GlobalSettingsDlg, dialog, message, wParam, lParam);
}
