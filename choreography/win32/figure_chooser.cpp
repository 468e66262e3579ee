/*
 * Runs a modal list dialog over a caller's choices and turns its end into one int, an index into
 * the choices or a negative code. ChooseFigure publishes the caller's FigureChooser through
 * g_chooser while the dialog runs, and the dialog procedure takes its texts, rows and help context
 * from there. Rows must stay in the order of the choices, since a row number both finds the
 * preview file and is the result.
 */
#include "choreography/win32/figure_chooser.h"

#include "foundation/frame/file_preview.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"

namespace {

// Borrowed from ChooseFigure's caller and null outside that call; WM_INITDIALOG reads it without a
// check, so it must be set before the dialog opens.
const FigureChooser* g_chooser = nullptr;
bool g_showPreview = true;

// With no row selected the list box reports a negative index, which gives an empty name here, as
// does a row beyond the choices.
std::string ChosenFile(HWND d) {
    const int i = ListBoxGetCurSel(d, IDC_ADD_LIST);
    if (!g_chooser || i < 0 || i >= static_cast<int>(g_chooser->choices.size())) return "";
    return g_chooser->choices[static_cast<std::size_t>(i)].file;
}

// The square shows the chosen figure file's preview picture (its ".pre" beside it).
void ShowChoicePreview(HWND d) { DrawFilePreview(d, ChosenFile(d), g_showPreview, IDC_ADD_PREVIEW); }

void EndWithChoice(HWND d) {
    const int i = ListBoxGetCurSel(d, IDC_ADD_LIST);
    EndDialog(d, i >= 0 ? i : kChooserCancelled);
}

}  // namespace

INT_PTR CALLBACK FigureChooserDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowTextA(d, g_chooser->caption.c_str());
            SetDlgItemTextA(d, IDC_ADD_LABEL, g_chooser->label.c_str());
            if (!g_chooser->offerNew) HideDlgControl(d, IDC_ADD_NEW);
            if (!g_chooser->offerBrowse) HideDlgControl(d, IDC_ADD_BROWSE);
            std::string show;
            // A missing setting counts as ON, and so does every stored text other than exactly
            // OFF.
            GetProfileString("GLOBAL", "ShowPreviewFiles", "ON", &show);
            g_showPreview = show != "OFF";
            SetDlgButtonCheck(d, IDC_ADD_SHOW_PREVIEW, g_showPreview);
            ListBoxResetContent(d, IDC_ADD_LIST);
            for (const FigureChoice& c : g_chooser->choices) ListBoxAddString(d, IDC_ADD_LIST, c.name);
            if (!g_chooser->choices.empty()) ListBoxSetCurSel(d, IDC_ADD_LIST, 0);
            CenterWindow(d);
            return 1;
        }
        case WM_DRAWITEM: {
            DlgMessage m;
            m.Set(d, message, wParam, lParam);
            if (m.DrawItemControlId() != IDC_ADD_PREVIEW) return 0;
            DrawPreviewItem(&m, ChosenFile(d), g_showPreview);
            return 1;
        }
        case WM_DESTROY: ReleasePreview(); return 0;
        case WM_CLOSE: EndDialog(d, kChooserCancelled); return 1;
        case WM_COMMAND: break;
        default: return 0;
    }
    switch (LOWORD(wParam)) {
        case IDOK: EndWithChoice(d); break;
        case IDCANCEL: EndDialog(d, kChooserCancelled); break;
        case IDC_ADD_NEW: EndDialog(d, kChooserNew); break;
        case IDC_ADD_BROWSE: EndDialog(d, kChooserBrowse); break;
        case IDC_ADD_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE) ShowChoicePreview(d);
            if (HIWORD(wParam) == LBN_DBLCLK) EndWithChoice(d);
            break;
        case IDC_ADD_SHOW_PREVIEW:
            g_showPreview = !g_showPreview;
            SetDlgButtonCheck(d, IDC_ADD_SHOW_PREVIEW, g_showPreview);
            WriteProfileString("GLOBAL", "ShowPreviewFiles", g_showPreview ? "ON" : "OFF");
            ShowChoicePreview(d);
            break;
        case IDC_HELP_BUTTON:
            if (!ShowHelpContext(IDS_HELP_FILE, g_chooser->helpContext))
                MessageBoxRes(IDS_HELP_NOT_FOUND, 0, nullptr, IDS_PROGRAM_TITLE);
            break;
        default: break;
    }
    return 1;
}

int ChooseFigure(HWND parent, const FigureChooser& chooser) {
    g_chooser = &chooser;
    const INT_PTR chosen = DialogBoxParamA(GetInstance(), "DlgAdd", parent, FigureChooserDlgProc, 0);
    g_chooser = nullptr;
    // With three choices, 0 to 2 pass as indices and 3 becomes a cancel. With none, even a 0 is a
    // cancel, so the caller never indexes an empty list. Below zero, -1 to -3 pass and anything
    // lower becomes a cancel; a dialog that fails to open gives -1, the cancel code itself.
    if (chosen >= static_cast<INT_PTR>(chooser.choices.size())) return kChooserCancelled;
    return static_cast<int>(chosen < kChooserBrowse ? INT_PTR(kChooserCancelled) : chosen);
}
