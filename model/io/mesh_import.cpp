#include "model/io/mesh_import.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/util/user_seam.h"

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool SamePlace(const ControlPoint* cp, const Vec3& p) {
    return cp->vectors[0] == p.x && cp->vectors[1] == p.y && cp->vectors[2] == p.z;
}

// Unit vector from a to b in double precision; false for a zero-length step.
bool UnitStep(const ControlPoint* a, const ControlPoint* b, double out[3]) {
    double d[3], len = 0;
    for (int i = 0; i < 3; ++i) {
        d[i] = double(b->vectors[i]) - double(a->vectors[i]);
        len += d[i] * d[i];
    }
    len = std::sqrt(len);
    if (!(len > 0) || !std::isfinite(len)) return false;
    for (int i = 0; i < 3; ++i) out[i] = d[i] / len;
    return true;
}

void FreeSplineNodes(std::vector<SplineNode*>& nodes) {
    for (SplineNode*& node : nodes) {
        if (!node) continue;
        FreeSpline(node->first);
        SplineFree(node);
        node = nullptr;
    }
    nodes.clear();
}

}  // namespace

MeshImport::~MeshImport() { FreeAll(); }

void MeshImport::FreeAll() {
    FreeSplineNodes(nodes_);
    places_.clear();
    ends_.clear();
    lasts_.clear();
    facePoints_.clear();
}

std::size_t MeshImport::PlaceHash::operator()(const Place& p) const {
    std::uint32_t bits[3];
    std::memcpy(bits, &p, sizeof bits);
    std::size_t h = 1469598103934665603ull & SIZE_MAX;
    for (std::uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    return h;
}

MeshImport::Place MeshImport::PlaceOf(const Vec3& v) {
    // -0 and +0 are the same place; adding 0.0f turns -0 into +0.
    return Place{v.x + 0.0f, v.y + 0.0f, v.z + 0.0f};
}

ControlPoint* MeshImport::FindImportPointAt(const Vec3& position) const {
    auto it = places_.find(PlaceOf(position));
    return it == places_.end() ? nullptr : it->second;
}

bool MeshImport::EdgeExists(const Vec3& p0, const Vec3& p1) const {
    ControlPoint* c = FindImportPointAt(p0);
    for (ControlPoint* m = c; m; m = m->attachPrev) {
        if ((m->next && SamePlace(m->next, p1)) || (m->prev && SamePlace(m->prev, p1))) return true;
    }
    return false;
}

// Links cp as the last member of the chain at its place (the chain's tail is known, so
// no walk is needed).
void MeshImport::Attach(ControlPoint* cp) {
    Place key = PlaceOf(cp->Position());
    auto it = places_.find(key);
    if (it != places_.end()) {
        it->second->attachNext = cp;
        cp->attachPrev = it->second;
        it->second = cp;
    } else {
        places_.emplace(key, cp);
    }
}

int MeshImport::AddEdgeSpline(const Vec3& p0, const Vec3& p1, bool face) {
    // Everything is allocated before anything is linked, so a failure leaves no trace.
    nodes_.reserve(nodes_.size() + 1);
    SplineNode* node = NewSplineNode(nullptr);
    if (!node) return 0;
    ControlPoint* a = nullptr;
    ControlPoint* b = nullptr;
    try {
        a = InsertControlPoint(nullptr, p0);
        if (a) b = InsertControlPoint(nullptr, p1);
    } catch (...) {
        FreeControlPoint(a);
        SplineFree(node);
        throw;
    }
    if (!a || !b) {
        FreeControlPoint(a);
        SplineFree(node);
        return 0;
    }
    a->next = b;
    b->prev = a;
    node->first = a;
    Attach(a);
    Attach(b);
    nodes_.push_back(node);
    if (face) {
        facePoints_.insert(a);
        facePoints_.insert(b);
    }
    return 1;
}

int MeshImport::AddEdge(const Vec3& p0, const Vec3& p1, bool face) {
    if (Seam().AbortRequested()) return 0;
    if (!Finite(p0) || !Finite(p1)) return 0;
    if (p0 == p1 || EdgeExists(p0, p1)) return 1;
    return AddEdgeSpline(p0, p1, face);
}

int MeshImport::AddImportEdge(const Vec3& p0, const Vec3& p1) { return AddEdge(p0, p1, false); }

int MeshImport::AddImportQuad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    const Vec3 corners[4] = {p0, p1, p2, p3};
    return AddImportPolygon(corners, 4);
}

