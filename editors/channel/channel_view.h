// How the Channel window lays out its graph and maps keys to pixels: the graph area, the
// view (pan, pixels per frame, value aspect), the grid and ruler spacings and labels, zoom
// to fit and the zoom, area-zoom and pan gestures. Platform-free.
#pragma once

#include <string>
#include <vector>

struct ChannelSet;

// The graph area in client pixels (inclusive).
struct GraphArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Client sizes of the window's parts.
constexpr int kChannelStripWidth = 113;    // the channel list and fields at the right
constexpr int kChannelToolBarHeight = 35;  // the tool bar along the bottom
constexpr int kChannelMinWidth = 400;      // smallest window
constexpr int kChannelMinHeight = 274;

// The graph area of a client of width x height: left 50 with rulers (3 without), top 27
// with object lists (3 without), right width - 113, bottom height - 22 with rulers (- 3
// without), less 35 more with the tool bar.
GraphArea ChannelGraphArea(int clientWidth, int clientHeight, bool rulers, bool objectLists, bool toolBar);

// The view of a Channel window: x (frame - 1) and value y are drawn at
//   column = graph left + 1 + trunc((panFrames + x) * scale)
//   row    = graph bottom - trunc((panValues + y) * scale * aspect)
struct ChannelView {
    float panFrames = 0;
    float panValues = 0;
    float scale = 31.0f;         // pixels per frame
    float aspect = 1.0f / 31.0f;  // scale * aspect pixels per value unit
    GraphArea area;

    int OriginX() const { return area.left + 1; }
    int OriginY() const { return area.bottom; }
    int Column(float x) const;
    int Row(float y) const;
    // Frame offset x and value under a client pixel (exact, before truncation).
    float XAt(int column) const;
    float ValueAt(int row) const;
    float PixelsPerValue() const { return scale * aspect; }
};

// The smallest zoom step.
constexpr float kMinimumZoom = 0.0001f;
// A set that was never shown stores this scale.
constexpr float kNeverShownScale = -1.0f;

// The view stored in a set (pan frames, pan values, scale, aspect); false (view unchanged)
// when the set was never shown or holds no usable view.
bool ReadStoredView(const ChannelSet* set, ChannelView* view);
void StoreView(ChannelSet* set, const ChannelView& view);

// Grid and ruler spacing: the first frame spacing of 1, 2, 5, ... 10000 wider than 30
// pixels, and the first value spacing of 0.001 ... 10000 taller than 20 pixels; 0 when
// none is (nothing is drawn then).
float FrameSpacing(float scale);
float ValueSpacing(float pixelsPerValue);
// The frame label ("%g") and the value label ("%g" for spacings of 1 or more, else as many
// decimals as the spacing needs).
std::string FrameLabel(float frame);
std::string ValueLabel(float value, float spacing);

// The lines the grid draws: frames (1-based) and values, multiples of the spacings that
// lie inside the graph, lowest first. At most `limit` of each.
struct GridLines {
    float frameSpacing = 0, valueSpacing = 0;
    std::vector<float> frames, values;
};
GridLines ComputeGridLines(const ChannelView& view, int limit = 2000);

// Zoom to fit over the keys of the shown channels: panFrames 0, the values with 5 % below
// and the whole range in the graph; false (view unchanged) with fewer than two keys.
bool ZoomToFit(const ChannelSet* set, ChannelView* view);

// A left-button zoom drag: from the pointer at (x0, y0) with scale s0 and aspect a0 to the
// pointer at (x, y), each axis scaled by its distance from the origin.
void ZoomDrag(ChannelView* view, int x0, int y0, float s0, float a0, int x, int y);
// An area zoom: the band (any two corners) fills the graph; false (view unchanged) for a
// band without width or height.
bool AreaZoom(ChannelView* view, int x0, int y0, int x1, int y1);
