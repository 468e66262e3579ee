// The Muscle window: creation, caption, the edit drag of the selected points, keys, the
// command table, undo, and its registration as an action window kind.
#include "editors/win32/muscle_window.h"

#include <cmath>
#include <new>

#include "character/figure.h"
#include "editors/motion_files.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/util/messages.h"
#include "foundation/frame/settings_words.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/program_settings.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "model/channel/channel_set.h"
#include "model/segment/point_editing.h"
#include "modelling/sculpt_edit.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_edit.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

// Must stay equal to the constant of the same name in muscle_tools.cpp, which passes it to
// SaveUndoState.
constexpr int kUndoSettings = 8;
constexpr int kMsgLowMemory = 3;  // a key that could not be made

}  // namespace

// --- Creation --------------------------------------------------------------------------------

MuscleWindow::MuscleWindow() {
    // Loaded when the first Muscle window is made and then shared by all of them.
    static const HACCEL keys = LoadAcceleratorsA(GetInstance(), "MuscleAccel");
    SetUpKind(kKindMuscle, "MenuMuscle", kActionModelMuscle, keys);
}

MuscleWindow::~MuscleWindow() = default;

int NewMuscleWindow(Figure* figure, Segment* segment, Action* action) {
    return OpenActionModelWindow(NewActionModelWindow<MuscleWindow>(), figure, segment, action);
}

void InstallMuscleWindows() {
    RegisterActionModelKind(kKindMuscle, NewActionModelWindow<MuscleWindow>);
}

void MuscleWindow::GetToolHint(std::string* hint) {
    const int mode = GetToolMode();
    // Both forms of Group take their hint from here; for every other mode the base class chooses
    // it.
    if (mode == kToolGroup || mode == kToolGroupPolygon) {
        *hint = ResString(406).Text();
        return;
    }
    ActionModelWindow::GetToolHint(hint);
}

// How far the current posed point stands from its model point: with the model at x 2 and the posed
// point at x 5, x is 3. It falls back on the first selected node as CurrentPair does, and gives
// zero if there is still no full pair.
Vec3 MuscleWindow::CurrentOffset() const {
    const EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return Vec3(0, 0, 0);
    const ControlPoint* base = state->currentPoint;
    const ControlPoint* posed = state->currentPartner;
    if ((!base || !posed) && state->selection) {
        base = state->selection->point;
        posed = state->selection->partner;
    }
    if (!base || !posed) return Vec3(0, 0, 0);
    return posed->Position() - base->Position();
}

// --- Undo ------------------------------------------------------------------------------------------

int MuscleWindow::SaveUndoState(int kind) {
    // There is a single level of undo, and its values are stored in the selection nodes
    // themselves. A new save overwrites the last one, and a point that has left the selection
    // cannot be put back. So save after the selection is settled and before the points change.
    undoKind_ = kind;
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return 1;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        if (!n->partner) continue;
        if (kind == kUndoPositions) n->savedPosition = n->partner->Position();
        if (kind == kUndoSettings) {
            const ControlPoint* p = n->partner;
            // Both sides are kept, although an edit keys one channel, so the undo need not know
            // which side was worked on.
            n->savedIn[0] = p->alphaIn, n->savedIn[1] = p->gammaIn, n->savedIn[2] = p->magnitudeIn;
            n->savedOut[0] = p->alphaOut, n->savedOut[1] = p->gammaOut, n->savedOut[2] = p->magnitudeOut;
        }
    }
    UpdateMenuItems();
    return 1;
}

