// The render scene: figures, their segments and the segments' surface objects as a tree
// of boxed render objects, split into two-way groups above eight children, and the ray
// query that walks it nearest box first, sorts the hits and resolves cutter segments.
// Scene figures and segments are the renderer's own nodes pointing at the model, so
// building a scene never rewires the figure list or a segment tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/transform.h"
#include "foundation/util/large_block.h"
#include "materials/attribute.h"
#include "model/patch/map_kinds.h"
#include "render/render_object.h"

class Segment;
class Figure;
struct Patch;
struct Image;
class BlobbyObject;
struct AttrRef;

// First render-flag byte of a segment.
enum : std::uint8_t {
    kSegReceivesNoShadows = 0x10,
    kSegCastsNoShadow = 0x20,
    kSegShownAsBackground = 0x40,
    kSegDrawNothing = 0x80,
};
// Second render-flag byte of a segment.
enum : std::uint8_t { kSegCutter = 0x01, kSegNotInReflections = 0x08 };


// An image map of a segment: kind, projection technique, image, repeats and amount. A
// picture sequence names its file and its timing (start, first, last, step, hold, mode):
// the picture shown at a frame is loaded through the image cache when the frame needs it.
struct MapItem {
    std::uint8_t kind = kMapColor;
    std::uint8_t technique = kMapPlanar;
    const Image* image = nullptr;
    std::int16_t repeatH = 1, repeatV = 1;
    float amount = 1.0f;
    bool sequenced = false;
    std::string file;
    std::int16_t sequence[6] = {0, 1, 1, 1, 1, 0};
};

class SceneFigure;

// A segment in the render scene (kind 20): its surface objects are its children.
class SceneSegment : public RenderObject {
public:
    explicit SceneSegment(Segment* modelSegment = nullptr) : model(modelSegment) {}
    ~SceneSegment() override;

    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void CollectInBox(RegionQuery& query) override;
    std::uint16_t GetKind() const override { return kKindSegment; }
    void UpdateForFrame(float) override { UnionOfChildren(); }

    // True for a procedural primitive (".prm") that keeps its own quadric child.
    bool IsPrimitive() const;
    bool IsCutter() const { return (flags2 & kSegCutter) != 0; }

    Segment* model = nullptr;       // not owned
    SceneFigure* figure = nullptr;  // owning scene figure
    SceneSegment* nextInFigure = nullptr;
    std::string name;             // segment file name (".prm" primitives)
    std::vector<Patch*> patches;  // not owned
    std::uint8_t flags1 = 0, flags2 = 0;
    bool hidden = false;
    float displacementDepth = 30.0f;
    Vec3 modelMin{-10, -10, -10}, modelMax{10, 10, 10};  // model bounding box
    Transform mapTransform;          // world point to map space (rotation after translation)
    Transform placement;             // model space to world space (a primitive's quadric)
    SurfaceAttrValues material;      // plain material values when no attribute is given
    Attribute* attribute = nullptr;  // procedural material, not owned
    const AttrRef* attributes = nullptr;  // the segment's material list (before `attribute`), not owned
    std::vector<MapItem> maps;
    RenderObject* quadric = nullptr;  // primitive's own child, owned
};

// A figure in the render scene: its segments (entered ones) are its children.
class SceneFigure : public RenderObject {
public:
    explicit SceneFigure(Figure* modelFigure = nullptr) : model(modelFigure) {}
    ~SceneFigure() override;
    SceneFigure(const SceneFigure&) = delete;
    SceneFigure& operator=(const SceneFigure&) = delete;

    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void CollectInBox(RegionQuery& query) override;
    void UpdateForFrame(float) override { UnionOfChildren(); }

    // A new scene segment appended to this figure's segments (owned by the figure), in
    // constant time: a figure of many segments is built in linear time. Null when memory
    // runs out (the figure is left as it was).
    SceneSegment* AddSegment(Segment* modelSegment = nullptr) noexcept;

