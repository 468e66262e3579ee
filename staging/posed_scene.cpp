#include "staging/posed_scene.h"

#include <algorithm>
#include <cmath>

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "character/primitive_segment.h"
#include "choreography/choreography_views.h"
#include "choreography/render_settings.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_overlays.h"
#include "choreography/scene_posing.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/user_seam.h"
#include "imaging/image_cache.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "render/blobby.h"
#include "render/frame_driver.h"
#include "staging/blobby_advance.h"
#include "render/material_sources.h"
#include "render/preview/segment_maps.h"
#include "render/preview/shadow_maps.h"
#include "render/preview/view_backdrop.h"
#include "render/quadric.h"
#include "skeletal/action.h"

namespace {

constexpr int kNoFigure = 109, kNoModel = 107, kStopped = 110, kNoSceneMemory = 803;
// A segment without any material shows a light grey rather than black.
constexpr float kPlainGrey = 0.8f;
// Camera channels.
enum : short {
    kCamFocal = 1,
    kCamDepth = 2,
    kCamRoll = 3,
    kCamPan = 4,
    kCamTilt = 5,
    kCamRed = 6,
    kCamGreen = 7,
    kCamBlue = 8,
    kCamFog = 9,
    kCamAmbient = 10
};

Transform Rotation(int axis, float degrees) {
    Transform r;
    if (degrees == 0) return r;
    double a = degrees * DegreesToRadians;
    float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i][i] = c;
    r.m[i][j] = -s;
    r.m[j][i] = s;
    r.m[j][j] = c;
    return r;
}

// a x b of the rotation parts (b acts first); no translation.
Transform Compose(const Transform& a, const Transform& b) {
    Transform r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = static_cast<float>(double(a.m[i][0]) * b.m[0][j] + double(a.m[i][1]) * b.m[1][j] +
                                           double(a.m[i][2]) * b.m[2][j]);
    return r;
}

Vec3 Linear(const Transform& T, const Vec3& v) {
    Transform R = T;
    R.t = Vec3();
    Vec3 out = v;
    TransformPoint(R, &out);
    return out;
}

bool HasModelFile(const Segment* s) {
    String name(s->name.c_str());
    String ext = name.Extension();
    return !ext.IsEmpty() && !(ext == "fig") && !(ext == "prm");
}

int SphereBuilder(void* node) {
    auto* s = static_cast<SceneSegment*>(node);
    return SetupSphere(s, s->placement) ? 0 : kNoSceneMemory;
}

int ConeBuilder(void* node) {
    auto* s = static_cast<SceneSegment*>(node);
    return SetupQuadric(s, s->placement, kQuadricCone) ? 0 : kNoSceneMemory;
}

}  // namespace

// One posed segment's patches in world space: the copies point into `store`.
struct PosedScene::SegmentCopy {
    std::vector<float> store;
    std::vector<Patch> patches;
};

// The render side of one figure node of the scene: its render figure and the world copies
// of its segments' patches. The figure itself is the node's.
struct PosedScene::FigureSlot {
    FigureNode* node = nullptr;
    // A figure bent along its path: its copies are bent, its model is not.
    PathBend bend;
    bool bent = false;
    std::unique_ptr<SceneFigure> render;
    std::vector<std::unique_ptr<SegmentCopy>> copies;
};

void InstallPrimitiveBuilders() {
    SetPrimitiveBuilders(SphereBuilder, ConeBuilder);
}

Transform LookAtTransform(const Vec3& eye, const Vec3& target, float roll, float pan, float tilt) {
    Vec3 f = target - eye;
    if (f.Normalize() == 0) f = Vec3(0, 0, -1);
    Vec3 up(0, 1, 0);
    Vec3 r = CrossProduct(f, up);
    if (r.Normalize() < 1e-6f) {
        // Looking straight up or down: the scene's -z is up in the picture.
        r = CrossProduct(f, Vec3(0, 0, -1));
        r.Normalize();
    }
    Vec3 u = CrossProduct(r, f);
    Transform R;
    for (int k = 0; k < 3; ++k) {
        R.m[0][k] = r[k];
        R.m[1][k] = u[k];
        R.m[2][k] = -f[k];
    }
    Transform turned = Compose(Rotation(0, tilt), Compose(Rotation(1, pan), Compose(Rotation(2, roll), R)));
    turned.t = VectorNegate(Linear(turned, eye));
    return turned;
}

