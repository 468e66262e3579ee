#include "render/frame_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "imaging/numbered_name.h"
#include "imaging/targa.h"
#include "render/render_errors.h"
#include "render/render_scene.h"

namespace {

constexpr int kNoMemory = 107, kWriteFailed = 108, kStopped = 110, kCannotCreate = 111;
constexpr float kNoSample = -1.0f;
constexpr float kParallelEye = 100000.0f;

int g_tempColour = -1;
// Failed requests that a pixel's second trace made good, counted over every thread.
std::atomic<long long> g_madeGood{0};

std::string Join(const std::string& directory, const char* name) {
    if (directory.empty()) return name;
    const bool ends = EndsWithSeparator(directory.c_str()) || directory.back() == ':';
    return directory + (ends ? "" : "\\") + name;
}

// The name the host's file functions take (separators of the native build).
std::string Host(const std::string& path) {
    return HostPath(String(path.c_str())).Text();
}

std::string WithoutExtension(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    std::size_t slash = LastSeparatorIndex(name, true);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The temporary images of one frame, closed on every way out.
struct TempImages {
    int colour = -1, shadow = -1, depth = -1;
    int width = 0, height = 0;
    ~TempImages() { Close(); }
    void Close() {
        if (colour >= 0) TgaClose(colour, nullptr, 1.0f, 32, 0, kTgaStraightAlpha);
        if (shadow >= 0) TgaClose(shadow, nullptr, 1.0f, 32, 0, kTgaStraightAlpha);
        if (depth >= 0) TgaClose(depth, nullptr, 1.0f, 32, 0, kTgaStraightAlpha);
        colour = shadow = depth = -1;
        g_tempColour = -1;
    }
};

// Copies every row of a temporary image into a new run-length file at the given depth.
// The Targa writer writes it beside its name and puts it there only when it is complete,
// so a failure keeps what was there before.
int CopyRows(int from, int width, int height, const std::string& to, int depth, const float* key,
             float aspect, int alphaType, const std::uint32_t* developerValues,
             const std::vector<DeveloperItem>* items, const float* transform) {
    CreateDirectoryPath(String(to.c_str()));
    int out = TgaCreateFile(Host(to), width, height, depth, true);
    if (out < 0) return kWriteFailed;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int r = 0; r < height; ++r) {
        if (!TgaReadRowAt(from, row.data(), r, width, 32) || !TgaWriteRow(out, width, depth, row.data())) {
            TgaAbandon(out);
            return kWriteFailed;
        }
    }
    std::int64_t developer = 0;
    if (developerValues) {
        developer = TgaWriteDeveloperBlock(out, developerValues, *items, transform);
        if (developer < 0) return kWriteFailed;  // the writer has let the file go
    }
    if (!TgaClose(out, key, aspect, depth, developer, alphaType)) return kWriteFailed;
    return 0;
}

// The lights as the developer block keeps them: position and aim point (carried into the
// view by the block's transform), then the type, the intensity and the beam radius.
std::vector<DeveloperItem> LightItems(const Light* lights) {
    std::vector<DeveloperItem> items;
    for (const Light* l = lights; l; l = l->next) {
        DeveloperItem item;
        for (int k = 0; k < 3; ++k) {
            item.first[k] = l->position[k];
            item.second[k] = l->aimPoint[k];
        }
        item.raw[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(l->type));
        item.raw[1] = FloatBits(l->intensity);
        item.raw[2] = FloatBits(l->beamRadius);
        items.push_back(item);
    }
    return items;
}

}  // namespace

namespace {

// The largest z of the render scene's boxes turned by the view's rotation (its translation
// left out, as a parallel ray's origin leaves it), or false when there is no scene.
bool SceneFront(const Transform& view, float* front) {
    RenderObject* root = GetRenderSceneRoot();
    bool any = false;
    float best = -INFINITY;
    // The root's siblings are the blobby objects.
    for (RenderObject* o = root; o; o = o->nextSibling) {
        const Vec3 &lo = o->boundsMin, &hi = o->boundsMax;
        if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) continue;  // an empty box (or NaN)
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
            const float z = view.m[2][0] * p.x + view.m[2][1] * p.y + view.m[2][2] * p.z;
            best = std::max(best, z);
        }
        any = true;
    }
    if (!any || !std::isfinite(best)) return false;
    *front = best;
    return true;
}

}  // namespace

