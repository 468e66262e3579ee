// The Direction window's shaded views: the scene posed at the window's frame shaded by the
// fast preview as a z-buffer frame shades it (its figures, sphere and cone primitives and
// the blobs of its blobby materials, lit by the scene's own lights with their shadow maps,
// the camera's fog and background, and the view's rotoscope behind), or handed to the photo
// preview; quick lock (every redraw shaded), the Preview tool's quick render, the view from
// a light, and the rotoscopes of the views.
#include "choreography/win32/direction_window.h"

#include <algorithm>
#include <new>

#include "choreography/choreography.h"
#include "choreography/choreography_views.h"
#include "choreography/scene_overlays.h"
#include "choreography/scene_posing.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/windows/input_state.h"
#include "materials/win32/material_panel.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "modelling/segment_shading.h"
#include "staging/blobby_advance.h"
#include "staging/posed_scene.h"
#include "staging/posed_preview.h"
#include "render/frame_driver.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"
#include "render/preview/view_backdrop.h"
#include "render/preview/win32/view_redraw.h"
#include "render/render_scene.h"
#include "render/shading.h"

namespace {

// The light view among the view points.
constexpr int kLightViewNumber = 8;
// The camera's ambient light, in percent.
constexpr short kCameraAmbientChannel = 10;

// The scene posed at the frame (0, or the posing's code).
int PoseScene(Choreography* c, float frame, PosedScene* scene) {
    const int code = UpdateBlobbyObjectsAtFrame(c, scene, frame, false);
    return code ? code : scene->PoseAtFrame(c, frame);
}

// A shaded view's code as it is told: memory that ran out is told as a frame tells it (the
// drawing answers only yes or no), unless quick lock drew the view. Quick lock draws it on
// every redraw, the one the box's closing causes too: it falls back to the view's lines
// instead, and the shared redraw says it once the redraw is over (RedrawView).
int Told(const FrameMemoryWatch& watch, int code, bool quickLocked) {
    return quickLocked ? watch.Code(code) : watch.ShowWhenOutOfMemory(code);
}

// The scene posed at the frame, drawn into a session whose lights are set.
int DrawSceneInto(Choreography* c, float frame, PreviewSession* session, bool quickLocked) {
    const FrameMemoryWatch watch;
    PosedScene scene;
    int code = PoseScene(c, frame, &scene);
    if (code == 0) code = DrawPosedSceneShaded(scene, frame, session);
    // The posing built a render scene of its own: it goes with the posed scene.
    ResetRenderScene();
    return Told(watch, code, quickLocked) == kShadeDone;
}

// The photo preview: the patches of every shown segment where the scene's pose puts it.
int GatherScene(Choreography* c, float frame, RayPreviewScene* rays) {
    // Figures whose files cannot be read are left out (the user heard of them when the scene
    // was opened).
    LoadChoreographyFigures(c, false);
    SceneFrameRequest request;
    request.frame = frame;
    int ok = 1;
    request.visit = [&](FigureNode*, Segment* s) {
        if (ok && !(s->drawMode & kSegmentHidden)) ok = rays->AddSegment(s, s->modelTransform) == 0;
        return 0;
    };
    return ApplyActionsAtFrame(Transform(), c->figures, true, c, request) == 0 && ok;
}

}  // namespace

int DirectionWindow::BuildRenderScene() {
    Choreography& c = GetChoreography();
    const float frame = GetCurrentFrame();
    if (RayPreviewScene* rays = ActiveRayPreviewScene()) return GatherScene(&c, frame, rays);
    // The pieces of the scene handed on (to the graphics-assist plug-in, which lights them).
    if (PreviewSession* session = ActivePreviewSession()) return DrawSceneInto(&c, frame, session, quickLocked_);
    return 1;
}

int DirectionWindow::ShadeView(PreviewSession* session, const ViewRenderMode& mode) {
    Choreography& c = GetChoreography();
    const float frame = GetCurrentFrame();
    const FrameMemoryWatch watch;
    PosedScene scene;
    int code = PoseScene(&c, frame, &scene);
    if (code == 0) {
        SceneShading shading;
        shading.renderFlags = (mode.unlit ? kPreviewUnlit : 0u) | (mode.decals ? kPreviewDecals : 0u);
        shading.shadows = mode.shadows;
        shading.antiAlias = mode.zAntiAlias;
        code = ShadePosedScene(&scene, &c, frame, shading, ViewBackdrop(frame), session);
    }
    // The posing built a render scene of its own: it goes with the posed scene.
    ResetRenderScene();
    return Told(watch, code, quickLocked_) == 0 ? 1 : 0;
}

float DirectionWindow::SceneAmbient() {
    const Choreography& c = GetChoreography();
    return c.camera ? GetChannelValue(c.camera, kCameraAmbientChannel, GetCurrentFrame()) * 0.01f : 0.0f;
}

int DirectionWindow::RedrawShaded(const ViewRenderMode& mode, int drawingMode) {
    SetViewTransform(&viewTransform_);
    return RedrawView(
        this, mode, drawingMode, [&](PreviewSession* session) { return ShadeView(session, mode); },
        [&](const std::function<int(const RenderContext&)>& trace) { return TraceWithSceneLights(trace); });
}

