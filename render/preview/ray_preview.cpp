#include "render/preview/ray_preview.h"

#include <algorithm>

#include "foundation/util/memory_pool.h"
#include "imaging/abort_poll.h"
#include "materials/attribute.h"
#include "render/material_sources.h"
#include "model/patch/patch.h"
#include "model/segment/segment.h"
#include "render/frame_driver.h"
#include "render/preview/polygon_shading.h"
#include "render/preview/preview_session.h"
#include "render/preview/segment_maps.h"
#include "render/quadric.h"
#include "render/render_scene.h"
#include "render/scan_loops.h"
#include "render/shading.h"

namespace {

constexpr int kStopped = 110;
constexpr int kNoSceneMemory = 803;
RayPreviewScene* g_active = nullptr;

bool IsIdentity(const Transform& t) {
    const Transform id;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (t.m[r][c] != id.m[r][c]) return false;
    return t.t == Vec3();
}

bool HasHiddenCorner(const Patch& patch) {
    for (const ControlPoint* cp : patch.corners)
        if (cp && (cp->flags & CP_HIDDEN)) return true;
    return false;
}

// The view's samples: a pixel's offset from the view's centre (x right, y up) turned into
// the frame camera's image point, the pan and the zoom taken in.
void ViewImagePoint(const ViewGeometry& v, float x, float y, float* sx, float* sy) {
    const float vertical = v.scale * v.aspect != 0 ? v.scale * v.aspect : 1.0f;
    const float scale = v.scale != 0 ? v.scale : 1.0f;
    // Parallel: the camera's zoom is the view's; in perspective its image points are the
    // view plane's own units.
    *sx = x / scale - v.panX;
    *sy = y / vertical - v.panY;
    if (!v.IsPerspective()) *sx *= scale, *sy *= scale;
}

// The frame camera that sees what the view shows.
FrameCamera ViewCamera(const ViewGeometry& view, const Transform& sceneToView) {
    FrameCamera camera;
    camera.view = sceneToView;
    camera.cameraView = false;
    camera.projectionDepth = view.IsPerspective() ? view.perspective : 0.0f;
    camera.zoom = view.scale != 0 ? view.scale : 1.0f;
    return camera;
}

class ViewTracer : public PixelTracer {
public:
    ViewTracer(PixelTracer* tracer, const ViewGeometry& v) : tracer_(tracer), v_(v) {}
    float TracePixel(float x, float y, Vec3* colour, Vec3* ratio, float* transmission) override {
        float sx, sy;
        ViewImagePoint(v_, x, y, &sx, &sy);
        return tracer_->TracePixel(sx, sy, colour, ratio, transmission);
    }
    // Another thread's view of the frame: the frame tracer's own copy for that thread (its
    // ray context and scratch), the view's pixels taken to image points the same way.
    std::unique_ptr<PixelTracer> ForThread() override {
        std::unique_ptr<PixelTracer> frame = tracer_->ForThread();
        if (!frame) return nullptr;
        auto view = std::make_unique<ViewTracer>(frame.get(), v_);
        view->own_ = std::move(frame);
        return view;
    }

private:
    PixelTracer* tracer_;
    std::unique_ptr<PixelTracer> own_;  // the thread's frame tracer, when this is a thread's
    ViewGeometry v_;
};

class CanvasSink : public RenderSink {
public:
    CanvasSink(PreviewCanvas* canvas, const ViewGeometry& v) : canvas_(canvas), cx_(v.centerX), cy_(v.centerY) {}
    void PutRenderPixel(const Vec3& c, int x, int y) override { canvas_->SetPixel(cx_ + x, cy_ - y, Pack(c)); }
    void FillRenderBlock(const Vec3& c, int x, int y, int size) override {
        const std::uint32_t p = Pack(c);
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx) canvas_->SetPixel(cx_ + x + dx, cy_ - y + dy, p);
    }
    int PollAbort() override { return ::PollAbort(); }

private:
    static std::uint32_t Pack(const Vec3& c) {
        auto b = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
        return b(c.x) | (b(c.y) << 8) | (b(c.z) << 16) | 0xFF000000u;
    }
    PreviewCanvas* canvas_;
    int cx_, cy_;
};

}  // namespace

