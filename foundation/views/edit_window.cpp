#include "foundation/views/edit_window.h"

#include <algorithm>
#include <cmath>

#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"

namespace {

// View settings dialog "DlgViewSettings".
constexpr int kRollField = 101;
constexpr int kTiltField = 102;
constexpr int kSwivelField = 103;
constexpr int kZoomField = 104;
constexpr int kPanXField = 105;
constexpr int kPanYField = 106;

float ClampAngle(float degrees) { return std::max(-180.0f, std::min(180.0f, degrees)); }

}  // namespace

Vec3 FixedViewAngles(int view, const Vec3& turn) {
    switch (view) {
        case 1:
            return Vec3(0, 0, 180);  // Back
        case 2:
            return Vec3(0, 0, 90);  // Left
        case 3:
            return Vec3(0, 0, -90);  // Right
        case 4:
            return Vec3(90, 0, 0);  // Top
        case 5:
            return Vec3(-90, 0, 0);  // Bottom
        case kBirdsEyeView:
            return turn;
        default:
            return Vec3(0, 0, 0);  // Front
    }
}

EditWindow::EditWindow() {
    for (float& s : viewScales_) s = 1.0f;
}

void EditWindow::ShowSelection(const float*) {}
void EditWindow::RefreshSelectionInfo() {}

void EditWindow::SetView(int view) {
    const int combo = ViewComboId();
    Window* topBar = combo ? FindWindowOfKind(kKindTopBar) : nullptr;
    if (topBar && topBar->Handle()) ComboBoxSetCurSel(topBar->Handle(), combo, view);
}

void EditWindow::SetCurrentView(int view) {
    if (view < 0 || view >= kViewPointCount || view == view_.viewNumber) return;
    const int old = view_.viewNumber;
    const float panX = view_.panX, panY = view_.panY, scale = view_.scale;
    view_.viewNumber = static_cast<std::int16_t>(view);
    if (GetToolMode() != kToolModeTurn) {
        view_.panX = viewOffsetsX_[view];
        view_.panY = viewOffsetsY_[view];
        view_.scale = viewScales_[view];
        KeepViewInRange(&view_);
    }
    if (old >= 0 && old < kViewPointCount) {
        viewOffsetsX_[old] = std::trunc(panX);
        viewOffsetsY_[old] = std::trunc(panY);
        viewScales_[old] = scale;
    }
}

void EditWindow::ComputeViewOrientation() {
    MakeTransformXZY(&viewTransform_, Vec3(0, 0, 0), ViewPointAngles(view_.viewNumber));
    TransposeTransform(viewTransform_, &inverseView_);
    // Only the bird's eye view is seen in perspective, from the eye distance; the inverse stays
    // a pure turn, so that it maps pan offsets and view-plane points.
    if (view_.viewNumber == kBirdsEyeView && view_.IsPerspective()) {
        viewTransform_.t.z = eyeDepth_;
    } else {
        view_.perspective = 0;
    }
}

Vec3 EditWindow::GetViewAngles() {
    const Vec3 a = ViewPointAngles(view_.viewNumber);
    return Vec3(a.z, a.y, a.x);  // the turn angles hold swivel, tilt and roll
}

void EditWindow::ApplyViewSettings(HWND dialog, int anglesChanged) {
    const int current = view_.viewNumber;
    if (current >= 0 && current < kViewPointCount) {
        viewScales_[current] = view_.scale;
        viewOffsetsX_[current] = view_.panX;
        viewOffsetsY_[current] = view_.panY;
    }
    // A field the user left alone keeps what it showed, unrounded: the view point's own
    // angles, pan and zoom.
    const Vec3 shown = EditWindow::GetViewAngles();
    float roll = shown.x, tilt = shown.y, swivel = shown.z;
    GetTypedEditBoxValue(dialog, kRollField, &roll);
    GetTypedEditBoxValue(dialog, kTiltField, &tilt);
    GetTypedEditBoxValue(dialog, kSwivelField, &swivel);
    turnAngles_ = Vec3(ClampAngle(swivel), ClampAngle(tilt), ClampAngle(roll));
    if (anglesChanged) {
        view_.viewNumber = kBirdsEyeView;
        SetView(kBirdsEyeView);
        savedTurnAngles_ = turnAngles_;
        fixedView_ = false;
    }
    GetTypedEditBoxValue(dialog, kPanXField, &view_.panX);
    GetTypedEditBoxValue(dialog, kPanYField, &view_.panY);
    float percent = view_.scale * 100.0f;
    // A zoom that is no number keeps the view as it was.
    if (GetTypedEditBoxValue(dialog, kZoomField, &percent) && std::isfinite(percent))
        view_.scale = std::max(percent * 0.01f, kMinViewScale);
    if (!std::isfinite(view_.panX)) view_.panX = 0;
    if (!std::isfinite(view_.panY)) view_.panY = 0;
    // Typed numbers past what the view can draw exactly are brought back within it.
    KeepViewInRange(&view_);
    ComputeViewOrientation();
    pictureMark_ = 0;
}

