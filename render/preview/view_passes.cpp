/*
 * Draws a view through the caller's callback in one, four or nine passes. The averaged modes send
 * each drawing through Pass, which clears the canvas, draws, and adds the result at its weight to
 * sums the canvas keeps; the average is shown and the sums freed after the last pass. A callback
 * that answers 0 ends the run with 0.
 */
#include "render/preview/view_passes.h"

namespace {

struct Shift {
    float dx, dy;
};

// The four x offsets all differ, so a near-vertical edge is sampled at four positions across the
// pixel.
constexpr Shift kLowShifts[4] = {{-0.125f, -0.25f}, {-0.375f, 0.25f}, {0.375f, -0.25f}, {0.125f, 0.25f}};
constexpr float kThird = 1.0f / 3.0f;
constexpr Shift kBlurShifts[8] = {{-kThird, kThird}, {0, kThird},       {kThird, kThird},  {-kThird, 0},
                                  {kThird, 0},       {-kThird, -kThird}, {0, -kThird},      {kThird, -kThird}};
constexpr float kBlurFrameStep = 1.0f / 18.0f;

// One pass of several: drawn on a cleared canvas and added to the sums.
int Pass(PreviewCanvas& canvas, const PreviewPassDraw& draw, const Shift& s, float frameOffset, float weight,
         bool first) {
    canvas.Clear();
    if (!draw(s.dx, s.dy, frameOffset)) {
        // A stopped run returns before its caller's own free, so the sums are dropped here.
        canvas.FreeAccumulation();
        return 0;
    }
    if (first)
        canvas.AccumulateFirst(weight);
    else
        canvas.Accumulate(weight);
    return 1;
}

}  // namespace

int DrawViewPlain(PreviewCanvas& canvas, const PreviewPassDraw& draw) {
    canvas.Clear();
    return draw(0, 0, 0);
}

int DrawViewAntiAliased(PreviewCanvas& canvas, const PreviewPassDraw& draw) {
    for (int i = 0; i < 4; ++i)
        if (!Pass(canvas, draw, kLowShifts[i], 0, 0.25f, i == 0)) return 0;
    canvas.ShowAccumulated();
    canvas.FreeAccumulation();
    return 1;
}

int DrawViewMotionBlurred(PreviewCanvas& canvas, const PreviewPassDraw& draw) {
    // The nine weights add up to 1, which keeps the brightness; the last pass, k = 8, stands 8/18
    // of a frame on.
    const float weight = 1.0f / 9.0f;
    if (!Pass(canvas, draw, {0, 0}, 0, weight, true)) return 0;
    for (int k = 1; k <= 8; ++k)
        if (!Pass(canvas, draw, kBlurShifts[k - 1], k * kBlurFrameStep, weight, false)) return 0;
    canvas.ShowAccumulated();
    canvas.FreeAccumulation();
    return 1;
}

int DrawViewPasses(PreviewCanvas& canvas, int antiAlias, const PreviewPassDraw& draw) {
    switch (antiAlias) {
        case kPreviewAntiAliasLow: return DrawViewAntiAliased(canvas, draw);
        case kPreviewAntiAliasBlur: return DrawViewMotionBlurred(canvas, draw);
        default: return DrawViewPlain(canvas, draw);
    }
}
