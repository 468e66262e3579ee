// What stands behind a shaded view or a z-buffer frame: the camera's background colour and
// a rotoscope picture (the image of its sequence that the scene frame shows) at its place.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/math/vec3.h"
#include "foundation/views/view_template.h"

struct Image;
class PreviewCanvas;

// The image of a rotoscope's sequence at a scene frame, its rows loaded; null when none is
// set, before its wait is over, after a Stop sequence has ended, or when it cannot be read.
const Image* RotoscopePicture(const Rotoscope& t, float frame);

struct RenderBackground {
    Vec3 colour;                      // blue, green, red, 0..1
    const Image* picture = nullptr;   // none: the colour only
    TemplatePlacement place;          // the picture fills it less a pixel on each side
};

// Calls plot(x, y, rgba) (red in the low byte) for each pixel of the window rectangle
// left..right, top..bottom that the picture covers at its place, sampled nearest.
void PaintBackdropPicture(const Image& picture, const TemplatePlacement& place, int left, int top, int right,
                          int bottom, const std::function<void(int, int, std::uint32_t)>& plot);

// Every pixel of the canvas nothing was drawn at takes the picture where it lies, else the
// colour.
void DrawRenderBackground(PreviewCanvas* canvas, const RenderBackground& background);
