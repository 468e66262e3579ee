// The Render command: the render range of a Direction (or Skeletal, Muscle, Spine) window
// rendered frame by frame into the render window and written as the render settings ask:
// numbered Targa files, an AVI movie (also under a ".mov" or ".pct" name), or DXF, QTM or
// MOT frame sequences. The frame-sequence exports of the Direction window.
#pragma once

#include <string>

#include "render/win32/frame_writer.h"


class ViewWindow;

// Renders the caller's range; 1 when the run got past its first frame, else 0. Window
// kinds other than Direction, Skeletal, Muscle and Spine get 0 and no window. Shows its
// own messages ("Trouble Rendering!" when a picture cannot be made or written).
int RenderFrames(ViewWindow* caller);
// The Render command of the Skeletal, Muscle and Spine windows: RenderFrames, then, when
// frames were rendered into a movie (AVI, or AVI under a ".mov" name), the movie plays in a
// looping window of its own; "Unrecognizable File Format!" when it cannot be played.
// Answers what RenderFrames answered.
int RenderFramesAndPlay(ViewWindow* caller);


// The Direction window's frame sequences: 1 when done, stopped, or asked from another kind
// of window (which gets message 590, 591 or 592); 0 when a file could not be written or a
// QTM file has no action to carry.
int ExportDxfFrames(ViewWindow* window);
int ExportQtmFrames(ViewWindow* window);
int ExportMotFrames(ViewWindow* window);

// Installs the render run and the Render Settings dialog as the frame's render services
// (foundation/frame/render_services.h): the windows below ask for them there.
void InstallRenderRun();
