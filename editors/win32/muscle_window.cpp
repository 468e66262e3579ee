// The Muscle window: creation, caption, the edit drag of the selected points, keys, the
// command table, undo, and its registration as an action window kind.
#include "editors/win32/muscle_window.h"

#include <cmath>
#include <new>

#include "character/figure.h"
#include "editors/motion_files.h"
#include "foundation/app/frame_bars.h"
#include "foundation/app/frame_commands.h"
#include "foundation/util/messages.h"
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

constexpr std::uint32_t kInputDragging = 0x10;
constexpr int kUndoSettings = 8;

bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }
bool RightForm() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }

ActionModelWindow* MakeMuscleWindow() { return new (std::nothrow) MuscleWindow; }

}  // namespace

// --- Creation --------------------------------------------------------------------------------

MuscleWindow::MuscleWindow() {
    SetKind(kKindMuscle);
    SetMenuName("MenuMuscle");
    SetModelFlags(kActionModelMuscle);
    static const HACCEL keys = LoadAcceleratorsA(GetInstance(), "MuscleAccel");
    SetOwnAccelerators(keys);
}

MuscleWindow::~MuscleWindow() = default;

int NewMuscleWindow(Segment* segment, Action* action) {
    auto* window = new (std::nothrow) MuscleWindow;
    if (!window) return 107;
    ActionEditState* shared = FindActionWindow(nullptr, action);
    if (!window->BindSegment(segment, action, shared ? shared->frame : 1.0f)) {
        delete window;
        return 107;
    }
    const int show = GetActiveChildShowState() == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    if (!window->CreateChild(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, show)) return 106;
    window->ZoomToFit();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return 0;
}

void InstallMuscleWindows() {
    // Actions read and write their segments' muscle and spine files.
    InstallMotionFileHooks();
    RegisterActionModelKind(kKindMuscle, MakeMuscleWindow);
    InstallActionModelWindowStates();
}

void MuscleWindow::UpdateCaption() {
    if (!hwnd_) return;
    std::string view;
    GetViewName(&view, view_.viewNumber);
    SetTitle(std::string(ResString(IDS_MUS_CAPTION).Text()) + ": [" + view + "] " + SegmentAndActionNames());
}

void MuscleWindow::SetView(int view) {
    EditWindow::SetView(view);
    UpdateCaption();
}

void MuscleWindow::GetToolHint(std::string* hint) {
    static const int kHinted[] = {3, 5, 9, 10, 11, 14, 19, 20, 21, 22, 25, 26};
    const int mode = GetToolMode();
    if (mode == kToolGroup || mode == kToolGroupPolygon) {
        *hint = ResString(406).Text();
        return;
    }
    for (int m : kHinted)
        if (m == mode) {
            *hint = ResString(400 + mode).Text();
            return;
        }
    *hint = " ";
}