int DirectionWindow::TraceWithSceneLights(const std::function<int(const RenderContext&)>& trace) {
    Choreography& c = GetChoreography();
    const float frame = GetCurrentFrame();
    PosedScene scene;
    const int code = PoseScene(&c, frame, &scene);
    // The posing built a render scene of its own; the trace builds the one it sees.
    ResetRenderScene();
    if (code != 0) return code;
    RenderContext rc;
    scene.FillContext(&c, frame, &rc);
    return trace(rc);
}

Rotoscope* DirectionWindow::GetRotoscope() {
    const int view = view_.viewNumber;
    if (view != kCameraView && (view < 0 || view > 5)) return nullptr;
    Choreography& c = GetChoreography();
    // A scene read without rotoscopes gets its records when one is first asked for.
    if (!c.views) c.views = new (std::nothrow) ChoreographyViews;
    if (!c.views) return nullptr;
    return view == kCameraView ? &c.views->cameraRotoscope : &c.views->rotoscopes[static_cast<std::size_t>(view)];
}

RenderBackground DirectionWindow::ViewBackdrop(float frame) {
    RenderBackground backdrop;
    // Drawing asks without making the records of a scene that has none.
    const Rotoscope* t = GetChoreography().views ? GetRotoscope() : nullptr;
    if (!t || !(backdrop.picture = RotoscopePicture(*t, frame))) return backdrop;
    if (view_.viewNumber == kCameraView) {
        // The camera's picture fills the output frame, as it does behind a rendered frame.
        backdrop.place = {static_cast<int>(CameraFrameRect().left), static_cast<int>(CameraFrameRect().top),
                          static_cast<int>(CameraFrameRect().width), static_cast<int>(CameraFrameRect().height)};
    } else {
        backdrop.place = PlaceTemplate(*t, backdrop.picture->width, backdrop.picture->height, view_.scale, view_.panX,
                                       view_.panY, view_.centerX, view_.centerY);
    }
    return backdrop;
}

void DirectionWindow::DrawViewBackdrop() {
    const RenderBackground backdrop = ViewBackdrop(GetCurrentFrame());
    if (!backdrop.picture) return;
    PaintBackdropPicture(*backdrop.picture, backdrop.place, view_.left, view_.top, view_.right, view_.bottom,
                         [&](int x, int y, std::uint32_t rgba) { frame_.SetFrameBufferPixel(x, y, rgba & 0xFFFFFFu); });
}

bool DirectionWindow::DrawQuickLocked() {
    if (!(QuickRenderFlags & kQuickLock) || !dc_) return false;
    // Quick lock always draws with the fast preview: a ray trace on every redraw would leave
    // no time to work.
    ViewRenderMode mode = CurrentViewRenderMode(kToolModePreview);
    mode.zBuffer = true;
    mode.rayTrace = false;
    // A Move, Turn or Zoom drag has the board driver draw again the list it keeps.
    quickLocked_ = true;
    const QuickLockedRedraw quickLocked;  // the shared redraw says it once, afterwards
    const bool drawn = RedrawShaded(mode, QuickLockDrawingMode(this)) != 0;
    quickLocked_ = false;
    return drawn;
}

void DirectionWindow::DrawQuickRender() {
    // With the Material window's preview armed, this render starts it: the view (or the
    // band) is drawn again after each of the window's edits until the preview ends.
    const bool previewed = RunMaterialPreview(this, [](Window* view) {
        auto* direction = dynamic_cast<DirectionWindow*>(view);
        if (!direction) return false;
        direction->RedrawShaded(CurrentViewRenderMode(kToolModePreview), kToolModePreview);
        return true;
    });
    if (!previewed) RedrawShaded(CurrentViewRenderMode(kToolModePreview), kToolModePreview);
}

void DirectionWindow::DrawRenderedView() {
    const ViewRenderMode mode = CurrentViewRenderMode(kToolModeRender);
    // Wireframe renders are the view's lines.
    if (mode.WireFrame())
        Redraw(0);
    else
        RedrawShaded(mode, kToolModeRender);
}

void DirectionWindow::RedrawRegion() {
    const int mode = GetToolMode();
    if (mode == kToolModePreview) {
        DrawQuickRender();
    } else if (mode == kToolModeRender) {
        // The band is what a Selection render renders from now on.
        SetRenderSelection(view_.left, view_.top, view_.right, view_.bottom);
        DrawRenderedView();
    } else {
        Redraw(0);
    }
}

void DirectionWindow::ComputeLightView() {
    Choreography& c = GetChoreography();
    SceneLight* light = c.currentLight ? c.currentLight : c.lights;
    if (view_.viewNumber != kLightViewNumber || !light) return;
    const float frame = GetCurrentFrame();
    viewTransform_ = LookAtTransform(LightPositionAt(&c, light, frame), LightAimAt(&c, light, frame), 0, 0, 0);
    TransposeTransform(viewTransform_, &inverseView_);
    // The light's focal value widens or narrows the view as the camera's does.
    const float focal = light->set ? GetChannelValue(light->set, kLightFocal, frame) : 100.0f;
    view_.perspective = std::min(focal * -6.0f, -1.0f);
}
