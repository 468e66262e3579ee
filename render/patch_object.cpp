/*
 * Ray traces patches bounded by four cubic sides by subdividing them on demand. TessellatePatch
 * makes the first children of a patch and Refine those of a piece, halving boundaries until the
 * sides are nearly straight and a quadrilateral can stand in for the surface. Patches flagged
 * PATCH_MAPPED are cut to a fixed level instead, and their corners are then moved by the
 * displacement map. IntersectPatchObject walks this tree nearest half first, while the Intersect
 * methods of patches and pieces only record box spans. A hit stores its half and weights, from
 * which parameters and normals are worked out later.
 */
#include "render/patch_object.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "foundation/util/memory_pool.h"
#include "imaging/image.h"
#include "model/patch/decal.h"
#include "model/patch/patch.h"
#include "model/patch/split_cubic.h"
#include "render/render_scene.h"

namespace {

// A cubic side with end tangents s and e has its inner Bezier points a third of s after its start
// and a third of e before its end.
constexpr float kThird = 0.33333334f;
// Largest distance of a side's inner Bezier points from its chord at which the side still counts
// as straight.
constexpr float kFlatEnough = 0.1f;

// The tessellation is made lazily by whichever thread's ray first reaches a piece: one
// thread at a time refines, and publishes the finished children with a release store, so a
// thread that reads the child link (with an acquire load) sees the children whole.
std::mutex g_tessellation;

RenderObject* PublishedChild(const RenderObject* o) {
    return __atomic_load_n(&o->firstChild, __ATOMIC_ACQUIRE);
}
void Publish(RenderObject* o, RenderObject* child) {
    __atomic_store_n(&o->firstChild, child, __ATOMIC_RELEASE);
}

// Null when the pool is exhausted. The callers pass that up as a failed refinement and publish
// nothing, so a later ray can try again.
template <class T, class... Args>
T* NewInPoolC(Args&&... args) {
    void* p = PoolAllocC(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// The box must hold a start value already: either an inverted box, as in PieceBounds, or a first
// point.
void Grow(const Vec3& p, Vec3* lo, Vec3* hi) {
    for (int a = 0; a < 3; ++a) {
        if (p[a] < (*lo)[a]) (*lo)[a] = p[a];
        if (p[a] > (*hi)[a]) (*hi)[a] = p[a];
    }
}

// Side i as (from, to) corner indices: 0: C0->C1, 1: C1->C2, 2: C3->C2, 3: C0->C3.
constexpr int kFrom[4] = {0, 1, 3, 0};
// Sides 0 and 2 run along u, 1 and 3 along v, so opposite sides point the same way and their
// tangents can be blended.
constexpr int kTo[4] = {1, 2, 2, 3};

// Straightens the nearly straight sides of a boundary copy; returns devU and devV.
void FlattenSides(PatchBoundary* b, float* devU, float* devV) {
    float dev[4];
    for (int side : {3, 1, 0, 2}) {
        const Vec3& from = b->p[kFrom[side]];
        const Vec3& to = b->p[kTo[side]];
        dev[side] = EdgeDeviation(from, b->s[side], b->e[side], to);
        // A side that deviates by 0.05 is made straight here, and one by 0.2 is kept as it is, to
        // be cut further. The deviations handed back are those from before the straightening: devV
        // is the larger one of sides 1 and 3, devU of sides 0 and 2.
        if (dev[side] > 0.01f && dev[side] <= kFlatEnough) StraightenEdge(from, &b->s[side], &b->e[side], to);
    }
    *devV = dev[3] > dev[1] ? dev[3] : dev[1];
    *devU = dev[0] > dev[2] ? dev[0] : dev[2];
}

// Two pieces with boundaries cut from w; null when pool C is exhausted (nothing kept).
// With a displaced patch the halves are sub-pieces of the given level, their boxes grown.
PatchPiece* NewHalves(const PatchBoundary& w, bool cutU, Patch* displaced = nullptr, std::int16_t level = 0,
                      float depth = 0) {
    PatchBoundary* ba = NewInPoolC<PatchBoundary>();
    PatchBoundary* bb = ba ? NewInPoolC<PatchBoundary>() : nullptr;
    PatchPiece* a = nullptr;
    PatchPiece* b = nullptr;
    if (displaced) {
        a = bb ? NewInPoolC<PatchSubPiece>(ba, level, displaced, depth) : nullptr;
        b = a ? NewInPoolC<PatchSubPiece>(bb, level, displaced, depth) : nullptr;
    } else {
        a = bb ? NewInPoolC<PatchPiece>(ba) : nullptr;
        b = a ? NewInPoolC<PatchPiece>(bb) : nullptr;
    }
    // Each allocation is tried only if the one before it succeeded, so a null b covers a failure
    // of any of the four.
    if (!b) {
        PoolFreeC(a);
        PoolFreeC(bb);
        PoolFreeC(ba);
        return nullptr;
    }
    if (cutU)
        SplitBoundaryInU(w, ba, bb);
    else
        SplitBoundaryInV(w, ba, bb);
    PieceBounds(*ba, &a->boundsMin, &a->boundsMax);
    PieceBounds(*bb, &b->boundsMin, &b->boundsMax);
    // The boxes are grown by the farthest the map can move a corner, because the real displacement
    // is read only at the last level. Without a map the amount is 0.
    if (displaced) {
        const DecalPatchItem* map = DisplacementMapOf(displaced);
        float amount = map && map->owner ? map->owner->parameter : 0;
        bool reversed = (displaced->flags & PATCH_REVERSED) != 0;
        ExtendBoundsForDisplacement(&a->boundsMin, &a->boundsMax, *ba, amount, depth, reversed);
        ExtendBoundsForDisplacement(&b->boundsMin, &b->boundsMax, *bb, amount, depth, reversed);
    }
    // The caller gets the lower half and reaches the upper one through the sibling link;
    // IntersectPatchObject counts on finding the halves as such a pair.
    a->nextSibling = b;
    return a;
}

// Cubic from p0 at s = 0 to p1 at s = 1, with slopes t0 and t1 there. Both tangents point forward
// along the curve, so t1 leads out of it at p1. With p0 = 0, p1 = 1 and both slopes 1, a and b
// vanish and the result is s itself.
Vec3 Hermite(const Vec3& p0, const Vec3& p1, const Vec3& t0, const Vec3& t1, float s, Vec3* derivative) {
    Vec3 a = (p0 - p1) * 2.0f + t0 + t1;
    Vec3 b = (p1 - p0) * 3.0f - t0 * 2.0f - t1;
    if (derivative) *derivative = a * (3 * s * s) + b * (2 * s) + t0;
    return a * (s * s * s) + b * (s * s) + t0 * s + p0;
}

}  // namespace

// Measures how far the two inner Bezier points lie from the chord's line. The curve stays within
// the hull of its Bezier points, so it strays no farther than that. For the chord (3, 0, 0) and
// the start tangent (3, 0.6, 0), a third of the tangent is (1, 0.2, 0), which gives 0.2 and is too
// much for kFlatEnough.
float EdgeDeviation(const Vec3& from, const Vec3& start, const Vec3& end, const Vec3& to) {
    Vec3 chord = to - from;
    float len = std::sqrt(static_cast<float>(DotProduct(chord, chord)));
    // So short a chord gives no usable direction; the side counts as straight, which also ends its
    // subdivision.
    if (len < 0.01f) return 0;
    Vec3 dirn = chord * (1.0f / len);
    float best = 0;
    for (const Vec3& t : {start * kThird, end * kThird}) {
        float along = static_cast<float>(DotProduct(t, dirn));
        float sq = static_cast<float>(DotProduct(t, t)) - along * along;
        // Rounding can leave the squared distance slightly below zero, and the square root would
        // then be NaN.
        float d = sq > 0 ? std::sqrt(sq) : 0.0f;
        if (d > best) best = d;
    }
    return best;
}

// Turns both tangents into the chord's direction but keeps their lengths, and with them the speed
// at which the parameter runs at the ends. A side whose ends coincide gets zero tangents.
void StraightenEdge(const Vec3& from, Vec3* start, Vec3* end, const Vec3& to) {
    Vec3 dirn = to - from;
    if (dirn.Normalize() == 0) {
        *start = Vec3();
        *end = Vec3();
        return;
    }
    *start = dirn * std::sqrt(static_cast<float>(DotProduct(*start, *start)));
    *end = dirn * std::sqrt(static_cast<float>(DotProduct(*end, *end)));
}

// The box encloses the Bezier points and not samples of the surface, so a curved piece cannot
// bulge out between samples. It starts inverted, so the first point sets both limits.
void PieceBounds(const PatchBoundary& b, Vec3* min, Vec3* max) {
    *min = Vec3(kFarDistance, kFarDistance, kFarDistance);
    *max = Vec3(-kFarDistance, -kFarDistance, -kFarDistance);
    bool three = b.IsThreeSided();
    for (int side = 0; side < 4; ++side) {
        const Vec3& from = b.p[kFrom[side]];
        const Vec3& to = b.p[kTo[side]];
        Grow(from, min, max);
        Grow(to, min, max);
        if (side == 3 && three) continue;  // the collapsed side adds C0 only
        Grow(from + b.s[side] * kThird, min, max);
        Grow(to - b.e[side] * kThird, min, max);
    }
    if (three) return;
    // The surface between the sides reaches beyond them where they all rise alike (a dome
    // rises in its middle higher than along any side): the four inner points of its
    // Bezier net, the sides' points moved by a third of the cross tangents blended across.
    for (int k = 1; k <= 2; ++k) {
        // The cross tangents change linearly along u, and a linear function written as a cubic has
        // its inner control values at one third and two thirds. So k = 1 takes f = 1/3 and k = 2
        // takes f = 2/3.
        const float f = k * kThird;
        const Vec3 low = k == 1 ? b.p[0] + b.s[0] * kThird : b.p[1] - b.e[0] * kThird;
        const Vec3 high = k == 1 ? b.p[3] + b.s[2] * kThird : b.p[2] - b.e[2] * kThird;
        const Vec3 across0 = b.s[3] + (b.s[1] - b.s[3]) * f;
        const Vec3 across1 = b.e[3] + (b.e[1] - b.e[3]) * f;
        Grow(low + across0 * kThird, min, max);
        Grow(high - across1 * kThird, min, max);
    }
}

void PatchBounds(const Patch* patch, Vec3* min, Vec3* max) {
    PieceBounds(PatchBoundaryOf(*patch), min, max);
}

// Cuts at the middle of v: a becomes the half at side 0 and b the half at side 2. Sides 3 and 1
// run along v and are split as curves, while sides 0 and 2 pass whole to one half each.
void SplitBoundaryInV(const PatchBoundary& w, PatchBoundary* a, PatchBoundary* b) {
    SplitCubicSegment(w.p[0], w.s[3], w.e[3], w.p[3], a->p[0], a->s[3], a->e[3], a->p[3], b->p[0], b->s[3],
                      b->e[3], b->p[3]);
    SplitCubicSegment(w.p[1], w.s[1], w.e[1], w.p[2], a->p[1], a->s[1], a->e[1], a->p[2], b->p[1], b->s[1],
                      b->e[1], b->p[2]);
    a->s[0] = w.s[0];
    a->e[0] = w.e[0];
    b->s[2] = w.s[2];
    b->e[2] = w.e[2];
    // The new side between the halves takes the mean of the tangents of sides 0 and 2. Both halves
    // get the same values, so that they meet without a gap.
    a->s[2] = b->s[0] = (w.s[2] - w.s[0]) * 0.5f + w.s[0];
    a->e[2] = b->e[0] = (w.e[2] - w.e[0]) * 0.5f + w.e[0];
    // The ranges refer to the whole patch, not to the piece: a half of v from 0.5 to 1 is cut at
    // 0.75. Leaves need this to find their place on the patch.
    float vmid = w.vStart + (w.vEnd - w.vStart) * 0.5f;
    a->uStart = b->uStart = w.uStart;
    a->uEnd = b->uEnd = w.uEnd;
    a->vStart = w.vStart;
    a->vEnd = b->vStart = vmid;
    b->vEnd = w.vEnd;
}

// The counterpart of SplitBoundaryInV at the middle of u: sides 0 and 2 are split, a keeps side 3
// and b keeps side 1. On a three-sided patch side 3 is the collapsed one, so a is the half that
// holds the collapsed corner.
void SplitBoundaryInU(const PatchBoundary& w, PatchBoundary* a, PatchBoundary* b) {
    bool three = w.IsThreeSided();
    SplitCubicSegment(w.p[0], w.s[0], w.e[0], w.p[1], a->p[0], a->s[0], a->e[0], a->p[1], b->p[0], b->s[0],
                      b->e[0], b->p[1]);
    SplitCubicSegment(w.p[3], w.s[2], w.e[2], w.p[2], a->p[3], a->s[2], a->e[2], a->p[2], b->p[3], b->s[2],
                      b->e[2], b->p[2]);
    a->s[3] = w.s[3];
    a->e[3] = w.e[3];
    b->s[1] = w.s[1];
    b->e[1] = w.e[1];
    a->s[1] = b->s[3] = (w.s[1] - w.s[3]) * 0.5f + w.s[3];
    a->e[1] = b->e[3] = (w.e[1] - w.e[3]) * 0.5f + w.e[3];
    // The factor 0.25 equals u squared at the cut, u = 0.5, the same fading that
    // CurrentPatchNormalAt applies to the cross tangents of a three-sided patch.
    if (three) {
        // The half at the collapsed corner keeps its fan of sides short.
        a->s[1] = a->s[1] * 0.25f;
        a->e[1] = a->e[1] * 0.25f;
        a->s[3] = a->s[3] * 0.25f;
        a->e[3] = a->e[3] * 0.25f;
        // The shared side was shortened in a after b had got its copy, so b is given the new
        // values to keep the halves joined.
        b->s[3] = a->s[1];
        b->e[3] = a->e[1];
    }
    float umid = w.uStart + (w.uEnd - w.uStart) * 0.5f;
    a->vStart = b->vStart = w.vStart;
    a->vEnd = b->vEnd = w.vEnd;
    a->uStart = w.uStart;
    a->uEnd = b->uStart = umid;
    b->uEnd = w.uEnd;
}

// The corners go round the quadrilateral: (umin, vmin), (umax, vmin), (umax, vmax), (umin, vmax).
// HalfCorners and CornerNormals rely on that order.
PatchTriangle* NewPatchTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float umin,
                                float umax, float vmin, float vmax) {
    PatchTriangle* t = NewInPoolC<PatchTriangle>();
    if (!t) return nullptr;
    t->p[0] = p0;
    t->p[1] = p1;
    t->p[2] = p2;
    t->p[3] = p3;
    t->umin = umin;
    t->umax = umax;
    t->vmin = vmin;
    t->vmax = vmax;
    t->boundsMin = t->boundsMax = p0;
    for (int i = 1; i < 4; ++i) Grow(t->p[i], &t->boundsMin, &t->boundsMax);
    return t;
}

// Returns 1 once the object has children and 0 if the pool was full. Only the call that makes the
// children uses depth; later calls return at once, whatever depth they pass.
int TessellatePatch(PatchObject* object, float depth) {
    if (PublishedChild(object)) return 1;
    std::lock_guard<std::mutex> lock(g_tessellation);
    if (object->firstChild) return 1;  // another thread made it meanwhile
    // The sides are straightened in a copy: rendering never edits the model's tangents.
    PatchBoundary b = PatchBoundaryOf(*object->patch);
    float devU, devV;
    FlattenSides(&b, &devU, &devV);
    RenderObject* made;
    // A mapped patch is cut even when its sides are straight, because the displacement can bend a
    // flat patch. This first cut is in v and gives level 0.
    if (object->patch->flags & PATCH_MAPPED) {
        made = NewHalves(b, false, object->patch, 0, depth);
    } else if (devV <= kFlatEnough && devU <= kFlatEnough) {
        made = NewPatchTriangle(b.p[0], b.p[1], b.p[2], b.p[3], 0, 1, 0, 1);
    } else {
        // Cuts across the direction that bends more. A three-sided boundary is cut in u whatever
        // its deviations, which separates the collapsed corner from the rest.
        bool cutU = devU > devV || b.IsThreeSided();
        made = NewHalves(b, cutU);
    }
    if (!made) return 0;
    Publish(object, made);
    return 1;
}

namespace {

// Refines a piece unless it is refined already (on this thread or another); 0 when pool C
// is exhausted.
int RefinePiece(PatchPiece* piece) {
    if (PublishedChild(piece)) return 1;
    // Refine runs with this lock held. It must not call RefinePiece, TessellatePatch or GetNormal,
    // since a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(g_tessellation);
    return piece->firstChild ? 1 : piece->Refine();
}

}  // namespace

int PatchPiece::Refine() {
    float devU, devV;
    // The boundary belongs to this piece alone, so it is straightened in place and not in a copy
    // as in TessellatePatch.
    FlattenSides(boundary, &devU, &devV);
    const PatchBoundary& b = *boundary;
    RenderObject* made;
    if (devV > kFlatEnough || devU > kFlatEnough) {
        made = NewHalves(b, devV < devU || b.IsThreeSided());
    } else {
        made = NewPatchTriangle(b.p[0], b.p[1], b.p[2], b.p[3], b.uStart, b.uEnd, b.vStart, b.vEnd);
    }
    // On failure the boundary is still there, so the piece can be refined by a later call.
    if (!made) return 0;
    // The children hold their own copies by now. After this b refers to freed memory and must not
    // be read.
    PoolFreeC(boundary);
    boundary = nullptr;
    Publish(this, made);
    return 1;
}

void PatchObject::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    for (RenderObject* o = this; o; o = o->nextSibling) {
        auto* po = static_cast<PatchObject*>(o);
        float t0, t1;
        if (!RayHitsBox(&origin, &dir, &po->boundsMin, &po->boundsMax, &t0, &t1)) continue;
        SetRayTag(ctx, po->patch);
        // Displacement depth for a patch that is not traced as part of a segment.
        float depth = 30.0f;
        if (SceneSegment* seg = ctx->currentObject && ctx->currentObject->GetKind() == kKindSegment
                                    ? static_cast<SceneSegment*>(ctx->currentObject)
                                    : nullptr)
            depth = seg->displacementDepth;
        if (!TessellatePatch(po, depth)) return;  // pool C is full: try on the next ray
        // Only the stretch of the ray inside the box is recorded here; the children just made are
        // not tested in this call.
        AddHitSpan(ctx, po, t0, t1);
    }
}