// The patches of a segment carried into the scene, with the corner and tangent values they
// point at.
struct RayPreviewScene::Copy {
    std::vector<Patch> patches;
    std::vector<float> values;  // 36 a patch: corners, start tangents, end tangents
};

RayPreviewScene::RayPreviewScene() : figure_(new SceneFigure()) {}

RayPreviewScene::~RayPreviewScene() {
    FreeRenderScene();
    delete figure_;
}

int RayPreviewScene::Segments() const {
    int n = 0;
    for (SceneSegment* s = figure_->segments; s; s = s->nextInFigure) ++n;
    return n;
}

int RayPreviewScene::AddSegment(Segment* segment, const Transform& placement, bool passing) {
    if (!segment || !FindSegmentPatches(segment, 0)) return Failed(kStopped);
    // The scene's records the system refuses are memory running out, told by the code.
    return Failed(CodeWhenRefused(kNoSceneMemory, [&] { return EnterSegment(segment, placement, passing); }));
}

int RayPreviewScene::Failed(int code) {
    if (code && !failure_) failure_ = code;
    return code;
}

int RayPreviewScene::EnterSegment(Segment* segment, const Transform& placement, bool passing) {
    SceneSegment* s = figure_->AddSegment(segment);
    if (!s) return kNoSceneMemory;
    s->name = "segment.seg";
    const bool inPlace = !passing && IsIdentity(placement);
    auto copy = std::make_unique<Copy>();
    if (!inPlace) {
        copy->patches.reserve(segment->patches.Count());
        copy->values.reserve(static_cast<std::size_t>(segment->patches.Count()) * 36);
    }
    Transform linear = placement;
    linear.t = Vec3();
    for (int i = 0; i < segment->patches.Count(); ++i) {
        Patch& p = segment->patches[i];
        if (HasHiddenCorner(p)) continue;
        if (inPlace) {
            s->patches.push_back(&p);
            continue;
        }
        const std::size_t at = copy->values.size();
        for (int k = 0; k < 12; ++k) {
            const float* from = k < 4 ? p.cornerPos[k] : (k < 8 ? p.sideStart[k - 4] : p.sideEnd[k - 8]);
            Vec3 v(from[0], from[1], from[2]);
            TransformPoint(k < 4 ? placement : linear, &v);
            copy->values.insert(copy->values.end(), {v.x, v.y, v.z});
        }
        Patch q = p;
        for (int k = 0; k < 4; ++k) {
            q.cornerPos[k] = &copy->values[at + 3 * k];
            q.sideStart[k] = &copy->values[at + 12 + 3 * k];
            q.sideEnd[k] = &copy->values[at + 24 + 3 * k];
        }
        copy->patches.push_back(q);
    }
    // Kept before the segment points at them: a segment left half made points at no freed copy.
    copies_.push_back(std::move(copy));
    for (Patch& q : copies_.back()->patches) s->patches.push_back(&q);
    DressSegment(s, *segment, placement);
    return 0;
}

int RayPreviewScene::AddPrimitive(Segment* segment, const Transform& placement, bool sphere) {
    if (!segment) return 0;
    return Failed(CodeWhenRefused(kNoSceneMemory, [&] {
        SceneSegment* s = figure_->AddSegment(segment);
        if (!s) return kNoSceneMemory;
        // Named as a primitive, the render scene keeps the quadric as the segment's one child.
        s->name = "primitive.prm";
        s->placement = placement;
        DressSegment(s, *segment, placement);
        const bool made = sphere ? SetupSphere(s, placement) != nullptr
                                 : SetupQuadric(s, placement, kQuadricCone) != nullptr;
        return made ? 0 : kNoSceneMemory;
    }));
}

void RayPreviewScene::DressSegment(SceneSegment* s, const Segment& segment, const Transform& placement) {
    SegmentMapBox(segment, &s->modelMin, &s->modelMax);
    // The segment's projection maps, laid as the scene's frames lay them.
    s->maps = SegmentMapItems(segment);
    // Materials are sampled in the segment's own space: scene points taken back into it.
    s->mapTransform = ModelSpaceTransform(placement);
    // A figure's segment without a material of its own carries an empty "default" one: it
    // is shown grey, as the fast preview shows it, not black.
    if (segment.attributes && !OnlyEmptyDefaults(segment.attributes)) {
        s->attributes = segment.attributes;
    } else {
        s->material.red = s->material.green = s->material.blue = kPlainMaterialGrey;
    }
}