void BuildShadowMaps(const PosedScene& scene, Light* lights) {
    // The preview's own drawing of the patches into the maps, seen from the world: every
    // posed patch that casts shadows, halved into 2 x 2 pieces.
    auto draw = [&](const ShadedPatchTarget& target, const Transform& lightView) {
        for (const PosedSegment& posed : scene.Segments()) {
            if (!posed.patches || !posed.CastsShadow()) continue;
            for (const Patch& patch : *posed.patches)
                if (!DrawShadedPatches(target, PieceOfPatch(patch, lightView), kLeafShadowMap, nullptr))
                    return 0;
        }
        return 1;
    };
    BuildShadowMaps(lights, Transform(), draw, 2, 1.0f);
}

PosedScene::PosedScene() = default;

PosedScene::~PosedScene() {
    Clear();
}

void PosedScene::Clear() {
    FreeRenderScene();
    posed_.clear();
    lines_.clear();
    lights_.clear();
    slots_.clear();
    firstFigure_ = nullptr;
}

Figure* PosedScene::FigureOf(const FigureNode* node) const { return node ? node->figure : nullptr; }

// Bends every corner of the copies with the side tangents that leave or reach it: side k
// runs from corner kSideFrom[k] to corner kSideTo[k].
void PosedScene::BendCopies(const PathBend& bend, SegmentCopy* copy) {
    static constexpr int kSideFrom[4] = {0, 1, 3, 0}, kSideTo[4] = {1, 2, 2, 3};
    const std::size_t n = copy->patches.size();
    for (std::size_t i = 0; i < n; ++i) {
        float* block = &copy->store[i * 36];
        for (int k = 0; k < 4; ++k) {
            Vec3 values[3];
            float* at[3];
            int count = 0;
            at[count++] = block + 3 * k;
            for (int side = 0; side < 4; ++side) {
                if (kSideFrom[side] == k) at[count++] = block + 12 + 3 * side;
                if (kSideTo[side] == k) at[count++] = block + 24 + 3 * side;
            }
            for (int j = 0; j < count; ++j) values[j] = Vec3(at[j][0], at[j][1], at[j][2]);
            Vec3* tangents[2] = {&values[1], &values[2]};
            BendPointAlongPath(bend, &values[0], tangents, count - 1);
            for (int j = 0; j < count; ++j) at[j][0] = values[j].x, at[j][1] = values[j].y, at[j][2] = values[j].z;
        }
    }
}

