/*
 * Runs the two modal settings dialogs of a view window. Both procedures look up their window
 * through Target, start with BeginViewDialog, which disables the other windows, and enable them
 * again at WM_DESTROY. The template dialog writes edits straight into the Rotoscope of the
 * window's current view, switching the view number to reach the other views and putting it back on
 * closing. The view dialog leaves the view as it is until OK, when the window reads the fields
 * itself. g_filling keeps the procedures from taking their own field updates for the user's.
 */
#include "foundation/frame/view_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/frame/file_dialogs.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/views/edit_window.h"  // the view points
#include "foundation/views/view_window.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_registry.h"
#include "imaging/image_cache.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kTemplateHelpTopic = 12011;
constexpr int kCantOpenFileId = 230;    // "Can't Open File."
constexpr int kInvalidPictureId = 236;  // "Invalid Image File."
constexpr int kViewHelpTopic = 12006;
constexpr int kLightView = 8;
constexpr int kFixedViewCount = 6;

ViewWindow* g_window = nullptr;
// The view the window showed when the template dialog opened.
int g_openedView = 0;
// Set once Roll, Tilt or Swivel was edited in the view dialog.
bool g_anglesChanged = false;
// The View Settings fields.
constexpr int kViewFields[] = {IDC_VS_ROLL, IDC_VS_TILT, IDC_VS_SWIVEL, IDC_VS_ZOOM, IDC_VS_X, IDC_VS_Y};

// A value shown as a whole number: truncated, and held within what a long holds.
long WholeShown(float value) {
    // The comparison is written negated so that NaN, which fails every ordered comparison, lands
    // here too and shows as 0. The limit of 2e9 fits a 32-bit long, for which the cast of a much
    // larger float would be undefined.
    if (!(value > -2e9f)) return std::isnan(value) ? 0 : -2000000000L;
    if (value > 2e9f) return 2000000000L;
    return static_cast<long>(value);
}
// While the dialog fills its own fields, their change notices are not the user's.
bool g_filling = false;

// Gives null when the active child is no view window, so callers test the result.
ViewWindow* Target() {
    if (g_window) return g_window;
    return dynamic_cast<ViewWindow*>(GetActiveChildWindow());
}

// The Direction and Skeletal windows also give the camera view a template.
bool HasCameraLine(ViewWindow* w) { return w->Kind() == kKindDirection || w->Kind() == kKindSkeletal; }

int ViewOfLine(int line) { return line == kFixedViewCount ? kCameraView : line; }
int LineOfView(int view) { return view == kCameraView ? kFixedViewCount : view; }

void ShowTemplateFields(HWND dialog, ViewWindow* w) {
    const Rotoscope* t = w->GetRotoscope();
    // Stands in for a missing template, so that the fields show default values instead of those of
    // the view shown before.
    const Rotoscope empty;
    if (!t) t = &empty;
    g_filling = true;
    SetEditBoxText(dialog, IDC_TS_FILE, t->picture.empty() ? ResourceText(IDS_NO_TEMPLATE) : t->picture);
    const int ids[5] = {IDC_TS_WAIT, IDC_TS_START, IDC_TS_END, IDC_TS_STEP, IDC_TS_HOLD};
    for (int i = 0; i < 5; ++i) SetEditBoxValue(dialog, ids[i], "%hd", static_cast<short>(t->frames[i]));
    // A mode that is none of the three named ones shows as hold last.
    const int radio = t->mode == kTemplateStop       ? IDC_TS_STOP
                      : t->mode == kTemplateRepeat   ? IDC_TS_REPEAT
                      : t->mode == kTemplatePingPong ? IDC_TS_PINGPONG
                                                     : IDC_TS_HOLD_LAST;
    CheckRadioGroup(dialog, IDC_TS_STOP, IDC_TS_PINGPONG, radio);
    g_filling = false;
}

// GetRotoscope answers for the window's current view, so the loop selects each view in turn. The
// number it began with must be back before ShowTemplateFields runs, or the fields would show the
// last line's template.
void FillTemplateList(HWND dialog, ViewWindow* w) {
    ListBoxResetContent(dialog, IDC_TS_LIST);
    const int current = w->ViewNumber();
    const int lines = HasCameraLine(w) ? kFixedViewCount + 1 : kFixedViewCount;
    for (int line = 0; line < lines; ++line) {
        const int view = ViewOfLine(line);
        w->SetViewNumber(view);
        const Rotoscope* t = w->GetRotoscope();
        std::string name;
        GetViewName(&name, view);
        const std::string file =
            t && !t->picture.empty() ? FileNameOf(t->picture) : ResourceText(IDS_NO_TEMPLATE);
        ListBoxAddString(dialog, IDC_TS_LIST, name + "\t" + file);
    }
    w->SetViewNumber(current);
    ListBoxSetCurSel(dialog, IDC_TS_LIST, LineOfView(current));
    ShowTemplateFields(dialog, w);
}

