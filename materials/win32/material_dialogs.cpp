#include "materials/win32/material_dialogs.h"

#include <vector>

#include "foundation/app/file_dialogs.h"
#include "foundation/app/file_preview.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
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

namespace {

constexpr int kMsgFileExists = 27;

void Help(int context) {
    if (!ShowHelpContext(IDS_HELP_FILE, context)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, nullptr, IDS_PROGRAM_TITLE);
}

// ---- Material Type -------------------------------------------------------------------------

int g_typeChoice = kAddSimpleColor;

// ---- Open Material -------------------------------------------------------------------------

struct OpenState {
    std::string folder;
    std::vector<MaterialFile> files;
    std::string chosen;
    bool preview = true;
};
OpenState g_open;

std::string SelectedFile(HWND dialog) {
    const int index = ListBoxGetCurSel(dialog, IDC_ADD_LIST);
    if (index < 0 || index >= static_cast<int>(g_open.files.size())) return "";
    return g_open.files[static_cast<std::size_t>(index)].path;
}

void ShowPreview(HWND dialog) { DrawFilePreview(dialog, SelectedFile(dialog), g_open.preview, IDC_ADD_PREVIEW); }

void Finish(HWND dialog, INT_PTR result) {
    g_open.files.clear();
    EndDialog(dialog, result);
}

// New...: a name in the folder; an existing file is overwritten only when the user says so.
void NewMaterial(HWND dialog) {
    std::string name = "Untitled";
    if (!Seam().RequestText(ResourceText(IDS_NEW_MATERIAL_NAME), &name) || name.empty()) return;
    const std::string path = NewMaterialPath(g_open.folder, name);
    if (FileExists(String(path.c_str())) && MessageBoxRes(kMsgFileExists, 1) != 1) return;
    g_open.chosen = path;
    Finish(dialog, 1);
}

void Browse(HWND dialog) {
    std::string path, extension = "mat";
    if (!OpenFileDialog(dialog, IDS_OPEN_MATERIAL, IDS_MATERIAL_OPEN_FILTER, &path, &extension, "MAT")) return;
    g_open.chosen = path;
    Finish(dialog, 1);
}

}  // namespace

INT_PTR CALLBACK MaterialTypeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            DisableAllWindows();
            CenterWindow(dialog);
            g_typeChoice = kAddSimpleColor;
            CheckRadioButton(dialog, IDC_MATTYPE_SIMPLE_COLOR, IDC_MATTYPE_MATERIAL, IDC_MATTYPE_SIMPLE_COLOR);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_MATTYPE_MATERIAL:
                    g_typeChoice = kAddMaterial;
                    CheckRadioButton(dialog, IDC_MATTYPE_SIMPLE_COLOR, IDC_MATTYPE_MATERIAL, IDC_MATTYPE_MATERIAL);
                    return TRUE;
                case IDC_MATTYPE_SIMPLE_COLOR:
                    g_typeChoice = kAddSimpleColor;
                    CheckRadioButton(dialog, IDC_MATTYPE_SIMPLE_COLOR, IDC_MATTYPE_MATERIAL, IDC_MATTYPE_SIMPLE_COLOR);
                    return TRUE;
                case IDOK:
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDC_HELP_BUTTON:
                    Help(HELP_MATERIAL_TYPE);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        case WM_DESTROY:
            EnableAllWindows();
            return FALSE;
        default:
            return FALSE;
    }
}

int RunMaterialTypeDialog() {
    CancelMouseDrag();
    const INT_PTR result = DialogBoxParamA(GetInstance(), "DlgMaterialType", GetFrameWindow(), MaterialTypeDlgProc, 0);
    return result == 1 ? g_typeChoice : 0;
}

INT_PTR CALLBACK OpenMaterialDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            g_open.chosen.clear();
            std::string show;
            GetProfileString("GLOBAL", "ShowPreviewFiles", "ON", &show);
            g_open.preview = show == "ON";
            SetDlgButtonCheck(dialog, IDC_ADD_SHOW_PREVIEW, g_open.preview ? 1 : 0);
            DisableAllWindows();
            CenterWindow(dialog);
            SetWindowTextString(dialog, ResourceText(IDS_OPEN_MATERIAL));
            SetDlgControlText(dialog, IDC_ADD_LABEL, ResourceText(IDS_AVAILABLE_MATERIALS));
            g_open.files = ListMaterialFiles(g_open.folder);
            for (const MaterialFile& f : g_open.files) ListBoxAddString(dialog, IDC_ADD_LIST, f.name);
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
                    g_open.chosen = SelectedFile(dialog);
                    Finish(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    g_open.chosen.clear();
                    Finish(dialog, 0);
                    return TRUE;
                case IDC_ADD_NEW:
                    NewMaterial(dialog);
                    return TRUE;
                case IDC_ADD_BROWSE:
                    Browse(dialog);
                    return TRUE;
                case IDC_ADD_SHOW_PREVIEW:
                    g_open.preview = !g_open.preview;
                    SetDlgButtonCheck(dialog, IDC_ADD_SHOW_PREVIEW, g_open.preview ? 1 : 0);
                    WriteProfileString("GLOBAL", "ShowPreviewFiles", g_open.preview ? "ON" : "OFF");
                    ShowPreview(dialog);
                    return TRUE;
                case IDC_HELP_BUTTON:
                    Help(HELP_OPEN_MATERIAL);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_DRAWITEM: {
            DlgMessage m;
            m.Set(dialog, message, wParam, lParam);
            if (m.DrawItemControlId() != IDC_ADD_PREVIEW) return FALSE;
            DrawPreviewItem(&m, SelectedFile(dialog), g_open.preview);
            return TRUE;
        }
        case WM_CLOSE:
            // Closing keeps what was chosen so far (nothing, unless New... or Browse... chose).
            Finish(dialog, 1);
            return TRUE;
        case WM_DESTROY:
            ReleasePreview();
            EnableAllWindows();
            return FALSE;
        default:
            return FALSE;
    }
}

std::string RunOpenMaterialDialog(const std::string& folder) {
    CancelMouseDrag();
    g_open.folder = folder;
    g_open.chosen.clear();
    const INT_PTR result = DialogBoxParamA(GetInstance(), "DlgAdd", GetFrameWindow(), OpenMaterialDlgProc, 0);
    return result == 1 ? g_open.chosen : std::string();
}
