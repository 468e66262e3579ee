#include "render/surface_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <emmintrin.h>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/util/memory_pool.h"
#include "render/patch_object.h"
#include "render/quadric.h"
#include "render/render_scene.h"
#include "render/scan_loops.h"

namespace {

constexpr int kBins = 16;
constexpr std::uint32_t kMaxLeaf = 4;
static_assert(kMaxLeaf < 256, "a wide node keeps a leaf's count in a byte");
// Below this depth the build may split as unevenly as the area heuristic likes; deeper
// nodes are halved by count, so no path is longer than kBalancedDepth + 32 nodes and the
// walk's fixed stack (one entry a level) never fills.
constexpr int kBalancedDepth = 48;
// A wide node stands for at least one level, and leaves at most three children waiting.
constexpr int kWalkStack = 3 * (kBalancedDepth + 32) + 1;
constexpr std::uint32_t kBinOneAxisAbove = 4096;
// Ranges at least this large have their subtrees built side by side on the render threads.
constexpr std::uint32_t kParallelBuildAbove = 16384;
constexpr int kParallelLevels = 4;  // at most 16 subtrees

struct Box {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    void Grow(const Vec3& a, const Vec3& b) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], a[k]);
            hi[k] = std::max(hi[k], b[k]);
        }
    }
    void Grow(const Box& b) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b.lo[k]);
            hi[k] = std::max(hi[k], b.hi[k]);
        }
    }
    float HalfArea() const {
        float d[3];
        for (int k = 0; k < 3; ++k) d[k] = hi[k] > lo[k] ? hi[k] - lo[k] : 0;
        return d[0] * d[1] + d[1] * d[2] + d[2] * d[0];
    }
};

// Twice the centre of a surface's box on axis a.
float Centre(const IndexedSurface& s, int a) {
    return s.lo[a] + s.hi[a];
}

// The bin of a centre; a centre that is not a number goes to the first.
int BinOf(float c, float from, float scale) {
    float f = (c - from) * scale;
    return f > 0 ? (f < kBins - 1 ? static_cast<int>(f) : kBins - 1) : 0;
}

// The ray as the walk's box test wants it, each axis in all four lanes, with the walk's
// fixed limits: the context's near limit and the walk's limit.
struct NodeRay {
    __m128 origin[3], inverse[3];
    __m128 nearLimit, limit;
    NodeRay(const RaySlabs& ray, float near, float far) : nearLimit(_mm_set1_ps(near)), limit(_mm_set1_ps(far)) {
        for (int a = 0; a < 3; ++a) {
            origin[a] = _mm_set1_ps(ray.origin[a]);
            inverse[a] = _mm_set1_ps(ray.inverse[a]);
        }
    }
};

// The end of a box test: the entries *e and exits x widened as RaySlabs::Hit widens them,
// and the lanes whose boxes the ray meets within the walk's limits: a box must reach the
// near limit and start before the nearest hit and the limit.
inline __m128 WithinLimits(const NodeRay& ray, __m128* e, __m128 x, const RayContext* ctx) {
    const __m128 sign = _mm_set1_ps(-0.0f), widen = _mm_set1_ps(RaySlabs::kWiden);
    *e = _mm_sub_ps(*e, _mm_mul_ps(_mm_andnot_ps(sign, *e), widen));
    x = _mm_add_ps(x, _mm_mul_ps(_mm_andnot_ps(sign, x), widen));
    // Before both the nearest hit and the limit: before the nearer of the two.
    const __m128 before = _mm_min_ps(_mm_set1_ps(ctx->nearest), ray.limit);
    const __m128 worth = _mm_and_ps(_mm_cmple_ps(*e, x), _mm_cmpge_ps(x, ray.nearLimit));
    return _mm_and_ps(worth, _mm_cmple_ps(*e, before));
}

