/*
 * Gives scene nodes their pool memory, merges child boxes into a parent's, and decides which boxes
 * a ray's line meets. The union reads direct children only, so boxes must be refreshed from the
 * leaves upward. A group merely queues spans; the query walk opens them later, in order of entry.
 */
#include "render/render_object.h"

#include <cmath>

#include "foundation/util/memory_pool.h"

void* RenderObjectNew(std::size_t size) {
    return PoolAlloc(size);
}

void RenderObjectDelete(void* p) {
    PoolFree(p);
}

void DeleteRenderObject(RenderObject* object) {
    if (!object) return;
    object->~RenderObject();
    RenderObjectDelete(object);
}

void RenderObject::UnionOfChildren() {
    if (!firstChild) return;
    // Starts inside out, so the first child's box replaces both corners.
    Vec3 lo(kFarDistance, kFarDistance, kFarDistance), hi(-kFarDistance, -kFarDistance, -kFarDistance);
    for (RenderObject* c = firstChild; c; c = c->nextSibling) {
        for (int a = 0; a < 3; ++a) {
            if (c->boundsMin[a] < lo[a]) lo[a] = c->boundsMin[a];
            if (c->boundsMax[a] > hi[a]) hi[a] = c->boundsMax[a];
        }
    }
    boundsMin = lo;
    boundsMax = hi;
}

void RenderGroup::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    // The children of a split node come in pairs: this one and its next sibling.
    RenderObject* pair[2] = {this, nextSibling};
    for (RenderObject* o : pair) {
        if (!o) continue;
        float t0, t1;
        if (RayHitsBox(&origin, &dir, &o->boundsMin, &o->boundsMax, &t0, &t1)) AddHitSpan(ctx, o, t0, t1);
    }
}

int RayHitsBox(const Vec3* origin, const Vec3* dir, const Vec3* boxMin, const Vec3* boxMax, float* tEnter,
               float* tLeave) {
    bool haveInterval = false;
    float enter = 0, leave = 0;
    for (int a = 0; a < 3; ++a) {
        float d = (*dir)[a], o = (*origin)[a];
        // A ray parallel to this slab would divide by zero; an origin exactly on a face counts as
        // inside.
        if (d == 0.0f) {
            if (o < (*boxMin)[a] || o > (*boxMax)[a]) return 0;
            continue;
        }
        float e, x;
        // Going backwards, the ray meets the max face first: origin 5, direction -1 and box 0 to 2
        // give entry 3, exit 5.
        if (d < 0) {
            e = ((*boxMax)[a] - o) / d;
            x = ((*boxMin)[a] - o) / d;
        } else {
            e = ((*boxMin)[a] - o) / d;
            x = ((*boxMax)[a] - o) / d;
        }
        // The first usable axis seeds the interval, which may be negative for a box behind the
        // origin.
        if (!haveInterval) {
            enter = e;
            leave = x;
            haveInterval = true;
            continue;
        }
        if (x < leave) {
            if (x < enter) return 0;
            leave = x;
        }
        if (e > enter) {
            if (e > leave) return 0;
            enter = e;
        }
    }
    // A zero direction describes no line: report a miss rather than undefined parameters.
    if (!haveInterval) return 0;
    *tEnter = enter;
    *tLeave = leave;
    return 1;
}