FrameTracer::FrameTracer(RenderContext* rc, const FrameCamera& camera)
    : rc_(rc), camera_(camera), parallelStart_(kParallelEye) {
    TransposeTransform(camera.view, &rotation_);
    eyeInView_ = VectorNegate(camera.view.t);
    // Hits found 100000 units down a ray are resolved only to about a hundredth of a unit:
    // a small scene shows speckles where surfaces meet and where shadows fall. The rays start
    // on the same lines a little before the scene's box, which nothing before it could be
    // hit in; a scene farther off than 100000 units stays out of sight as before.
    float front;
    if (!camera.cameraView && camera.projectionDepth == 0 && SceneFront(camera.view, &front)) {
        const float margin = 1.0f + 0.001f * std::fabs(front);
        parallelStart_ = std::min(kParallelEye, front + margin);
        skipped_ = kParallelEye - parallelStart_;
    }
}

void FrameTracer::PrimaryRay(float x, float y, Vec3* origin, Vec3* direction) const {
    const float aspect = camera_.pixelAspect != 0 ? camera_.pixelAspect : 1.0f;
    const float zoom = camera_.zoom != 0 ? camera_.zoom : 1.0f;
    Vec3 d = camera_.projectionDepth != 0 ? Vec3(x, y / aspect, camera_.projectionDepth) : Vec3(0, 0, -1);
    Vec3 o;
    if (camera_.cameraView) {
        o = camera_.eye;
    } else {
        // The whole of the view's move counts: a view whose eye is off the scene's axis
        // (moved sideways or up as well as back) starts its rays there, not on the axis.
        o = camera_.projectionDepth != 0 ? eyeInView_
                                         : Vec3(x / zoom + eyeInView_.x, y / zoom + eyeInView_.y, parallelStart_);
        TransformPoint(rotation_, &o);
    }
    TransformPoint(rotation_, &d);
    d.Normalize();
    *origin = o;
    *direction = d;
}

namespace {

// A frame tracer of another thread, with its own copy of the render context.
class ThreadFrameTracer : public PixelTracer {
public:
    ThreadFrameTracer(RenderContext* shared, const FrameCamera& camera, bool shadowImage)
        : shared_(shared), own_(*shared), tracer_(&own_, camera) {
        own_.ray = RayContext();
        own_.raysTraced = 0;
        tracer_.shadowImage = shadowImage;
    }
    ~ThreadFrameTracer() override { shared_->raysTraced += own_.raysTraced; }
    float TracePixel(float x, float y, Vec3* colour, Vec3* shadowRatio, float* transmission) override {
        return tracer_.TracePixel(x, y, colour, shadowRatio, transmission);
    }

private:
    RenderContext* shared_;
    RenderContext own_;
    FrameTracer tracer_;
};

}  // namespace

std::unique_ptr<PixelTracer> FrameTracer::ForThread() {
    return std::make_unique<ThreadFrameTracer>(rc_, camera_, shadowImage);
}

