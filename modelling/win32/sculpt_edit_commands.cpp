// The Sculpture window's menu commands on the model: Cut, Copy, Delete, Flip, Snap
// Selected, the selection commands, Clear, Revert, Save, Import and Export.
#include <string>

#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "model/segment/clipboard.h"
#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "model/segment/segment_commands.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"

int SculptureWindow::CopySelection() {
    EditState* state = segment_->editState;
    // The current point alone is no run of points to copy.
    if (!state || !state->selection || (state->flags & EDIT_CURRENT_SELECTED)) {
        MessageBoxRes(kMsgNothingGrouped, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        return kMsgNothingGrouped;
    }
    if (!CopySelectionToClipboard(segment_)) {
        MessageBoxRes(kMsgTroubleCopying, 7, GetFrameWindow(), IDS_PROGRAM_TITLE);
        return kMsgTroubleCopying;
    }
    // Points that make no run of two (lone or isolated ones) were not copied.
    if (!SplineClipboard()) {
        MessageBoxRes(kMsgNothingGrouped, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        return kMsgNothingGrouped;
    }
    return 0;
}

void SculptureWindow::CutSelection() {
    // Cut deletes only what reached the paste buffer: a copy that failed loses nothing.
    if (CopySelection() != 0) return;
    DeleteSelection();
}

void SculptureWindow::DeleteSelection() {
    if (!SelectionOf(segment_)) {
        MessageBoxRes(kMsgNoPointSelected, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        return;
    }
    if (!ConfirmSkinRemoval(segment_)) return;
    if (!RecordEdit(kUndoStructure, kMsgUndoDelete)) return;
    DeleteSelectedPoints(segment_);
    SetModified(1);
    RedrawAll(0);
    RefreshSelectionInfo();
}

void SculptureWindow::FlipSelection(int axis) {
    if (!SelectionOf(segment_)) {
        MessageBoxRes(kMsgNothingGrouped, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        return;
    }
    if (!RecordEdit(kUndoPositions, kMsgUndoFlip)) return;
    FlipSelected(segment_, axis);
    SetModified(1);
    RedrawAll(0);
}

void SculptureWindow::RunSelectionCommand(int id) {
    if (id == kCmdSnapSelected) {
        if (!SelectionOf(segment_)) {
            MessageBoxRes(kMsgNothingGrouped, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            return;
        }
        RecordEdit(kUndoPositions, kMsgUndoSnap);
        SnapSelectionToGrid(segment_, GetSculptureSettings().gridSpacing);
        SetModified(1);
        RedrawAll(0);
        ShowCurrentPosition();
        return;
    }
    ExitEditMode();
    if (!EnsureEditState(segment_)) return;
    EditState* state = segment_->editState;
    switch (id) {
        case kCmdComplementPoint:
            ComplementPoint(state);
            break;
        case kCmdComplementSpline:
            if (!state->currentPoint) {
                MessageBoxRes(kMsgNoPointSelected, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
                break;
            }
            ClearCpSelection(state);
            ComplementSplineSelection(*segment_->ModelSplines(), segment_->workingSplines, state->currentPoint, state);
            break;
        case kCmdGroupConnected:
            GroupConnected(segment_);
            break;
        case kCmdComplementAll:
            ComplementAllSelection(segment_);
            break;
        case kCmdDeselectAll:
            DeselectAll(state);
            break;
        case kCmdSelectAll:
            SelectAll(segment_);
            break;
        default:
            break;
    }
    // A selection made by hand is no longer the chosen group.
    if (HWND bar = GetTopBar()) ComboBoxSetCurSel(bar, kSculptGroupList, -1);
    RedrawAll(0);
}

void SculptureWindow::ClearCommand(int id) {
    ExitEditMode();
    switch (id) {
        case kCmdClearSegment:
            // A changed segment is offered for saving first; Cancel keeps everything. (Saved
            // under a new name, the captions follow.)
            if (!ConfirmSegmentChanged(segment_)) return;
            UpdateSculptTitles();
            FreeSegmentDecals(segment_);
            ClearSegmentModel(segment_);
            ForgetEdits();  // the model is gone as a whole: no edit before it comes back
            SetModified(1);
            RedrawAll(0);
            RefreshPanels();
            return;
        case kCmdClearSurfaceMap:
            ClearSurfaceMap(segment_);
            FillTopBar();
            RedrawAll(0);
            return;
        case kCmdClearPatchColors:
            ClearPatchColors(segment_);
            SetModified(1);
            FillTopBar();
            RedrawAll(0);
            return;
        default:
            return;
    }
}

void SculptureWindow::RevertCommand() {
    if (!(segment_->flags & (SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED))) return;
    if (!ConfirmSkinRemoval(segment_)) return;
    // Reading the file again throws the changes away: only when the user says so.
    const String question =
        ResString(kMsgRevertSegment) + String(segment_->name.c_str()).BaseName() + ResString(kMsgAbandonChanges);
    if (ShowMessage(question, 3) == 1) {
        ClearSculptSelection(segment_);
        if (RevertSegment(segment_)) {
            UpdateSculptTitles();
            ShowAllPoints(segment_);
            RedrawAll(0);
            RefreshSelectionInfo();
            if (HWND tools = GetPanelWindow(kToolsPanel)) CheckDlgButtonOff(tools, kCmdToolHide);
        }
    }
    // The model in memory may be another one now: nothing before it can come back.
    ForgetEdits();
    UpdateRevertItem();
}

void SculptureWindow::DocumentCommand(int id) {
    switch (id) {
        case kCmdSaveSegment:
        case kCmdSaveSegmentAs:
            // A new segment has no file yet, and a file named with a companion's extension
            // ("part.grp") is that companion's name too: Save asks for a name first, as Save
            // As does.
            if (id == kCmdSaveSegment && FileExists(String(segment_->name.c_str())) && !SaveNeedsNewName(segment_)) {
                SaveSegment(segment_);
            } else if (SaveSegmentAs(segment_)) {
                UpdateSculptTitles();
            }
            UpdateRevertItem();
            return;
        case kCmdImportSegment: {
            std::string path, extension = "seg";
            if (!OpenFileDialog(GetFrameWindow(), kMsgImportModelTitle, kMsgImportFilter, &path, &extension, "SEG"))
                return;
            ClearSculptSelection(segment_);
            if (ImportSegment(segment_, path)) {
                ShowAllPoints(segment_);
                if (HWND tools = GetPanelWindow(kToolsPanel)) CheckDlgButtonOff(tools, kCmdToolHide);
                ForgetEdits();
                RedrawAll(0);
                RefreshSelectionInfo();
            }
            UpdateRevertItem();
            return;
        }
        case kCmdExportSegment: {
            std::string path, extension;
            if (SaveFileDialog(kMsgExportSculpture, kMsgExportFilter, &path, &extension, "Export", 0))
                ExportSegment(segment_, path);
            return;
        }
        default:
            return;
    }
}

void SculptureWindow::ExportSelectedCommand() {
    std::string folder = segment_->name;
    const std::size_t cut = LastSeparatorIndex(folder, true);
    folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut);
    SaveSelectedSegment(segment_, folder);
}