// The scale serves as the displacement depth of the box.
void PatchObject::UpdateForFrame(float scale) {
    PatchObjectBounds(this, scale);
}

// The depth should be no smaller than the one TessellatePatch gets. Otherwise displaced pieces
// could reach out of this box, and rays that miss the box would never test them.
void PatchObjectBounds(PatchObject* object, float depth) {
    PatchBounds(object->patch, &object->boundsMin, &object->boundsMax);
    if (!(object->patch->flags & PATCH_MAPPED)) return;
    const DecalPatchItem* map = DisplacementMapOf(object->patch);
    if (!map || !map->owner) return;
    ExtendBoundsForDisplacement(&object->boundsMin, &object->boundsMax, PatchBoundaryOf(*object->patch),
                                map->owner->parameter, depth, (object->patch->flags & PATCH_REVERSED) != 0);
}

const DecalPatchItem* DisplacementMapOf(const Patch* patch) {
    for (const DecalPatchItem* item = patch->mapItems; item; item = item->next)
        if (item->owner && (item->owner->kind == 3 || item->owner->kind == 19)) return item;
    return nullptr;
}

int DecalPictureAt(const DecalPatchItem* item, float u, float v, float* x, float* y) {
    if (!item) return 0;
    // The picture coordinates of the corners and sides form a patch of their own, evaluated
    // with the same scheme as the positions.
    PatchBoundary pic{};
    // The 36 numbers are three groups of four vectors: corners from 0, start tangents from 12, end
    // tangents from 24. The y of corner 2 is at index 7, and the x of side 2's start tangent at
    // 18.
    for (int i = 0; i < 4; ++i) {
        pic.p[i] = Vec3(item->vectors[3 * i], item->vectors[3 * i + 1], item->vectors[3 * i + 2]);
        pic.s[i] =
            Vec3(item->vectors[12 + 3 * i], item->vectors[12 + 3 * i + 1], item->vectors[12 + 3 * i + 2]);
        pic.e[i] =
            Vec3(item->vectors[24 + 3 * i], item->vectors[24 + 3 * i + 1], item->vectors[24 + 3 * i + 2]);
    }
    Vec3 pb = Hermite(pic.p[0], pic.p[1], pic.s[0], pic.e[0], u, nullptr);
    Vec3 pt = Hermite(pic.p[3], pic.p[2], pic.s[2], pic.e[2], u, nullptr);
    Vec3 vb = pic.s[3] + (pic.s[1] - pic.s[3]) * u;
    Vec3 vt = pic.e[3] + (pic.e[1] - pic.e[3]) * u;
    Vec3 at = Hermite(pb, pt, vb, vt, v, nullptr);
    // Infinite or NaN coordinates are refused, and *x and *y are then left unset.
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) return 0;
    *x = at.x;
    *y = at.y;
    return 1;
}