int MeshImport::AddImportPolygon(const Vec3* corners, std::size_t count) {
    if (Seam().AbortRequested()) return 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!AddEdge(corners[i], corners[(i + 1) % count], true)) return 0;
    }
    return 1;
}

std::size_t MeshImport::SplineCount() const {
    std::size_t n = 0;
    for (SplineNode* node : nodes_) n += node != nullptr;
    return n;
}

ControlPoint* MeshImport::BestContinuation(ControlPoint* p, double* bend) {
    *bend = 1e8;
    ControlPoint* toward = p->next ? p->next : p->prev;
    double d[3];
    // A point without neighbours has no direction and continues nothing.
    if (!toward || !UnitStep(p, toward, d)) return nullptr;
    ControlPoint* best = nullptr;
    auto consider = [&](ControlPoint* m) {
        if (m->prev && m->next) return;
        ControlPoint* neighbour = m->next ? m->next : m->prev;
        double e[3];
        if (!neighbour || !UnitStep(m, neighbour, e)) return;
        double dot = d[0] * e[0] + d[1] * e[1] + d[2] * e[2];
        if (dot < *bend) {
            *bend = dot;
            best = m;
        }
    };
    for (ControlPoint* m = p->attachPrev; m; m = m->attachPrev) consider(m);
    for (ControlPoint* m = p->attachNext; m; m = m->attachNext) consider(m);
    return best;
}

void MeshImport::ReverseImportSpline(std::size_t index) {
    SplineNode* node = nodes_[index];
    ControlPoint* cp = node->first;
    while (cp) {
        ControlPoint* following = cp->next;
        cp->next = cp->prev;
        cp->prev = following;
        cp = following;
    }
    std::swap(node->first, lasts_[index]);
}

void MeshImport::RemoveImportSpline(std::size_t index) {
    SplineFree(nodes_[index]);
    nodes_[index] = nullptr;
    lasts_[index] = nullptr;
}

// Scaling can round two places that differ by a float step (359.99997 and 360) onto one
// position; the model holds the scaled positions, so its places are keyed on them: the
// chains of such places become one, an edge that runs between two places already joined
// by another is dropped, and so is an edge that shrank to nothing. Every spline is still
// a single edge here, and the chains are rebuilt in the order the points were made.
void MeshImport::KeyPlacesOnModelPositions() {
    for (SplineNode* node : nodes_) {
        if (!node) continue;
        for (ControlPoint* cp = node->first; cp; cp = cp->next) cp->attachPrev = cp->attachNext = nullptr;
    }
    places_.clear();
    for (SplineNode*& node : nodes_) {
        if (!node) continue;
        ControlPoint* a = node->first;
        ControlPoint* b = a->next;
        if (PlaceOf(a->Position()) == PlaceOf(b->Position()) || EdgeExists(a->Position(), b->Position())) {
            facePoints_.erase(a);
            facePoints_.erase(b);
            FreeSpline(a);
            SplineFree(node);
            node = nullptr;
            continue;
        }
        Attach(a);
        Attach(b);
    }
    places_.clear();
}

