// The Sculpture window's mouse: picking and dragging points in Edit mode, adding points,
// dropping a dragged point onto another; the view tools are the base's.
#include <algorithm>
#include <cmath>

#include "foundation/math/view_transform.h"
#include "model/spline/spline_draw.h"
#include "foundation/windows/input_state.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "materials/win32/material_panel.h"
#include "modelling/patch_pick.h"
#include "modelling/sculpture_window.h"
#include "resources/material_ids.h"

namespace {
// A click nearer than this many pixels picks a point.
constexpr float kPickDistance = 6.0f;
}  // namespace

void SculptureWindow::BeginPointDrag() {
    dragging_ = true;
    dragMoved_ = false;
    dragStartX_ = mouseX_;
    dragStartY_ = mouseY_;
    dragApplied_ = Vec3(0, 0, 0);
    SetCapture(hwnd_);
}

void SculptureWindow::AddPoint(int mode) {
    SplineNode** model = segment_->ModelSplines();
    ControlPoint* from = nullptr;
    ControlPoint* partner = nullptr;
    if (mode == kToolTemporaryAdd) {
        // A click near a point continues its spline from it; anywhere else begins a new one.
        if (model && *model) {
            const NearestPoint nearest =
                NearestPointInView(view_, viewTransform_, *model, segment_->workingSplines, nullptr,
                                   static_cast<float>(mouseX_ - view_.centerX),
                                   static_cast<float>(view_.centerY - mouseY_));
            if (nearest.point && nearest.distance < kPickDistance) {
                from = nearest.point;
                partner = nearest.partner;
            }
        }
    } else {
        // Permanent add goes on from the current point, click after click.
        from = CurrentPointOf(segment_);
        partner = CurrentPartnerOf(segment_);
    }
    if (!RecordEdit(kUndoStructure, kMsgUndoAdd)) return;
    // The new point lies at the depth of the point it continues from.
    if (!AddPointAt(segment_, PixelToModel(mouseX_, mouseY_, from ? ViewDepth(from) : 0.0f), from, partner)) {
        DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
        return;
    }
    ModelEdited();
    BeginPointDrag();
}

void SculptureWindow::OnMouseDown() {
    if (RulerMouseDown()) return;
    if (!segment_) return;
    const std::uint32_t input = GetInputStateWord();
    SplineNode** model = segment_->ModelSplines();
    const int mode = GetToolMode();
    if (mode == TOOL_MATERIAL_PICKER) {
        // The pick is made when the button comes up: the Material window changes then,
        // not while the system still tracks the press in this window.
        picking_ = (input & kInputLeft) != 0;
        return;
    }
    if (mode == kToolTemporaryAdd || mode == kToolPermanentAdd) {
        if (input & (kInputRight | kInputShift)) {
            // The right button (or Shift) drops the current point onto the point under it,
            // closing or joining splines, and ends adding.
            BackToEditMode();
            AttachDraggedPoint();
            return;
        }
        if (input & kInputLeft) AddPoint(mode);
        return;
    }
    // The view tools take either button (the right one draws the zoom's area).
    if (ViewToolDown()) return;
    if (!(input & kInputLeft)) return;
    if (mode != kToolEdit || !model) return;
    const NearestPoint nearest = NearestPointInView(view_, viewTransform_, *model, segment_->workingSplines,
                                                    nullptr, static_cast<float>(mouseX_ - view_.centerX),
                                                    static_cast<float>(view_.centerY - mouseY_));
    const bool ctrl = (GetInputStateWord() & kInputCtrl) != 0;
    if (!nearest.point || nearest.distance >= kPickDistance) {
        // A click on empty space drops the selection (Ctrl keeps it).
        if (!ctrl) ClearSculptSelection(segment_);
        RedrawAll(0);
        return;
    }
    const bool selected = PickPoint(segment_, nearest.point, nearest.partner, ctrl);
    RedrawAll(0);
    if (!selected) return;
    RecordEdit(kUndoPositions, kMsgUndoMove);
    // A click that moves nothing leaves no Move to undo (dropped on the button's release).
    dragRecord_ = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
    BeginPointDrag();
}

void SculptureWindow::OnMouseMove() {
    if (RulerMouseMove()) return;
    if (ViewToolMove()) return;
    if (!dragging_ || !segment_) return;
    Vec3 target(static_cast<float>(mouseX_ - dragStartX_) / view_.scale,
                static_cast<float>(dragStartY_ - mouseY_) / (view_.scale * view_.aspect), 0);
    TransformPoint(inverseView_, &target);
    const Vec3 step = target - dragApplied_;
    if (step.x == 0 && step.y == 0 && step.z == 0) return;
    MoveSelectionBy(segment_, step);
    dragApplied_ = target;
    dragMoved_ = true;
    RedrawAll(0);
}

void SculptureWindow::AttachDraggedPoint() {
    ControlPoint* cp = segment_ ? CurrentPointOf(segment_) : nullptr;
    if (!cp || !segment_->ModelSplines()) return;
    Vec3 p = cp->Position();
    TransformPoint(viewTransform_, &p);
    float sx = 0, sy = 0;
    if (!ProjectViewOffset(view_, p, &sx, &sy)) return;
    const NearestPoint target = NearestPointInView(view_, viewTransform_, *segment_->ModelSplines(),
                                                   segment_->workingSplines, cp, sx, sy);
    if (!target.point || target.distance > kPickDistance) return;
    if (!RecordEdit(kUndoStructure, kMsgUndoJoin)) return;
    UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
    dragging_ = false;
    dragRecord_ = nullptr;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (AttachCurrentPoint(segment_, target.point)) {
        ModelEdited();
    } else {
        DropEdit(record);
    }
}

void SculptureWindow::PickPatchMaterial() {
    FindSegmentPatches(segment_, 1);
    const Transform view = viewTransform_;
    const ViewGeometry geometry = view_;
    const int n = PatchAtOffset(
        segment_->patches, segment_->patchCount,
        [&](const Vec3& p, float* x, float* y, float* depth) {
            Vec3 q = p;
            TransformPoint(view, &q);
            if (!ProjectViewOffset(geometry, q, x, y)) return false;
            *depth = q.z;
            return true;
        },
        static_cast<float>(mouseX_ - view_.centerX), static_cast<float>(view_.centerY - mouseY_));
    PickSegmentMaterial(segment_, n >= 0 ? segment_->patches[n].colorNode : nullptr);
}

void SculptureWindow::OnMouseUp() {
    if (picking_) {
        picking_ = false;
        PickPatchMaterial();
        return;
    }
    if (RulerMouseUp()) return;
    if (ViewToolUp()) return;
    if (!dragging_) return;
    dragging_ = false;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (dragMoved_) SetModified(1);
    if (!dragMoved_) DropEdit(dragRecord_);
    dragRecord_ = nullptr;
    if (GetToolMode() == kToolTemporaryAdd) BackToEditMode();
}
