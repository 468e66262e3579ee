// The shaded preview's polygon stage: one small four-cornered piece of a patch, given in
// the view space of the window, is projected to pixels and scan-converted into the
// window's picture with a depth test; every visible pixel is shaded with the patch's
// material or colour, the segment's projection maps (laid as the ray tracer lays them),
// the decals glued to it, the scene's lights (skipping a light whose
// shadow depth map says the point is in shadow), highlights, the material's ambiance and,
// in the camera view, fog. X, depth, normal and decal picture coordinates are stepped
// along the edges and across each span.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "foundation/math/view_transform.h"
#include "foundation/util/large_block.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "render/light.h"
#include "render/preview/preview_canvas.h"
#include "render/render_scene.h"

struct AttrRef;
struct DecalPatchItem;
struct Image;

// The render flags the preview reads.
enum : std::uint32_t {
    kPreviewUnlit = 0x01,    // plain surface colours, no lights
    kPreviewDecals = 0x08,   // decals and procedural materials shown
    kPreviewShadows = 0x10,  // lights with a depth map cast shadows
};

// What one patch is shaded with.
struct PreviewSurface {
    const AttrRef* materials = nullptr;      // the patch's or its segment's material list, or null
    const float* directColour = nullptr;     // red, green, blue of a plainly coloured patch, or null
    const DecalPatchItem* decals = nullptr;  // the pictures glued to the patch
    Transform materialTransform;             // scene point to material space (translation first)
    int patchNumber = 0;                     // 1-based; kept with every pixel drawn
    // The segment's projection maps (null or empty for none), laid in material space over
    // the segment's model box.
    const std::vector<MapItem>* maps = nullptr;
    Vec3 modelMin{-10, -10, -10}, modelMax{10, 10, 10};
};

// Where the picture's frame lies in the window's pixels, for the environment maps.
struct PictureFrame {
    int left = 0, top = 0, width = 0, height = 0;  // no frame while the width is 0
};

// The graphics-assist polygon entry, when the plug-in draws polygons instead.
class PolygonAssist {
public:
    virtual ~PolygonAssist() = default;
    // Corners as (pixel x, pixel y, view depth), normals in view space.
    virtual void DrawPolygon(const Vec3 corners[4], const Vec3 normals[4]) = 0;
    // The plug-in lights the polygons itself, in the material it is given: a segment's
    // surface, a patch's own colour (blue, green, red) over it, and back.
    virtual void SetMaterial(const SurfaceAttrValues&) {}
    virtual void PushColour(const float[3]) {}
    virtual void PopMaterial() {}
};

// A colour that a material with nothing in it shows, rather than black.
constexpr float kPlainMaterialGrey = 0.8f;

// Fog share at f = depth / fog distance: 0 at the eye, rising steeply at first, exactly 1
// (fog colour alone) from f = 1 on.
float FogShare(float f);

// The pieces of one drawing kept in the order they came, with copies of what their patches
// are shaded with, so that several threads can shade them afterwards, each whole bands of
// rows: every pixel meets the pieces that reach it in the same order as when they are drawn
// at once, so the picture is the same. The lists grow while a window draws; memory the
// system refuses them is memory running out for the drawing (`refused`), never an exception
// through the window's drawing.
struct PreviewRecording {
    // The lists are large arrays of records a drawing fills once and walks (a figure of 2,000
    // patches keeps some 32,000 pieces).
    template <class T>
    using List = std::vector<T, LargeBlockAllocator<T>>;
    struct Surface {
        PreviewSurface surface;  // its pointers are set to the copies before shading
        std::size_t firstMaterial = 0, materialCount = 0;  // its copies in `materials`
        std::vector<MapItem> maps;
        float colour[3] = {0, 0, 0};
    };
    struct Piece {
        Vec3 c[4], n[4];
        float ua, ub, va, vb;
        int surface;  // into surfaces; -1 for the patch the renderer had before the recording
    };
    List<Surface> surfaces;
    List<AttrRef> materials;  // the surfaces' material lists, one after the other
    List<Piece> pieces;
    List<List<int>> bands;  // the pieces that reach each band of rows, in order
    int bandRows = 8;
    // Shaded in order on one thread: a piece came with no patch of its own, or a patch shows
    // a picture of a sequence that may be loaded while it is shaded.
    bool oneThread = false;
    // The system refused memory to the lists, or to the threads that shade them: what was
    // kept is not the whole drawing, and nothing of it is to be shown.
    bool refused = false;
    long long piecesDrawn = 0;

    // Lets go of the lists and their memory (kept between drawings otherwise, so that the
    // next drawing of a view asks for none).
    void Release();
};