int MeshImport::JoinImportedEdges() {
    if (SplineCount() == 0) return 0;
    // The scale depends only on the bounds, which joining does not change.
    if (!ScaleToImportSize()) return 0;
    KeyPlacesOnModelPositions();  // the joiner frees points; the place map is empty after it
    // Both end points of every open spline, so that joins never walk a spline.
    ends_.clear();
    lasts_.assign(nodes_.size(), nullptr);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i]) continue;
        ControlPoint* last = nodes_[i]->first;
        while (last->next) last = last->next;
        lasts_[i] = last;
        ends_[nodes_[i]->first] = i;
        ends_[last] = i;
    }

    // Every join frees one point, so the passes end.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            SplineNode* s = nodes_[i];
            if (!s || !lasts_[i]) continue;  // removed, or closed
            ControlPoint* f = s->first;
            double bend, back;
            ControlPoint* e = BestContinuation(f, &bend);
            if (!e || BestContinuation(e, &back) != f) continue;
            if (bend > kImportCornerBend && (facePoints_.count(f) || facePoints_.count(e))) continue;
            auto owner = ends_.find(e);
            if (owner == ends_.end()) continue;  // not the end of an open spline: leave it
            std::size_t j = owner->second;
            ControlPoint* joint;
            ends_.erase(f);
            ends_.erase(e);
            if (j == i) {
                // e is s's own last point: the spline closes on itself
                ControlPoint* last = e->prev;
                f->prev = last;
                last->next = f;
                last->flags |= CP_LOOP_END;
                lasts_[i] = nullptr;
                DetachPoint(e);
                FreeControlPoint(e);
                joint = f;
            } else if (!e->next) {
                // e ends another spline: s continues it
                ControlPoint* after = f->next;
                e->next = after;
                after->prev = e;
                lasts_[j] = lasts_[i];
                ends_[lasts_[j]] = j;
                RemoveImportSpline(i);
                DetachPoint(f);
                FreeControlPoint(f);
                joint = e;
            } else {
                // e starts another spline: s, reversed, runs on into it
                ReverseImportSpline(i);
                ends_[s->first] = i;
                ControlPoint* after = e->next;
                f->next = after;
                after->prev = f;
                lasts_[i] = lasts_[j];
                ends_[lasts_[i]] = i;
                RemoveImportSpline(j);
                DetachPoint(e);
                FreeControlPoint(e);
                joint = f;
            }
            if (bend > kImportCornerBend) joint->flags &= ~CP_SMOOTH;
            joined = true;
        }
    }
    ends_.clear();
    lasts_.clear();
    facePoints_.clear();
    DropLeftovers();
    return SplineCount() == 0 ? 0 : 1;
}

void MeshImport::DropLeftovers() {
    for (SplineNode*& node : nodes_) {
        if (!node) continue;
        ControlPoint* f = node->first;
        if (!f->next || f->next == f) {
            FreeSpline(f);  // leaves its attach chain first
            SplineFree(node);
            node = nullptr;
        }
    }
}

bool MeshImport::ScaleToImportSize() {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (SplineNode* node : nodes_) {
        if (!node) continue;
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::fmin(lo[k], cp->vectors[k]);
                hi[k] = std::fmax(hi[k], cp->vectors[k]);
            }
        }
    }
    double extent = std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2]));
    // Every point at one place has no size to scale; such a model is left as it is.
    if (!(extent > 0)) return true;
    double scale = kImportSize / extent;
    bool finite = true;
    for (SplineNode* node : nodes_) {
        if (!node) continue;
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            for (int k = 0; k < 3; ++k) {
                cp->vectors[k] = float(cp->vectors[k] * scale);
                finite = finite && std::isfinite(cp->vectors[k]);
            }
        }
    }
    return finite;
}

SplineNode* MeshImport::Release() {
    SplineNode* list = nullptr;
    SplineNode** tail = &list;
    for (SplineNode*& node : nodes_) {
        if (!node) continue;
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
        node = nullptr;
    }
    nodes_.clear();
    places_.clear();
    ends_.clear();
    lasts_.clear();
    facePoints_.clear();
    ForEachListPoint(list, [](ControlPoint* cp) { UpdateTangentsAround(cp); });
    NumberImportedPoints(list);
    return list;
}

void NumberImportedPoints(SplineNode* list) {
    std::uint32_t n = 0;
    ForEachListPoint(list, [&n](ControlPoint* cp) { cp->number = ++n; });
}
