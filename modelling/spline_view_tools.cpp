// The view tools the spline-edit windows share: Zoom, Move (pan), Turn and the area
// selection band, each one drag from button down to button up.
#include <algorithm>
#include <cmath>

#include "foundation/app/global_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/input_state.h"
#include "modelling/sculpt_edit.h"
#include "modelling/spline_edit_window.h"

namespace {
constexpr COLORREF kBandColour = 0x0000FF;  // red
}  // namespace

bool SplineEditWindow::ViewToolDown() {
    const int mode = GetToolMode();
    if (mode != kToolZoom && mode != kToolMove && mode != kToolGroup && mode != kToolTurn) return false;
    viewDrag_ = true;
    toolStartX_ = bandX_ = mouseX_;
    toolStartY_ = bandY_ = mouseY_;
    startScale_ = view_.scale;
    startPanX_ = std::trunc(view_.panX);
    startPanY_ = std::trunc(view_.panY);
    SetCapture(hwnd_);
    if (mode == kToolGroup) DrawBand();
    if (mode == kToolTurn) {
        // The bird's eye view starts where the current view looks from, pan and zoom kept.
        turnAngles_ = FixedViewAngles(view_.viewNumber, turnAngles_);
        startAngles_ = turnAngles_;
        turnDepth_ = GetModelViewDepth();
        SetCurrentView(kBirdsEyeView);
        fixedView_ = false;
        ComputeViewOrientation();
        if (GetGlobalSettings().perspectiveBirdsEye) {
            ViewWindow::ApplyBirdsEyePerspective(true);
            ComputeViewOrientation();
        }
        SetView(kBirdsEyeView);
    }
    return true;
}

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

bool SplineEditWindow::ViewToolMove() {
    if (!viewDrag_) return false;
    switch (GetToolMode()) {
        case kToolZoom: {
            // The zoom grows with the square of the distance from the view's left edge.
            if (toolStartX_ == view_.left) return true;
            const float r = static_cast<float>(mouseX_ - view_.left) / static_cast<float>(toolStartX_ - view_.left);
            view_.scale = std::max(startScale_ * r * r, kMinViewScale);
            Redraw(0);
            break;
        }
        case kToolMove:
            view_.panX = startPanX_ + static_cast<float>(mouseX_ - toolStartX_) / view_.scale;
            view_.panY = startPanY_ + static_cast<float>(toolStartY_ - mouseY_) / view_.scale;
            Redraw(0);
            break;
        case kToolTurn: {
            // One degree a pixel; the view turns about the point it looks at.
            Vec3 angles = startAngles_;
            angles.x += static_cast<float>(mouseY_ - toolStartY_);
            if (GetInputStateWord() & (kInputCtrl | kInputShift | kInputRight)) {
                angles.z += static_cast<float>(mouseX_ - toolStartX_);
            } else {
                angles.y += static_cast<float>(mouseX_ - toolStartX_);
            }
            TurnViewAbout(angles, &turnDepth_);
            Redraw(0);
            break;
        }
        case kToolGroup:
            DrawBand();
            bandX_ = mouseX_;
            bandY_ = mouseY_;
            DrawBand();
            break;
        default:
            break;
    }
    return true;
}

bool SplineEditWindow::ViewToolUp() {
    if (!viewDrag_) return false;
    viewDrag_ = false;
    if (GetCapture() == hwnd_) ReleaseCapture();
    const int mode = GetToolMode();
    if (mode == kToolGroup) {
        DrawBand();
        const Transform view = viewTransform_;
        const ViewGeometry geometry = view_;
        SelectPointsInRect(
            segment_,
            [&](const Vec3& position, int* x, int* y) {
                Vec3 p = position;
                TransformPoint(view, &p);
                return ProjectViewPoint(geometry, p, x, y);
            },
            toolStartX_, toolStartY_, bandX_, bandY_, (GetInputStateWord() & kInputCtrl) != 0);
        RedrawAll(0);
    } else if (mode == kToolZoom) {
        BackToEditMode();
    } else if (mode == kToolTurn) {
        savedTurnAngles_ = turnAngles_;
    }
    pictureMark_ = 0;
    return true;
}
