#include "render/render_scene.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <new>

#include "foundation/util/memory_pool.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/patch/decal.h"
#include "model/patch/patch.h"
#include "render/blobby.h"
#include "render/material_sources.h"
#include "render/patch_object.h"
#include "render/surface_index.h"

namespace {

constexpr int kBuildFailed = 803;
constexpr float kSelfHit = 0.05f;

struct SceneState {
    RenderGroup* root = nullptr;
    SceneFigure* onlyFigure = nullptr;
    SceneSegment* onlySegment = nullptr;
    BlobbyObject* blobby = nullptr;
    // The surfaces of the scene in a flat hierarchy; valid while it matches the tree.
    SurfaceIndex index;
    bool indexValid = false;
    bool anyCutters = false;  // some figure had cutters at the build
    std::vector<SceneSegment*> segments;  // every segment entered, for the trace's preparation
    bool sequencedMaps = false;           // some segment maps a picture sequence
    bool patchObjects = false;  // some segment has patch objects (which hold tessellations)
};
SceneState g_scene;
bool g_useIndex = true;
// Ray queries in progress on this thread (depth), and a memory release that arrived
// meanwhile: the scratch memory is released only when no query holds pieces of it. Other
// threads query only during a parallel trace, which holds every release until it ends; a
// count of their own keeps them from writing one shared counter on every ray. One record,
// reached once a query: a Windows build reaches thread-local data through a library call
// that takes a lock, dearer under Wine than the query's own bookkeeping.
struct ThreadQueries {
    int depth = 0;
};
thread_local ThreadQueries t_queries;
std::atomic<bool> g_releasePending{false};
// While the frame is traced by several threads the scene and its scratch memory stay as
// they are until the trace ends: a release only waits.
std::atomic<bool> g_parallelTrace{false};
std::atomic<int> g_picturesInUse{0};  // drawings under way that read the image cache
std::atomic<bool> g_forgetPictures{false};  // a discarded scene's pictures wait for the drawings

// A discarded scene's pictures go once nothing reads them.
void ForgetPicturesWhenIdle() {
    if (!g_forgetPictures || t_queries.depth > 0 || g_parallelTrace || g_picturesInUse > 0) return;
    g_forgetPictures = false;
    ForgetImageFiles();
}

void FreeList(RenderObject* first);

void FreeObjectTree(RenderObject* o) {
    bool primitive = o->GetKind() == kKindSegment && static_cast<SceneSegment*>(o)->IsPrimitive();
    if (!primitive) {
        FreeList(o->firstChild);
        o->firstChild = nullptr;
        o->childCount = 0;
    }
    o->Free();
}

void FreeList(RenderObject* first) {
    while (first) {
        RenderObject* next = first->nextSibling;
        FreeObjectTree(first);
        first = next;
    }
}

// Builds a segment's patch objects: 0, 2000 for a segment without patches, or 803. Each
// patch object, or the primitive's own child, joins the surfaces of the index.
int BuildSegmentPatchObjects(SceneSegment* seg, SceneFigure* figure, SurfaceList* surfaces) {
    if (seg->IsPrimitive() && seg->firstChild) {
        IndexedSurface q;
        q.object = seg->firstChild;
        q.segment = seg;
        q.figure = figure;
        q.kind = q.object->GetKind() == kKindSphere ? kSurfaceSphere : kSurfaceOther;
        q.lo = seg->boundsMin;
        q.hi = seg->boundsMax;
        surfaces->push_back(q);
        return 0;
    }
    if (seg->patches.empty()) return 2000;
    RenderObject** tail = &seg->firstChild;
    seg->childCount = 0;
    for (Patch* patch : seg->patches) {
        PatchObject* po = NewRenderObject<PatchObject>(patch);
        if (!po) return kBuildFailed;
        g_scene.patchObjects = true;
        *tail = po;
        tail = &po->nextSibling;
        ++seg->childCount;
        PatchObjectBounds(po, seg->displacementDepth);
        IndexedSurface ps;
        ps.object = po;
        ps.segment = seg;
        ps.figure = figure;
        ps.kind = kSurfacePatch;
        ps.lo = po->boundsMin;
        ps.hi = po->boundsMax;
        surfaces->push_back(ps);
    }
    int r = SplitChildren(seg);
    if (r) return r;
    seg->UnionOfChildren();
    return 0;
}

bool IsPrimitiveSegment(const RenderObject* o) {
    return o->GetKind() == kKindSegment && static_cast<const SceneSegment*>(o)->IsPrimitive();
}

void UpdateList(RenderObject* first, float scale) {
    for (RenderObject* o = first; o; o = o->nextSibling) {
        if (IsPrimitiveSegment(o)) continue;
        float childScale =
            o->GetKind() == kKindSegment ? static_cast<SceneSegment*>(o)->displacementDepth : scale;
        UpdateList(o->firstChild, childScale);
        o->UpdateForFrame(scale);
    }
}

void ResetList(RenderObject* first) {
    for (RenderObject* o = first; o; o = o->nextSibling) {
        if (IsPrimitiveSegment(o) || !o->firstChild) continue;
        o->ReleaseScratch();
        ResetList(o->firstChild);
    }
}

// ---- Cutter resolution ----

constexpr std::uint8_t kVisited = 0x10;

SceneSegment* SegmentOf(const HitRecord* r) {
    RenderObject* s = r->hit.sceneObject;
    return s && s->GetKind() == kKindSegment ? static_cast<SceneSegment*>(s) : nullptr;
}

// The record where the ray leaves c's segment (nested cutters included), or null.
HitRecord* CutterExit(HitRecord* c) {
    SceneSegment* own = SegmentOf(c);
    HitRecord* farthestNested = nullptr;
    for (HitRecord* r = c->next; r; r = r->next) {
        SceneSegment* s = SegmentOf(r);
        if (!s || !own || s->figure != own->figure) continue;
        if (s == own) {
            r->flags |= kVisited;
            if (farthestNested && farthestNested->hit.distance > r->hit.distance) return farthestNested;
            return r;
        }
        if (s->IsCutter() && !(r->flags & kVisited)) {
            r->flags |= kVisited;
            HitRecord* nested = CutterExit(r);
            if (nested && (!farthestNested || nested->hit.distance > farthestNested->hit.distance))
                farthestNested = nested;
        }
    }
    return nullptr;
}

HitRecord* ResolveCutters(HitRecord* list) {
    for (;;) {
        HitRecord* rec = nullptr;
        for (HitRecord* r = list; r; r = r->next) {
            SceneSegment* s = SegmentOf(r);
            if (!(r->flags & kVisited) && !(s && s->IsCutter())) {
                rec = r;
                break;
            }
        }
        if (!rec) return nullptr;
        rec->flags |= kVisited;
        SceneSegment* seg = SegmentOf(rec);
        HitRecord* exit = nullptr;
        for (HitRecord* r = rec->next; r && seg; r = r->next) {
            if (SegmentOf(r) == seg) {
                exit = r;
                r->flags |= kVisited;
                break;
            }
        }
        if (exit && exit->hit.distance < -kSelfHit) continue;  // wholly behind the ray
        HitRecord* farthest = nullptr;
        for (HitRecord* r = list; r; r = r->next) {
            if (r != rec && r->hit.distance > rec->hit.distance && std::fabs(r->hit.distance) >= kSelfHit)
                break;
            SceneSegment* s = SegmentOf(r);
            if ((r->flags & kVisited) || !s || !s->IsCutter() || !seg || s->figure != seg->figure) continue;
            r->flags |= kVisited;
            HitRecord* e = CutterExit(r);
            if (e && (!farthest || e->hit.distance > farthest->hit.distance)) farthest = e;
        }
        if (!farthest || farthest->hit.distance <= rec->hit.distance) {
            if (rec->hit.distance > 0) return rec;
            continue;
        }
        // The surface lies inside a cutter: the ray sees the cut wall.
        if (farthest->hit.distance > 0 && (!exit || farthest->hit.distance < exit->hit.distance))
            return farthest;
    }
}

}  // namespace

