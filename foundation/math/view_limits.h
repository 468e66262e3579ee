// The range a view's zoom, pan and aspect are kept in, wherever they come from: the Zoom and
// Move tools, an area zoom, a fit, the typed View values and the view states of documents.
//
// Why these bounds: a view draws a point at centre + (p + pan) x zoom pixels, in floats. The
// pan times the zoom (how far the view's middle lies from the model's origin, in pixels) is
// kept within 2^22 pixels: below that a float holds a pixel offset to half a pixel, so what
// the view is centred on is drawn where it belongs and every pixel the drawing computes stays
// far inside an int. The zoom runs from 0.001 (a thousand units a pixel) to 10000 pixels a
// unit (1,000,000 %), where a tenth of a unit still spans a thousand pixels; the pan stays
// within ten million units, and the vertical aspect between 0.01 and 100.
#pragma once

#include "foundation/math/view_transform.h"

constexpr float kMinViewScale = 0.001f;
constexpr float kMaxViewScale = 10000.0f;
constexpr float kMaxViewPan = 1.0e7f;
constexpr float kMaxViewPanPixels = 4194304.0f;  // 2^22
constexpr float kMinViewAspect = 0.01f;
constexpr float kMaxViewAspect = 100.0f;

// The zoom within its range; one that is no number is 1.
float LimitViewScale(float scale);
// Each of n zooms (a view point's remembered zoom) within the range.
void LimitViewScales(float* scales, int n);
// The aspect within its range; one that is no number is 1.
float LimitViewAspect(float aspect);
// The largest zoom up to `scale` (itself limited) at which the pan stays exact: a zoom that
// would carry the pan past 2^22 pixels stops there (never below the smallest zoom). The Zoom
// tool uses it, so that zooming in keeps the view where it looks.
float LimitZoomToPan(float scale, float panX, float panY, float aspect);
// Aspect, zoom, then pan brought into range, the pan moved (toward the origin) rather than
// the zoom; numbers that are none become aspect 1, zoom 1 and pan 0. True when nothing had to
// change.
bool KeepViewNumbersInRange(float* scale, float* panX, float* panY, float* aspect);
bool KeepViewInRange(ViewGeometry* view);
