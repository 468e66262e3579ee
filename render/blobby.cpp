/*
 * Traces rays against metaball surfaces, and moves, ages and emits the blobs that form them. For
 * rendering, BlobbyBounds sets the blob boxes, BlobPiece::Intersect turns a box the ray crosses
 * into an entry and an exit record in the hit list, and IntersectBlobby marches those intervals,
 * summing the field over exit records. The normal found travels to GetNormal through a per-thread
 * variable. Step runs the simulation on a singly linked list of blobs and sends rays of its own
 * through the scene query. A program-wide list holds the objects and ties them to their material
 * nodes.
 */
#include "render/blobby.h"

#include <cmath>
#include <new>

#include "foundation/util/memory_pool.h"
#include "foundation/util/user_seam.h"

namespace {

constexpr float kFieldTolerance = 0.1f;

// The normal found by the last intersection of this thread, read by GetNormal.
thread_local Vec3 g_blobNormal;

// The kind is tested before the cast, since the hit list also holds other primitives. Taking exit
// records alone counts a blob once although it has two records, and blobs whose box ends before
// tFrom are left out.
bool IsExitOf(const HitRecord* r, const BlobbyObject* owner, float tFrom) {
    if (r->hit.primitive->GetKind() != kKindBlobPiece || r->hit.byte == 0 || r->hit.distance < tFrom)
        return false;
    return static_cast<const BlobPiece*>(r->hit.primitive)->owner == owner;
}

// Sums the unit directions from the contributing blob centres to the point, each weighted by 1 -
// d^2/r^2: at half the radius the weight is 0.75. A point exactly on a centre has no direction and
// would divide by zero, so that blob is skipped. With no contributor the normal stays zero and is
// not normalized.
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

int MarchBlobInterval(RayContext* ctx, BlobPiece* blob, const Vec3& origin, const Vec3& dir, float t0,
                      float t1, RayHit* hit) {
    // A hundredth of the interval, but at least 0.1: an interval of length 50 is walked in steps
    // of 0.5, one of length 4 in steps of 0.1.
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
        // Crossing the surface turns the march round at half the step: 0.2 becomes -0.1, then 0.05
        // after the next crossing, closing in until the field is within the tolerance.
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
    // Uses the same tFrom as the field, so the normal comes from the same set of blobs that placed
    // the surface.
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

// Ignores the hit it is given, so it must be called before another march on this thread finds a
// surface and overwrites the normal.
void BlobPiece::GetNormal(const RayHit&, Vec3* normal) {
    *normal = g_blobNormal;
}

void BlobbyObject::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    // The group rule: this object's box and its next sibling's.
    RenderObject* pair[2] = {this, nextSibling};
    for (RenderObject* o : pair) {
        float t0, t1;
        if (o && RayHitsBox(&origin, &dir, &o->boundsMin, &o->boundsMax, &t0, &t1))
            AddHitSpan(ctx, o, t0, t1);
    }
}

BlobPiece* BlobbyObject::AddBlob(const Vec3& centre, float radius) {
    void* mem = PoolAllocD(sizeof(BlobPiece));
    if (!mem) return nullptr;
    auto* b = new (mem) BlobPiece();
    b->centre = centre;
    b->birthSize = b->radius = radius;
    b->mass = radius * radius;
    b->radiusSquared = radius * radius;
    b->owner = this;
    *TailLink() = b;
    // Set only after TailLink has used the old value to find the end of the list.
    lastBlob_ = b;
    ++liveCount;
    return b;
}

BlobPiece** BlobbyObject::TailLink() {
    // The hint gives a starting point and the walk below corrects it when it is not the last blob.
    // It must still point at a live blob of this list, so code that frees blobs has to reset it
    // before the next append.
    BlobPiece** tail = firstBlob && lastBlob_ ? &lastBlob_->nextBlob : &firstBlob;
    while (*tail) tail = &(*tail)->nextBlob;
    return tail;
}

void BlobbyObject::ClearBlobs() {
    while (firstBlob) {
        BlobPiece* next = firstBlob->nextBlob;
        firstBlob->~BlobPiece();
        PoolFreeD(firstBlob);
        firstBlob = next;
    }
    lastBlob_ = nullptr;
    liveCount = 0;
    accumulator = 0;  // a cleared object owes no blobs
}

// Living blobs follow the new lifespan and endSize at their next ageing, but keep the birthSize
// they were given when emitted.
void BlobbyObject::SetParameters(const BlobbyParameters& p) {
    threshold = p.threshold;
    lifespan = p.lifespan;
    rate = p.rate;
    speed = p.speed;
    acceleration = p.acceleration;
    drag = p.drag;
    bounce = p.bounce;
    minSize = p.minSize;
    maxSize = p.maxSize;
    endSize = p.endSize;
    // The node's "started" mark is its own business, not a collision switch.
    flags = p.flags & (kBlobbyCollidesWithObjects | kBlobbyCollidesWithBlobs | kBlobbyDiesOnImpact);
}

void BlobbyObject::SyncFromAttribute(const BlobbyAttribute& attribute) {
    if (attribute.object) SetParameters(*attribute.object);
}

void BlobbyBounds(BlobbyObject* object, Vec3* min, Vec3* max) {
    *min = Vec3(kFarDistance, kFarDistance, kFarDistance);
    *max = Vec3(-kFarDistance, -kFarDistance, -kFarDistance);
    for (BlobPiece* b = object->firstBlob; b; b = b->nextBlob) {
        // The field of a blob ends at its radius, so the box holds all of it with room to spare:
        // radius 2 at x = 10 gives 7 to 13. BlobPiece::Intersect tests these boxes, so they have
        // to be set again after blobs move or change size.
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
            // At distance 1 from a blob of radius 2, k is 0.75 and adds 0.5625; with a threshold
            // of 0.25 that alone gives 0.3125, a point inside the surface.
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
        // An interval ending before one already marched without success is skipped, because that
        // march counted this blob's field too. After 2 to 8 failed, 3 to 6 is dropped, while 5 to
        // 10 is still marched.
        if (!exit || exit->hit.distance < lastEnd) continue;
        if (MarchBlobInterval(ctx, blob, origin, dir, r->hit.distance, exit->hit.distance, hit)) return 1;
        lastEnd = exit->hit.distance;
    }
    return 0;
}

// ---- Simulation ----

#include "foundation/util/memory_pool.h"
#include "materials/noise.h"
#include "model/patch/patch.h"
#include "model/patch/patch_eval.h"
#include "render/render_scene.h"

namespace {

BlobPiece* NewBlob() {
    void* mem = PoolAllocD(sizeof(BlobPiece));
    return mem ? new (mem) BlobPiece() : nullptr;
}

void FreeBlob(BlobPiece* b) {
    b->~BlobPiece();
    PoolFreeD(b);
}

float Length(const Vec3& v) {
    return std::sqrt(static_cast<float>(DotProduct(v, v)));
}

// Splits the quad along the diagonal from corner 1 to corner 3 and adds both triangles; a unit
// square gives 0.5 + 0.5. Only the corners count, not the curvature of the patch.
float QuadArea(const Vec3 c[4]) {
    return 0.5f * Length(CrossProduct(c[1] - c[0], c[3] - c[0])) +
           0.5f * Length(CrossProduct(c[1] - c[2], c[3] - c[2]));
}

}  // namespace

// Reverses the part along n of each velocity relative to the common centre of mass. Equal blobs
// meeting at +1 and -1 along n leave at -1 and +1, or at half that with a bounce of 0.5. Weights
// come from birthSize, so shrinking with age does not change them; two zero sizes count as equal
// weights.
void BlobCollide(BlobPiece* a, BlobPiece* b, const Vec3& n) {
    float ma = a->birthSize * a->birthSize, mb = b->birthSize * b->birthSize;
    if (ma + mb <= 0) ma = mb = 1;
    Vec3 vc = (a->velocity * ma + b->velocity * mb) * (1.0f / (ma + mb));
    float bounce = a->owner ? a->owner->bounce : 1.0f;
    for (BlobPiece* p : {a, b}) {
        Vec3 w = p->velocity - vc;
        Vec3 along = n * static_cast<float>(DotProduct(w, n));
        p->velocity = (vc + w - along * 2.0f) * bounce;
    }
}

BlobPiece* EmitBlobs(const std::vector<Patch*>& patches, int requested) {
    float total = 0;
    for (Patch* p : patches) {
        PatchBoundary b = PatchBoundaryOf(*p);
        total += QuadArea(b.p);
    }
    // An emitter without area has nowhere to put a blob.
    if (!(total > 0) || requested <= 0) return nullptr;
    BlobPiece* head = nullptr;
    BlobPiece** tail = &head;
    int made = 0;
    float share = 0;
    int count = static_cast<int>(patches.size());
    // Draws patches at random, with repeats, at most as many times as there are patches, so fewer
    // blobs than requested may result.
    for (int pick = 0; pick < count && made < requested; ++pick) {
        // The clamp keeps the index valid should the product reach count.
        int index = std::min(static_cast<int>(NextRandom() * count), count - 1);
        const Patch* patch = patches[index];
        PatchBoundary b = PatchBoundaryOf(*patch);
        bool reversed = (patch->flags & PATCH_REVERSED) != 0;
        // One normal per corner, in the order of b.p, so the blend below can use the same s and t
        // for position and normal.
        Vec3 n[4] = {CrossProduct(b.s[3], b.s[0]), CrossProduct(b.s[1], b.e[0]), CrossProduct(b.e[1], b.e[2]),
                     CrossProduct(b.e[3], b.s[2])};
        for (Vec3& v : n) {
            v.Normalize();
            if (reversed) v = VectorNegate(v);
        }
        // Area fractions add up until they are worth a whole blob. With four equal patches and 2
        // requested, the first pick gives 0.5 and no blob, the second reaches 1 and emits one.
        // With 10 requested, each pick emits 2.
        share += QuadArea(b.p) / total;
        int k = static_cast<int>(requested * share);
        if (k) share = 0;
        k = std::min(k, requested - made);
        for (int i = 0; i < k; ++i) {
            BlobPiece* blob = NewBlob();
            // When the pool runs out, the blobs made so far are still a complete list and go to
            // the caller.
            if (!blob) return head;
            float s = NextRandom(), t = NextRandom();
            Vec3 bottom = b.p[0] + (b.p[1] - b.p[0]) * s, top = b.p[3] + (b.p[2] - b.p[3]) * s;
            Vec3 nb = n[0] + (n[1] - n[0]) * s, nt = n[3] + (n[2] - n[3]) * s;
            blob->centre = bottom + (top - bottom) * t;
            blob->velocity = nb + (nt - nb) * t;
            blob->velocity.Normalize();
            *tail = blob;
            tail = &blob->nextBlob;
            ++made;
        }
    }
    return head;
}

void BlobbyObject::MoveBlob(BlobPiece* b) {
    float dt = clock ? clock->step : 1.0f;
    b->speed = Length(b->velocity);
    b->centre += b->velocity * dt;
    // The tail lies streak time units of travel behind the centre; a resting blob has its tail on
    // its centre.
    b->tail = b->speed != 0 ? b->centre - b->velocity * streak : b->centre;
}

// Life falls from 1 at birth to 0 after lifespan, and 0 is returned once it is used up; a lifespan
// of 0 means no ageing. With lifespan 10, endSize 0.5 and age 4, life is 0.6 and the radius 0.8 of
// birthSize. Survivors are also moved here, so Step must call this once per blob.
int BlobbyObject::AgeBlob(BlobPiece* b) {
    if (lifespan == 0) {
        b->life = 1;
    } else {
        b->life = 1 - ((clock ? clock->time : 0) - b->birthTime) / lifespan;
        if (b->life <= 0) return 0;
    }
    b->radius = ((1 - endSize) * b->life + endSize) * b->birthSize;
    b->radiusSquared = b->radius * b->radius;
    MoveBlob(b);
    return 1;
}

int BlobbyObject::BlobHitObjects(BlobPiece* b) {
    float speedNow = Length(b->velocity);
    if (speedNow == 0) return 1;  // a blob at rest has no path to test
    Vec3 d = b->velocity * (1.0f / speedNow);
    // The ray starts at the blob's leading edge rather than its centre, and reaches one radius
    // further than this step's travel.
    Vec3 origin = b->centre + d * b->radius;
    float dt = clock ? clock->step : 1.0f;
    float reach = dt * speedNow + b->radius;
    RayHit hit;
    int found = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        RayContext ctx;  // a query of its own, every field defined
        hit = RayHit();
        // If memory runs short, the query is repeated once with a fresh context and hit; after a
        // second failure the blob counts as having met nothing.
        bool ok = RunWithMemoryRecovery([&] { found = IntersectRenderScene(&ctx, origin, d, &hit, reach); });
        if (ok) break;
        found = 0;
    }
    if (!found || hit.distance > reach) return 1;
    if (flags & kBlobbyDiesOnImpact) return 0;
    b->collided = 1;
    Vec3 n;
    // Must directly follow the query, since a blob surface reports the normal of the latest march.
    // The reflection below gives the same result whichever way the normal points.
    hit.primitive->GetNormal(hit, &n);
    Vec3 out = d - n * (2 * static_cast<float>(DotProduct(d, n)));
    out.Normalize();
    b->velocity = out * (speedNow * bounce);
    // Uses the old direction to put the leading edge on the point of impact. The move along the
    // new velocity comes later, in AgeBlob.
    b->centre = hit.point - d * b->radius;
    return 1;
}