void EditWindow::PutBackPlacement(const std::int32_t* p) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!hwnd_ || !GetWindowPlacement(hwnd_, &wp)) return;
    wp.flags = static_cast<UINT>(p[0]);
    wp.showCmd = static_cast<UINT>(p[1]);
    if (p[2] != -1 || p[3] != -1) wp.ptMinPosition = POINT{p[2], p[3]};
    if (p[4] != -1 || p[5] != -1) wp.ptMaxPosition = POINT{p[4], p[5]};
    wp.rcNormalPosition = RECT{p[6], p[7], p[8], p[9]};
    SetWindowPlacement(hwnd_, &wp);
    if (!GetWindowPlacement(hwnd_, &wp)) return;
    const std::int32_t reported[4] = {wp.ptMinPosition.x, wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y};
    for (int i = 0; i < 4; ++i) restoredCorners_[i] = RestoredCorner{p[2 + i], reported[i]};
}

bool EditWindow::SavedPlacement(std::int32_t* placement) const {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!hwnd_ || !GetWindowPlacement(hwnd_, &wp)) return false;
    const std::int32_t values[10] = {static_cast<std::int32_t>(wp.flags),  static_cast<std::int32_t>(wp.showCmd),
                                     wp.ptMinPosition.x,                   wp.ptMinPosition.y,
                                     wp.ptMaxPosition.x,                   wp.ptMaxPosition.y,
                                     wp.rcNormalPosition.left,             wp.rcNormalPosition.top,
                                     wp.rcNormalPosition.right,            wp.rcNormalPosition.bottom};
    for (int i = 0; i < 10; ++i) placement[i] = values[i];
    // Positions the system filled in itself when the window was put back keep the form they
    // were saved in.
    for (int i = 2; i < 6; ++i)
        if (placement[i] == restoredCorners_[i - 2].reported) placement[i] = restoredCorners_[i - 2].saved;
    return true;
}

void EditWindow::FitViewToBox(const Vec3& lo, const Vec3& hi) {
    if (!(lo.x <= hi.x) || !(lo.y <= hi.y) || !(lo.z <= hi.z)) return;
    float minX = lo.x, maxX = hi.x, minY = lo.y, maxY = hi.y;
    if (view_.IsPerspective()) {
        // Seen from the eye a point lies at x / (z / distance): the box's sides are measured at
        // its near and far depths, whichever shows them wider. Depths behind the near plane
        // count as at it.
        auto factor = [&](float z) {
            const float f = std::min(z, kNearPlaneZ) / view_.perspective;
            return f > 0 ? 1.0f / f : 1.0f;
        };
        const float n = factor(hi.z), f = factor(lo.z);
        minX = std::min(lo.x * n, lo.x * f);
        maxX = std::max(hi.x * n, hi.x * f);
        minY = std::min(lo.y * n, lo.y * f);
        maxY = std::max(hi.y * n, hi.y * f);
    }
    view_.panX = -(minX + maxX) / 2;
    view_.panY = -(minY + maxY) / 2;
    const float w = maxX - minX, h = (maxY - minY) * view_.aspect;
    const float width = view_.width, height = view_.height;
    // The wider side in the view's proportions sets the zoom (w / h > width / height, taken
    // without a division so that a line or a point needs no special case); a point keeps it.
    float scale = view_.scale;
    if (w * height > width * h) {
        scale = width / w;
    } else if (h > 0) {
        scale = height / h;
    }
    if (w > 0 || h > 0) view_.scale = std::max(scale * kFitMargin, kMinViewScale);
    // A box too far or too large for an exact view is shown as near as the view can come.
    KeepViewInRange(&view_);
}

void EditWindow::TurnViewAbout(const Vec3& angles, float* depth) {
    Vec3 centre(-view_.panX, -view_.panY, *depth);
    TransformPoint(inverseView_, &centre);
    turnAngles_ = angles;
    ComputeViewOrientation();
    TransformPoint(viewTransform_, &centre);
    view_.panX = -centre.x;
    view_.panY = -centre.y;
    KeepViewInRange(&view_);
    *depth = centre.z - viewTransform_.t.z;
}
