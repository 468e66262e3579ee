#include "model/io/mesh_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "foundation/util/poll_clock.h"
#include "foundation/util/user_seam.h"
#include "model/spline/cubic_segment.h"

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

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

// The direction a spline's end leaves its place in: toward its one neighbour (the next
// point, or the previous one when it has no next). False without a neighbour or for a
// zero-length step.
bool EndDirection(const ControlPoint* p, double out[3]) {
    const ControlPoint* toward = p->next ? p->next : p->prev;
    return toward && UnitStep(p, toward, out);
}

// One expression for every dot product of two directions, so that the walk of a chain and
// the index of a crowded place compare the very same numbers.
double Dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Places where at least this many points meet get their ends indexed for the joiner.
constexpr std::size_t kCrowdedPlace = 32;
std::size_t crowdedPlace = kCrowdedPlace;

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

// The ends of open splines that meet at one crowded place (a fan's centre, a sphere's
// pole), in a k-d tree over the directions they leave in. The joiner asks, for an end p,
// for the end that continues it most nearly straight on: the least dot product with p's
// direction d, which is the direction nearest to -d (for unit vectors |e + d|^2 is
// 2 + 2 d.e). A walk of the place's chain answers in as many steps as there are points
// there, so a fan of n faces took n^2; the tree answers in about log n, and gives the very
// end the walk gives, ties settled as the walk settles them (by the members' order in the
// chain). Ends leave the tree as they are joined.
//
// Ends that leave in one and the same direction (spokes along one line from a centre) share
// one entry of the tree, their ranks in chain order: they tie with each other for every
// query, and of tied ends the walk takes the nearest one before p, else the nearest one
// after it, which a search of the ranks finds. Entries for each end took every query that
// met that direction through all of its ends, n^2 for n spokes on one line.
class MeshImport::PlaceIndex {
public:
    // members: the place's attach chain, head first. Each member with a direction becomes an
    // end of the index, listed in *ends.
    // place: the index's number among the crowded places (from 1).
    PlaceIndex(const std::vector<ControlPoint*>& members, std::uint32_t place, std::vector<CrowdedEnd>* ends) {
        struct Found {
            double e[3];
            std::uint32_t rank;
        };
        std::vector<Found> found;
        for (std::size_t rank = 0; rank < members.size(); ++rank) {
            if (members[rank]->prev && members[rank]->next) continue;
            Found f;
            f.rank = std::uint32_t(rank);
            if (EndDirection(members[rank], f.e)) found.push_back(f);
        }
        // Equal directions side by side, each run in chain order. Directions compare as numbers
        // (-0 is 0), as the dot products do.
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return std::tie(a.e[0], a.e[1], a.e[2], a.rank) < std::tie(b.e[0], b.e[1], b.e[2], b.rank);
        });
        const auto count = std::uint32_t(found.size());
        ranks_.resize(count);
        points_.resize(count);
        directionOf_.resize(count);
        before_.resize(count);
        after_.resize(count);
        answers_.resize(count);
        for (std::uint32_t slot = 0; slot < count; ++slot) {
            const Found& f = found[slot];
            if (slot == 0 || !SameDirection(f.e, found[slot - 1].e)) {
                Direction d;
                std::copy(f.e, f.e + 3, d.e);
                d.begin = slot;
                directions_.push_back(d);
            }
            Direction& d = directions_.back();
            d.end = slot + 1;
            d.alive = d.end - d.begin;
            ranks_[slot] = f.rank;
            points_[slot] = members[f.rank];
            before_[slot] = after_[slot] = slot;  // alive: its own link
        }
        if (!directions_.empty()) Build(0, 0, std::uint32_t(directions_.size()));
        // The tree put the directions in its own order.
        for (std::uint32_t k = 0; k < directions_.size(); ++k)
            for (std::uint32_t slot = directions_[k].begin; slot < directions_[k].end; ++slot)
                directionOf_[slot] = k;
        for (std::uint32_t slot = 0; slot < count; ++slot)
            (*ends)[PointOf(points_[slot])] = CrowdedEnd{place, slot};
    }

    // BestContinuation's answer for the end in `slot`.
    ControlPoint* Best(std::uint32_t slot, double* bend) {
        // Ends only leave, so an answer holds while the end it named is still there: each pass
        // asks every end again, and a hub's ends may all name one end.
        Answer& known = answers_[slot];
        if (known.asked && (known.best == kNone || before_[known.best] == known.best)) {
            *bend = known.bend;
            return known.best == kNone ? nullptr : points_[known.best];
        }
        Query query;
        query.slot = slot;
        query.rank = ranks_[slot];
        query.self = directions_[directionOf_[slot]].e;
        for (int k = 0; k < 3; ++k) query.opposite[k] = -query.self[k];
        Search(0, query);
        known = Answer{query.best, query.bestDot, true};
        *bend = query.bestDot;
        return query.best == kNone ? nullptr : points_[query.best];
    }

    // The end in `slot` was joined: it continues nothing any more.
    void Remove(std::uint32_t slot) {
        const std::uint32_t k = directionOf_[slot];
        Direction& d = directions_[k];
        // Its links now lead on to its neighbours in the run, or to none past the run's ends.
        before_[slot] = slot == d.begin ? kNone : slot - 1;
        after_[slot] = slot + 1 == d.end ? kNone : slot + 1;
        --d.alive;
        for (std::size_t n = 0;;) {
            Node& node = nodes_[n];
            --node.alive;
            if (node.leaf) return;
            n = k < Middle(node) ? 2 * n + 1 : 2 * n + 2;
        }
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t kLeafDirections = 8;
    // A box is passed by only when none of its ends can tie the best, whatever the rounding:
    // for computed unit vectors, |e + d|^2 and 2 + 2 d.e as the dot product computes it, and
    // the distance to a box and the bound it is held against as they are computed, differ by
    // under 50 units in the last place of 1 (about 6e-15); this is nearly 200 times that. A
    // margin of 1e-9 took in, at every query, every end within it of the best: the far
    // corners of faces beside n spokes on one line, whose directions near the line within it
    // from 30,000 faces on, were all looked at, n^2 in all.
    static constexpr double kSlack = 1e-12;

    // The ends that leave in one direction: slots begin to end, in chain order.
    struct Direction {
        double e[3];
        std::uint32_t begin = 0, end = 0, alive = 0;
    };
    struct Node {
        double lo[3], hi[3];
        std::uint32_t begin = 0, end = 0, alive = 0;  // directions; alive counts ends
        bool leaf = true;
    };
    struct Answer {
        std::uint32_t best = kNone;
        double bend = 0;
        bool asked = false;
    };
    struct Query {
        std::uint32_t slot = 0, rank = 0;
        const double* self = nullptr;
        double opposite[3] = {0, 0, 0};
        std::uint32_t best = kNone;
        double bestDot = 1e8;
        std::uint64_t bestOrder = 0;
    };

    static bool SameDirection(const double a[3], const double b[3]) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    static std::uint32_t Middle(const Node& node) { return node.begin + (node.end - node.begin) / 2; }

    void Build(std::size_t k, std::uint32_t begin, std::uint32_t end) {
        if (nodes_.size() <= k) nodes_.resize(k + 1);
        Node node;
        node.begin = begin;
        node.end = end;
        for (int a = 0; a < 3; ++a) {
            node.lo[a] = HUGE_VAL;
            node.hi[a] = -HUGE_VAL;
        }
        for (std::uint32_t i = begin; i < end; ++i) {
            node.alive += directions_[i].alive;
            for (int a = 0; a < 3; ++a) {
                node.lo[a] = std::min(node.lo[a], directions_[i].e[a]);
                node.hi[a] = std::max(node.hi[a], directions_[i].e[a]);
            }
        }
        node.leaf = end - begin <= kLeafDirections;
        nodes_[k] = node;
        if (node.leaf) return;
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis]) axis = a;
        const std::uint32_t middle = Middle(node);
        std::nth_element(directions_.begin() + begin, directions_.begin() + middle, directions_.begin() + end,
                         [axis](const Direction& x, const Direction& y) { return x.e[axis] < y.e[axis]; });
        Build(2 * k + 1, begin, middle);
        Build(2 * k + 2, middle, end);
    }

    static double BoxDistance2(const Node& node, const double q[3]) {
        double sum = 0;
        for (int a = 0; a < 3; ++a) {
            const double out = q[a] < node.lo[a]   ? node.lo[a] - q[a]
                               : q[a] > node.hi[a] ? q[a] - node.hi[a]
                                                   : 0.0;
            sum += out * out;
        }
        return sum;
    }

    // The walk meets the members before p nearest first, then those after p: of two ends
    // that leave alike, the one it meets first wins.
    static std::uint64_t WalkOrder(std::uint32_t rank, std::uint32_t selfRank) {
        return rank < selfRank ? std::uint64_t(selfRank - rank)
                               : (std::uint64_t(1) << 32) + (rank - selfRank);
    }

    // The live slot nearest at or before (links before_) or at or after (after_) `slot`
    // within its run; kNone when there is none. A joined end links to its neighbour, and the
    // links walked are pointed straight at the answer, so runs of joined ends are crossed
    // once, not at every query.
    static std::uint32_t Live(std::vector<std::uint32_t>& links, std::uint32_t slot) {
        std::uint32_t live = slot;
        while (live != kNone && links[live] != live) live = links[live];
        while (slot != kNone && links[slot] != slot) {
            const std::uint32_t next = links[slot];
            links[slot] = live;
            slot = next;
        }
        return live;
    }

    // The end of direction d that the walk from the query's end meets first, other than the
    // query's own: the live one nearest before it in the chain, else the nearest after it.
    std::uint32_t FirstMet(const Direction& d, const Query& query) {
        const auto first = ranks_.begin() + d.begin, last = ranks_.begin() + d.end;
        const auto at = std::uint32_t(std::lower_bound(first, last, query.rank) - ranks_.begin());
        if (at > d.begin) {
            const std::uint32_t before = Live(before_, at - 1);
            if (before != kNone) return before;
        }
        const std::uint32_t from = at < d.end && at == query.slot ? at + 1 : at;
        return from < d.end ? Live(after_, from) : kNone;
    }

    void Search(std::size_t k, Query& query) {
        const Node& node = nodes_[k];
        if (node.alive == 0) return;
        if (BoxDistance2(node, query.opposite) > 2 + 2 * query.bestDot + kSlack) return;
        if (node.leaf) {
            for (std::uint32_t i = node.begin; i < node.end; ++i) {
                const Direction& d = directions_[i];
                if (d.alive == 0) continue;
                const double dot = Dot(query.self, d.e);
                if (dot > query.bestDot) continue;
                const std::uint32_t slot = FirstMet(d, query);
                if (slot == kNone) continue;  // the query's own end alone
                const std::uint64_t order = WalkOrder(ranks_[slot], query.rank);
                if (dot < query.bestDot || (query.best != kNone && order < query.bestOrder)) {
                    query.best = slot;
                    query.bestDot = dot;
                    query.bestOrder = order;
                }
            }
            return;
        }
        const std::size_t left = 2 * k + 1, right = 2 * k + 2;
        const bool leftFirst =
            BoxDistance2(nodes_[left], query.opposite) <= BoxDistance2(nodes_[right], query.opposite);
        Search(leftFirst ? left : right, query);
        Search(leftFirst ? right : left, query);
    }

    std::vector<Direction> directions_;  // in the tree's order
    std::vector<Node> nodes_;            // the children of node k are 2k + 1 and 2k + 2
    // For each end (its slot): its rank in the chain, its point, its direction's entry, and
    // the links to the live ends before and after it in its run (its own slot while it lives).
    std::vector<std::uint32_t> ranks_;
    std::vector<ControlPoint*> points_;
    std::vector<std::uint32_t> directionOf_;
    std::vector<std::uint32_t> before_, after_;
    std::vector<Answer> answers_;
};

