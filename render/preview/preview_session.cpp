#include "render/preview/preview_session.h"

#include <new>

#include "foundation/util/memory_pool.h"
#include "imaging/abort_poll.h"
#include "render/preview/shadow_maps.h"
#include "render/preview/view_passes.h"
#include "render/render_scene.h"

namespace {

PreviewSession* g_active = nullptr;

// Pixels a piece shades on average, at least, for the pieces to be shared out among threads:
// measured on a figure of 2,000 patches at 640 x 480, pieces of one pixel (detail 6) were
// drawn no faster on eight threads, pieces of four pixels (detail 4) 1.3 to 1.7 times as fast.
constexpr long long kPixelsAPieceThatPay = 2;

}  // namespace

PreviewSession::PreviewSession() {
    target_.renderer = &renderer_;
    renderer_.canvas = &canvas_;
}

bool PreviewSession::SetView(const ViewGeometry& view, const Transform& sceneToView) {
    view_ = view;
    sceneToView_ = sceneToView;
    toView_ = sceneToView;
    renderer_.view = view;
    renderer_.viewTransform = sceneToView;
    renderer_.BeginView();
    const bool sized = canvas_.SetRect(view.left, view.top, view.right, view.bottom);
    // A rectangle of pixels that the canvas cannot hold is memory running out.
    refused_ = !sized && view.right >= view.left && view.bottom >= view.top;
    if (refused_) Refused();
    return sized;
}

void PreviewSession::Release() {
    canvas_.Release();
    recording_.Release();
}

void PreviewSession::Refused() {
    refused_ = true;
    renderer_.Record(nullptr);
    leaf_ = kLeafShade;
    toView_ = sceneToView_;
    frameOffset_ = 0;
    canvas_.FreeAccumulation();
    recording_.Release();
}

void PreviewSession::SetDetail(std::int16_t detail, float tolerance) {
    target_.detail = detail;
    target_.tolerance = tolerance;
}

int PreviewSession::Draw(const std::function<int()>& drawScene, Light* lights, bool lightsInScene,
                         bool shadows, int antiAlias) {
    refused_ = false;
    try {
        const int drawn = DrawPasses(drawScene, lights, lightsInScene, shadows, antiAlias);
        if (refused_) Refused();
        return refused_ ? 0 : drawn;
    } catch (const OutOfMemory&) {
        Refused();
        refused_ = false;  // told where it is caught
        throw;
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        Refused();
        return 0;
    }
}

int PreviewSession::DrawPasses(const std::function<int()>& drawScene, Light* lights, bool lightsInScene,
                               bool shadows, int antiAlias) {
    const PicturesInUse pictures;  // the textures and decals stay whole while they are drawn
    int ok = 1;
    // Only lights of the scene can be seen from: maps need their place in it.
    const bool maps = shadows && lightsInScene && lights;
    if (maps) {
        auto fromLight = [&](const ShadedPatchTarget& t, const Transform& lightView) {
            shadowTarget_ = t;
            leaf_ = kLeafShadowMap;
            toView_ = lightView;
            const int drawn = drawScene();
            leaf_ = kLeafShade;
            toView_ = sceneToView_;
            return drawn;
        };
        ok = BuildShadowMaps(lights, sceneToView_, fromLight, target_.detail, target_.tolerance);
    }
    if (shadows)
        renderer_.renderFlags |= kPreviewShadows;
    else
        renderer_.renderFlags &= ~kPreviewShadows;
    renderer_.SetLights(lights, lightsInScene ? &sceneToView_ : nullptr);
    if (!ok) return 0;
    const float scale = view_.scale != 0 ? view_.scale : 1.0f;
    const float vertical = view_.scale * view_.aspect != 0 ? view_.scale * view_.aspect : 1.0f;
    return DrawViewPasses(canvas_, antiAlias, [&](float dx, float dy, float frameOffset) {
        // A pan of a pixel's fraction moves the whole picture by it, in perspective too.
        renderer_.view.panX = view_.panX + dx / scale;
        renderer_.view.panY = view_.panY + dy / vertical;
        renderer_.BeginView();
        frameOffset_ = frameOffset;
        // A plug-in draws the polygons itself, and the board's list is not shaded here.
        const bool kept = threads_ > 1 && threadsPay_ && !renderer_.assist && !forBoard_;
        if (kept) renderer_.Record(&recording_);
        int drawn = drawScene();
        frameOffset_ = 0;
        if (kept) {
            renderer_.Record(nullptr);
            if (drawn && !recording_.refused)
                drawn = renderer_.DrawRecording(recording_, threads_, [] { return PollAbort() != 0; });
            // The pieces kept (or the threads to shade them) were refused memory: whatever the
            // scene drawing answered, the picture is not whole.
            if (recording_.refused) {
                refused_ = true;
                return 0;
            }
        }
        if (drawn && renderer_.piecesDrawn > 0)
            threadsPay_ = renderer_.pixelsShaded >= kPixelsAPieceThatPay * renderer_.piecesDrawn &&
                          renderer_.pixelsShaded >= pixelsThatPay_;
        return drawn;
    });
}

PreviewSession* ActivePreviewSession() {
    return g_active;
}

ActivePreview::ActivePreview(PreviewSession* session) : previous_(g_active) {
    g_active = session;
}

ActivePreview::~ActivePreview() {
    g_active = previous_;
}
