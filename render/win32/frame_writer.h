// A finished frame written where the render settings send it: a numbered Targa file or a
// frame of a Video for Windows movie.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/math/vec3.h"

struct Dib;

// Writes a finished picture: Targa (format 2) as the numbered file of `number` at 24 bits,
// or 32 under the alpha buffer with the picture's coverage as alpha, exactly the picture's
// width; every other format appends it to the movie as frame `index` of `count`. 1
// written, 0 failed (a Targa file left half written is taken away, the older frame of
// that name kept).
struct RenderedFrameOutput {
    std::string name;
    int format = 2;
    int number = 1;
    int index = 0, count = 1;
    int frameRate = 30;
    bool alphaBuffer = false;
    Vec3 background;  // blue, green, red 0..1 (the Targa key colour)
    float pixelAspect = 1;
    // What was drawn at each pixel (0 nothing, 255 wholly): one byte a pixel, rows from the
    // top, the picture's width a row. Null: every pixel is covered.
    const std::uint8_t* coverage = nullptr;
};
int WriteRenderedFrame(const RenderedFrameOutput& out, Dib* picture);
