#include "render/preview/view_render_mode.h"

#include <cmath>

#include "foundation/frame/settings_words.h"
#include "render/render_flags.h"

namespace {

constexpr int kCameraView = 7;
constexpr float kDepthPerZoom = -600.0f;
constexpr float kFrameBorder = 20.0f;
constexpr float kFrameZoomWidth = 640.0f;

}  // namespace

ViewRenderMode ViewRenderModeOf(int toolMode, std::uint32_t quick, std::uint8_t renderMode, std::uint32_t flags,
                                std::uint8_t antiAlias) {
    ViewRenderMode m;
    if (toolMode == kToolModePreview) {
        m.zBuffer = (quick & kQuickZBuffer) != 0;
        m.rayTrace = (quick & kQuickRayTrace) != 0;
        m.shadows = (quick & kQuickShadows) != 0;
        m.reflections = (quick & kQuickReflections) != 0;
        m.unlit = (quick & kQuickFlat) != 0;
        m.decals = (quick & kQuickDecals) != 0;
        // The quick-render settings keep the fast preview's anti-aliasing apart from the
        // ray tracer's: its "Anim" is its own bit.
        m.zAntiAlias = (quick & kQuickZBlur) ? 2 : ((quick & kQuickZLow) ? 1 : 0);
        m.rayAntiAlias = (quick & kQuickRayLow)      ? 1
                         : (quick & kQuickRayHigh)   ? 2
                         : (quick & kQuickRayRefine) ? 3
                                                        : 0;
        return m;
    }
    m.zBuffer = (renderMode & 4) != 0;
    m.rayTrace = (renderMode & 8) != 0;
    m.shadows = (flags & kRenderShadows) != 0;
    m.reflections = (flags & kRenderReflections) != 0;
    m.unlit = (flags & kRenderFlat) != 0;
    m.decals = (flags & kRenderDecals) != 0;
    const int z = antiAlias >> 4;
    m.zAntiAlias = z == 1 || z == 2 ? z : 0;
    // Refining exists only in the Preview tool.
    const int ray = antiAlias & 0x0F;
    m.rayAntiAlias = ray == 1 || ray == 2 ? ray : 0;
    return m;
}

void ComputeCameraFrame(ViewGeometry* view, CameraFrame* frame, float* depth, int outputWidth, int outputHeight,
                        float outputAspect, bool renderTool) {
    const float viewRatio = static_cast<float>(view->right - view->left + 1) /
                            static_cast<float>(view->bottom - view->top + 1) * view->aspect;
    const float outputRatio =
        outputHeight > 0 ? static_cast<float>(outputWidth) / static_cast<float>(outputHeight) * outputAspect : 1.0f;
    if (renderTool) {
        frame->width = static_cast<float>(outputWidth + 2);
        frame->height = static_cast<float>(outputHeight + 2);
        frame->left = frame->top = -1;
    } else {
        float w;
        if (outputRatio < viewRatio) {
            const float h = std::fmax(view->bottom - kFrameBorder, 1.0f);
            w = view->aspect != 0 ? h / view->aspect * outputRatio : h * outputRatio;
        } else {
            w = view->right - kFrameBorder;
        }
        // A multiple of 4 pixels, and never nothing: a view smaller than the border still
        // gets a frame (and a zoom above 0).
        w = w - std::fmod(w, 4.0f);
        if (!(w >= 4.0f)) w = 4.0f;
        frame->width = w;
        frame->height = outputRatio > 0 ? w / outputRatio * view->aspect : w;
        frame->left = view->centerX - w / 2;
        frame->top = view->centerY - frame->height / 2;
    }
    frame->defaultZoom = frame->width / kFrameZoomWidth;
    frame->appliedZoom = view->viewNumber == kCameraView ? frame->defaultZoom : view->scale;
    if (view->viewNumber == kCameraView) {
        view->scale = frame->defaultZoom;
        if (depth) *depth = frame->defaultZoom * kDepthPerZoom;
        if (!renderTool) view->panX = view->panY = 0;
    }
}

void ApplyViewZoom(const ViewGeometry& view, CameraFrame* frame, float* depth) {
    const float s = frame->appliedZoom != 0 ? view.scale / frame->appliedZoom : 1.0f;
    frame->left = view.centerX + (frame->left - view.centerX) * s;
    frame->top = view.centerY + (frame->top - view.centerY) * s;
    frame->width *= s;
    frame->height *= s;
    frame->appliedZoom = view.scale;
    if (depth) *depth = view.scale * kDepthPerZoom;
}

std::vector<SafeFrameRect> SafeFrameRects(int left, int top, int w, int h, bool tvSafe, bool titleSafe) {
    std::vector<SafeFrameRect> out;
    out.push_back({left, top, left + w, top + h, 0});
    auto inset = [&](float fx, float fy, float fr) {
        const int dx = static_cast<int>(w * fx), dy = static_cast<int>(h * fy), r = static_cast<int>(w * fr);
        out.push_back({left + dx, top + dy, left + w - dx, top + h - dy, r});
    };
    if (tvSafe) inset(0.088f, 0.076f, 0.166f);
    if (titleSafe) inset(0.136f, 0.123f, 0.145f);
    return out;
}