// ---- Scene nodes ----

SceneSegment::~SceneSegment() {
    if (quadric) DeleteRenderObject(quadric);
}

bool SceneSegment::IsPrimitive() const {
    // The extension after the last dot is "PRM" in any case: the dot is fourth from the end
    // (the three letters after it are no dots). Asked per segment in every walk of the tree.
    std::size_t n = name.size();
    if (n < 4 || name[n - 4] != '.') return false;
    const char* ext = name.c_str() + n - 3;
    return std::toupper(static_cast<unsigned char>(ext[0])) == 'P' &&
           std::toupper(static_cast<unsigned char>(ext[1])) == 'R' &&
           std::toupper(static_cast<unsigned char>(ext[2])) == 'M';
}

void SceneSegment::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    for (RenderObject* o = this; o; o = o->nextSibling) {
        auto* s = static_cast<SceneSegment*>(o);
        if (g_scene.onlySegment && g_scene.onlySegment != s) continue;
        if (s->hidden) continue;
        if ((ctx->flags & kQuerySkipNotInReflections) && (s->flags2 & kSegNotInReflections)) continue;
        if ((ctx->flags & kQuerySkipNoShadowCasters) && (s->flags1 & kSegCastsNoShadow)) continue;
        float t0, t1;
        if (!RayHitsBox(&origin, &dir, &s->boundsMin, &s->boundsMax, &t0, &t1)) continue;
        ctx->currentObject = s;
        AddHitSpan(ctx, s, t0, t1);
    }
}

SceneFigure::~SceneFigure() {
    while (segments) {
        SceneSegment* next = segments->nextInFigure;
        segments->~SceneSegment();
        segments = next;
    }
    for (const LargeBlock& block : blocks_) FreeLargeBlock(block);
}

