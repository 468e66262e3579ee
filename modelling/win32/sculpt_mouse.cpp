// The Sculpture window's mouse: the rules every button press, move and release goes
// through (ruler strips, a flattened model, the capture, back to Edit mode after a tool's
// use), then the tool mode's own step (sculpt_tool_drags.cpp; the view tools are the
// base's).
#include "foundation/math/view_transform.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "materials/win32/material_panel.h"
#include "foundation/frame/frame_bars.h"
#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "modelling/flatten.h"
#include "modelling/patch_pick.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/material_ids.h"

namespace {
bool Flattened(Segment* segment) {
    return segment && segment->editState && (segment->editState->flags & EDIT_FLATTENED);
}
}  // namespace

void SculptureWindow::OnMouseDown() {
    if (RulerMouseDown()) return;
    if (!segment_) return;
    const int mode = GetToolMode();
    if (mode == TOOL_MATERIAL_PICKER) {
        // The pick is made when the button comes up: the Material window changes then,
        // not while the system still tracks the press in this window.
        picking_ = (GetInputStateWord() & kInputLeft) != 0;
        return;
    }
    if (mode == kToolEdit && Flattened(segment_)) return;
    buttonHeld_ = true;
    if (mode != kToolGlue && mode != kToolSizeDecal) SetCapture(hwnd_);
    // A band drawn with the left button alone starts a new selection; with the right
    // button or Ctrl it adds to the selection or takes from it.
    if (mode == kToolGroup && !(GetInputStateWord() & (kInputRight | kInputShift | kInputCtrl)) &&
        EnsureEditState(segment_)) {
        DeselectAll(segment_->editState);
        segment_->editState->groupName.clear();
        if (HWND bar = GetTopBar()) ComboBoxSetCurSel(bar, kSculptGroupList, -1);
    }
    if (ViewToolDown()) return;
    ModeDown(mode);
}

void SculptureWindow::OnMouseMove() {
    if (RulerMouseMove()) return;
    if (!segment_) return;
    const int mode = GetToolMode();
    if (mode == kToolEdit && Flattened(segment_)) return;
    if (ViewToolMove()) return;
    // The decal modes follow the mouse with the button up as well.
    if (mode == kToolGlue || mode == kToolSizeDecal) {
        DecalMove(mode);
        return;
    }
    // Permanent add and the lasso follow the mouse once their first click is made.
    const bool follows = (mode == kToolPermanentAdd || mode == kToolGroupPolygon) && !pendingFirstClick_;
    if (follows || buttonHeld_) ModeMove(mode);
}

PickProjection SculptureWindow::PatchProjection() const {
    const Transform view = viewTransform_;
    const ViewGeometry geometry = view_;
    return [view, geometry](const Vec3& p, float* x, float* y, float* depth) {
        Vec3 q = p;
        TransformPoint(view, &q);
        if (!ProjectViewOffset(geometry, q, x, y)) return false;
        *depth = q.z;
        return true;
    };
}

void SculptureWindow::PickPatchMaterial() {
    FindSegmentPatches(segment_, 1);
    const int n = PatchAtOffset(segment_->patches, segment_->patchCount, PatchProjection(),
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
    if (!segment_) return;
    const int mode = GetToolMode();
    if (mode == kToolEdit && Flattened(segment_)) return;
    if (GetCapture() == hwnd_) ReleaseCapture();
    const bool viewTool = ViewToolUp();
    if (!viewTool) ModeUp(mode);
    // Every tool but permanent add, the lasso and the quick render ends with its use (the
    // quick render stays, showing its picture, until another tool or Escape); glue mode
    // stays after a size drag with the left button.
    const bool glueStays = GetToolMode() == kToolGlue && glueFollows_;
    if (mode != kToolPermanentAdd && mode != kToolGroupPolygon && mode != kToolQuick && mode != kToolRender &&
        !glueStays) {
        FillToolsPanel();
        ExitEditMode();
    }
    glueFollows_ = false;
    buttonHeld_ = false;
}