void StoreTemplateField(HWND dialog, ViewWindow* w, int id) {
    Rotoscope* t = w->GetRotoscope();
    short value = 0;
    if (!t || !GetEditBoxValue(dialog, id, &value)) return;
    // The index works only while the five control ids are consecutive in the order wait, start,
    // end, step, hold: IDC_TS_START gives frames[1].
    t->frames[id - IDC_TS_WAIT] = value;
}

void CloseTemplateDialog(HWND dialog, ViewWindow* w, bool everyWindow) {
    // The list may have left another view selected, or view 0 in place of the bird's eye or light
    // view.
    w->SetViewNumber(g_openedView);
    EndDialog(dialog, 1);
    if (everyWindow) {
        w->RedrawAll(0);
    } else {
        w->Redraw(0);
    }
}

// The start of both dialogs: without a window there is nothing to set; while one is up every
// other window is disabled.
bool BeginViewDialog(HWND dialog, ViewWindow* w) {
    if (!w) {
        EndDialog(dialog, 0);
        return false;
    }
    DisableAllWindows();
    CenterWindow(dialog);
    return true;
}

void ShowHelpTopic(int topic) {
    if (!ShowHelpContext(IDS_HELP_FILE, topic)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
}

}  // namespace

void SetSettingsDialogWindow(ViewWindow* window) { g_window = window; }

int RunTemplateSettings(ViewWindow* window) {
    // The previous window is put back afterwards, so a window named by SetSettingsDialogWindow
    // survives the call.
    ViewWindow* previous = g_window;
    g_window = window;
    const INT_PTR result = DialogBoxRes(GetFrameWindow(), TemplateSettingsDlgProc, "DlgTemplateSettings");
    g_window = previous;
    // Only 1, which OK and Close pass to EndDialog, counts as done; any other result gives 0.
    return result == 1 ? 1 : 0;
}

int RunViewSettings(ViewWindow* window) {
    ViewWindow* previous = g_window;
    g_window = window;
    const INT_PTR result = DialogBoxRes(GetFrameWindow(), ViewSettingsDlgProc, "DlgViewSettings");
    g_window = previous;
    return result == 1 ? 1 : 0;
}

int TakeTemplateFile(HWND dialog, const std::string& path) {
    ViewWindow* w = Target();
    Rotoscope* t = w ? w->GetRotoscope() : nullptr;
    int taken = 0;
    if (t) {
        if (Image* picture = GetImage(path, 1, 0)) {
            t->picture = path;
            t->frames[0] = 0;
            t->frames[1] = 1;
            // A picture that reports no frames still gets end frame 1; a sequence of 24 runs from
            // 1 to 24.
            t->frames[2] = std::max<std::int32_t>(1, picture->frameCount);
            t->frames[3] = 1;
            t->frames[4] = 1;
            t->mode = kTemplateHoldLastFrame;
            t->scale = 1.0f;
            taken = w->LoadTemplate();
            // Refused by the window: without a path the list and the fields show the no-template
            // text.
            if (!taken) t->picture.clear();
        } else {
            // A file the program cannot read as a picture says so; the view keeps the
            // template it had.
            MessageBoxRes(FileExists(String(path.c_str())) ? kInvalidPictureId : kCantOpenFileId, 0, dialog);
        }
    }
    // Runs after a failure as well, so the dialog shows what the view really holds.
    if (w) FillTemplateList(dialog, w);
    return taken;
}

