/*
 * Turns settings into a drawing mode and works out where the output picture sits in a view and at
 * what zoom. ComputeCameraFrame sizes the frame from scratch and records the zoom it was sized
 * for; ApplyViewZoom later rescales it by the ratio of the view's zoom to that record, so sizing
 * has to come first. KeptCameraFrame chooses between the two for a window, while PlanRenderView
 * uses both to carry a window's view over to a picture of another size.
 */
#include "render/preview/view_render_mode.h"

#include <algorithm>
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
        // When several bits are set the first test wins: low over high over refine. The z-buffer
        // choice above goes the other way, blur over low.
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
    // Both nibbles are read from one byte: 0x21 gives blur for the z-buffer and low for the ray
    // tracer. A nibble other than 1 or 2 counts as none.
    const int z = antiAlias >> 4;
    m.zAntiAlias = z == 1 || z == 2 ? z : 0;
    // Refining exists only in the Preview tool.
    const int ray = antiAlias & 0x0F;
    m.rayAntiAlias = ray == 1 || ray == 2 ? ray : 0;
    return m;
}

void ComputeCameraFrame(ViewGeometry* view, CameraFrame* frame, float* depth, int outputWidth, int outputHeight,
                        float outputAspect, bool renderTool) {
    // The rectangle's edges are inclusive, hence the + 1: 0 to 799 is 800 pixels.
    const float viewRatio = static_cast<float>(view->right - view->left + 1) /
                            static_cast<float>(view->bottom - view->top + 1) * view->aspect;
    const float outputRatio =
        outputHeight > 0 ? static_cast<float>(outputWidth) / static_cast<float>(outputHeight) * outputAspect : 1.0f;
    if (renderTool) {
        frame->width = static_cast<float>(outputWidth + 2);
        frame->height = static_cast<float>(outputHeight + 2);
        // Starting at -1 with a size 2 larger leaves one pixel of border on every side of the
        // picture.
        frame->left = frame->top = -1;
    } else {
        float w;
        // A picture narrower in shape than the view is limited by the height, otherwise by the
        // width. The right and bottom edges serve as the sizes here, which presumes a rectangle
        // that starts at (0, 0).
        if (outputRatio < viewRatio) {
            const float h = std::fmax(view->bottom - kFrameBorder, 1.0f);
            w = view->aspect != 0 ? h / view->aspect * outputRatio : h * outputRatio;
        } else {
            w = view->right - kFrameBorder;
        }
        // A multiple of 4 pixels, and never nothing: a view smaller than the border still
        // gets a frame (and a zoom above 0).
        w = w - std::fmod(w, 4.0f);
        // Written as a negated test so that a NaN width ends up as 4 too. For a 640 x 480 output
        // in a view of 0..799 by 0..599, both aspects 1, the width is 799 - 20 = 779, cut to 776,
        // the height 582 and the default zoom 776 / 640 = 1.2125.
        if (!(w >= 4.0f)) w = 4.0f;
        frame->width = w;
        frame->height = outputRatio > 0 ? w / outputRatio * view->aspect : w;
        frame->left = view->centerX - w / 2;
        frame->top = view->centerY - frame->height / 2;
    }
    frame->defaultZoom = frame->width / kFrameZoomWidth;
    // Outside the camera view the view's zoom stays as it is, and the fresh frame counts as sized
    // for it, so only later zoom changes scale the frame.
    frame->appliedZoom = view->viewNumber == kCameraView ? frame->defaultZoom : view->scale;
    if (view->viewNumber == kCameraView) {
        view->scale = frame->defaultZoom;
        if (depth) *depth = frame->defaultZoom * kDepthPerZoom;
        if (!renderTool) view->panX = view->panY = 0;
    }
}

void ApplyViewZoom(const ViewGeometry& view, CameraFrame* frame, float* depth) {
    // With a centre of 400, a left edge of 100 and a zoom going from 1 to 2, s is 2 and the edge
    // moves to 400 - 300 * 2 = -200. As the new zoom is recorded below, a second call at the same
    // zoom changes nothing.
    const float s = frame->appliedZoom != 0 ? view.scale / frame->appliedZoom : 1.0f;
    frame->left = view.centerX + (frame->left - view.centerX) * s;
    frame->top = view.centerY + (frame->top - view.centerY) * s;
    frame->width *= s;
    frame->height *= s;
    frame->appliedZoom = view.scale;
    if (depth) *depth = view.scale * kDepthPerZoom;
}

void KeptCameraFrame::Keep(ViewGeometry* view, int outputWidth, int outputHeight, float outputAspect) {
    // Widths and heights are compared, not positions, so a view that only moves keeps its frame
    // and the user's zoom.
    const int sizes[4] = {view->right - view->left, view->bottom - view->top, outputWidth, outputHeight};
    if (sized_ && std::equal(sizes, sizes + 4, sizes_) && aspect_ == outputAspect) {
        ApplyViewZoom(*view, &frame_, nullptr);
        return;
    }
    const float perspective = view->perspective;
    ComputeCameraFrame(view, &frame_, nullptr, outputWidth, outputHeight, outputAspect, false);
    view->perspective = perspective;
    std::copy(sizes, sizes + 4, sizes_);
    aspect_ = outputAspect;
    sized_ = true;
}

