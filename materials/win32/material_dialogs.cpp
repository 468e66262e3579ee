/*
 * Runs two modal dialogs and turns their outcome into a plain return value. The type dialog's
 * procedure keeps the current choice in g_typeChoice, which RunMaterialTypeDialog reads only after
 * the dialog has ended with 1. The open dialog is the shared document chooser, given this window's
 * strings and two callbacks that supply a path for a new or a browsed file. In those callbacks an
 * empty string means that nothing was chosen.
 */
#include "materials/win32/material_dialogs.h"

#include "foundation/frame/file_dialogs.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "materials/segment/segment_materials.h"
#include "materials/win32/document_chooser.h"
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

// New...: a name in the folder; an existing file is overwritten only when the user says so.
std::string NewMaterial(HWND, const std::string& folder) {
    std::string name = "Untitled";
    if (!Seam().RequestText(ResourceText(IDS_NEW_MATERIAL_NAME), &name) || name.empty()) return "";
    // The full path is needed before the existence check. No file is created here; the caller only
    // receives the path.
    const std::string path = NewMaterialPath(folder, name);
    if (FileExists(String(path.c_str())) && MessageBoxRes(kMsgFileExists, 1) != 1) return "";
    return path;
}

// The folder is ignored, but the parameter has to stay so that the signature matches the chooser's
// callback. What comes back in extension is not used either.
std::string BrowseMaterial(HWND dialog, const std::string&) {
    std::string path, extension = "mat";
    if (!OpenFileDialog(dialog, IDS_OPEN_MATERIAL, IDS_MATERIAL_OPEN_FILTER, &path, &extension, "MAT")) return "";
    return path;
}

}  // namespace

INT_PTR CALLBACK MaterialTypeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // Paired with EnableAllWindows in WM_DESTROY. OK, Cancel and WM_CLOSE all go through
            // EndDialog, which destroys the dialog, so the windows are enabled again whichever way
            // it closes.
            DisableAllWindows();
            CenterWindow(dialog);
            // The variable outlives the dialog, so it is reset here to agree with the button
            // checked below; otherwise OK could return the choice of an earlier run.
            g_typeChoice = kAddSimpleColor;
            CheckRadioButton(dialog, IDC_MATTYPE_SIMPLE_COLOR, IDC_MATTYPE_MATERIAL, IDC_MATTYPE_SIMPLE_COLOR);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_MATTYPE_MATERIAL:
                    g_typeChoice = kAddMaterial;
                    // Clears every button whose id lies between the first two arguments, so the
                    // simple colour id must remain the lowest of the range and the material id the
                    // highest.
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
    // Comparing with 1 makes a dialog that could not be created (-1) count as cancelled. Otherwise
    // the answer is 12 or 32768, neither of which can be mistaken for the 0 of a cancel.
    return result == 1 ? g_typeChoice : 0;
}

std::string RunOpenMaterialDialog(const std::string& folder) {
    // The settings are filled in by position. The two callbacks have the same signature, so
    // swapping them would still compile.
    return RunDocumentChooser({folder, "mat", IDS_OPEN_MATERIAL, IDS_AVAILABLE_MATERIALS, HELP_OPEN_MATERIAL,
                               NewMaterial, BrowseMaterial});
}
