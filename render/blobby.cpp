#include "render/blobby.h"

#include <cmath>
#include <new>

#include "foundation/util/memory_pool.h"

namespace {

constexpr float kFieldTolerance = 0.1f;

Vec3 g_blobNormal;

bool IsExitOf(const HitRecord* r, const BlobbyObject* owner, float tFrom) {
    if (r->hit.primitive->GetKind() != kKindBlobPiece || r->hit.byte == 0 || r->hit.distance < tFrom) return false;
    return static_cast<const BlobPiece*>(r->hit.primitive)->owner == owner;
}

void BlobNormal(RayContext* ctx, const BlobPiece* self, const Vec3& point, float tFrom) {
    g_blobNormal = Vec3();
    int count = 0;
    for (HitRecord* r = ctx->hits; r; r = r->next) {
        if (!IsExitOf(r, self->owner, tFrom)) continue;
        auto* b = static_cast<const BlobPiece*>(r->hit.primitive);
        Vec3 d = point - b->centre;
        float d2 = static_cast<float>(DotProduct(d, d));
        if (d2 > 0 && d2 < b->radiusSquared) {
            g_blobNormal += d * ((1 - d2 / b->radiusSquared) / std::sqrt(d2));
            ++count;
        }
    }
    if (count) g_blobNormal.Normalize();
}

int MarchBlobInterval(RayContext* ctx, BlobPiece* blob, const Vec3& origin, const Vec3& dir, float t0, float t1,
                      RayHit* hit) {
    float step = (t1 - t0) * 0.01f;
    if (step < 0.1f) step = 0.1f;
    float t = t0;
    Vec3 p = origin + dir * t0;
    float f = BlobField(ctx, blob, p, t0);
    bool found = std::fabs(f) < kFieldTolerance;
    // Bounded: each interval is crossed in at most a few hundred steps (the step halves
    // only at sign changes, and never below a thousandth of the start step).
    for (int guard = 0; !found && guard < 4096; ++guard) {
        t += step;
        p = origin + dir * t;
        if (t >= t1 || step == 0) return 0;
        float next = BlobField(ctx, blob, p, t0);
        if ((next > 0) != (f > 0)) step *= -0.5f;
        f = next;
        if (std::fabs(f) < kFieldTolerance) found = true;
    }
    if (!found) return 0;
    hit->distance = t;
    hit->point = p;
    hit->primitive = blob;
    hit->sceneObject = blob->owner;
    hit->tag = nullptr;
    hit->u = hit->v = 0;
    hit->byte = 0;
    BlobNormal(ctx, blob, p, t0);
    return 1;
}

}  // namespace

void BlobPiece::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    for (RenderObject* o = this; o; o = o->nextSibling) {
        auto* b = static_cast<BlobPiece*>(o);
        float t0, t1;
        if (!RayHitsBox(&origin, &dir, &b->boundsMin, &b->boundsMax, &t0, &t1)) continue;
        RayHit entry;
        entry.distance = t0;
        entry.point = origin + dir * t0;
        entry.primitive = b;
        entry.sceneObject = b->owner;
        AddHitRecord(ctx, entry);
        RayHit exit = entry;
        exit.distance = t1;
        exit.point = origin + dir * t1;
        exit.byte = 1;
        AddHitRecord(ctx, exit);
    }
}

void BlobPiece::GetNormal(const RayHit&, Vec3* normal) { *normal = g_blobNormal; }

void BlobbyObject::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    // The group rule: this object's box and its next sibling's.
    RenderObject* pair[2] = {this, nextSibling};
    for (RenderObject* o : pair) {
        float t0, t1;
        if (o && RayHitsBox(&origin, &dir, &o->boundsMin, &o->boundsMax, &t0, &t1)) AddHitSpan(ctx, o, t0, t1);
    }
}

BlobPiece* BlobbyObject::AddBlob(const Vec3& centre, float radius) {
    void* mem = PoolAllocD(sizeof(BlobPiece));
    if (!mem) return nullptr;
    auto* b = new (mem) BlobPiece();
    b->centre = centre;
    b->birthSize = b->radius = radius;
    b->radiusSquared = radius * radius;
    b->owner = this;
    BlobPiece** tail = &firstBlob;
    while (*tail) tail = &(*tail)->nextBlob;
    *tail = b;
    ++liveCount;
    return b;
}

void BlobbyObject::ClearBlobs() {
    while (firstBlob) {
        BlobPiece* next = firstBlob->nextBlob;
        firstBlob->~BlobPiece();
        PoolFreeD(firstBlob);
        firstBlob = next;
    }
    liveCount = 0;
}

void BlobbyObject::SetParameters(const BlobbyParameters& p) {
    parameters = p;
    threshold = p.threshold;
}

void BlobbyBounds(BlobbyObject* object, Vec3* min, Vec3* max) {
    *min = Vec3(kFarDistance, kFarDistance, kFarDistance);
    *max = Vec3(-kFarDistance, -kFarDistance, -kFarDistance);
    for (BlobPiece* b = object->firstBlob; b; b = b->nextBlob) {
        float h = 1.5f * b->radius;
        b->boundsMin = b->centre - Vec3(h, h, h);
        b->boundsMax = b->centre + Vec3(h, h, h);
        for (int a = 0; a < 3; ++a) {
            if (b->boundsMin[a] < (*min)[a]) (*min)[a] = b->boundsMin[a];
            if (b->boundsMax[a] > (*max)[a]) (*max)[a] = b->boundsMax[a];
        }
    }
}

float BlobField(RayContext* ctx, const BlobPiece* self, const Vec3& p, float tFrom) {
    float sum = 0;
    for (HitRecord* r = ctx->hits; r; r = r->next) {
        if (!IsExitOf(r, self->owner, tFrom)) continue;
        auto* b = static_cast<const BlobPiece*>(r->hit.primitive);
        Vec3 d = p - b->centre;
        float d2 = static_cast<float>(DotProduct(d, d));
        if (d2 < b->radiusSquared) {
            float k = 1 - d2 / b->radiusSquared;
            sum += k * k;
        }
    }
    return sum - self->owner->threshold;
}

int IntersectBlobby(RayContext* ctx, const Vec3& origin, const Vec3& dir, RayHit* hit) {
    float lastEnd = 0;
    const BlobbyObject* object = nullptr;
    for (HitRecord* r = ctx->hits; r; r = r->next) {
        if (r->hit.primitive->GetKind() != kKindBlobPiece) {
            *hit = r->hit;  // a surface nearer than any remaining blob surface
            return 1;
        }
        auto* blob = static_cast<BlobPiece*>(r->hit.primitive);
        // Only the object of the first blob is marched; blobs of other objects never merge with it.
        if (!object) object = blob->owner;
        if (blob->owner != object || r->hit.byte != 0) continue;
        HitRecord* exit = r->next;
        while (exit && !(exit->hit.primitive == blob && exit->hit.distance < kFarDistance)) exit = exit->next;
        if (!exit || exit->hit.distance < lastEnd) continue;
        if (MarchBlobInterval(ctx, blob, origin, dir, r->hit.distance, exit->hit.distance, hit)) return 1;
        lastEnd = exit->hit.distance;
    }
    return 0;
}
