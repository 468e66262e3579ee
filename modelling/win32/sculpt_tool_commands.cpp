// The Sculpture window's tool buttons, panel fields and lists: entering the mouse modes,
// the one-shot tools (break, peak, smooth, hide, normals, insert, groups), the axis
// switches and the fields that move, scale, rotate and set the selected points.
#include <string>

#include "character/figure.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/settings_words.h"
#include "foundation/views/frame_plot.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_edit.h"
#include "modelling/sculpt_groups.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"

namespace {

bool RightOrShift() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }

void ShowBox(int id, int kind = 0) { MessageBoxRes(id, kind, GetFrameWindow(), IDS_PROGRAM_TITLE); }

// The three floats of a row of fields; an unreadable field counts as 0.
Vec3 ReadFields(HWND panel, int first) {
    float v[3] = {0, 0, 0};
    // The three field ids must be consecutive, starting at first. A failed read sets its own entry
    // back to 0 and leaves the other two alone.
    for (int k = 0; k < 3; ++k)
        if (!panel || !GetEditBoxValue(panel, first + k, &v[k])) v[k] = 0;
    return Vec3(v[0], v[1], v[2]);
}

float ReadField(int id) {
    float v = 0;
    // Reads from the Info panel alone; with that panel closed the value is 0, just as for
    // unreadable text.
    HWND panel = GetPanelWindow(kInfoPanel);
    if (!panel || !GetEditBoxValue(panel, id, &v)) v = 0;
    return v;
}

void ShowField(int id, float value) {
    if (HWND panel = GetPanelWindow(kInfoPanel)) SetEditBoxValue(panel, id, "%.2f", value);
}

// The button of an axis switch shows its bit.
void ShowSwitch(int id, bool on) {
    if (HWND panel = GetPanelWindow(kInfoPanel)) {
        if (on) {
            CheckDlgButtonOn(panel, id);
        } else {
            CheckDlgButtonOff(panel, id);
        }
    }
}

}  // namespace

