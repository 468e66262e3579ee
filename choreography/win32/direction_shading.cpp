// The Direction window's shaded views: the scene posed at the window's frame drawn by the
// fast preview (its figures, sphere and cone primitives and the blobs of its blobby
// materials) or handed to the photo preview, quick lock (every redraw shaded), the Preview
// tool's quick render, and the view from a light.
#include "choreography/win32/direction_window.h"

#include <algorithm>

#include "choreography/choreography.h"
#include "choreography/scene_overlays.h"
#include "choreography/scene_posing.h"
#include "foundation/app/program_settings.h"
#include "foundation/app/settings_words.h"
#include "foundation/windows/input_state.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "modelling/segment_shading.h"
#include "render/blobby_advance.h"
#include "render/posed_scene.h"
#include "render/preview/posed_preview.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"
#include "render/preview/win32/view_redraw.h"
#include "render/render_scene.h"

namespace {

// The light view among the view points.
constexpr int kLightViewNumber = 8;

// The fast preview: the scene posed at the frame, as the z-buffer frames pose it.
int ShadeScene(Choreography* c, float frame, PreviewSession* session) {
    PosedScene scene;
    int ok = 0;
    if (UpdateBlobbyObjectsAtFrame(c, &scene, frame, false) && scene.PoseAtFrame(c, frame) == 0)
        ok = DrawPosedSceneShaded(scene, frame, session) == kShadeDone;
    // The posing built a render scene of its own: it goes with the posed scene.
    ResetRenderScene();
    return ok;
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
    if (PreviewSession* session = ActivePreviewSession()) return ShadeScene(&c, frame, session);
    return 1;
}

bool DirectionWindow::DrawQuickLocked() {
    if (!(QuickRenderFlags & kQuickLock) || !dc_) return false;
    // Quick lock always draws with the fast preview: a ray trace on every redraw would leave
    // no time to work.
    ViewRenderMode mode = CurrentViewRenderMode(kToolModePreview);
    mode.zBuffer = true;
    mode.rayTrace = false;
    SetViewTransform(&viewTransform_);
    return RedrawView(this, mode, kToolModePreview) != 0;
}

void DirectionWindow::DrawQuickRender() {
    SetViewTransform(&viewTransform_);
    RedrawView(this, CurrentViewRenderMode(kToolModePreview), kToolModePreview);
}

void DirectionWindow::RedrawRegion() {
    if (GetToolMode() == kToolModePreview) {
        DrawQuickRender();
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
