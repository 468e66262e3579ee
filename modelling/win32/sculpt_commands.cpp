// The Sculpture window's commands: every menu item, tool button, panel field and
// accelerator arrives here as a command id with its notification code. The rules every
// command goes through come first (a right click, help mode, a flattened model), then the
// table; the work of most rows is in sculpt_edit_commands.cpp and sculpt_tool_commands.cpp.
#include <algorithm>

#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/view_dialogs.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/clipboard.h"
#include "model/segment/edit_state.h"
#include "modelling/win32/decal_overlay.h"
#include "modelling/flatten.h"
#include "modelling/win32/sculpt_prefs_dialog.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"

namespace {

bool IsField(int id) {
    return id == kSculptPointNumber || (id >= kSculptPositionX && id <= kSculptPositionX + 2) ||
           (id >= kSculptAlphaField && id <= kSculptMagnitudeField) || (id >= kSculptScaleX && id <= kSculptScaleX + 2) ||
           (id >= kSculptRotateX && id <= kSculptRotateX + 2);
}

bool IsList(int id) {
    return id == kSculptViewList || id == kSculptGroupList || id == kSculptDecalList || id == kSculptMaterialList ||
           id == kSculptSegmentList;
}

}  // namespace

void SculptureWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    const int code = message->NotifyCode();
    if (!segment_) return;
    // A field acts when it lost the focus with changed text, a list when its choice
    // changed; their other notifications (focus, each typed letter) are no commands.
    if (IsField(id) && code != kEditValueChanged) return;
    if (IsList(id) && code == CBN_CLOSEUP) {
        // A dropped-down list that closes brings the frame above the panels under Wine's
        // desktop: they are raised again once it is gone.
        PostMessageA(GetFrameWindow(), kRaisePanelsMessage, 0, 0);
        return;
    }
    if (IsList(id) && code != CBN_SELCHANGE) return;
    // While a decal is being placed its sprite leaves the screen before any command.
    const int mode = GetToolMode();
    if (mode == kToolGlue || mode == kToolSizeDecal) TheDecalOverlay().Erase();
    // A right click on a tool button arrives with notification code 1.
    const bool rightClick = code == 1 && !IsList(id);
    if (rightClick) SetInputStateWord(GetInputStateWord() | kInputRight);
    // In help mode every command only opens the help at its own id.
    if (GetToolMode() == kHelpToolMode && id != kCmdHelpMode) {
        if (!ShowHelpContext(IDS_HELP_FILE, id)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        EndHelpMode();
    } else if (RefusedWhileFlattened(id, code)) {
        MessageBoxRes(kMsgFlattenedRefusal, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        ExitEditMode();
    } else {
        RunCommand(id, code);  // may close this window
    }
    if (rightClick) SetInputStateWord(GetInputStateWord() & ~kInputRight);
}

bool SculptureWindow::RefusedWhileFlattened(int id, int code) const {
    if (!segment_->editState || !(segment_->editState->flags & EDIT_FLATTENED)) return false;
    static const int kRefused[] = {1110,  1112,  1114,  1116,  1118,  1120,  1122,  1124,  1125,  1126,  1128, 1130,
                                   1132,  1134,  1136,  1140,  1146,  1150,  10220, 10221, 10222, 10252, 10253, 10254,
                                   10255, 10256, 10257, 10260, 10262, 10266, 10267, 10268, 10269, 10280, 10281, 10282};
    static const int kRefusedFields[] = {10283, 10284, 10285, 10291, 10292, 10293, 10298, 10299, 10300};
    if (std::find(std::begin(kRefused), std::end(kRefused), id) != std::end(kRefused)) return true;
    return code == kEditValueChanged &&
           std::find(std::begin(kRefusedFields), std::end(kRefusedFields), id) != std::end(kRefusedFields);
}

void SculptureWindow::EnterMode(int buttonId, const char* cursor, int mode) {
    for (HWND panel : {GetPanelWindow(kToolsPanel), GetTopBar(), GetPanelWindow(kInfoPanel)})
        if (panel && FindDlgControl(panel, buttonId)) CheckDlgButtonOn(panel, buttonId);
    SelectToolButton(buttonId);
    SetWindowsCursor(kKindSculpture, cursor);
    SetToolMode(mode);
}

void SculptureWindow::RunCommand(int id, int code) {
    switch (id) {
        case kCmdDecalList:
            DecalListCommand();
            return;
        case kCmdFlattenSegment:
            FlattenCommand();
            return;
        case kCmdSculptPreferences:
            DialogBoxRes(GetFrameWindow(), SculptPrefsDlgProc, "DlgSculptPrefs");
            return;
        case CMD_VIEW_SETTINGS:
            RunViewSettings(this);
            return;
        case CMD_TEMPLATE_LIST:
            // Templates are stored with the segment.
            RunTemplateSettings(this);
            SetModified(1);
            return;
        case kCmdSculptUndo:
        case CMD_UNDO:
            ExitEditMode();
            RestoreUndoState();
            return;
        case kCmdSculptRedo:
            ExitEditMode();
            RedoState();
            return;
        case kCmdSculptCut:
            ExitEditMode();
            CutSelection();
            return;
        case kCmdSculptCopy:
            ExitEditMode();
            CopySelection();
            return;
        case kCmdSculptPaste:
            if (!SplineClipboard()) {
                MessageBoxRes(kMsgNothingToPaste, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            } else {
                EnterMode(kCmdSculptPaste, "Paste", kToolPaste);
            }
            return;
        case kCmdSculptDelete:
            ExitEditMode();
            DeleteSelection();
            return;
        case kCmdFlipX:
        case kCmdFlipY:
        case kCmdFlipZ:
            FlipSelection((id - kCmdFlipX) / 2);
            return;
        case kCmdSnapSelected:
        case kCmdComplementPoint:
        case kCmdComplementSpline:
        case kCmdGroupConnected:
        case kCmdComplementAll:
        case kCmdDeselectAll:
        case kCmdSelectAll:
            RunSelectionCommand(id);
            return;
        case kCmdClearSegment:
        case kCmdClearSurfaceMap:
        case kCmdClearPatchColors:
            ClearCommand(id);
            return;
        case kCmdRevertSegment:
            RevertCommand();
            return;
        case kCmdSaveSegment:
        case kCmdSaveSegmentAs:
        case kCmdImportSegment:
        case kCmdExportSegment:
            DocumentCommand(id);
            return;
        case kCmdExportSelected:
            ExportSelectedCommand();
            return;
        case kCmdNewSculptWindow:
            if (CreateSculptureWindow(segment_) != 0)
                MessageBoxRes(kMsgCantOpenSegmentWindow, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            return;
        case kCmdTwinView:
            CreateTwinView();
            return;
        case kCmdQuadView:
            CreateQuadView();
            return;
        case kCmdCloseSculptWindow:
            OnClose();  // may delete this window: nothing of it is used afterwards
            return;
        case kCmdTutorialHelp:
            if (IsHelpMode()) EndHelpMode();
            if (!ShowHelpFinder(kMsgTutorialFile)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            return;
        case kCmdHelpMode:
            if (IsHelpMode()) {
                EndHelpMode();
            } else {
                BeginHelpMode();
            }
            return;
        case kCmdInfoPanel:
        case kCmdToolsPanel:
            TogglePanel(id);
            return;
        case kCmdArrangeIcons:
            ArrangeChildIcons();
            return;
        case kCmdTileVertically:
            TileChildrenHorizontally();
            return;
        case kCmdCloseAll:
            CloseAllButDirectionWindow();  // may delete this window
            return;
        default:
            break;
    }
    if (id >= 10200 && id <= 10310) {
        if (IsField(id)) {
            FieldCommand(id);
        } else if (IsList(id)) {
            ListCommand(id);
        } else {
            ToolButtonCommand(id);
        }
        return;
    }
    if (id == kCmdOpenSegment || id == kCmdNewSegment) {
        RunSculptureFrameCommand(id);
        return;
    }
    (void)code;
    RunFrameCommand(id);  // choreography, snapshots, settings, help, windows, exit
}