    Figure* model = nullptr;  // not owned
    SceneFigure* nextFigure = nullptr;
    SceneSegment* segments = nullptr;
    bool hidden = false;
    bool hasCutters = false;

private:
    SceneSegment* lastSegment_ = nullptr;  // end of segments, where the next one is appended
    // The segments live in blocks of the figure's own, each twice the last (up to a limit;
    // a large block is filled to its whole room): a figure of many segments makes a few
    // allocations rather than one a segment.
    std::vector<LargeBlock> blocks_;
    std::size_t blockRoom_ = 0, blockUsed_ = 0;
};

bool RenderSceneExists();
RenderObject* GetRenderSceneRoot();
// Builds the scene over the figure list: 0, or 803 when a render object cannot be made
// (the partial scene is freed).
int BuildRenderScene(SceneFigure* figures, SceneFigure* onlyFigure, SceneSegment* onlySegment);
// Per-frame update of the boxes (after posing).
void UpdateRenderScene(SceneFigure* onlyFigure, SceneSegment* onlySegment);
// Frees the scratch memory of tessellations and queries.
void ResetRenderScene();
// Frees every render object of the scene (scene figures and segments stay with their owner).
void FreeRenderScene();
// Before a frame is traced by several threads: brings the materials up to date (their
// evaluation then only reads them) and holds every release of the scratch memory until
// EndParallelTrace. False when the scene must be traced on one thread (it maps picture
// sequences, which are loaded while the frame is traced).
bool BeginParallelTrace();
// After the threads have ended: runs a release that arrived meanwhile.
void EndParallelTrace();
// True from BeginParallelTrace to EndParallelTrace: other threads may be tracing the scene.
bool ParallelTraceRunning();
// Purges the image cache and resets the scene: the release run by the pools at the limit.
// While a frame or a shaded drawing reads pictures (PicturesInUse) the cache is kept: a
// picture purged under a drawing would leave its texture or decal out of the picture.
void ResetRenderState();
// Lets go of the pictures when the scene is discarded (ForgetImageFiles): at once, or, while
// a frame or a shaded drawing reads them, as the last such drawing ends.
void ForgetScenePictures();
class PicturesInUse {
public:
    PicturesInUse();
    ~PicturesInUse();
    PicturesInUse(const PicturesInUse&) = delete;
    PicturesInUse& operator=(const PicturesInUse&) = delete;
};
// Installs ResetRenderState as the pools' memory-release hook.
void InstallRenderMemoryRelease();

// Splits a list of more than eight children into two-way groups; 0 or 803.
int SplitChildren(RenderObject* node);

// The nearest visible hit from origin along dir within maxDistance: 1 with *hit filled,
// 0 when nothing is hit. On entry hit->primitive names the surface the ray leaves.
int IntersectRenderScene(RayContext* ctx, const Vec3& origin, const Vec3& dir, RayHit* hit,
                         float maxDistance);

// With false, every query walks the scene tree as scenes with cutters or blobby objects
// do, instead of the surface index (the tests compare the two; true by default).
void UseSurfaceIndex(bool use);

// Whether some surface lies on the shadow ray from origin along dir within distance, as the
// first query of a shadow walk leaving the surface `leaving` would see it: 0 none, 1 one
// that lets no light through anywhere (plain opaque material), 2 only surfaces that may let
// light through; -1 when the scene has cutters or blobby objects and only the full walk can
// tell. light (or null) names the light, whose last blocker is tried first.
int FindLightBlocker(RayContext* ctx, const Vec3& origin, const Vec3& dir, const RenderObject* leaving,
                     float distance, const void* light);
// True when the segment's surface (with the patch of a patch hit, or null) lets no light
// through anywhere: its transmission for a shadow ray is 0 on every channel.
bool SurfaceBlocksAllLight(const SceneSegment& segment, const void* patchTag);

// Blobby objects beside the figures: 1, or 0 when splitting ran out of memory.
int AddBlobbyToRenderScene(BlobbyObject* object);
void RemoveFromRenderScene(RenderObject* object);
BlobbyObject* GetAddedBlobby();

// The scene segment a hit belongs to, or null (blob hits belong to their object).
SceneSegment* HitSegment(const RayHit& hit);