void MuscleWindow::SetModified(int flag) {
    if (!segment_) return;
    Action* a = GetActionRecord();
    if (!flag) {
        segment_->flags &= static_cast<std::uint16_t>(~0x04);
        return;
    }
    MarkDirty();
    segment_->flags |= 0x04;
    if (!a) return;
    a->flags |= ACTION_NEW;
    // Ends that followed the length keep following it.
    const std::int16_t before = a->length;
    const std::int16_t length = GetFigure() ? GetActionLength(GetFigure()) : before;
    if (ActionState() && int(ActionState()->renderEnd) == before) ActionState()->renderEnd = length;
    a->length = length;
    if (HWND info = GetPanelWindow(kInfoPanel))
        if (FindDlgControl(info, IDC_MUS_ACTION_LENGTH))
            SetEditBoxValue(info, IDC_MUS_ACTION_LENGTH, "%hd", short(length));
}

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
    undoKind_ = kind;
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return 1;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        if (!n->partner) continue;
        if (kind == kUndoPositions) n->savedPosition = n->partner->Position();
        if (kind == kUndoSettings) {
            const ControlPoint* p = n->partner;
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
            ControlPoint* head = AttachChainHead(n->partner);
            int guard = 0;
            for (ControlPoint* a = head; a && guard < 100000; a = a->attachNext, ++guard) {
                a->SetPosition(n->savedPosition);
                if (a->attachNext == head) break;
            }
        }
        KeySelectedTranslations(motion, state->selection, kAxisMoveX | kAxisMoveY | kAxisMoveZ, Frame(),
                                GetActionRecord());
    } else if (undoKind_ == kUndoSettings) {
        for (SelectionNode* n = state->selection; n; n = n->next) {
            if (!n->partner || !n->point) continue;
            const MuscleEntry* e = FindMuscleEntry(motion, std::int32_t(n->point->number));
            const float values[6] = {n->savedIn[0] - n->point->alphaIn,  n->savedIn[1] - n->point->gammaIn,
                                     n->point->magnitudeIn != 0 ? n->savedIn[2] / n->point->magnitudeIn : 1,
                                     n->savedOut[0] - n->point->alphaOut, n->savedOut[1] - n->point->gammaOut,
                                     n->point->magnitudeOut != 0 ? n->savedOut[2] / n->point->magnitudeOut : 1};
            // Only the channels that already have keys are keyed back.
            for (short c = 0; c < kBiasChannelCount; ++c) {
                if (!e || !e->bias || !e->bias->channels || !e->bias->channels[c].first) continue;
                SelectionNode one = *n;
                one.next = nullptr;
                KeySelectedBias(motion, &one, c, values[c], Frame(), GetActionRecord());
            }
        }
    }
    undoKind_ = 0;
    MarkDirty();
    SetModified(1);
    RefreshSelectionInfo();
    RedrawActionWindows();
    UpdateMenuItems();
}

// --- Mouse -----------------------------------------------------------------------------------------

void MuscleWindow::OnMouseDown() {
    if (RulerMouseDown()) return;
    if (!segment_) return;
    UpdateModel(this, 0);
    SetInputStateWord(GetInputStateWord() | kInputDragging);
    SetCapture(hwnd_);
    if (GetToolMode() == kToolGroup && !RightForm() && segment_->editState) DeselectAll(segment_->editState);
    if (ViewToolDown()) return;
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

void MuscleWindow::OnMouseMove() {
    if (RulerMouseMove()) return;
    if (!segment_ || !(GetInputStateWord() & kInputDragging)) return;
    if (ViewToolMove()) return;
    switch (GetToolMode()) {
        case kToolEdit:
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

void MuscleWindow::OnMouseUp() {
    if (RulerMouseUp()) return;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (!segment_) return;
    const bool viewTool = ViewToolUp();
    if (!viewTool) {
        EditUp();
        BiasUp();
        TransformUp();
    }
    SetInputStateWord(GetInputStateWord() & ~kInputDragging);
    if (viewTool) RefreshSelectionInfo();
}

void MuscleWindow::EditDown() {
    EditState* state = segment_->editState;
    if (!state || !segment_->workingSplines) return;
    SplineNode** model = segment_->ModelSplines();
    // The posed copy is what the view shows, so it is what the click picks.
    const NearestPoint nearest = NearestPointInView(view_, viewTransform_, segment_->workingSplines,
                                                    model ? *model : nullptr, nullptr,
                                                    static_cast<float>(mouseX_ - view_.centerX),
                                                    static_cast<float>(view_.centerY - mouseY_));
    if (!nearest.point || !nearest.partner) {
        RedrawAll(0);
        return;
    }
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
    if (!IsSelected(nearest.partner)) {
        ClearCpSelection(state);
        state->currentPoint = nearest.partner;
        state->currentPartner = nearest.point;
        ToggleAttachedPoints(segment_);
    }
    RefreshSelectionInfo();
    RedrawAll(0);
    SaveUndoState(kUndoPositions);
    Vec3 p = nearest.point->Position();
    TransformPoint(viewTransform_, &p);
    dragDepth_ = p.z;
    float x = 0, y = 0;
    MouseToView(&x, &y, dragDepth_);
    dragViewX_ = x;
    dragViewY_ = y;
    dragging_ = true;
    dragMoved_ = false;
    posing_ = true;
}

void MuscleWindow::EditMove() {
    float x = 0, y = 0;
    MouseToView(&x, &y, dragDepth_);
    const float dx = x - dragViewX_, dy = y - dragViewY_;
    if (dx == 0 && dy == 0) return;
    dragViewX_ = x;
    dragViewY_ = y;
    Vec3 step;
    if (CtrlHeld()) {
        step = Vec3(dx, 0, dy);  // vertical motion moves along the depth
    } else {
        step = Vec3(dx, dy, 0);
        TransformPoint(InverseView(), &step);
    }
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
    if (!dragMoved_) return;
    KeyAndShow();
}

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
            if (!IsSelected(a)) a->SetPosition(p);
            if (a->attachNext == head) break;
        }
    }
    UpdateSelectedPoints(state->selection);
}

