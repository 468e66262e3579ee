// How a view is to be drawn, read one way for every caller: in the Preview tool from the
// quick-render settings, otherwise from the render settings of the scene; and the frame of
// the output picture inside a view (the camera frame), its zoom, and the TV-safe and
// title-safe rectangles drawn over it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/view_transform.h"

// Tool modes that change how a view is drawn.
enum : int { kToolModeRender = 19, kToolModePreview = 20 };

struct ViewRenderMode {
    bool zBuffer = false;   // the shaded preview
    bool rayTrace = false;  // the ray tracer
    bool shadows = false;
    bool reflections = false;
    bool unlit = false;       // plain colours
    bool decals = false;      // decals and procedural materials
    int zAntiAlias = 0;       // 0 none, 1 low (four passes), 2 blur (nine)
    int rayAntiAlias = 0;     // 0 none, 1 low, 2 high, 3 refine (Preview tool only)
    bool WireFrame() const { return !zBuffer && !rayTrace; }
};

// quickFlags: the quick-render word (QUICKRENDER); renderMode: 1 wireframe, 4 z-buffer,
// 8 ray trace; renderFlags and antiAlias (low nibble ray trace, high nibble z-buffer): the
// scene's render settings.
ViewRenderMode ViewRenderModeOf(int toolMode, std::uint32_t quickFlags, std::uint8_t renderMode,
                                std::uint32_t renderFlags, std::uint8_t antiAlias);

// The output picture's frame inside a view, in window pixels, and the zooms it set.
struct CameraFrame {
    float left = 0, top = 0, width = 0, height = 0;
    float appliedZoom = 1;  // the zoom the frame was last sized for
    float defaultZoom = 1;  // frame width / 640
};

// Sizes the camera frame for an output of outputWidth x outputHeight pixels of aspect
// outputAspect, centred on the view: in the Render tool the picture itself with a pixel of
// border; otherwise the largest frame 20 pixels inside the view whose width is a multiple
// of 4 (never less than 4, however small the view). In the camera view (view 7) the view's
// zoom becomes the default zoom, *depth = default zoom x -600, and outside the Render
// tool the pan goes back to (0, 0).
void ComputeCameraFrame(ViewGeometry* view, CameraFrame* frame, float* depth, int outputWidth, int outputHeight,
                        float outputAspect, bool renderTool);
// Scales the frame about the view's centre from the zoom it was sized for to the view's
// zoom; *depth = zoom x -600.
void ApplyViewZoom(const ViewGeometry& view, CameraFrame* frame, float* depth);

// The camera frame a window's camera view keeps: sized afresh (ComputeCameraFrame, the zoom
// back to the frame's own and the pan to none) when the view is entered or it or the
// output changes size, else following the zoom the user gave the view (ApplyViewZoom).
// The view's perspective is left as it was.
class KeptCameraFrame {
public:
    const CameraFrame& Frame() const { return frame_; }
    bool Sized() const { return sized_; }
    // The view is entered afresh: the next Keep sizes the frame again.
    void Forget() { sized_ = false; }
    void Keep(ViewGeometry* view, int outputWidth, int outputHeight, float outputAspect);

private:
    CameraFrame frame_;
    bool sized_ = false;
    int sizes_[4] = {};
    float aspect_ = 0;
};

// The view a render run draws its pictures through: the picture's size and the view of the
// window it was asked from (`caller`) at that size (rectangle from (0, 0), centre, pan,
// zoom, perspective, pixel aspect).
// - Selection: the picture is the band `selection` of the window (its rectangle, inside the
//   view), seen exactly as the window shows it there.
// - Otherwise the picture is the output size, centred on the view's centre, with the
//   window's pan. The camera view frames the picture as the window frames its view, the
//   pan back to none (kept in the Render tool), at the picture's own camera-frame zoom
//   while the window is at its own, else at the window's zoom brought to the picture's
//   size; `frame` is then the camera frame inside the picture. Any other view is fitted:
//   its height fills the picture when the picture is the wider of the two, else its width.
struct RenderViewPlan {
    int width = 1, height = 1;
    ViewGeometry view;
    CameraFrame frame;
};
RenderViewPlan PlanRenderView(const ViewGeometry& caller, int outputWidth, int outputHeight, float outputAspect,
                              const ViewGeometry* selection, bool renderTool = false);

// The rectangles of the safe-frame overlay (left, top, right, bottom; corner size 0 for a
// plain rectangle): the frame itself, the TV-safe area and the title-safe area.
struct SafeFrameRect {
    int left, top, right, bottom;
    int corner;
};
std::vector<SafeFrameRect> SafeFrameRects(int left, int top, int width, int height, bool tvSafe, bool titleSafe);
