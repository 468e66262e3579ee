/*
 * Runs the modal "DlgAdd" dialog in which the user picks a document of one folder, or names one
 * through the chooser's own callbacks. RunDocumentChooser puts the request into g_run, the dialog
 * procedure and its helpers work on that shared state, and the answer is read from it once the
 * dialog has ended. A handler therefore sets chosen first and calls Finish after it. Because the
 * state is shared, a second chooser must not be started while one runs.
 */
#include "materials/win32/document_chooser.h"

#include <vector>

#include "foundation/frame/file_preview.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "materials/segment/segment_materials.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"

namespace {

// The chooser running (one modal dialog at a time), its documents and the answer.
struct ChooserRun {
    // A copy, so the callbacks and texts stay valid while the dialog runs.
    DocumentChooser chooser;
    // In the order the rows are added. SelectedDocument uses the row number as index here, so the
    // list box must keep that order.
    std::vector<MaterialFile> files;
    std::string chosen;
    bool preview = true;
};
ChooserRun g_run;

// Empty when no row is selected (the index is then negative) and once Finish has cleared the
// documents.
std::string SelectedDocument(HWND dialog) {
    const int index = ListBoxGetCurSel(dialog, IDC_ADD_LIST);
    if (index < 0 || index >= static_cast<int>(g_run.files.size())) return "";
    return g_run.files[static_cast<std::size_t>(index)].path;
}

void ShowPreview(HWND dialog) { DrawFilePreview(dialog, SelectedDocument(dialog), g_run.preview, IDC_ADD_PREVIEW); }

// Clears the documents, so a path wanted from them must be taken before this call. EndDialog only
// marks the dialog to close; a preview drawn after it gets an empty path.
void Finish(HWND dialog, INT_PTR result) {
    g_run.files.clear();
    EndDialog(dialog, result);
}

// New... or Browse...: a path given ends the dialog with it; none leaves the dialog open.
void TakeGivenPath(HWND dialog, const std::function<std::string(HWND, const std::string&)>& give) {
    if (!give) return;
    const std::string path = give(dialog, g_run.chooser.folder);
    if (path.empty()) return;
    g_run.chosen = path;
    Finish(dialog, 1);
}

void InitChooser(HWND dialog) {
    std::string show;
    GetProfileString("GLOBAL", "ShowPreviewFiles", "ON", &show);
    // Any stored text but exactly "ON" turns the preview off; without an entry the default "ON"
    // applies.
    g_run.preview = show == "ON";
    SetDlgButtonCheck(dialog, IDC_ADD_SHOW_PREVIEW, g_run.preview ? 1 : 0);
    // Undone by EnableAllWindows at WM_DESTROY, so the two must stay paired.
    DisableAllWindows();
    CenterWindow(dialog);
    SetWindowTextString(dialog, ResourceText(g_run.chooser.captionId));
    SetDlgControlText(dialog, IDC_ADD_LABEL, ResourceText(g_run.chooser.labelId));
    if (!g_run.chooser.newDocument) HideDlgControl(dialog, IDC_ADD_NEW);
    if (!g_run.chooser.browse) HideDlgControl(dialog, IDC_ADD_BROWSE);
    g_run.files = ListFolderDocuments(g_run.chooser.folder, g_run.chooser.extension);
    for (const MaterialFile& f : g_run.files) ListBoxAddString(dialog, IDC_ADD_LIST, f.name);
    // Selecting a row from code sends no LBN_SELCHANGE, hence the explicit ShowPreview after it.
    ListBoxSetCurSel(dialog, IDC_ADD_LIST, 0);
    ShowPreview(dialog);
}

BOOL ChooserCommand(HWND dialog, int id, int code) {
    switch (id) {
        case IDC_ADD_LIST:
            if (code == LBN_SELCHANGE) ShowPreview(dialog);
            // Posted and not called, so the list box finishes its notification before the dialog
            // ends. The double click then takes the same path as OK.
            if (code == LBN_DBLCLK) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return TRUE;
        case IDOK:
            // With nothing selected the result is still 1 but the path is empty, which the caller
            // sees just as a cancel.
            g_run.chosen = SelectedDocument(dialog);
            Finish(dialog, 1);
            return TRUE;
        case IDCANCEL:
            g_run.chosen.clear();
            Finish(dialog, 0);
            return TRUE;
        case IDC_ADD_NEW: TakeGivenPath(dialog, g_run.chooser.newDocument); return TRUE;
        case IDC_ADD_BROWSE: TakeGivenPath(dialog, g_run.chooser.browse); return TRUE;
        case IDC_ADD_SHOW_PREVIEW:
            g_run.preview = !g_run.preview;
            SetDlgButtonCheck(dialog, IDC_ADD_SHOW_PREVIEW, g_run.preview ? 1 : 0);
            WriteProfileString("GLOBAL", "ShowPreviewFiles", g_run.preview ? "ON" : "OFF");
            ShowPreview(dialog);
            return TRUE;
        case IDC_HELP_BUTTON:
            if (!ShowHelpContext(IDS_HELP_FILE, g_run.chooser.helpContext)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

INT_PTR CALLBACK DocumentChooserDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // A resource without the list cannot choose anything.
            if (!FindDlgControl(dialog, IDC_ADD_LIST)) {
                Finish(dialog, 0);
                return TRUE;
            }
            InitChooser(dialog);
            return TRUE;
        case WM_COMMAND: return ChooserCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        case WM_DRAWITEM: {
            DlgMessage m;
            m.Set(dialog, message, wParam, lParam);
            if (m.DrawItemControlId() != IDC_ADD_PREVIEW) return FALSE;
            DrawPreviewItem(&m, SelectedDocument(dialog), g_run.preview);
            return TRUE;
        }
        case WM_CLOSE:
            g_run.chosen.clear();
            Finish(dialog, 0);
            return TRUE;
        case WM_DESTROY:
            // Done here because each way of ending the dialog passes through WM_DESTROY.
            ReleasePreview();
            EnableAllWindows();
            return FALSE;
        default:
            return FALSE;
    }
}

std::string RunDocumentChooser(const DocumentChooser& chooser) {
    CancelMouseDrag();
    g_run.chooser = chooser;
    // A choice of an earlier run of a chooser is never taken for this one's.
    g_run.chosen.clear();
    // DialogBoxParamA answers -1 when the dialog cannot be made, so only a result of exactly 1
    // lets the chosen path count.
    const INT_PTR result = DialogBoxParamA(GetInstance(), "DlgAdd", GetFrameWindow(), DocumentChooserDlgProc, 0);
    return result == 1 ? g_run.chosen : std::string();
}
