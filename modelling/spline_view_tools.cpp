// The tools the spline-edit windows share, each one drag from button down to button up:
// Turn (the bird's eye view), Zoom (by dragging, by an area, the perspective's eye distance
// or the template's size), Move (pan, or the template), Pivot and the area selection band;
// and the pick of a tangent handle at an attached point.
#include <algorithm>
#include <cmath>

#include "foundation/app/global_settings.h"
#include "foundation/app/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "model/segment/edit_state.h"
#include "modelling/sculpt_edit.h"
#include "modelling/spline_edit_window.h"

namespace {

constexpr COLORREF kBandColour = 0x0000FF;  // red
// XORed with the picture, white inverts every colour bit, so drawing the same outline a second
// time brings the picture back.
constexpr COLORREF kAreaColour = 0xFFFFFF;
// The perspective's eye never comes nearer than this.
constexpr float kNearestEye = -10.0f;
constexpr float kMinTemplateScale = 0.001f;
constexpr unsigned kSnapOption = 0x02;
// The pivot's coordinates move only along the axes whose move bit is set.
constexpr std::uint32_t kMoveAxisBits[3] = {0x1, 0x2, 0x4};

bool RightOrShift() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }
bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }
bool PerspectiveOn() { return GetGlobalSettings().perspectiveBirdsEye; }

}  // namespace

// Null stands both for no template and for one with an empty picture, so callers need only test
// the pointer.
Rotoscope* SplineEditWindow::ShownTemplate() {
    Rotoscope* t = GetRotoscope();
    return t && !t->picture.empty() ? t : nullptr;
}

// The tool mode is read only here. ViewToolMove and ViewToolUp go by tool_, so a mode change in
// mid-drag does not switch tools. True means the mode belongs to a view tool, even if
// PivotToolDown found no pivot and started nothing.
bool SplineEditWindow::ViewToolDown() {
    switch (GetToolMode()) {
        case kToolZoom:
            ZoomToolDown();
            return true;
        case kToolMove:
            MoveToolDown();
            return true;
        case kToolTurn:
            TurnToolDown();
            return true;
        case kToolPivot:
            PivotToolDown();
            return true;
        case kToolGroup:
            RubberBandToolDown();
            return true;
        default:
            return false;
    }
}

bool SplineEditWindow::ViewToolMove() {
    switch (tool_) {
        case kNoTool:
            return false;
        case kZoomTool:
            ZoomToolMove();
            break;
        case kMoveTool:
            MoveToolMove();
            break;
        case kTurnTool:
            TurnToolMove();
            break;
        case kPivotTool:
            PivotToolMove();
            break;
        case kBandTool:
            RubberBandToolMove();
            break;
    }
    return true;
}

bool SplineEditWindow::ViewToolUp() {
    const int tool = tool_;
    if (tool == kNoTool) return false;
    // tool_ is cleared before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED at once and whatever that leads to must find no drag running. The local
    // copy still picks the ending below.
    tool_ = kNoTool;
    if (GetCapture() == hwnd_) ReleaseCapture();
    switch (tool) {
        case kZoomTool:
            ZoomToolUp();
            BackToEditMode();
            break;
        case kTurnTool:
            TurnToolUp();
            break;
        case kBandTool:
            RubberBandToolUp();
            break;
        // Move and Pivot end alike.
        default:
            MoveToolUp();
            break;
    }
    return true;
}

// Every anchor starts at the mouse, so a drag begins with no offset and an empty band.
// toolStartX2_ is a second horizontal anchor, used by Turn for the third angle. The capture keeps
// moves and the button up coming when the mouse leaves the window.
void SplineEditWindow::StartTool(int tool) {
    tool_ = tool;
    toolStartX_ = toolStartX2_ = bandX_ = mouseX_;
    toolStartY_ = bandY_ = mouseY_;
    SetCapture(hwnd_);
}

