// The Sculpture window's mouse modes: adding points, picking and dragging in Edit mode,
// pasting, extruding (and along a spline), rotating, scaling, the Bias drags, the lasso,
// the pivot, the centre of gravity (the model's origin, where its figure turns it), and
// dropping a dragged point onto another (close, join, attach, hook).
#include <algorithm>
#include <cmath>

#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "model/segment/clipboard.h"
#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/win32/sculpture_window.h"
#include "modelling/sweep.h"
#include "resources/resource_ids.h"

namespace {
// A click nearer than this many pixels to a point adds on from it, and a dropped point
// attaches to a point this near.
constexpr float kAttachDistance = 6.0f;
// This bit of the sculpture settings' flags turns grid snapping on; MouseToView is where it takes
// effect, so adding, dragging and the origin tool follow it together.
constexpr unsigned kSnapOption = 0x02;
// A COLORREF holds its bytes as 0x00BBGGRR, so this is full red. DrawLassoLine XORs it onto the
// screen, so the line looks red on black and different on other backgrounds.
constexpr COLORREF kLassoColour = 0x0000FF;

// Shift stands in for the right button, so the modes that ask here can be worked with a one-button
// mouse.
bool RightOrShift() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }

// The point the origin tool has picked, in model space, for as long as its drag lasts.
Vec3 g_originPick;
}  // namespace

// --- Positions ----------------------------------------------------------------------------

Vec3 SculptureWindow::MouseToView(int x, int y, float depth) const {
    // The mouse position goes into a copy of the view, which lets this const method convert a
    // point without changing view_.
    ViewGeometry at = view_;
    at.mouseX = static_cast<std::int16_t>(x);
    at.mouseY = static_cast<std::int16_t>(y);
    float vx = 0, vy = 0;
    ::MouseToView(at, &vx, &vy, depth);
    const SculptureSettings& settings = GetSculptureSettings();
    // Snapping is done in view units before any turn back into model space. The grid therefore
    // lies in the plane of the view, and the depth is passed through unsnapped.
    if (settings.flags & kSnapOption) {
        vx = SnapToGrid(vx, settings.gridSpacing);
        vy = SnapToGrid(vy, settings.gridSpacing);
    }
    return Vec3(vx, vy, depth);
}

ViewAxes SculptureWindow::CurrentViewAxes() const {
    ViewAxes axes;
    axes.toView = viewTransform_;
    // With the translation cleared, toView carries directions without moving them. It then pairs
    // with inverseView_, which undoes the turn alone; AddPosition takes the translation off by
    // hand for the same reason.
    axes.toView.t = Vec3();
    axes.fromView = inverseView_;
    return axes;
}

Vec3 SculptureWindow::AddPosition(float depth) const {
    // The view point at the depth, back through the view's turn into model space.
    Vec3 v = MouseToView(mouseX_, mouseY_, depth) - viewTransform_.t;
    // The view transform turns first and shifts second, so undoing it goes the other way round:
    // the shift came off in the line above, and the turn comes off here. Swapping the two would
    // give a wrong point in any turned view that is also shifted.
    TransformPoint(inverseView_, &v);
    return v;
}

// --- The modes ----------------------------------------------------------------------------