int DisplacementAt(const DecalPatchItem* item, float u, float v, float* value) {
    if (!item || !item->owner || !item->owner->image) return 0;
    float fx, fy;
    if (!DecalPictureAt(item, u, v, &fx, &fy)) return 0;
    const Image& img = *item->owner->image;
    // Tested before the conversion, because casting a float beyond the range of int is undefined.
    // Written as a negated test, it turns NaN away as well.
    if (!(fx > -1e9f && fx < 1e9f && fy > -1e9f && fy < 1e9f)) return 0;
    int x = static_cast<int>(fx), y = static_cast<int>(fy);
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || img.rows.empty()) return 0;
    // The value is the mean of the pixel's three low bytes, scaled to 0..1. Bytes of 255, 128 and
    // 0 give 383 / 765, about 0.5.
    std::uint32_t px = GetImagePixel(img, x, y);
    *value = ((px & 0xFF) + ((px >> 8) & 0xFF) + ((px >> 16) & 0xFF)) / (3 * 255.0f);
    return 1;
}

void ExtendBoundsForDisplacement(Vec3* min, Vec3* max, const PatchBoundary& b, float amount, float depth,
                                 bool reversed) {
    bool three = b.IsThreeSided();
    // Corner normals as the v tangent crossed with the u tangent, the same order as in
    // CurrentPatchNormalAt. On a three-sided patch side 3 has no direction at corner 0, so side 2,
    // which starts at the same point, takes its place.
    Vec3 n[4] = {three ? CrossProduct(b.s[2], b.s[0]) : CrossProduct(b.s[3], b.s[0]),
                 CrossProduct(b.s[1], b.e[0]), CrossProduct(b.e[1], b.e[2]), CrossProduct(b.e[3], b.s[2])};
    // The displacement that PatchSubPiece::Refine applies for a map value of 1, the largest
    // DisplacementAt returns.
    float reach = depth * amount * 255.0f;
    PatchBoundary moved = b;
    for (int i = 0; i < 4; ++i) {
        n[i].Normalize();
        if (reversed) n[i] = VectorNegate(n[i]);
        moved.p[i] = b.p[i] + n[i] * reach;
    }
    // Corners 0 and 3 are one point on a three-sided patch and have to stay so after the move.
    if (three) moved.p[3] = moved.p[0];
    Vec3 lo, hi;
    PieceBounds(moved, &lo, &hi);
    // The box only grows. The undisplaced surface stays inside it, as it must where the map is
    // black and corners do not move.
    for (int a = 0; a < 3; ++a) {
        if (lo[a] < (*min)[a]) (*min)[a] = lo[a];
        if (hi[a] > (*max)[a]) (*max)[a] = hi[a];
    }
}

