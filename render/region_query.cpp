#include "render/region_query.h"

#include <algorithm>
#include <cmath>

#include "model/patch/patch.h"
#include "model/patch/patch_eval.h"
#include "render/patch_object.h"
#include "render/render_scene.h"

namespace {

void PushOverlapping(RegionQuery& q, RenderObject* node) {
    for (RenderObject* c = node->firstChild; c; c = c->nextSibling)
        if (q.Overlaps(c)) q.stack.push_back(c);
}

// A piece ready for the tests: its plane (through the middle of its corners, with the unit
// normal the corners wind about), the normal its flag orients, and its box.
struct Plane {
    const SurfacePiece* piece;
    Vec3 middle;
    Vec3 winding;   // unit, counter-clockwise round the corners
    Vec3 oriented;  // unit: turned round unless reversed
    Vec3 lo, hi;
    float size = 0;  // the longest side
    bool valid = false;
};

Plane PlaneOf(const SurfacePiece& s) {
    Plane p;
    p.piece = &s;
    p.lo = p.hi = s.p[0];
    for (int i = 0; i < 4; ++i) {
        p.middle += s.p[i] * 0.25f;
        for (int k = 0; k < 3; ++k) {
            p.lo[k] = std::min(p.lo[k], s.p[i][k]);
            p.hi[k] = std::max(p.hi[k], s.p[i][k]);
        }
        const Vec3 side = s.p[(i + 1) & 3] - s.p[i];
        p.size = std::max(p.size, static_cast<float>(std::sqrt(DotProduct(side, side))));
    }
    // The diagonals' cross product: the corners' winding even where one side has no length
    // (a three-sided piece, or one at the pole of a lathed shape).
    p.winding = CrossProduct(s.p[2] - s.p[0], s.p[3] - s.p[1]);
    p.valid = p.winding.Normalize() > 0;
    p.oriented = s.reversed ? p.winding : VectorNegate(p.winding);
    return p;
}

bool BoxesMeet(const Plane& a, const Plane& b) {
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] < b.lo[k] || a.lo[k] > b.hi[k]) return false;
    return true;
}

// The direction a plane gives a contact: its oriented normal, or that normal turned to the
// side of `towards` when one is given.
Vec3 Facing(const Plane& p, const Vec3& normal, const Vec3* towards) {
    if (!towards) return normal;
    const double side = DotProduct(*towards - p.middle, normal);
    return side < 0 ? VectorNegate(normal) : normal;
}

// How far inside the piece's side i a point is (seen along the normal), less a little
// slack: at least 0 on the piece and on its sides.
double Within(const Plane& p, int i, const Vec3& x) {
    const Vec3& a = p.piece->p[i];
    const Vec3 side = p.piece->p[(i + 1) & 3] - a;
    const double length = std::sqrt(DotProduct(side, side));
    if (length <= 0) return 1;  // a side of no length bounds nothing
    return DotProduct(CrossProduct(side, x - a), p.winding) / length + p.size * 1e-4f;
}

// The edges of `edges` that cross the plane of `across` strictly (an end on the plane is
// touching, not crossing) inside it. `direction` is the contact's direction; `back` says on
// which side of it the edge end lies that is in the wrong place: behind it (an edge of the
// querying surface inside the other) or before it (an edge of the other inside the querying
// surface). The depth is how far the edge reaches past the plane while it is still over the
// piece: past the piece's sides it is over other pieces, whose own tests measure it.
void CrossingEdges(const SurfacePiece& edges, const Plane& across, const Vec3& direction, bool back,
                   SceneFigure* owner, std::vector<OverlapEntry>* out) {
    double side[4];
    for (int i = 0; i < 4; ++i) side[i] = DotProduct(edges.p[i] - across.middle, direction);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) & 3;
        const double a = side[i], b = side[j];
        if (!((a < 0 && b > 0) || (a > 0 && b < 0))) continue;
        const double t = a / (a - b);
        const Vec3& from = edges.p[i];
        const Vec3& to = edges.p[j];
        const Vec3 x = from + (to - from) * static_cast<float>(t);
        // The end in the wrong place, and how far toward it the edge stays over the piece.
        const bool toWrong = back ? b < 0 : b > 0;
        const Vec3& wrong = toWrong ? to : from;
        double reach = 1;  // share of the way from x to the wrong end
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            const double here = Within(across, k, x);
            if (here < 0) inside = false;
            const double there = Within(across, k, wrong);
            if (there < 0) reach = std::min(reach, here / (here - there));
        }
        if (!inside) continue;
        const double depth = std::fabs(toWrong ? a + (b - a) * (t + (1 - t) * reach) : a * reach);
        out->push_back({owner, x, direction, static_cast<float>(depth)});
    }
}

