// The open choreography posed at a frame as the ray tracer sees it: each figure node's
// figure read from its file, its script's actions loaded and played at the frame, the
// figure placed along its path and its segments posed; every posed segment entered into
// the render scene as a world-space copy of its patches (the model itself is never moved),
// primitives as their quadrics; the scene's lights, camera and background at the frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "foundation/math/view_transform.h"
#include "foundation/views/view_template.h"
#include "render/frame_driver.h"
#include "render/light.h"
#include "render/render_scene.h"

class Figure;
class Segment;
struct Action;
struct PathBend;

// What a posed segment is, for the exports that write posed geometry.
struct PosedSegment {
    Segment* segment = nullptr;                   // the model (untouched)
    SceneSegment* node = nullptr;                 // its render node
    Transform placement;                          // model space to world space at the frame
    const std::vector<Patch>* patches = nullptr;  // the world-space copies of its patches

    // In the frame's pictures: neither the segment nor its figure is hidden.
    bool Shown() const { return node && !node->hidden && !(node->figure && node->figure->hidden); }
    // In the shadow maps as well.
    bool CastsShadow() const { return Shown() && !(node->flags1 & kSegCastsNoShadow); }
};

class PosedScene {
public:
    PosedScene();
    ~PosedScene();
    PosedScene(const PosedScene&) = delete;
    PosedScene& operator=(const PosedScene&) = delete;

    // Poses the scene at the frame and builds the render scene. 0; 109 when a figure file
    // cannot be read; 107 when a model cannot be brought up to date; 110 when Escape
    // stopped the loading; 803 when the render scene cannot be built.
    int PoseAtFrame(Choreography* c, float frame);

    // The render scene's figure list (also the root of the built scene).
    SceneFigure* RenderFigures() { return firstFigure_; }
    // The renderer's lights at the frame (a list; null without lights).
    Light* Lights() { return lights_.empty() ? nullptr : lights_.front().get(); }
    // Every posed segment of the frame, in scene order.
    const std::vector<PosedSegment>& Segments() const { return posed_; }
    // The shown segments whose splines make no patch (lines only): nothing to shade or
    // trace, but the wireframe frame draws their splines as the views do.
    struct LineSegment {
        Segment* segment = nullptr;
        Transform placement;  // model space to world space at the frame
    };
    const std::vector<LineSegment>& LineSegments() const { return lines_; }
    // The figure of a node (null while its file is not read).
    Figure* FigureOf(const FigureNode* node) const;

    // The scene's camera at the frame for a picture of width x height pixels: the eye on
    // the camera path (0, 1000, 1000 without one) looking at the camera target (the origin
    // without one), turned by the Roll, Pan and Tilt channels; the image plane at Focal
    // Length x -6 (never above -1) scaled to the picture's width against 640 pixels.
    static FrameCamera CameraAt(Choreography* c, float frame, int width, float pixelAspect);
    // Camera channels 6, 7 and 8 (red, green, blue 0..255, each held to that range) as a
    // blue, green, red colour 0..1.
    static Vec3 BackgroundAt(Choreography* c, float frame);
    // The shading context of the frame: lights, ambient (Global Ambiance x 0.01), fog
    // distance, depth scale (Depth Of Field), background, render flags.
    void FillContext(Choreography* c, float frame, RenderContext* rc);

    // Frees every figure read, the render scene and the copies.
    void Clear();

private:
    struct FigureSlot;
    struct SegmentCopy;
    int PoseFigures(Choreography* c, float frame);
    FigureSlot* SlotOf(FigureNode* node);
    int EnterSegment(FigureSlot* slot, Segment* s);
    static void BendCopies(const PathBend& bend, SegmentCopy* copy);
    void MakeLights(Choreography* c, float frame);

    std::vector<std::unique_ptr<FigureSlot>> slots_;
    std::vector<std::unique_ptr<Light>> lights_;
    std::vector<PosedSegment> posed_;
    std::vector<LineSegment> lines_;
    SceneFigure* firstFigure_ = nullptr;
};

