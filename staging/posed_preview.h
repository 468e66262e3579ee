// A frame of the choreography drawn by the shaded preview (the z-buffer render mode): the
// scene posed at the frame and seen through its camera at the picture's size, lit by its
// lights, with the shadow maps of its Spot and Klieg lights when the render settings ask
// for shadows, the camera's fog, the z-buffer anti-aliasing of the settings, and the
// background behind what is drawn.
#pragma once

#include <cstdint>

#include "render/preview/preview_session.h"
#include "render/preview/view_backdrop.h"

struct Choreography;
class PosedScene;
struct SceneView;

// How a view or frame shades its scene: the renderer's switches (kPreviewUnlit,
// kPreviewDecals), the shadow maps of the Spot and Klieg lights, the anti-aliasing passes
// (0 none, 1 four, 2 nine blurred).
struct SceneShading {
    std::uint32_t renderFlags = kPreviewDecals;
    bool shadows = false;
    int antiAlias = 0;
};

// The posed scene shaded into the session, whose view is set: lit by the scene's own
// lights at the frame, the camera's fog, and behind it the camera's background colour with
// `backdrop`'s picture (its colour is not used). The z-buffer frames and the Direction
// window's shaded views share it. 0; kShadeNoMemory; kPreviewNoMemory when the system
// refused the drawing memory; or 110 when the drawing was stopped.
int ShadePosedScene(PosedScene* scene, Choreography* c, float frame, const SceneShading& shading,
                    const RenderBackground& backdrop, PreviewSession* session);

// Draws the frame into the session's canvas (width x height pixels). 0, or the posing's
// code (109, 107, 110, 803), 110 when the drawing was stopped, or kPreviewNoMemory.
int DrawChoreographyFrameShaded(PosedScene* scene, Choreography* c, float frame, int width, int height,
                                std::int16_t detail, float tolerance, PreviewSession* session);
// The same seen as `view` shows it (its picture's size, its rotoscope behind).
int DrawChoreographyFrameShaded(PosedScene* scene, Choreography* c, float frame, const SceneView& view,
                                std::int16_t detail, float tolerance, PreviewSession* session);

// The posed scene's shown segments, sphere and cone primitives and the blobs of its blobby
// materials drawn into the session (its view and lights set already): kShadeDone, or the
// code of the segment drawing that stopped (kShadeStopped, kShadeNoMemory, ...).
int DrawPosedSceneShaded(const PosedScene& scene, float frame, PreviewSession* session);

// A frame of the choreography in wireframe (the wireframe render mode): the splines of
// every shown segment and the grid a sphere primitive is shaded on, posed at the frame and
// seen through its camera as in the shaded frame, in `pen` (0xRRGGBB) over the camera's background, drawn into `canvas` (width x
// height pixels, covered where a line is). 0, the posing's code (109, 107, 110, 803), or
// kPreviewNoMemory when the picture cannot be had.
int DrawChoreographyFrameWireframe(PosedScene* scene, Choreography* c, float frame, int width, int height,
                                   std::uint32_t pen, PreviewCanvas* canvas);
// The same seen as `view` shows it, at its picture's size.
int DrawChoreographyFrameWireframe(PosedScene* scene, Choreography* c, float frame, const SceneView& view,
                                   std::uint32_t pen, PreviewCanvas* canvas);

// Where a wireframe frame's lines go: pixel lines and points of the picture (inside it), in
// a colour (0xAARRGGBB, alpha 255).
class WireframeInk {
public:
    virtual ~WireframeInk() = default;
    virtual void Line(int x0, int y0, int x1, int y1, std::uint32_t colour) = 0;
    virtual void Point(int x, int y, std::uint32_t colour) = 0;
};
// The lines of the frame seen as `view` shows it, handed to `ink` (nothing else is drawn:
// no background). 0, or the posing's code.
int DrawChoreographyFrameWireframe(PosedScene* scene, Choreography* c, float frame, const SceneView& view,
                                   std::uint32_t pen, WireframeInk* ink);