void MuscleWindow::RestoreUndoState() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state || !undoKind_) return;
    SegmentMotion* motion = Motion();
    if (undoKind_ == kUndoPositions) {
        for (SelectionNode* n = state->selection; n; n = n->next) {
            if (!n->partner) continue;
            // Every point attached at this place goes back together, or the splines would come
            // apart there. The chain may end in null or lead round to its head, so the loop stops
            // on either, and the count bounds it if the chain does neither.
            ControlPoint* head = AttachChainHead(n->partner);
            int guard = 0;
            for (ControlPoint* a = head; a && guard < 100000; a = a->attachNext, ++guard) {
                a->SetPosition(n->savedPosition);
                if (a->attachNext == head) break;
            }
        }
        // All three axes are keyed, whatever the axis switches say now, because the saved position
        // is a whole one and the switches may have changed since the edit.
        KeySelectedTranslations(motion, state->selection, kAxisMoveX | kAxisMoveY | kAxisMoveZ, Frame(),
                                GetActionRecord());
    } else if (undoKind_ == kUndoSettings) {
        for (SelectionNode* n = state->selection; n; n = n->next) {
            if (!n->partner || !n->point) continue;
            const MuscleEntry* e = FindMuscleEntry(motion, std::int32_t(n->point->number));
            // The nodes hold absolute settings, but the channels hold changes from the model:
            // differences for alpha and gamma, ratios for magnitude. A saved alpha of 30 over a
            // model alpha of 10 is keyed as 20, and a saved magnitude of 3 over 2 as 1.5. A model
            // magnitude of 0 gives 1, to avoid dividing by it. The order must match the bias
            // channel numbers, since the loop below uses the channel as the index.
            const float values[6] = {n->savedIn[0] - n->point->alphaIn,  n->savedIn[1] - n->point->gammaIn,
                                     n->point->magnitudeIn != 0 ? n->savedIn[2] / n->point->magnitudeIn : 1,
                                     n->savedOut[0] - n->point->alphaOut, n->savedOut[1] - n->point->gammaOut,
                                     n->point->magnitudeOut != 0 ? n->savedOut[2] / n->point->magnitudeOut : 1};
            // Only the channels that already have keys are keyed back.
            for (short c = 0; c < kBiasChannelCount; ++c) {
                if (!e || !e->bias || !e->bias->channels || !e->bias->channels[c].first) continue;
                // KeySelectedBias gives one value to a whole list, but here each point has its
                // own. A copy of the node cut off from the rest limits the call to this point.
                SelectionNode one = *n;
                one.next = nullptr;
                KeySelectedBias(motion, &one, c, values[c], Frame(), GetActionRecord());
            }
        }
    }
    // The undo is used up, so CanUndo is false until the next save. It is cleared before
    // UpdateMenuItems so that the menu is updated from the new state.
    undoKind_ = 0;
    MarkDirty();
    SetModified(1);
    RefreshSelectionInfo();
    RedrawActionWindows();
    UpdateMenuItems();
}

// --- Mouse -----------------------------------------------------------------------------------------

void MuscleWindow::OnMouseDown() {
    if (!MouseDownStarts()) return;
    // A plain Group press empties the selection before anything else handles it, so what is
    // grouped next replaces it. With Shift or the right button the old selection is kept.
    if (GetToolMode() == kToolGroup && !RightForm() && segment_->editState) {
        DeselectAll(segment_->editState);
        ResetGroupList();
    }
    // If the view tools or the preview take the press, the editing tools do not see it.
    if (ViewToolDown() || PreviewToolDown()) return;
    switch (GetToolMode()) {
        case kToolEdit: EditDown(); return;
        case kToolAlpha:
        case kToolGamma:
        case kToolMagnitude: BiasDown(); return;
        case kToolRotate:
        case kToolScale: TransformDown(); return;
        default: return;
    }
}

void MuscleWindow::ToolMove() {
    switch (GetToolMode()) {
        case kToolEdit:
            // Only a plain edit drag moves points; the right form of the press was a selection
            // change and set no drag going.
            if (dragging_ && !RightForm()) EditMove();
            return;
        case kToolAlpha:
        case kToolGamma:
        case kToolMagnitude: BiasMove(); return;
        case kToolRotate:
        case kToolScale: TransformMove(); return;
        default: return;
    }
}

// Ends all three kinds of drag without looking at the tool mode, so a drag is closed even if the
// tool was changed while the button was down. Each call returns at once unless its own drag flag
// is set.
void MuscleWindow::ToolUp() {
    EditUp();
    BiasUp();
    TransformUp();
}