// RaySlabs::Hit on both boxes of a node, followed by the walk's limits: a box must reach
// the near limit and start before the nearest hit and the limit. Bit a of kNegative is set
// when the ray runs towards minus on axis a (it meets a box's maximum first). An axis the
// ray runs along gives infinite parameters, or 0 x infinity (not a number) on a face,
// which the comparisons pass over as the scalar test does (max and min keep the running
// value then). Answers a mask of the children worth walking (bit c for child c) and their
// entries.
template <int kNegative>
inline int NodeWorth(const NodeRay& ray, const float (*box)[4], const RayContext* ctx, float enter[2]) {
    __m128 e = _mm_set1_ps(-INFINITY), x = _mm_set1_ps(INFINITY);
    for (int a = 0; a < 3; ++a) {
        // The parameters at both children's minimum and maximum; where the ray runs
        // towards minus, the halves swap so that the entries come first.
        __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(box[a]), ray.origin[a]), ray.inverse[a]);
        if (kNegative & (1 << a)) t = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2));
        e = _mm_max_ps(t, e);
        x = _mm_min_ps(t, x);
    }
    x = _mm_movehl_ps(x, x);  // the exits into the lanes of the entries
    const __m128 worth = WithinLimits(ray, &e, x, ctx);
    _mm_storel_pi(reinterpret_cast<__m64*>(enter), e);
    return _mm_movemask_ps(worth) & 3;
}

// NodeWorth for the four children of a wide node: the mask of those worth walking (bit c
// for child c) and their entries.
template <int kNegative>
inline int WideWorth(const NodeRay& ray, const float (*lo)[4], const float (*hi)[4], const RayContext* ctx,
                     float enter[4]) {
    __m128 e = _mm_set1_ps(-INFINITY), x = _mm_set1_ps(INFINITY);
    for (int a = 0; a < 3; ++a) {
        // Where the ray runs towards minus on axis a, it meets the maxima first.
        const float* nearSide = (kNegative & (1 << a)) ? hi[a] : lo[a];
        const float* farSide = (kNegative & (1 << a)) ? lo[a] : hi[a];
        __m128 tn = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(nearSide), ray.origin[a]), ray.inverse[a]);
        __m128 tf = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(farSide), ray.origin[a]), ray.inverse[a]);
        // max and min keep the running value where the new one is not a number, as the
        // node of two does.
        e = _mm_max_ps(tn, e);
        x = _mm_min_ps(tf, x);
    }
    const __m128 worth = WithinLimits(ray, &e, x, ctx);
    _mm_storeu_ps(enter, e);
    return _mm_movemask_ps(worth);
}

}  // namespace

// Generations count across every index of the program, so that a cache entry of one index
// never matches a later one.
unsigned SurfaceIndex::generations_ = 0;

void SurfaceIndex::Clear() {
    surfaces_.clear();
    nodes_.clear();
    wide_.clear();
    wideRoot_ = Child{0, 0};
    root_ = Child{0, 0};
    generation_ = ++generations_;
}

void SurfaceIndex::Build(SurfaceList surfaces) {
    surfaces_ = std::move(surfaces);
    for (std::uint32_t i = 0; i < surfaces_.size(); ++i) {
        surfaces_[i].order = i;
        ReadObject(&surfaces_[i]);
    }
    BuildHierarchy();
}

void SurfaceIndex::ReadObject(IndexedSurface* s) {
    const RenderObject* box = s->kind == kSurfacePatch ? s->object : static_cast<RenderObject*>(s->segment);
    s->lo = box->boundsMin;
    s->hi = box->boundsMax;
    if (s->kind == kSurfaceSphere) {
        auto* sphere = static_cast<const QuadricPrimitive2*>(s->object);
        s->centre = sphere->centre;
        s->radiusSquared = sphere->radiusSquared;
    }
}

struct SurfaceIndex::Split {
    float lo[3], hi[3];
    std::uint32_t mid = 0;
    bool leaf = false;
};

// A piece of a hierarchy built in parts: a leaf or a node of the top levels, or a subtree
// built on its own (nodes numbered from 0).
struct SurfaceIndex::Part {
    std::uint32_t begin = 0, end = 0;
    int depth = 0;
    enum Kind { kLeaf, kNode, kSubtree } kind = kLeaf;
    float lo[3] = {}, hi[3] = {};
    int children[2] = {-1, -1};
    SceneArray<Node> nodes;
    Child root{0, 0};
};