void MuscleWindow::KeyAndShow() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return;
    if (!KeySelectedTranslations(Motion(), state->selection, g_axisLocks, Frame(), GetActionRecord()))
        MessageBoxRes(107, 0);
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}

// --- Keys ------------------------------------------------------------------------------------------

void MuscleWindow::OnKey(int key) {
    const bool shift = (GetInputStateWord() & kInputShift) != 0;
    const bool ctrl = CtrlHeld();
    switch (key) {
        case VK_ADD:
        case VK_OEM_PLUS: PostCommand(shift ? IDC_MUS_NEXT_KEY : IDC_MUS_NEXT_FRAME); return;
        case VK_SUBTRACT:
        case VK_OEM_MINUS: PostCommand(shift ? IDC_MUS_PREV_KEY : IDC_MUS_PREV_FRAME); return;
        case VK_TAB: PostCommand(CMD_MUS_GROUP_CONNECTED); return;
        case VK_BACK:
        case VK_DELETE: PostCommand(CMD_MUS_DELETE); return;
        case VK_F2: PostCommand(IDC_MUS_SCULPT); return;
        case VK_F3: PostCommand(IDC_MUS_CHANNEL); return;
        case VK_OEM_4: PostCommand(IDC_MUS_PREV_SPLINE); return;   // [
        case VK_OEM_6: PostCommand(IDC_MUS_NEXT_SPLINE); return;   // ]
        case VK_OEM_COMMA: PostCommand(CMD_MUS_COMPLEMENT_SPLINE); return;
        case VK_OEM_PERIOD: PostCommand(CMD_MUS_COMPLEMENT_ALL); return;
        case VK_RETURN: PostCommand(CMD_MUS_DESELECT_ALL); return;
        case VK_ESCAPE:
            if (IsHelpMode()) EndHelpMode();
            return;
        default: break;
    }
    if (key >= '1' && key <= '9' && !ctrl) {
        static const int kLimits[] = {IDC_MUS_LIMIT_MOVE_X,   IDC_MUS_LIMIT_MOVE_Y,   IDC_MUS_LIMIT_MOVE_Z,
                                      IDC_MUS_LIMIT_SCALE_X,  IDC_MUS_LIMIT_SCALE_Y,  IDC_MUS_LIMIT_SCALE_Z,
                                      IDC_MUS_LIMIT_ROTATE_X, IDC_MUS_LIMIT_ROTATE_Y, IDC_MUS_LIMIT_ROTATE_Z};
        PostCommand(kLimits[key - '1']);
        return;
    }
    if (!ctrl) {
        static const struct {
            int key, command;
        } kTools[] = {{'Z', IDC_MUS_ZOOM}, {'M', IDC_MUS_MOVE},  {'T', IDC_MUS_TURN},
                      {'G', IDC_MUS_GROUP}, {'S', IDC_MUS_SCALE}, {'R', IDC_MUS_ROTATE},
                      {'H', IDC_MUS_HIDE},  {'P', IDC_MUS_PIVOT}};
        for (const auto& t : kTools)
            if (t.key == key) {
                PostCommand(t.command);
                return;
            }
    }
    switch (key) {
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
            UpdateCaption();
            return;
        }
        default: return;
    }
}