void SplineEditWindow::PreparePerspective() {
    // The eye stands its distance before the scene's middle (the first time 600 units).
    if (eyeDistance_ == 0.0f) eyeDistance_ = -600.0f;
    ViewWindow::ApplyBirdsEyePerspective(true);
    ComputeViewOrientation();
}

// --- Turn ---------------------------------------------------------------------------------

void SplineEditWindow::TurnToolDown() {
    StartTool(kTurnTool);
    // The bird's eye view keeps the pan and zoom of the view it is entered from.
    SetCurrentView(kBirdsEyeView);
    fixedView_ = false;
    startAngles_ = turnAngles_;
    ComputeViewOrientation();
    SetView(kBirdsEyeView);
    SetAbortDragFlag(true);
    turnDepth_ = GetModelViewDepth();
    if (PerspectiveOn()) PreparePerspective();
    Redraw(0);
}

void SplineEditWindow::TurnToolMove() {
    // One degree a pixel: up and down turn about the view's x axis; across turns the second
    // angle, or the third with Ctrl, Shift or the right button, each from where it was when
    // the mouse began to work on it.
    Vec3 angles = turnAngles_;
    angles.x = startAngles_.x + static_cast<float>(mouseY_ - toolStartY_);
    // The angle not being worked on has its anchor moved along with the mouse. With startAngles_.y
    // at 10 and toolStartX_ at 100, the mouse at 130 gives 40 degrees. Going on to 150 with Ctrl
    // held takes toolStartX_ to 150, so after Ctrl is let go the second angle continues from where
    // it stood instead of jumping by 20.
    if (GetInputStateWord() & (kInputCtrl | kInputShift | kInputRight)) {
        angles.z = startAngles_.z + static_cast<float>(mouseX_ - toolStartX2_);
        startAngles_.y = angles.y;
        toolStartX_ = mouseX_;
    } else {
        angles.y = startAngles_.y + static_cast<float>(mouseX_ - toolStartX_);
        startAngles_.z = angles.z;
        toolStartX2_ = mouseX_;
    }
    TurnViewAbout(angles, &turnDepth_);
    Redraw(0);
}

void SplineEditWindow::TurnToolUp() {
    SetAbortDragFlag(false);
    savedTurnAngles_ = turnAngles_;
    pictureMark_ = 0;
}

// --- Zoom ---------------------------------------------------------------------------------

void SplineEditWindow::ZoomToolDown() {
    StartTool(kZoomTool);
    if (PerspectiveOn() && view_.viewNumber == kBirdsEyeView) {
        turnDepth_ = GetModelViewDepth();
        PreparePerspective();
        // A hundredth of the distance per pixel, negative like the distance itself.
        // PreparePerspective must run first, since it replaces a zero distance. From -600 the unit
        // is -6, and 20 pixels to the right give -600 + (-20)(-6) = -480.
        zoomUnit_ = eyeDistance_ * 0.01f;
        startDistance_ = eyeDistance_;
    }
    startScale_ = view_.scale;
    if (Rotoscope* t = ShownTemplate()) startTemplateScale_ = t->scale;
    // Decided once at button down and kept for the whole drag, whatever keys change later. Ctrl
    // rules the area out because Ctrl with Shift drags the eye distance.
    area_ = RightOrShift() && !CtrlHeld();
    if (area_) {
        // DrawArea leaves the draw mode at XOR, so the old mode is saved before its first call and
        // put back in ZoomToolUp.
        savedRop_ = GetDrawMode();
        DrawArea();
    } else {
        SetAbortDragFlag(true);
    }
}

// Draws the outline or, called again with the same corners, erases it. Sorting the corners allows
// a drag in any direction, and the added 1 gives an area of no size one pixel to show.
void SplineEditWindow::DrawArea() {
    const COLORREF pen = PenColor();
    SetDrawMode(R2_XORPEN);
    SetPen(kAreaColour);
    SelectHollowBrush();
    DrawRectangle(std::min(toolStartX_, bandX_), std::min(toolStartY_, bandY_), std::max(toolStartX_, bandX_) + 1,
                  std::max(toolStartY_, bandY_) + 1);
    SetPen(pen);
}

