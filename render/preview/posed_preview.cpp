#include "render/preview/posed_preview.h"

#include <algorithm>

#include "choreography/choreography.h"
#include "modelling/segment_shading.h"
#include "render/posed_scene.h"
#include "render/preview/view_passes.h"
#include "render/render_flags.h"
#include "render/shading.h"

namespace {

constexpr int kStopped = 110;

}  // namespace

int DrawChoreographyFrameShaded(PosedScene* scene, Choreography* c, float frame, int width, int height,
                                std::int16_t detail, float tolerance, PreviewSession* session) {
    if (int code = scene->PoseAtFrame(c, frame)) return code;
    const int w = std::max(1, width), h = std::max(1, height);
    const FrameCamera camera = PosedScene::CameraAt(c, frame, w, c->pixelAspect);
    RenderContext rc;
    scene->FillContext(c, frame, &rc);
    // The camera's image plane is in pixels: a zoom of 1, the pixel's shape as the aspect.
    ViewGeometry view;
    SetViewRect(&view, 0, 0, w - 1, h - 1);
    view.scale = 1;
    view.aspect = c->pixelAspect > 0 ? c->pixelAspect : 1.0f;
    view.perspective = camera.projectionDepth;
    // The ray tracer samples picture column i at x = i - width / 2 and row j at
    // y = height / 2 - j: the pan puts the preview's pixel centres on the same points.
    view.panX = 0.5f - view.centerX + static_cast<float>(w / 2);
    view.panY = (view.centerY - 0.5f - static_cast<float>(h / 2)) / view.aspect;
    if (!session->SetView(view, camera.view)) return 0;
    session->SetDetail(detail, tolerance);
    PreviewRenderer& r = session->Renderer();
    r.renderFlags = c->renderFlags & (kRenderFlat | kRenderDecals);
    r.cameraView = true;
    r.fogDistance = rc.fogDistance;
    r.fogColour = rc.background;
    r.frame = frame;
    r.assist = nullptr;
    int stopped = 0;
    auto drawScene = [&] {
        for (const PosedSegment& s : scene->Segments()) {
            const int code = DrawSegmentModelAssisted(session, s.segment, 0, s.placement);
            if (code != kShadeDone) {
                stopped = code;
                return 0;
            }
        }
        return 1;
    };
    const int z = c->antiAlias >> 4;
    const int drawn = session->Draw(drawScene, scene->Lights(), true, (c->renderFlags & kRenderShadows) != 0,
                                    z == 1 || z == 2 ? z : 0);
    if (!drawn) return stopped == kShadeNoMemory ? kShadeNoMemory : kStopped;
    // The background behind whatever was not drawn.
    PreviewCanvas& canvas = session->Canvas();
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    const std::uint32_t back = byte(rc.background.x) | (byte(rc.background.y) << 8) | (byte(rc.background.z) << 16);
    std::uint32_t* p = canvas.Pixels();
    for (int i = 0; i < canvas.Width() * canvas.Height(); ++i)
        if (!(p[i] >> 24)) p[i] = back;
    return 0;
}
