// Render objects: the nodes of the ray tracer's scene. Every node carries a world-space
// box; list kinds walk their sibling list, final surfaces report hits to the query's
// RayContext. Also the ray-box slab test and the hit and span records of one query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/math/vec3.h"

class RenderObject;
struct RayContext;

// Kind codes of GetKind.
enum : std::uint16_t { kKindPlain = 0, kKindSphere = 3, kKindSegment = 20, kKindBlobPiece = 30 };

// Distance of a ray that hits nothing, and the far end of every query.
constexpr float kFarDistance = 1e8f;

// The public form of a hit.
struct RayHit {
    float distance = 0;
    Vec3 point;
    RenderObject* primitive = nullptr;    // the surface hit (a patch quadrilateral, a sphere, ...)
    RenderObject* sceneObject = nullptr;  // its segment (or blobby object); null = the context's current one
    const void* tag = nullptr;            // the Patch of a patch surface
    float u = 0, v = 0;                   // surface parameters (barycentric for quadrilateral halves)
    std::uint8_t byte = 0;                // set by the reporting object
};

// One hit of the query's hit list (scratch arena).
struct HitRecord {
    HitRecord* next;
    std::uint8_t flags;  // 0x10 visited by the cutter resolution
    RayHit hit;
};

// A box the ray entered whose children are still to be intersected (scratch arena).
struct HitSpan {
    HitSpan* next;
    float entry;
    RenderObject* object;
    const void* tag;
    RenderObject* sceneObject;
};

// Query flags of a RayContext.
enum : std::uint16_t { kQuerySkipNoShadowCasters = 0x01, kQuerySkipNotInReflections = 0x02 };

// The ray-query state: one query runs at a time per context. Every field starts defined
// (a context made on the stack has no stale filters or cutter window).
struct RayContext {
    std::uint16_t insideMedium = 0;
    std::uint16_t flags = 0;
    HitSpan* spans = nullptr;
    HitRecord* hits = nullptr;
    float nearLimit = 0;
    float cutterFar = kFarDistance;
    float nearest = kFarDistance;
    RenderObject* currentObject = nullptr;
    const void* currentTag = nullptr;
    int droppedRecords = 0;  // spans and hits lost to exhausted scratch memory in this query
};

// Render-object memory (pool A). RenderObjectNew gives zeroed memory or null.
void* RenderObjectNew(std::size_t size);
void RenderObjectDelete(void* p);

// Base of every node. The box and the child list are the scene's; the nine operations
// are each kind's contract with the query, the frame update and the region query.
class RenderObject {
public:
    Vec3 boundsMin, boundsMax;
    RenderObject* firstChild = nullptr;
    RenderObject* nextSibling = nullptr;
    std::uint16_t childCount = 0;

    virtual ~RenderObject() = default;
    // Adds spans or hits for this object (list kinds: and its following siblings).
    virtual void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) = 0;
    // Surface normal at a hit of this object (untouched by non-surfaces).
    virtual void GetNormal(const RayHit& /*hit*/, Vec3* /*normal*/) {}
    // Nonzero when this object's hits carry a Patch in their tag.
    virtual int IsPatchSurface() const { return 0; }
    // Region query step (see region_query.h); nothing for most kinds.
    virtual void CollectInBox(struct RegionQuery& /*query*/) {}
    virtual std::uint16_t GetKind() const { return kKindPlain; }
    // Recomputes the box for the current frame.
    virtual void UpdateForFrame(float /*scale*/) {}
    // Drops children that live in per-frame scratch memory.
    virtual void ReleaseScratch() {}
    // Returns the object to its pool (nothing for objects the scene does not own).
    virtual void Free() {}

    // Box := union of the children's boxes; a node without children keeps its box.
    void UnionOfChildren();
};

// Constructs T in render-object memory; null when the pool has none.
template <class T, class... Args>
T* NewRenderObject(Args&&... args) {
    void* p = RenderObjectNew(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// Runs the destructor and returns the memory to pool A.
void DeleteRenderObject(RenderObject* object);

// Root and split nodes: the group rule tests this box and its one next sibling.
class RenderGroup : public RenderObject {
public:
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void CollectInBox(RegionQuery& query) override;
    void UpdateForFrame(float) override { UnionOfChildren(); }
    void Free() override { DeleteRenderObject(this); }
};

// Slab test of the ray's line against a box: 1 with the entry and exit parameters (in
// units of dir), 0 when the line misses. A zero direction never hits: there is no line.
int RayHitsBox(const Vec3* origin, const Vec3* dir, const Vec3* boxMin, const Vec3* boxMax, float* tEnter,
               float* tLeave);

// Query services for the render objects (implemented by the render scene).
int AddHitSpan(RayContext* ctx, RenderObject* object, float t0, float t1);
int AddHitRecord(RayContext* ctx, const RayHit& hit);
inline void SetRayTag(RayContext* ctx, const void* tag) {
    ctx->currentTag = tag;
}
inline HitRecord* GetHitList(RayContext* ctx) {
    return ctx->hits;
}
