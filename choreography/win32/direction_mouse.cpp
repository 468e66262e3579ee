// The Direction window's mouse: by tool mode, the Add tools make path points where the user
// clicks, Edit picks the nearest path point and drags the selection within the axis limits
// (an end dropped on the other end of its path closes it), the bias tools bend the selected
// points, and Move, Turn and Zoom are the view tools every editing window shares. The
// single undo of the path points takes back the last drag or the last added point.
#include <vector>

#include "choreography/direction_settings.h"
#include "choreography/dynamics.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/direction_panels.h"
#include "choreography/scene_evaluation.h"
#include "choreography/win32/direction_window.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "materials/win32/material_panel.h"
#include "model/spline/selection.h"
#include "render/preview/win32/view_pick.h"
#include "resources/material_ids.h"
#include "resources/direction_ids.h"

namespace {

bool AlternativeUse() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }

int BiasValueOfTool(int mode) {
    switch (mode) {
        case kDirectionToolAlpha: return kBiasAlpha;
        case kDirectionToolGamma: return kBiasGamma;
        default: return kBiasMagnitude;
    }
}

}  // namespace

void InvalidateDirectionViews() { InvalidateWindowsOfKind(kKindDirection); }

PathView DirectionWindow::CurrentPathView() {
    PathView v;
    v.geometry = view_;
    v.geometry.mouseX = mouseX_;
    v.geometry.mouseY = mouseY_;
    v.transform = viewTransform_;
    return v;
}

void DirectionWindow::RedrawDirectionViews() {
    InvalidateDirectionViews();
    if (hwnd_) UpdateWindow(hwnd_);
}

void DirectionWindow::OnMouseDown() {
    if (RulerMouseDown()) return;
    const int mode = GetToolMode();
    // The Material window's picker: the pick is made when the button comes up.
    if (mode == TOOL_MATERIAL_PICKER) {
        picking_ = (GetInputStateWord() & kInputLeft) != 0;
        return;
    }
    const std::uint32_t input = GetInputStateWord();
    if (pointDrag_ && (input & kInputLeft) && (input & kInputRight) && !(input & kInputShift)) {
        // The right button pressed while the left one drags a point keeps the point where it
        // is, as Enter does; for the Add tools it also ends the adding.
        AcceptDraggedPoint();
        if (mode == kDirectionToolAdd || mode == kDirectionToolAddPermanent) {
            DropJustAddedPoint(&GetChoreography());
            BackToEditMode();
            RedrawDirectionViews();
        }
        return;
    }
    buttonDown_ = true;
    // The Preview and Render tools' click or band renders.
    if (PreviewToolDown() || RenderToolDown()) return;
    if (mode == kHelpToolMode || mode == kDirectionToolRender || mode == kDirectionToolPreview) return;
    if (ViewToolDown()) return;
    SetCapture(hwnd_);
    Choreography& c = GetChoreography();
    // The depth a new point takes when there is no current point: the ground's origin.
    Vec3 origin;
    TransformPoint(viewTransform_, &origin);
    switch (mode) {
        case kDirectionToolAdd:
        case kDirectionToolAddPermanent: {
            if (AlternativeUse()) {
                // The other use ends the adding: the Edit tool again.
                DropJustAddedPoint(&c);
                BackToEditMode();
                RedrawDirectionViews();
                return;
            }
            const PathView v = CurrentPathView();
            ControlPoint* made = mode == kDirectionToolAdd ? AddPathPointAtMouse(&c, v, origin.z) : ExtendPathAtMouse(&c, v, origin.z);
            if (!made) return;
            SaveUndoState(kPathUndoAdd);
            BeginPointDrag();
            RedrawDirectionViews();
            return;
        }
        case kDirectionToolAlpha:
        case kDirectionToolGamma:
        case kDirectionToolMagnitude: {
            const PathEditState& edit = GetPathEditState();
            if (!edit.selection) return;
            const int which = BiasValueOfTool(mode);
            const ControlPoint* p = edit.currentPoint ? edit.currentPoint : edit.selection->point;
            SaveUndoState(kPathUndoPoints);
            biasDrag_.Begin(which, mouseX_, PointBias(p, which, c.displayFlags));
            return;
        }
        default:
            EditMouseDown();
            return;
    }
}

