/*
 * Clamps a view's zoom, aspect and pan to ranges in which pixel offsets stay exact. Zoom and
 * aspect are limited on their own, while the pan's bound follows from both. LimitZoomToPan instead
 * gives way on the zoom and leaves the pan alone.
 */
#include "foundation/math/view_limits.h"

#include <algorithm>
#include <cmath>

namespace {

float Limit(float value, float low, float high, float none) {
    // A NaN fails every comparison and would pass through both min and max, so it is caught first;
    // infinities simply land on a bound.
    if (std::isnan(value)) return none;
    return std::min(std::max(value, low), high);
}

// The pan's reach at `pixelsPerUnit`: the exact pixels over the zoom, and never past the
// pan's own bound.
float PanReach(float pixelsPerUnit) { return std::min(kMaxViewPan, kMaxViewPanPixels / pixelsPerUnit); }

}  // namespace

float LimitViewScale(float scale) { return Limit(scale, kMinViewScale, kMaxViewScale, 1.0f); }

void LimitViewScales(float* scales, int n) {
    for (int i = 0; i < n; ++i) scales[i] = LimitViewScale(scales[i]);
}

float LimitViewAspect(float aspect) { return Limit(aspect, kMinViewAspect, kMaxViewAspect, 1.0f); }

float LimitZoomToPan(float scale, float panX, float panY, float aspect) {
    float s = LimitViewScale(scale);
    const float a = LimitViewAspect(aspect);
    const float x = std::isnan(panX) ? 0.0f : std::fabs(panX), y = std::isnan(panY) ? 0.0f : std::fabs(panY);
    if (x * s > kMaxViewPanPixels) s = kMaxViewPanPixels / x;
    // Tests the zoom already lowered for x, so the tighter axis wins: scale 10000, panY 100000 and
    // aspect 4 give 4194304 / 400000 = 10.48576.
    if (y * s * a > kMaxViewPanPixels) s = kMaxViewPanPixels / (y * a);
    return std::max(s, kMinViewScale);
}

bool KeepViewNumbersInRange(float* scale, float* panX, float* panY, float* aspect) {
    const float before[4] = {*scale, *panX, *panY, *aspect};
    *aspect = LimitViewAspect(*aspect);
    *scale = LimitViewScale(*scale);
    // Needs the limited zoom and aspect: both are above zero here, so the division is sound.
    const float reachX = PanReach(*scale), reachY = PanReach(*scale * *aspect);
    *panX = Limit(*panX, -reachX, reachX, 0.0f);
    *panY = Limit(*panY, -reachY, reachY, 0.0f);
    const float after[4] = {*scale, *panX, *panY, *aspect};
    // A NaN input never equals its replacement, so it counts as a change.
    return std::equal(before, before + 4, after);
}

bool KeepViewInRange(ViewGeometry* view) {
    return KeepViewNumbersInRange(&view->scale, &view->panX, &view->panY, &view->aspect);
}
