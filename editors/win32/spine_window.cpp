// The Spine window: creation, caption, picking and dragging joints, keys, the command
// table, undo, and its registration as an action window kind.
#include "editors/win32/spine_window.h"

#include <cstdio>
#include <new>

#include "character/figure.h"
#include "editors/motion_files.h"
#include "editors/spine_file.h"
#include "editors/spine_frame.h"
#include "editors/channel/win32/channel_window.h"
#include "editors/win32/spine_frames.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/write_approval.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "model/segment/point_editing.h"
#include "model/spline/selection.h"
#include "model/spline/spline_draw.h"
#include "modelling/win32/sculpt_ids.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

// The same mode numbers as in spine_panels.cpp, where the panel's buttons are lit by them; change
// both together.
constexpr int kToolTranslateJoint = 12;
constexpr int kToolRotateJoint = 21;
constexpr int kToolScaleJoint = 22;
// The three switches of each tool as one mask. JointTool refuses a tool when g_axisLocks has none
// of its bits set, so a set bit means that the axis is enabled.
constexpr std::uint32_t kMoveAxes = kAxisMoveX | kAxisMoveY | kAxisMoveZ;
constexpr std::uint32_t kScaleAxes = kAxisScaleX | kAxisScaleY | kAxisScaleZ;
constexpr std::uint32_t kRotateAxes = kAxisRotateX | kAxisRotateY | kAxisRotateZ;
constexpr int kMsgNoAxis = 259;
constexpr int kMsgCantOpenSculpture = 45;
constexpr int kMsgTroubleSavingAction = 167;
// A key that could not be made: out of memory.
constexpr int kMsgLowMemory = 3;
// The copy buffer: a spine frame without an extension, so the Open Spine Frame dialog
// never lists it.
constexpr const char* kPasteFrame = "paste";

// The channel of a typed box: translate 0-2, scale 3-5, rotate 6-8; -1 for other ids.
short ChannelOfBox(int id) {
    // The ranges rely on the X, Y and Z ids of a group being consecutive. The scale Y box, for
    // example, gives 3 + 1 = channel 4.
    if (id >= IDC_SPINE_POSITION_X && id <= IDC_SPINE_POSITION_Z) return short(id - IDC_SPINE_POSITION_X);
    if (id >= IDC_SPINE_SCALE_X && id <= IDC_SPINE_SCALE_Z) return short(kSpineScaleX + id - IDC_SPINE_SCALE_X);
    if (id >= IDC_SPINE_ROTATE_X && id <= IDC_SPINE_ROTATE_Z) return short(kSpineRotateX + id - IDC_SPINE_ROTATE_X);
    return -1;
}

// A whole number typed in answer to a prompt; false when cancelled or no number.
bool AskFrameCount(int promptId, int* frames) {
    // The prompt starts at 0, so accepting it unchanged yields 0, which ShiftFramesCommand turns
    // down. Only the leading number is read: "5 frames" gives 5.
    std::string text = "0";
    if (!Seam().RequestText(ResString(promptId).Text(), &text)) return false;
    return std::sscanf(text.c_str(), "%d", frames) == 1;
}

}  // namespace

// --- Creation --------------------------------------------------------------------------------

SpineWindow::SpineWindow() {
    // Static, so the accelerator table is loaded for the first window and shared by the later
    // ones.
    static const HACCEL keys = LoadAcceleratorsA(GetInstance(), "SpineAccel");
    SetUpKind(kKindSpine, "MenuSpine", kActionModelShowsSpine, keys);
}

SpineWindow::~SpineWindow() = default;

int OpenSpineWindow(Figure* figure, Segment* segment, Action* action) {
    return OpenActionModelWindow(NewActionModelWindow<SpineWindow>(), figure, segment, action);
}

void InstallSpineWindows() {
    RegisterActionModelKind(kKindSpine, NewActionModelWindow<SpineWindow>);
}

// --- The current joint -------------------------------------------------------------------------