void MuscleWindow::EditDown() {
    EditState* state = segment_->editState;
    if (!state || !segment_->workingSplines) return;
    const NearestPoint nearest = PosedPointAtMouse();
    if (!nearest.point || !nearest.partner) {
        RedrawAll(0);
        return;
    }
    // The names cross over here: the point found under the mouse is the posed one, and its partner
    // is the model's point, which is what currentPoint holds.
    state->currentPoint = nearest.partner;
    state->currentPartner = nearest.point;
    // A click on a point not selected makes its place the selection; Shift or the right
    // button adds it to the selection or takes it away.
    if (RightForm()) {
        ToggleAttachedPoints(segment_);
        RefreshSelectionInfo();
        RedrawAll(0);
        return;
    }
    // Pressing a point that is already selected leaves the selection alone, so that several points
    // can be dragged together.
    if (!IsSelected(nearest.partner)) {
        ClearCpSelection(state);
        // Set again so that the pair is right for the toggle, whatever clearing the selection did
        // to it.
        state->currentPoint = nearest.partner;
        state->currentPartner = nearest.point;
        ToggleAttachedPoints(segment_);
    }
    RefreshSelectionInfo();
    RedrawAll(0);
    // Taken after the selection has changed, since the saved positions live in its nodes.
    SaveUndoState(kUndoPositions);
    Vec3 p = nearest.point->Position();
    TransformPoint(viewTransform_, &p);
    // The mouse is mapped into the view at the depth of the pressed point throughout the drag, so
    // the point keeps up with the pointer.
    dragDepth_ = p.z;
    float x = 0, y = 0;
    MouseToView(&x, &y, dragDepth_);
    dragViewX_ = x;
    dragViewY_ = y;
    dragging_ = true;
    // Lets EditUp tell a click from a drag: a click that only selects writes no keys.
    dragMoved_ = false;
    posing_ = true;
}

void MuscleWindow::EditMove() {
    float x = 0, y = 0;
    MouseToView(&x, &y, dragDepth_);
    const float dx = x - dragViewX_, dy = y - dragViewY_;
    if (dx == 0 && dy == 0) return;
    // The last position moves on even when the axis switches cancel the step below. Motion along a
    // switched-off axis is dropped and does not build up into a jump later.
    dragViewX_ = x;
    dragViewY_ = y;
    Vec3 step;
    // With Ctrl the mouse step is used directly as X and Z. Without it the step lies in the plane
    // of the view and is turned back through the inverse view.
    if (CtrlHeld()) {
        step = Vec3(dx, 0, dy);  // vertical motion moves along the depth
    } else {
        step = Vec3(dx, dy, 0);
        TransformPoint(InverseView(), &step);
    }
    // The switches are applied after the step has left the view's axes, so they hold for the same
    // axes as the offset boxes.
    if (!(g_axisLocks & kAxisMoveX)) step.x = 0;
    if (!(g_axisLocks & kAxisMoveY)) step.y = 0;
    if (!(g_axisLocks & kAxisMoveZ)) step.z = 0;
    if (step.x == 0 && step.y == 0 && step.z == 0) return;
    MoveSelectionBy(step);
    dragMoved_ = true;
    RedrawAll(0);
    const Vec3 offset = CurrentOffset();
    const float shown[3] = {offset.x, offset.y, offset.z};
    ShowSelection(shown);
}

void MuscleWindow::EditUp() {
    if (!dragging_) return;
    dragging_ = false;
    posing_ = false;
    // The undo state was saved on the press, but without a move there is nothing to key.
    if (!dragMoved_) return;
    KeyAndShow();
}

// Works in two passes: the selected points move first, then the unselected points attached to them
// are brought to the same place. A zero step does only the second part, which FieldCommand uses
// after placing the points itself.
void MuscleWindow::MoveSelectionBy(const Vec3& step) {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        if (!n->partner) continue;
        n->partner->SetPosition(n->partner->Position() + step);
    }
    // Every point of a moved place takes the place's new position.
    for (SelectionNode* n = state->selection; n; n = n->next) {
        if (!n->partner) continue;
        const Vec3 p = n->partner->Position();
        ControlPoint* head = AttachChainHead(n->partner);
        int guard = 0;
        for (ControlPoint* a = head; a && guard < 100000; a = a->attachNext, ++guard) {
            // Selected points in the chain have already moved in the first pass, so only the
            // others are set.
            if (!IsSelected(a)) a->SetPosition(p);
            if (a->attachNext == head) break;
        }
    }
    UpdateSelectedPoints(state->selection);
}

// The common end of the edit drag, the transforms and the typed offsets: the posed points already
// stand where they should, and this writes them as translate keys at the current frame and then
// updates the windows.
void MuscleWindow::KeyAndShow() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return;
    // The axis switches go along with the keys. A failure is reported, but the window is still
    // marked as modified and redrawn, since some points may already have been keyed.
    if (!KeySelectedTranslations(Motion(), state->selection, g_axisLocks, Frame(), GetActionRecord()))
        MessageBoxRes(kMsgLowMemory, 7);
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}