int RayPreviewScene::Trace(const ViewGeometry& view, const Transform& sceneToView, Light* lights, bool shadows,
                           bool reflections, int antiAlias, PreviewCanvas* canvas) {
    RenderContext shading;
    shading.lights = lights;
    return Trace(view, sceneToView, shading, shadows, reflections, antiAlias, canvas);
}

int RayPreviewScene::Trace(const ViewGeometry& view, const Transform& sceneToView, const RenderContext& shading,
                           bool shadows, bool reflections, int antiAlias, PreviewCanvas* canvas) {
    if (!canvas->SetRect(view.left, view.top, view.right, view.bottom))
        return view.right >= view.left && view.bottom >= view.top ? kPreviewNoMemory : 0;
    canvas->Clear();
    if (int code = BuildRenderScene(figure_, nullptr, nullptr)) return code;
    RenderContext rc;
    rc.lights = shading.lights;
    rc.ambient = shading.ambient;
    rc.fogDistance = shading.fogDistance;
    rc.background = shading.background;
    rc.depthScale = shading.depthScale;
    rc.frame = shading.frame;
    rc.renderFlags = (shadows ? kRenderShadows : 0u) | (reflections ? kRenderReflections : 0u);
    FrameTracer frameTracer(&rc, ViewCamera(view, sceneToView));
    ViewTracer tracer(&frameTracer, view);
    CanvasSink sink(canvas, view);
    ScanSetup setup;
    setup.x0 = static_cast<std::int16_t>(view.left - view.centerX);
    setup.x1 = static_cast<std::int16_t>(view.right - view.centerX);
    setup.y0 = static_cast<std::int16_t>(view.centerY - view.bottom);
    setup.y1 = static_cast<std::int16_t>(view.centerY - view.top);
    setup.renderFlags = rc.renderFlags;
    setup.tracer = &tracer;
    setup.sink = &sink;
    setup.threads = threads_;
    int code = 0;
    switch (antiAlias) {
        case 1: code = ScanAnim(setup); break;
        case 2: code = ScanStill(setup); break;
        case 3: code = ScanRefine(setup); break;
        default: code = ScanPlain(setup); break;
    }
    ResetRenderScene();
    return code;
}

bool RayPreviewScene::Pick(const ViewGeometry& view, const Transform& sceneToView, float x, float y,
                           Segment** segment, const Patch** patch) {
    *segment = nullptr;
    *patch = nullptr;
    if (BuildRenderScene(figure_, nullptr, nullptr)) return false;
    RenderContext rc;
    FrameTracer tracer(&rc, ViewCamera(view, sceneToView));
    // The pixel as the photo preview traces it: the pan and zoom taken in.
    float sx, sy;
    ViewImagePoint(view, x, y, &sx, &sy);
    Vec3 origin, direction;
    tracer.PrimaryRay(sx, sy, &origin, &direction);
    RayHit hit;
    int found = 0;
    // A query that runs out of scratch memory is tried once more after the release.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RayContext ctx;
        hit = RayHit();
        if (RunWithMemoryRecovery([&] { found = IntersectRenderScene(&ctx, origin, direction, &hit, kFarDistance); }))
            break;
        found = 0;
    }
    // What was hit is read off the scene's objects before the scene and its pool go.
    const SceneSegment* hitSegment = found ? HitSegment(hit) : nullptr;
    if (hitSegment && hitSegment->model) {
        *segment = hitSegment->model;
        if (hit.primitive && hit.primitive->IsPatchSurface()) *patch = static_cast<const Patch*>(hit.tag);
    }
    ResetRenderScene();
    return *segment != nullptr;
}

RayPreviewScene* ActiveRayPreviewScene() {
    return g_active;
}

ActiveRayPreview::ActiveRayPreview(RayPreviewScene* scene) : previous_(g_active) {
    g_active = scene;
}

ActiveRayPreview::~ActiveRayPreview() {
    g_active = previous_;
}