// --- Commands --------------------------------------------------------------------------------------

void MuscleWindow::SelectTool(int buttonId, int mode, const char* cursor) {
    for (HWND panel : {GetPanelWindow(kToolsPanel), GetTopBar(), GetPanelWindow(kInfoPanel)})
        if (panel && FindDlgControl(panel, buttonId)) CheckDlgButtonOn(panel, buttonId);
    SelectToolButton(buttonId);
    SetWindowsCursor(kKindMuscle, cursor);
    SetToolMode(mode);
}

void MuscleWindow::SelectEditTool() { SelectTool(IDC_MUS_EDIT, kToolEdit, "WakeUp"); }

void MuscleWindow::ToggleAxis(std::uint32_t bit) {
    g_axisLocks ^= bit;
    FillInfoPanel();
}

void MuscleWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    const int code = message->NotifyCode();
    if (IsHelpMode()) {
        if (!ShowHelpContext(IDS_HELP_FILE, id)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
        EndHelpMode();
        return;
    }
    if ((id >= IDC_MUS_POSITION_X && id <= IDC_MUS_POSITION_Z) || id == IDC_MUS_FRAME) {
        if (message->IsEditValueChanged()) FieldCommand(id);
        return;
    }
    if (id == IDC_MUS_POINT_NUMBER || (id >= IDC_MUS_ALPHA && id <= IDC_MUS_MAGNITUDE) ||
        (id >= IDC_MUS_SCALE_X && id <= IDC_MUS_SCALE_Z) || (id >= IDC_MUS_ROTATE_X && id <= IDC_MUS_ROTATE_Z)) {
        if (!message->IsEditValueChanged()) return;
        if (id == IDC_MUS_POINT_NUMBER) {
            TypedPointNumber();
        } else if (id >= IDC_MUS_ALPHA && id <= IDC_MUS_MAGNITUDE) {
            TypedSetting(id);
        } else {
            ApplyTypedTransform(id >= IDC_MUS_ROTATE_X);
        }
        return;
    }
    if (id == IDC_MUS_VIEW_LIST || id == IDC_MUS_SEGMENT_LIST) {
        if (code != CBN_SELCHANGE) return;
        if (id == IDC_MUS_SEGMENT_LIST) {
            SegmentListCommand();
            return;
        }
        HWND bar = GetTopBar();
        const int index = bar ? ComboBoxGetCurSel(bar, id) : -1;
        SetFocus(GetFrameWindow());
        if (index >= 0) SetViewPoint(index);
        UpdateCaption();
        return;
    }
    // A draw button's right click arrives as notification 1: the right button for the command.
    const std::uint32_t input = GetInputStateWord();
    if (code == 1) SetInputStateWord(input | kInputRight);
    RunCommand(id, code);
    if (code == 1) SetInputStateWord(GetInputStateWord() & ~kInputRight);
}

