// A frame of the choreography drawn by the shaded preview (the z-buffer render mode): the
// scene posed at the frame and seen through its camera at the picture's size, lit by its
// lights, with the shadow maps of its Spot and Klieg lights when the render settings ask
// for shadows, the camera's fog, the z-buffer anti-aliasing of the settings, and the
// background behind what is drawn.
#pragma once

#include <cstdint>

#include "render/preview/preview_session.h"

struct Choreography;
class PosedScene;

// Draws the frame into the session's canvas (width x height pixels). 0, or the posing's
// code (109, 107, 110, 803), or 110 when the drawing was stopped.
int DrawChoreographyFrameShaded(PosedScene* scene, Choreography* c, float frame, int width, int height,
                                std::int16_t detail, float tolerance, PreviewSession* session);

// The posed scene's shown segments, sphere and cone primitives and the blobs of its blobby
// materials drawn into the session (its view and lights set already): kShadeDone, or the
// code of the segment drawing that stopped (kShadeStopped, kShadeNoMemory, ...).
int DrawPosedSceneShaded(const PosedScene& scene, float frame, PreviewSession* session);

// A frame of the choreography in wireframe (the wireframe render mode): the splines of
// every shown segment and the grid a sphere primitive is shaded on, posed at the frame and
// seen through its camera as in the shaded frame, in `pen` (0xRRGGBB) over the camera's background, drawn into `canvas` (width x
// height pixels, covered where a line is). 0, the posing's code (109, 107, 110, 803), or
// 107 when the picture cannot be had.
int DrawChoreographyFrameWireframe(PosedScene* scene, Choreography* c, float frame, int width, int height,
                                   std::uint32_t pen, PreviewCanvas* canvas);