MeshImport::MeshImport() = default;

MeshImport::~MeshImport() { FreeAll(); }

void MeshImport::FreeAll() {
    FreeSplineNodes(nodes_);
    faceSpline_.clear();
    ClearWork();
}

void MeshImport::ClearWork() {
    places_.Free();
    edges_.Free();
    std::vector<std::uint32_t>().swap(endOf_);
    std::vector<ControlPoint*>().swap(lasts_);
    crowded_.clear();
    std::vector<CrowdedEnd>().swap(crowdedEnds_);
}

namespace {

// The slot of a key in a table of 2^bits entries: the key's bits mixed (the finaliser of
// MurmurHash3), so that neighbouring places and numbers land far apart.
std::size_t HomeSlot(std::uint64_t key, int bits) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key >> (64 - bits));
}

// The number of bits of a table that holds `count` entries at most half full (at least 2^10).
int TableBits(std::size_t count) {
    int bits = 10;
    while ((std::size_t(1) << bits) / 2 < count) {
        if (bits >= int(sizeof(std::size_t) * 8) - 2) throw std::bad_alloc();
        ++bits;
    }
    return bits;
}

}  // namespace

std::size_t MeshImport::PlaceTable::Slot(const Place& place) const {
    std::uint32_t bits[3];
    std::memcpy(bits, &place, sizeof bits);
    const std::uint64_t key =
        ((std::uint64_t(bits[0]) << 32) | bits[1]) ^ (std::uint64_t(bits[2]) * 0x9E3779B97F4A7C15ull);
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = HomeSlot(key, bits_);
    while (entries_[i].id && !(entries_[i].place == place)) i = (i + 1) & mask;
    return i;
}