void SurfaceIndex::BuildHierarchy() {
    nodes_.clear();
    wide_.clear();
    root_ = wideRoot_ = Child{0, 0};
    generation_ = ++generations_;
    if (surfaces_.empty()) return;
    // A binary tree over n surfaces has fewer than n inner nodes: the build never moves them.
    nodes_.reserve(surfaces_.size());
    float lo[3], hi[3];
    const std::uint32_t n = static_cast<std::uint32_t>(surfaces_.size());
    const int threads = DefaultRenderThreads();
    if (n < kParallelBuildAbove || threads < 2) {
        root_ = BuildNode(&nodes_, 0, n, 0, lo, hi);
    } else {
        std::vector<Part> parts;
        parts.reserve(2 << kParallelLevels);
        PlanParts(&parts, 0, n, 0);
        std::vector<int> subtrees;
        for (int i = 0; i < static_cast<int>(parts.size()); ++i)
            if (parts[i].kind == Part::kSubtree) subtrees.push_back(i);
        // Each thread takes the next subtree; memory running out on one is reported here.
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        RunOnRenderThreads(std::min(threads, static_cast<int>(subtrees.size())), [&](int) {
            for (int k; !failed.load() && (k = next.fetch_add(1)) < static_cast<int>(subtrees.size());) {
                Part& part = parts[subtrees[k]];
                try {
                    part.nodes.reserve(part.end - part.begin);
                    part.root = BuildNode(&part.nodes, part.begin, part.end, part.depth, part.lo, part.hi);
                } catch (...) {
                    if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
                    failed.store(true);
                }
            }
        });
        if (failed.load()) throw std::bad_alloc();
        root_ = LayOut(parts, 0, lo, hi);
    }
    for (int k = 0; k < 3; ++k) {
        rootBox_.box[k][0] = rootBox_.box[k][1] = lo[k];
        rootBox_.box[k][2] = rootBox_.box[k][3] = hi[k];
    }
    // A wide node stands for at least one node of two.
    wide_.reserve(nodes_.size());
    wideRoot_ = Widen(root_);
    // The walk visits only the wide nodes: the built ones are let go.
    SceneArray<Node>().swap(nodes_);
}

SurfaceIndex::Child SurfaceIndex::Widen(Child child) {
    if (child.count) return child;
    // The node's children; while there are fewer than four, the largest of them that is a
    // node gives way to its own two children, in its place.
    struct Slot {
        Child child;
        float lo[3], hi[3];
    } slots[4];
    auto childOf = [this](std::uint32_t node, int c) {
        const Node& n = nodes_[node];
        Slot slot;
        slot.child = Child{n.ref[c], n.count[c]};
        for (int k = 0; k < 3; ++k) {
            slot.lo[k] = n.box[k][c];
            slot.hi[k] = n.box[k][2 + c];
        }
        return slot;
    };
    slots[0] = childOf(child.ref, 0);
    slots[1] = childOf(child.ref, 1);
    int count = 2;
    while (count < 4) {
        int open = -1;
        float largest = -1;
        for (int s = 0; s < count; ++s) {
            if (slots[s].child.count) continue;
            Box box;
            box.Grow(Vec3(slots[s].lo[0], slots[s].lo[1], slots[s].lo[2]),
                     Vec3(slots[s].hi[0], slots[s].hi[1], slots[s].hi[2]));
            float area = box.HalfArea();
            if (open < 0 || area > largest) {
                open = s;
                largest = area;
            }
        }
        if (open < 0) break;
        const std::uint32_t node = slots[open].child.ref;
        for (int s = count; s > open + 1; --s) slots[s] = slots[s - 1];
        slots[open] = childOf(node, 0);
        slots[open + 1] = childOf(node, 1);
        ++count;
    }
    const std::uint32_t index = static_cast<std::uint32_t>(wide_.size());
    wide_.push_back(WideNode{});
    for (int s = 0; s < 4; ++s) {
        WideNode& w = wide_[index];
        for (int k = 0; k < 3; ++k) {
            w.lo[k][s] = s < count ? slots[s].lo[k] : INFINITY;
            w.hi[k][s] = s < count ? slots[s].hi[k] : -INFINITY;
        }
        w.ref[s] = 0;
        w.count[s] = 0;
    }
    wide_[index].present = static_cast<std::uint8_t>((1 << count) - 1);
    for (int s = 0; s < count; ++s) {
        Child wide = Widen(slots[s].child);
        wide_[index].ref[s] = wide.ref;
        wide_[index].count[s] = static_cast<std::uint8_t>(wide.count);
    }
    return Child{index, 0};
}