void SplineEditWindow::ZoomToolMove() {
    const std::uint32_t input = GetInputStateWord();
    if ((input & kInputCtrl) && (input & kInputShift) && !area_ && PerspectiveOn() &&
        view_.viewNumber == kBirdsEyeView) {
        // The eye comes nearer as the mouse goes right; never nearer than 10 units.
        float distance = startDistance_ + static_cast<float>(toolStartX_ - mouseX_) * zoomUnit_;
        // Distances are negative, so too near means greater than the limit. Moving the anchor to
        // the mouse makes the way back work at once: at -10 with a unit of -6, one pixel to the
        // left gives -16, however far the mouse had overshot.
        if (distance > kNearestEye) {
            distance = kNearestEye;
            startDistance_ = distance;
            toolStartX_ = mouseX_;
        }
        eyeDistance_ = distance;
        view_.perspective = distance;
        eyeDepth_ = distance - turnDepth_;
        ComputeViewOrientation();
        Redraw(0);
        return;
    }
    if ((input & kInputCtrl) && !area_) {
        // Each pixel adds 0.01, so 50 pixels to the right take a scale of 1 to 1.5. Without a
        // shown template, Ctrl falls through to the ordinary zoom.
        if (Rotoscope* t = ShownTemplate()) {
            float scale = startTemplateScale_ + static_cast<float>(mouseX_ - toolStartX_) * 0.01f;
            if (scale < kMinTemplateScale) {
                scale = kMinTemplateScale;
                startTemplateScale_ = scale;
                toolStartX_ = mouseX_;
            }
            t->scale = scale;
            Redraw(0);
            return;
        }
    }
    if (area_) {
        // The old outline must be erased before bandX_ and bandY_ change, or it would stay in the
        // picture.
        DrawArea();
        bandX_ = mouseX_;
        bandY_ = mouseY_;
        DrawArea();
        return;
    }
    // The zoom grows with the square of the distance from the view's left edge.
    if (toolStartX_ == view_.left) return;
    // With the left edge at 0, a drag from 200 to 300 gives r = 1.5 and 2.25 times the starting
    // scale. The return above avoids dividing by zero.
    const float r = static_cast<float>(mouseX_ - view_.left) / static_cast<float>(toolStartX_ - view_.left);
    view_.scale = std::max(startScale_ * r * r, kMinViewScale);
    Redraw(0);
}

void SplineEditWindow::ZoomToolUp() {
    SetAbortDragFlag(false);
    pictureMark_ = 0;
    if (!area_) return;
    // The last outline is erased while the draw mode is still XOR; only then is the saved mode
    // restored.
    DrawArea();
    SetDrawMode(savedRop_);
    area_ = false;
    ZoomToArea(toolStartX_, toolStartY_, bandX_, bandY_);
    Redraw(0);
}

bool SplineEditWindow::ZoomToArea(int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int w = x1 - x0, h = y1 - y0;
    // An area without width or height has no zoom to give: the view stays.
    if (w <= 0 || h <= 0) return false;
    // The pan brings the area's middle to the view's centre and must use the old scale, in which
    // the area was drawn. With the centre at 400, an area from 100 to 200 and a scale of 2, panX
    // grows by (400 - 150) / 2 = 125. The vertical sign is reversed because screen y runs
    // downwards.
    view_.panX += static_cast<float>(view_.centerX - (x0 + x1) / 2) / view_.scale;
    view_.panY += static_cast<float>((y0 + y1) / 2 - view_.centerY) / (view_.scale * view_.aspect);
    // The area's wider side, in the view's proportions, fills the view.
    const float factor = static_cast<float>(w) * view_.bottom <= static_cast<float>(h) * view_.right
                             ? static_cast<float>(view_.bottom - view_.top + 1) / static_cast<float>(h)
                             : static_cast<float>(view_.right - view_.left + 1) / static_cast<float>(w);
    // The smaller of the two fits keeps the whole area in sight. In a view of 0 to 799 by 0 to
    // 599, an area of 100 by 100 takes the height's 600 / 100 = 6; the width's 8 would cut off its
    // top and bottom.
    view_.scale = std::max(view_.scale * factor, kMinViewScale);
    pictureMark_ = 0;
    return true;
}