void MeshImport::PlaceTable::Reserve(std::size_t more) {
    if (more > SIZE_MAX / 4 - count_) throw std::bad_alloc();
    if ((count_ + more) * 2 <= entries_.size()) return;
    const int bits = TableBits(std::max(count_ + more, entries_.size()));
    std::vector<Entry> old(std::size_t(1) << bits, Entry{Place{0, 0, 0}, 0, nullptr});
    old.swap(entries_);
    bits_ = bits;
    for (const Entry& e : old)
        if (e.id) entries_[Slot(e.place)] = e;
}

MeshImport::PlaceTable::Entry& MeshImport::PlaceTable::FindOrAdd(const Place& place) {
    Reserve(1);
    Entry& e = entries_[Slot(place)];
    if (!e.id) {
        if (count_ >= 0xFFFFFFFEu) throw std::bad_alloc();  // places are numbered in 32 bits
        e = Entry{place, std::uint32_t(++count_), nullptr};
    }
    return e;
}

const MeshImport::PlaceTable::Entry* MeshImport::PlaceTable::Find(const Place& place) const {
    if (entries_.empty()) return nullptr;
    const Entry& e = entries_[Slot(place)];
    return e.id ? &e : nullptr;
}

void MeshImport::PlaceTable::Clear() {
    std::fill(entries_.begin(), entries_.end(), Entry{Place{0, 0, 0}, 0, nullptr});
    count_ = 0;
}