// Edits are already in the template when OK or Close arrives, so both end the dialog with 1 and
// differ only in what is redrawn.
INT_PTR CALLBACK TemplateSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    ViewWindow* w = Target();
    switch (message) {
        case WM_INITDIALOG: {
            if (!BeginViewDialog(dialog, w)) return 1;
            // Remembered before the switch to view 0 below, since CloseTemplateDialog returns to
            // it.
            g_openedView = w->ViewNumber();
            // The bird's eye and light views have no template: the dialog edits the front's.
            if (g_openedView == kBirdsEyeView || g_openedView == kLightView) w->SetViewNumber(0);
            const int stop = 60;
            ListBoxSetTabStops(dialog, IDC_TS_LIST, 1, &stop);
            FillTemplateList(dialog, w);
            return 1;
        }
        case WM_COMMAND: {
            if (!w) return 0;
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            switch (id) {
                case IDC_TS_LIST:
                    if (code == LBN_SELCHANGE) {
                        const int line = ListBoxGetCurSel(dialog, IDC_TS_LIST);
                        if (line >= 0) w->SetViewNumber(ViewOfLine(line));
                        ShowTemplateFields(dialog, w);
                    }
                    return 0;
                case IDC_TS_BROWSE: {
                    std::string path, extension = "tga";
                    if (OpenFileDialog(dialog, IDS_OPEN_TEMPLATE, IDS_TEMPLATE_FILTER, &path, &extension, "TMP"))
                        TakeTemplateFile(dialog, path);
                    return 0;
                }
                case IDC_TS_CLEAR:
                    w->ClearTemplate();
                    FillTemplateList(dialog, w);
                    return 0;
                case IDC_TS_WAIT:
                case IDC_TS_START:
                case IDC_TS_END:
                case IDC_TS_STEP:
                case IDC_TS_HOLD:
                    // Stored when the focus leaves the field, so a half-typed number does not
                    // reach the template.
                    if (code == EN_KILLFOCUS && !g_filling) StoreTemplateField(dialog, w, id);
                    return 0;
                case IDC_TS_STOP:
                case IDC_TS_HOLD_LAST:
                case IDC_TS_REPEAT:
                case IDC_TS_PINGPONG: {
                    CheckRadioGroup(dialog, IDC_TS_STOP, IDC_TS_PINGPONG, id);
                    // Ordered as the radio buttons' ids, which must stay consecutive: stop, hold
                    // last, repeat, ping-pong.
                    static const std::int16_t modes[4] = {kTemplateStop, kTemplateHoldLastFrame, kTemplateRepeat,
                                                          kTemplatePingPong};
                    if (Rotoscope* t = w->GetRotoscope()) t->mode = modes[id - IDC_TS_STOP];
                    return 0;
                }
                case IDOK:
                    CloseTemplateDialog(dialog, w, false);
                    return 1;
                case IDC_HELP_BUTTON:
                    ShowHelpTopic(kTemplateHelpTopic);
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_CLOSE:
            if (w) CloseTemplateDialog(dialog, w, true);
            return 1;
        case WM_DESTROY:
            // Arrives however the dialog ends, so the windows disabled by BeginViewDialog are
            // enabled in one place.
            EnableAllWindows();
            return 0;
        default:
            return 0;
    }
}

INT_PTR CALLBACK ViewSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    ViewWindow* w = Target();
    switch (message) {
        case WM_INITDIALOG: {
            if (!BeginViewDialog(dialog, w)) return 1;
            const Vec3 angles = w->GetViewAngles();
            // Setting a field's text sends EN_CHANGE at once; unguarded, opening the dialog would
            // already count as editing.
            g_filling = true;
            SetEditBoxValue(dialog, IDC_VS_ROLL, "%ld", WholeShown(angles.x));
            SetEditBoxValue(dialog, IDC_VS_TILT, "%ld", WholeShown(angles.y));
            SetEditBoxValue(dialog, IDC_VS_SWIVEL, "%ld", WholeShown(angles.z));
            SetEditBoxValue(dialog, IDC_VS_X, "%ld", WholeShown(w->View().panX));
            SetEditBoxValue(dialog, IDC_VS_Y, "%ld", WholeShown(w->View().panY));
            // Zoom is shown in percent: scale 1.25 reads 125.00.
            SetEditBoxValue(dialog, IDC_VS_ZOOM, "%.2f", w->View().scale * 100.0f);
            g_filling = false;
            g_anglesChanged = false;
            // The fields show whole numbers (and the zoom two decimals): one the user leaves
            // alone keeps the view's own value at OK.
            for (int field : kViewFields) MarkEditBoxShown(dialog, field);
            return 1;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            switch (id) {
                case IDC_VS_ROLL:
                case IDC_VS_TILT:
                case IDC_VS_SWIVEL:
                case IDC_VS_ZOOM:
                case IDC_VS_X:
                case IDC_VS_Y:
                    if (code != EN_CHANGE || g_filling) return 0;
                    // From here the typed text counts, even if the user types the same number
                    // again.
                    ForgetEditBoxShown(dialog, id);
                    // Zoom and offset edits leave the flag alone, so OK can tell the window
                    // whether the angles were touched.
                    if (id == IDC_VS_ROLL || id == IDC_VS_TILT || id == IDC_VS_SWIVEL) g_anglesChanged = true;
                    return 0;
                case IDOK:
                    // The window reads the dialog's controls, so this comes before EndDialog; the
                    // redraw follows once the new values are in.
                    if (w) w->ApplyViewSettings(dialog, g_anglesChanged ? 1 : 0);
                    EndDialog(dialog, 1);
                    if (w) w->Redraw(0);
                    return 1;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return 1;
                case IDC_VS_HELP:
                    ShowHelpTopic(kViewHelpTopic);
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return 1;
        case WM_DESTROY:
            // Drops the marks with the dialog, so none is left behind for a dialog made later.
            for (int field : kViewFields) ForgetEditBoxShown(dialog, field);
            EnableAllWindows();
            return 0;
        default:
            return 0;
    }
}
