// Wire-frame drawing into a view window's frame buffer: pixel lines cut to the view
// rectangle, the three-by-three point box, the grid of a view plane, a polyline of view points
// and a polyline of pixel offsets around a point. The spline-edit windows
// and the Direction window draw their views with these.
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"
#include "foundation/util/poll_clock.h"
#include "imaging/win32/frame_buffer.h"

// A line of pixels in the colour (0x00BBGGRR), cut to the view rectangle first; `width`
// pixels wide (lines beside it, across its steeper direction).
void PlotFrameLine(FrameBuffer* frame, const ViewGeometry& view, int x0, int y0, int x1, int y1, std::uint32_t colour,
                   int width = 1);
// The outline of a three-by-three box around the pixel.
void PlotFrameBox(FrameBuffer* frame, int x, int y, std::uint32_t colour);
// The abort test of a view's drawing, asked before each line or piece of it: in the Render
// tool the render's PollAbort, else UserAbortRequested (a click, a key, or a mouse move while
// a drag runs). The queue is asked only once a poll interval has passed since the drawing
// began and since it was last asked, so a quick drawing never asks it.
class ViewDrawingPoll {
public:
    ViewDrawingPoll() { clock_.Due(); }
    bool Stopped();

private:
    PollClock clock_;
};
// The Render tool's mode.
constexpr int kRenderToolMode = 19;

// The lines of the view plane where a coordinate is a whole number of spacings, across the
// view rectangle; none when they would lie 5 pixels apart or closer. Whatever the view's
// zoom and pan, no more lines are drawn than fit the view, and the abort test runs before
// each: false when it stopped the drawing.
bool PlotFrameGrid(FrameBuffer* frame, const ViewGeometry& view, float spacing, std::uint32_t colour);
// A polyline through view-space points (a spline piece, say); a line with an end the view
// cannot show is left out.
void PlotFramePolyline(FrameBuffer* frame, const ViewGeometry& view, const Vec3* points, int count,
                       std::uint32_t colour);
// The view-space line a-b, cut at the near plane of a perspective view.
void PlotFrameViewLine(FrameBuffer* frame, const ViewGeometry& view, Vec3 a, Vec3 b, std::uint32_t colour,
                       int width = 1);
// A polyline through the pixel offsets (x right, y down) around the pixel.
void PlotFrameShape(FrameBuffer* frame, const ViewGeometry& view, int x, int y, const std::int8_t (*points)[2],
                    int count, std::uint32_t colour);
// A point of the model marked with a yellow disc of radius 3 and a line from it showing a
// direction (a patch normal, say): `point` in model space under the view transform, the
// direction turned by the view's rotation alone and drawn as pixels (x right, y up). Nothing
// is drawn, not even the disc, within 3 pixels of the view's edge; false then.
bool DrawDirectionMarker(FrameBuffer* frame, const ViewGeometry& view, const Transform& viewTransform,
                         const Vec3& point, const Vec3& direction);