// --- Commands --------------------------------------------------------------------------------------

bool MuscleWindow::TypedBoxCommand(int id, DlgMessage* message) {
    // True means that the box belongs to this window, even when the notice calls for no action;
    // false leaves the id to the caller.
    if (id == IDC_MUS_GROUP_LIST) {
        if (message->NotifyCode() == CBN_SELCHANGE) GroupListCommand();
        return true;
    }
    // The range tests here and below need the ids of each X, Y, Z row, and those from alpha to
    // magnitude, to be consecutive.
    if (id >= IDC_MUS_POSITION_X && id <= IDC_MUS_POSITION_Z) {
        if (message->IsEditValueChanged()) FieldCommand();
        return true;
    }
    if (id == IDC_MUS_POINT_NUMBER || (id >= IDC_MUS_ALPHA && id <= IDC_MUS_MAGNITUDE) ||
        (id >= IDC_MUS_SCALE_X && id <= IDC_MUS_SCALE_Z) || (id >= IDC_MUS_ROTATE_X && id <= IDC_MUS_ROTATE_Z)) {
        // Other notices from these boxes are swallowed, so that nothing is applied or added to the
        // undo before a value has changed.
        if (!message->IsEditValueChanged()) return true;
        if (id == IDC_MUS_POINT_NUMBER) {
            TypedPointNumber();
        } else if (id >= IDC_MUS_ALPHA && id <= IDC_MUS_MAGNITUDE) {
            TypedSetting(id);
        } else {
            // Only scale and rotation ids get this far, and the test tells them apart only while
            // the rotation ids are numbered above the scale ids.
            ApplyTypedTransform(id >= IDC_MUS_ROTATE_X);
        }
        return true;
    }
    return false;
}

void MuscleWindow::RunCommand(int id) {
    EditState* state = segment_ ? segment_->editState : nullptr;
    switch (id) {
        case CMD_MUS_UNDO: RestoreUndoState(); return;
        case CMD_MUS_GROUP_CONNECTED:
        case CMD_MUS_COMPLEMENT_POINT:
        case CMD_MUS_COMPLEMENT_SPLINE:
        case CMD_MUS_COMPLEMENT_ALL:
        case IDC_MUS_PREV_SPLINE:
        case IDC_MUS_NEXT_SPLINE:
            SelectionCommand(id);
            return;
        case IDC_MUS_HIDE: {
            // The right button hides more around the selection; a plain press shows all again
            // while points are hidden.
            const int refused = segment_ ? HideUnselected(segment_, RightForm()) : 0;
            if (refused) MessageBoxRes(refused, 0);
            // The Hide button shows whether points are hidden, so the panel is filled again after
            // the change, and also after a refusal.
            FillToolsPanel();
            RedrawAll(0);
            RefreshSelectionInfo();
            return;
        }
        case CMD_MUS_DESELECT_ALL:
            if (state) DeselectAll(state);
            // The selection no longer comes from a named group, so the group list is reset along
            // with it.
            ResetGroupList();
            RedrawAll(0);
            RefreshSelectionInfo();
            return;
        case CMD_MUS_SELECT_ALL:
            if (segment_) SelectAll(segment_);
            ResetGroupList();
            RedrawAll(0);
            RefreshSelectionInfo();
            return;
        case CMD_MUS_DELETE: DeleteKeysCommand(); return;
        case CMD_MUS_CUT: CopyCommand(true); return;
        case CMD_MUS_COPY: CopyCommand(false); return;
        case CMD_MUS_PASTE: PasteCommand(); return;
        case CMD_MUS_CLEAR_MUSCLE: ClearMuscleCommand(); return;
        case CMD_MUS_OPEN_FRAME: OpenFrameCommand(); return;
        case CMD_MUS_SAVE_FRAME: SaveFrameCommand(); return;
        case CMD_MUS_NEW_WINDOW: NewWindowCommand(); return;
        case CMD_MUS_DELETE_FRAMES: ShiftFramesCommand(false); return;
        case CMD_MUS_INSERT_FRAMES: ShiftFramesCommand(true); return;
        case CMD_MUS_SAVE_MUSCLE: SaveMuscleCommand(); return;
        case IDC_MUS_SCALE:
        case IDC_MUS_ROTATE: TransformModeCommand(id); return;
        case IDC_MUS_SCULPT: SculptCommand(); return;
        case IDC_MUS_CHANNEL:
            // The right button (or Shift) asks for the point's Bias channels.
            if (RightForm()) {
                BiasChannelCommand();
            } else {
                ChannelCommand();
            }
            return;
        case CMD_MUS_BIAS_CHANNEL: BiasChannelCommand(); return;
        case IDC_MUS_ADD_GROUP: AddGroupCommand(); return;
        case IDC_MUS_REMOVE_GROUP: RemoveGroupCommand(); return;
        case IDC_MUS_ALPHA_MODE:
        case IDC_MUS_GAMMA_MODE:
        case IDC_MUS_MAGNITUDE_MODE: BiasModeCommand(id); return;
        case IDC_MUS_PIVOT: ChooseTool(id, kToolPivot, "Pivot"); return;
        // The right button or Shift chooses the polygon form; both forms light the same button.
        case IDC_MUS_GROUP: ChooseTool(id, RightForm() ? kToolGroupPolygon : kToolGroup, "Group"); return;
        case IDC_MUS_PREV_KEY: KeyFrameCommand(false); return;
        case IDC_MUS_NEXT_KEY: KeyFrameCommand(true); return;
        default: break;
    }
    // Everything the frame answers alike: help, settings, windows, Exit.
    RunFrameCommand(id);
}