void MeshImport::PlaceTable::Free() {
    std::vector<Entry>().swap(entries_);
    count_ = 0;
    bits_ = 0;
}

std::uint64_t MeshImport::EdgeSet::KeyOf(std::uint32_t a, std::uint32_t b) {
    // Place numbers start at 1, so no edge has the key 0 of an empty slot.
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
}

std::size_t MeshImport::EdgeSet::Slot(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = HomeSlot(key, bits_);
    while (keys_[i] && keys_[i] != key) i = (i + 1) & mask;
    return i;
}

void MeshImport::EdgeSet::Reserve(std::size_t more) {
    if (more > SIZE_MAX / 4 - count_) throw std::bad_alloc();
    if ((count_ + more) * 2 <= keys_.size()) return;
    const int bits = TableBits(std::max(count_ + more, keys_.size()));
    std::vector<std::uint64_t> old(std::size_t(1) << bits, 0);
    old.swap(keys_);
    bits_ = bits;
    for (std::uint64_t key : old)
        if (key) keys_[Slot(key)] = key;
}

bool MeshImport::EdgeSet::Contains(std::uint32_t a, std::uint32_t b) const {
    return !keys_.empty() && keys_[Slot(KeyOf(a, b))] != 0;
}

void MeshImport::EdgeSet::Insert(std::uint32_t a, std::uint32_t b) {
    Reserve(1);
    std::uint64_t& slot = keys_[Slot(KeyOf(a, b))];
    if (!slot) {
        slot = KeyOf(a, b);
        ++count_;
    }
}

void MeshImport::EdgeSet::Clear() {
    std::fill(keys_.begin(), keys_.end(), std::uint64_t(0));
    count_ = 0;
}

void MeshImport::EdgeSet::Free() {
    std::vector<std::uint64_t>().swap(keys_);
    count_ = 0;
    bits_ = 0;
}

MeshImport::Place MeshImport::PlaceOf(const Vec3& v) {
    // -0 and +0 are the same place; adding 0.0f turns -0 into +0.
    return Place{v.x + 0.0f, v.y + 0.0f, v.z + 0.0f};
}

ControlPoint* MeshImport::FindImportPointAt(const Vec3& position) const {
    const PlaceTable::Entry* at = places_.Find(PlaceOf(position));
    return at ? at->last : nullptr;
}

void MeshImport::Attach(PlaceTable::Entry& at, ControlPoint* cp) {
    if (at.last) {
        at.last->attachNext = cp;
        cp->attachPrev = at.last;
    }
    at.last = cp;
}