int PosedScene::EnterSegment(FigureSlot* slot, Segment* s) {
    const bool primitive = IsPrimitiveName(String(s->name.c_str()));
    if (!primitive && !HasModelFile(s)) return 0;  // a placeholder or a ghost: nothing to show
    SceneSegment* node = nullptr;
    auto makeNode = [&] {
        node = slot->render->AddSegment(s);
        if (!node) return false;
        node->name = s->name;
        node->flags1 = s->attributeByte;
        node->flags2 = s->fileFlag;
        node->hidden = (s->drawMode & 0x80) != 0;
        node->placement = s->modelTransform;
        node->mapTransform = ModelSpaceTransform(s->modelTransform);
        SegmentMapBox(*s, &node->modelMin, &node->modelMax);
        if (OnlyEmptyDefaults(s->attributes)) {
            node->material.blue = node->material.green = node->material.red = kPlainGrey;
        } else {
            node->attributes = s->attributes;
        }
        node->maps = SegmentMapItems(*s);
        return true;
    };
    if (primitive) {
        if (!makeNode()) return kNoSceneMemory;
        if (int code = CreatePrimitiveSegment(node, String(s->name.c_str()))) return code;
        posed_.push_back({s, node, s->modelTransform, nullptr});
        return 0;
    }
    if (!s->workingSplines && !CopyModelToWorking(s)) return kNoModel;
    if (!FindSegmentPatches(s, 0)) return kStopped;
    if (s->patchCount <= 0) {
        if (s->workingSplines && !(s->drawMode & 0x80) && !slot->render->hidden)
            lines_.push_back({s, s->modelTransform});
        return 0;
    }
    if (!makeNode()) return kNoSceneMemory;
    auto copy = std::make_unique<SegmentCopy>();
    const int n = s->patchCount;
    copy->store.resize(static_cast<std::size_t>(n) * 36);
    copy->patches.resize(static_cast<std::size_t>(n));
    const Transform& W = s->modelTransform;
    for (int i = 0; i < n; ++i) {
        const Patch& from = s->patches[i];
        Patch& to = copy->patches[static_cast<std::size_t>(i)];
        to = from;
        float* block = &copy->store[static_cast<std::size_t>(i) * 36];
        auto put = [&](float* at, const float* v, bool point) {
            Vec3 p(v[0], v[1], v[2]);
            if (point)
                TransformPoint(W, &p);
            else
                p = Linear(W, p);
            at[0] = p.x, at[1] = p.y, at[2] = p.z;
            return at;
        };
        for (int k = 0; k < 4; ++k) {
            to.cornerPos[k] = put(block + 3 * k, from.cornerPos[k], true);
            to.sideStart[k] = put(block + 12 + 3 * k, from.sideStart[k], false);
            to.sideEnd[k] = put(block + 24 + 3 * k, from.sideEnd[k], false);
        }
    }
    if (slot->bent) BendCopies(slot->bend, copy.get());
    // Kept before anything points at them: a segment left half entered points at no freed copy.
    slot->copies.push_back(std::move(copy));
    std::vector<Patch>& patches = slot->copies.back()->patches;
    for (Patch& p : patches) node->patches.push_back(&p);
    posed_.push_back({s, node, W, &patches});
    return 0;
}

PosedScene::FigureSlot* PosedScene::SlotOf(FigureNode* node) {
    for (auto& s : slots_)
        if (s->node == node) return s.get();
    slots_.push_back(std::make_unique<FigureSlot>());
    slots_.back()->node = node;
    return slots_.back().get();
}

int PosedScene::PoseFigures(Choreography* c, float frame) {
    // Figures whose file cannot be read are a failed frame.
    if (LoadChoreographyFigures(c, false)) return kNoFigure;
    if (Seam().AbortRequested()) return kStopped;
    SceneFrameRequest request;
    request.frame = frame;
    request.rendering = true;
    FigureSlot* slot = nullptr;
    // The posing answers with codes: the scene's records the system refuses are the frame's
    // out of memory, not an exception through the posing.
    request.visit = [&](FigureNode* node, Segment* s) {
        return CodeWhenRefused(kNoSceneMemory, [&] {
            if (!slot || slot->node != node) {
                slot = SlotOf(node);
                slot->render = std::make_unique<SceneFigure>(node->figure);
                slot->copies.clear();
                slot->render->hidden = (node->drawMode & kDrawHidden) != 0;
                slot->bent = PreparePathBend(c, node, frame, &slot->bend);
            }
            return EnterSegment(slot, s);
        });
    };
    return ApplyActionsAtFrame(Transform(), c->figures, true, c, request);
}