SpinePoint* SpineWindow::CurrentSpinePoint() const {
    const ActionModelShared* shared = SharedBlock();
    SegmentMotion* motion = Motion();
    // A word of 0 means that no joint is chosen.
    if (!shared || !motion || shared->word == 0) return nullptr;
    // The block holds the joint's place in the chain (1 for the first), which stays right
    // when the chain is built again from the same spline.
    std::uint32_t place = shared->word;
    // With place 3 the loop steps twice and stops on the third joint. A place beyond the end of a
    // shorter chain runs out and gives null, so callers have to test the result.
    SpinePoint* p = motion->spinePoints;
    while (p && --place > 0) p = p->next;
    return p;
}

// Turns the pointer into its place, counted from 1. The word is cleared first, so null or a joint
// that is not in this chain leaves no joint chosen.
void SpineWindow::SetCurrentSpinePoint(const SpinePoint* point) {
    ActionModelShared* shared = SharedBlock();
    SegmentMotion* motion = Motion();
    if (!shared) return;
    shared->word = 0;
    std::uint32_t place = 1;
    for (const SpinePoint* p = motion ? motion->spinePoints : nullptr; p; p = p->next, ++place)
        if (p == point) shared->word = place;
}

// Shows the message itself, so callers just return on false. Both the spline and its built joints
// are required.
bool SpineWindow::HasSpine() const {
    const SegmentMotion* motion = Motion();
    if (motion && motion->spineSpline && motion->spinePoints) return true;
    MessageBoxRes(IDS_SPINE_NONE, 0);
    return false;
}

// --- Undo ------------------------------------------------------------------------------------------

int SpineWindow::SaveUndoState(int) {
    // The kind is ignored: one joint at one frame is kept. It has to be called before the keys
    // change. Without a current joint the earlier saved state stays as it was.
    if (SpinePoint* p = CurrentSpinePoint()) SaveSpineUndo(&undo_, p, Frame());
    UpdateMenuItems();
    return 1;
}

void SpineWindow::RestoreUndoState() {
    // The saved state belongs to one joint and comes back only while that joint is the current
    // one. The pointers are compared without being followed, so a joint freed when the chain was
    // rebuilt is not read here.
    if (undo_.point != CurrentSpinePoint()) undo_.point = nullptr;  // the joint is gone
    if (!RestoreSpineUndo(&undo_)) return;
    KeysChanged();
}

// The closing step of an edit, run after the keys are final. The menu items come last because they
// depend on the undo state. A running drag does only the marking, refreshing and redrawing in
// DragMove, and leaves the rest to DragUp.
void SpineWindow::KeysChanged() {
    MarkDirty();
    SetModified(1);
    RelayoutChannelWindows();
    RefreshSelectionInfo();
    RedrawActionWindows();
    UpdateMenuItems();
}

// --- Mouse -----------------------------------------------------------------------------------------

void SpineWindow::OnMouseDown() {
    if (!MouseDownStarts()) return;
    // The view and preview tools are offered the press first; a press they take must not also pick
    // or drag a joint.
    if (ViewToolDown() || PreviewToolDown()) return;
    const int mode = GetToolMode();
    if (mode == kToolEdit) {
        EditDown();
    } else if (mode == kToolTranslateJoint || mode == kToolScaleJoint || mode == kToolRotateJoint) {
        DragDown();
    }
}

void SpineWindow::ToolMove() {
    // A non-null drag_.point marks a running joint drag; DragUp clears it.
    if (drag_.point) DragMove();
}

void SpineWindow::ToolUp() { DragUp(); }

