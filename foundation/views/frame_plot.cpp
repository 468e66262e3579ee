#include "foundation/views/frame_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "foundation/views/view_lines.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "imaging/abort_poll.h"

void PlotFrameLine(FrameBuffer* frame, const ViewGeometry& view, int x0, int y0, int x1, int y1, std::uint32_t colour,
                   int width) {
    // Lines far outside the view are cut to the view first, so the walk stays short.
    if (!ClipLineToRect(&x0, &y0, &x1, &y1, view.left, view.right, view.top, view.bottom)) return;
    // A wide line is the line again beside itself, across its steeper direction.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    const int first = -(width - 1) / 2, last = first + std::max(width, 1) - 1;
    WalkPixelLine(x0, y0, x1, y1, [&](int x, int y) {
        for (int k = first; k <= last; ++k) frame->SetFrameBufferPixel(steep ? x + k : x, steep ? y : y + k, colour);
    });
}

void PlotFrameBox(FrameBuffer* frame, int x, int y, std::uint32_t colour) {
    for (int i = -1; i <= 1; ++i) {
        frame->SetFrameBufferPixel(x + i, y - 1, colour);
        frame->SetFrameBufferPixel(x + i, y + 1, colour);
    }
    frame->SetFrameBufferPixel(x - 1, y, colour);
    frame->SetFrameBufferPixel(x + 1, y, colour);
}

bool ViewDrawingPoll::Stopped() {
    if (!clock_.Due()) return false;
    return (GetToolMode() == kRenderToolMode ? PollAbort() : UserAbortRequested()) != 0;
}

namespace {

// The whole numbers k for which origin + sign x trunc((k x g + pan) x pixelsPerUnit) can
// land within [low, high]: false when the numbers are no numbers. Worked in doubles, whose 53
// bits hold every such k exactly however far the pan or fine the zoom.
bool GridRange(double pan, double g, double pixelsPerUnit, int origin, int sign, int low, int high, double* first,
               double* last) {
    const double from = std::min(sign * (low - origin), sign * (high - origin)) - 1.0;
    const double to = std::max(sign * (low - origin), sign * (high - origin)) + 1.0;
    *first = std::floor((from / pixelsPerUnit - pan) / g);
    *last = std::ceil((to / pixelsPerUnit - pan) / g);
    return std::isfinite(*first) && std::isfinite(*last);
}

// The pixel of line k, held within the view's reach before it becomes an int.
int GridPixel(double k, double pan, double g, double pixelsPerUnit) { return TruncatePixel((k * g + pan) * pixelsPerUnit); }

// The lines of one direction: `line` draws the one at a pixel, `stop` is asked before each.
// Never more lines than the view has pixels across that direction, plus the two at its ends.
bool GridLines(double pan, double g, double pixelsPerUnit, int origin, int sign, int low, int high,
               ViewDrawingPoll* poll, const std::function<void(int)>& line) {
    double first, last;
    if (!GridRange(pan, g, pixelsPerUnit, origin, sign, low, high, &first, &last)) return true;
    const double most = static_cast<double>(high - low) + 3.0;
    if (last - first + 1.0 > most) {
        // Lines closer than a pixel fill every row or column.
        for (int p = low; p <= high; ++p) {
            if (poll->Stopped()) return false;
            line(p);
        }
        return true;
    }
    // Counted, not stepped: past 2^53 a step of 1 leaves k where it was (the lines there
    // cannot be told apart anyway).
    const int count = static_cast<int>(last - first);
    for (int i = 0; i <= count; ++i) {
        if (poll->Stopped()) return false;
        const int p = origin + sign * GridPixel(first + i, pan, g, pixelsPerUnit);
        if (p >= low && p <= high) line(p);
    }
    return true;
}

}  // namespace

bool PlotFrameGrid(FrameBuffer* frame, const ViewGeometry& view, float spacing, std::uint32_t colour) {
    const double g = spacing, across = static_cast<double>(view.scale), down = across * view.aspect;
    // Lines 5 pixels apart or closer would only grey the view over.
    if (!(g * across > 5.0) || !std::isfinite(g * across) || !(down > 0) || !std::isfinite(down)) return true;
    ViewDrawingPoll poll;
    const bool whole =
        GridLines(view.panX, g, across, view.centerX, 1, view.left, view.right, &poll,
                  [&](int x) { PlotFrameLine(frame, view, x, view.top, x, view.bottom, colour); }) &&
        GridLines(view.panY, g, down, view.centerY, -1, view.top, view.bottom, &poll,
                  [&](int y) { PlotFrameLine(frame, view, view.left, y, view.right, y, colour); });
    return whole;
}

void PlotFramePolyline(FrameBuffer* frame, const ViewGeometry& view, const Vec3* points, int count,
                       std::uint32_t colour) {
    if (count < 1) return;
    int px = 0, py = 0;
    bool havePrevious = ProjectViewPoint(view, points[0], &px, &py);
    for (int i = 1; i < count; ++i) {
        int x = 0, y = 0;
        const bool shown = ProjectViewPoint(view, points[i], &x, &y);
        if (shown && havePrevious) PlotFrameLine(frame, view, px, py, x, y, colour);
        px = x;
        py = y;
        havePrevious = shown;
    }
}

void PlotFrameViewLine(FrameBuffer* frame, const ViewGeometry& view, Vec3 a, Vec3 b, std::uint32_t colour, int width) {
    int x0, y0, x1, y1;
    if (ProjectViewLine(view, &a, &b, &x0, &y0, &x1, &y1)) PlotFrameLine(frame, view, x0, y0, x1, y1, colour, width);
}

void PlotFrameShape(FrameBuffer* frame, const ViewGeometry& view, int x, int y, const std::int8_t (*points)[2],
                    int count, std::uint32_t colour) {
    for (int i = 1; i < count; ++i)
        PlotFrameLine(frame, view, x + points[i - 1][0], y + points[i - 1][1], x + points[i][0], y + points[i][1],
                      colour);
}

bool DrawDirectionMarker(FrameBuffer* frame, const ViewGeometry& view, const Transform& viewTransform,
                         const Vec3& point, const Vec3& direction) {
    constexpr std::uint32_t kYellow = 0x00FFFF;
    Vec3 p = point;
    TransformPoint(viewTransform, &p);
    int x = 0, y = 0;
    if (!ProjectViewPoint(view, p, &x, &y)) return false;
    if (!(view.left < x - 3 && view.right > x + 3 && view.top < y - 3 && view.bottom > y + 3)) return false;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (dx * dx + dy * dy <= 9) frame->SetFrameBufferPixel(x + dx, y + dy, kYellow);
    Transform turn = viewTransform;
    turn.t = Vec3();
    Vec3 d = direction;
    TransformPoint(turn, &d);
    PlotFrameLine(frame, view, x, y, x + int(std::lround(d.x)), y - int(std::lround(d.y)), kYellow);
    return true;
}
