// The Sculpture window's commands (menu items, tool buttons, accelerators) and its keys.
#include <algorithm>

#include "foundation/app/direction_window.h"
#include "foundation/app/file_dialogs.h"
#include "foundation/app/frame_bars.h"
#include "foundation/app/program_settings.h"
#include "foundation/app/view_dialogs.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/segment_commands.h"
#include "modelling/sculpt_prefs_dialog.h"
#include "modelling/sculpture_window.h"
#include "resources/resource_ids.h"

namespace {
// Settings word of section SCULPTURE: the grid shows.
constexpr unsigned kGridOption = 0x01;
}  // namespace

// Runs one command to its end. The structural edits follow one pattern: test the preconditions,
// take an undo record while the model is still untouched, change the segment, then call
// ModelEdited. When the change is refused after the record was made, DropEdit takes the record
// back, so Undo never offers a step that did nothing.
void SculptureWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    // The cases below pass segment_ on without testing it, so this check has to come before the
    // switch.
    if (!segment_) return;
    switch (id) {
        case kCmdSculptPreferences:
            DialogBoxRes(GetFrameWindow(), SculptPrefsDlgProc, "DlgSculptPrefs");
            break;
        case CMD_VIEW_SETTINGS:
            RunViewSettings(this);
            break;
        case CMD_TEMPLATE_LIST:
            // Templates are stored with the segment.
            RunTemplateSettings(this);
            SetModified(1);
            break;
        case kCmdSculptUndo:
        case CMD_UNDO:
            BackToEditMode();
            RestoreUndoState();
            break;
        case kCmdSculptRedo:
            BackToEditMode();
            RedoState();
            break;
        case kCmdSculptCut:
        case kCmdSculptDelete:
            BackToEditMode();
            // SelectionOf gives null both for an empty selection and for a segment that has no
            // edit state yet. Testing it before RecordEdit keeps an empty delete out of the undo
            // stack.
            if (!SelectionOf(segment_)) {
                MessageBoxRes(kMsgNoPointSelected, 0);
                break;
            }
            // Cut and delete differ only in the name given to the record. The record has to come
            // first, because a structural one copies the model's splines as they stand.
            if (!RecordEdit(kUndoStructure, id == kCmdSculptCut ? kMsgUndoCut : kMsgUndoDelete)) break;
            // Takes the points out of the model and the working splines alike. A spline left with
            // a single point goes too, so deleting one end of a two-point spline removes the whole
            // spline.
            DeleteSelectedPoints(segment_);
            ModelEdited();
            break;
        case kCmdSelectAll:
            SelectAllPoints(segment_);
            RedrawAll(0);
            break;
        case kCmdDeselectAll:
            ClearSculptSelection(segment_);
            RedrawAll(0);
            break;
        case kCmdRevertSegment: {
            // Any one of the three flags is enough to go on; with none set there is nothing to
            // throw away and no question is asked.
            if (!(segment_->flags & (SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED)))
                break;
            // Reading the file again throws the changes away: only when the user says so.
            const String question =
                ResString(kMsgRevertSegment) + String(segment_->name.c_str()).BaseName() + ResString(kMsgAbandonChanges);
            if (ShowMessage(question, 3) != 1) break;
            // The selection and the current point are pointers into the present splines, so they
            // are let go before the model is read again. They stay cleared even if the reading
            // fails.
            ClearSculptSelection(segment_);
            if (RevertSegment(segment_)) {
                UpdateSculptTitles();
                RedrawAll(0);
                ForgetEdits();  // the model was read again: nothing before it can come back
            }
            UpdateRevertItem();
            break;
        }
        case kCmdSaveSegment:
        case kCmdSaveSegmentAs:
            // A new segment has no file yet: Save asks for its name first, as Save As does.
            if (id == kCmdSaveSegment && FileExists(String(segment_->name.c_str()))) {
                SaveSegment(segment_);
            } else if (SaveSegmentAs(segment_)) {
                UpdateSculptTitles();
            }
            UpdateRevertItem();
            break;
        case kCmdImportSegment: {
            std::string path, extension = "seg";
            if (!OpenFileDialog(GetFrameWindow(), kMsgImportModelTitle, kMsgImportFilter, &path, &extension, "SEG"))
                break;
            ClearSculptSelection(segment_);
            if (ImportSegment(segment_, path)) {
                // This also clears the edit state's hiding flag. Left set, it would make the next
                // plain Hide show points instead of hiding them.
                ShowAllPoints(segment_);
                // A record of moved points finds them by their place in the model's list, so after
                // an import the same places could belong to other points.
                ForgetEdits();
                RedrawAll(0);
            }
            UpdateRevertItem();
            break;
        }
        case kCmdExportSegment: {
            std::string path, extension;
            if (SaveFileDialog(kMsgExportSculpture, kMsgExportFilter, &path, &extension, "Export", 0))
                ExportSegment(segment_, path);
            break;
        }
        case kCmdNewSculptWindow:
            if (CreateSculptureWindow(segment_) != 0) MessageBoxRes(kMsgCantOpenSegmentWindow, 0);
            break;
        case kCmdTwinView:
            CreateTwinView();
            break;
        case kCmdQuadView:
            CreateQuadView();
            break;
        case kCmdCloseSculptWindow:
            OnClose();  // may delete this window: nothing of it is used afterwards
            // Returning instead of breaking keeps code added after the switch from running on a
            // deleted window.
            return;
        case kCmdToolEdit:
            BackToEditMode();
            break;
        case kCmdToolZoom:
            // The modifiers are read when the command runs, so the same id serves both uses: with
            // the right button or Shift it fits the view at once, otherwise it enters the zoom
            // mode.
            if (GetInputStateWord() & (kInputRight | kInputShift)) {
                ZoomToFit();
                Redraw(0);
                BackToEditMode();
            } else {
                SetWindowsCursor(kKindSculpture, "Zoom");
                SetToolMode(kToolZoom);
            }
            break;
        case kCmdToolTurn:
            SetWindowsCursor(kKindSculpture, "Turn");
            SetToolMode(kToolTurn);
            break;
        case kCmdToolMove:
            SetWindowsCursor(kKindSculpture, "Move");
            SetToolMode(kToolMove);
            break;
        case kCmdToolGroup:
            // ModelSplines gives the address of the list's head, so two things are tested: that
            // there is a list at all, and that it holds a spline.
            if (!segment_->ModelSplines() || !*segment_->ModelSplines()) {
                BackToEditMode();
                break;
            }
            SetWindowsCursor(kKindSculpture, "Group");
            SetToolMode(kToolGroup);
            break;
        case kCmdToolAdd:
            SetWindowsCursor(kKindSculpture, "Add");
            SetToolMode((GetInputStateWord() & (kInputRight | kInputShift)) ? kToolPermanentAdd
                                                                            : kToolTemporaryAdd);
            break;
        case kCmdToolBreak: {
            if (!RecordEdit(kUndoStructure, kMsgUndoBreak)) break;
            // The record is noted before the break is tried, so that a refusal drops exactly this
            // one.
            UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
            // Answers 0 or the id of the message to show. The cut needs a whole segment on either
            // side: in an open spline 1-2-3-4 with point 2 current, stepping forward cuts between
            // 2 and 3, while stepping backward is refused because nothing lies before point 1.
            const int refused = BreakSplineAtCurrent(segment_);
            if (refused) {
                DropEdit(record);
                MessageBoxRes(refused, 0);
            } else {
                ModelEdited();
            }
            BackToEditMode();
            break;
        }
        case kCmdToolPeak:
            PeakSelection();
            BackToEditMode();
            break;
        case kCmdToolSmooth:
            SmoothSelection();
            BackToEditMode();
            break;
        case kCmdToolExtrude:
            if (!SelectionOf(segment_)) {
                MessageBoxRes(kMsgNothingGrouped, 0);
                break;
            }
            if (!RecordEdit(kUndoStructure, kMsgUndoExtrude)) break;
            if (!ExtrudeSelection(segment_)) {
                DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
                MessageBoxRes(kMsgTroubleExtruding, 0);
                break;
            }
            ModelEdited();
            break;
        case kCmdToolHide: {
            // Without a modifier this is a toggle: if points are already hidden, all are shown
            // again and 0 comes back. With the right button or Shift it hides further points
            // instead. With nothing selected to hide around, it answers a message id. No undo
            // record is made.
            const int refused =
                HideUnselected(segment_, (GetInputStateWord() & (kInputRight | kInputShift)) != 0);
            if (refused) {
                MessageBoxRes(refused, 0);
                break;
            }
            RedrawAll(0);
            break;
        }
        case kCmdToolInsert:
            // The order matters: without a current point the right side is not run, and no record
            // is made.
            if (CurrentPointOf(segment_) && RecordEdit(kUndoStructure, kMsgUndoInsert)) {
                UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
                // The new point lies a third of the way along the current point's tangent: at x =
                // 0 with an Out of 3 along x, it goes to x = 1. When stepping forward, a third of
                // In is subtracted instead.
                if (InsertPointOnSpline(segment_)) {
                    ModelEdited();
                } else {
                    DropEdit(record);
                }
            }
            BackToEditMode();
            break;
        case kCmdOpenSegment:
        case kCmdNewSegment:
            RunSculptureFrameCommand(id);
            break;
        // Ids without a case of their own end up here, such as the CMD_SNAPSHOT that Ctrl+H posts.
        default:
            RunFrameCommand(id);
            break;
    }
}