void SpineWindow::EditDown() {
    EditState* state = segment_->editState;
    if (!state || !segment_->workingSplines) return;
    const NearestPoint nearest = PosedPointAtMouse();
    // A press that hits no point returns before the selection is cleared, so the earlier choice
    // survives.
    if (!nearest.point || !nearest.partner) {
        StopMouseDrag();
        return;
    }
    ClearCpSelection(state);
    // The two are stored crosswise: the mouse finds the posed point, while the edit state holds
    // the model point as current and the posed one as its partner.
    state->currentPoint = nearest.partner;
    state->currentPartner = nearest.point;
    ToggleAttachedPoints(segment_);
    if (SpinePoint* joint = nearest.point->spinePoint) {
        // Only a point of the spine spline itself is a joint to edit; any other point is
        // bent by its nearest joint.
        SegmentMotion* motion = Motion();
        // Having a spinePoint is not enough, since ordinary points carry the joint that bends
        // them. Only a point whose rest spline is the spine spline selects a joint and returns;
        // any other falls through to the question about making a spine.
        if (motion && motion->spineSpline && RestSplineOfPoint(motion, nearest.point) == motion->spineSpline) {
            SetCurrentSpinePoint(joint);
            RefreshSelectionInfo();
            RedrawActionWindows();
            return;
        }
    }
    // Only answer 1 makes the spine. The posed point is passed on, so DefineCommand need not look
    // for one in the edit state.
    if (MessageBoxRes(IDS_SPINE_ASSIGN_QUESTION, 3) == 1) DefineCommand(nearest.point);
    RefreshSelectionInfo();
    RedrawActionWindows();
}

void SpineWindow::DefineCommand(ControlPoint* picked) {
    SegmentMotion* motion = Motion();
    EditState* state = segment_ ? segment_->editState : nullptr;
    // Make Spine passes null, and the point is then looked for in order: the current point's posed
    // partner, the current point itself, and at last the partner of the first selected point.
    if (!picked && state) picked = state->currentPartner ? state->currentPartner : state->currentPoint;
    if (!picked && state && state->selection) picked = state->selection->partner;
    if (!motion) return;
    CloseChannelWindows(kKindSpine);  // the old joints' channels may go
    if (!DefineSpine(motion, picked, Frame())) return;
    EnsureSpineEntry(motion, GetActionRecord());
    // The joint of the point the spine was made from is the one edited: a posed point is
    // linked to it, a model point sits where it was built.
    SpinePoint* joint = picked->spinePoint;
    // Reached with a joint to find only when the point had no link. The positions are compared
    // exactly, which works because a joint's rest position is where the model point sits.
    for (SpinePoint* p = motion->spinePoints; p && !joint; p = p->next)
        if (p->rest == picked->Position()) joint = p;
    // If neither way finds a joint, the first of the chain becomes the current one.
    SetCurrentSpinePoint(joint ? joint : motion->spinePoints);
    KeysChanged();
}

void SpineWindow::DragDown() {
    SpinePoint* joint = CurrentSpinePoint();
    if (!joint) {
        StopMouseDrag();
        return;
    }
    // Saved once, before the first key is made, so one undo takes back the whole drag and not just
    // its last mouse step.
    SaveUndoState(1);
    BeginSpineDrag(&drag_, joint, Frame(), mouseX_, mouseY_);
    dragDepth_ = 0;
    // The start in view coordinates, taken at the same depth that DragMove uses. Offsets are
    // measured from here and not from the previous move, so they do not add up rounding along the
    // way.
    MouseToView(&dragViewX_, &dragViewY_, dragDepth_);
    posing_ = false;
}