SceneSegment* SceneFigure::AddSegment(Segment* modelSegment) noexcept {
    if (blockUsed_ == blockRoom_) {
        constexpr std::size_t kFirstBlock = 4, kLargestBlock = 4096;
        std::size_t room = blockRoom_ ? std::min(2 * blockRoom_, kLargestBlock) : kFirstBlock;
        // A block the system refuses is memory running out, which the callers report: the
        // figure stays as it was, its segments whole.
        try {
            blocks_.reserve(blocks_.size() + 1);
        } catch (...) {  // memory refused, of either kind: reserve() throws nothing else
            return nullptr;
        }
        const LargeBlock block = AllocLargeBlock(room * sizeof(SceneSegment));
        if (!block.data) return nullptr;
        blocks_.push_back(block);
        blockRoom_ = LargeBlockRoom(block.bytes) / sizeof(SceneSegment);  // a large block's whole room
        blockUsed_ = 0;
    }
    auto* s = new (static_cast<SceneSegment*>(blocks_.back().data) + blockUsed_) SceneSegment(modelSegment);
    ++blockUsed_;
    s->figure = this;
    SceneSegment** tail = segments && lastSegment_ ? &lastSegment_->nextInFigure : &segments;
    while (*tail) tail = &(*tail)->nextInFigure;
    *tail = s;
    lastSegment_ = s;
    return s;
}

void SceneFigure::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    for (RenderObject* o = this; o; o = o->nextSibling) {
        auto* f = static_cast<SceneFigure*>(o);
        if ((g_scene.onlyFigure && g_scene.onlyFigure != f) || f->hidden) continue;
        float t0, t1;
        if (!RayHitsBox(&origin, &dir, &f->boundsMin, &f->boundsMax, &t0, &t1)) continue;
        if (f->hasCutters) {
            if (t0 < ctx->nearLimit) ctx->nearLimit = t0 - kSelfHit;
            if (ctx->cutterFar == kFarDistance || ctx->cutterFar < t1) ctx->cutterFar = t1 + kSelfHit;
        }
        AddHitSpan(ctx, f, t0, t1);
    }
}

// ---- Build, update, reset, free ----

bool RenderSceneExists() {
    return g_scene.root != nullptr;
}
RenderObject* GetRenderSceneRoot() {
    return g_scene.root;
}
BlobbyObject* GetAddedBlobby() {
    return g_scene.blobby;
}

namespace {

// A child being dealt into split groups, with its box copied: the deals of every level read
// the copies in one array instead of following the sibling links through memory.
struct DealtChild {
    RenderObject* object;
    Vec3 lo, hi;
};

// Links children as a node's whole list, in order.
void LinkChildren(RenderObject* node, const DealtChild* c, std::size_t n) {
    node->firstChild = n ? c[0].object : nullptr;
    for (std::size_t i = 0; i < n; ++i) c[i].object->nextSibling = i + 1 < n ? c[i + 1].object : nullptr;
    node->childCount = static_cast<std::uint16_t>(n);
}

// Splits the node whose children are c[0..n) (in list order) as SplitChildren does; scratch
// holds n entries. On failure every child is still linked below some node, for the free walk.
int SplitDealt(RenderObject* node, DealtChild* c, std::size_t n, DealtChild* scratch) {
    if (n <= 8) {
        LinkChildren(node, c, n);
        return 0;
    }
    RenderGroup* a = NewRenderObject<RenderGroup>();
    RenderGroup* b = a ? NewRenderObject<RenderGroup>() : nullptr;
    if (!b) {
        DeleteRenderObject(a);
        LinkChildren(node, c, n);
        return kBuildFailed;
    }
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) lo[k] = kFarDistance, hi[k] = -kFarDistance;
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            float sum = c[i].lo[k] + c[i].hi[k];
            if (sum < lo[k]) lo[k] = sum;
            if (sum > hi[k]) hi[k] = sum;
        }
    }
    int axis = hi[0] - lo[0] >= hi[1] - lo[1] ? 0 : 1;
    if (hi[2] - lo[2] > hi[axis] - lo[axis]) axis = 2;
    float split = (hi[axis] + lo[axis]) / 2;
    bool none = hi[axis] - lo[axis] < 10.0f;
    // Each child is put in front of its group's list: a group lists its children in the
    // reverse of the order they were dealt.
    std::size_t na = 0, nb = 0;
    bool toB = true;
    for (std::size_t i = 0; i < n; ++i) {
        bool inB;
        if (none) {
            inB = toB;
            toB = !toB;
        } else {
            inB = c[i].lo[axis] + c[i].hi[axis] >= split;
        }
        if (inB)
            scratch[n - 1 - nb++] = c[i];
        else
            scratch[na++] = c[i];
    }
    for (std::size_t i = 0; i < na; ++i) c[i] = scratch[na - 1 - i];
    for (std::size_t i = 0; i < nb; ++i) c[na + i] = scratch[n - nb + i];
    a->nextSibling = b;
    node->firstChild = a;
    node->childCount = 2;
    RenderGroup* groups[2] = {a, b};
    const DealtChild* lists[2] = {c, c + na};
    std::size_t counts[2] = {na, nb};
    for (int g = 0; g < 2; ++g) {
        // The union of the children's boxes, in list order, as UnionOfChildren forms it.
        Vec3 gl(kFarDistance, kFarDistance, kFarDistance), gh(-kFarDistance, -kFarDistance, -kFarDistance);
        for (std::size_t i = 0; i < counts[g]; ++i) {
            for (int k = 0; k < 3; ++k) {
                if (lists[g][i].lo[k] < gl[k]) gl[k] = lists[g][i].lo[k];
                if (lists[g][i].hi[k] > gh[k]) gh[k] = lists[g][i].hi[k];
            }
        }
        groups[g]->boundsMin = gl;
        groups[g]->boundsMax = gh;
    }
    int r = SplitDealt(a, c, na, scratch);
    if (r) {
        LinkChildren(b, c + na, nb);
        return r;
    }
    return SplitDealt(b, c + na, nb, scratch);
}

}  // namespace