int SurfaceIndex::PlanParts(std::vector<Part>* parts, std::uint32_t begin, std::uint32_t end, int depth) {
    const int index = static_cast<int>(parts->size());
    parts->push_back(Part{});
    Part* part = &parts->back();
    part->begin = begin;
    part->end = end;
    part->depth = depth;
    if (depth >= kParallelLevels || end - begin < kParallelBuildAbove) {
        part->kind = Part::kSubtree;
        return index;
    }
    Split split = SplitRange(begin, end, depth);
    std::copy(split.lo, split.lo + 3, part->lo);
    std::copy(split.hi, split.hi + 3, part->hi);
    if (split.leaf) {
        part->kind = Part::kLeaf;
        part->root = Child{begin, end - begin};
        return index;
    }
    part->kind = Part::kNode;
    int first = PlanParts(parts, begin, split.mid, depth + 1);
    int second = PlanParts(parts, split.mid, end, depth + 1);
    (*parts)[index].children[0] = first;
    (*parts)[index].children[1] = second;
    return index;
}

SurfaceIndex::Child SurfaceIndex::LayOut(std::vector<Part>& parts, int at, float lo[3], float hi[3]) {
    Part& part = parts[at];
    std::copy(part.lo, part.lo + 3, lo);
    std::copy(part.hi, part.hi + 3, hi);
    if (part.kind == Part::kLeaf) return part.root;
    if (part.kind == Part::kSubtree) {
        // The subtree's nodes where BuildNode would have put them: node references move by
        // where it starts.
        const std::uint32_t offset = static_cast<std::uint32_t>(nodes_.size());
        for (Node node : part.nodes) {
            for (int c = 0; c < 2; ++c)
                if (node.count[c] == 0) node.ref[c] += offset;
            nodes_.push_back(node);
        }
        SceneArray<Node>().swap(part.nodes);
        return part.root.count ? part.root : Child{part.root.ref + offset, 0};
    }
    std::uint32_t index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{});
    for (std::uint32_t c = 0; c < 2; ++c) {
        float childLo[3], childHi[3];
        Child child = LayOut(parts, parts[at].children[c], childLo, childHi);
        SetChild(&nodes_[index], c, child, childLo, childHi);
    }
    return Child{index, 0};
}

void SurfaceIndex::Rebuild() {
    for (IndexedSurface& s : surfaces_) ReadObject(&s);
    BuildHierarchy();
}

SurfaceIndex::Split SurfaceIndex::SplitRange(std::uint32_t begin, std::uint32_t end, int depth) {
    Split split;
    Box box, centres;
    for (std::uint32_t i = begin; i < end; ++i) {
        const IndexedSurface& s = surfaces_[i];
        box.Grow(s.lo, s.hi);
        Vec3 c(Centre(s, 0), Centre(s, 1), Centre(s, 2));
        centres.Grow(c, c);
    }
    for (int k = 0; k < 3; ++k) {
        split.lo[k] = box.lo[k];
        split.hi[k] = box.hi[k];
    }
    std::uint32_t n = end - begin;
    split.leaf = true;
    if (n <= 2) return split;

    // The cheapest split by the surface area heuristic over binned centres on each axis.
    int bestAxis = -1, bestBin = 0;
    float bestCost = INFINITY;
    // Large nodes bin only their widest axis of centres: nearly as good, a third the work.
    int widest = 0;
    for (int k = 1; k < 3; ++k)
        if (centres.hi[k] - centres.lo[k] > centres.hi[widest] - centres.lo[widest]) widest = k;
    for (int a = 0; a < 3 && depth < kBalancedDepth; ++a) {
        if (n > kBinOneAxisAbove && a != widest) continue;
        float extent = centres.hi[a] - centres.lo[a];
        if (!(extent > 0) || !std::isfinite(extent)) continue;
        float scale = kBins / extent;
        Box bins[kBins];
        std::uint32_t counts[kBins] = {};
        for (std::uint32_t i = begin; i < end; ++i) {
            int b = BinOf(Centre(surfaces_[i], a), centres.lo[a], scale);
            ++counts[b];
            bins[b].Grow(surfaces_[i].lo, surfaces_[i].hi);
        }
        float rightArea[kBins];
        std::uint32_t rightCount[kBins];
        Box right;
        std::uint32_t count = 0;
        for (int b = kBins - 1; b > 0; --b) {
            right.Grow(bins[b]);
            count += counts[b];
            rightArea[b] = right.HalfArea();
            rightCount[b] = count;
        }
        Box left;
        count = 0;
        for (int b = 0; b < kBins - 1; ++b) {
            left.Grow(bins[b]);
            count += counts[b];
            if (count == 0 || rightCount[b + 1] == 0) continue;
            float cost = left.HalfArea() * count + rightArea[b + 1] * rightCount[b + 1];
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = a;
                bestBin = b;
            }
        }
    }
    float area = box.HalfArea();
    if (n <= kMaxLeaf && (bestAxis < 0 || !(area > 0) || 1 + bestCost / area >= n)) return split;

    std::uint32_t mid = begin;
    if (bestAxis >= 0) {
        float scale = kBins / (centres.hi[bestAxis] - centres.lo[bestAxis]);
        auto at = std::partition(surfaces_.begin() + begin, surfaces_.begin() + end, [&](const IndexedSurface& s) {
            return BinOf(Centre(s, bestAxis), centres.lo[bestAxis], scale) <= bestBin;
        });
        mid = static_cast<std::uint32_t>(at - surfaces_.begin());
    }
    if (mid == begin || mid == end) {
        // No useful split by area (centres all alike, or deep in the tree): halve by count
        // along the widest spread of centres.
        int a = 0;
        for (int k = 1; k < 3; ++k)
            if (centres.hi[k] - centres.lo[k] > centres.hi[a] - centres.lo[a]) a = k;
        mid = begin + n / 2;
        std::nth_element(surfaces_.begin() + begin, surfaces_.begin() + mid, surfaces_.begin() + end,
                         [a](const IndexedSurface& x, const IndexedSurface& y) { return Centre(x, a) < Centre(y, a); });
    }
    split.leaf = false;
    split.mid = mid;
    return split;
}

