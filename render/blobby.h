// Blobby objects: particles (blobs) rendered together as one metaball surface. Each blob
// spreads the field (1 - d^2/r^2)^2 inside its radius; the surface lies where the sum
// equals the object's threshold. Blob boxes (1.5 radii) collect candidates; the object
// is then intersected exactly by marching along the ray through the blobs' intervals.
#pragma once

#include "materials/attribute.h"
#include "materials/blobby_parameters.h"
#include "render/render_object.h"

class BlobbyObject;

class BlobPiece : public RenderObject {
public:
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void GetNormal(const RayHit& hit, Vec3* normal) override;
    std::uint16_t GetKind() const override { return kKindBlobPiece; }
    void UpdateForFrame(float) override { UnionOfChildren(); }

    BlobPiece* nextBlob = nullptr;
    Vec3 centre;
    Vec3 velocity;
    float birthSize = 0;
    float radius = 0, radiusSquared = 0;
    float life = 1;
    BlobbyObject* owner = nullptr;
};

// A set of blobs with its metaball threshold and surface values; owns its blobs.
class BlobbyObject : public RenderObject {
public:
    BlobbyObject() = default;
    ~BlobbyObject() override { ClearBlobs(); }
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void UpdateForFrame(float) override {}

    // A new blob at centre with radius (pool D), appended; null when the pool is exhausted.
    BlobPiece* AddBlob(const Vec3& centre, float radius);
    void ClearBlobs();
    // Takes the values a Blobby material node hands over (threshold and motion settings).
    void SetParameters(const BlobbyParameters& p);

    BlobPiece* firstBlob = nullptr;
    int liveCount = 0;
    float threshold = 0.25f;
    BlobbyParameters parameters;
    SurfaceAttrValues material;  // surface values of the blobby surface
};

// Sets every blob's box (1.5 radii around its centre) and returns their union, starting
// from the empty box min 1e8, max -1e8.
void BlobbyBounds(BlobbyObject* object, Vec3* min, Vec3* max);

// Field sum minus the threshold at p over the exit records at or beyond tFrom of the
// query's hit list that belong to the same object as self.
float BlobField(RayContext* ctx, const BlobPiece* self, const Vec3& p, float tFrom);

// Exact intersection of the blobby object of the first blob record (called by the scene
// query): 1 with *hit filled, 0 when the marches find no surface.
int IntersectBlobby(RayContext* ctx, const Vec3& origin, const Vec3& dir, RayHit* hit);
