// The frame choosers (on the shared "DlgAdd" resource): the frames of one folder by name,
// the preview of the one chosen, help 12020. New... and Browse... of the shared resource
// are the Add Action dialog's and are hidden here.
#include "skeletal/win32/skeletal_frame_dialog.h"

#include <vector>

#include "foundation/app/file_preview.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "materials/segment_materials.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "resources/skeletal_ids.h"

namespace {

constexpr int kHelpOpenSkeletalFrame = 12020;

struct FrameChooser {
    std::string folder;
    std::string extension;
    int captionId = 0, labelId = 0;
    std::vector<MaterialFile> files;
    std::string chosen;
    bool preview = true;
};
FrameChooser g_chooser;

std::string SelectedFrame(HWND dialog) {
    const int index = ListBoxGetCurSel(dialog, IDC_ADD_LIST);
    if (index < 0 || index >= static_cast<int>(g_chooser.files.size())) return "";
    return g_chooser.files[static_cast<std::size_t>(index)].path;
}

void ShowPreview(HWND dialog) {
    DrawFilePreview(dialog, SelectedFrame(dialog), g_chooser.preview, IDC_ADD_PREVIEW);
}

void Finish(HWND dialog, INT_PTR result) {
    g_chooser.files.clear();
    EndDialog(dialog, result);
}

INT_PTR CALLBACK OpenFrameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            if (!FindDlgControl(dialog, IDC_ADD_LIST)) {
                Finish(dialog, 0);
                return TRUE;
            }
            std::string show;
            GetProfileString("GLOBAL", "ShowPreviewFiles", "ON", &show);
            g_chooser.preview = show == "ON";
            SetDlgButtonCheck(dialog, IDC_ADD_SHOW_PREVIEW, g_chooser.preview ? 1 : 0);
            DisableAllWindows();
            CenterWindow(dialog);
            SetWindowTextString(dialog, ResourceText(g_chooser.captionId));
            SetDlgControlText(dialog, IDC_ADD_LABEL, ResourceText(g_chooser.labelId));
            for (int id : {IDC_ADD_NEW, IDC_ADD_BROWSE})
                if (HWND button = FindDlgControl(dialog, id)) ShowWindow(button, SW_HIDE);
            g_chooser.files = ListFolderDocuments(g_chooser.folder, g_chooser.extension.c_str());
            for (const MaterialFile& f : g_chooser.files) ListBoxAddString(dialog, IDC_ADD_LIST, f.name);
            ListBoxSetCurSel(dialog, IDC_ADD_LIST, 0);
            ShowPreview(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            switch (id) {
                case IDC_ADD_LIST:
                    if (code == LBN_SELCHANGE) ShowPreview(dialog);
                    if (code == LBN_DBLCLK) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                    return TRUE;
                case IDOK:
                    g_chooser.chosen = SelectedFrame(dialog);
                    Finish(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    g_chooser.chosen.clear();
                    Finish(dialog, 0);
                    return TRUE;
                case IDC_ADD_SHOW_PREVIEW:
                    g_chooser.preview = !g_chooser.preview;
                    SetDlgButtonCheck(dialog, IDC_ADD_SHOW_PREVIEW, g_chooser.preview ? 1 : 0);
                    WriteProfileString("GLOBAL", "ShowPreviewFiles", g_chooser.preview ? "ON" : "OFF");
                    ShowPreview(dialog);
                    return TRUE;
                case IDC_HELP_BUTTON:
                    if (!ShowHelpContext(IDS_HELP_FILE, kHelpOpenSkeletalFrame)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_DRAWITEM: {
            DlgMessage m;
            m.Set(dialog, message, wParam, lParam);
            if (m.DrawItemControlId() != IDC_ADD_PREVIEW) return FALSE;
            DrawPreviewItem(&m, SelectedFrame(dialog), g_chooser.preview);
            return TRUE;
        }
        case WM_CLOSE:
            g_chooser.chosen.clear();
            Finish(dialog, 0);
            return TRUE;
        case WM_DESTROY:
            ReleasePreview();
            EnableAllWindows();
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::string RunOpenFrameDialog(const std::string& folder, const char* extension, int captionId, int labelId) {
    CancelMouseDrag();
    g_chooser.folder = folder;
    g_chooser.extension = extension;
    g_chooser.captionId = captionId;
    g_chooser.labelId = labelId;
    // A choice of an earlier run of the dialog is never taken for this one's.
    g_chooser.chosen.clear();
    const INT_PTR result = DialogBoxParamA(GetInstance(), "DlgAdd", GetFrameWindow(), OpenFrameProc, 0);
    return result == 1 ? g_chooser.chosen : std::string();
}

std::string RunOpenSkeletalFrameDialog(const std::string& figureFolder) {
    return RunOpenFrameDialog(figureFolder + "\\Action", "skf", IDS_SKEL_OPEN_FRAME_TITLE, IDS_SKEL_AVAILABLE_FRAMES);
}
