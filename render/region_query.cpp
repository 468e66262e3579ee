#include "render/region_query.h"

#include "model/patch/patch.h"
#include "render/patch_object.h"
#include "render/render_scene.h"

namespace {

Vec3 CornerOf(const Patch* p, int i) {
    return Vec3(p->cornerPos[i][0], p->cornerPos[i][1], p->cornerPos[i][2]);
}

void PushOverlapping(RegionQuery& q, RenderObject* node) {
    for (RenderObject* c = node->firstChild; c; c = c->nextSibling)
        if (q.Overlaps(c)) q.stack.push_back(c);
}

void TestPatchPair(const Patch* p, const Patch* other, SceneFigure* owner, std::vector<OverlapEntry>* out) {
    Vec3 q[4];
    for (int i = 0; i < 4; ++i) q[i] = CornerOf(other, i);
    Vec3 n = CrossProduct(q[1] - q[0], q[3] - q[0]);
    if (n == Vec3()) n = CrossProduct(q[2] - q[1], q[0] - q[1]);
    if (!(other->flags & PATCH_REVERSED)) n = VectorNegate(n);
    if (n.Normalize() == 0) return;
    double side[4];
    Vec3 c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = CornerOf(p, i);
        side[i] = DotProduct(c[i] - q[0], n);
    }
    static const int kEdge[4][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}};
    for (const auto& e : kEdge) {
        double a = side[e[0]], b = side[e[1]];
        if (!((a < 0 && b > 0) || (a > 0 && b < 0))) continue;  // touching the plane is no crossing
        float t = static_cast<float>(a / (a - b));
        out->push_back({owner, c[e[0]] + (c[e[1]] - c[e[0]]) * t, n});
    }
}

}  // namespace

bool RegionQuery::Overlaps(const RenderObject* o) const {
    for (int a = 0; a < 3; ++a)
        if (o->boundsMax[a] < min[a] || o->boundsMin[a] > max[a]) return false;
    return true;
}

void RenderGroup::CollectInBox(RegionQuery& query) {
    PushOverlapping(query, this);
}

void SceneFigure::CollectInBox(RegionQuery& query) {
    if (this == query.queryFigure) return;
    query.currentOwner = this;
    PushOverlapping(query, this);
}

void SceneSegment::CollectInBox(RegionQuery& query) {
    PushOverlapping(query, this);
}

void PatchObject::CollectInBox(RegionQuery& query) {
    query.candidates.push_back({this, query.currentOwner});
}

std::vector<OverlapEntry> CollectOverlappingObjects(RenderObject* root, SceneSegment* segment,
                                                    const SceneFigure* figure) {
    std::vector<OverlapEntry> out;
    if (!root || !segment) return out;
    RegionQuery q;
    q.min = segment->boundsMin;
    q.max = segment->boundsMax;
    q.queryFigure = figure;
    // The root's own box is not tested: its children are.
    PushOverlapping(q, root);
    while (!q.stack.empty()) {
        RenderObject* o = q.stack.back();
        q.stack.pop_back();
        o->CollectInBox(q);
    }
    for (auto& [object, owner] : q.candidates)
        for (Patch* p : segment->patches) TestPatchPair(p, object->patch, owner, &out);
    return out;
}