int PatchSubPiece::Refine() {
    float devU, devV;
    // Called for its straightening alone: the level, not the deviation, decides here when to stop.
    FlattenSides(boundary, &devU, &devV);
    const PatchBoundary& b = *boundary;
    const DecalPatchItem* map = DisplacementMapOf(patch);
    float amount = map && map->owner ? map->owner->parameter : 0;
    std::int16_t next = static_cast<std::int16_t>(level + 1);
    RenderObject* made;
    // The first cut made level 0, so a patch gets kDisplacementLevels cuts in all. Four levels,
    // for instance, would give 16 quadrilaterals, 4 by 4.
    if (next >= kDisplacementLevels) {
        Vec3 c[4] = {b.p[0], b.p[1], b.p[2], b.p[3]};
        const float uv[4][2] = {
            {b.uStart, b.vStart}, {b.uEnd, b.vStart}, {b.uEnd, b.vEnd}, {b.uStart, b.vEnd}};
        for (int i = 0; i < 4 && map; ++i) {
            float value;
            if (!DisplacementAt(map, uv[i][0], uv[i][1], &value)) continue;  // the corner stays
            Vec3 n;
            // The normal comes from the patch itself and not from this piece's straightened
            // boundary, so pieces that share a corner move it alike.
            PatchNormalAt(patch, &n, uv[i][0], uv[i][1]);
            // With amount 0.01, depth 30 and value 0.5 the corner moves by 38.25 along the unit
            // normal.
            c[i] += n * (amount * depth * value * 255.0f);
        }
        made = NewPatchTriangle(c[0], c[1], c[2], c[3], b.uStart, b.uEnd, b.vStart, b.vEnd);
    } else {
        // Odd levels cut in u and even ones in v, continuing from the cut in v that made level 0.
        made = NewHalves(b, next % 2 != 0, patch, next, depth);
    }
    if (!made) return 0;
    PoolFreeC(boundary);
    boundary = nullptr;
    Publish(this, made);
    return 1;
}