// The window a preview draws into, as the polygon stage sees it, and its per-patch state.
class PreviewRenderer {
public:
    // --- The view (set, then BeginView) ---
    ViewGeometry view;  // frame rectangle, centre, pan, zoom, aspect, perspective
    Transform viewTransform;  // scene to view space
    bool cameraView = false;  // fog only in the camera view
    PreviewCanvas* canvas = nullptr;
    // --- The scene ---
    std::uint32_t renderFlags = kPreviewDecals;
    float fogDistance = 0;  // no fog unless positive
    Vec3 fogColour;         // blue, green, red
    float frame = 1;        // for animated materials and picture sequences
    PolygonAssist* assist = nullptr;
    // Where the background picture lies behind the view (environment maps of the planar
    // and cylindrical kinds read the pixel's place on it); none by default, as in a ray
    // trace without a background picture.
    PictureFrame pictureFrame;

    // Derives what the pixels need from the view: call after setting the view fields.
    void BeginView();
    // The lights of the drawing: copies carried into the view space by `toView` (null: they
    // are in view space already), each still reading its own shadow depth map.
    void SetLights(const Light* lights, const Transform* toView);

    // Evaluates the patch's base material once; its pieces follow through RenderPolygons.
    void BeginPatch(const PreviewSurface& surface);

    // One piece: corners c0..c3 and their normals in view space, the piece's part of the
    // patch (u from ua to ub, v from va to vb). 1 (also when nothing was drawn); 0 once the
    // recording being kept was refused memory (the drawing is to stop).
    int RenderPolygons(const Vec3 c[4], const Vec3 n[4], float ua, float ub, float va, float vb);

    // While a recording is given (not null), BeginPatch and RenderPolygons keep what they
    // are given in it (emptied first) instead of drawing. Not with a polygon plug-in.
    void Record(PreviewRecording* recording);
    // Shades the recorded pieces into the picture on `threads` threads, the calling thread
    // among them, which asks `stop` between bands (null: never). 1, or 0 when it stopped or
    // when memory was refused to the threads (the recording is then marked refused, unless
    // `stop` answered meanwhile: a stop asked for is the answer, whatever a thread met);
    // nothing is shaded of a recording refused already.
    int DrawRecording(PreviewRecording& recording, int threads, const std::function<bool()>& stop);

    // Counts since the last BeginView: pieces given, pieces drawn, pixels shaded.
    long long piecesGiven = 0, piecesDrawn = 0, pixelsShaded = 0;

private:
    struct Vertex;
    struct EdgeState;
    // The corners in pixels; false when the piece is not drawn (it reaches the eye's side of
    // the near plane, lies far out or wholly beside the picture).
    bool Project(const Vec3 c[4], Vertex v[4]) const;
    // Scan-converts a projected piece into the rows firstLine_ .. lastLine_.
    void ScanPiece(Vertex v[4], const Vec3 c[4], const Vec3 n[4], float ua, float ub, float va, float vb);
    void KeepPatch(const PreviewSurface& surface);
    void KeepSurface(const PreviewSurface& surface);  // KeepPatch's copies (std::bad_alloc)
    void KeepPiece(const Vec3 c[4], const Vec3 n[4], float ua, float ub, float va, float vb,
                   const Vertex v[4]);
    void ScanConvertPolygon(int y, const EdgeState& left, const EdgeState& right);
    void ShadePixel(int x, int y, float z, const float n[3], const float* st, std::uint32_t* pixel);
    // The projection maps at a pixel over its surface values; false when a cookie-cut map
    // leaves the point out.
    bool ApplyMaps(int x, int y, const Vec3& eye, const Vec3& materialPoint, SurfaceAttrValues* values,
                   float* diffuse) const;

    struct ViewLight {
        std::shared_ptr<Light> light;  // the view-space copy (its own map stays empty)
        const DepthTileMap* map;       // the scene light's shadow depth map
    };
    std::vector<ViewLight> lights_;
    // View-derived.
    Transform inverseView_;
    float invScale_ = 1, invScaleY_ = 1;
    bool perspective_ = false;
    // Patch state.
    PreviewSurface surface_;
    SurfaceAttrValues base_;
    Vec3 baseColour_;          // blue, green, red
    bool perPixelMaterial_ = false;
    Transform materialRotation_;
    Vec3 textureOffset_;
    static constexpr int kMaxDecals = 4;
    int decalCount_ = 0;
    const DecalPatchItem* decalItems_[kMaxDecals] = {};
    const Image* decalImages_[kMaxDecals] = {};
    int pieceDecals_ = 0;  // decals of the piece being drawn
    // Drawing on several threads.
    PreviewRecording* recording_ = nullptr;
    int recordedSurface_ = -1;
    int firstLine_ = -(1 << 30), lastLine_ = 1 << 30;  // the rows this renderer draws into
};
