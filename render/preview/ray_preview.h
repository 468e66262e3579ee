// The Preview tool's photo mode: a view of a window's own scene (the segments its frame
// drawing hands over) ray traced into the window's picture through the view's projection,
// pan and zoom, with the anti-aliasing of the quick-render settings (none, anim, still or
// refine). While it is built the window's frame drawing reaches it as the active one.
#pragma once

#include <memory>
#include <vector>

#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"
#include "render/light.h"
#include "render/preview/preview_canvas.h"

class Segment;
struct Patch;
class SceneFigure;
class SceneSegment;
struct RenderContext;

class RayPreviewScene {
public:
    RayPreviewScene();
    ~RayPreviewScene();
    RayPreviewScene(const RayPreviewScene&) = delete;
    RayPreviewScene& operator=(const RayPreviewScene&) = delete;

    // A segment's patches (found when missing) as they stand in the scene: `placement`
    // takes its model into the scene (the patches are used in place when it is the
    // identity, unless `passing`: their points are put back before the trace, as a flattened
    // view's are). 0, 110 when the patches cannot be found, or 803 when memory runs out.
    int AddSegment(Segment* segment, const Transform& placement, bool passing = false);
    // A primitive segment traced as its exact surface, the sphere (else the cone) the scene's
    // frames trace for it, placed by `placement`. 0, or 803 when memory runs out.
    int AddPrimitive(Segment* segment, const Transform& placement, bool sphere);
    // The code of the first segment or primitive that could not be added (0 when none):
    // the windows hand over their scenes with a yes or no, so the preview tells the user
    // from here.
    int Failure() const { return failure_; }

    // Traces the view (its geometry and the scene-to-view transform) into the canvas, sized
    // to the view's rectangle: the lights (scene space), black behind, shadows and
    // reflections as asked, anti-aliasing 0 none, 1 anim, 2 still, 3 refine. The scan
    // loop's code: 0, 107, 110 (Escape), 802 when the system refuses the canvas or the rows,
    // or 803 when the scene cannot be built.
    int Trace(const ViewGeometry& view, const Transform& sceneToView, Light* lights, bool shadows, bool reflections,
              int antiAlias, PreviewCanvas* canvas);
    // The same lit as a scene lights its frame: `shading`'s lights, ambient, fog and
    // background colour (its render switches and picture fields are not used).
    int Trace(const ViewGeometry& view, const Transform& sceneToView, const RenderContext& shading, bool shadows,
              bool reflections, int antiAlias, PreviewCanvas* canvas);

    int Segments() const;

    // Threads that trace the view (1, the default: the calling thread alone). With more,
    // the picture is the one thread's, pixel for pixel; the calling thread fills the canvas
    // and polls for Escape while the others trace.
    void SetThreads(int threads) { threads_ = threads > 1 ? threads : 1; }

    // The material picker's ray: the one ray through the view's pixel at
    // offset (x right, y up) from its centre, into the scene gathered so far; the segment it
    // meets first within 1e8 and, when that is a patch, the patch (a copy for a segment placed
    // elsewhere, with the patch's colour). False when the ray meets nothing.
    bool Pick(const ViewGeometry& view, const Transform& sceneToView, float x, float y, Segment** segment,
              const Patch** patch);

private:
    struct Copy;
    int EnterSegment(Segment* segment, const Transform& placement, bool passing);
    // Keeps the first failure's code; answers the code.
    int Failed(int code);
    // The segment's box, maps and materials on its scene node, sampled in its model space.
    static void DressSegment(SceneSegment* s, const Segment& segment, const Transform& placement);
    SceneFigure* figure_;
    std::vector<std::unique_ptr<Copy>> copies_;
    int threads_ = 1;
    int failure_ = 0;
};

// The scene being gathered for a ray-traced preview (null when none), set by ActiveRayPreview.
RayPreviewScene* ActiveRayPreviewScene();

class ActiveRayPreview {
public:
    explicit ActiveRayPreview(RayPreviewScene* scene);
    ~ActiveRayPreview();
    ActiveRayPreview(const ActiveRayPreview&) = delete;
    ActiveRayPreview& operator=(const ActiveRayPreview&) = delete;

private:
    RayPreviewScene* previous_;
};