int SplitChildren(RenderObject* node) {
    // The list is counted rather than its 16-bit count trusted: a figure of 65,536 segments
    // or more has wrapped it.
    std::size_t n = 0;
    for (RenderObject* c = node->firstChild; c; c = c->nextSibling) ++n;
    if (n <= 8) return 0;
    SceneArray<DealtChild> children, scratch;
    try {
        children.reserve(n);
        for (RenderObject* c = node->firstChild; c; c = c->nextSibling)
            children.push_back({c, c->boundsMin, c->boundsMax});
        scratch.resize(children.size());
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        return kBuildFailed;  // nothing moved yet
    }
    return SplitDealt(node, children.data(), children.size(), scratch.data());
}

namespace {
int BuildSceneTree(SceneFigure* figures, SceneFigure* onlyFigure, SceneSegment* onlySegment);
}  // namespace

int BuildRenderScene(SceneFigure* figures, SceneFigure* onlyFigure, SceneSegment* onlySegment) {
    try {
        return BuildSceneTree(figures, onlyFigure, onlySegment);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        // The surface list or the index outgrew memory: no scene, as for a render object.
        FreeRenderScene();
        return kBuildFailed;
    }
}

namespace {

int BuildSceneTree(SceneFigure* figures, SceneFigure* onlyFigure, SceneSegment* onlySegment) {
    if (g_scene.root) FreeRenderScene();
    g_scene.onlyFigure = onlyFigure;
    g_scene.onlySegment = onlySegment;
    g_scene.root = NewRenderObject<RenderGroup>();
    if (!g_scene.root) return kBuildFailed;
    RenderObject** figTail = &g_scene.root->firstChild;
    int figureCount = 0;
    int result = 0;
    // The surfaces and segments are counted first: a scene of many segments fills its lists
    // without moving them as they grow.
    std::size_t segmentCount = 0, surfaceCount = 0;
    for (SceneFigure* f = figures; f; f = f->nextFigure) {
        for (SceneSegment* s = f->segments; s; s = s->nextInFigure) {
            ++segmentCount;
            surfaceCount += s->patches.empty() ? 1 : s->patches.size();
        }
    }
    SurfaceList surfaces;
    surfaces.reserve(surfaceCount);
    g_scene.segments.reserve(segmentCount);
    for (SceneFigure* f = figures; f && !result; f = f->nextFigure) {
        f->nextSibling = nullptr;
        f->firstChild = nullptr;
        f->childCount = 0;
        *figTail = f;
        figTail = &f->nextSibling;
        ++figureCount;
        RenderObject** segTail = &f->firstChild;
        f->hasCutters = false;
        for (SceneSegment* s = f->segments; s; s = s->nextInFigure) {
            if (!s->IsPrimitive() || !s->quadric) {
                s->firstChild = nullptr;
                s->childCount = 0;
            } else {
                s->firstChild = s->quadric;
                s->childCount = 1;
            }
            s->nextSibling = nullptr;
            if (s->IsCutter()) f->hasCutters = true;
            g_scene.segments.push_back(s);
            for (const MapItem& map : s->maps) g_scene.sequencedMaps = g_scene.sequencedMaps || map.sequenced;
            int r = BuildSegmentPatchObjects(s, f, &surfaces);
            if (r == kBuildFailed) {
                *segTail = s;  // linked so that the free walk finds its patch objects
                result = r;
                break;
            }
            if (r == 0) {
                *segTail = s;
                segTail = &s->nextSibling;
                ++f->childCount;
            }
        }
        if (!result) result = SplitChildren(f);
        if (!result) f->UnionOfChildren();
        if (f->hasCutters) g_scene.anyCutters = true;
    }
    g_scene.root->childCount = static_cast<std::uint16_t>(figureCount);
    if (!result) result = SplitChildren(g_scene.root);
    if (result) {
        FreeRenderScene();
        return result;
    }
    g_scene.root->UnionOfChildren();
    g_scene.index.Build(std::move(surfaces));
    g_scene.indexValid = true;
    return 0;
}

}  // namespace

void UpdateRenderScene(SceneFigure* onlyFigure, SceneSegment* onlySegment) {
    g_scene.onlyFigure = onlyFigure;
    g_scene.onlySegment = onlySegment;
    if (!g_scene.root) return;
    UpdateList(g_scene.root->firstChild, 1.0f);
    g_scene.root->UpdateForFrame(1.0f);
    // The boxes moved: the index is built anew over them (the general walk serves when
    // memory runs out for it).
    g_scene.indexValid = false;
    try {
        g_scene.index.Rebuild();
        g_scene.indexValid = true;
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        g_scene.index.Clear();
    }
}

