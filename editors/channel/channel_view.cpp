/*
 * Maps frames and values to pixels and back, and works out the grid and the zooms of the graph.
 * Horizontally a frame takes `scale` pixels; vertically a value takes `scale * aspect`, so a
 * change of scale alone stretches both directions. That is why the zoom functions set the scale
 * first and then derive the aspect from the new scale. A view can be saved in its set with
 * StoreView and taken back with ReadStoredView.
 */
#include "editors/channel/channel_view.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "model/channel/channel_set.h"

namespace {

int Trunc(float v) {
    // Pixels far outside the window are clamped, so a key off the screen never overflows.
    const double d = std::trunc(static_cast<double>(v));
    // Written as a negation so that NaN, which fails every ordered comparison, also lands here and
    // never reaches the cast.
    if (!(d > -1e6)) return -1000000;
    if (d > 1e6) return 1000000;
    return static_cast<int>(d);
}

bool Usable(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

GraphArea ChannelGraphArea(int width, int height, bool rulers, bool objectLists, bool toolBar) {
    GraphArea a;
    a.left = rulers ? 50 : 3;
    a.top = objectLists ? 27 : 3;
    a.right = width - kChannelStripWidth;
    a.bottom = height - (rulers ? 22 : 3) - (toolBar ? kChannelToolBarHeight : 0);
    return a;
}

// Rows count downward while values grow upward, hence the subtraction in Row. With no pan and a
// scale of 4, frame 10 lies 40 pixels right of the origin. Truncation drops the fraction, so XAt
// and ValueAt recover a position only to within about a pixel.
int ChannelView::Column(float x) const { return OriginX() + Trunc((panFrames + x) * scale); }
int ChannelView::Row(float y) const { return OriginY() - Trunc((panValues + y) * scale * aspect); }
float ChannelView::XAt(int column) const { return static_cast<float>(column - OriginX()) / scale - panFrames; }
float ChannelView::ValueAt(int row) const {
    return static_cast<float>(OriginY() - row) / (scale * aspect) - panValues;
}

bool ReadStoredView(const ChannelSet* set, ChannelView* view) {
    if (!set) return false;
    const float* v = set->viewRange;
    // Everything is checked before the first write, so a refused range leaves `view` as it was.
    // Scale and aspect must be positive because the conversions back from pixels divide by them.
    if (!Usable(v[2]) || !Usable(v[3]) || !std::isfinite(v[0]) || !std::isfinite(v[1])) return false;
    view->panFrames = v[0] > 0 ? 0 : v[0];  // the view never shows frames before the first
    view->panValues = v[1];
    view->scale = v[2];
    view->aspect = v[3];
    return true;
}

void StoreView(ChannelSet* set, const ChannelView& view) {
    if (!set) return;
    set->viewRange[0] = view.panFrames;
    set->viewRange[1] = view.panValues;
    set->viewRange[2] = view.scale;
    set->viewRange[3] = view.aspect;
}

// Picks the smallest step that keeps lines more than 30 pixels apart: at scale 4, 5 frames give 20
// pixels and 10 give 40, so 10 is chosen. 0 means that even the widest step is too tight, and the
// grid then has no frame lines.
float FrameSpacing(float scale) {
    static const float kSpacings[] = {1, 2, 5, 10, 15, 20, 30, 50, 60, 100, 200, 500, 1000, 2500, 5000, 10000};
    for (float s : kSpacings)
        if (s * scale > 30) return s;
    return 0;
}

float ValueSpacing(float pixelsPerValue) {
    static const float kSpacings[] = {0.001f, 0.005f, 0.01f, 0.05f, 0.1f, 0.5f, 1,    2,    5,    10,
                                      25,     50,     100,   200,   500,  1000, 2500, 5000, 10000};
    for (float s : kSpacings)
        if (s * pixelsPerValue > 20) return s;
    return 0;
}

std::string FrameLabel(float frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", frame);
    return text;
}

std::string ValueLabel(float value, float spacing) {
    char text[48];
    if (spacing >= 1) {
        std::snprintf(text, sizeof text, "%g", value);
    } else {
        // The decimals come from the spacing as a float: 0.01f lies just below 0.01, so it
        // gets three, as 0.001 and 0.005 do.
        const int decimals = static_cast<int>(std::ceil(-std::log10(static_cast<double>(spacing))));
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    return text;
}

GridLines ComputeGridLines(const ChannelView& view, int limit) {
    GridLines lines;
    const GraphArea& a = view.area;
    lines.frameSpacing = FrameSpacing(view.scale);
    if (lines.frameSpacing > 0) {
        const float first = 1 - view.panFrames;
        const float last = first + static_cast<float>(a.right - a.left) / view.scale;
        // Starts at the first multiple of the spacing inside the range. With no pan, scale 4 and a
        // graph 400 pixels wide, the range is 1 to 101 and the lines fall at 10, 20 and so on to
        // 100.
        for (float t = std::ceil(first / lines.frameSpacing) * lines.frameSpacing;
             t < last && static_cast<int>(lines.frames.size()) < limit; t += lines.frameSpacing)
            lines.frames.push_back(t);
    }
    lines.valueSpacing = ValueSpacing(view.PixelsPerValue());
    if (lines.valueSpacing > 0) {
        const float lowest = -view.panValues;
        const float highest = lowest + static_cast<float>(a.bottom - a.top) / view.PixelsPerValue();
        const double spacing = lines.valueSpacing;
        for (double n = std::ceil(lowest / spacing); static_cast<int>(lines.values.size()) < limit; n += 1) {
            // Each value is a whole multiple of the spacing, so no error builds up.
            const float v = static_cast<float>(n * spacing) + 0.0f;  // no "-0" label
            if (!(v < highest)) break;
            lines.values.push_back(v);
        }
    }
    return lines;
}

// Fits the keys of the shown channels, taken together. Keys at frames 1 to 101 with values 0 to
// 10, in a graph of 420 by 220 pixels, give scale 4, aspect 5 and a value pan of 0.5, so the graph
// covers values -0.5 to 10.5. With fewer than two keys the view is left unchanged.
bool ZoomToFit(const ChannelSet* set, ChannelView* view) {
    if (!set || !set->channels) return false;
    float minX = 1e8f, maxX = -1e8f, minY = 1e8f, maxY = -1e8f;
    int keys = 0;
    for (int i = 0; i < set->count; ++i) {
        const Channel& ch = set->channels[i];
        if (!(ch.flags & CHANNEL_SHOWN)) continue;
        for (const ControlPoint* k = ch.first; k; k = SplineWalkNext(k)) {
            minX = std::fmin(minX, k->vectors[0]);
            maxX = std::fmax(maxX, k->vectors[0]);
            minY = std::fmin(minY, k->vectors[1]);
            maxY = std::fmax(maxY, k->vectors[1]);
            ++keys;
            if (k->next == ch.first) break;
        }
    }
    if (keys < 2) return false;
    const GraphArea& a = view->area;
    view->panFrames = 0;
    view->panValues = -(minY - 0.05f * (maxY - minY));
    // Keys that all share one frame have no width to fit, so the scale stays; the aspect test
    // below does the same for equal values.
    if (maxX - minX != 0) view->scale = std::fmax(kMinimumZoom, static_cast<float>(a.right - a.left) / (maxX - minX) / 1.05f);
    if (maxY - minY != 0)
        view->aspect = std::fmax(kMinimumZoom, static_cast<float>(a.bottom - a.top) / (maxY - minY) / view->scale / 1.1f);
    return true;
}

// `x0`, `y0`, `s0` and `a0` are the pointer position and zoom the drag is measured from, so
// repeated calls do not compound. With the origin at column 50, going from column 150 to 250
// doubles `s0`. Positions on or beyond the origin are ignored, which keeps the ratios positive and
// the divisors nonzero.
void ZoomDrag(ChannelView* view, int x0, int y0, float s0, float a0, int x, int y) {
    const int ox = view->OriginX(), oy = view->OriginY();
    if (x0 > ox && x > ox) view->scale = std::fmax(kMinimumZoom, s0 * static_cast<float>(x - ox) / static_cast<float>(x0 - ox));
    if (y0 < oy && y < oy) {
        // Dividing by the new scale cancels the horizontal change: if the scale doubled and `y`
        // equals `y0`, the aspect halves and the height of a value stays put.
        const float a = a0 * s0 * static_cast<float>(oy - y) / (static_cast<float>(oy - y0) * view->scale);
        view->aspect = std::fmax(kMinimumZoom, a);
    }
}

bool AreaZoom(ChannelView* view, int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // A band without width or height would zoom without end.
    if (x1 == x0 || y1 == y0) return false;
    const GraphArea& a = view->area;
    const float s0 = view->scale;
    // Both pans must be worked out before the scale and aspect change, since the band's pixels
    // were measured under the old zoom. The band's left edge moves to the origin column: 80 pixels
    // right of it at scale 4 lowers the pan by 20 frames. After the swaps `y1` is the lower edge,
    // which moves to the origin row.
    view->panFrames += static_cast<float>(view->OriginX() - x0) / view->scale;
    if (view->panFrames > 0) view->panFrames = 0;  // the band may start on the graph's edge, left of frame 1
    view->panValues += static_cast<float>(y1 - view->OriginY()) / (view->scale * view->aspect);
    view->scale = std::fmax(kMinimumZoom, view->scale * static_cast<float>(a.right - a.left) / static_cast<float>(x1 - x0));
    // `s0` is the scale before the zoom. A band a quarter of the graph in both directions
    // multiplies the scale by 4 and leaves the aspect unchanged.
    view->aspect = std::fmax(kMinimumZoom, view->aspect * s0 * static_cast<float>(a.bottom - a.top) /
                                               (static_cast<float>(y1 - y0) * view->scale));
    return true;
}