void SpineWindow::DragMove() {
    SegmentMotion* motion = Motion();
    Action* action = GetActionRecord();
    int ok = 1;
    switch (GetToolMode()) {
        case kToolTranslateJoint: {
            float x = 0, y = 0;
            MouseToView(&x, &y, dragDepth_);
            // Ctrl without Shift or the right button: vertical motion goes into the depth.
            const bool depth = CtrlHeld() && !RightForm();
            // The whole offset since the press, turned from view to model directions. The axis
            // switches are applied in the next call, not here.
            const Vec3 offset = SpineDragOffset(viewTransform_, x - dragViewX_, y - dragViewY_, depth);
            ok = DragSpineTranslate(&drag_, offset, g_axisLocks, motion, Frame(), action);
            break;
        }
        // Scaling follows the horizontal mouse position alone.
        case kToolScaleJoint: ok = DragSpineScale(&drag_, mouseX_, g_axisLocks, motion, Frame(), action); break;
        case kToolRotateJoint: {
            // Shift, Ctrl and the right button count alike here; one of them is enough.
            const bool modifier = (GetInputStateWord() & (kInputShift | kInputCtrl | kInputRight)) != 0;
            ok = DragSpineRotate(&drag_, mouseX_, mouseY_, modifier, g_axisLocks, motion, Frame(), action);
            break;
        }
        default: return;
    }
    // A step that could not be keyed is passed over without a message, as one here would appear on
    // each mouse move. The drag goes on with the next move.
    if (!ok) return;
    MarkDirty();
    RefreshSelectionInfo();
    RedrawActionWindows();
}

void SpineWindow::NudgeJoint(int dx, int dy) {
    SpinePoint* joint = CurrentSpinePoint();
    // The scale is a divisor below, so a view without a positive one is refused.
    if (!joint || !(view_.scale > 0)) return;
    // Each key press saves anew, so undo takes back a single nudge.
    SaveUndoState(1);
    // One pixel of the view, on the enabled move axes.
    SpineDrag nudge;
    BeginSpineDrag(&nudge, joint, Frame(), 0, 0);
    // At a scale of 4 pixels to the unit, the left arrow's dx of -1 becomes a step of -0.25 across
    // the view. It goes through the same function as a mouse drag, so the axis switches hold for
    // it too.
    const Vec3 step = SpineDragOffset(viewTransform_, float(dx) / view_.scale, float(dy) / view_.scale, false);
    if (!DragSpineTranslate(&nudge, step, g_axisLocks, Motion(), Frame(), GetActionRecord()))
        MessageBoxRes(kMsgLowMemory, 7);
    KeysChanged();
}

void SpineWindow::DragUp() {
    // A release without a running joint drag still falls back to the Edit tool, except when the
    // mode is Edit already or the Pivot tool.
    if (!drag_.point) {
        if (GetToolMode() != kToolEdit && GetToolMode() != kToolPivot) SelectEditTool();
        return;
    }
    // Emptied before the tool changes, so a later mouse move finds no drag to continue. The joint
    // tools thus serve for one drag and then give way to Edit.
    drag_ = SpineDrag();
    SelectEditTool();
    KeysChanged();
}

// --- Keys ------------------------------------------------------------------------------------------

void SpineWindow::OnKey(int key) {
    // The arrows belong to the joint here; other keys go to the base class. Up is +1 because dy
    // counts upward in the view.
    switch (key) {
        case VK_LEFT: NudgeJoint(-1, 0); return;
        case VK_RIGHT: NudgeJoint(1, 0); return;
        case VK_UP: NudgeJoint(0, 1); return;
        case VK_DOWN: NudgeJoint(0, -1); return;
        default: ActionModelWindow::OnKey(key); return;
    }
}

// --- Commands --------------------------------------------------------------------------------------

void SpineWindow::JointTool(int buttonId, int mode, std::uint32_t axes, const char* cursor) {
    // The clicked button may already look pressed when the tool is refused, so both refusals
    // refill the panel from the mode still in force.
    if (!CurrentSpinePoint()) {
        MessageBoxRes(IDS_SPINE_NO_POINT, 0);
        FillToolsPanel();
        return;
    }
    if (!(g_axisLocks & axes)) {
        MessageBoxRes(kMsgNoAxis, 0);
        FillToolsPanel();
        return;
    }
    ChooseTool(buttonId, mode, cursor);
}

bool SpineWindow::TypedBoxCommand(int id, DlgMessage* message) {
    // Every message of a value box is taken as handled, but only a finished change of the value
    // makes a key. False for other ids lets the caller go on with them.
    if (ChannelOfBox(id) < 0) return false;
    if (message->IsEditValueChanged()) FieldCommand(id);
    return true;
}

