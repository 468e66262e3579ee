/*
 * Shows the snapshots in a modal dialog and passes the row to recall back as the dialog's result,
 * so that the recall itself is posted only after the dialog has gone. After an add or a removal
 * the list box is refilled from SnapShotList(), and a row index is used directly as an index into
 * that list. The other windows are disabled from the dialog's start until its destruction.
 */
#include "foundation/frame/snapshot_dialog.h"

#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kMsgSnapShotName = 514;       // "SnapShot Name:"
constexpr int kMsgTroubleAdding = 515;      // "Trouble Adding SnapShot."
constexpr int kHelpContext = 12023;
// Must stay below 0, because 0 is a real row.
constexpr INT_PTR kNoRecall = -1;

// Gives LB_ERR (-1) when no row is selected, so callers test for a negative index.
int Selected(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageA(dialog, IDC_SNAPSHOT_LIST, LB_GETCURSEL, 0, 0));
}

void Select(HWND dialog, int index) {
    SendDlgItemMessageA(dialog, IDC_SNAPSHOT_LIST, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The dialog is disabled while the name is asked for, so it cannot be used or closed underneath
// the request. A cancelled request and an empty name both end without a change.
void AddFromDialog(HWND dialog) {
    EnableWindow(dialog, FALSE);
    std::string name;
    const bool named = Seam().RequestText(ResString(kMsgSnapShotName).Text(), &name) && !name.empty();
    // Enabling comes before SetFocus, since a disabled window cannot take the focus, and before
    // the early return, which would otherwise leave the dialog dead.
    EnableWindow(dialog, TRUE);
    SetFocus(dialog);
    if (!named) return;
    if (!AddSnapShot(name)) {
        MessageBoxRes(kMsgTroubleAdding, 7);
        return;
    }
    FillSnapShotList(dialog);
    // Selects the last row, which relies on AddSnapShot putting the new snapshot at the end.
    Select(dialog, static_cast<int>(SnapShotList().size()) - 1);
}

}  // namespace

std::string SnapShotListText(const std::string& name, int n) {
    return n < 10 ? name + "\tCtrl+" + std::to_string(n) : name;
}

void FillSnapShotList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SNAPSHOT_LIST);
    // Emptying the box also drops the selection, so callers select a row again after filling.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    int n = 0;
    for (const SnapShot& snapshot : SnapShotList()) {
        const std::string text = SnapShotListText(snapshot.name, ++n);
        // The rows must keep the order of SnapShotList(); a sorting list box would make Remove and
        // Recall act on the wrong snapshot.
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

INT_PTR CALLBACK SnapShotDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            DisableAllWindows();
            CenterWindow(dialog);
            // One tab stop, in dialog units, lines up the "Ctrl+n" texts in a column behind the
            // names.
            INT tabStop = 80;
            SendDlgItemMessageA(dialog, IDC_SNAPSHOT_LIST, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
            FillSnapShotList(dialog);
            Select(dialog, 0);
            return TRUE;
        }
        // Undoes DisableAllWindows here rather than at each EndDialog, so every way of closing
        // passes through it.
        case WM_DESTROY:
            EnableAllWindows();
            return FALSE;
        case WM_CLOSE:
            EndDialog(dialog, kNoRecall);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                    EndDialog(dialog, kNoRecall);
                    return TRUE;
                case IDC_HELP_BUTTON:
                    if (!ShowHelpContext(IDS_HELP_FILE, kHelpContext))
                        MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
                    return TRUE;
                case IDC_SNAPSHOT_ADD:
                    AddFromDialog(dialog);
                    return TRUE;
                case IDC_SNAPSHOT_REMOVE: {
                    const int index = Selected(dialog);
                    if (index < 0) return TRUE;
                    RemoveSnapShot(index);
                    FillSnapShotList(dialog);
                    // Keeps the selection in place, or moves it up when the last row went:
                    // removing row 2 of 0 to 2 selects row 1. Removing the only row gives -1,
                    // which clears the selection.
                    Select(dialog, index < static_cast<int>(SnapShotList().size()) ? index : index - 1);
                    return TRUE;
                }
                case IDC_SNAPSHOT_LIST:
                    // The list box sends other notifications too, such as selection changes; only
                    // a double click goes on to act as Recall.
                    if (HIWORD(wParam) != LBN_DBLCLK) return TRUE;
                    [[fallthrough]];
                case IDC_SNAPSHOT_RECALL: {
                    const int index = Selected(dialog);
                    // With nothing selected the dialog stays open.
                    if (index >= 0) EndDialog(dialog, index);
                    return TRUE;
                }
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

void RunSnapShotDialog() {
    const INT_PTR chosen = DialogBoxRes(GetFrameWindow(), SnapShotDlgProc, "DlgSnapShot");
    // The recall closes windows, among them the one whose command opened the dialog.
    if (chosen >= 0) PostSnapShotRecall(static_cast<int>(chosen));
}
