// The drawing passes of a shaded view: plain (one drawing), anti-aliased (four drawings,
// each shifted by a fraction of a pixel, averaged) and motion-blurred (nine drawings
// spread over the next 8/18 of a frame, each shifted a third of a pixel, averaged).
#pragma once

#include <functional>

#include "render/preview/preview_canvas.h"

// Anti-aliasing of the z-buffer drawing.
enum PreviewAntiAlias : int { kPreviewAntiAliasNone = 0, kPreviewAntiAliasLow = 1, kPreviewAntiAliasBlur = 2 };

// Draws the view once into the canvas (its depths already empty), with the picture moved
// by (dx, dy) pixels (x right, y up) and the scene at the view's frame + frameOffset.
// Answers 1, or 0 to stop the passes.
using PreviewPassDraw = std::function<int(float dx, float dy, float frameOffset)>;

// Clears the canvas and draws it once.
int DrawViewPlain(PreviewCanvas& canvas, const PreviewPassDraw& draw);
// Four passes at (-0.125, -0.25), (-0.375, +0.25), (+0.375, -0.25), (+0.125, +0.25), a
// quarter each.
int DrawViewAntiAliased(PreviewCanvas& canvas, const PreviewPassDraw& draw);
// Nine passes of a ninth each: the first at the frame, then each 1/18 of a frame later,
// shifted to the eight neighbours of a 3 x 3 grid a third of a pixel apart.
int DrawViewMotionBlurred(PreviewCanvas& canvas, const PreviewPassDraw& draw);
// The pass of the anti-aliasing mode.
int DrawViewPasses(PreviewCanvas& canvas, int antiAlias, const PreviewPassDraw& draw);