namespace {

// Counts a query in progress for its lifetime, an out-of-memory exception included.
struct QueryScope {
    explicit QueryScope(ThreadQueries& queries) : queries_(queries) { ++queries_.depth; }
    ~QueryScope() {
        if (--queries_.depth == 0 && g_releasePending && !g_parallelTrace) ResetRenderScene();
    }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

private:
    ThreadQueries& queries_;
};

}  // namespace

void ResetRenderScene() {
    ThreadQueries& queries = t_queries;
    if (queries.depth > 0 || g_parallelTrace) {
        // The walk in progress still holds pieces and spans in the scratch memory (or
        // other threads trace the frame): the release waits until they have finished.
        g_releasePending = true;
        return;
    }
    g_releasePending = false;
    // Only patch objects hold scratch memory: a scene of primitives alone has none to drop.
    if (g_scene.root && g_scene.patchObjects) ResetList(g_scene.root->firstChild);
    // The lists a query left in its context point into the scratch just reset; the next query
    // on the context starts them afresh. The context itself is not touched: it may have lived
    // on the stack of a caller that has returned (a release comes between queries).
    PoolFreeAllC();
    ArenaReset();
}

namespace {

// The pictures glued on the scene's patches are read whole before the threads start (a
// scene's decals are read by their headers, and the discarded scene's pictures let go of
// their pixels): a trace that read one would change it under the threads sampling it. One
// that may still load (a sequence's, or one that cannot be read) keeps the frame on one
// thread.
bool GluedPicturesReady() {
    for (const SceneSegment* s : g_scene.segments)
        for (const Patch* patch : s->patches)
            for (const DecalPatchItem* item = patch->mapItems; item; item = item->next) {
                const Image* picture = item->owner ? item->owner->image : nullptr;
                if (!picture || !SequenceMayLoad(*picture)) continue;
                if (picture->frame == 65535) GetImage(picture->fileName, 0, 0);
                if (SequenceMayLoad(*picture)) return false;
            }
    return true;
}

}  // namespace

bool BeginParallelTrace() {
    // Pictures of a sequence are loaded through the image cache while the frame is traced:
    // such a frame is traced on one thread.
    if (g_scene.sequencedMaps || !GluedPicturesReady()) return false;
    // What an evaluation would bring up to date on its first call is done before the
    // threads start: during the trace the materials are only read.
    for (MaterialListNode* m = GetMaterialList(); m; m = m->next) BringMaterialUpToDate(m->attribute);
    for (SceneSegment* s : g_scene.segments) BringMaterialUpToDate(s->attribute);
    g_parallelTrace = true;
    return true;
}

void EndParallelTrace() {
    g_parallelTrace = false;
    if (g_releasePending && t_queries.depth == 0) ResetRenderScene();
    ForgetPicturesWhenIdle();
}

bool ParallelTraceRunning() { return g_parallelTrace.load(); }

void FreeRenderScene() {
    // Blobby objects beside the figures belong to their material nodes: they leave the
    // scene, they are not freed with it.
    while (g_scene.root && g_scene.root->nextSibling && dynamic_cast<BlobbyObject*>(g_scene.root->nextSibling))
        RemoveFromRenderScene(g_scene.root->nextSibling);
    if (g_scene.root) {
        // Tessellations live in pool C: drop them before their objects go.
        if (g_scene.patchObjects) ResetList(g_scene.root->firstChild);
        PoolFreeAllC();
        FreeList(g_scene.root->nextSibling);
        g_scene.root->nextSibling = nullptr;
        FreeObjectTree(g_scene.root);
    }
    g_scene = SceneState();
}

void ResetRenderState() {
    // Shading may hold a picture of the cache while a query runs: purge only between queries.
    if (t_queries.depth == 0 && !g_parallelTrace && g_picturesInUse == 0) PurgeImageCache();
    ResetRenderScene();
}

void ForgetScenePictures() {
    g_forgetPictures = true;
    ForgetPicturesWhenIdle();
}

PicturesInUse::PicturesInUse() { ++g_picturesInUse; }
PicturesInUse::~PicturesInUse() {
    --g_picturesInUse;
    ForgetPicturesWhenIdle();
}

void InstallRenderMemoryRelease() {
    SetMemoryReleaseHook(ResetRenderState);
}

// ---- Query ----

int AddHitSpan(RayContext* ctx, RenderObject* object, float t0, float t1) {
    if (t0 > ctx->nearest || t1 < ctx->nearLimit) return 1;
    auto* span = static_cast<HitSpan*>(ArenaAlloc(sizeof(HitSpan)));
    if (!span) {
        ++ctx->droppedRecords;
        return 0;
    }
    span->entry = t0;
    span->object = object;
    span->tag = ctx->currentTag;
    span->sceneObject = ctx->currentObject;
    HitSpan** p = &ctx->spans;
    while (*p && (*p)->entry < t0) p = &(*p)->next;
    span->next = *p;
    *p = span;
    return 1;
}