// Callers must have a segment, since it is used without a test; the edit state may still be null
// and is tested where it matters. Most tools either enter a mouse mode or do their work once and
// call ExitEditMode to release the button.
void SculptureWindow::ToolButtonCommand(int id) {
    EditState* state = segment_->editState;
    // Read once, before any dialog or message box can run, so the whole command keeps to the
    // variant the user asked for.
    const bool right = RightOrShift();
    // ModelSplines gives the address of the list's head, so both that address and the head itself
    // have to be non-null for there to be a spline.
    const bool hasSplines = segment_->ModelSplines() && *segment_->ModelSplines();
    switch (id) {
        case kCmdToolZoom:
            if (right) {
                ZoomToFit();
                Redraw(0);
                ExitEditMode();
            } else {
                EnterMode(id, "Zoom", kToolZoom);
            }
            return;
        case kCmdToolMove:
            EnterMode(id, "Move", kToolMove);
            return;
        case kCmdToolTurn:
            EnterMode(id, "Turn", kToolTurn);
            return;
        case kCmdToolQuick:
            if (right) {
                DialogBoxRes(GetFrameWindow(), QuickRenderSettingsDlgProc, "DlgQuickRenderSettings");
                // The settings dialog is not a mode, so the tool is left again, unless the Preview
                // tool was already running and should go on.
                if (GetToolMode() != kToolQuick) ExitEditMode();
            } else if (GetInputStateWord() & kInputCtrl) {
                // Ctrl flips a program-wide flag and redraws. No mode is entered, so the button is
                // released by hand.
                QuickRenderFlags ^= kQuickLock;
                Redraw(0);
                if (HWND bar = GetTopBar()) CheckDlgButtonOff(bar, kCmdToolQuick);
            } else {
                EnterMode(id, "Quick", kToolQuick);
            }
            return;
        case kCmdToolEdit: {
            // Out of the Preview tool the view shows the model's lines again.
            const bool previewing = GetToolMode() == kToolQuick;
            EnterMode(id, "WakeUp", kToolEdit);
            SetAbortDragFlag(false);
            FillToolsPanel();
            if (previewing) Redraw(0);
            return;
        }
        case kCmdToolAdd:
            if (right) {
                // Permanent add starts a new spline at its first click.
                if (state) {
                    // The selection and both current pointers are cleared, so the new spline does
                    // not carry on from the point that was current.
                    ClearCpSelection(state);
                    state->currentPoint = nullptr;
                    state->currentPartner = nullptr;
                }
                EnterMode(id, "Add", kToolPermanentAdd);
                pendingFirstClick_ = true;
                RedrawAll(0);
            } else {
                EnterMode(id, "Add", kToolTemporaryAdd);
            }
            return;
        case kCmdToolBreak:
            if (right) {
                // The test for a point comes before the record, so a click without one leaves the
                // undo stack alone.
                if (CurrentPointOf(segment_) && RecordEdit(kUndoStructure, kMsgUndoUnattach)) {
                    UnattachCurrentPoint(segment_);
                    ModelEdited();
                }
            } else if (!CurrentPointOf(segment_)) {
                ShowBox(kMsgNoPointSelected);
            } else if (RecordEdit(kUndoStructure, kMsgUndoBreak)) {
                UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
                // The result is a message id, with 0 for success. On refusal the record taken
                // before the attempt is dropped, and the id is shown as the reason.
                const int refused = BreakSplineAtCurrent(segment_);
                if (refused) {
                    DropEdit(record);
                    ShowBox(refused);
                } else {
                    ModelEdited();
                }
            }
            ExitEditMode();
            return;
        case kCmdToolPeak:
            PeakSelection();
            ExitEditMode();
            RefreshSelectionInfo();
            return;
        case kCmdToolSmooth:
            SmoothSelection();
            ExitEditMode();
            RefreshSelectionInfo();
            return;
        case kCmdToolGroup:
            if (!hasSplines) {
                ExitEditMode();
                return;
            }
            EnterMode(id, "Group", right ? kToolGroupPolygon : kToolGroup);
            // The flag is assigned, not just set, so the plain group tool also clears one left
            // over from an earlier tool.
            pendingFirstClick_ = right;
            return;
        case kCmdToolHide: {
            if (right && GetPanelWindow(kToolsPanel)) CheckDlgButtonOn(GetPanelWindow(kToolsPanel), kCmdToolHide);
            // Here too the result is 0 or the id of the message to show. The panel is filled again
            // in both cases, so its button matches the real state.
            const int refused = HideUnselected(segment_, right);
            if (refused) ShowBox(refused);
            FillToolsPanel();
            RedrawAll(0);
            return;
        }
        case kCmdToolPivot:
            if (right) {
                EnterMode(id, "COG", kToolCog);
            } else {
                EnterMode(id, "Pivot", kToolPivot);
                // The position fields now hold the pivot, and FieldCommand writes them back to the
                // pivot for as long as this tool is active.
                ShowSelection(segment_->Pivot());
            }
            return;
        case kCmdToolNormals:
            ShowPointNormals(right);
            return;
        case kCmdToolExtrude:
            ExtrudeCommand();
            return;
        case kCmdToolColor:
            // Only applying needs a current material; the right-button variant removes colour and
            // works without one.
            if (!right && (!state || !state->currentColor)) {
                ShowBox(kMsgNoMaterialSelected);
            } else if (state && state->selection) {
                // The model counts as modified only when the call reports a change, but the view
                // is redrawn either way.
                if (right ? ClearPatchColor(segment_) : ApplyPatchColor(segment_)) SetModified(1);
                RedrawAll(0);
                RefreshSelectionInfo();
            }
            ExitEditMode();
            return;
        case kCmdToolInsert: {
            if (!CurrentPointOf(segment_) || !RecordEdit(kUndoAddedPoint, kMsgUndoInsert)) {
                ExitEditMode();
                return;
            }
            // The record just pushed: the point it names is the one about to be inserted.
            auto* record = static_cast<SculptUndo*>(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
            if (InsertPointOnSpline(segment_)) {
                // A successful insert leaves the new point as the current one, which is why it can
                // be read from there and stored in the record.
                if (record) record->NoteAddedPoint(segment_, CurrentPointOf(segment_));
                ModelEdited();
                RefreshSelectionInfo();
            } else {
                DropEdit(record);
            }
            ExitEditMode();
            return;
        }
        case kCmdToolScale:
        case kCmdToolRotate:
            TransformModeCommand(id);
            return;
        case kCmdPrevAttached:
        case kCmdNextAttached:
            if (!CurrentPointOf(segment_)) {
                ShowBox(kMsgNoPointSelected);
                return;
            }
            // Both directions change which attached spline is current, so the view and the
            // selection fields are refreshed. The tool mode is left alone.
            if (id == kCmdNextAttached) {
                SelectNextAttachedSpline(segment_);
            } else {
                SelectPrevAttachedSpline(segment_);
            }
            RedrawAll(0);
            RefreshSelectionInfo();
            return;
        case kCmdToolAlpha:
        case kCmdToolGamma:
        case kCmdToolMagnitude:
            BiasCommand(id);
            return;
        case kCmdAddGroup: {
            std::string name;
            // A result of 0 means the group was made, and the name then holds what it was called.
            if (AddGroup(segment_, &name) == 0) {
                FillTopBar();
                // The list is filled first, because the new name has to be in it before it can be
                // selected.
                if (HWND bar = GetTopBar()) ComboBoxSelectString(bar, kSculptGroupList, name);
                if (state) state->groupName = name;
            }
            return;
        }
        case kCmdRemoveGroup:
            if (state && !state->groupName.empty()) {
                RemoveGroup(segment_, state->groupName);
                // The remembered name is cleared with the group, so a second click finds nothing
                // to remove.
                state->groupName.clear();
                FillTopBar();
            }
            return;
        case kCmdToolLathe:
            LatheCommand();
            return;
        case kCmdToolText:
            TextCommand();
            return;
        case kCmdToolGlue:
            GlueModeCommand();
            return;
        case kCmdToolSizeDecal:
            SizeDecalCommand();
            return;
        default:
            break;
    }
    // The axis switches: each flips its bit of the program-wide axis word.
    const struct {
        int first;
        int bit;
    } switches[] = {{kCmdLockMoveX, 0}, {kCmdLockScaleX, 3}, {kCmdLockRotateX, 6}};
    for (const auto& group : switches) {
        // Each switch group covers three consecutive ids, for X, Y and Z.
        if (id < group.first || id > group.first + 2) continue;
        // For the second scale switch the bit is 3 + 1 = 4, so the mask is 16. Move takes bits 0
        // to 2, scale 3 to 5 and rotate 6 to 8.
        const std::uint32_t bit = 1u << (group.bit + id - group.first);
        g_axisLocks ^= bit;
        ShowSwitch(id, (g_axisLocks & bit) != 0);
        return;
    }
}

void SculptureWindow::TransformModeCommand(int id) {
    const bool scale = id == kCmdToolScale;
    const std::uint32_t bits = scale ? (kAxisScaleX | kAxisScaleY | kAxisScaleZ)
                                     : (kAxisRotateX | kAxisRotateY | kAxisRotateZ);
    // The button and cursor change first while the mode stays as it was; the real mode is set only
    // once an axis is known to be free.
    EnterMode(id, scale ? "Scale" : "Rotate", GetToolMode());
    // A set bit lets its axis change, despite the word's name. With all three bits of this tool
    // clear, a drag could do nothing, so the mode is refused.
    if (!(g_axisLocks & bits)) {
        ShowBox(kMsgNoAxisEnabled);
        ExitEditMode();
        return;
    }
    EnterMode(id, scale ? "Scale" : "Rotate", scale ? kToolScale : kToolRotate);
}

void SculptureWindow::BiasCommand(int id) {
    // The setting's number is also the tool mode passed to EnterMode below.
    const int which = id == kCmdToolAlpha ? kSettingAlpha : id == kCmdToolGamma ? kSettingGamma : kSettingMagnitude;
    if (!RightOrShift()) {
        EnterMode(id, "Bias", which);
        return;
    }
    // Right: the setting goes back to its default on the selected points.
    SelectionNode* selection = SelectionOf(segment_);
    if (!selection) return;
    // The record must come before the resets, or Undo would store the values already put back to
    // default.
    RecordEdit(kUndoPositions, kMsgUndoBias);
    if (which == kSettingAlpha) ResetSelectedAlpha(selection);
    if (which == kSettingGamma) ResetSelectedGamma(selection);
    if (which == kSettingMagnitude) ResetSelectedMagnitude(selection);
    // The resets change the points only, so the model's splines and the working ones are both
    // updated before the redraw.
    UpdateSplines(*segment_->ModelSplines());
    UpdateSplines(segment_->workingSplines);
    RedrawAll(0);
    RefreshSelectionInfo();
    SetModified(1);
}

void SculptureWindow::ExtrudeCommand() {
    EditState* state = segment_->editState;
    // With EDIT_CURRENT_SELECTED set, the selection is just the current point and not a group, so
    // there is no cross-section to extrude.
    if (!state || !state->selection || (state->flags & EDIT_CURRENT_SELECTED)) {
        ShowBox(kMsgNothingGrouped);
        ExitEditMode();
        return;
    }
    if (!RightOrShift()) {
        EnterMode(kCmdToolExtrude, "Extrude", kToolExtrude);
        return;
    }
    // The cross-section is drawn in the top view; the path is picked there.
    if (ViewNumber() != 4) {
        ShowBox(kMsgWorkFromTopView);
        ExitEditMode();
        return;
    }
    ShowBox(kMsgSelectPathSpline);
    EnterMode(kCmdToolExtrude, "Extrude", kToolExtrudeAlong);
}

// Widens the selection for a moment to everything connected, gathers the normals and flips them if
// asked, then puts the selection back to the current point before drawing.
void SculptureWindow::ShowPointNormals(bool flip) {
    EditState* state = segment_->editState;
    if (!state || !state->currentPoint) {
        ShowBox(kMsgNoPointSelected);
        return;
    }
    // Both pointers are kept aside, because the selection is cleared and rebuilt twice below and
    // has to end on the same point.
    ControlPoint* current = state->currentPoint;
    ControlPoint* partner = state->currentPartner;
    // The current point and everything connected to it.
    ClearSelection(&state->selection);
    state->flags &= ~EDIT_CURRENT_SELECTED;
    AddToSelection(&state->selection, current, partner);
    ExtendSelectionToSplines(segment_);
    // The flip runs while the selection is wide, so it turns the normals of all the connected
    // splines and not just those at the current point.
    if (flip && RecordEdit(kUndoPositions, kMsgUndoFlipNormals)) {
        ToggleNormalFlag(segment_);
        SetModified(1);
    }
    // The lines are collected before the selection shrinks again, and so reflect a flip made just
    // above. They are drawn only after Redraw, which would otherwise wipe them out.
    const std::vector<NormalLine> lines = SelectedPointNormals(segment_);
    ClearSelection(&state->selection);
    AddToSelection(&state->selection, current, partner);
    state->currentPoint = current;
    state->currentPartner = partner;
    state->flags |= EDIT_CURRENT_SELECTED;
    Redraw(0);
    // The normals are drawn over the view until it is drawn again.
    // Each a disc at the corner and a line as long on the screen as the normal in the view.
    for (const NormalLine& l : lines) DrawDirectionMarker(&frame_, view_, viewTransform_, l.from, (l.to - l.from) * view_.scale);
    // The markers were drawn into the frame buffer and show only once it is copied to the window.
    if (dc_) frame_.BlitFrameBuffer(dc_);
}

// Handles an edited field by its id: point number, position, one of the bias settings, or a scale
// or rotate step. An id that matches none of the first three is taken for scale or rotate, so
// callers must send only fields of these kinds.
void SculptureWindow::FieldCommand(int id) {
    if (!segment_->ModelSplines()) return;
    EditState* state = segment_->editState;
    if (id == kSculptPointNumber) {
        if (!*segment_->ModelSplines()) return;
        long typed = 0;
        HWND panel = GetPanelWindow(kInfoPanel);
        if (!panel || !GetEditBoxValue(panel, id, &typed)) typed = 0;
        // The point that was found may differ from the number typed, so the returned number is the
        // one shown.
        const long shown = SelectCpByNumber(segment_, typed);
        RedrawAll(0);
        RefreshSelectionInfo();
        ShowCurrentPosition();
        // The number shows negated while the point steps backwards.
        ShowControlPointNumber(shown);
        return;
    }
    if (id >= kSculptPositionX && id <= kSculptPositionX + 2) {
        const Vec3 typed = ReadFields(GetPanelWindow(kInfoPanel), kSculptPositionX);
        const float shown[3] = {typed.x, typed.y, typed.z};
        // The values are written back as they were read, so text that could not be read turns into
        // 0 before it is applied.
        ShowSelection(shown);
        if (GetToolMode() == kToolPivot) {
            if (float* pivot = segment_->Pivot()) {
                // The old pivot has to be recorded before the next line overwrites it.
                RecordEdit(kUndoPivot, kMsgUndoPosition);
                pivot[0] = typed.x, pivot[1] = typed.y, pivot[2] = typed.z;
            }
        } else if (CurrentPointOf(segment_)) {
            RecordEdit(kUndoPositions, kMsgUndoPosition);
            MoveCurrentPointTo(segment_, typed);
        }
        SetModified(1);
        RedrawAll(0);
        return;
    }
    if (id >= kSculptAlphaField && id <= kSculptMagnitudeField) {
        if (!*segment_->ModelSplines()) return;
        const int which = id == kSculptAlphaField ? kSettingAlpha : id == kSculptGammaField ? kSettingGamma : kSettingMagnitude;
        // The field and the model hold the setting in different forms; SettingFromField converts,
        // and ShowSetting puts the converted value back into the panel.
        const float value = SettingFromField(which, ReadField(id));
        ShowSetting(which, value);
        // Without a selection the field is still tidied above, but no record is made and the model
        // stays as it was.
        if (!state || !state->selection) return;
        RecordEdit(kUndoPositions, kMsgUndoBias);
        SetSelectedSetting(segment_, which, value);
        SetModified(1);
        RedrawAll(0);
        return;
    }
    const bool scale = id >= kSculptScaleX && id <= kSculptScaleX + 2;
    // The three ids of a row are consecutive, so the difference is 0 for X, 1 for Y and 2 for Z.
    const int axis = id - (scale ? kSculptScaleX : kSculptRotateX);
    // Read before the field is reset just below, or the value typed would be lost. After 50 is
    // typed for a scale, the field shows 100 again, and typing 50 once more scales a second time.
    const float typed = ReadField(id);
    // The field goes back to "no change" at once: each value typed is one step.
    ShowField(id, scale ? 100.0f : 0.0f);
    if (!state || !state->selection) return;
    RecordEdit(kUndoPositions, scale ? kMsgUndoScale : kMsgUndoRotate);
    const ViewAxes axes = CurrentViewAxes();
    // Ctrl makes the step follow the axes of the current view; otherwise a null pointer is passed.
    // The axes live on this stack frame and serve only for the calls below.
    const ViewAxes* view = (GetInputStateWord() & kInputCtrl) ? &axes : nullptr;
    if (scale) {
        ScaleSelectionBy(segment_, ScaleFieldFactors(axis, typed), view);
    } else {
        RotateSelectionBy(segment_, RotateFieldAngles(axis, typed), g_axisLocks, view);
    }
    SetModified(1);
    RedrawAll(0);
}

void SculptureWindow::ListCommand(int id) {
    HWND bar = GetTopBar();
    // The keyboard focus goes back to the frame, so later keys are not taken by the list.
    SetFocus(GetFrameWindow());
    EditState* state = segment_->editState;
    switch (id) {
        case kSculptViewList:
            if (bar) SetViewPoint(ComboBoxGetCurSel(bar, id));
            return;
        case kSculptGroupList: {
            std::string name;
            if (!bar || !state || !ComboBoxGetSelectedText(bar, id, &name)) return;
            // The selection is now a group and no longer just the current point. ExtrudeCommand
            // refuses to work while this flag is set.
            state->flags &= ~EDIT_CURRENT_SELECTED;
            Vec3 vector;
            SelectGroupCps(segment_, name, &vector);
            state->groupName = name;
            RedrawAll(0);
            return;
        }
        case kSculptDecalList: {
            if (!bar || !state) return;
            int index = ComboBoxGetCurSel(bar, id);
            // The list's order must match the surface map's chain: entry 2 is reached by following
            // next twice. Running off the end gives null, and the choice is ignored.
            Decal* d = segment_->surfaceMap;
            while (d && index-- > 0) d = d->next;
            // Picking the same decal again keeps its sprite, its nudge and any mode in progress.
            if (!d || d == state->currentDecal) return;
            state->currentDecal = d;
            // The sprite and mask of the other decal go; a decal mode starts again on this one.
            ReleaseDecalSprite();
            const int mode = GetToolMode();
            if (mode == kToolSizeDecal || mode == kToolGlue) {
                // The mode goes back to edit first, because GlueModeCommand would otherwise take
                // glue mode as already prepared and skip loading the new sprite and mask.
                SetToolMode(kToolEdit);
                if (mode == kToolSizeDecal) {
                    SizeDecalCommand();
                } else {
                    GlueModeCommand();
                }
            }
            return;
        }
        case kSculptMaterialList:
            // The list position is passed on as the material's index, and only when the segment
            // has a colour map.
            if (bar && state && segment_->colorMap) SetCurrentPatchColor(segment_, ComboBoxGetCurSel(bar, id));
            return;
        case kSculptSegmentList: {
            HWND info = GetPanelWindow(kInfoPanel);
            if (!info || !segment_->owner) return;
            // A segment that cannot be shown leaves the list on the one that is.
            if (!SwitchToSegment(FindSegmentByIndex(segment_->owner, ComboBoxGetCurSel(info, id)))) FillInfoPanel();
            return;
        }
        default:
            return;
    }
}