// Most keys only post a command id, so a key and its menu item share the checks and undo handling
// in OnCommand. The grid, view point and arrow keys act here directly and must do their own
// checks.
void SculptureWindow::OnKey(int key) {
    const bool ctrl = (GetInputStateWord() & kInputCtrl) != 0;
    switch (key) {
        case VK_DELETE:
        case VK_BACK:
            PostCommand(kCmdSculptDelete);
            return;
        case VK_ESCAPE:
            PostCommand(kCmdToolEdit);
            return;
        case VK_RETURN:
            // While a point is dragged, Return drops it onto the point under it.
            if (dragging_) {
                AttachDraggedPoint();
            } else {
                PostCommand(kCmdDeselectAll);
            }
            return;
        case 'A':
            // Shift is not looked at here: OnCommand reads it for itself, so Shift+A gives the
            // permanent add mode. Shift+Z and Shift+H get their variants the same way.
            PostCommand(ctrl ? kCmdSelectAll : kCmdToolAdd);
            return;
        case 'G':
            if (!ctrl) PostCommand(kCmdToolGroup);
            return;
        case 'T':
            if (!ctrl) PostCommand(kCmdToolTurn);
            return;
        case 'M':
            if (!ctrl) PostCommand(kCmdToolMove);
            return;
        case '3':
            // Shift+3 shows or hides the grid in every view.
            if (GetInputStateWord() & kInputShift) {
                // Flips the grid's bit alone; the same word also holds the snapping bit 0x02 used
                // by the arrow keys.
                GetSculptureSettings().flags ^= kGridOption;
                RedrawAll(0);
            }
            return;
        case 'E':
            PostCommand(kCmdToolExtrude);
            return;
        case 'Y':
            PostCommand(ctrl ? kCmdSculptRedo : kCmdToolInsert);
            return;
        case 'H':
            PostCommand(ctrl ? CMD_SNAPSHOT : kCmdToolHide);
            return;
        case 'P':
            if (ctrl) PostCommand(kCmdSculptPreferences);
            return;
        case 'K':
            PostCommand(kCmdToolPeak);
            return;
        case 'O':
            if (!ctrl) PostCommand(kCmdToolSmooth);
            return;
        case 'U':
            PostCommand(kCmdSculptUndo);
            return;
        case 'X':
            PostCommand(ctrl ? kCmdSculptCut : kCmdToolBreak);
            return;
        case 'Z':
            PostCommand(ctrl ? kCmdSculptUndo : kCmdToolZoom);
            return;
        case VK_NUMPAD0:
            SetViewPoint(5);
            return;
        case VK_NUMPAD2:
            SetViewPoint(0);
            return;
        case VK_NUMPAD4:
            SetViewPoint(2);
            return;
        case VK_NUMPAD5:
            SetViewPoint(4);
            return;
        case VK_NUMPAD6:
            SetViewPoint(3);
            return;
        case VK_NUMPAD7:
            SetViewPoint(6);
            return;
        case VK_NUMPAD8:
            SetViewPoint(1);
            return;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            // This path does not pass through OnCommand, so the segment is tested here. Leaving
            // early also avoids recording a move of nothing.
            if (!segment_ || !SelectionOf(segment_)) return;
            // One press moves one pixel, or one grid step while snapping.
            const SculptureSettings& s = GetSculptureSettings();
            // Dividing by the scale turns one pixel into model units: at a scale of 4 the step is
            // 0.25. While snapping, a grid spacing of 0 counts as 1, so that the key still moves
            // something.
            const float step =
                (s.flags & 0x02) ? static_cast<float>(std::max<int>(s.gridSpacing, 1)) : 1.0f / view_.scale;
            Vec3 d(key == VK_LEFT    ? -step
                   : key == VK_RIGHT ? step
                                     : 0,
                   key == VK_UP     ? step
                   : key == VK_DOWN ? -step
                                    : 0,
                   0);
            // The offset was built along the view's axes. The inverse view turns it into the
            // model's, so Right moves the points to the right on screen however the view is
            // turned.
            TransformPoint(inverseView_, &d);
            // Has to precede the move, since it keeps the present positions, including those of
            // points attached to the selected ones.
            RecordEdit(kUndoPositions, kMsgUndoMove);
            // Each attach chain moves once even if several of its members are selected: with two
            // of them selected and a step of 1, the chain moves by 1 and not by 2.
            MoveSelectionBy(segment_, d);
            ModelEdited();
            return;
        }
        default:
            return;
    }
}