// --- Move ---------------------------------------------------------------------------------

void SplineEditWindow::MoveToolDown() {
    StartTool(kMoveTool);
    startPanX_ = std::trunc(view_.panX);
    startPanY_ = std::trunc(view_.panY);
    if (Rotoscope* t = ShownTemplate()) {
        startTemplateX_ = t->placement[0];
        startTemplateY_ = t->placement[1];
    }
    SetAbortDragFlag(true);
}

void SplineEditWindow::MoveToolMove() {
    Rotoscope* t = CtrlHeld() ? ShownTemplate() : nullptr;
    if (t) {
        // Placement is whole numbers. Each move counts from the position at button down, so the
        // fractions cut off here do not add up over the drag.
        t->placement[0] = static_cast<std::int32_t>(startTemplateX_ + (toolStartX_ - mouseX_) / view_.scale);
        t->placement[1] = static_cast<std::int32_t>(startTemplateY_ + (mouseY_ - toolStartY_) / view_.scale);
    } else {
        // Pixels become view units by dividing by the scale: 10 pixels at a scale of 2 pan by 5.
        view_.panX = startPanX_ + static_cast<float>(mouseX_ - toolStartX_) / view_.scale;
        view_.panY = startPanY_ + static_cast<float>(toolStartY_ - mouseY_) / (view_.scale * view_.aspect);
    }
    Redraw(0);
}

void SplineEditWindow::MoveToolUp() {
    SetAbortDragFlag(false);
    pictureMark_ = 0;
}

// --- Pivot --------------------------------------------------------------------------------

void SplineEditWindow::PivotToolDown() {
    float* pivot = segment_ ? segment_->Pivot() : nullptr;
    // Returning before StartTool leaves no tool running and no capture taken.
    if (!pivot) return;
    StartTool(kPivotTool);
    Vec3 p(pivot[0], pivot[1], pivot[2]);
    TransformPoint(viewTransform_, &p);
    // The pivot's depth in the view is kept for the whole drag, as the mouse gives only two
    // coordinates.
    pivotDepth_ = p.z;
    // The undo state must be saved before PivotToolMove, which already puts the pivot at the mouse
    // on the click itself.
    SaveUndoState(kUndoPivot);
    PivotToolMove();
}

void SplineEditWindow::PivotToolMove() {
    float* pivot = segment_ ? segment_->Pivot() : nullptr;
    if (!pivot) return;
    float x = 0, y = 0;
    MouseToView(&x, &y, pivotDepth_);
    const SculptureSettings& settings = GetSculptureSettings();
    if (settings.flags & kSnapOption) {
        x = SnapToGrid(x, settings.gridSpacing);
        y = SnapToGrid(y, settings.gridSpacing);
    }
    Vec3 at(x, y, pivotDepth_ - viewTransform_.t.z);
    TransformPoint(inverseView_, &at);
    const float moved[3] = {at.x, at.y, at.z};
    // In a turned view one mouse move can change all three model coordinates, so the point is
    // carried back whole and the axes are chosen afterwards. With bits 0x5 set, x and z follow and
    // y stays.
    for (int i = 0; i < 3; ++i)
        if (g_axisLocks & kMoveAxisBits[i]) pivot[i] = moved[i];
    SetModified(1);
    DrawPivotInViews();
    ShowSelection(pivot);
}

// --- Area selection -----------------------------------------------------------------------

void SplineEditWindow::RubberBandToolDown() {
    StartTool(kBandTool);
    // The first outline has to be drawn here, because each move begins by erasing the one before.
    DrawBand();
}

void SplineEditWindow::RubberBandToolMove() {
    DrawBand();
    bandX_ = mouseX_;
    bandY_ = mouseY_;
    DrawBand();
}