void SpineWindow::RunCommand(int id) {
    // A case that handles its command returns; only an id unknown here leaves the switch and
    // reaches the frame's own commands.
    switch (id) {
        case CMD_SPINE_UNDO: RestoreUndoState(); return;
        case CMD_SPINE_CUT:
            if (!HasSpine()) return;
            // The copy has to come first, since it reads the pose from the keys that are deleted
            // next.
            CopyCommand();
            DeleteCommand();
            return;
        case CMD_SPINE_COPY:
            if (HasSpine()) CopyCommand();
            return;
        case CMD_SPINE_PASTE:
            if (HasSpine()) PasteCommand();
            return;
        case CMD_SPINE_DELETE:
            if (HasSpine()) DeleteCommand();
            return;
        case CMD_SPINE_CLEAR: ClearCommand(); return;
        case CMD_SPINE_SAVE:
            if (HasSpine()) SaveSpineCommand();
            return;
        case CMD_SPINE_OPEN_FRAME:
            if (!HasSpine()) return;
            // Saved before the dialog opens, because the call below both asks for the file and
            // makes the keys.
            SaveUndoState(0);
            if (OpenSpineFrameCommand(Motion(), Frame(), GetActionRecord())) KeysChanged();
            return;
        case CMD_SPINE_SAVE_FRAME:
            if (HasSpine()) {
                // Beside the segment: outside the figure's and the action's folders, asked first.
                WriteScope scope;
                AllowFrameFolders(&scope);
                SaveSpineFrameCommand(Motion(), Frame());
            }
            return;
        case CMD_SPINE_NEW_WINDOW:
            ReportOpenFailure(OpenSpineWindow(GetFigure(), segment_, GetActionRecord()));
            return;
        case CMD_SPINE_DELETE_FRAMES:
        case CMD_SPINE_INSERT_FRAMES:
            if (HasSpine()) ShiftFramesCommand(id == CMD_SPINE_INSERT_FRAMES);
            return;
        case IDC_SPINE_DEFINE: DefineCommand(nullptr); return;
        case IDC_SPINE_TRANSLATE: JointTool(id, kToolTranslateJoint, kMoveAxes, "Translate"); return;
        case IDC_SPINE_SCALE: JointTool(id, kToolScaleJoint, kScaleAxes, "Scale"); return;
        case IDC_SPINE_ROTATE: JointTool(id, kToolRotateJoint, kRotateAxes, "Rotate"); return;
        case IDC_SPINE_SCULPT:
            // The tests run left to right: a window is attempted only for an existing segment
            // without an attachedRoot. All three failures share one message.
            if (!segment_ || segment_->attachedRoot || CreateSculptureWindow(segment_) != 0)
                MessageBoxRes(kMsgCantOpenSculpture, 0);
            return;
        case IDC_SPINE_CHANNEL: ChannelCommand(); return;
        case IDC_SPINE_PREV_KEY: KeyFrameCommand(false); return;
        case IDC_SPINE_NEXT_KEY: KeyFrameCommand(true); return;
        default: break;
    }
    // Everything the frame answers alike: help, settings, windows, Exit.
    RunFrameCommand(id);
}

void SpineWindow::KeyFrameCommand(bool next) {
    SegmentMotion* motion = Motion();
    const int frame = int(Frame());
    const int k = next ? NextSpineKeyFrame(motion, frame) : PrevSpineKeyFrame(motion, frame);
    // Next answers 0 and previous 32000 when there is none.
    if (k > 0 && k < 32000) GoToFrame(float(k));
}