float FrameTracer::TracePixel(float x, float y, Vec3* colour, Vec3* shadowRatio, float* transmission) {
    Vec3 origin, direction;
    PrimaryRay(x, y, &origin, &direction);
    rc_->pixelX = static_cast<std::int16_t>(std::clamp(x, -32768.0f, 32767.0f));
    rc_->pixelY = static_cast<std::int16_t>(std::clamp(y, -32768.0f, 32767.0f));
    Vec3 shadowed, unshadowed;
    float d = kFarDistance;
    // Out of memory: the pools have released the render scratch by then; one more try, the
    // pixel traced again whole (what failed is made good then).
    for (int attempt = 0;; ++attempt) {
        const long long failedBefore = FailedPoolRequests();
        try {
            OutOfMemoryGuard guard;
            *transmission = 1.0f;
            RayHit hit;
            // The distance skipped at the start counts in the fog, the materials' depth and
            // the depth image, as if the ray had come the whole way.
            d = TraceRay(rc_, 0, 1.0f, origin, direction, &shadowed, 1.0f, &unshadowed, transmission, &hit,
                         skipped_);
            if (d < kFarDistance) d += skipped_;
            break;
        } catch (const OutOfMemory&) {
            if (attempt == 1) return kNoSample;
            g_madeGood += FailedPoolRequests() - failedBefore;
        }
    }
    *shadowRatio = Vec3(1, 1, 1);
    if (shadowImage) {
        for (int k = 0; k < 3; ++k)
            (*shadowRatio)[k] = unshadowed[k] != 0 ? shadowed[k] / unshadowed[k] : 1.0f;
        shadowed = unshadowed;
    }
    for (int k = 0; k < 3; ++k) {
        shadowed[k] = std::min(shadowed[k], 1.0f);
        (*shadowRatio)[k] = std::min((*shadowRatio)[k], 1.0f);
    }
    *colour = shadowed;
    return d;
}

int GetRenderTempFile() {
    return g_tempColour;
}

FrameFileNames NumberedFrameFiles(const std::string& outputName, int frame) {
    FrameFileNames n;
    n.picture = MakeNumberedFileName(outputName, frame);
    const std::string stem = WithoutExtension(n.picture);
    n.shadow = stem + ".sha";
    n.depth = stem + ".dep";
    return n;
}

FrameMemoryWatch::FrameMemoryWatch()
    : failedAtStart_(FailedPoolRequestsAllThreads()), madeGoodAtStart_(g_madeGood.load()) {}

bool FrameMemoryWatch::Failed() const {
    return FailedPoolRequestsAllThreads() - failedAtStart_ > g_madeGood.load() - madeGoodAtStart_;
}

int FrameMemoryWatch::Code(int code) const { return code != kStopped && Failed() ? kNoMemory : code; }

int FrameMemoryWatch::ShowWhenOutOfMemory(int code) const {
    const int reported = Code(code);
    // 107 is also the posing's word for a model that cannot be read: only a failed request
    // makes it memory.
    if ((reported == kNoMemory && Failed()) || (reported != kNoMemory && IsRenderMemoryCode(reported)))
        ShowRenderError(reported);
    return reported;
}

namespace {

int TraceFrame(RenderContext* rc, const FrameRequest& request, const FrameCamera& camera, RenderSink* sink);

}  // namespace

int RenderFrameRayTraced(RenderContext* rc, const FrameRequest& request, const FrameCamera& camera,
                         RenderSink* sink) {
    // A name, a file or a picture that could not be had anywhere in the frame (a text copy
    // failed, a picture purged from under a texture) would give another picture: such a
    // frame reports out of memory.
    const FrameMemoryWatch watch;
    const PicturesInUse pictures;
    return watch.Code(TraceFrame(rc, request, camera, sink));
}