namespace {

// Entry of the ray into a box as RayHitsBox gives it.
float EntryOf(const RayContext* ctx, const Vec3* boxMin, const Vec3* boxMax) {
    float t0 = 0, t1 = 0;
    if (!boxMin || !RayHitsBox(ctx->rayOrigin, ctx->rayDirection, boxMin, boxMax, &t0, &t1)) return -kFarDistance;
    return t0;
}

// Whether kept hit i stays before a new hit at distance d of the current object.
bool KeptBefore(const RayContext* ctx, int i, float d) {
    const RayHit& kept = ctx->nearestHits[i];
    if (kept.distance != d) return kept.distance < d;
    const RayContext::Origin& k = ctx->nearestOrigins[i];
    float keptEntry = EntryOf(ctx, k.boxMin, k.boxMax), entry = EntryOf(ctx, ctx->current.boxMin, ctx->current.boxMax);
    if (keptEntry != entry) return keptEntry > entry;
    return k.order < ctx->current.order;
}

// Keeps the two nearest hits, as the first two records of the sorted list would be: a hit
// goes before the first one at least as far, and the nearest distance follows every hit
// farther than the self-hit tolerance.
int KeepNearest(RayContext* ctx, const RayHit& hit) {
    if (hit.distance < ctx->nearLimit || hit.distance > ctx->nearest) return 1;
    if (std::fabs(hit.distance) > kSelfHit) ctx->nearest = hit.distance;
    int at = 0;
    while (at < ctx->nearestCount && KeptBefore(ctx, at, hit.distance)) ++at;
    if (at >= 2) return 1;
    if (at == 0) {
        ctx->nearestHits[1] = ctx->nearestHits[0];
        ctx->nearestOrigins[1] = ctx->nearestOrigins[0];
    }
    ctx->nearestOrigins[at] = ctx->current;
    RayHit& kept = ctx->nearestHits[at];
    kept = hit;
    if (!kept.sceneObject) kept.sceneObject = ctx->currentObject;
    kept.tag = ctx->currentTag;
    if (ctx->nearestCount < 2) ++ctx->nearestCount;
    return 1;
}

// Notes a surface between a shadow ray's start and its light: one the first query of the
// shadow walk would see (not the surface left within the self-hit tolerance).
int NoteBlocker(RayContext* ctx, const RayHit& hit) {
    if (hit.distance < ctx->nearLimit || hit.distance > ctx->blockerLimit) return 1;
    if (hit.primitive == ctx->leaving && std::fabs(hit.distance) < kSelfHit) return 1;
    RenderObject* owner = hit.sceneObject ? hit.sceneObject : ctx->currentObject;
    auto* seg = owner && owner->GetKind() == kKindSegment ? static_cast<SceneSegment*>(owner) : nullptr;
    // A cutter's surface is never simply a blocker: the shadow walk resolves it.
    if (seg && !seg->IsCutter() && SurfaceBlocksAllLight(*seg, ctx->currentTag))
        ctx->opaqueBlocker = true;
    else
        ctx->clearBlocker = true;
    return 1;
}

}  // namespace

bool SurfaceBlocksAllLight(const SceneSegment& seg, const void* patchTag) {
    // The material at every point is the plain one: no attribute, no maps, no edge
    // transparency. With no transparency at all and a finite colour, the shadow walk's
    // transmission through it is 0 on every channel.
    const SurfaceAttrValues& m = seg.material;
    if (seg.attribute || !seg.maps.empty() || m.edgeThreshold != 0) return false;
    if (m.transparency[0] != 0 || m.transparency[1] != 0 || m.transparency[2] != 0) return false;
    if (!std::isfinite(m.red) || !std::isfinite(m.green) || !std::isfinite(m.blue)) return false;
    if (const auto* patch = static_cast<const Patch*>(patchTag)) {
        if ((patch->flags & PATCH_PLAIN_COLOR) && patch->color &&
            !(std::isfinite(patch->color[0]) && std::isfinite(patch->color[1]) && std::isfinite(patch->color[2])))
            return false;
    }
    return true;
}

int AddHitRecord(RayContext* ctx, const RayHit& hit) {
    if (ctx->collect == kCollectNearest) return KeepNearest(ctx, hit);
    if (ctx->collect == kCollectBlocker) return NoteBlocker(ctx, hit);
    if (hit.distance < ctx->nearLimit) return 1;
    // Blob box records are candidates, not surfaces: their exits must survive a nearer entry.
    bool blob = hit.primitive && hit.primitive->GetKind() == kKindBlobPiece;
    if (ctx->cutterFar == kFarDistance && !blob) {
        if (hit.distance > ctx->nearest) return 1;
        if (std::fabs(hit.distance) > kSelfHit) ctx->nearest = hit.distance;
    }
    auto* rec = static_cast<HitRecord*>(ArenaAlloc(sizeof(HitRecord)));
    if (!rec) {
        ++ctx->droppedRecords;
        return 0;
    }
    rec->flags = 0;
    rec->hit = hit;
    if (!rec->hit.sceneObject) rec->hit.sceneObject = ctx->currentObject;
    rec->hit.tag = ctx->currentTag;
    HitRecord** p = &ctx->hits;
    while (*p && (*p)->hit.distance < hit.distance) p = &(*p)->next;
    rec->next = *p;
    *p = rec;
    return 1;
}