void MuscleWindow::RunCommand(int id, int code) {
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
            FillToolsPanel();
            RedrawAll(0);
            RefreshSelectionInfo();
            return;
        }
        case CMD_MUS_DESELECT_ALL:
            if (state) DeselectAll(state);
            RedrawAll(0);
            RefreshSelectionInfo();
            return;
        case CMD_MUS_SELECT_ALL:
            if (segment_) SelectAll(segment_);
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
        case CMD_MUS_REVERT: RevertCommand(); return;
        case CMD_QUAD_VIEW: {
            static const int kViews[] = {3, 6, 0, 4};
            ArrangeViews(kViews, 4, kMsgNoQuadView);
            return;
        }
        case CMD_TWIN_VIEW: {
            static const int kViews[] = {4, 0};
            ArrangeViews(kViews, 2, kMsgNoTwinView);
            return;
        }
        case IDC_MUS_SCALE:
        case IDC_MUS_ROTATE: TransformModeCommand(id); return;
        case IDC_MUS_SCULPT: SculptCommand(); return;
        case IDC_MUS_CHANNEL: ChannelCommand(); return;
        case IDC_MUS_ALPHA_MODE:
        case IDC_MUS_GAMMA_MODE:
        case IDC_MUS_MAGNITUDE_MODE: BiasModeCommand(id); return;
        case CMD_MUS_SAVE_ACTION: SaveActionCommand(false); return;
        case CMD_MUS_SAVE_ACTION_AS: SaveActionCommand(true); return;
        case CMD_MUS_CLOSE: OnClose(); return;
        case CMD_MUS_INFO_PANEL:
        case CMD_MUS_TOOLS_PANEL: TogglePanel(id); return;
        case 1992:
        case 1994:
        case 1996:
        case 1998:
            UpdateModel(this, 0);
            RunFrameCommand(id);
            return;
        case CMD_TOPBAR_NEW: RunFrameCommand(CMD_NEW_CHOREOGRAPHY); return;
        case CMD_TOPBAR_OPEN: RunFrameCommand(CMD_OPEN_CHOREOGRAPHY); return;
        case CMD_TOPBAR_SAVE: RunFrameCommand(CMD_SAVE_CHOREOGRAPHY); return;
        case IDC_SKEL_MODE_MUSCLE: FillTopBar(); return;
        case IDC_SKEL_MODE_SKELETAL:
        case IDC_SKEL_MODE_SPINE: {
            const int kind = id == IDC_SKEL_MODE_SKELETAL ? kKindSkeletal : kKindSpine;
            if (kind == kKindSpine && !ActionModelKindRegistered(kKindSpine)) return;
            // The TopBar whose button this is goes with the switch: it runs once the
            // button's message is done. This object is gone once it has turned.
            if (code != kActionSwitchNow) {
                PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, kActionSwitchNow), 0);
                return;
            }
            SwitchKind(kind);
            return;
        }
        case IDC_MUS_ZOOM:
            if (RightForm()) {
                ZoomToFit();
                Redraw(0);
                SelectEditTool();
            } else {
                SelectTool(id, kToolZoom, "Zoom");
            }
            return;
        case IDC_MUS_MOVE: SelectTool(id, kToolMove, "Move"); return;
        case IDC_MUS_TURN: SelectTool(id, kToolTurn, "Turn"); return;
        case IDC_MUS_EDIT: SelectEditTool(); return;
        case IDC_MUS_PIVOT: SelectTool(id, kToolPivot, "Pivot"); return;
        case IDC_MUS_GROUP: SelectTool(id, RightForm() ? kToolGroupPolygon : kToolGroup, "Group"); return;
        case IDC_MUS_PREV_FRAME:
        case IDC_MUS_NEXT_FRAME: FrameCommand(id); return;
        case IDC_MUS_PREV_KEY: KeyFrameCommand(false); return;
        case IDC_MUS_NEXT_KEY: KeyFrameCommand(true); return;
        case IDC_MUS_LIMIT_MOVE_X: ToggleAxis(kAxisMoveX); return;
        case IDC_MUS_LIMIT_MOVE_Y: ToggleAxis(kAxisMoveY); return;
        case IDC_MUS_LIMIT_MOVE_Z: ToggleAxis(kAxisMoveZ); return;
        case IDC_MUS_LIMIT_SCALE_X: ToggleAxis(kAxisScaleX); return;
        case IDC_MUS_LIMIT_SCALE_Y: ToggleAxis(kAxisScaleY); return;
        case IDC_MUS_LIMIT_SCALE_Z: ToggleAxis(kAxisScaleZ); return;
        case IDC_MUS_LIMIT_ROTATE_X: ToggleAxis(kAxisRotateX); return;
        case IDC_MUS_LIMIT_ROTATE_Y: ToggleAxis(kAxisRotateY); return;
        case IDC_MUS_LIMIT_ROTATE_Z: ToggleAxis(kAxisRotateZ); return;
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
            if (!state->currentPoint) {
                MessageBoxRes(kMsgNoControlPointSelected, 0);
                return;
            }
            ComplementSplineSelection(*segment_->ModelSplines(), segment_->workingSplines, state->currentPoint, state);
            break;
        case CMD_MUS_COMPLEMENT_ALL: ComplementAllSelection(segment_); break;
        case IDC_MUS_PREV_SPLINE: SelectPrevAttachedSpline(segment_); break;
        case IDC_MUS_NEXT_SPLINE: SelectNextAttachedSpline(segment_); break;
        default: return;
    }
    RedrawAll(0);
    RefreshSelectionInfo();
}

