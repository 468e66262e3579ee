// The Direction window's guide markers (the scene keeps a list for each fixed view and one
// for the camera view, saved in its ".cho") with the camera view's ruler readout in output
// pixels, and the View Settings of the camera view, whose typed angles turn the camera.
#include <cmath>
#include <new>

#include "choreography/choreography.h"
#include "choreography/choreography_views.h"
#include "choreography/dynamics.h"
#include "choreography/scene_overlays.h"
#include "choreography/win32/direction_window.h"
#include "foundation/windows/dialog_controls.h"
#include "model/channel/channel_eval.h"

namespace {

// The camera's channels the View Settings' angles key.
enum : short { kCameraRoll = 3, kCameraPan = 4, kCameraTilt = 5 };
// "DlgViewSettings" fields.
enum : int { kRollField = 101, kTiltField = 102, kSwivelField = 103 };

}  // namespace

GuideMarker** DirectionWindow::GetMarkerList(int view) {
    if (view != kCameraView && (view < 0 || view >= kFixedViews)) return nullptr;
    Choreography& c = GetChoreography();
    // A scene read without markers gets its lists when one is first asked for.
    if (!c.views) c.views = new (std::nothrow) ChoreographyViews;
    if (!c.views) return nullptr;
    return view == kCameraView ? &c.views->cameraMarkers : &c.views->markers.heads[view];
}

void DirectionWindow::MarkersChanged() { MarkChoreographyChanged(&GetChoreography()); }

bool DirectionWindow::MarkerOutputPixel(const GuideMarker& marker, int* pixel, int* size) {
    if (view_.viewNumber != kCameraView || !cameraFrame_.Sized()) return false;
    const Choreography& c = GetChoreography();
    const int at = MarkerScreenPosition(view_, marker);
    if (marker.flags & kMarkerHorizontal) {
        *pixel = ::MarkerOutputPixel(at, CameraFrameRect().top, CameraFrameRect().height, c.outputHeight);
        *size = c.outputHeight;
    } else {
        *pixel = ::MarkerOutputPixel(at, CameraFrameRect().left, CameraFrameRect().width, c.outputWidth);
        *size = c.outputWidth;
    }
    return true;
}

Vec3 DirectionWindow::GetViewAngles() {
    if (view_.viewNumber != kCameraView) return EditWindow::GetViewAngles();
    float roll = 0, pan = 0, tilt = 0, focal = 0;
    CameraLensAt(&GetChoreography(), GetCurrentFrame(), &roll, &pan, &tilt, &focal);
    return Vec3(roll, tilt, pan);
}

void DirectionWindow::ApplyViewSettings(HWND dialog, int anglesChanged) {
    Choreography& c = GetChoreography();
    if (view_.viewNumber != kCameraView || !c.camera) {
        EditWindow::ApplyViewSettings(dialog, anglesChanged);
        return;
    }
    // The camera view stays the camera's: its zoom and pan are read as the others', and the
    // angles typed turn the camera itself at the window's frame.
    const std::int16_t view = view_.viewNumber;
    const Vec3 turn = turnAngles_;
    EditWindow::ApplyViewSettings(dialog, 0);
    // The fields held the camera's angles, not the bird's eye view's.
    turnAngles_ = turn;
    view_.viewNumber = view;
    if (!anglesChanged) return;
    const float frame = GetCurrentFrame();
    const struct {
        short channel;
        int field;
    } keys[] = {{kCameraRoll, kRollField}, {kCameraTilt, kTiltField}, {kCameraPan, kSwivelField}};
    bool changed = false;
    for (const auto& k : keys) {
        // Only a field the user typed into keys its angle, whatever its value: one left as
        // the field showed it (a whole number) would cut a fraction off the camera's angle.
        // A value that is no number keys nothing.
        float value = 0;
        if (!GetTypedEditBoxValue(dialog, k.field, &value) || !std::isfinite(value)) continue;
        changed = SetChannelKey(c.camera, k.channel, frame, value) != 0 || changed;
    }
    if (changed) MarkChoreographyChanged(&c);
}