namespace {

int TraceFrame(RenderContext* rc, const FrameRequest& request, const FrameCamera& camera, RenderSink* sink) {
    g_tempColour = -1;
    TempImages temp;
    const int w = request.x1 - request.x0 + 1, h = request.y1 - request.y0 + 1;
    if (w <= 0 || h <= 0) return 0;
    rc->pictureWidth = static_cast<std::int16_t>(w);
    rc->pictureHeight = static_cast<std::int16_t>(h);
    rc->frame = request.frame;
    rc->backdrop = request.backdrop ? &request.backdropPlace : nullptr;
    const bool shadows = (rc->renderFlags & kRenderShadows) != 0;
    const bool shadowImage = shadows && (request.outputBits & kOutputShadow);
    const bool depthImage = (request.outputBits & kOutputDepth) != 0;

    const std::string colourName = Host(Join(request.tempDirectory, "temp.tga"));
    const std::string shadowName = Host(Join(request.tempDirectory, "shadow.tga"));
    const std::string depthName = Host(Join(request.tempDirectory, "depth.tga"));
    CreateDirectoryPath(String(Join(request.tempDirectory, "dummy.dum").c_str()));
    // Last frame's images go (files only: a folder at such a name is never removed).
    for (const std::string* n : {&colourName, &shadowName, &depthName}) FileDelete(String(n->c_str()));

    if (request.outputKind != kFramePreview) {
        // Scratch of the frame: nothing waits for them to reach the disk.
        temp.colour = TgaCreateFile(colourName, w, h, 32, false, true);
        if (temp.colour < 0) return kCannotCreate;
        g_tempColour = temp.colour;
        if (shadowImage && (temp.shadow = TgaCreateFile(shadowName, w, h, 32, false, true)) < 0)
            return kCannotCreate;
        if (depthImage && (temp.depth = TgaCreateFile(depthName, w, h, 32, false, true)) < 0) return kCannotCreate;
    }
    FrameTracer tracer(rc, camera);
    tracer.shadowImage = shadowImage;
    ScanSetup setup;
    setup.x0 = request.x0;
    setup.y0 = request.y0;
    setup.x1 = request.x1;
    setup.y1 = request.y1;
    setup.background = request.background;
    setup.backdrop = request.backdrop;
    // The placement is in picture pixels from the top left; the scan loops measure from the
    // centre line.
    setup.backdropLeft = static_cast<std::int16_t>(request.backdropPlace.left + request.x0);
    setup.backdropTop = static_cast<std::int16_t>(request.backdropPlace.top - request.y1);
    setup.backdropWidth = request.backdropPlace.width;
    setup.backdropHeight = request.backdropPlace.height;
    setup.renderFlags = rc->renderFlags;
    setup.outputBits = request.outputBits;
    setup.colourFile = temp.colour;
    setup.shadowFile = temp.shadow;
    setup.depthFile = temp.depth;
    setup.frame = request.number >= 0 ? request.number : static_cast<int>(request.frame);
    setup.tracer = &tracer;
    setup.sink = sink;
    setup.threads = request.threads;
    int code;
    bool complete = true;
    switch (request.antiAlias & 0x0F) {
        case 2:
            code = ScanStill(setup);
            break;
        case 1:
            code = ScanAnim(setup);
            break;
        case 3:
            code = ScanRefine(setup);
            complete = false;  // the refining preview never finishes a frame
            break;
        default:
            code = ScanPlain(setup);
            break;
    }
    if (code != 0) return code;
    if (!complete || request.outputKind != kFrameNumbered) return 0;

    // The numbered files of the frame.
    const bool alpha = (request.outputBits & kOutputAlphaBuffer) != 0;
    const int depth = alpha ? 32 : 24;
    const int number = request.number >= 0 ? request.number : static_cast<int>(request.frame);
    const FrameFileNames names = NumberedFrameFiles(request.outputName, number);
    const float key[3] = {request.background.z * 255, request.background.y * 255, request.background.x * 255};
    const std::uint32_t values[3] = {FloatBits(camera.pixelAspect), FloatBits(request.aperture),
                                     FloatBits(camera.projectionDepth)};
    const std::vector<DeveloperItem> items = LightItems(rc->lights);
    const float* m = &camera.view.m[0][0];
    const float transform[12] = {
        m[0],           m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], camera.view.t.x, camera.view.t.y,
        camera.view.t.z};
    // With the alpha buffer the background is black and the colours carry their coverage.
    const int alphaType = alpha ? kTgaPremultipliedAlpha : kTgaStraightAlpha;
    if (int e = CopyRows(temp.colour, w, h, names.picture, depth, key, camera.pixelAspect, alphaType, values,
                         &items, transform))
        return e;
    if (depthImage) {
        if (int e = CopyRows(temp.depth, w, h, names.depth, 32, nullptr, 1.0f, kTgaStraightAlpha, nullptr,
                             nullptr, nullptr))
            return e;
    }
    if (shadowImage) {
        if (int e = CopyRows(temp.shadow, w, h, names.shadow, 24, nullptr, 1.0f, kTgaStraightAlpha, nullptr,
                             nullptr, nullptr))
            return e;
    }
    return 0;
}

}  // namespace