void MuscleWindow::FrameCommand(int id) { GoToFrame(Frame() + (id == IDC_MUS_NEXT_FRAME ? 1.0f : -1.0f)); }

void MuscleWindow::KeyFrameCommand(bool next) {
    const int k = next ? NextMuscleKeyFrame(Motion(), Frame()) : PrevMuscleKeyFrame(Motion(), Frame());
    if (k > 0) GoToFrame(float(k));
}

void MuscleWindow::FieldCommand(int id) {
    if (id == IDC_MUS_FRAME) {
        HWND bar = GetTopBar();
        float value = 0;
        if (bar && GetEditBoxValue(bar, id, &value)) GoToFrame(value);
        return;
    }
    HWND panel = GetPanelWindow(kInfoPanel);
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!panel || !state) return;
    Vec3 offset;
    for (int k = 0; k < 3; ++k) {
        float v = 0;
        GetEditBoxValue(panel, IDC_MUS_POSITION_X + k, &v);
        offset[k] = v;
    }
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
    for (SelectionNode* n = state->selection; n; n = n->next)
        if (n->point && n->partner) n->partner->SetPosition(n->point->Position() + offset);
    MoveSelectionBy(Vec3(0, 0, 0));
    KeyAndShow();
}

void MuscleWindow::SegmentListCommand() {
    HWND panel = GetPanelWindow(kInfoPanel);
    const int index = panel ? ComboBoxGetCurSel(panel, IDC_MUS_SEGMENT_LIST) : -1;
    SetFocus(GetFrameWindow());
    Figure* figure = GetFigure();
    Segment* chosen = figure && index >= 0 ? FindSegmentByIndex(figure, index) : nullptr;
    if (!chosen || chosen == segment_) return;
    // The window turns into a Muscle window of the chosen segment in the same child.
    TurnActionWindow(this, kKindMuscle, chosen);
}

void MuscleWindow::SaveActionCommand(bool as) {
    Action* a = GetActionRecord();
    Figure* figure = GetFigure();
    if (!a || !figure) return;
    BindFigureToAction(figure, a);
    if (as) {
        const String before = a->path;
        if (!SaveActionAs(figure, a)) return;
        if (!(before == a->path)) {
            ClearFigureActionState(figure);
            LoadActionsForFigures(figure, a);
        }
        SceneActionForPath(figure, a->path);
        SceneActionSaved(figure, a);
        ForEachActionModelWindow(a, [](ActionModelWindow* w) { w->UpdateCaption(); });
        for (SkeletalWindow* w : SkeletalWindowsOf(a)) w->UpdateSkeletalCaption();
    } else {
        a->flags |= ACTION_NEW;
        if (SaveActionIfChanged(figure, a)) SceneActionSaved(figure, a);
    }
    SetModified(0);
    MarkDirty();
    RedrawActionWindows();
    UpdateMenuItems();
}