void BlobbyObject::Step() {
    float dt = clock ? clock->step : 1.0f;
    float now = clock ? clock->time : 0.0f;
    for (BlobPiece* b = firstBlob; b; b = b->nextBlob) {
        // Drag works against the velocity: with drag 0.5, step 1 and no acceleration, a speed of 4
        // drops to 2.
        b->velocity += (acceleration - b->velocity * drag) * dt;
        b->collided = 0;
    }
    // Dead blobs are unlinked through the link that points at them: one pass, however many die.
    BlobPiece* last = nullptr;
    for (BlobPiece** link = &firstBlob; *link;) {
        BlobPiece* b = *link;
        if ((flags & kBlobbyCollidesWithBlobs) && !b->collided) {
            // Looking only at later blobs tests a pair once, and the collided mark limits a blob
            // to one blob collision per step.
            for (BlobPiece* o = b->nextBlob; o; o = o->nextBlob) {
                if (o->collided) continue;
                Vec3 between = b->centre - o->centre;
                float dist = Length(between);
                if (dist >= b->radius + o->radius) continue;
                // Coinciding centres have no direction between them: part them along y.
                Vec3 n = dist > 0 ? between * (1.0f / dist) : Vec3(0, 1, 0);
                BlobCollide(b, o, n);
                b->collided = o->collided = 1;
                // Moves the other blob out along n until the two just touch.
                o->centre = b->centre - n * (b->radius + o->radius);
                break;
            }
        }
        if ((flags & kBlobbyCollidesWithObjects) && !BlobHitObjects(b)) {
            *link = b->nextBlob;
            FreeBlob(b);
            --liveCount;
            continue;
        }
        last = b;
        link = &b->nextBlob;
    }
    lastBlob_ = last;
    last = nullptr;
    // Ageing waits for a second pass because it also moves the blobs; collisions above thus
    // compare positions from before this step's move.
    for (BlobPiece** link = &firstBlob; *link;) {
        BlobPiece* b = *link;
        if (!AgeBlob(b)) {
            *link = b->nextBlob;
            FreeBlob(b);
            --liveCount;
            continue;
        }
        last = b;
        link = &b->nextBlob;
    }
    lastBlob_ = last;
    // The fraction of a blob still owed carries over: 2.5 per step emits 2 and keeps 0.5, so the
    // next step has 3.
    accumulator += dt * rate;
    if (accumulator > 0 && emitter) {
        // Kept aside because the loop lowers the accumulator while lag still needs the full
        // amount. With 2.5 owed, the two blobs get lags of 0 and 0.4 of the step.
        float a = accumulator;
        BlobPiece* fresh = EmitBlobs(*emitter, static_cast<int>(accumulator));
        *TailLink() = fresh;
        int i = 0;
        for (BlobPiece* b = fresh; b; b = b->nextBlob, ++i) {
            lastBlob_ = b;
            accumulator -= 1;
            float lag = i / a;
            b->birthTime = now + lag * dt;
            float r = NextRandom();
            b->birthSize = b->radius = minSize + (maxSize - minSize) * r;
            b->radiusSquared = b->radius * b->radius;
            // EmitBlobs leaves the unit surface normal in velocity. It is read here to lift the
            // blob by its radius off the patch before a real velocity replaces it.
            Vec3 normal = b->velocity;
            b->centre += normal * b->radius;
            b->velocity = normal * speed + normal * (NextRandom() * speed * 0.2f);
            b->mass = b->radiusSquared;
            b->owner = this;
            Vec3 before = b->centre;
            MoveBlob(b);
            b->centre = b->centre - (b->centre - before) * lag;  // born later in the step, moved less
            // The centre has just changed, so the tail set by MoveBlob no longer fits it.
            b->tail = b->speed != 0 ? b->centre - b->velocity * streak : b->centre;
            ++liveCount;
        }
    }
}