// Room for at least one more spline. The room grows by half again each time: room for just
// one more would copy every earlier spline at every edge. Its points are numbered 2i and
// 2i + 1 in 32 bits, which no memory reaches.
void MeshImport::GrowNodes() {
    const std::size_t most = std::min<std::size_t>(nodes_.max_size(), 0x7FFFFFFF);
    if (nodes_.size() >= most) throw std::bad_alloc();
    const std::size_t more = std::max<std::size_t>(nodes_.size() / 2, 64);
    const std::size_t room = most - nodes_.size() > more ? nodes_.size() + more : most;
    nodes_.reserve(room);
    faceSpline_.reserve(room);
}

int MeshImport::AddEdgeSpline(PlaceTable::Entry& at0, PlaceTable::Entry& at1, const Vec3& p0, const Vec3& p1,
                              bool face) {
    // Everything is allocated before anything is linked, so a failure leaves no trace.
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
    a->number = std::uint32_t(2 * nodes_.size());
    b->number = a->number + 1;
    // There is room in every list below: nothing here throws.
    nodes_.push_back(node);
    faceSpline_.push_back(face);
    Attach(at0, a);
    Attach(at1, b);
    edges_.Insert(at0.id, at1.id);
    return 1;
}

int MeshImport::AddEdge(const Vec3& p0, const Vec3& p1, bool face) {
    if (Seam().AbortRequested()) return 0;
    if (!Finite(p0) || !Finite(p1)) return 0;
    if (p0 == p1) return 1;
    // Room first, so that nothing is refused once the spline is made.
    places_.Reserve(2);
    edges_.Reserve(1);
    if (nodes_.size() == nodes_.capacity() || faceSpline_.size() == faceSpline_.capacity()) GrowNodes();
    PlaceTable::Entry& at0 = places_.FindOrAdd(PlaceOf(p0));
    PlaceTable::Entry& at1 = places_.FindOrAdd(PlaceOf(p1));  // at0 stays where it is
    // Every spline is a single edge while edges are added, so a spline between the two places
    // is an edge of the set (a walk of the chain at p0 took as many steps as edges meet there).
    if (edges_.Contains(at0.id, at1.id)) return 1;
    return AddEdgeSpline(at0, at1, p0, p1, face);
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
    const ControlPoint* toward = p->next ? p->next : p->prev;
    double d[3];
    // A point without neighbours has no direction and continues nothing.
    if (!toward || !UnitStep(p, toward, d)) return nullptr;
    ControlPoint* best = nullptr;
    auto consider = [&](ControlPoint* m) {
        if (m->prev && m->next) return;
        double e[3];
        if (!EndDirection(m, e)) return;
        double dot = Dot(d, e);
        if (dot < *bend) {
            *bend = dot;
            best = m;
        }
    };
    for (ControlPoint* m = p->attachPrev; m; m = m->attachPrev) consider(m);
    for (ControlPoint* m = p->attachNext; m; m = m->attachNext) consider(m);
    return best;
}

// The chains where many points meet get their ends indexed; every chain is walked once,
// from its head. Every spline is still a single edge here.
void MeshImport::IndexCrowdedPlaces() {
    crowdedEnds_.clear();
    crowded_.clear();
    std::vector<ControlPoint*> members;
    for (SplineNode* node : nodes_) {
        if (!node) continue;
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            if (cp->attachPrev) continue;  // not the head of its chain
            members.clear();
            for (ControlPoint* m = cp; m; m = m->attachNext) members.push_back(m);
            // The index numbers a place's points in 32 bits; a place of more is walked.
            if (members.size() >= crowdedPlace && members.size() < 0xFFFFFFFFu) {
                if (crowdedEnds_.empty()) crowdedEnds_.assign(2 * nodes_.size(), CrowdedEnd{0, 0});
                const auto place = std::uint32_t(crowded_.size() + 1);
                crowded_.push_back(std::make_unique<PlaceIndex>(members, place, &crowdedEnds_));
            }
        }
    }
}

void MeshImport::SetCrowdedPlaceForTests(std::size_t members) {
    crowdedPlace = members ? members : kCrowdedPlace;
}

ControlPoint* MeshImport::Continuation(ControlPoint* p, double* bend) const {
    if (!crowdedEnds_.empty()) {
        const CrowdedEnd& crowded = crowdedEnds_[PointOf(p)];
        if (crowded.place) return crowded_[crowded.place - 1]->Best(crowded.slot, bend);
    }
    return BestContinuation(p, bend);
}

