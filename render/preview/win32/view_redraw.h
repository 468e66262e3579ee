// The redraw of a view's shaded picture: by the render mode the tool mode and the settings
// ask for, the shaded preview draws the window's scene (the window's frame drawing, which
// hands each segment to the active preview session) into the window's frame buffer and
// shows it, or hands its polygons to the graphics-assist plug-in, or its patches to the
// board driver's draw list, which the board draws itself; in wireframe nothing is
// drawn here and the window draws its lines itself. Also the TV-safe and title-safe
// frames over a camera view.
#pragma once

#include <functional>

#include "foundation/views/view_window.h"
#include "render/light.h"
#include "render/preview/view_render_mode.h"

class PreviewCanvas;
class PreviewSession;
struct RenderContext;

// The light of views that have no scene of their own (every view but the Direction
// window's): a sun shining along the quick-render light direction (kept in view space),
// of the quick-render light's colour.
Light& DefaultViewLight();

// The render mode of a view drawn now in `toolMode`: the quick-render settings in the
// Preview tool, else the open scene's render settings.
ViewRenderMode CurrentViewRenderMode(int toolMode);

// Draws the window's picture in the mode; `drawingMode` is the tool mode or redraw code
// the plug-in's end of frame is told. The window's BuildRenderScene draws its scene into
// the active preview session. 1 when drawn; 0 when nothing was drawn (wireframe, a mode
// this window cannot draw) or the drawing failed ("Low Memory", "Can't Update Preview").
// Memory the system refuses the drawing is said once while it stays short: at once when the
// user asked for the drawing; for a paint or a quick-locked redraw (QuickLockedRedraw), which
// come back with every uncovering and every step of a drag, once the paint or drag is over,
// and only when no drawing succeeded meanwhile. Until then a paint of the same view (its
// rectangle, zoom, pan, turn and frame as they were) asks for nothing and answers 0, the
// window's picture shown again, so that quick lock shows the lines; any other redraw of it
// (the view changed, the model edited, a new shade request) tries again, and the first that
// is drawn ends the shortage.
int RedrawView(ViewWindow* window, const ViewRenderMode& mode, int drawingMode);
// The same for a window with a scene of its own lights and background (the Direction
// window): unless the plug-in draws the polygons, `shadeScene` shades the picture into the
// session (its view, detail and switches set) in place of the default light's drawing, and
// answers 1 when drawn.
int RedrawView(ViewWindow* window, const ViewRenderMode& mode, int drawingMode,
               const std::function<int(PreviewSession*)>& shadeScene);
// A trace of the photo preview lit by a scene's lights: calls `trace` with the scene's
// shading context (lights in scene space) and answers its code, or the posing's code when
// the scene cannot be posed.
using SceneLightsTrace = std::function<int(const std::function<int(const RenderContext&)>& trace)>;
// The same, the photo preview lit through `sceneLights` in place of the default light.
int RedrawView(ViewWindow* window, const ViewRenderMode& mode, int drawingMode,
               const std::function<int(PreviewSession*)>& shadeScene, const SceneLightsTrace& sceneLights);

// While it lives, shaded redraws are quick-locked: the view's lines stand in for a drawing
// the system refused memory, and the refusal is said only once the redraw (and any drag) is
// over, once while the memory stays short (RedrawView). Nests.
class QuickLockedRedraw {
public:
    QuickLockedRedraw();
    ~QuickLockedRedraw();
    QuickLockedRedraw(const QuickLockedRedraw&) = delete;
    QuickLockedRedraw& operator=(const QuickLockedRedraw&) = delete;
};

// The picture the last shaded or traced redraw made (the one it showed), with what it
// covered in each pixel's top byte.
const PreviewCanvas& LastViewPicture();
// Lets go of what the views' one preview keeps from redraw to redraw (its picture, and the
// pieces it records to shade them on the render threads), so that the next redraw asks the
// system for them afresh: the memory sweeps of the views let go of it between redraws.
void ReleaseViewPreview();
// The pixels a view's drawing shades at least for the next to be shared out among the render
// threads (kPreviewPixelsThatPay unless set): the tests of small views set none.
void SetViewPreviewPixelsThatPay(long long pixels);

// A frame of `view` drawn by the board driver: on a Move, Turn or Zoom drag (`drawingMode`
// 14, 25 or 26) the board draws again the list the view left, a turn keying it by the
// depths under `viewTransform` first, unless the view's model `changed` since; otherwise
// the list is emptied for the view and `listScene` hands it the view's patches, sorted
// farther first. 1 for a kept list, else `listScene`'s answer.
int ListViewForBoard(const void* view, int drawingMode, const Transform& viewTransform, bool changed,
                     const std::function<int()>& listScene);

// True when the plug-in draws the window's shaded picture: the board driver its patches
// (UsePatch), any other plug-in the preview's polygons (UsePolygon); the window has a context
// of the plug-in and the plug-in serves it.
bool PlugInShadesView(ViewWindow* window);

// The drawing mode of a quick-locked redraw of `window`: the tool mode while the mouse drags
// in it (so the board draws its kept list again on a Move, Turn or Zoom drag), else the
// Preview tool's (a frame step or an edit with the tool still chosen draws afresh).
int QuickLockDrawingMode(ViewWindow* window);

// The camera frame rectangle of a view in magenta with the TV-safe and title-safe areas
// (bits 0x04 and 0x02 of `flags`) as rounded rectangles; the pen is put back. A frame wider
// or taller than 32767 pixels (a view zoomed far into the picture) is drawn as far as the
// window shows it, and its rounded areas are left out.
void DrawSafeFrames(Window* window, int left, int top, int width, int height, int flags);