// ---- The program's list ----

namespace {

BlobbyObject* g_firstObject = nullptr;
BlobbyObject::Clock g_programClock;
BlobbyObject::Clock* g_tag = nullptr;
// Goes up with each object made and is not lowered on removal, so a replaced object still shows as
// a change.
int g_made = 0;

void ReleaseObjectOfNode(void* particles) {
    auto* object = static_cast<BlobbyObject*>(particles);
    // Cleared first so that RemoveBlobbyObject does not write back into the node that is letting
    // go of the object.
    object->attribute = nullptr;
    RemoveBlobbyObject(object);
}

}  // namespace

// Only the pointer is kept, so the clock must outlive the objects appended with it. Objects
// already in the list keep the clock they have.
void SetBlobbyListTag(BlobbyObject::Clock* clock) {
    g_tag = clock;
}

BlobbyObject::Clock* GetBlobbyListTag() {
    return g_tag ? g_tag : &g_programClock;
}

// The object must not be in the list already: its nextObject is reset, which would cut off
// whatever followed it.
void AppendBlobbyObject(BlobbyObject* object) {
    BlobbyObject** link = &g_firstObject;
    while (*link) link = &(*link)->nextObject;
    *link = object;
    object->nextObject = nullptr;
    object->clock = GetBlobbyListTag();
}