RenderViewPlan PlanRenderView(const ViewGeometry& caller, int outputWidth, int outputHeight, float outputAspect,
                              const ViewGeometry* selection, bool renderTool) {
    RenderViewPlan plan;
    ViewGeometry& v = plan.view;
    // Pan, perspective, view number and zoom come along with this copy; the branches below replace
    // only what the new size changes.
    v = caller;
    if (selection) {
        // The band's part of the view, where the window shows it: its top-left pixel is the
        // picture's, the view's centre moves with it.
        plan.width = std::max(1, selection->right - selection->left + 1);
        plan.height = std::max(1, selection->bottom - selection->top + 1);
        SetViewRect(&v, 0, 0, plan.width - 1, plan.height - 1);
        // The zoom is untouched, so the band shows at window scale: a centre at 400 with the band
        // starting at 100 becomes 300.
        v.centerX = static_cast<std::int16_t>(caller.centerX - selection->left);
        v.centerY = static_cast<std::int16_t>(caller.centerY - selection->top);
        return plan;
    }
    // At least one pixel each way keeps the ratios below from dividing by zero.
    const int w = std::max(1, outputWidth), h = std::max(1, outputHeight);
    plan.width = w;
    plan.height = h;
    SetViewRect(&v, 0, 0, w - 1, h - 1);
    // The optical axis at the picture's integer halves, where the ray tracer puts it.
    v.centerX = static_cast<std::int16_t>(w / 2);
    v.centerY = static_cast<std::int16_t>(h / 2);
    v.aspect = outputAspect > 0 ? outputAspect : 1.0f;
    const float z = caller.scale;
    if (caller.viewNumber == kCameraView) {
        // The picture's own camera frame sets its zoom, as the window's sets the window's
        // (the pan goes back to none but in the Render tool). A window the user zoomed away
        // from its own frame's zoom is rendered at that zoom, brought to the picture's size
        // across the frame's border (20 pixels and the rounding, 23 in all).
        ComputeCameraFrame(&v, &plan.frame, nullptr, w, h, v.aspect, renderTool);
        // The window's own frame is sized on a copy, because ComputeCameraFrame overwrites zoom
        // and pan and the caller's view must stay unchanged. Its default zoom tells whether the
        // user has zoomed away.
        ViewGeometry own = caller;
        CameraFrame ownFrame;
        ComputeCameraFrame(&own, &ownFrame, nullptr, w, h, v.aspect, false);
        if (std::fabs(ownFrame.defaultZoom - z) > 0.0005f) {
            const bool tall = static_cast<float>(w) / static_cast<float>(h) * v.aspect <
                              static_cast<float>(caller.right - caller.left + 1) /
                                  static_cast<float>(std::max(1, caller.bottom - caller.top + 1)) * caller.aspect;
            // In an 800 x 600 window whose own zoom is 1.2125, a zoom of 2.425 becomes 2.425 * 640
            // / (799 - 23) = 2 for a 640 x 480 picture.
            v.scale = tall ? z * static_cast<float>(h) / static_cast<float>(std::max(1, caller.bottom - caller.top - 23))
                           : z * static_cast<float>(w) / static_cast<float>(std::max(1, caller.right - caller.left - 23));
        }
        // The frame was sized at its default zoom; this brings it to the zoom just chosen and
        // changes nothing when that is still the default.
        ApplyViewZoom(v, &plan.frame, nullptr);
        return plan;
    }
    const float callerRatio = static_cast<float>(caller.right - caller.left + 1) /
                              static_cast<float>(std::max(1, caller.bottom - caller.top + 1)) * caller.aspect;
    const float outputRatio = static_cast<float>(w) / static_cast<float>(h) * v.aspect;
    const int across = std::max(1, caller.right - caller.left), down = std::max(1, caller.bottom - caller.top);
    // A 1920 x 1080 picture from an 800 x 600 window is the wider one (1.78 against 1.33), so the
    // zoom grows by 1080 / 599, about 1.8.
    v.scale = outputRatio > callerRatio ? z * static_cast<float>(h) / static_cast<float>(down)
                                        : z * static_cast<float>(w) / static_cast<float>(across);
    return plan;
}

std::vector<SafeFrameRect> SafeFrameRects(int left, int top, int w, int h, bool tvSafe, bool titleSafe) {
    std::vector<SafeFrameRect> out;
    out.push_back({left, top, left + w, top + h, 0});
    auto inset = [&](float fx, float fy, float fr) {
        // The insets are cut to whole pixels, and the corner size follows the width alone. A 640 x
        // 480 frame at (0, 0) gives a TV-safe area of (56, 36, 584, 444) with corner 106.
        const int dx = static_cast<int>(w * fx), dy = static_cast<int>(h * fy), r = static_cast<int>(w * fr);
        out.push_back({left + dx, top + dy, left + w - dx, top + h - dy, r});
    };
    if (tvSafe) inset(0.088f, 0.076f, 0.166f);
    if (titleSafe) inset(0.136f, 0.123f, 0.145f);
    return out;
}