void PatchPiece::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    for (RenderObject* o = this; o; o = o->nextSibling) {
        auto* piece = static_cast<PatchPiece*>(o);
        float t0, t1;
        if (!RayHitsBox(&origin, &dir, &piece->boundsMin, &piece->boundsMax, &t0, &t1)) continue;
        // Pieces whose box the ray misses are never refined, which keeps the tree small where no
        // ray goes.
        if (!RefinePiece(piece)) return;
        AddHitSpan(ctx, piece, t0, t1);
    }
}

void PatchTriangle::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    // Tests the quadrilateral as two triangles on either side of the diagonal from corner 1 to
    // corner 3: half 0 starts from corner 2, half 1 from corner 0. The first half that is hit ends
    // the search, so a quadrilateral gives at most one hit.
    for (int half = 0; half < 2; ++half) {
        const Vec3& base = half == 0 ? p[2] : p[0];
        Vec3 e1 = half == 0 ? p[3] - p[2] : p[1] - p[0];
        Vec3 e2 = half == 0 ? p[1] - p[2] : p[3] - p[0];
        Vec3 pv = CrossProduct(dir, e2);
        double det = DotProduct(e1, pv);
        if (det == 0) continue;  // the ray runs in the triangle's plane
        Vec3 tv = origin - base;
        double a = DotProduct(tv, pv) / det;
        if (a < 0 || a > 1) continue;
        Vec3 qv = CrossProduct(tv, e1);
        double b = DotProduct(dir, qv) / det;
        // The slight excess over 1 lets the halves overlap at the diagonal, so that rounding does
        // not let a ray slip through between them.
        if (b < 0 || b > 1 || a + b > 1.001) continue;
        RayHit hit;
        hit.distance = static_cast<float>(DotProduct(e2, qv) / det);
        hit.point = origin + dir * hit.distance;
        hit.primitive = this;
        // These are the weights of the second and third corner of the half, and the byte names the
        // half. PatchParametersAtHit and GetNormal need all three to find the place again.
        hit.u = static_cast<float>(a);
        hit.v = static_cast<float>(b);
        hit.byte = static_cast<std::uint8_t>(half);
        AddHitRecord(ctx, hit);
        return;
    }
}

