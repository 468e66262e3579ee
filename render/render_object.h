// Render objects: the nodes of the ray tracer's scene. Every node carries a world-space
// box; list kinds walk their sibling list, final surfaces report hits to the query's
// RayContext. Also the ray-box slab test and the hit and span records of one query.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <xmmintrin.h>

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

// How AddHitRecord keeps the hits of a query: every hit in the sorted list (the general
// walk, which cutters and blobby objects need), only the two nearest (the indexed walk of
// a nearest-hit query: the nearest, and the one after it when the nearest is the surface
// the ray leaves), or none, noting only whether a surface blocks the way (a shadow query).
enum : std::uint8_t { kCollectList = 0, kCollectNearest = 1, kCollectBlocker = 2 };

// The last surface that blocked a light, tried first by the next shadow ray to that light.
struct BlockerCache {
    const void* light = nullptr;
    int surface = -1;          // entry of the scene's surface index
    unsigned generation = 0;   // the index it belongs to
};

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

    std::uint8_t collect = kCollectList;
    // kCollectNearest: the nearest hits so far, nearest first, in the order of the tree's
    // walk's sorted list whatever order the index visits them in.
    // Of two hits at the same distance the tree's walk kept first the one whose box it
    // entered last (it walks boxes by their entry, and a hit goes before those as near as
    // itself); at the same entry, the one of the surface entered into the scene first.
    int nearestCount = 0;
    RayHit nearestHits[2];
    struct Origin {
        const Vec3* boxMin = nullptr;  // box of the object the hit came from (its span's)
        const Vec3* boxMax = nullptr;
        std::uint32_t order = 0;
    } nearestOrigins[2], current;
    const Vec3* rayOrigin = nullptr;  // the ray of the indexed walk
    const Vec3* rayDirection = nullptr;
    // kCollectBlocker: the surface the ray leaves, how far the light is, and what was met.
    const RenderObject* leaving = nullptr;
    float blockerLimit = 0;
    bool opaqueBlocker = false;
    bool clearBlocker = false;  // a surface that may let light through
    static constexpr int kBlockerCacheSize = 4;
    BlockerCache blockers[kBlockerCacheSize];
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

// A ray set up for many box tests: the slab test by multiplication with the reciprocal
// direction, which RayHitsBox's divisions may round differently by a unit or two in the
// last place. Hit widens the interval by more than that, so that it never misses a box
// RayHitsBox would enter (the walk's own boxes); SameAsRayHitsBox gives RayHitsBox's own
// decision, calling it only when a face lies within rounding of the ray (the boxes of the
// scene's objects, whose decisions must not change).
struct RaySlabs {
    Vec3 originVector, directionVector;
    float origin[3];
    float inverse[3];
    bool negative[3];

    RaySlabs(const Vec3& o, const Vec3& d) : originVector(o), directionVector(d) {
        // The three reciprocals in one division (each lane rounds as a division of its own).
        // A zero component gives infinite reciprocals: the slab is all or nothing, and an
        // origin on its face (0 x infinity) leaves the interval as it was.
        alignas(16) float r[4];
        _mm_store_ps(r, _mm_div_ps(_mm_set1_ps(1.0f), _mm_set_ps(1.0f, d.z, d.y, d.x)));
        for (int a = 0; a < 3; ++a) {
            origin[a] = o[a];
            inverse[a] = r[a];
            negative[a] = std::signbit(inverse[a]);
        }
    }
    void Interval(const Vec3& lo, const Vec3& hi, float* tEnter, float* tLeave) const {
        float enter = -INFINITY, leave = INFINITY;
        for (int a = 0; a < 3; ++a) {
            float e = ((negative[a] ? hi[a] : lo[a]) - origin[a]) * inverse[a];
            float x = ((negative[a] ? lo[a] : hi[a]) - origin[a]) * inverse[a];
            enter = e > enter ? e : enter;
            leave = x < leave ? x : leave;
        }
        *tEnter = enter;
        *tLeave = leave;
    }
    // 1 with the widened entry and exit parameters when the ray's line may meet the box.
    bool Hit(const Vec3& lo, const Vec3& hi, float* tEnter, float* tLeave) const {
        Interval(lo, hi, tEnter, tLeave);
        *tEnter -= std::fabs(*tEnter) * kWiden;
        *tLeave += std::fabs(*tLeave) * kWiden;
        return *tEnter <= *tLeave;
    }
    inline bool SameAsRayHitsBox(const Vec3& lo, const Vec3& hi, float* tEnter, float* tLeave) const;

    static constexpr float kWiden = 1e-6f;  // about eight units in the last place
};

bool RaySlabs::SameAsRayHitsBox(const Vec3& lo, const Vec3& hi, float* tEnter, float* tLeave) const {
    float enter, leave;
    Interval(lo, hi, &enter, &leave);
    float margin = (std::fabs(enter) + std::fabs(leave)) * kWiden;
    if (enter - margin > leave + margin) return false;
    if (enter + margin <= leave - margin) {
        *tEnter = enter;
        *tLeave = leave;
        return true;
    }
    return RayHitsBox(&originVector, &directionVector, &lo, &hi, tEnter, tLeave) != 0;
}

// Query services for the render objects (implemented by the render scene).
int AddHitSpan(RayContext* ctx, RenderObject* object, float t0, float t1);
int AddHitRecord(RayContext* ctx, const RayHit& hit);
inline void SetRayTag(RayContext* ctx, const void* tag) {
    ctx->currentTag = tag;
}
inline HitRecord* GetHitList(RayContext* ctx) {
    return ctx->hits;
}