void RemoveBlobbyObject(BlobbyObject* object) {
    if (!object) return;
    for (BlobbyObject** link = &g_firstObject; *link; link = &(*link)->nextObject)
        if (*link == object) {
            *link = object->nextObject;
            break;
        }
    // A scene that still holds it lets go first.
    RemoveFromRenderScene(object);
    // Without this the node would keep a pointer to freed memory, and BlobbyObjectOf would hand it
    // out again.
    if (object->attribute) object->attribute->object->particles = nullptr;
    object->~BlobbyObject();
    PoolFreeD(object);
}

BlobbyObject* GetBlobbyList() {
    return g_firstObject;
}

int CountBlobbyObjects() {
    int n = 0;
    for (BlobbyObject* o = g_firstObject; o; o = o->nextObject) ++n;
    return n;
}

BlobbyObject* BlobbyObjectOf(BlobbyAttribute* attribute) {
    if (!attribute || !attribute->object) return nullptr;
    if (attribute->object->particles) return static_cast<BlobbyObject*>(attribute->object->particles);
    void* mem = PoolAllocD(sizeof(BlobbyObject));
    if (!mem) return nullptr;
    auto* object = new (mem) BlobbyObject();
    object->attribute = attribute;
    attribute->object->particles = object;
    ++g_made;
    SetReleaseParticles(ReleaseObjectOfNode);
    AppendBlobbyObject(object);
    return object;
}

