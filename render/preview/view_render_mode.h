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

// The rectangles of the safe-frame overlay (left, top, right, bottom; corner size 0 for a
// plain rectangle): the frame itself, the TV-safe area and the title-safe area.
struct SafeFrameRect {
    int left, top, right, bottom;
    int corner;
};
std::vector<SafeFrameRect> SafeFrameRects(int left, int top, int width, int height, bool tvSafe, bool titleSafe);
