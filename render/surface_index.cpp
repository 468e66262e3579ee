#include "render/surface_index.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/patch_object.h"
#include "render/quadric.h"
#include "render/render_scene.h"

namespace {

constexpr int kBins = 16;
constexpr std::uint32_t kMaxLeaf = 4;
// Below this depth the build may split as unevenly as the area heuristic likes; deeper
// nodes are halved by count, so no path is longer than kBalancedDepth + 32 nodes and the
// walk's fixed stack (one entry a level) never fills.
constexpr int kBalancedDepth = 48;
constexpr int kWalkStack = 96;
constexpr std::uint32_t kBinOneAxisAbove = 4096;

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

// The ray as the walk's box test wants it: for each axis, whether the ray meets a box's
// maximum before its minimum.
struct NodeRay {
    float origin[3], inverse[3];
    bool negative[3];
    explicit NodeRay(const RaySlabs& ray) {
        for (int a = 0; a < 3; ++a) {
            origin[a] = ray.origin[a];
            inverse[a] = ray.inverse[a];
            negative[a] = ray.negative[a];
        }
    }
};

// RaySlabs::Hit on a node's box, followed by the walk's limits: the box must reach the
// near limit and start before the nearest hit and the limit. An axis the ray runs along
// gives infinite parameters, or 0 x infinity (not a number) on a face, which the
// comparisons pass over.
inline bool NodeWorth(const NodeRay& ray, const float* lo, const float* hi, const RayContext* ctx, float limit,
                      float* enter) {
    float e = -INFINITY, x = INFINITY;
    for (int a = 0; a < 3; ++a) {
        float t0 = ((ray.negative[a] ? hi[a] : lo[a]) - ray.origin[a]) * ray.inverse[a];
        float t1 = ((ray.negative[a] ? lo[a] : hi[a]) - ray.origin[a]) * ray.inverse[a];
        e = t0 > e ? t0 : e;
        x = t1 < x ? t1 : x;
    }
    e -= std::fabs(e) * RaySlabs::kWiden;
    x += std::fabs(x) * RaySlabs::kWiden;
    *enter = e;
    return e <= x && x >= ctx->nearLimit && e <= ctx->nearest && e <= limit;
}

}  // namespace

// Generations count across every index of the program, so that a cache entry of one index
// never matches a later one.
unsigned SurfaceIndex::generations_ = 0;

void SurfaceIndex::Clear() {
    surfaces_.clear();
    nodes_.clear();
    generation_ = ++generations_;
}

void SurfaceIndex::Build(std::vector<IndexedSurface> surfaces) {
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

void SurfaceIndex::BuildHierarchy() {
    nodes_.clear();
    generation_ = ++generations_;
    if (surfaces_.empty()) return;
    nodes_.reserve(surfaces_.size() / 2 + 1);
    BuildNode(0, static_cast<std::uint32_t>(surfaces_.size()), 0);
}

void SurfaceIndex::Rebuild() {
    for (IndexedSurface& s : surfaces_) ReadObject(&s);
    BuildHierarchy();
}

std::uint32_t SurfaceIndex::BuildNode(std::uint32_t begin, std::uint32_t end, int depth) {
    std::uint32_t index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{});
    Box box, centres;
    for (std::uint32_t i = begin; i < end; ++i) {
        const IndexedSurface& s = surfaces_[i];
        box.Grow(s.lo, s.hi);
        Vec3 c(Centre(s, 0), Centre(s, 1), Centre(s, 2));
        centres.Grow(c, c);
    }
    for (int k = 0; k < 3; ++k) {
        nodes_[index].lo[k] = box.lo[k];
        nodes_[index].hi[k] = box.hi[k];
    }
    std::uint32_t n = end - begin;
    auto leaf = [&]() {
        nodes_[index].first = begin;
        nodes_[index].count = n;
        return index;
    };
    if (n <= 2) return leaf();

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
    if (n <= kMaxLeaf && (bestAxis < 0 || !(area > 0) || 1 + bestCost / area >= n)) return leaf();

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
    BuildNode(begin, mid, depth + 1);
    std::uint32_t second = BuildNode(mid, end, depth + 1);
    nodes_[index].first = second;
    nodes_[index].count = 0;
    return index;
}

void SurfaceIndex::Visit(int i, const RaySlabs& ray, const Vec3& origin, const Vec3& dir, float limit,
                         const SurfaceFilter& filter, RayContext* ctx) const {
    const IndexedSurface& s = surfaces_[i];
    // A sphere is tested first from the index's own copy: most rays miss it, and then
    // neither it nor its segment is visited. The tests below only decide; their order does
    // not change the answer.
    float t = 0;
    if (s.kind == kSurfaceSphere) {
        if (!SphereHitDistance(s.centre, s.radiusSquared, origin, dir, &t)) return;
        if (t < ctx->nearLimit || (ctx->collect == kCollectNearest && t > ctx->nearest)) return;
    }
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
    if (nodes_.empty()) return -1;
    RaySlabs ray(origin, dir);
    NodeRay nodeRay(ray);
    struct Pending {
        std::uint32_t node;
        float enter;
    } stack[kWalkStack];
    int sp = 0;
    std::uint32_t node = 0;
    float enter;
    if (!NodeWorth(nodeRay, nodes_[0].lo, nodes_[0].hi, ctx, limit, &enter)) return -1;
    for (;;) {
        const Node& n = nodes_[node];
        if (n.count) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                Visit(static_cast<int>(i), ray, origin, dir, limit, filter, ctx);
                if (ctx->opaqueBlocker) return static_cast<int>(i);
            }
        } else {
            std::uint32_t a = node + 1, b = n.first;
            float ea, eb;
            bool ha = NodeWorth(nodeRay, nodes_[a].lo, nodes_[a].hi, ctx, limit, &ea);
            bool hb = NodeWorth(nodeRay, nodes_[b].lo, nodes_[b].hi, ctx, limit, &eb);
            if (ha && hb) {
                if (eb < ea) {
                    std::swap(a, b);
                    std::swap(ea, eb);
                }
                stack[sp++] = {b, eb};
                node = a;
                continue;
            }
            if (ha || hb) {
                node = ha ? a : b;
                continue;
            }
        }
        // The nearest box still waiting that may hold something nearer than what was found.
        for (;;) {
            if (sp == 0) return -1;
            const Pending& p = stack[--sp];
            if (p.enter <= ctx->nearest) {
                node = p.node;
                break;
            }
        }
    }
}

void SurfaceIndex::WalkOne(int i, const Vec3& origin, const Vec3& dir, float limit, const SurfaceFilter& filter,
                           RayContext* ctx) const {
    if (i < 0 || i >= static_cast<int>(surfaces_.size())) return;
    RaySlabs ray(origin, dir);
    Visit(i, ray, origin, dir, limit, filter, ctx);
}