SurfaceIndex::Child SurfaceIndex::BuildNode(SceneArray<Node>* nodes, std::uint32_t begin, std::uint32_t end,
                                            int depth, float lo[3], float hi[3]) {
    Split split = SplitRange(begin, end, depth);
    std::copy(split.lo, split.lo + 3, lo);
    std::copy(split.hi, split.hi + 3, hi);
    if (split.leaf) return Child{begin, end - begin};
    // The node comes before its children's, and the first child's subtree follows it: the
    // walk goes there first more often.
    std::uint32_t index = static_cast<std::uint32_t>(nodes->size());
    nodes->push_back(Node{});
    for (std::uint32_t c = 0; c < 2; ++c) {
        float childLo[3], childHi[3];
        Child child = c == 0 ? BuildNode(nodes, begin, split.mid, depth + 1, childLo, childHi)
                             : BuildNode(nodes, split.mid, end, depth + 1, childLo, childHi);
        SetChild(&(*nodes)[index], c, child, childLo, childHi);
    }
    return Child{index, 0};
}

void SurfaceIndex::SetChild(Node* node, std::uint32_t c, Child child, const float lo[3], const float hi[3]) {
    for (int k = 0; k < 3; ++k) {
        node->box[k][c] = lo[k];
        node->box[k][2 + c] = hi[k];
    }
    node->ref[c] = child.ref;
    node->count[c] = child.count;
}

// A sphere is tested first from the index's own copy: most rays miss it, and then neither
// it nor its segment is visited. The tests after it only decide; their order does not
// change the answer.
inline bool SurfaceIndex::SphereWorth(const IndexedSurface& s, const Vec3& origin, const Vec3& dir,
                                      const RayContext* ctx, float* t) {
    if (!SphereHitDistance(s.centre, s.radiusSquared, origin, dir, t)) return false;
    return !(*t < ctx->nearLimit || (ctx->collect == kCollectNearest && *t > ctx->nearest));
}