void PosedScene::MakeLights(Choreography* c, float frame) {
    Vec3 aim, ignored;
    EvaluatePathAt(&aim, &ignored, frame, c->length, c->cameraTarget);
    if (!c->cameraTarget || !c->cameraTarget->path) aim = Vec3();
    EvaluateLights(c, frame, aim);
    lights_.clear();
    for (SceneLight* s = c->lights; s; s = s->next) {
        auto light = std::make_unique<Light>();
        light->type = static_cast<std::int16_t>(s->type <= 7 ? s->type : 0);
        light->colour = Vec3(s->colour.z, s->colour.y, s->colour.x);  // the renderer's order: blue first
        light->position = s->position;
        light->aimPoint = s->aim;
        Vec3 toward = s->position - s->aim;
        if (toward.Normalize() == 0) toward = Vec3(0, 0, 1);
        light->direction = toward;
        light->intensity = s->rangeSquared;
        light->beamRadius = s->cone;
        light->beamLength = std::fabs(s->lens);
        if (!lights_.empty()) lights_.back()->next = light.get();
        lights_.push_back(std::move(light));
    }
}

int PosedScene::PoseAtFrame(Choreography* c, float frame) {
    InstallPrimitiveBuilders();
    FreeRenderScene();
    posed_.clear();
    lines_.clear();
    firstFigure_ = nullptr;
    UpdateMaterialsForFrame(frame);
    for (auto& slot : slots_) {
        slot->render.reset();
        slot->copies.clear();
    }
    if (int code = PoseFigures(c, frame)) return code;
    MakeLights(c, frame);
    SceneFigure** link = &firstFigure_;
    for (auto& slot : slots_) {
        if (!slot->render) continue;
        *link = slot->render.get();
        link = &slot->render->nextFigure;
    }
    *link = nullptr;
    return BuildRenderScene(firstFigure_, nullptr, nullptr);
}

FrameCamera PosedScene::CameraAt(Choreography* c, float frame, int width, float pixelAspect) {
    FrameCamera cam;
    Vec3 eye(0, 1000, 1000), target, ignored;
    if (c->camera && c->camera->path) EvaluatePathAt(&eye, &ignored, frame, c->length, c->camera);
    if (c->cameraTarget && c->cameraTarget->path)
        EvaluatePathAt(&target, &ignored, frame, c->length, c->cameraTarget);
    float roll = 0, pan = 0, tilt = 0, focal = 100;
    if (c->camera) {
        roll = GetChannelValue(c->camera, kCamRoll, frame);
        pan = GetChannelValue(c->camera, kCamPan, frame);
        tilt = GetChannelValue(c->camera, kCamTilt, frame);
        focal = GetChannelValue(c->camera, kCamFocal, frame);
    }
    // A stereo frame is seen from one eye, beside the camera.
    eye = StereoEyeAt(c, frame, eye, target);
    cam.view = LookAtTransform(eye, target, roll, pan, tilt);
    cam.eye = eye;
    cam.cameraView = true;
    // The camera frame of a picture is two pixels wider than it; its zoom is against 640.
    cam.zoom = static_cast<float>(width + 2) / 640.0f;
    cam.projectionDepth = std::min(focal * -6.0f, -1.0f) * cam.zoom;
    cam.pixelAspect = pixelAspect > 0 ? pixelAspect : 1.0f;
    return cam;
}

Vec3 PosedScene::BackgroundAt(Choreography* c, float frame) {
    if (!c->camera) return Vec3();
    auto channel = [&](short i) {
        return std::clamp(GetChannelValue(c->camera, i, frame), 0.0f, 255.0f) / 255.0f;
    };
    return Vec3(channel(kCamBlue), channel(kCamGreen), channel(kCamRed));
}

void PosedScene::FillContext(Choreography* c, float frame, RenderContext* rc) {
    rc->lights = Lights();
    rc->renderFlags = c->renderFlags;
    rc->frame = frame;
    rc->background = BackgroundAt(c, frame);
    rc->ambient = c->camera ? GetChannelValue(c->camera, kCamAmbient, frame) * 0.01f : 0.0f;
    rc->fogDistance = c->camera ? GetChannelValue(c->camera, kCamFog, frame) : 0.0f;
    rc->depthScale = c->camera ? GetChannelValue(c->camera, kCamDepth, frame) : 0.0f;
}