// Rebuilds the shadow depth map of every Spot and Klieg light of the list from the posed
// scene: each light looks down its beam (from its position at its aim point when it has no
// direction), and every posed patch that casts shadows is drawn into its map as 2 x 2
// pieces by the shaded preview's subdivision. The
// maps take world points (their transform is the light's view). The z-buffer preview reads
// them; the ray tracer follows shadow rays instead. Lights of other kinds keep no map.
void BuildShadowMaps(const PosedScene& scene, Light* lights);

// Installs the renderer's builders of the sphere and cone primitives: the node handed to
// them is a SceneSegment, placed by its `placement`.
void InstallPrimitiveBuilders();

// A 3 x 4 view transform that looks from eye toward target with world +y up (the view
// looks down its -z), then turned by roll (about the view's z), pan (about its y) and tilt
// (about its x), in degrees.
Transform LookAtTransform(const Vec3& eye, const Vec3& target, float roll, float pan, float tilt);

// What a rendered frame of the scene shows: the view transform from the scene into the
// view, the picture's size and where its top-left pixel lies on the image plane, the zoom
// and perspective, the pixel's shape, and the picture behind the scene. A render run makes
// it from the window it renders (the camera view, a fixed view, the part a band chose);
// SceneCameraView makes the scene camera's.
struct SceneView {
    Transform transform;
    Vec3 eye;                // the eye in the world: the camera view's rays start there
    bool cameraView = true;  // through the scene's camera (fog shows only there)
    int width = 1, height = 1;
    // The image point of the top-left pixel: x to the right, y up, in pixels from the
    // view's axis.
    int left = 0, top = 0;
    float zoom = 1;              // pixels per view unit
    float projectionDepth = 0;  // the image plane's depth in pixels (negative); 0: parallel
    float pixelAspect = 1;  // width to height of one pixel
    // The rotoscope behind the scene (null: the background colour alone) and where it lies
    // in the picture: it fills the rectangle less a pixel round it.
    const Rotoscope* rotoscope = nullptr;
    TemplatePlacement rotoscopePlace;

    // The ray tracer's camera of the view.
    FrameCamera Camera() const;
    // The image rectangle the ray tracer covers for the picture: left, bottom, right, top.
    void ImageRect(std::int16_t* x0, std::int16_t* y0, std::int16_t* x1, std::int16_t* y1) const;
    // The view the shaded preview draws the picture in (rectangle from (0, 0)), each pixel's
    // centre where the ray tracer samples it.
    ViewGeometry PreviewGeometry() const;
};
// The scene's camera at the frame (CameraAt) for a picture of width x height, the camera's
// rotoscope (unless the alpha buffer is on) filling the picture.
SceneView SceneCameraView(Choreography* c, float frame, int width, int height);
// A window's view at the size of `picture` (its rectangle from (0, 0), centre, pan, zoom,
// perspective and pixel aspect) through `transform`.
SceneView SceneViewOfWindow(const ViewGeometry& picture, const Transform& transform, bool cameraView);

// The frames a render run visits and the number each one's files carry. A whole step
// numbers the files by their frame; a fractional one would give two frames one number,
// so its files are numbered one after the other from the first frame's number. A step of
// 0 or less counts as 1 (a run always ends).
struct RenderRange {
    float first = 1, last = 1, step = 1;
    // Frames in the range (0 when the last is before the first).
    int Count() const;
    float FrameAt(int index) const;
    int NumberAt(int index) const;
};
RenderRange MakeRenderRange(float first, float last, float step);

// One frame of the choreography ray traced: the scene posed at the frame, its camera,
// lights and background, the picture size and anti-aliasing of the render settings. The
// numbered files take the number `number`. The render code of RenderFrameRayTraced, or of
// posing (109, 107, 110, 803).
int RenderChoreographyFrame(PosedScene* scene, Choreography* c, float frame, int number, int outputKind,
                            const std::string& tempDirectory, RenderSink* sink);
// The same seen as `view` shows it, at its picture's size.
int RenderChoreographyFrame(PosedScene* scene, Choreography* c, float frame, int number, int outputKind,
                            const std::string& tempDirectory, const SceneView& view, RenderSink* sink);
