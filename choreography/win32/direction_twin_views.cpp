// Twin View and Quad View of the Direction window: the MDI client rearranged into two or
// four Direction windows on the one choreography, each with its own view point and fitted
// to the paths; the fit itself; and the camera view, seen from the camera on its path.
#include <algorithm>
#include <new>
#include <vector>

#include "choreography/path_editing.h"
#include "choreography/scene_overlays.h"
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/direction_mouse.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/util/messages.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "staging/posed_scene.h"

namespace {
// One more Direction window at the system's default place, part of the layout being made.
DirectionWindow* NewDirectionViewOf(int view) {
    auto* window = new (std::nothrow) DirectionWindow();
    if (!window) return nullptr;
    const HWND hwnd = CreateWindowObject(window, kKindDirection, nullptr, [&] {
        return CreateMdiChild(GetDirectClassName(), "", CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              SW_SHOWNORMAL, window);
    });
    if (!hwnd) return nullptr;  // the registry has deleted the object
    window->SetLayoutMark(true);
    window->SetViewNumber(view);
    window->SetDirectionTitle();
    window->UpdateUndoMenu();
    return window;
}
}  // namespace

Vec3 DirectionWindow::ViewPointAngles(int view) const {
    if (view == 5) return Vec3(-90, 0, 180);
    return EditWindow::ViewPointAngles(view);
}

float DirectionWindow::GetSceneDepth() { return MeanPathViewDepth(&GetChoreography(), CurrentPathView()); }

void DirectionWindow::SetViewPoint(int view) {
    if (view == kCameraView) {
        SetCurrentView(view);
        fixedView_ = true;
        pictureMark_ = 0;
        // Entered afresh: the frame is sized again and the zoom is the frame's own.
        cameraFrame_.Forget();
    } else {
        EditWindow::SetViewPoint(view);
    }
    SetDirectionTitle();
    Redraw(0);
}

void DirectionWindow::ComputeCameraTransform() {
    const Choreography& c = GetChoreography();
    const float frame = GetCurrentFrame();
    float roll = 0, pan = 0, tilt = 0, focal = 0;
    CameraLensAt(&c, frame, &roll, &pan, &tilt, &focal);
    const Vec3 target = CameraTargetAt(&c, frame);
    Vec3 eye = CameraPositionAt(&c, frame);
    // While rendering, the view is the eye the frame is rendered for.
    if (GetToolMode() == kDirectionToolRender || InRenderView()) eye = StereoEyeAt(&c, frame, eye, target);
    viewTransform_ = LookAtTransform(eye, target, roll, pan, tilt);
    TransposeTransform(viewTransform_, &inverseView_);
    // The focal value sets the perspective.
    view_.perspective = std::min(focal * -6.0f, -1.0f);
}

void DirectionWindow::ComputeCameraView() {
    ComputeCameraTransform();
    // The output picture's frame centred in the view sets the zoom, so that the view shows
    // what a rendered frame shows; the user's zoom and pan then stay.
    const Choreography& c = GetChoreography();
    cameraFrame_.Keep(&view_, c.outputWidth, c.outputHeight, c.pixelAspect);
}

void DirectionWindow::ComputeRenderView() {
    switch (view_.viewNumber) {
        case kCameraView:
            // Asked before the run (the window's own view): a camera view not drawn yet gets
            // its frame, as its first drawing would give it.
            if (InRenderView())
                ComputeCameraTransform();
            else
                ComputeCameraView();
            break;
        case 8: ComputeLightView(); break;
        default: ComputeViewOrientation(); break;
    }
}

void DirectionWindow::ZoomToFitPaths() {
    if (view_.viewNumber == kCameraView) return;
    ComputeViewOrientation();
    Vec3 lo, hi;
    if (!ComputePathBounds(&GetChoreography(), viewTransform_, &lo, &hi)) return;
    FitViewToBox(lo, hi);
}

bool DirectionWindow::ArrangeDirectionViews(const int* views, int count) {
    const bool made = ArrangeLayout(views, count, [](int view) -> EditWindow* { return NewDirectionViewOf(view); });
    std::vector<DirectionWindow*> direction;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindDirection && n->window->Handle())
            direction.push_back(static_cast<DirectionWindow*>(n->window));
    for (DirectionWindow* w : direction) {
        w->ZoomToFitPaths();
        w->SetDirectionTitle();
        InvalidateRect(w->Handle(), nullptr, FALSE);
    }
    return made;
}

void DirectionWindow::OpenTwinView() {
    static const int kViews[] = {4, 0};  // this window Top, the new one Front
    if (!ArrangeDirectionViews(kViews, 2)) MessageBoxRes(kMsgNoTwinView, 7);
}

void DirectionWindow::OpenQuadView() {
    static const int kViews[] = {3, kCameraView, 0, 4};  // this window Right; Camera, Front and Top
    if (!ArrangeDirectionViews(kViews, 4)) MessageBoxRes(kMsgNoQuadView, 7);
}

void TwinViewCommand(const DirectionCommand& command) { command.window->OpenTwinView(); }
void QuadViewCommand(const DirectionCommand& command) { command.window->OpenQuadView(); }