// The result is not of unit length, and CornerNormals uses the lengths. It is zero where either
// direction vanishes.
Vec3 CurrentPatchNormalAt(const PatchBoundary& b, bool threeSided, bool reversed, float u, float v) {
    Vec3 db, dt;
    Vec3 pb = Hermite(b.p[0], b.p[1], b.s[0], b.e[0], u, &db);
    Vec3 pt = Hermite(b.p[3], b.p[2], b.s[2], b.e[2], u, &dt);
    Vec3 vb = b.s[3] + (b.s[1] - b.s[3]) * u;
    Vec3 vt = b.e[3] + (b.e[1] - b.e[3]) * u;
    if (threeSided) {
        // The cross tangents fade towards the collapsed side: a quarter is left at u = 0.5 and
        // nothing at u = 0.
        vb = vb * (u * u);
        vt = vt * (u * u);
    }
    Vec3 dv;
    Hermite(pb, pt, vb, vt, v, &dv);
    // A blend of the slopes of sides 0 and 2, exact on those two sides. Between them it leaves out
    // the change of the cross tangents along u.
    Vec3 du = db + (dt - db) * v;
    Vec3 n = CrossProduct(dv, du);
    return reversed ? VectorNegate(n) : n;
}

void PatchNormalAt(const Patch* patch, Vec3* normal, float u, float v) {
    PatchBoundary b = PatchBoundaryOf(*patch);
    *normal = CurrentPatchNormalAt(b, b.IsThreeSided(), (patch->flags & PATCH_REVERSED) != 0, u, v);
    normal->Normalize();
}