void SpineWindow::FieldCommand(int id) {
    HWND panel = GetPanelWindow(kInfoPanel);
    SpinePoint* joint = CurrentSpinePoint();
    if (!panel) return;
    if (!joint) {
        MessageBoxRes(IDS_SPINE_NO_POINT, 0);
        RefreshSelectionInfo();
        return;
    }
    float value = 0;
    // Text that gives no number is replaced by the values in force. This comes before the undo is
    // saved, so a mistyped entry does not cost the earlier undo state.
    if (!GetEditBoxValue(panel, id, &value)) {
        RefreshSelectionInfo();
        return;
    }
    SaveUndoState(1);
    // The box id decides the channel: the rotate Y box keys channel 6 + 1 = 7 at the current
    // frame.
    if (!SetSpineKey(ChannelOfBox(id), joint, Frame(), value, Motion(), GetActionRecord()))
        MessageBoxRes(kMsgLowMemory, 7);
    KeysChanged();
}

void SpineWindow::ClearCommand() {
    SegmentMotion* motion = Motion();
    if (!motion) return;
    CloseChannelWindows(kKindSpine);  // the joints' channels go
    ClearSpine(motion, GetActionRecord());
    SetCurrentSpinePoint(nullptr);
    // The saved state points at a joint of the cleared spine, so it is dropped before KeysChanged
    // updates the menu.
    undo_ = SpineUndo();
    KeysChanged();
}

void SpineWindow::SaveSpineCommand() { SaveMotionFileCommand(1, IDS_SPINE_TROUBLE_SAVING); }

// The pose goes to a frame file and not to memory. PasteCommand reads the same name back and keys
// it at whatever frame is current by then.
void SpineWindow::CopyCommand() {
    BusyCursor busy;
    if (!WriteSpineFrame(kPasteFrame, Motion(), Frame())) MessageBoxRes(IDS_SPINE_SAVE_FRAME_FAILED, 0);
}

void SpineWindow::PasteCommand() {
    SaveUndoState(0);
    const int read = ReadSpineFrame(kPasteFrame, Motion(), Frame(), GetActionRecord());
    if (read != 1) {
        // 1 means keys were made. On 0 the message is left out if the loader has already given a
        // reason; other results end quietly.
        if (read == 0 && !LastLoadSaidWhy()) MessageBoxRes(kMsgNothingToPaste, 0);
        return;
    }
    KeysChanged();
}

void SpineWindow::DeleteCommand() {
    SaveUndoState(0);
    DeleteSpineKeysAtFrame(Motion(), int(Frame()));
    KeysChanged();
}

void SpineWindow::ShiftFramesCommand(bool insert) {
    int frames = 0;
    // Cancelling, typing no number, 0 or a negative number all end here, so the direction comes
    // from insert alone: 5 typed for a deletion shifts by -5.
    if (!AskFrameCount(insert ? IDS_SKEL_INSERT_HOW_MANY : IDS_SKEL_DELETE_HOW_MANY, &frames) || frames <= 0) return;
    ShiftSpineKeys(Motion(), int(Frame()), insert ? frames : -frames);
    KeysChanged();
}

void SpineWindow::ChannelCommand() {
    SpinePoint* joint = CurrentSpinePoint();
    if (!joint) {
        MessageBoxRes(IDS_SPINE_NO_POINT, 0);
        return;
    }
    // The joint's channel set is made if need be before a window can show it. The holder is a
    // pointer to a pointer and is followed twice below, so both levels are tested.
    if (!EnsureSpineChannelSet(joint, Motion(), GetActionRecord()) || !joint->holder || !*joint->holder) {
        MessageBoxRes(kMsgLowMemory, 7);
        return;
    }
    // String ids placed by channel number: translate, scale, rotate. The array is sized by
    // kSpineChannelCount, so a new channel without a name here would get id 0.
    static const int kNames[kSpineChannelCount] = {604, 605, 606, 622, 623, 624, 643, 644, 645};
    std::vector<String> names;
    for (int id : kNames) names.push_back(ResString(id));
    const std::string title = SegmentAndActionNames() + " " + ResString(586).Text() + " " +
                              ResString(IDS_SPINE_CAPTION).Text();
    if (OpenChannelWindowDefault(*joint->holder, title, names, this) != 0)
        MessageBoxRes(IDS_SKEL_TROUBLE_OPENING_CHANNEL, 0);
}