int RenderRange::Count() const {
    if (!(last >= first)) return 0;  // also a range that is not a number
    // A step tiny beside the range counts more frames than an int holds: the run stops at
    // the most it can number (Escape ends it long before).
    const double frames = std::floor(static_cast<double>((last - first) / step + 1e-4f));
    return frames < 2147483646.0 ? static_cast<int>(frames) + 1 : 2147483647;
}

float RenderRange::FrameAt(int index) const {
    return first + step * static_cast<float>(index);
}

int RenderRange::NumberAt(int index) const {
    const bool whole = step == std::floor(step);
    return whole ? static_cast<int>(FrameAt(index)) : static_cast<int>(first) + index;
}

RenderRange MakeRenderRange(float first, float last, float step) {
    RenderRange r;
    r.first = first;
    r.last = last;
    r.step = step > 0 ? step : 1.0f;
    return r;
}

FrameCamera SceneView::Camera() const {
    FrameCamera camera;
    camera.view = transform;
    camera.eye = eye;
    camera.cameraView = cameraView;
    camera.zoom = zoom;
    camera.projectionDepth = projectionDepth;
    camera.pixelAspect = pixelAspect > 0 ? pixelAspect : 1.0f;
    return camera;
}

void SceneView::ImageRect(std::int16_t* x0, std::int16_t* y0, std::int16_t* x1, std::int16_t* y1) const {
    *x0 = static_cast<std::int16_t>(left);
    *x1 = static_cast<std::int16_t>(left + width - 1);
    *y1 = static_cast<std::int16_t>(top);
    *y0 = static_cast<std::int16_t>(top - height + 1);
}

ViewGeometry SceneView::PreviewGeometry() const {
    ViewGeometry view;
    SetViewRect(&view, 0, 0, width - 1, height - 1);
    view.aspect = pixelAspect > 0 ? pixelAspect : 1.0f;
    // A perspective image plane is taken in pixels (a zoom of 1); a parallel view keeps its
    // zoom. The ray tracer samples picture column i at x = left + i and row j at y = top - j:
    // the pan puts the preview's pixel centres on the same points.
    const float scale = projectionDepth != 0 ? 1.0f : zoom;
    view.scale = scale;
    view.perspective = projectionDepth;
    view.panX = (0.5f - view.centerX - static_cast<float>(left)) / scale;
    view.panY = (view.centerY - 0.5f - static_cast<float>(top)) / (scale * view.aspect);
    return view;
}

SceneView SceneCameraView(Choreography* c, float frame, int width, int height) {
    const int w = std::max(1, width), h = std::max(1, height);
    const FrameCamera camera = PosedScene::CameraAt(c, frame, w, c->pixelAspect);
    SceneView view;
    view.transform = camera.view;
    view.eye = camera.eye;
    view.cameraView = true;
    view.width = w;
    view.height = h;
    view.left = -(w / 2);
    view.top = h / 2;
    view.zoom = camera.zoom;
    view.projectionDepth = camera.projectionDepth;
    view.pixelAspect = camera.pixelAspect;
    // With the alpha buffer no picture stands behind the frame.
    if (c->views && !(c->renderOptions & kOutputAlphaBuffer)) view.rotoscope = &c->views->cameraRotoscope;
    view.rotoscopePlace = {-1, -1, w + 2, h + 2};
    return view;
}

SceneView SceneViewOfWindow(const ViewGeometry& picture, const Transform& transform, bool cameraView) {
    SceneView view;
    view.transform = transform;
    // The eye of a perspective view where its transform puts it (the camera's own).
    Transform back;
    TransposeTransform(transform, &back);
    view.eye = VectorNegate(transform.t);
    TransformPoint(back, &view.eye);
    view.cameraView = cameraView;
    view.width = std::max(1, picture.right - picture.left + 1);
    view.height = std::max(1, picture.bottom - picture.top + 1);
    view.zoom = picture.scale;
    view.projectionDepth = picture.perspective * picture.scale;
    view.pixelAspect = picture.aspect > 0 ? picture.aspect : 1.0f;
    view.left = static_cast<int>(std::lround((picture.left - picture.centerX) - picture.scale * picture.panX));
    view.top = static_cast<int>(
        std::lround((picture.centerY - picture.top) - picture.scale * view.pixelAspect * picture.panY));
    return view;
}