namespace {

// Starts a query on the context: every field a walk reads is set for it. The thread's
// queries, for the query's scope.
ThreadQueries& StartQuery(RayContext* ctx, std::uint8_t collect) {
    ThreadQueries& queries = t_queries;
    ctx->nearest = kFarDistance;
    ctx->nearLimit = 0;
    ctx->cutterFar = kFarDistance;  // every query starts without a cutter window
    ctx->spans = nullptr;
    ctx->hits = nullptr;
    ctx->currentObject = nullptr;
    ctx->currentTag = nullptr;
    ctx->droppedRecords = 0;
    ctx->collect = collect;
    ctx->nearestCount = 0;
    ctx->opaqueBlocker = false;
    ctx->clearBlocker = false;
    return queries;
}

// The index answers every query of a scene without cutters and blobby objects; the tree's
// walk answers the rest.
bool IndexServes() {
    return g_useIndex && g_scene.root && g_scene.indexValid && !g_scene.anyCutters && !g_scene.root->nextSibling;
}

SurfaceFilter CurrentFilter() {
    SurfaceFilter f;
    f.onlyFigure = g_scene.onlyFigure;
    f.onlySegment = g_scene.onlySegment;
    return f;
}

// The nearest-hit query through the index: 1 or 0 as IntersectRenderScene, or -1 when a
// cutter's surface is among the nearest hits (a segment made a cutter after the build):
// the tree's walk resolves those.
int IntersectByIndex(RayContext* ctx, const Vec3& origin, const Vec3& dir, RayHit* hit, float maxDistance) {
    ThreadQueries& queries = StartQuery(ctx, kCollectNearest);
    // A zero direction describes no line: nothing is hit.
    if (dir.x == 0 && dir.y == 0 && dir.z == 0) {
        ctx->collect = kCollectList;
        return 0;
    }
    {
        QueryScope scope(queries);
        ctx->rayOrigin = &origin;
        ctx->rayDirection = &dir;
        g_scene.index.Walk(origin, dir, maxDistance + kSelfHit, CurrentFilter(), ctx);
        ctx->rayOrigin = ctx->rayDirection = nullptr;
    }
    ctx->collect = kCollectList;
    for (int i = 0; i < ctx->nearestCount; ++i) {
        SceneSegment* s = HitSegment(ctx->nearestHits[i]);
        if (s && s->IsCutter()) return -1;
    }
    const RayHit* found = ctx->nearestCount ? &ctx->nearestHits[0] : nullptr;
    if (found && found->primitive == hit->primitive && std::fabs(found->distance) < kSelfHit)
        found = ctx->nearestCount > 1 ? &ctx->nearestHits[1] : nullptr;  // the ray would hit the surface it leaves
    if (!found) return 0;
    *hit = *found;
    return 1;
}

int IntersectByTree(RayContext* ctx, const Vec3& origin, const Vec3& dir, RayHit* hit, float maxDistance) {
    ThreadQueries& queries = StartQuery(ctx, kCollectList);
    if (!g_scene.root) return 0;
    QueryScope scope(queries);
    for (RenderObject* o = g_scene.root; o; o = o->nextSibling) {
        float t0, t1;
        if (RayHitsBox(&origin, &dir, &o->boundsMin, &o->boundsMax, &t0, &t1)) AddHitSpan(ctx, o, t0, t1);
    }
    while (HitSpan* span = ctx->spans) {
        ctx->spans = span->next;
        if (span->entry >= ctx->nearest || span->entry > maxDistance + kSelfHit) break;
        ctx->currentTag = span->tag;
        ctx->currentObject = span->sceneObject;
        if (span->object->firstChild) span->object->firstChild->Intersect(origin, dir, ctx);
    }
    RayHit blobHit;
    bool haveBlob = false;
    // Blob box records are candidates, not surfaces: they leave the list whatever lies
    // before them, and the blobs' surface is marched over them alone (a surface nearer
    // than the blobs stays in the list and is found there). Left in the list, a box record
    // behind a surface a cutter removes was taken for a surface, with the normal of some
    // earlier blob hit.
    HitRecord* blobRecords = nullptr;
    HitRecord** blobTail = &blobRecords;
    for (HitRecord** p = &ctx->hits; *p;) {
        if ((*p)->hit.primitive->GetKind() == kKindBlobPiece) {
            *blobTail = *p;
            *p = (*p)->next;
            blobTail = &(*blobTail)->next;
            *blobTail = nullptr;
        } else {
            p = &(*p)->next;
        }
    }
    if (blobRecords) {
        HitRecord* surfaces = ctx->hits;
        ctx->hits = blobRecords;
        if (!g_scene.onlyFigure && IntersectBlobby(ctx, origin, dir, &blobHit)) haveBlob = true;
        ctx->hits = surfaces;
        if (haveBlob) {
            auto* rec = static_cast<HitRecord*>(ArenaAlloc(sizeof(HitRecord)));
            if (rec) {
                rec->flags = 0;
                rec->hit = blobHit;
                HitRecord** q = &ctx->hits;
                while (*q && (*q)->hit.distance < blobHit.distance) q = &(*q)->next;
                rec->next = *q;
                *q = rec;
            }
        }
    }
    HitRecord* found = ctx->hits;
    if (found) {
        SceneSegment* s = SegmentOf(found);
        if ((s && s->IsCutter()) || found->hit.distance < -kSelfHit) found = ResolveCutters(ctx->hits);
    }
    if (found && found->hit.primitive == hit->primitive && std::fabs(found->hit.distance) < kSelfHit)
        found = found->next;  // the ray would hit the surface it leaves
    int result = 0;
    if (found) {
        *hit = found->hit;
        result = 1;
    }
    ctx->spans = nullptr;
    ctx->hits = nullptr;
    ArenaReset();
    return result;
}


}  // namespace