namespace {

// Surface parameters of the triangle's three corners for the half a hit lies in.
void HalfCorners(const PatchTriangle& t, int half, float uv[3][2]) {
    // The corners are listed in the order of Intersect: the base, the end of e1, the end of e2.
    // The hit's weights fit no other order.
    if (half == 0) {
        float h[3][2] = {{t.umax, t.vmax}, {t.umin, t.vmax}, {t.umax, t.vmin}};
        std::copy(&h[0][0], &h[0][0] + 6, &uv[0][0]);
    } else {
        float h[3][2] = {{t.umin, t.vmin}, {t.umax, t.vmin}, {t.umin, t.vmax}};
        std::copy(&h[0][0], &h[0][0] + 6, &uv[0][0]);
    }
}

}  // namespace

int PatchParametersAtHit(const RayHit& hit, float* u, float* v) {
    if (!hit.primitive || !hit.primitive->IsPatchSurface()) return 0;
    const auto* t = static_cast<const PatchTriangle*>(hit.primitive);
    float uv[3][2];
    HalfCorners(*t, hit.byte, uv);
    // For half 0 of a quadrilateral covering 0..1, hit weights of 0.25 and 0.5 leave 0.25 for the
    // base corner (1, 1), which gives u = 0.75 and v = 0.5.
    float w = 1 - hit.u - hit.v;
    *u = uv[0][0] * w + uv[1][0] * hit.u + uv[2][0] * hit.v;
    *v = uv[0][1] * w + uv[1][1] * hit.u + uv[2][1] * hit.v;
    return 1;
}

// Must run with g_tessellation held, since it writes the normals that other threads read.
void PatchTriangle::CornerNormals(const Patch* patch) {
    PatchBoundary b = PatchBoundaryOf(*patch);
    bool three = b.IsThreeSided();
    bool reversed = (patch->flags & PATCH_REVERSED) != 0;
    const float uv[4][2] = {{umin, vmin}, {umax, vmin}, {umax, vmax}, {umin, vmax}};
    for (int i = 0; i < 4; ++i) cornerNormal_[i] = CurrentPatchNormalAt(b, three, reversed, uv[i][0], uv[i][1]);
    // The collapsed corner of a three-sided patch takes the normal of its end tangents.
    collapsedNormal_ = CrossProduct(b.e[1], b.e[2]);
    if (reversed) collapsedNormal_ = VectorNegate(collapsedNormal_);
    // Tangents of length 0 (flat boxes drawn in the Sculpture window have them) leave
    // the smooth normal 0 all round the patch's edge: such a corner takes the
    // quadrilateral's own facing, scaled like the corners that have a normal, so the
    // surface is still lit and not black.
    if (cornerNormal_[3] == Vec3()) cornerNormal_[3] = collapsedNormal_;
    // The cross product of the diagonals points the same way as the v direction crossed with the u
    // direction, so it agrees in sense with the smooth normals.
    Vec3 facing = CrossProduct(p[3] - p[1], p[2] - p[0]);
    if (reversed) facing = VectorNegate(facing);
    float length = 0;
    int counted = 0;
    for (const Vec3& n : cornerNormal_) {
        Vec3 unit = n;
        // Only corners that have a normal count towards the mean: lengths 2, 4, 0 and 0 give the
        // facing length 3. Length matters because GetNormal blends the corners before it
        // normalizes.
        if (const float l = unit.Normalize(); l > 0) length += l, ++counted;
    }
    if (const float l = facing.Normalize(); l > 0) facing = facing * (counted ? length / counted : 1.0f);
    for (Vec3& n : cornerNormal_)
        if (n == Vec3()) n = facing;
    // Stored last, with release order: a thread that sees the patch here also sees the finished
    // normals.
    __atomic_store_n(&normalsOf_, patch, __ATOMIC_RELEASE);
}

