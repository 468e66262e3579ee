#include "staging/posed_preview.h"

#include <algorithm>
#include <cmath>

#include "choreography/choreography.h"
#include "choreography/choreography_views.h"
#include "choreography/render_settings.h"
#include "foundation/views/view_lines.h"
#include "model/segment/segment.h"
#include "model/spline/spline_draw.h"
#include "modelling/segment_shading.h"
#include "foundation/math/view_transform.h"
#include "render/blobby.h"
#include "render/frame_driver.h"
#include "render/render_scene.h"
#include "staging/blobby_advance.h"
#include "staging/posed_scene.h"
#include "render/preview/shaded_primitives.h"
#include "staging/view_blobs.h"
#include "render/preview/view_passes.h"
#include "render/quadric.h"
#include "render/render_flags.h"
#include "render/shading.h"

namespace {

constexpr int kStopped = 110;

// The sphere primitive of a posed segment, or null.
const QuadricPrimitive2* SphereOf(const PosedSegment& s) {
    if (!s.node || !s.node->quadric || s.node->quadric->GetKind() != kKindSphere) return nullptr;
    return static_cast<const QuadricPrimitive2*>(s.node->quadric);
}

// The cone (any other quadric) of a posed primitive segment, or null.
const QuadricPrimitive* ConeOf(const PosedSegment& s) {
    if (!s.node || !s.node->quadric || s.node->quadric->GetKind() == kKindSphere) return nullptr;
    return static_cast<const QuadricPrimitive*>(s.node->quadric);
}

SphereGrid GridOf(const QuadricPrimitive2& sphere) {
    SphereGrid g;
    g.centre = sphere.centre;
    g.radius = std::sqrt(std::max(0.0f, sphere.radiusSquared));
    return g;
}

// A view-space line drawn in `colour` where it can be seen.
void PlotViewLine(const ViewGeometry& view, Vec3 a, Vec3 b, std::uint32_t colour, WireframeInk* ink) {
    int x0, y0, x1, y1;
    if (ProjectViewLine(view, &a, &b, &x0, &y0, &x1, &y1)) ink->Line(x0, y0, x1, y1, colour);
}

// The blobs of a wireframe frame, in red.
class InkBlobs : public ViewBlobs {
public:
    InkBlobs(const ViewGeometry& view, const Transform& toView, WireframeInk* ink) : ViewBlobs(view, toView), ink_(ink) {}

private:
    static constexpr std::uint32_t kInk = 0xFFFF0000u;  // red
    void Plot(int x, int y) override {
        if (x >= view_.left && x <= view_.right && y >= view_.top && y <= view_.bottom) ink_->Point(x, y, kInk);
    }
    void PixelLine(int x0, int y0, int x1, int y1) override {
        if (ClipLineToRect(&x0, &y0, &x1, &y1, view_.left, view_.right, view_.top, view_.bottom))
            ink_->Line(x0, y0, x1, y1, kInk);
    }
    WireframeInk* ink_;
};

// The program's own wireframe: the lines' pixels set on the frame's canvas.
class CanvasInk : public WireframeInk {
public:
    explicit CanvasInk(PreviewCanvas* canvas) : canvas_(canvas) {}
    void Line(int x0, int y0, int x1, int y1, std::uint32_t colour) override {
        WalkPixelLine(x0, y0, x1, y1, [&](int x, int y) { canvas_->SetPixel(x, y, colour); });
    }
    void Point(int x, int y, std::uint32_t colour) override { canvas_->SetPixel(x, y, colour); }

private:
    PreviewCanvas* canvas_;
};

}  // namespace

int DrawPosedSceneShaded(const PosedScene& scene, float frame, PreviewSession* session) {
    for (const PosedSegment& s : scene.Segments()) {
        // As the ray tracer sees the scene: no hidden segment or figure, and in the shadow
        // maps no segment that casts no shadow.
        if (!s.Shown() || (session->Leaf() == kLeafShadowMap && !s.CastsShadow())) continue;
        const QuadricPrimitive2* sphere = SphereOf(s);
        const QuadricPrimitive* cone = sphere ? nullptr : ConeOf(s);
        if (sphere || cone) {
            PreviewSurface surface;
            surface.materials = s.segment->attributes;
            surface.materialTransform = s.node->mapTransform;
            surface.patchNumber = 1;
            surface.maps = &s.node->maps;
            surface.modelMin = s.node->modelMin;
            surface.modelMax = s.node->modelMax;
            const int drawn = sphere ? DrawSphereShaded(session, GridOf(*sphere), surface)
                                     : DrawConeShaded(session, *cone, s.placement, surface);
            if (!drawn) return kShadeStopped;
            continue;
        }
        const int code = DrawSegmentModelAssisted(session, s.segment, 0, s.placement);
        if (code != kShadeDone) return code;
    }
    // The blobs of the blobby materials, each as the sphere its metaball surface makes.
    return DrawBlobsShaded(session, frame) ? kShadeDone : kShadeStopped;
}

