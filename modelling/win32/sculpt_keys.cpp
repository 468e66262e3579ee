// The Sculpture window's keys: most press a tool button or run a menu command, so that a
// key and its button or item share one path; Return, the arrows and a few others act
// directly. Keys the accelerator tables handle arrive as commands instead.
#include <algorithm>

#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/clipboard.h"
#include "model/segment/edit_state.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"

namespace {
// Settings word of section SCULPTURE: the grid shows, points snap to it.
constexpr unsigned kGridOption = 0x01;
constexpr unsigned kSnapOption = 0x02;

// The panel that holds a button.
HWND PanelOf(int id) {
    for (HWND panel : {GetPanelWindow(kToolsPanel), GetTopBar(), GetPanelWindow(kInfoPanel)})
        if (panel && FindDlgControl(panel, id)) return panel;
    return nullptr;
}
}  // namespace

void SculptureWindow::OnKey(int key) {
    if (key < 8 || key > 222 || !segment_) return;
    const std::uint32_t input = GetInputStateWord();
    const bool ctrl = (input & kInputCtrl) != 0;
    const bool shift = (input & kInputShift) != 0;
    // Press: set the button and run its command; press-release: and clear it again; flip:
    // toggle the button, then run the command.
    auto press = [this](int id) {
        if (HWND panel = PanelOf(id)) CheckDlgButtonOn(panel, id);
        PostCommand(id);
    };
    auto pressRelease = [this](int id) {
        if (HWND panel = PanelOf(id)) CheckDlgButtonOn(panel, id);
        PostCommand(id);
        if (HWND panel = PanelOf(id)) CheckDlgButtonOff(panel, id);
    };
    auto flip = [this](int id) { PostCommand(id); };  // the command shows the switch's new state
    // Ctrl with a digit recalls a snapshot before the keys reach here (ViewWindow); Ctrl+End
    // does the same for snapshot 3.
    auto snapshot = [](int n) { PostSnapShotRecall(n - 1); };
    switch (key) {
        case VK_BACK:
        case VK_DELETE:
            PostCommand(kCmdSculptDelete);
            return;
        case VK_TAB:
            PostCommand(kCmdGroupConnected);
            return;
        case VK_RETURN:
            if (!DecalKey(key)) ReturnKey();
            return;
        case VK_ESCAPE:
            if (IsHelpMode()) {
                EndHelpMode();
            } else {
                press(kCmdToolEdit);
            }
            return;
        case VK_SPACE:
            if (ctrl) {
                Redraw(0);
            } else if (shift) {
                Redraw(0);
                RedrawAllViews(this);
            } else {
                RedrawAll(0);
            }
            return;
        case VK_END:
        case '3':
            if (ctrl) {
                snapshot(3);
            } else if (shift) {
                GetSculptureSettings().flags ^= kGridOption;
                RedrawAll(0);
            } else {
                flip(kCmdLockMoveX + 2);
            }
            return;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (!DecalKey(key)) ArrowKey(key);
            return;
        case '1':
            if (ctrl) {
                snapshot(1);
            } else {
                flip(kCmdLockMoveX);
            }
            return;
        case '2':
        case '4':
            if (ctrl && shift) {
                PostCommand(key == '2' ? kCmdTwinView : kCmdQuadView);
            } else if (ctrl) {
                snapshot(key - '0');
            } else {
                flip(key == '2' ? kCmdLockMoveX + 1 : kCmdLockScaleX);
            }
            return;
        case '5':
        case '6':
            if (ctrl) {
                snapshot(key - '0');
            } else {
                flip(kCmdLockScaleX + key - '4');
            }
            return;
        case '7':
        case '8':
        case '9':
            if (ctrl) {
                snapshot(key - '0');
            } else {
                flip(kCmdLockRotateX + key - '7');
            }
            return;
        case VK_NUMPAD0:
        case VK_NUMPAD2:
        case VK_NUMPAD4:
        case VK_NUMPAD5:
        case VK_NUMPAD6:
        case VK_NUMPAD7:
        case VK_NUMPAD8: {
            // Keypad 0 Bottom, 2 Front, 4 Left, 5 Top, 6 Right, 7 Bird's Eye, 8 Back.
            static const int kViews[] = {5, -1, 0, -1, 2, 4, 3, 6, 1};
            SetViewPoint(kViews[key - VK_NUMPAD0]);
            return;
        }
        case VK_ADD:
        case VK_OEM_PLUS:
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            DecalKey(key);  // they size the decal being glued
            return;
        case VK_OEM_3:  // the ` key: drop the dragged point while the button is held
            if (buttonHeld_) PickAndEdit();
            return;
        case VK_OEM_1:  // ;
            PostCommand(kCmdComplementPoint);
            return;
        case VK_OEM_COMMA:
            PostCommand(kCmdComplementSpline);
            return;
        case VK_OEM_PERIOD:
            PostCommand(kCmdComplementAll);
            return;
        case VK_OEM_7:  // '
            PostCommand(kCmdSnapSelected);
            return;
        case VK_OEM_4:  // [
            pressRelease(kCmdPrevAttached);
            return;
        case VK_OEM_6:  // ]
            pressRelease(kCmdNextAttached);
            return;
        case VK_OEM_5:  // backslash
            GetSculptureSettings().flags ^= kSnapOption;
            return;
        default:
            break;
    }
    if (key < 'A' || key > 'Z') return;
    // Letters: with Ctrl a menu command (or nothing), else a tool button.
    struct Letter {
        char key;
        int ctrlCommand;  // 0: Ctrl does the plain action; -1: Ctrl does nothing
        int button;       // the plain action's button (or command)
        char how;         // 'p' press, 'r' press-release, 'c' command, 'f' flip, 0 nothing
    };
    static const Letter kLetters[] = {
        {'A', kCmdSelectAll, kCmdToolAdd, 'p'},          {'C', kCmdSculptCopy, kCmdToolColor, 'r'},
        {'D', kCmdDecalList, kCmdSculptDelete, 'c'},     {'E', 0, kCmdToolExtrude, 'p'},
        {'F', 0, kCmdToolText, 'p'},                     {'G', CMD_GLOBAL_PREFERENCES, kCmdToolGroup, 'p'},
        {'H', CMD_SNAPSHOT, kCmdToolHide, 'f'},          {'I', kCmdInfoPanel, 0, 0},
        {'K', 0, kCmdToolPeak, 'p'},                     {'L', 0, kCmdToolLathe, 'r'},
        {'M', kCmdMaterialPanel, kCmdToolMove, 'p'},     {'O', -1, kCmdToolSmooth, 'p'},
        {'P', kCmdSculptPreferences, kCmdToolPivot, 'p'}, {'Q', 0, kCmdToolQuick, 'p'},
        {'R', 0, kCmdToolRotate, 'p'},                   {'S', -1, kCmdToolScale, 'p'},
        {'T', kCmdToolsPanel, kCmdToolTurn, 'p'},        {'U', 0, kCmdSculptUndo, 'c'},
        {'V', kCmdSculptPaste, kCmdToolGlue, 'p'},       {'W', 0, kCmdToolSizeDecal, 'p'},
        {'X', kCmdSculptCut, kCmdToolBreak, 'r'},        {'Y', kCmdSculptRedo, kCmdToolInsert, 'r'},
        {'Z', kCmdSculptUndo, kCmdToolZoom, 'p'},
    };
    for (const Letter& l : kLetters) {
        if (l.key != key) continue;
        if (ctrl && l.ctrlCommand != 0) {
            if (l.ctrlCommand > 0) PostCommand(l.ctrlCommand);
            return;
        }
        switch (l.how) {
            case 'p':
                press(l.button);
                break;
            case 'r':
                pressRelease(l.button);
                break;
            case 'c':
                PostCommand(l.button);
                break;
            case 'f':
                if (HWND panel = PanelOf(l.button)) ToggleDlgButton(panel, l.button);
                PostCommand(l.button);
                break;
            default:
                break;
        }
        return;
    }
}