void SurfaceIndex::VisitTested(int i, float t, const RaySlabs& ray, const Vec3& origin, const Vec3& dir,
                               float limit, const SurfaceFilter& filter, RayContext* ctx) const {
    const IndexedSurface& s = surfaces_[i];
    const SceneFigure* f = s.figure;
    SceneSegment* seg = s.segment;
    if ((filter.onlyFigure && filter.onlyFigure != f) || f->hidden) return;
    if ((filter.onlySegment && filter.onlySegment != seg) || seg->hidden) return;
    if ((ctx->flags & kQuerySkipNotInReflections) && (seg->flags2 & kSegNotInReflections)) return;
    if ((ctx->flags & kQuerySkipNoShadowCasters) && (seg->flags1 & kSegCastsNoShadow)) return;
    // The object's own box decides as the tree's walk decided: RayHitsBox's answer.
    float enter, leave;
    if (!ray.SameAsRayHitsBox(s.lo, s.hi, &enter, &leave)) return;
    if (leave < ctx->nearLimit || enter > ctx->nearest || enter > limit) return;
    ctx->currentObject = seg;
    ctx->currentTag = nullptr;
    ctx->current.order = s.order;
    ctx->current.boxMin = &s.lo;
    ctx->current.boxMax = &s.hi;
    if (s.kind == kSurfaceSphere) {
        ReportQuadricHit(ctx, s.object, origin, dir, t);
    } else if (s.kind == kSurfacePatch) {
        auto* po = static_cast<PatchObject*>(s.object);
        SetRayTag(ctx, po->patch);
        IntersectPatchObject(po, seg->displacementDepth, ray, origin, dir, limit, ctx);
    } else {
        s.object->Intersect(origin, dir, ctx);
    }
}

int SurfaceIndex::Walk(const Vec3& origin, const Vec3& dir, float limit, const SurfaceFilter& filter,
                       RayContext* ctx) const {
    LazySlabs ray(origin, dir);
    return Walk(ray, limit, filter, ctx);
}

namespace {

// The root's box test of a walk, in the ray's octant.
bool RootWorth(const RaySlabs& ray, const float (*box)[4], float limit, const RayContext* ctx) {
    NodeRay nodeRay(ray, ctx->nearLimit, limit);
    float enter[2];
    switch (ray.negative[0] | ray.negative[1] << 1 | ray.negative[2] << 2) {
    case 0: return NodeWorth<0>(nodeRay, box, ctx, enter) != 0;
    case 1: return NodeWorth<1>(nodeRay, box, ctx, enter) != 0;
    case 2: return NodeWorth<2>(nodeRay, box, ctx, enter) != 0;
    case 3: return NodeWorth<3>(nodeRay, box, ctx, enter) != 0;
    case 4: return NodeWorth<4>(nodeRay, box, ctx, enter) != 0;
    case 5: return NodeWorth<5>(nodeRay, box, ctx, enter) != 0;
    case 6: return NodeWorth<6>(nodeRay, box, ctx, enter) != 0;
    default: return NodeWorth<7>(nodeRay, box, ctx, enter) != 0;
    }
}

}  // namespace

// A scene of a few surfaces has a root that is one leaf, and most rays miss all of its
// spheres. Their tests come first; the ray's set-up for box tests and the root's box test
// wait for the first surface the ray may meet. Until then nothing has touched the context,
// so the root's test answers as it would have before them, and the walk's hits are the same.
int SurfaceIndex::WalkLeafRoot(LazySlabs& ray, float limit, const SurfaceFilter& filter, RayContext* ctx) const {
    bool rootTested = false;
    for (std::uint32_t i = root_.ref; i < root_.ref + root_.count; ++i) {
        float t = 0;
        if (surfaces_[i].kind == kSurfaceSphere && !SphereWorth(surfaces_[i], ray.origin, ray.dir, ctx, &t)) continue;
        if (!rootTested) {
            rootTested = true;
            if (!RootWorth(ray.Get(), rootBox_.box, limit, ctx)) return -1;
        }
        VisitTested(static_cast<int>(i), t, ray.Get(), ray.origin, ray.dir, limit, filter, ctx);
        if (ctx->opaqueBlocker) return static_cast<int>(i);
    }
    return -1;
}

int SurfaceIndex::Walk(LazySlabs& lazy, float limit, const SurfaceFilter& filter, RayContext* ctx) const {
    if (Empty()) return -1;
    if (root_.count) return WalkLeafRoot(lazy, limit, filter, ctx);
    const RaySlabs& ray = lazy.Get();
    const Vec3& origin = ray.originVector;
    const Vec3& dir = ray.directionVector;
    // One walk for each octant of directions: the box test then knows at compile time which
    // side of each box the ray meets first.
    switch (ray.negative[0] | ray.negative[1] << 1 | ray.negative[2] << 2) {
    case 0: return WalkOctant<0>(ray, origin, dir, limit, filter, ctx);
    case 1: return WalkOctant<1>(ray, origin, dir, limit, filter, ctx);
    case 2: return WalkOctant<2>(ray, origin, dir, limit, filter, ctx);
    case 3: return WalkOctant<3>(ray, origin, dir, limit, filter, ctx);
    case 4: return WalkOctant<4>(ray, origin, dir, limit, filter, ctx);
    case 5: return WalkOctant<5>(ray, origin, dir, limit, filter, ctx);
    case 6: return WalkOctant<6>(ray, origin, dir, limit, filter, ctx);
    default: return WalkOctant<7>(ray, origin, dir, limit, filter, ctx);
    }
}