int ShadePosedScene(PosedScene* scene, Choreography* c, float frame, const SceneShading& shading,
                    const RenderBackground& backdrop, PreviewSession* session) {
    RenderContext rc;
    scene->FillContext(c, frame, &rc);
    PreviewRenderer& r = session->Renderer();
    r.renderFlags = shading.renderFlags & (kPreviewUnlit | kPreviewDecals);
    r.fogDistance = rc.fogDistance;
    r.fogColour = rc.background;
    r.frame = frame;
    int stopped = 0;
    auto drawScene = [&] {
        stopped = DrawPosedSceneShaded(*scene, frame, session);
        return stopped == kShadeDone ? 1 : 0;
    };
    const int z = shading.antiAlias;
    if (!session->Draw(drawScene, scene->Lights(), true, shading.shadows, z == 1 || z == 2 ? z : 0)) {
        if (session->RefusedMemory()) return kPreviewNoMemory;
        return stopped == kShadeNoMemory ? kShadeNoMemory : kStopped;
    }
    RenderBackground background = backdrop;
    background.colour = rc.background;
    DrawRenderBackground(&session->Canvas(), background);
    return 0;
}

int DrawChoreographyFrameShaded(PosedScene* scene, Choreography* c, float frame, int width, int height,
                                std::int16_t detail, float tolerance, PreviewSession* session) {
    return DrawChoreographyFrameShaded(scene, c, frame, SceneCameraView(c, frame, width, height), detail, tolerance,
                                       session);
}

namespace {

int ShadeFrame(PosedScene* scene, Choreography* c, float frame, const SceneView& sceneView, std::int16_t detail,
               float tolerance, PreviewSession* session) {
    // The blobs of the frame first: their simulation poses the scene at the frames before.
    if (int code = UpdateBlobbyObjectsAtFrame(c, scene, frame, false)) return code;
    if (int code = scene->PoseAtFrame(c, frame)) return code;
    if (!session->SetView(sceneView.PreviewGeometry(), sceneView.transform))
        return session->RefusedMemory() ? kPreviewNoMemory : 0;
    session->SetDetail(detail, tolerance);
    // The frame's pieces are shaded on the threads the ray tracer would trace it with.
    session->SetThreads(RenderThreads(*c));
    PreviewRenderer& r = session->Renderer();
    r.cameraView = sceneView.cameraView;
    r.assist = nullptr;
    SceneShading shading;
    shading.renderFlags = (c->renderFlags & kRenderFlat ? kPreviewUnlit : 0u) |
                          (c->renderFlags & kRenderDecals ? kPreviewDecals : 0u);
    shading.shadows = (c->renderFlags & kRenderShadows) != 0;
    shading.antiAlias = c->antiAlias >> 4;
    // The view's rotoscope where it lies, as behind a ray-traced frame; with the alpha buffer
    // no picture stands behind the frame.
    RenderBackground backdrop;
    if (sceneView.rotoscope && !(c->renderOptions & kOutputAlphaBuffer))
        backdrop.picture = RotoscopePicture(*sceneView.rotoscope, frame);
    backdrop.place = sceneView.rotoscopePlace;
    // Environment maps read the pixel's place on the picture behind, as the ray tracer does
    // when the frame has one.
    const TemplatePlacement& place = sceneView.rotoscopePlace;
    r.pictureFrame = backdrop.picture ? PictureFrame{place.x + 1, place.y + 1, place.width - 2, place.height - 2}
                                      : PictureFrame();
    return ShadePosedScene(scene, c, frame, shading, backdrop, session);
}

}  // namespace

// A figure, a segment's name, a material or a picture that could not be had while the frame
// was posed or drawn would give another picture: such a frame reports out of memory.
int DrawChoreographyFrameShaded(PosedScene* scene, Choreography* c, float frame, const SceneView& sceneView,
                                std::int16_t detail, float tolerance, PreviewSession* session) {
    const FrameMemoryWatch watch;
    const PicturesInUse pictures;
    return watch.Code(ShadeFrame(scene, c, frame, sceneView, detail, tolerance, session));
}