void SculptureWindow::ReturnKey() {
    const int mode = GetToolMode();
    switch (mode) {
        case kToolQuick:
            if (renderBand_) EndRubberBand();
            renderBand_ = false;
            ExitEditMode();
            return;
        case kToolPaste: {
            // Return pastes at the pivot.
            if (!EnsureEditState(segment_)) return;
            DeselectAll(segment_->editState);
            if (!RecordEdit(kUndoStructure, kMsgUndoPaste)) return;
            if (!PasteSplines(segment_, nullptr)) DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
            SetModified(1);
            ExitEditMode();
            RedrawAll(0);
            return;
        }
        case kToolExtrude:
            if (RecordEdit(kUndoStructure, kMsgUndoExtrude)) {
                if (ExtrudeSelection(segment_)) {
                    SetModified(1);
                } else {
                    DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
                    MessageBoxRes(kMsgTroubleExtruding, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
                }
            }
            RefreshSelectionInfo();
            ShowCurrentPosition();
            ExitEditMode();
            RedrawAll(0);
            return;
        default:
            // While a point is dragged Return drops it onto the point under it.
            if (buttonHeld_) {
                PickAndEdit();
            } else {
                PostCommand(kCmdDeselectAll);
            }
            return;
    }
}

void SculptureWindow::ArrowKey(int key) {
    if (!SelectionOf(segment_)) return;
    RecordEdit(kUndoPositions, kMsgUndoMove);
    // One press moves one pixel, or one grid step while snapping.
    const SculptureSettings& s = GetSculptureSettings();
    const float step = (s.flags & kSnapOption) ? static_cast<float>(std::max<int>(s.gridSpacing, 1)) : 1.0f / view_.scale;
    Vec3 d(key == VK_LEFT ? -step : key == VK_RIGHT ? step : 0, key == VK_UP ? step : key == VK_DOWN ? -step : 0, 0);
    TransformPoint(inverseView_, &d);
    MoveSelectionBy(segment_, d);
    ModelEdited();
    ShowCurrentPosition();
}