// One piece of the querying surface against one piece of another: its edges through the
// other's plane, and the other's edges through its plane.
void TestPieces(const Plane& mine, const Plane& other, SceneFigure* owner, const Vec3* towards,
                std::vector<OverlapEntry>* out) {
    if (!mine.valid || !other.valid || !BoxesMeet(mine, other)) return;
    CrossingEdges(*mine.piece, other, Facing(other, other.oriented, towards), true, owner, out);
    CrossingEdges(*other.piece, mine, Facing(mine, VectorNegate(mine.oriented), towards), false, owner, out);
}

// Drops repeats: an edge two pieces share crosses once, and a crossing on the border of two
// pieces of the other surface is one contact.
void DropRepeats(std::vector<OverlapEntry>* entries, float scale) {
    const float near2 = (scale * 1e-5f) * (scale * 1e-5f) + 1e-12f;
    std::vector<OverlapEntry> kept;
    kept.reserve(entries->size());
    for (const OverlapEntry& e : *entries) {
        bool repeat = false;
        for (const OverlapEntry& k : kept) {
            const Vec3 d = e.point - k.point;
            if (k.owner == e.owner && DotProduct(d, d) <= near2 && DotProduct(k.direction, e.direction) > 0.9999) {
                repeat = true;
                break;
            }
        }
        if (!repeat) kept.push_back(e);
    }
    entries->swap(kept);
}

std::vector<OverlapEntry> Query(RenderObject* root, const std::vector<SurfacePiece>& pieces, const Vec3& lo,
                                const Vec3& hi, const SceneFigure* figure, const Vec3* towards) {
    std::vector<OverlapEntry> out;
    if (!root || pieces.empty()) return out;
    RegionQuery q;
    q.min = lo;
    q.max = hi;
    q.queryFigure = figure;
    // The root's own box is not tested, its children are; a figure as the root is the
    // owner of what is under it.
    root->CollectInBox(q);
    while (!q.stack.empty()) {
        RenderObject* o = q.stack.back();
        q.stack.pop_back();
        o->CollectInBox(q);
    }
    if (q.candidates.empty()) return out;
    std::vector<Plane> mine;
    mine.reserve(pieces.size());
    for (const SurfacePiece& s : pieces) mine.push_back(PlaneOf(s));
    std::vector<SurfacePiece> theirs;
    std::vector<Plane> planes;
    for (auto& [object, owner] : q.candidates) {
        theirs.clear();
        AppendPatchPieces(*object->patch, &theirs);
        planes.clear();
        for (const SurfacePiece& s : theirs) planes.push_back(PlaneOf(s));
        for (const Plane& m : mine)
            for (const Plane& p : planes) TestPieces(m, p, owner, towards, &out);
    }
    const Vec3 span = hi - lo;
    DropRepeats(&out, static_cast<float>(std::sqrt(DotProduct(span, span))));
    return out;
}

}  // namespace

void AppendPatchPieces(const Patch& patch, std::vector<SurfacePiece>* out) {
    PatchGrid grid;
    EvaluatePatchInto(patch, &grid);
    const bool reversed = (patch.flags & PATCH_REVERSED) != 0;
    // Grid entry 3i + j is the point at u = i / 2, v = j / 2: corners in the patch's order.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            SurfacePiece s;
            s.p[0] = grid.points[3 * i + j];
            s.p[1] = grid.points[3 * (i + 1) + j];
            s.p[2] = grid.points[3 * (i + 1) + j + 1];
            s.p[3] = grid.points[3 * i + j + 1];
            s.reversed = reversed;
            out->push_back(s);
        }
    }
}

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
    if (!segment) return {};
    std::vector<SurfacePiece> pieces;
    for (Patch* p : segment->patches) AppendPatchPieces(*p, &pieces);
    return Query(root, pieces, segment->boundsMin, segment->boundsMax, figure, nullptr);
}

std::vector<OverlapEntry> CollectOverlappingSurface(RenderObject* root, const std::vector<SurfacePiece>& pieces,
                                                    const SceneFigure* figure, const Vec3* towards) {
    if (pieces.empty()) return {};
    Vec3 lo = pieces[0].p[0], hi = lo;
    for (const SurfacePiece& s : pieces)
        for (const Vec3& p : s.p)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
    return Query(root, pieces, lo, hi, figure, towards);
}