int BlobbyObjectsMade() {
    return g_made;
}

int AddBlobbiesToScene() {
    // A failure is remembered but does not stop the loop, so the remaining objects are still
    // entered.
    int ok = 1;
    for (BlobbyObject* o = g_firstObject; o; o = o->nextObject)
        if (o->firstBlob && !AddBlobbyToRenderScene(o)) ok = 0;
    return ok;
}

void RemoveBlobbiesFromScene() {
    for (BlobbyObject* o = g_firstObject; o; o = o->nextObject) RemoveFromRenderScene(o);
}

void ClearAllBlobs() {
    for (BlobbyObject* o = g_firstObject; o; o = o->nextObject) o->ClearBlobs();
}

int CountAllBlobs() {
    int n = 0;
    for (BlobbyObject* o = g_firstObject; o; o = o->nextObject)
        for (BlobPiece* b = o->firstBlob; b; b = b->nextBlob) ++n;
    return n;
}

int DrawBlobbyObjects(BlobDrawer& drawer) {
    int drawn = 0;
    for (BlobbyObject* o = g_firstObject; o; o = o->nextObject)
        for (BlobPiece* b = o->firstBlob; b; b = b->nextBlob) {
            // Asked before each blob, so a long redraw ends promptly and the count covers only
            // what was drawn.
            if (Seam().AbortRequested()) return drawn;
            if (b->radius > 0) {
                drawer.Circle(b->centre, b->radius);
            } else {
                drawer.Point(b->centre);
                if (o->streak != 0) drawer.Line(b->tail, b->centre);
            }
            ++drawn;
        }
    return drawn;
}