void SculptureWindow::ModeDown(int mode) {
    switch (mode) {
        case kToolTemporaryAdd:
        case kToolPermanentAdd:
            AddPoint(mode);
            return;
        case kToolAlpha:
        case kToolGamma:
        case kToolMagnitude:
            // The record must be made before the drag touches the segment, since it holds the
            // state that Undo goes back to. RecordEdit returns 0 when there is no memory for that
            // copy, and the edit is then refused.
            if (!RecordEdit(kUndoPositions, kMsgUndoBias)) return;
            toolDrag_ = BeginSettingDrag(segment_, mode, mouseX_, &settingDrag_);
            // If the drag found nothing to work on, the record just pushed comes off again, so
            // Undo does not offer a step that changes nothing.
            if (!toolDrag_) DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
            SetModified(1);
            return;
        case kToolEdit:
            PickPointDown();
            return;
        case kToolPaste:
            PasteDown();
            return;
        case kToolRender:
        case kToolQuick:
            if (RightOrShift()) {
                BeginRubberBand();
                // The band is remembered here because ModeMove and ModeUp go by this flag and not
                // by the keys: letting go of Shift halfway through still leaves a band that is
                // tracked and ended properly.
                renderBand_ = true;
            } else if (mode == kToolQuick) {
                DrawQuickRender();  // a left click previews the whole view
            }
            return;
        case kToolRotate:
        case kToolScale:
            if (!RecordEdit(kUndoPositions, mode == kToolRotate ? kMsgUndoRotate : kMsgUndoScale)) return;
            toolDrag_ = mode == kToolRotate ? BeginRotateDrag(segment_, &rotateDrag_, mouseX_, mouseY_)
                                            : BeginScaleDrag(segment_, &scaleDrag_, mouseX_, mouseY_);
            if (!toolDrag_) DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
            return;
        case kToolExtrude:
            ExtrudeDown();
            return;
        case kToolExtrudeAlong:
            ExtrudeAlongDown();
            return;
        case kToolGroupPolygon:
            LassoDown();
            return;
        case kToolGlue:
        case kToolSizeDecal:
            DecalDown(mode);
            return;
        case kToolCog:
            OriginToolBegin();
            return;
        default:
            return;
    }
}

void SculptureWindow::ModeMove(int mode) {
    switch (mode) {
        case kToolTemporaryAdd:
        case kToolPermanentAdd:
        case kToolEdit:
        case kToolPaste:
        case kToolExtrude:
            // AttachDraggedPoint clears dragging_ when it drops a point, so mouse moves made
            // afterwards with a button still down move nothing.
            if (dragging_) DragSelectionTo();
            return;
        case kToolAlpha:
        case kToolGamma:
        case kToolMagnitude:
            if (!toolDrag_) return;
            ShowSetting(mode, SettingDragTo(segment_, &settingDrag_, mouseX_));
            RedrawAll(0);
            return;
        case kToolRotate:
        case kToolScale: {
            if (!toolDrag_) return;
            const ViewAxes axes = CurrentViewAxes();
            // Ctrl is read again on each move, so pressing or releasing it in the middle of a drag
            // switches between the view's axes and a null pointer at once.
            const ViewAxes* view = (GetInputStateWord() & kInputCtrl) ? &axes : nullptr;
            HWND info = GetPanelWindow(kInfoPanel);
            if (mode == kToolRotate) {
                // Ctrl counts here as well, so holding it both hands over the view's axes and asks
                // for the turn about z.
                const bool aboutZ = (GetInputStateWord() & (kInputRight | kInputCtrl | kInputShift)) != 0;
                // Bit k of the result marks axis k as changed, and just those boxes are rewritten:
                // a result of 5 (binary 101) updates x and z. The box ids must stay consecutive
                // from kSculptRotateX, because k is added to it; the scale boxes below rely on the
                // same order.
                const unsigned changed = RotateDragTo(segment_, &rotateDrag_, mouseX_, mouseY_, g_axisLocks, aboutZ, view);
                const float angles[3] = {rotateDrag_.angles.x, rotateDrag_.angles.y, rotateDrag_.angles.z};
                for (int k = 0; k < 3; ++k)
                    if (info && (changed & (1u << k))) SetEditBoxValue(info, kSculptRotateX + k, "%.2f", angles[k]);
            } else {
                const unsigned changed = ScaleDragTo(segment_, &scaleDrag_, mouseX_, g_axisLocks, view);
                // The factors are shown as percentages, so a factor of 1.25 appears as 125.00.
                const float factors[3] = {scaleDrag_.factors.x, scaleDrag_.factors.y, scaleDrag_.factors.z};
                for (int k = 0; k < 3; ++k)
                    if (info && (changed & (1u << k)))
                        SetEditBoxValue(info, kSculptScaleX + k, "%.2f", factors[k] * 100.0f);
            }
            RedrawAll(0);
            return;
        }
        case kToolRender:
        case kToolQuick:
            if (renderBand_) TrackRubberBand();
            return;
        case kToolGroupPolygon:
            LassoMove();
            return;
        case kToolCog:
            if (originDrag_) OriginToolDrag();
            return;
        default:
            return;
    }
}

