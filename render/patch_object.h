// Patch render objects: each bicubic patch enters the scene as one PatchObject, which is
// tessellated lazily, on the first ray that reaches its box in a frame, into a tree of
// halves whose leaves are flat quadrilaterals (each intersected as two triangles).
// Tessellation lives in memory pool C and is dropped after every frame. Shading normals
// come from the smooth patch at the quadrilateral's corners, blended across the triangle.
#pragma once

#include "model/patch/patch_eval.h"
#include "render/render_object.h"

struct Patch;

class PatchObject : public RenderObject {
public:
    explicit PatchObject(Patch* p) : patch(p) {}
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void CollectInBox(RegionQuery& query) override;
    void UpdateForFrame(float scale) override;
    void ReleaseScratch() override { firstChild = nullptr; }
    void Free() override { DeleteRenderObject(this); }

    Patch* patch;
};

// A half of a patch or piece not yet flat enough (pool C).
class PatchPiece : public RenderObject {
public:
    explicit PatchPiece(PatchBoundary* b) : boundary(b) {}
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void UpdateForFrame(float) override { UnionOfChildren(); }
    // Splits once more, or makes the flat quadrilateral; 0 when pool C is exhausted.
    virtual int Refine();

    PatchBoundary* boundary;  // null once refined
};

// A half of a displacement-mapped patch: always cut to level 7, then its quadrilateral's
// corners move along the smooth normal by the map's value.
class PatchSubPiece : public PatchPiece {
public:
    PatchSubPiece(PatchBoundary* b, std::int16_t lvl, Patch* p, float d)
        : PatchPiece(b), level(lvl), patch(p), depth(d) {}
    int Refine() override;

    std::int16_t level;
    Patch* patch;
    float depth;  // displacement depth of the segment
};

// Depth of the displacement tree: a displaced patch ends in 2 x 2^6 quadrilaterals.
constexpr int kDisplacementLevels = 7;

// The first map bound to the patch that displaces it (kind 3 or 19), or null.
const struct DecalPatchItem* DisplacementMapOf(const Patch* patch);
// Picture coordinates of surface parameter (u, v) under a bound map: 1 with (x, y), 0 when
// they are not finite.
int DecalPictureAt(const DecalPatchItem* item, float u, float v, float* x, float* y);
// The map's value (0..1) at surface parameter (u, v): 1 with *value, 0 when the lookup fails.
int DisplacementAt(const DecalPatchItem* item, float u, float v, float* value);
// Grows a box by the reach of a displacement: the corners moved along their unit normals
// by depth x amount x 255, with the sides' Bezier points built on the moved corners.
void ExtendBoundsForDisplacement(Vec3* min, Vec3* max, const PatchBoundary& b, float amount, float depth,
                                 bool reversed);

// A flat quadrilateral P0..P3 at (umin, vmin), (umax, vmin), (umax, vmax), (umin, vmax).
// Half 0 is the triangle P2, P3, P1; half 1 is P0, P1, P3.
class PatchTriangle : public RenderObject {
public:
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void GetNormal(const RayHit& hit, Vec3* normal) override;
    int IsPatchSurface() const override { return 1; }

    float umin = 0, umax = 1, vmin = 0, vmax = 1;
    Vec3 p[4];

private:
    void CornerNormals(const Patch* patch);

    // The smooth patch's normals at the four corners (and at corner 3 as a collapsed corner),
    // evaluated once, at the first hit that needs them: the quadrilateral lives for one
    // frame, its patch does not change during it.
    const Patch* normalsOf_ = nullptr;
    Vec3 cornerNormal_[4];
    Vec3 collapsedNormal_;
};

// Intersects a patch object's tessellation (made here when missing) nearest half first, as
// the query's spans would: halves the ray's line meets beyond the context's nearest distance
// or the limit are neither refined nor entered; hits go to AddHitRecord. depth is the
// segment's displacement depth.
void IntersectPatchObject(PatchObject* object, float depth, const RaySlabs& ray, const Vec3& origin,
                          const Vec3& dir, float limit, RayContext* ctx);

// Box of the twelve boundary Bezier points (corners and two inner points per side).
void PatchBounds(const Patch* patch, Vec3* min, Vec3* max);
void PieceBounds(const PatchBoundary& b, Vec3* min, Vec3* max);

// Largest distance of a side's inner Bezier points from its chord (0 for a chord under 0.01).
float EdgeDeviation(const Vec3& from, const Vec3& start, const Vec3& end, const Vec3& to);
// Turns both tangents along the chord, keeping their lengths (zero when from equals to).
void StraightenEdge(const Vec3& from, Vec3* start, Vec3* end, const Vec3& to);

// Tessellates the object's patch one level; 0 when pool C is exhausted (nothing attached).
// depth is the segment's displacement depth.
int TessellatePatch(PatchObject* object, float depth = 30.0f);
// Box of a patch object for the frame: the patch's box, grown for its displacement map.
void PatchObjectBounds(PatchObject* object, float depth);
// A new quadrilateral in pool C, or null.
PatchTriangle* NewPatchTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float umin,
                                float umax, float vmin, float vmax);

// Surface parameters (u, v) of the patch at a hit of one of its quadrilaterals; 0 for a
// hit of anything else.
int PatchParametersAtHit(const RayHit& hit, float* u, float* v);

// The smooth surface's normal at (u, v): unnormalised (CurrentPatchNormalAt on a loaded
// boundary) and unit (PatchNormalAt).
Vec3 CurrentPatchNormalAt(const PatchBoundary& b, bool threeSided, bool reversed, float u, float v);
void PatchNormalAt(const Patch* patch, Vec3* normal, float u, float v);

// Halving of a patch boundary across v (sides 4 and 2 cut) and across u (sides 1 and 3 cut).
void SplitBoundaryInV(const PatchBoundary& w, PatchBoundary* a, PatchBoundary* b);
void SplitBoundaryInU(const PatchBoundary& w, PatchBoundary* a, PatchBoundary* b);
