// The surface index of the render scene: a flat bounding volume hierarchy over every
// surface object of the scene (patch objects, and the quadric of each primitive segment),
// built with the surface area heuristic in one array. Nearest-hit and shadow queries walk
// it front to back with a small stack instead of the scene tree's sorted span list; the
// scene tree stays as it is for the region queries and for the general walk that cutter
// segments and blobby objects need. A query gives the same hits as the tree's walk.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/util/large_block.h"
#include "render/render_object.h"

class SceneSegment;
class SceneFigure;

// One surface object of the index, with the scene objects it belongs to.
struct IndexedSurface {
    RenderObject* object = nullptr;  // a PatchObject, a sphere, or any primitive's child
    SceneSegment* segment = nullptr;
    SceneFigure* figure = nullptr;
    std::uint8_t kind = 0;  // kSurfaceSphere, kSurfacePatch or kSurfaceOther
    std::uint32_t order = 0;  // place in the order the scene entered its surfaces
    Vec3 lo, hi;            // box the walk tests (the patch object's, or the primitive segment's)
    Vec3 centre;            // a sphere's centre and squared radius, tested without visiting it
    float radiusSquared = 0;
};
enum : std::uint8_t { kSurfaceSphere = 0, kSurfacePatch = 1, kSurfaceOther = 2 };

// The index's arrays, one entry a surface or node: large blocks of their own.
template <class T>
using SceneArray = std::vector<T, LargeBlockAllocator<T>>;
using SurfaceList = SceneArray<IndexedSurface>;

// What restricts a walk: the build's only-figure and only-segment, hidden figures and
// segments, and the context's query flags (checked per surface, so they may change between
// frames without a new index).
struct SurfaceFilter {
    const SceneFigure* onlyFigure = nullptr;
    const SceneSegment* onlySegment = nullptr;
};

// A ray and its set-up for box tests, made the first time a test needs it: a ray that
// misses every sphere of a small scene needs none.
class LazySlabs {
public:
    LazySlabs(const Vec3& o, const Vec3& d) : origin(o), dir(d) {}
    const RaySlabs& Get() { return slabs_ ? *slabs_ : slabs_.emplace(origin, dir); }

    const Vec3& origin;
    const Vec3& dir;

private:
    std::optional<RaySlabs> slabs_;
};

class SurfaceIndex {
public:
    // Takes the surfaces (in the order the scene entered them) and builds the hierarchy over
    // their boxes (std::bad_alloc when memory runs out). Each build starts a new generation.
    void Build(SurfaceList surfaces);
    // Rereads every surface's box from its objects and builds again (after a frame update).
    void Rebuild();
    void Clear();
    bool Empty() const { return root_.count == 0 && wide_.empty(); }
    unsigned Generation() const { return generation_; }
    const SurfaceList& Surfaces() const { return surfaces_; }

    // Intersects the surfaces the ray's line may meet between the context's near limit and
    // limit, nearest boxes first, reporting hits through AddHitRecord in the context's
    // collect mode; boxes beyond the context's nearest distance are skipped. A blocker query
    // stops at the first opaque blocker and returns its surface; otherwise -1.
    int Walk(const Vec3& origin, const Vec3& dir, float limit, const SurfaceFilter& filter,
             RayContext* ctx) const;
    // The same for a ray whose set-up is shared by the walks of a query.
    int Walk(LazySlabs& ray, float limit, const SurfaceFilter& filter, RayContext* ctx) const;
    // The same for surface i alone (a blocker query's first guess).
    void WalkOne(int i, LazySlabs& ray, float limit, const SurfaceFilter& filter, RayContext* ctx) const;

private:
    // The built hierarchy's node (the walk tests the root's box in this form): the boxes of
    // both children side by side in one cache line, so one load serves the tests of both.
    // box[k] holds, on axis k, child 0's and child 1's minimum, then child 0's and child 1's
    // maximum. A child with a count is a leaf of that many surfaces from ref; otherwise ref is
    // the index of its node.
    struct alignas(64) Node {
        float box[3][4];
        std::uint32_t ref[2];
        std::uint32_t count[2];
    };
    // A child reference as the walk keeps it: the root's, or one of a node's.
    struct Child {
        std::uint32_t ref, count;
    };
    // The node the walk visits: a node of the built hierarchy whose children that are nodes
    // (the largest first) give way to their own children until it has four, whose boxes one
    // test takes together (half the nodes to a ray's path, each as dear as a node of two).
    // lo[k] and hi[k] hold the children's minima and maxima on axis k; a missing child has an
    // empty box (infinite minima, minus infinite maxima) and no bit in present (a ray that is
    // not a number enters every box).
    // A child with a count is a leaf of that many surfaces from ref; otherwise ref is the
    // index of its wide node.
    struct alignas(64) WideNode {
        float lo[3][4];
        float hi[3][4];
        std::uint32_t ref[4];
        std::uint8_t count[4];
        std::uint8_t present;  // bit c for child c
    };
    struct Split;
    struct Part;
    void BuildHierarchy();
    static void ReadObject(IndexedSurface* s);
    // The box of surfaces [begin, end) and where they split (the surfaces reordered so that
    // the first child's come first), or that they make a leaf.
    Split SplitRange(std::uint32_t begin, std::uint32_t end, int depth);
    // Builds the hierarchy over surfaces [begin, end) into *nodes, numbered from the start of
    // that array, setting their box: a leaf, or a new node with its children.
    Child BuildNode(SceneArray<Node>* nodes, std::uint32_t begin, std::uint32_t end, int depth, float lo[3],
                    float hi[3]);
    // The top levels of a large hierarchy split on the calling thread, their subtrees built
    // side by side on the render threads, and all of it laid out as BuildNode lays it.
    int PlanParts(std::vector<Part>* parts, std::uint32_t begin, std::uint32_t end, int depth);
    Child LayOut(std::vector<Part>& parts, int part, float lo[3], float hi[3]);
    // Child c of a node: its box and reference.
    static void SetChild(Node* node, std::uint32_t c, Child child, const float lo[3], const float hi[3]);
    // Merges the levels of the built hierarchy below node child into wide_; answers its wide
    // reference.
    Child Widen(Child child);
    template <int kNegative>
    int WalkOctant(const RaySlabs& ray, const Vec3& origin, const Vec3& dir, float limit,
                   const SurfaceFilter& filter, RayContext* ctx) const;
    // Visit after the sphere test, for a surface that passed it (t: the sphere's distance).
    void VisitTested(int i, float t, const RaySlabs& ray, const Vec3& origin, const Vec3& dir, float limit,
                     const SurfaceFilter& filter, RayContext* ctx) const;
    // Walk for a root that is a leaf.
    int WalkLeafRoot(LazySlabs& ray, float limit, const SurfaceFilter& filter, RayContext* ctx) const;
    static bool SphereWorth(const IndexedSurface& s, const Vec3& origin, const Vec3& dir, const RayContext* ctx,
                            float* t);

    SurfaceList surfaces_;
    SceneArray<Node> nodes_;  // the built hierarchy, while it is widened
    SceneArray<WideNode> wide_;
    Node rootBox_{};  // the root's box as both children of a node
    Child root_{0, 0};
    Child wideRoot_{0, 0};
    unsigned generation_ = 0;
    static unsigned generations_;
};