void UseSurfaceIndex(bool use) {
    g_useIndex = use;
}

int IntersectRenderScene(RayContext* ctx, const Vec3& origin, const Vec3& dir, RayHit* hit,
                         float maxDistance) {
    if (IndexServes()) {
        int r = IntersectByIndex(ctx, origin, dir, hit, maxDistance);
        if (r >= 0) return r;
    }
    return IntersectByTree(ctx, origin, dir, hit, maxDistance);
}

int FindLightBlocker(RayContext* ctx, const Vec3& origin, const Vec3& dir, const RenderObject* leaving,
                     float distance, const void* light) {
    if (!IndexServes()) return -1;
    ThreadQueries& queries = StartQuery(ctx, kCollectBlocker);
    ctx->leaving = leaving;
    ctx->blockerLimit = distance;
    int result = 0;
    if (!(dir.x == 0 && dir.y == 0 && dir.z == 0)) {  // a zero direction meets nothing
        QueryScope scope(queries);
        SurfaceFilter filter = CurrentFilter();
        float limit = distance + kSelfHit;
        // Set up (when a test needs it) once for both walks below.
        LazySlabs ray(origin, dir);
        // The surface that last blocked this light is tried first: neighbouring points
        // usually lie in the same shadow.
        BlockerCache* slot = nullptr;
        unsigned generation = g_scene.index.Generation();
        if (light) {
            for (BlockerCache& c : ctx->blockers)
                if (c.light == light && c.generation == generation) slot = &c;
            if (slot && slot->surface >= 0) g_scene.index.WalkOne(slot->surface, ray, limit, filter, ctx);
        }
        if (!ctx->opaqueBlocker) {
            int surface = g_scene.index.Walk(ray, limit, filter, ctx);
            // A ray that reaches the light leaves nothing to try first: its neighbours
            // usually reach it too.
            if (!ctx->opaqueBlocker && slot) slot->surface = -1;
            if (ctx->opaqueBlocker && light) {
                if (!slot) {
                    // A free slot, or one of another index, or else the first.
                    slot = &ctx->blockers[0];
                    for (BlockerCache& c : ctx->blockers)
                        if (c.generation != generation || !c.light) {
                            slot = &c;
                            break;
                        }
                }
                *slot = BlockerCache{light, surface, generation};
            }
        }
        result = ctx->opaqueBlocker ? 1 : ctx->clearBlocker ? 2 : 0;
    }
    ctx->collect = kCollectList;
    ctx->leaving = nullptr;
    return result;
}

// ---- Blobby objects ----

int AddBlobbyToRenderScene(BlobbyObject* object) {
    if (!g_scene.root || !object) return 0;
    g_scene.blobby = object;
    RenderObject** p = &g_scene.root->nextSibling;
    while (*p && *p != object) p = &(*p)->nextSibling;
    if (!*p) {
        *p = object;
        object->nextSibling = nullptr;
    }
    object->firstChild = nullptr;
    object->childCount = 0;
    RenderObject** tail = &object->firstChild;
    for (BlobPiece* b = object->firstBlob; b; b = b->nextBlob) {
        *tail = b;
        b->nextSibling = nullptr;
        tail = &b->nextSibling;
        ++object->childCount;
    }
    BlobbyBounds(object, &object->boundsMin, &object->boundsMax);
    return SplitChildren(object) ? 0 : 1;
}

void RemoveFromRenderScene(RenderObject* object) {
    if (!g_scene.root || !object) return;
    for (RenderObject** p = &g_scene.root->nextSibling; *p; p = &(*p)->nextSibling) {
        if (*p != object) continue;
        *p = object->nextSibling;
        object->nextSibling = nullptr;
        // Split groups go back to the pool; the blobs themselves belong to their object.
        for (RenderObject* c = object->firstChild; c;) {
            RenderObject* next = c->nextSibling;
            if (c->GetKind() != kKindBlobPiece) FreeObjectTree(c);
            c = next;
        }
        object->firstChild = nullptr;
        object->childCount = 0;
        if (g_scene.blobby == object) g_scene.blobby = nullptr;
        return;
    }
}

SceneSegment* HitSegment(const RayHit& hit) {
    RenderObject* s = hit.sceneObject;
    return s && s->GetKind() == kKindSegment ? static_cast<SceneSegment*>(s) : nullptr;
}