void MuscleWindow::SelectionCommand(int id) {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return;
    switch (id) {
        case CMD_MUS_GROUP_CONNECTED: GroupConnected(segment_); break;
        case CMD_MUS_COMPLEMENT_POINT: ComplementPoint(state); break;
        case CMD_MUS_COMPLEMENT_SPLINE:
            // This command works from the spline of the current point, so without one it stops
            // before anything is reset or redrawn.
            if (!state->currentPoint) {
                MessageBoxRes(kMsgNoControlPointSelected, 0);
                return;
            }
            // Takes both the model's splines and the working ones because a selection node pairs a
            // point from each.
            ComplementSplineSelection(*segment_->ModelSplines(), segment_->workingSplines, state->currentPoint, state);
            break;
        case CMD_MUS_COMPLEMENT_ALL: ComplementAllSelection(segment_); break;
        case IDC_MUS_PREV_SPLINE: SelectPrevAttachedSpline(segment_); break;
        case IDC_MUS_NEXT_SPLINE: SelectNextAttachedSpline(segment_); break;
        default: return;
    }
    // Each command that gets here may have changed the selection, so they share one refresh.
    ResetGroupList();
    RedrawAll(0);
    RefreshSelectionInfo();
}

void MuscleWindow::KeyFrameCommand(bool next) {
    const int k = next ? NextMuscleKeyFrame(Motion(), Frame()) : PrevMuscleKeyFrame(Motion(), Frame());
    // A result of 0 or less means there is no key in that direction, and the window stays on its
    // frame.
    if (k > 0) GoToFrame(float(k));
}

// The three position boxes serve two purposes: with the Pivot tool they set the segment's pivot,
// otherwise the offset of the selected points from the model.
void MuscleWindow::FieldCommand() {
    HWND panel = GetPanelWindow(kInfoPanel);
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!panel || !state) return;
    Vec3 offset;
    for (int k = 0; k < 3; ++k) {
        float v = 0;
        GetEditBoxValue(panel, IDC_MUS_POSITION_X + k, &v);
        offset[k] = v;
    }
    // The pivot is not part of the action, so this path saves no undo state and writes no keys.
    if (GetToolMode() == kToolPivot) {
        if (float* pivot = segment_->Pivot())
            for (int k = 0; k < 3; ++k) pivot[k] = offset[k];
        RedrawAll(0);
        return;
    }
    if (!state->selection) {
        MessageBoxRes(kMsgNoControlPointSelected, 0);
        return;
    }
    SaveUndoState(kUndoPositions);
    // The typed offset is measured from the model, not from where the point stands now: with a
    // model x of 5 and a typed 2, the point goes to 7 wherever it was. Every selected point
    // therefore ends with the same offset.
    for (SelectionNode* n = state->selection; n; n = n->next)
        if (n->point && n->partner) n->partner->SetPosition(n->point->Position() + offset);
    // The points are already in place; the zero step brings the unselected points attached to them
    // along before the keys are written.
    MoveSelectionBy(Vec3(0, 0, 0));
    KeyAndShow();
}