void SculptureWindow::ModeUp(int mode) {
    switch (mode) {
        case kToolTemporaryAdd:
        case kToolPermanentAdd:
        case kToolEdit:
        case kToolPaste:
        case kToolExtrude: {
            // This is false when the press started no drag, for instance a right click that
            // changed the selection, or when the point was dropped onto another meanwhile. There
            // is nothing to finish then.
            if (!dragging_) return;
            dragging_ = false;
            SetAbortDragFlag(false);
            // Edit mode alone takes its record back after a motionless click. In the other modes
            // the press itself added, pasted or extruded something, so the record is needed even
            // if the mouse stayed still, and the segment is marked modified for the same reason
            // below.
            if (!dragMoved_ && mode == kToolEdit) DropEdit(dragRecord_);
            dragRecord_ = nullptr;
            if (dragMoved_ || mode != kToolEdit) SetModified(1);
            return;
        }
        case kToolAlpha:
        case kToolGamma:
        case kToolMagnitude:
            toolDrag_ = false;
            RedrawAll(0);
            return;
        case kToolRotate:
        case kToolScale:
            if (!toolDrag_) return;
            toolDrag_ = false;
            EndTransformDrag(segment_);
            // The panel showed the running angles or factors of this drag. They go back to
            // neutral, 0.00 degrees or 100.00 percent, ready for the next one.
            if (HWND info = GetPanelWindow(kInfoPanel))
                for (int k = 0; k < 3; ++k)
                    SetEditBoxValue(info, (mode == kToolRotate ? kSculptRotateX : kSculptScaleX) + k, "%.2f",
                                    mode == kToolRotate ? 0.0f : 100.0f);
            SetModified(1);
            RedrawAll(0);
            return;
        case kToolRender:
        case kToolQuick:
            // Only a right drag (or Shift) has a band to end; a left click drew already.
            if (renderBand_) EndRubberBand();
            renderBand_ = false;
            return;
        case kToolGlue:
        case kToolSizeDecal:
            DecalUp(mode);
            return;
        case kToolCog:
            if (originDrag_) OriginToolEnd();
            return;
        default:
            return;
    }
}

// --- The centre of gravity ------------------------------------------------------------------

// A segment turns in its figure about its model's origin: the COG tool moves the model so
// that the point clicked (or dragged to) becomes the origin.
void SculptureWindow::OriginToolBegin() {
    SplineNode** model = segment_->ModelSplines();
    if (!model || !*model) return;
    originDrag_ = true;
    g_originPick = Vec3();
    // Running one drag step at once gives a click without any motion its pick too.
    OriginToolDrag();
}

void SculptureWindow::OriginToolDrag() {
    // The mouse in the view plane through the view's origin, on the grid while snapping; the
    // axes switched off stay at 0.
    Vec3 p = AddPosition(0);
    // A set bit in g_axisLocks means the axis is free to move. The test comes after AddPosition
    // has turned the point into model space, so the bits refer to the model's axes and not to the
    // screen's.
    if (!(g_axisLocks & kAxisMoveX)) p.x = 0;
    if (!(g_axisLocks & kAxisMoveY)) p.y = 0;
    if (!(g_axisLocks & kAxisMoveZ)) p.z = 0;
    g_originPick = p;
    DrawCrossInViews(p, false);
    const float shown[3] = {p.x, p.y, p.z};
    ShowSelection(shown);
}

void SculptureWindow::OriginToolEnd() {
    originDrag_ = false;
    DrawCrossInViews(g_originPick, true);
    SplineNode** model = segment_->ModelSplines();
    const Vec3 picked = g_originPick;
    // A pick of exactly 0, 0, 0 is the origin the model has already. Returning before RecordEdit
    // keeps such a click from leaving an Undo step or, with structural undo switched off, from
    // clearing the whole history.
    if (!model || (picked.x == 0 && picked.y == 0 && picked.z == 0)) return;
    if (!RecordEdit(kUndoStructure, kMsgUndoOrigin)) return;
    // The model's own splines and the working splines are handed over together, so that both shift
    // by the same amount and stay in line with each other.
    MoveOrigin(*model, segment_->workingSplines, picked);
    // The model moved under the view: the view is centred on the new origin.
    view_.panX = 0;
    view_.panY = 0;
    ModelEdited();
    ShowCurrentPosition();
}