void PatchTriangle::GetNormal(const RayHit& hit, Vec3* normal) {
    const Patch* patch = static_cast<const Patch*>(hit.tag);
    // Without a patch as the tag *normal is left as it was.
    if (!patch) return;
    if (__atomic_load_n(&normalsOf_, __ATOMIC_ACQUIRE) != patch) {
        // Worked out once, by the first thread to need them.
        std::lock_guard<std::mutex> lock(g_tessellation);
        // Asked again under the lock, as another thread may have filled the normals in meanwhile.
        // Normals kept for a different patch are worked out anew.
        if (normalsOf_ != patch) CornerNormals(patch);
    }
    // Half 0 blends corners 2, 3, 1; half 1 corners 0, 1, 3.
    Vec3 n[3];
    if (hit.byte == 0) {
        n[0] = cornerNormal_[2];
        n[1] = cornerNormal_[3];
        n[2] = cornerNormal_[1];
    } else {
        n[0] = cornerNormal_[0];
        n[1] = cornerNormal_[1];
        n[2] = cornerNormal_[3];
    }
    Vec3 blended = n[0] * (1 - hit.u - hit.v) + n[1] * hit.u + n[2] * hit.v;
    blended.Normalize();
    *normal = blended;
}

// Walks the tree with a stack of its own in place of recursion, taking the nearer half first so
// that farther ones can often be dropped.
void IntersectPatchObject(PatchObject* object, float depth, const RaySlabs& ray, const Vec3& origin,
                          const Vec3& dir, float limit, RayContext* ctx) {
    if (!TessellatePatch(object, depth)) return;  // pool C is full: try on the next ray
    // Lists still to intersect: a quadrilateral, or a pair of halves. A tessellation halves
    // its boxes until they are flat, so its depth stays far below the stack's; a deeper one
    // (only from coordinates near the float range) loses its farthest halves.
    constexpr int kStack = 128;
    struct Pending {
        RenderObject* piece;
        float enter;
    } stack[kStack];
    int sp = 0;
    // A plain read is enough: TessellatePatch has just seen the link with an acquire load or under
    // the lock. The same holds for the children of halves that RefinePiece has passed.
    RenderObject* list = object->firstChild;
    RenderObject* parent = object;  // whose box the list lies in
    for (;;) {
        if (list->IsPatchSurface()) {
            // The hit's box is the one of the leaf's parent, the last box the ray was tested
            // against.
            ctx->current.boxMin = &parent->boundsMin;
            ctx->current.boxMax = &parent->boundsMax;
            static_cast<PatchTriangle*>(list)->PatchTriangle::Intersect(origin, dir, ctx);
            // An opaque blocker ends the whole walk, the halves on the stack included.
            if (ctx->opaqueBlocker) return;
        } else {
            PatchPiece* half[2] = {static_cast<PatchPiece*>(list), static_cast<PatchPiece*>(list->nextSibling)};
            float enter[2];
            bool worth[2];
            for (int k = 0; k < 2; ++k) {
                float leave;
                // A half is worth a visit if the ray's stretch in its box reaches nearLimit and
                // starts no later than the nearest hit and the limit. Only then is it refined; if
                // the pool is full it is left out for this ray.
                worth[k] = half[k] && ray.SameAsRayHitsBox(half[k]->boundsMin, half[k]->boundsMax, &enter[k], &leave) &&
                           leave >= ctx->nearLimit && enter[k] <= ctx->nearest && enter[k] <= limit;
                if (worth[k] && !RefinePiece(half[k])) worth[k] = false;
            }
            if (worth[0] && worth[1]) {
                // With entries at 4 and 7 the half at 4 is walked first and the other waits on the
                // stack. If nearest is 5 by the time it is popped, it is dropped untested.
                int nearer = enter[1] < enter[0] ? 1 : 0;
                if (sp < kStack) stack[sp++] = {half[1 - nearer], enter[1 - nearer]};
                parent = half[nearer];
                list = parent->firstChild;
                continue;
            }
            if (worth[0] || worth[1]) {
                parent = half[worth[0] ? 0 : 1];
                list = parent->firstChild;
                continue;
            }
        }
        for (;;) {
            if (sp == 0) return;
            // The reference stays valid after the pop, since the slot is overwritten only by a
            // later push.
            const Pending& p = stack[--sp];
            if (p.enter <= ctx->nearest) {
                parent = p.piece;
                list = parent->firstChild;
                break;
            }
        }
    }
}