void DirectionWindow::EditMouseDown() {
    Choreography& c = GetChoreography();
    PathEditState& edit = GetPathEditState();
    DropJustAddedPoint(&c);
    const PathView v = CurrentPathView();
    const float mx = float(mouseX_ - view_.centerX), my = float(view_.centerY - mouseY_);
    Path* const keptPath = c.currentPath;
    ControlPoint* const keptPoint = edit.currentPoint;
    // Only a point near the mouse is picked: a click in an empty part of the view (the one
    // that gives the view the keys, say) leaves the current path and point as they were.
    if (!(PickPathPoint(&c, v, mx, my, nullptr) < kEditPickDistance)) {
        c.currentPath = keptPath;
        edit.currentPoint = keptPoint;
        RedrawDirectionViews();
        return;
    }
    ControlPoint* picked = edit.currentPoint;
    ChooseTangentSide(&c, v, picked, mx, my);
    if (AlternativeUse()) {
        // The other use flips the picked point in or out of the selection.
        if (IsSelected(picked))
            RemoveFromSelection(&edit.selection, picked);
        else
            AddToSelection(&edit.selection, picked, nullptr);
        SaveUndoState(kPathUndoNone);
        RedrawDirectionViews();
        return;
    }
    if (!edit.selection) {
        // A lone pick: the point is selected for this drag only.
        AddToSelection(&edit.selection, picked, nullptr);
        c.displayFlags |= kDirectionJustAdded;
    }
    // Ctrl drags in depth.
    SaveUndoState(kPathUndoPoints);
    BeginPointDrag();
    // The Attributes panel shows what rides on the picked point's path.
    ShowItemOfCurrentPath(this);
    RedrawDirectionViews();
}

void DirectionWindow::BeginPointDrag() {
    const ControlPoint* current = GetPathEditState().currentPoint;
    if (!current) return;
    Vec3 start = current->Position();
    TransformPoint(viewTransform_, &start);
    dragDepth_ = start.z;
    MouseToView(&lastDragX_, &lastDragY_, dragDepth_);
    pointDrag_ = true;
    pointMoved_ = false;
    FillDirectionInfoPanel(this);
}

void DirectionWindow::DragPoints() {
    Choreography& c = GetChoreography();
    const PathEditState& edit = GetPathEditState();
    if (!pointDrag_ || !edit.selection) return;
    float x = 0, y = 0;
    MouseToView(&x, &y, dragDepth_);
    const float dx = x - lastDragX_, dy = y - lastDragY_;
    if (dx == 0 && dy == 0) return;
    lastDragX_ = x;
    lastDragY_ = y;
    const Vec3 delta = PathDragDelta(dx, dy, GetInputStateWord(), inverseView_, c.displayFlags);
    ShiftSelectedPathPoints(&c, delta);
    pointMoved_ = true;
    FillDirectionInfoPanel(this);
    RedrawDirectionViews();
}

void DirectionWindow::EndPointDrag() {
    if (!pointDrag_) return;
    pointDrag_ = false;
    Choreography& c = GetChoreography();
    if (pointMoved_) {
        MarkChoreographyChanged(&c);
        // An end dropped on the other end of its path closes it; the point it frees is
        // beyond the undo.
        if (ClosePathAtDrop(&c, CurrentPathView())) SaveUndoState(kPathUndoNone);
    }
    AttachPendingChannels(&c);
    RefreshDirectionPanels();
    RedrawDirectionViews();
}

void DirectionWindow::AcceptDraggedPoint() {
    SaveUndoState(kPathUndoDrag);
    if (!GetPathEditState().currentPoint) return;
    const bool dragging = pointDrag_;
    EndPointDrag();
    if (!dragging) {
        // Nothing was being dragged: the keys still ride on the paths as they are now.
        AttachPendingChannels(&GetChoreography());
        RedrawDirectionViews();
    }
}

void DirectionWindow::OnMouseMove() {
    if (RulerMouseMove()) return;
    if (PreviewToolMove() || RenderToolMove()) return;
    if (ViewToolMove()) return;
    if (!buttonDown_) return;
    if (pointDrag_) {
        DragPoints();
        return;
    }
    if (biasDrag_.active) {
        Choreography& c = GetChoreography();
        SetSelectionBias(&c, biasDrag_.which, biasDrag_.Move(mouseX_));
        MarkChoreographyChanged(&c);
        FillDirectionInfoPanel(this);
        RedrawDirectionViews();
    }
}

void DirectionWindow::OnMouseUp() {
    if (picking_) {
        // The figure's segment the ray through the pixel meets goes to the Material window.
        picking_ = false;
        Segment* hit = nullptr;
        ColorMapNode* patchColor = nullptr;
        if (PickSegmentAtPoint(this, mouseX_, mouseY_, &hit, &patchColor)) PickSegmentMaterial(hit, patchColor);
        return;
    }
    if (RulerMouseUp()) return;
    const bool wasDown = buttonDown_;
    buttonDown_ = false;
    if (PreviewToolUp() || RenderToolUp()) return;
    if (ViewToolUp()) return;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (!wasDown) return;
    const int mode = GetToolMode();
    EndPointDrag();
    biasDrag_.active = false;
    // Every tool but the permanent Add is used once.
    if (mode != kDirectionToolAddPermanent && mode != kDirectionToolEdit) BackToEditMode();
}

void DirectionWindow::BackToEditMode() {
    if (GetToolMode() == kDirectionToolEdit) return;
    SelectDirectionTool(IDC_DIRECTION_EDIT, kDirectionToolEdit);
}