// --- Adding points ------------------------------------------------------------------------

void SculptureWindow::AddPoint(int mode) {
    SplineNode** model = segment_->ModelSplines();
    if (!model || !EnsureEditState(segment_)) return;
    EditState* state = segment_->editState;
    if (RightOrShift()) {
        // The right button drops the point being added onto the point under it, and
        // permanent add ends.
        if (mode == kToolPermanentAdd) ExitEditMode();
        PickAndEdit();
        return;
    }
    ControlPoint* from = nullptr;
    ControlPoint* partner = nullptr;
    // This depth is used when there is no point to take one from: an empty model, or permanent add
    // without a current point.
    float depth = defaultDepth_;
    if (mode == kToolTemporaryAdd) {
        // A click near a point adds on from it; anywhere else begins a new spline at the
        // depth of the nearest point.
        ClearCpSelection(state);
        if (*model) {
            // The search works in pixels from the view's centre with y upwards, hence the swapped
            // subtraction for y. With the centre at 100, 100, a click at 110, 80 becomes 10, 20.
            const NearestPoint nearest = NearestPointInView(view_, viewTransform_, *model, segment_->workingSplines,
                                                            nullptr, static_cast<float>(mouseX_ - view_.centerX),
                                                            static_cast<float>(view_.centerY - mouseY_));
            if (nearest.point) {
                depth = ViewDepth(nearest.point);
                // The comparison is strict: at 5.9 pixels the click adds on from the point, while
                // at exactly 6 it begins a new spline that merely takes over the point's depth.
                if (nearest.distance < kAttachDistance) {
                    from = nearest.point;
                    partner = nearest.partner;
                }
            }
        }
    } else {
        // Permanent add goes on from the current point, click after click.
        from = CurrentPointOf(segment_);
        partner = CurrentPartnerOf(segment_);
        if (from) {
            ClearCpSelection(state);
            depth = ViewDepth(from);
            state->flags |= EDIT_STEP_FORWARD;
        }
    }
    if (!RecordEdit(kUndoAddedPoint, kMsgUndoAdd)) return;
    // RecordEdit has just pushed a SculptUndo, which makes the cast valid. The pointer can still
    // be null, as RecordEdit also succeeds when the window has no undo stack, so it is tested
    // before use.
    auto* record = static_cast<SculptUndo*>(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
    if (!AddPointAt(segment_, AddPosition(depth), from, partner)) {
        DropEdit(record);
        return;
    }
    // The record was saved before the point existed, so it has to be told afterwards which point
    // the edit added.
    if (record) record->NoteAddedPoint(segment_, CurrentPointOf(segment_));
    pendingFirstClick_ = false;
    SetModified(1);
    RedrawAll(0);
    RefreshSelectionInfo();
    // The new point follows the mouse until the button is released, all within the one Undo step
    // recorded above.
    BeginPointDrag();
}

// --- Edit mode ----------------------------------------------------------------------------

void SculptureWindow::PickPointDown() {
    const std::uint32_t input = GetInputStateWord();
    // Both buttons together: the point being dragged drops onto the point under it.
    if ((input & kInputLeft) && (input & kInputRight) && !(input & kInputShift)) {
        PickAndEdit();
        return;
    }
    SplineNode** model = segment_->ModelSplines();
    if (!model || !*model || !EnsureEditState(segment_)) return;
    EditState* state = segment_->editState;
    const bool right = RightOrShift();
    // A right click builds on the selection. A point that an earlier click selected on its own is
    // passed through ToggleAttachedPoints and loses its flag, instead of being cleared; the newly
    // picked point gets the same call further down.
    if (right && (state->flags & EDIT_CURRENT_SELECTED)) {
        ToggleAttachedPoints(segment_);
        state->flags &= ~EDIT_CURRENT_SELECTED;
    } else {
        ClearCpSelection(state);
    }
    const NearestPoint nearest = NearestPointInView(view_, viewTransform_, *model, segment_->workingSplines, nullptr,
                                                    static_cast<float>(mouseX_ - view_.centerX),
                                                    static_cast<float>(view_.centerY - mouseY_));
    if (!nearest.point) {
        RedrawAll(0);
        return;
    }
    state->currentPoint = nearest.point;
    state->currentPartner = nearest.partner;
    // A click with nothing selected makes the point the selection on its own.
    if (!state->selection) {
        AddToSelection(&state->selection, nearest.point, nearest.partner);
        state->flags |= EDIT_CURRENT_SELECTED;
    }
    RefreshSelectionInfo();
    ShowCurrentPosition();
    // A right click changes the selection and no positions, so it leaves before a record is made
    // or a drag begins.
    if (right) {
        ToggleAttachedPoints(segment_);
        RedrawAll(0);
        return;
    }
    RedrawAll(0);
    RecordEdit(kUndoPositions, kMsgUndoMove);
    // A click that moves nothing leaves no Move to undo (dropped on the button's release).
    dragRecord_ = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
    BeginPointDrag();
}

void SculptureWindow::PickAndEdit() {
    AttachDraggedPoint();
}

void SculptureWindow::AttachDraggedPoint() {
    ControlPoint* cp = segment_ ? CurrentPointOf(segment_) : nullptr;
    if (!cp || !segment_->ModelSplines()) return;
    Vec3 p = cp->Position();
    // The search starts from where the dragged point is drawn, not from the mouse: its position is
    // taken into view space and projected to pixels from the view's centre. A point that cannot be
    // projected has nothing to be compared with, and the drop is given up.
    TransformPoint(viewTransform_, &p);
    float sx = 0, sy = 0;
    if (!ProjectViewOffset(view_, p, &sx, &sy)) return;
    // The dragged point is passed along to be left out of the search; it would otherwise find
    // itself at distance 0.
    const NearestPoint target = NearestPointInView(view_, viewTransform_, *segment_->ModelSplines(),
                                                   segment_->workingSplines, cp, sx, sy);
    // Here a distance of exactly 6 pixels still attaches, unlike in AddPoint.
    if (!target.point || target.distance > kAttachDistance) return;
    if (!RecordEdit(kUndoStructure, kMsgUndoJoin)) return;
    UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
    // The drag ends here and not at the button's release, so ModeUp will find nothing to finish.
    // The fields are reset before ReleaseCapture, which sends WM_CAPTURECHANGED to this window
    // before it returns.
    dragging_ = false;
    dragRecord_ = nullptr;
    buttonHeld_ = false;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (AttachCurrentPoint(segment_, target.point)) {
        ModelEdited();
        RefreshSelectionInfo();
    } else {
        // With structural undo off the record is null and DropEdit does nothing; otherwise it
        // removes the record if that is still on top of the stack.
        DropEdit(record);
    }
}

// --- Dragging the selection ---------------------------------------------------------------

void SculptureWindow::BeginPointDrag() {
    ControlPoint* cp = CurrentPointOf(segment_);
    Vec3 at = cp ? cp->Position() : Vec3();
    TransformPoint(viewTransform_, &at);
    // The drag keeps the view depth of the current point, so the mouse is read in a plane parallel
    // to the screen through that point. Without a current point the model's origin supplies the
    // depth.
    dragDepth_ = at.z;
    dragging_ = true;
    dragMoved_ = false;
    dragFirstMove_ = true;
    SetAbortDragFlag(true);
    // Capture keeps the mouse messages coming to this window when the pointer leaves it during the
    // drag.
    SetCapture(hwnd_);
    if (GetToolMode() == kToolExtrude) {
        // The first step brings the current point under the mouse.
        dragViewX_ = at.x;
        dragViewY_ = at.y;
    } else {
        // Starting from the mouse and not from the point keeps a click slightly off the point from
        // making it jump: the DragSelectionTo call below then finds a difference of 0 and returns.
        // For an extrusion that same call makes the first step, so a point at view x 10 with the
        // mouse at 14 moves by 4.
        const Vec3 v = MouseToView(mouseX_, mouseY_, dragDepth_);
        dragViewX_ = v.x;
        dragViewY_ = v.y;
    }
    DragSelectionTo();
}

void SculptureWindow::DragSelectionTo() {
    const Vec3 v = MouseToView(mouseX_, mouseY_, dragDepth_);
    // Each step is the difference from the last position read. With snapping on, both positions
    // lie on the grid, so points move in whole grid steps and keep their own offset from it; an
    // extrusion's first step instead starts from the point's unsnapped place.
    const float dx = v.x - dragViewX_, dy = v.y - dragViewY_;
    if (dx == 0 && dy == 0) return;
    // The reference moves on before the axis switches are applied, so motion along a switched-off
    // axis is used up and does not come back as a jump when the axis is switched on.
    dragViewX_ = v.x;
    dragViewY_ = v.y;
    Vec3 step;
    const std::uint32_t input = GetInputStateWord();
    // Without Ctrl the step lies in the view plane and is turned into model space. With Ctrl it is
    // taken along the model's axes whatever the view shows: a mouse step of 3, 2 gives 3, 0, 2, or
    // 3, 2, 0 when Shift or the right button is held too.
    if (!(input & kInputCtrl)) {
        step = Vec3(dx, dy, 0);
        TransformPoint(inverseView_, &step);
    } else if (!(input & (kInputShift | kInputRight))) {
        step = Vec3(dx, 0, dy);  // vertical motion moves along z
    } else {
        step = Vec3(dx, dy, 0);
    }
    // Switched-off move axes stay where they are.
    if (!(g_axisLocks & kAxisMoveX)) step.x = 0;
    if (!(g_axisLocks & kAxisMoveY)) step.y = 0;
    if (!(g_axisLocks & kAxisMoveZ)) step.z = 0;
    // When the switched-off axes leave nothing of the step, dragMoved_ stays false, so an Edit
    // drag that moved nothing still gives its record back in ModeUp.
    if (step.x == 0 && step.y == 0 && step.z == 0) return;
    MoveSelectionBy(segment_, step);
    dragMoved_ = true;
    dragFirstMove_ = false;
    RedrawAll(0);
    ShowCurrentPosition();
}

// --- Paste and extrude --------------------------------------------------------------------

void SculptureWindow::PasteDown() {
    if (!SplineClipboard() || !EnsureEditState(segment_)) return;
    DeselectAll(segment_->editState);
    if (!RecordEdit(kUndoStructure, kMsgUndoPaste)) return;
    // At the mouse, at the depth of the current point (the view's origin without one).
    ControlPoint* cp = CurrentPointOf(segment_);
    float depth = 0;
    if (cp) depth = ViewDepth(cp);
    const Vec3 at = AddPosition(depth);
    // A paste that fails takes its record back and begins no drag.
    if (!PasteSplines(segment_, &at)) {
        DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
        return;
    }
    SetModified(1);
    RefreshSelectionInfo();
    RedrawAll(0);
    BeginPointDrag();
}

void SculptureWindow::ExtrudeDown() {
    if (!RecordEdit(kUndoStructure, kMsgUndoExtrude)) return;
    if (!ExtrudeSelection(segment_)) {
        DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
        MessageBoxRes(kMsgTroubleExtruding, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        return;
    }
    SetModified(1);
    RefreshSelectionInfo();
    // The tool mode is still Extrude at this point, and BeginPointDrag depends on that to bring
    // the new points under the mouse.
    BeginPointDrag();
}

void SculptureWindow::ExtrudeAlongDown() {
    SplineNode** model = segment_->ModelSplines();
    EditState* state = segment_->editState;
    if (!model || !*model || !state) return;
    ClearCpSelection(state);
    const NearestPoint nearest = NearestPointInView(view_, viewTransform_, *model, segment_->workingSplines, nullptr,
                                                    static_cast<float>(mouseX_ - view_.centerX),
                                                    static_cast<float>(view_.centerY - mouseY_));
    // Two things are needed: a selection to sweep, and a clicked point whose spline gives the
    // path. The sweep is complete with the click, so no drag follows.
    if (!nearest.point || !state->selection) return;
    if (!RecordEdit(kUndoStructure, kMsgUndoExtrudeAlong)) return;
    if (!SweepSelectionAlongSpline(segment_, nearest.point))
        MessageBoxRes(kMsgTroubleExtruding, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
    SetModified(1);
    RedrawAll(1);
    RefreshSelectionInfo();
}

// --- The lasso ----------------------------------------------------------------------------

void SculptureWindow::DrawLassoLine(int x0, int y0, int x1, int y1) {
    // The mode and pen in use are read first and put back at the end, so that later drawing in the
    // window does not inherit the XOR settings.
    const int rop = GetDrawMode();
    const COLORREF pen = PenColor();
    // XOR drawing undoes itself: the same line drawn a second time restores the pixels beneath.
    // LassoMove erases with this, without redrawing the model.
    SetDrawMode(R2_XORPEN);
    SetPen(kLassoColour);
    MoveTo(x0, y0);
    LineTo(x1, y1);
    SetPen(pen);
    SetDrawMode(rop);
}

void SculptureWindow::LassoDown() {
    if (!EnsureEditState(segment_)) return;
    EditState* state = segment_->editState;
    ClearCpSelection(state);
    // Corners in the view's pixels with y upwards, as the points are projected.
    const LassoCorner corner{mouseX_ - view_.centerX, view_.centerY - mouseY_};
    if (pendingFirstClick_ || lasso_.corners.empty() || lasso_.closed) {
        const std::uint32_t input = GetInputStateWord();
        // A plain click starts the selection afresh, while Shift, Ctrl or the right button keeps
        // what is selected. The keys are read at the first corner and not again for later ones.
        if (!(input & (kInputShift | kInputCtrl | kInputRight))) ClearSelection(&state->selection);
        BeginLasso(&lasso_, corner, (input & kInputCtrl) != 0);
        pendingFirstClick_ = false;
        // These hold the far end of the rubber line. Starting at the corner itself makes the first
        // erase in LassoMove a line of no length, which draws nothing.
        lassoX_ = mouseX_;
        lassoY_ = mouseY_;
        RedrawAll(0);
        return;
    }
    const LassoCorner last = lasso_.corners.back();
    // While the polygon is open, the line LassoMove drew last stays on screen as the finished
    // edge, and the next rubber line starts from the new corner.
    if (!AddLassoCorner(&lasso_, corner)) {
        lassoX_ = mouseX_;
        lassoY_ = mouseY_;
        return;
    }
    // Closed: the rubber lines go with the redraw, the points inside are chosen.
    (void)last;
    const Transform view = viewTransform_;
    const ViewGeometry geometry = view_;
    // The callback brings a point into the corners' units, whole pixels from the view's centre
    // with y upwards, cutting fractions towards zero: 12.9 becomes 12. It returns false for a
    // point that cannot be projected.
    LassoSelect(segment_, lasso_, [&](const Vec3& position, int* x, int* y) {
        Vec3 p = position;
        TransformPoint(view, &p);
        float ox, oy;
        if (!ProjectViewOffset(geometry, p, &ox, &oy)) return false;
        *x = static_cast<int>(ox);
        *y = static_cast<int>(oy);
        return true;
    });
    // An empty lasso makes the next click in this mode a first corner again.
    lasso_ = Lasso();
    state->groupName.clear();
    RedrawAll(0);
    ExitEditMode();
}

void SculptureWindow::LassoMove() {
    if (lasso_.corners.empty() || lasso_.closed) return;
    const LassoCorner last = lasso_.corners.back();
    // This turns the stored corner back into window pixels, the reverse of the sum in LassoDown:
    // with the centre at 100, 100, a corner of 30, 30 lies at 130, 70.
    const int cx = view_.centerX + last.x, cy = view_.centerY - last.y;
    // The old line must be drawn over before lassoX_ and lassoY_ change; with its end point lost
    // it could not be erased and would stay on the view.
    DrawLassoLine(cx, cy, lassoX_, lassoY_);
    lassoX_ = mouseX_;
    lassoY_ = mouseY_;
    DrawLassoLine(cx, cy, lassoX_, lassoY_);
}
