// The Render command: the render range of a Direction (or Skeletal, Muscle, Spine) window
// rendered frame by frame into the render window and written as the render settings ask:
// numbered Targa files, an AVI movie (also under a ".mov" or ".pct" name), or DXF, QTM or
// MOT frame sequences. The frame-sequence exports of the Direction window.
#pragma once

#include <string>

#include "foundation/math/vec3.h"

class ViewWindow;
struct Dib;

// Renders the caller's range; 1 when the run got past its first frame, else 0. Window
// kinds other than Direction, Skeletal, Muscle and Spine get 0 and no window. Shows its
// own messages ("Trouble Rendering!" when a picture cannot be made or written).
int RenderFrames(ViewWindow* caller);
// The Render command of the Skeletal, Muscle and Spine windows: RenderFrames, then, when
// frames were rendered into a movie (AVI, or AVI under a ".mov" name), the movie plays in a
// looping window of its own; "Unrecognizable File Format!" when it cannot be played.
// Answers what RenderFrames answered.
int RenderFramesAndPlay(ViewWindow* caller);

// Writes a finished picture: Targa (format 2) as the numbered file of `number` at 24 bits,
// or 32 with alpha 255 under the alpha buffer, exactly the picture's width; every other
// format appends it to the movie as frame `index` of `count`. 1 written, 0 failed.
struct RenderedFrameOutput {
    std::string name;
    int format = 2;
    int number = 1;
    int index = 0, count = 1;
    int frameRate = 30;
    bool alphaBuffer = false;
    Vec3 background;  // blue, green, red 0..1 (the Targa key colour)
    float pixelAspect = 1;
};
int WriteRenderedFrame(const RenderedFrameOutput& out, Dib* picture);

// The Direction window's frame sequences: 1 when done, stopped, or asked from another kind
// of window (which gets message 590, 591 or 592); 0 when a file could not be written or a
// QTM file has no action to carry.
int ExportDxfFrames(ViewWindow* window);
int ExportQtmFrames(ViewWindow* window);
int ExportMotFrames(ViewWindow* window);