namespace {

int TraceChoreographyFrame(PosedScene* scene, Choreography* c, float frame, int number, int outputKind,
                           const std::string& tempDirectory, const SceneView& view, RenderSink* sink);

}  // namespace

int RenderChoreographyFrame(PosedScene* scene, Choreography* c, float frame, int number, int outputKind,
                            const std::string& tempDirectory, RenderSink* sink) {
    return RenderChoreographyFrame(scene, c, frame, number, outputKind, tempDirectory,
                                   SceneCameraView(c, frame, c->outputWidth, c->outputHeight), sink);
}

int RenderChoreographyFrame(PosedScene* scene, Choreography* c, float frame, int number, int outputKind,
                            const std::string& tempDirectory, const SceneView& view, RenderSink* sink) {
    // A figure, a segment's name or a material that could not be had while the scene was
    // posed would give another picture: such a frame reports out of memory.
    const FrameMemoryWatch watch;
    return watch.Code(TraceChoreographyFrame(scene, c, frame, number, outputKind, tempDirectory, view, sink));
}

namespace {

int TraceChoreographyFrame(PosedScene* scene, Choreography* c, float frame, int number, int outputKind,
                           const std::string& tempDirectory, const SceneView& view, RenderSink* sink) {
    // The blobs of the frame first: their simulation poses the scene at the frames before.
    // Escape while the frames before are posed stops the run like Escape in the trace.
    if (int code = UpdateBlobbyObjectsAtFrame(c, scene, frame, false)) return code;
    if (int code = scene->PoseAtFrame(c, frame)) return code;
    BindBlobbyEmitters(scene);
    if (!AddBlobbiesToScene()) {
        RemoveBlobbiesFromScene();
        return kNoSceneMemory;
    }
    RenderContext rc;
    scene->FillContext(c, frame, &rc);
    FrameRequest request;
    request.outputKind = outputKind;
    request.outputName = c->outputFile;
    request.tempDirectory = tempDirectory;
    // The picture is the view's: the output size, or the part of a window a band chose.
    view.ImageRect(&request.x0, &request.y0, &request.x1, &request.y1);
    request.frame = frame;
    request.number = number;
    // Refining exists only in the preview.
    const int aa = c->antiAlias & 0x0F;
    request.antiAlias = static_cast<std::uint8_t>(aa == 1 || aa == 2 ? aa : 0);
    request.threads = RenderThreads(*c);
    request.outputBits = c->renderOptions & (kOutputAlphaBuffer | kOutputShadow | kOutputDepth);
    const bool alpha = (request.outputBits & kOutputAlphaBuffer) != 0;
    // With the alpha buffer the background is black and no picture stands behind the frame.
    request.background = alpha ? Vec3() : rc.background;
    rc.background = request.background;
    // The picture of the rotoscope's sequence that this frame shows.
    const Image* backdrop = !alpha && view.rotoscope ? RotoscopePicture(*view.rotoscope, frame) : nullptr;
    if (backdrop) {
        const TemplatePlacement& p = view.rotoscopePlace;
        request.backdrop = backdrop;
        request.backdropPlace = {static_cast<std::int16_t>(p.x + 1), static_cast<std::int16_t>(p.y + 1),
                                 static_cast<std::int16_t>(p.width - 2), static_cast<std::int16_t>(p.height - 2)};
    }
    const FrameCamera camera = view.Camera();
    rc.frame = frame;
    int code = RenderFrameRayTraced(&rc, request, camera, sink);
    RemoveBlobbiesFromScene();
    ResetRenderScene();
    return code;
}

}  // namespace
