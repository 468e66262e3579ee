// The Skeletal window's camera view (view 7): the figure seen through the scene's camera at
// the window's frame, the camera and its target taken relative to where the scene places
// the figure, with the ground's grid and the output picture's frame and safe areas; and
// the view a render run draws the window's frames through.
#include <algorithm>

#include "choreography/choreography.h"
#include "choreography/direction_settings.h"
#include "choreography/scene_overlays.h"
#include "foundation/views/frame_plot.h"
#include "render/preview/win32/view_redraw.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"
#include "staging/posed_scene.h"

namespace {

constexpr COLORREF kGridColour = 0x808080;
// The grid's reach on the ground, each way.
constexpr float kGridReach = 5000.0f;

}  // namespace

void SkeletalWindow::ComputeCameraView(bool frame) {
    Choreography& c = GetChoreography();
    const float at = Frame();
    // The figure stands at its own origin here: the scene's camera is taken relative to the
    // place its path gives the figure.
    const Vec3 place = ScenePlaceOfFigure(figure_, at);
    float roll = 0, pan = 0, tilt = 0, focal = 0;
    CameraLensAt(&c, at, &roll, &pan, &tilt, &focal);
    viewTransform_ = LookAtTransform(CameraPositionAt(&c, at) - place, CameraTargetAt(&c, at) - place, roll, pan, tilt);
    TransposeTransform(viewTransform_, &inverseView_);
    inverseView_.t = Vec3();
    view_.perspective = std::min(focal * -6.0f, -1.0f);
    if (frame) cameraFrame_.Keep(&view_, c.outputWidth, c.outputHeight, c.pixelAspect);
}

void SkeletalWindow::ComputeRenderView() {
    // The figure in this window's action, posed at the frame when it is next drawn.
    if (figure_ && GetActionRecord()) BindFigureToAction(figure_, GetActionRecord());
    if (figure_) figure_->figureFlags |= kFigureRepose;
    if (view_.viewNumber == kCameraView) ComputeCameraView(false);
}

bool SkeletalWindow::FitCameraFrame() {
    if (view_.viewNumber != kCameraView) return false;
    cameraFrame_.Forget();
    ComputeCameraView(true);
    pictureMark_ = 0;
    return true;
}

void SkeletalWindow::DrawGround() {
    if (view_.viewNumber != kCameraView) {
        DrawGroundAxes();
        return;
    }
    const DirectionSettings& settings = GetDirectionSettings();
    // The step the Direction window's grid takes: a unit at the least, so the ground holds at
    // most ten thousand lines each way.
    const float step = settings.gridSpacing >= 1 ? settings.gridSpacing : 1.0f;
    // Lines closer than five pixels would only grey the ground over.
    if ((settings.flags & kDirectionGrid) && view_.scale * step >= 5.0f) {
        const COLORREF pen = PenColor();
        SetPen(kGridColour);
        const int lines = static_cast<int>(kGridReach / step);
        ViewDrawingPoll poll;
        for (int i = -lines; i <= lines && !poll.Stopped(); ++i) {
            const float at = static_cast<float>(i) * step;
            DrawFigureLine(Vec3(at, 0, -kGridReach), Vec3(at, 0, kGridReach));
            DrawFigureLine(Vec3(-kGridReach, 0, at), Vec3(kGridReach, 0, at));
        }
        SetPen(pen);
    }
    // The picture's frame and its safe areas over the view (not in a rendered picture).
    if (dc_ && !InRenderView() && cameraFrame_.Sized()) {
        const CameraFrame& f = cameraFrame_.Frame();
        DrawSafeFrames(this, TruncatePixel(f.left), TruncatePixel(f.top), TruncatePixel(f.width),
                       TruncatePixel(f.height), settings.display);
    }
}