int DrawChoreographyFrameWireframe(PosedScene* scene, Choreography* c, float frame, int width, int height,
                                   std::uint32_t pen, PreviewCanvas* canvas) {
    return DrawChoreographyFrameWireframe(scene, c, frame, SceneCameraView(c, frame, width, height), pen, canvas);
}

namespace {

int DrawWireFrame(PosedScene* scene, Choreography* c, float frame, const SceneView& sceneView, std::uint32_t pen,
                  WireframeInk* ink) {
    // The blobs of the frame first: their simulation poses the scene at the frames before.
    if (int code = UpdateBlobbyObjectsAtFrame(c, scene, frame, false)) return code;
    if (int code = scene->PoseAtFrame(c, frame)) return code;
    const Transform& toScene = sceneView.transform;
    // The same view with its centre moved to the top-left pixel, so that every visible point
    // lies right of and below it: the program's projection cuts toward the centre, and from
    // there that puts each point in the pixel whose sample it is nearest, as in the shaded
    // frame.
    ViewGeometry view = sceneView.PreviewGeometry();
    view.panX += static_cast<float>(view.centerX) / view.scale;
    view.panY -= static_cast<float>(view.centerY) / (view.scale * view.aspect);
    view.centerX = view.centerY = 0;
    const std::uint32_t colour = 0xFF000000u | (pen & 0xFFFFFFu);
    // Each spline of a segment as the views draw it: eight straight pieces a segment, none
    // that touches a hidden point.
    auto drawSplines = [&](Segment* segment, const Transform& placement) {
        Transform toView;
        MultiplyTransforms(toScene, placement, &toView);
        SplineNode* splines = segment->workingSplines;
        if (!splines && segment->ModelSplines()) splines = *segment->ModelSplines();
        for (SplineNode* node = splines; node; node = node->next)
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
                const ControlPoint* next = cp->next;
                if (!next || (cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
                Vec3 points[kSegmentPieces + 1];
                SegmentPiecePoints(toView, cp, points);
                for (int i = 0; i < kSegmentPieces; ++i) PlotViewLine(view, points[i], points[i + 1], colour, ink);
            }
    };
    for (const PosedSegment& s : scene->Segments()) {
        if (!s.Shown()) continue;
        // A primitive as the views draw it: a sphere's parallels and meridians, a cone's rims
        // and rulings.
        auto line = [&](const Vec3& a, const Vec3& b) {
            Vec3 p = a, q = b;
            TransformPoint(toScene, &p);
            TransformPoint(toScene, &q);
            PlotViewLine(view, p, q, colour, ink);
        };
        if (const QuadricPrimitive2* sphere = SphereOf(s)) {
            SphereWireLines(GridOf(*sphere), line);
            continue;
        }
        if (const QuadricPrimitive* cone = ConeOf(s)) {
            ConeWireLines(*cone, s.placement, line);
            continue;
        }
        drawSplines(s.segment, s.placement);
    }
    // A segment of lines only has no patches to shade, but its splines are drawn.
    for (const PosedScene::LineSegment& s : scene->LineSegments()) drawSplines(s.segment, s.placement);
    InkBlobs blobs(view, toScene, ink);
    DrawBlobbyObjects(blobs);
    return 0;
}

}  // namespace

int DrawChoreographyFrameWireframe(PosedScene* scene, Choreography* c, float frame, const SceneView& sceneView,
                                   std::uint32_t pen, PreviewCanvas* canvas) {
    const FrameMemoryWatch watch;
    // A picture the system refuses is memory running out, as for the shaded frame.
    if (!canvas->SetRect(0, 0, sceneView.width - 1, sceneView.height - 1)) return kPreviewNoMemory;
    canvas->Clear();
    CanvasInk ink(canvas);
    if (int code = DrawWireFrame(scene, c, frame, sceneView, pen, &ink)) return watch.Code(code);
    RenderContext rc;
    scene->FillContext(c, frame, &rc);
    RenderBackground background;
    background.colour = rc.background;
    DrawRenderBackground(canvas, background);
    return watch.Code(0);
}

int DrawChoreographyFrameWireframe(PosedScene* scene, Choreography* c, float frame, const SceneView& sceneView,
                                   std::uint32_t pen, WireframeInk* ink) {
    const FrameMemoryWatch watch;
    return watch.Code(DrawWireFrame(scene, c, frame, sceneView, pen, ink));
}
