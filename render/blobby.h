// Blobby objects: particles (blobs) rendered together as one metaball surface. Each blob
// spreads the field (1 - d^2/r^2)^2 inside its radius; the surface lies where the sum
// equals the object's threshold. Blob boxes (1.5 radii) collect candidates; the object
// is then intersected exactly by marching along the ray through the blobs' intervals.
#pragma once

#include <vector>

#include "materials/attribute.h"
#include "materials/blobby_parameters.h"
#include "materials/procedural_attributes.h"
#include "render/render_object.h"

struct Patch;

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
    Vec3 tail;        // streak start for drawing
    float speed = 0;  // |velocity| after the last move
    float birthTime = 0;
    float mass = 0;  // birth radius squared
    std::uint8_t collided = 0;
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
    // The same from the Blobby material node that owns this object, at its current frame.
    void SyncFromAttribute(const BlobbyAttribute& attribute);

    // One simulation step of the clock's current length: forces, collisions with other
    // blobs and with the render scene, ageing and death, emission from the emitter.
    void Step();

    BlobPiece* firstBlob = nullptr;
    int liveCount = 0;
    float threshold = 0.25f;
    SurfaceAttrValues material;  // surface values of the blobby surface
    // The blobs' own material (not owned), played from its frame 1 at each blob's birth;
    // null leaves the plain values above.
    Attribute* blobAttribute = nullptr;
    float frameRate = 30;  // scene frames per unit of the simulation clock

    // Simulation clock shared with the scene: the time and the length of the current step.
    struct Clock {
        float time = 0;
        float step = 1;
    };
    Clock* clock = nullptr;
    std::uint16_t flags = 0;  // kBlobbyCollidesWithObjects, kBlobbyCollidesWithBlobs, kBlobbyDiesOnImpact
    float speed = 0, drag = 0, bounce = 1;
    float accumulator = 0, rate = 0;
    float lifespan = 0;
    float endSize = 1, minSize = 1, maxSize = 1;
    float streak = 0;
    Vec3 acceleration;
    const std::vector<Patch*>* emitter = nullptr;  // patches blobs are emitted from
    BlobbyObject* nextObject = nullptr;            // next in the program's list of objects
    BlobbyAttribute* attribute = nullptr;          // the node it belongs to (null for a test's own)

private:
    int AgeBlob(BlobPiece* b);
    void MoveBlob(BlobPiece* b);
    // 1 when the blob survives its path through the scene this step, 0 when it died on impact.
    int BlobHitObjects(BlobPiece* b);
    // The link that ends the blob list, where new blobs are appended in constant time.
    BlobPiece** TailLink();

    BlobPiece* lastBlob_ = nullptr;  // last blob of the list (a hint: TailLink checks it)
};

// Bounces two touching blobs off each other along n (unit, from b toward a) about their
// common centre of mass, scaled by the owner's bounce.
void BlobCollide(BlobPiece* a, BlobPiece* b, const Vec3& n);

// Up to requested new blobs on the patches, spread in proportion to patch area, each at a
// random point with its velocity the unit surface normal there; null for no area.
BlobPiece* EmitBlobs(const std::vector<Patch*>& patches, int requested);

// Sets every blob's box (1.5 radii around its centre) and returns their union, starting
// from the empty box min 1e8, max -1e8.
void BlobbyBounds(BlobbyObject* object, Vec3* min, Vec3* max);

// Field sum minus the threshold at p over the exit records at or beyond tFrom of the
// query's hit list that belong to the same object as self.
float BlobField(RayContext* ctx, const BlobPiece* self, const Vec3& p, float tFrom);

// Exact intersection of the blobby object of the first blob record (called by the scene
// query): 1 with *hit filled, 0 when the marches find no surface.
int IntersectBlobby(RayContext* ctx, const Vec3& origin, const Vec3& dir, RayHit* hit);

// ---- The program's blobby objects ----

// The clock given to objects appended from now on (null: the program's own clock).
void SetBlobbyListTag(BlobbyObject::Clock* clock);
BlobbyObject::Clock* GetBlobbyListTag();
// Appends the object to the list with the current tag as its clock.
void AppendBlobbyObject(BlobbyObject* object);
// Unlinks the object from the list (when it is there) and destroys it (pool D).
void RemoveBlobbyObject(BlobbyObject* object);
BlobbyObject* GetBlobbyList();
int CountBlobbyObjects();
// The particle object of a Blobby material node: made (pool D) and appended the first time
// it is asked for, destroyed with the node. Null when pool D is exhausted.
BlobbyObject* BlobbyObjectOf(BlobbyAttribute* attribute);
// Every object of the list entered into (or taken out of) the render scene; 1, or 0 when
// entering one ran out of memory.
int AddBlobbiesToScene();
void RemoveBlobbiesFromScene();
// How many objects BlobbyObjectOf has made so far (a new one means a restart).
int BlobbyObjectsMade();
// Clears the blobs of every object.
void ClearAllBlobs();
// Blobs of every object of the list.
int CountAllBlobs();

// What a view does with the blobs it is shown: the Direction window's drawing gives each
// blob to these in world space, in its own pen.
class BlobDrawer {
public:
    virtual ~BlobDrawer() = default;
    virtual void Circle(const Vec3& centre, float radius) = 0;
    virtual void Point(const Vec3& at) = 0;
    virtual void Line(const Vec3& from, const Vec3& to) = 0;
};
// Every blob of every object in list order: a blob with a radius as its circle, one without
// as a point (and a streak from its tail when its object draws streaks). Stops when the user
// asks (a long redraw can be broken off); the number of blobs drawn.
int DrawBlobbyObjects(BlobDrawer& drawer);