void MeshImport::NoLongerAnEnd(ControlPoint* p) {
    if (crowdedEnds_.empty()) return;
    CrowdedEnd& crowded = crowdedEnds_[PointOf(p)];
    if (!crowded.place) return;
    crowded_[crowded.place - 1]->Remove(crowded.slot);
    crowded = CrowdedEnd{0, 0};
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
    // Scaling can only merge places and edges: the arrays of the edge building hold them all
    // again, so nothing below is refused memory.
    places_.Clear();
    edges_.Clear();
    for (SplineNode*& node : nodes_) {
        if (!node) continue;
        ControlPoint* a = node->first;
        ControlPoint* b = a->next;
        const Place pa = PlaceOf(a->Position()), pb = PlaceOf(b->Position());
        PlaceTable::Entry* at0 = nullptr;
        PlaceTable::Entry* at1 = nullptr;
        bool drop = pa == pb;
        if (!drop) {
            at0 = &places_.FindOrAdd(pa);
            at1 = &places_.FindOrAdd(pb);  // at0 stays where it is
            drop = edges_.Contains(at0->id, at1->id);
        }
        if (drop) {
            FreeSpline(a);
            SplineFree(node);
            node = nullptr;
            continue;
        }
        Attach(*at0, a);
        Attach(*at1, b);
        edges_.Insert(at0->id, at1->id);
    }
    places_.Free();
    edges_.Free();
}

int MeshImport::JoinImportedEdges() {
    if (SplineCount() == 0) return 0;
    // The scale depends only on the bounds, which joining does not change.
    if (!ScaleToImportSize()) return 0;
    KeyPlacesOnModelPositions();  // the joiner frees points; the place map is empty after it
    // Both end points of every open spline, so that joins never walk a spline.
    endOf_.assign(2 * nodes_.size(), kNoSpline);
    lasts_.assign(nodes_.size(), nullptr);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i]) continue;
        ControlPoint* last = nodes_[i]->first;
        while (last->next) last = last->next;
        lasts_[i] = last;
        endOf_[PointOf(nodes_[i]->first)] = std::uint32_t(i);
        endOf_[PointOf(last)] = std::uint32_t(i);
    }
    IndexCrowdedPlaces();

    // Every join frees one point, so the passes end. Escape ends them: the clock is read every
    // few splines, the user asked only when its interval has passed (asking is a round trip to
    // the window system). What was joined so far goes with the importer.
    PollClock poll;
    std::size_t steps = 0;
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if ((++steps & 15) == 0 && poll.Due() && Seam().AbortRequested()) {
                ClearWork();
                return 0;
            }
            SplineNode* s = nodes_[i];
            if (!s || !lasts_[i]) continue;  // removed, or closed
            ControlPoint* f = s->first;
            double bend, back;
            ControlPoint* e = Continuation(f, &bend);
            if (!e || Continuation(e, &back) != f) continue;
            if (bend > kImportCornerBend && (faceSpline_[SplineOfPoint(f)] || faceSpline_[SplineOfPoint(e)]))
                continue;
            const std::size_t j = endOf_[PointOf(e)];
            if (j == kNoSpline) continue;  // not the end of an open spline: leave it
            NoLongerAnEnd(f);
            NoLongerAnEnd(e);
            ControlPoint* joint;
            endOf_[PointOf(f)] = endOf_[PointOf(e)] = kNoSpline;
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
                endOf_[PointOf(lasts_[j])] = std::uint32_t(j);
                RemoveImportSpline(i);
                DetachPoint(f);
                FreeControlPoint(f);
                joint = e;
            } else {
                // e starts another spline: s, reversed, runs on into it
                ReverseImportSpline(i);
                endOf_[PointOf(s->first)] = std::uint32_t(i);
                ControlPoint* after = e->next;
                f->next = after;
                after->prev = f;
                lasts_[i] = lasts_[j];
                endOf_[PointOf(lasts_[i])] = std::uint32_t(i);
                RemoveImportSpline(j);
                DetachPoint(e);
                FreeControlPoint(e);
                joint = f;
            }
            if (bend > kImportCornerBend) joint->flags &= ~CP_SMOOTH;
            joined = true;
        }
    }
    ClearWork();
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
    faceSpline_.clear();
    ClearWork();
    // An imported point's tangents follow from its own place and its neighbours' alone (it is
    // no hook and keeps no tangent plane), so each point is shaped once: shaping every member
    // of a point's chain for each point took a fan's centre n^2 steps.
    ForEachListPoint(list, [](ControlPoint* cp) { ComputeTangents(cp); });
    NumberImportedPoints(list);
    return list;
}

void NumberImportedPoints(SplineNode* list) {
    std::uint32_t n = 0;
    ForEachListPoint(list, [&n](ControlPoint* cp) { cp->number = ++n; });
}