template <int kNegative>
int SurfaceIndex::WalkOctant(const RaySlabs& ray, const Vec3& origin, const Vec3& dir, float limit,
                             const SurfaceFilter& filter, RayContext* ctx) const {
    NodeRay nodeRay(ray, ctx->nearLimit, limit);
    struct Pending {
        Child child;
        float enter;
    } stack[kWalkStack];
    int sp = 0;
    alignas(16) float enter[4];
    if (!NodeWorth<kNegative>(nodeRay, rootBox_.box, ctx, enter)) return -1;
    Child at = wideRoot_;
    for (;;) {
        if (at.count) {
            const std::uint32_t end = at.ref + at.count;
            for (std::uint32_t i = at.ref; i < end; ++i) {
                // The sphere test here, so that the surfaces a ray misses cost no call.
                float t = 0;
                if (surfaces_[i].kind == kSurfaceSphere && !SphereWorth(surfaces_[i], origin, dir, ctx, &t)) continue;
                VisitTested(static_cast<int>(i), t, ray, origin, dir, limit, filter, ctx);
                if (ctx->opaqueBlocker) return static_cast<int>(i);
            }
        } else {
            const WideNode& n = wide_[at.ref];
            const int worth = WideWorth<kNegative>(nodeRay, n.lo, n.hi, ctx, enter) & n.present;
            // Child k of the node, and two of them in order: the nearer next, the other
            // waiting; the first on a tie.
            auto child = [&n](auto k) { return Child{n.ref[k], n.count[k]}; };
            auto two = [&](auto c, auto d) {
                if (enter[d] < enter[c]) {
                    stack[sp++] = {child(c), enter[c]};
                    at = child(d);
                } else {
                    stack[sp++] = {child(d), enter[d]};
                    at = child(c);
                }
            };
            using K0 = std::integral_constant<int, 0>;
            using K1 = std::integral_constant<int, 1>;
            using K2 = std::integral_constant<int, 2>;
            using K3 = std::integral_constant<int, 3>;
            // Each choice is a branch of its own rather than an index computed from the
            // test: the processor then goes on to the predicted child before the test ends.
            switch (worth) {
            case 0: break;
            case 1: at = child(K0()); continue;
            case 2: at = child(K1()); continue;
            case 4: at = child(K2()); continue;
            case 8: at = child(K3()); continue;
            case 3: two(K0(), K1()); continue;
            case 5: two(K0(), K2()); continue;
            case 6: two(K1(), K2()); continue;
            case 9: two(K0(), K3()); continue;
            case 10: two(K1(), K3()); continue;
            case 12: two(K2(), K3()); continue;
            default: {
                // Three or four: the nearest next, the rest waiting farthest first; of boxes
                // entered alike, the earlier child first.
                int order[4];
                int k = 0;
                for (int left = worth; left; left &= left - 1, ++k) {
                    int e = __builtin_ctz(left), j = k;
                    for (; j > 0 && enter[e] < enter[order[j - 1]]; --j) order[j] = order[j - 1];
                    order[j] = e;
                }
                for (int j = k - 1; j > 0; --j) stack[sp++] = {child(order[j]), enter[order[j]]};
                at = child(order[0]);
                continue;
            }
            }
        }
        // The nearest box still waiting that may hold something nearer than what was found.
        for (;;) {
            if (sp == 0) return -1;
            const Pending& p = stack[--sp];
            if (p.enter <= ctx->nearest) {
                at = p.child;
                break;
            }
        }
    }
}

void SurfaceIndex::WalkOne(int i, LazySlabs& ray, float limit, const SurfaceFilter& filter, RayContext* ctx) const {
    if (i < 0 || i >= static_cast<int>(surfaces_.size())) return;
    float t = 0;
    if (surfaces_[i].kind == kSurfaceSphere && !SphereWorth(surfaces_[i], ray.origin, ray.dir, ctx, &t)) return;
    VisitTested(i, t, ray.Get(), ray.origin, ray.dir, limit, filter, ctx);
}