void SplineEditWindow::RubberBandToolUp() {
    DrawBand();
    // The projection below works from these copies, so it stays the same throughout the selection.
    const Transform view = viewTransform_;
    const ViewGeometry geometry = view_;
    SelectPointsInRect(
        segment_,
        [&](const Vec3& position, int* x, int* y) {
            Vec3 p = position;
            TransformPoint(view, &p);
            return ProjectViewPoint(geometry, p, x, y);
        },
        toolStartX_, toolStartY_, bandX_, bandY_, CtrlHeld());
    RedrawAll(0);
    SaveUndoState(kUndoNothing);
}

// Unlike DrawArea, this puts the draw mode back itself, so calls need no setup or ending.
void SplineEditWindow::DrawBand() {
    const int rop = GetDrawMode();
    const COLORREF pen = PenColor();
    SetDrawMode(R2_XORPEN);
    SetPen(kBandColour);
    SelectHollowBrush();
    DrawRectangle(std::min(toolStartX_, bandX_), std::min(toolStartY_, bandY_), std::max(toolStartX_, bandX_) + 1,
                  std::max(toolStartY_, bandY_) + 1);
    SetPen(pen);
    SetDrawMode(rop);
}

// --- Tangent handles ----------------------------------------------------------------------

void SplineEditWindow::PickTangentHandle(int x, int y, ControlPoint** model, ControlPoint** edit) {
    // Both pointers are input and result. They name the same place in two chains of attached
    // points, which are walked in step, and they stay as they were if nothing is picked.
    if (!model || !edit || !*model || !*edit || !segment_) return;
    // The mouse as a direction in the view plane, from the point as the view shows it.
    Vec3 at = (*edit)->Position();
    TransformPoint(viewTransform_, &at);
    float px = 0, py = 0;
    if (!ProjectViewOffset(view_, at, &px, &py)) return;
    float dx = static_cast<float>(x - view_.centerX) - px, dy = static_cast<float>(view_.centerY - y) - py;
    dx /= view_.scale;
    dy /= view_.scale * view_.aspect;
    if (view_.IsPerspective()) {
        // Undoes the perspective's shrinking: at twice the perspective distance f is 2, and the
        // mouse's offset is doubled to match the handles' real size.
        const float f = at.z / view_.perspective;
        dx *= f;
        dy *= f;
    }
    // Every handle of the place: each point's In tangent and its Out tangent reversed, as
    // the view shows them.
    ControlPoint* m = *model;
    ControlPoint* e = *edit;
    // Back to the first point of the place, so that the loop below meets every attached point
    // whichever one was passed in.
    while (m->attachPrev && e->attachPrev) {
        m = m->attachPrev;
        e = e->attachPrev;
    }
    float best = 100000000.0f;
    ControlPoint* bestModel = nullptr;
    ControlPoint* bestEdit = nullptr;
    bool outSide = false;
    Transform turn = viewTransform_;
    // Handles are directions, so they are turned with the view but not shifted by it.
    turn.t = Vec3(0, 0, 0);
    for (; m && e; m = m->attachNext, e = e->attachNext) {
        const Vec3 handles[2] = {e->In(), e->Out() * -1.0f};
        for (int side = 0; side < 2; ++side) {
            Vec3 h = handles[side];
            TransformPoint(turn, &h);
            const float d = std::hypot(dx - h.x, dy - h.y);
            // On a tie the first one found stays, In before Out. Where a curve passes smoothly
            // with In equal to the reversed Out, the In side is therefore picked.
            if (d < best) {
                best = d;
                bestModel = m;
                bestEdit = e;
                outSide = side == 1;
            }
        }
    }
    if (!bestModel) return;
    *model = bestModel;
    *edit = bestEdit;
    // Bit 0x01 records the side picked, set for Out and cleared for In; the other flags are left
    // alone.
    if (EditState* state = segment_->editState) {
        if (outSide) {
            state->flags |= 0x01;
        } else {
            state->flags &= ~0x01u;
        }
    }
}
