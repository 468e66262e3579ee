// What stands behind a shaded view or a z-buffer frame: the camera's background colour and
// a rotoscope picture (the image of its sequence that the scene frame shows, RotoscopePicture
// of foundation/views/view_template.h) at its place.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/math/vec3.h"
#include "foundation/views/view_template.h"

struct Image;
class PreviewCanvas;

struct RenderBackground {
    Vec3 colour;                      // blue, green, red, 0..1
    const Image* picture = nullptr;   // none: the colour only
    TemplatePlacement place;          // the picture fills it less a pixel on each side
};

// Every pixel of the canvas nothing was drawn at takes the picture where it lies, else the
// colour.
void DrawRenderBackground(PreviewCanvas* canvas, const RenderBackground& background);
