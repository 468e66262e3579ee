#include "model/patch/patch_finder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/util/user_seam.h"


const float PatchZeroTangent[3] = {0, 0, 0};

namespace {

bool IsHook(const ControlPoint* cp) { return (cp->flags & CP_HOOK) != 0; }

bool SamePosition(const ControlPoint* a, const ControlPoint* b) {
    return a->vectors[0] == b->vectors[0] && a->vectors[1] == b->vectors[1] && a->vectors[2] == b->vectors[2];
}

// The third and last point of an attach chain of exactly three points.
bool IsPole(const ControlPoint* cp) {
    return !cp->attachNext && cp->attachPrev && cp->attachPrev->attachPrev && !cp->attachPrev->attachPrev->attachPrev;
}

std::uint32_t CornerId(ControlPoint* cp) { return IsHook(cp) ? cp->number : AttachChainHead(cp)->number; }

// Exact position key; -0 and +0 are one position.
struct PosKey {
    float x, y, z;
    bool operator==(const PosKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PosHash {
    std::size_t operator()(const PosKey& k) const {
        std::uint32_t b[3];
        float v[3] = {k.x + 0.0f, k.y + 0.0f, k.z + 0.0f};
        std::memcpy(b, v, sizeof b);
        return (std::size_t(b[0]) * 0x9E3779B1u) ^ (std::size_t(b[1]) * 0x85EBCA77u) ^ (std::size_t(b[2]) * 0xC2B2AE3Du);
    }
};

// Distinct values of ids[0..n) with how often each occurs.
int Distinct(const std::uint32_t* ids, int n, std::uint32_t* values, int* mult) {
    int d = 0;
    for (int i = 0; i < n; ++i) {
        int j = 0;
        while (j < d && values[j] != ids[i]) ++j;
        if (j == d) {
            values[d] = ids[i];
            mult[d++] = 0;
        }
        ++mult[j];
    }
    return d;
}

// Items 0 .. bucketOf.size() ordered by their bucket, in their own order within one: bucket b's
// items are order[begin[b] .. begin[b + 1]).
void OrderByBucket(const std::vector<std::uint32_t>& bucketOf, std::size_t buckets,
                   std::vector<std::uint32_t>* begin, std::vector<std::uint32_t>* order) {
    begin->assign(buckets + 1, 0);
    for (std::uint32_t b : bucketOf) ++(*begin)[b + 1];
    for (std::size_t b = 1; b < begin->size(); ++b) (*begin)[b] += (*begin)[b - 1];
    order->resize(bucketOf.size());
    std::vector<std::uint32_t> fill(begin->begin(), begin->end() - 1);
    for (std::uint32_t i = 0; i < bucketOf.size(); ++i) (*order)[fill[bucketOf[i]]++] = i;
}

struct Side {
    const float* start;  // tangent at `from`
    const float* end;    // tangent at `to`
    int from, to;        // walk corner indices (A = 0)
    bool runs;           // the spline runs from `from` to `to`
};

class Finder {
public:
    Finder(SplineNode* splines, ColorMapNode* colors, PatchArray* patches, int mode)
        : splines_(splines), colors_(colors), patches_(patches), mode_(mode) {
        std::size_t points = 0;
        for (SplineNode* node = splines; node; node = node->next)
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) ++points;
        std::uint32_t highest = 0;
        for (SplineNode* node = splines; node; node = node->next)
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp))
                if (cp->number > highest) highest = cp->number;
        // Point numbers are normally unique and dense: then ids and splines are looked up by
        // number; otherwise through hash tables.
        bool dense = highest <= points * 4 + 1024;
        if (dense) {
            dense_.assign(highest + 1, -1);
            denseLength_.assign(highest + 1, 0);
            splineByNumber_.assign(highest + 1, -1);
        }
        std::vector<std::uint8_t> uses;
        if (dense) {
            uses.assign(highest + 1, 0);
            for (SplineNode* node = splines; node; node = node->next)
                for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp))
                    if (uses[cp->number] < 2) ++uses[cp->number];
        }
        int index = 0;
        for (SplineNode* node = splines; node; node = node->next, ++index)
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
                if (dense && uses[cp->number] == 1) {
                    splineByNumber_[cp->number] = index;
                } else {
                    if (dense) repeated_.insert(cp->number);
                    splineOf_[cp] = index;
                }
                if (!cp->attachPrev && cp->attachNext) NotePlace(cp);
            }
        walkBudget_ = kMinWalkBudget + kWalksPerMember * static_cast<long long>(largestChain_);
    }

    void Run() {
        for (int pass = 1; pass <= 3 && !full_ && !stopped_; ++pass) {
            for (SplineNode* node = splines_; node && !full_ && !stopped_; node = node->next) {
                for (ControlPoint* p = node->first; p && !full_ && !stopped_; p = SplineWalkNext(p)) StartAt(p, pass);
            }
            if (pass == 1) MakeStrayTriangles();
        }
    }
    bool Full() const { return full_; }
    bool Stopped() const { return stopped_; }

private:
    // Sides one start may walk before it gives up, plus so many for each member of the
    // largest chain. A sound model asks some four per member of its largest place (a lathe
    // pole of 256 meridians about 1,000); the budget ends the walk of a damaged attach
    // structure that the pruning below does not foresee.
    static constexpr long long kMinWalkBudget = 8192;
    static constexpr long long kWalksPerMember = 32;
    // Chains of this many members or more get a Place (see below).
    static constexpr int kBigChain = 8;
    // Members of one chain walked at most (a damaged chain may be endless).
    static constexpr int kChainGuard = 1 << 16;

    // A large attach chain: whether its members (hooks aside) share one position and, made
    // at the first need, the sides its members walk (in chain order, each member's forward
    // side before its backward one) and those sides grouped by the position they lead to.
    struct Place;
    struct PlaceSide {
        ControlPoint* q;
        ControlPoint* end;
        Place* endPlace;  // the large chain of `end`, or null
        bool forward;
    };
    // The sides of a large chain from which a walk can still come back to the start's
    // position in `more` sides after them (one or two), made at the first need. A side's ways
    // back go through every member of the chains on the way, hooks and members the walk
    // refuses included, and every neighbour of theirs but the point the walk came from, so
    // every loop the walk could close is among them. A way whose third corner is a small chain
    // (or whose closing point ends it) is filed under the position it comes back to; a way
    // whose third corner is another large chain is filed under that chain, and can close only
    // where that chain has a side toward the start. Sides whose ways are not known so (they
    // end in a large chain, or their way passes a chain that does not end) are always walked.
    //
    // Every loop of a way holds the corner ids `ids` (the place's, the chain the side ends in,
    // and the third corner's or, with one side to come, the closing point's): once an accepted
    // patch holds all three, the closing refuses every loop of that way, then and ever after,
    // and a side all of whose ways in a lane are so refused is passed over there. A closed
    // cone's tip and base centre are joined through every rim point, so a walk from a rim
    // point into the tip can close a loop through any spoke and the base centre; those loops
    // are refused but one, and were tried for each start (n^2 for a cone of n).
    struct Way {
        std::uint32_t ids[3];
        bool known;  // false: ids not known, the way is never passed over
    };
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    // A lane's entries are sides[begin .. end) of its Reach, one a side, in side order.
    struct Lane {
        std::uint32_t begin = 0, end = 0;
        std::uint32_t sibling = kNone;  // the next lane at the same position
        std::uint32_t closing = 0;      // the closing points' id (one side to come), when known
        bool closingKnown = false;
        Place* through = nullptr;  // the large chain the ways pass as their third corner
    };
    struct Reach {
        bool made = false;
        std::vector<Lane> lanes;
        std::unordered_map<PosKey, std::uint32_t, PosHash> byPosition;  // the first lane there
        std::vector<std::uint32_t> throughLanes;
        // The lanes' entries: the side, entry e's ways (ways[firstWay[e] .. firstWay[e + 1])),
        // the entry itself or one past it once all its ways are refused, and the patch count
        // at which it was last found open.
        std::vector<std::uint32_t> sides, firstWay, next;
        std::vector<int> openAt;
        std::vector<Way> ways;
        std::vector<std::uint32_t> always;  // while the reach is made
        // The always walked sides in groups, each in side order: group g is
        // groupSides[groupBegin[g] .. groupBegin[g + 1]). Group 0 holds the sides that end in no
        // large chain; every other group the sides into one large chain (with two sides to
        // come, from members at one position), which a walk finds dead or not as a whole.
        std::vector<std::uint32_t> groupBegin, groupSides;
    };
    struct Place {
        ControlPoint* head = nullptr;
        const ControlPoint* sample = nullptr;  // first member that is not a hook
        bool uniform = true;
        bool listed = false;
        std::vector<PlaceSide> sides;
        // The sides toward each position, and whether they start from members at more than one.
        struct Toward {
            std::vector<PlaceSide> sides;
            bool mixed = false;
        };
        std::unordered_map<PosKey, Toward, PosHash> toward;
        // One side for each large chain (or none) the sides lead into from members at one
        // position: where a walk can go on from the place, as Dead asks it.
        std::vector<PlaceSide> exits;
        // The sides toward the start of the walk in hand (a start's number and its answer).
        long long startSeen = -1;
        const std::vector<PlaceSide>* towardStart = nullptr;
        bool towardStartMixed = false;
        Reach reach[2];  // one more side to come, two more
        // The corner id of every member that is not a hook (PlaceId): 0 not yet asked, 1 one
        // id, 2 several.
        int idState = 0;
        std::uint32_t id = 0;
    };

    void NotePlace(ControlPoint* head) {
        int members = 0;
        for (ControlPoint* q = head; q && members < kChainGuard; q = q->attachNext) ++members;
        largestChain_ = std::max(largestChain_, members);
        if (members < kBigChain) return;
        Place& place = places_[head];
        place.head = head;
        int guard = 0;
        for (ControlPoint* q = head; q && guard++ < kChainGuard; q = q->attachNext) {
            headOf_[q] = head;
            if (IsHook(q)) continue;
            if (!place.sample)
                place.sample = q;
            else if (!SamePosition(q, place.sample))
                place.uniform = false;
        }
    }

    // The head of c's chain: a short walk, or the table of the large chains.
    ControlPoint* Head(ControlPoint* c) const {
        ControlPoint* q = c;
        for (int i = 0; i < kBigChain && q->attachPrev; ++i) q = q->attachPrev;
        if (!q->attachPrev) return q;
        auto at = headOf_.find(c);
        return at != headOf_.end() ? at->second : AttachChainHead(c);
    }

    Place* BigPlace(ControlPoint* head) {
        if (places_.empty()) return nullptr;
        auto at = places_.find(head);
        return at == places_.end() ? nullptr : &at->second;
    }

    void ListSides(Place& place) {
        int guard = 0;
        for (ControlPoint* q = place.head; q && guard++ < kChainGuard; q = q->attachNext) {
            if (IsHook(q)) continue;
            for (bool forward : {true, false}) {
                ControlPoint* end = forward ? q->next : q->prev;
                if (!end) continue;
                PlaceSide side{q, end, BigPlace(Head(end)), forward};
                place.sides.push_back(side);
                place.toward[Key(end)].sides.push_back(side);
            }
        }
        std::unordered_set<DeadKey, DeadHash> exits;
        for (const PlaceSide& side : place.sides)
            if (exits.insert(DeadKey{side.endPlace, 0, Key(side.q)}).second) place.exits.push_back(side);
        for (auto& [at, toward] : place.toward)
            for (const PlaceSide& side : toward.sides)
                toward.mixed = toward.mixed || !SamePosition(side.q, toward.sides.front().q);
        place.listed = true;
    }

    // The sides of the place that end at the start's position, null when none does.
    const std::vector<PlaceSide>* TowardStart(Place& place) {
        if (place.startSeen != starts_) {
            if (!place.listed) ListSides(place);
            auto at = place.toward.find(Key(corner_[0]));
            place.towardStart = at == place.toward.end() ? nullptr : &at->second.sides;
            place.towardStartMixed = at != place.toward.end() && at->second.mixed;
            place.startSeen = starts_;
        }
        return place.towardStart;
    }

    // The members of c's chain from its head, when it is no large chain and ends within
    // kBigChain members; false otherwise.
    bool SmallChain(ControlPoint* c, std::vector<ControlPoint*>* members) {
        ControlPoint* head = Head(c);
        if (BigPlace(head)) return false;
        members->clear();
        for (ControlPoint* q = head; q; q = q->attachNext) {
            if (members->size() >= std::size_t(kBigChain)) return false;
            members->push_back(q);
        }
        return true;
    }

    // The corner id every member of the place but its hooks gives, when it is one.
    bool PlaceId(Place& place, std::uint32_t* id) {
        if (place.idState == 0) {
            place.idState = 1;
            bool any = false;
            int guard = 0;
            for (ControlPoint* q = place.head; q && guard++ < kChainGuard; q = q->attachNext) {
                if (IsHook(q)) continue;
                const std::uint32_t own = CornerIdOf(q);
                if (any && own != place.id) {
                    place.idState = 2;
                    break;
                }
                place.id = own;
                any = true;
            }
            if (!any) place.idState = 2;
        }
        *id = place.id;
        return place.idState == 1;
    }

    // The corner id of a point that closes a loop, when it comes cheaply (its chain's head is
    // near, or it is in a large chain, whose head is walked once).
    bool ClosingId(ControlPoint* n, std::uint32_t* id) {
        if (!IsHook(n)) {
            ControlPoint* q = n;
            for (int i = 0; i < kBigChain && q->attachPrev; ++i) q = q->attachPrev;
            if (q->attachPrev && !headOf_.count(n)) return false;
        }
        *id = CornerIdOf(n);
        return true;
    }

    // A way back to the start (see Reach): where it comes back, or the large chain it passes.
    struct WayOut {
        PosKey at;
        Place* through;
        std::uint32_t closing;
        bool closingKnown;
        Way way;
    };

    // The ways back to the start a walk has in `more` sides (one or two) after it went along
    // `side` (see Reach), or false when they are not known that way. As in Follow, a walk does
    // not go back to the point it came from.
    bool ReachOf(const PlaceSide& side, int more, std::vector<WayOut>* ways) {
        std::vector<ControlPoint*> first, second;
        if (!SmallChain(side.end, &first)) return false;
        const std::uint32_t placeId = CornerIdOf(side.q);
        for (ControlPoint* q : first) {
            const bool walked = !IsHook(q);  // a hook walks no side
            const std::uint32_t endId = walked ? CornerIdOf(q) : 0;
            for (ControlPoint* n : {q->next, q->prev}) {
                if (!n || n == side.q) continue;
                if (more == 1) {
                    WayOut out{Key(n), nullptr, 0, false, Way{{placeId, endId, 0}, false}};
                    out.closingKnown = ClosingId(n, &out.closing);
                    out.way.ids[2] = out.closing;
                    out.way.known = walked && out.closingKnown;
                    ways->push_back(out);
                    continue;
                }
                if (!SmallChain(n, &second)) {
                    Place* through = BigPlace(Head(n));
                    if (!through) return false;
                    std::uint32_t throughId = 0;
                    const bool known = PlaceId(*through, &throughId) && walked;
                    const Way way{{placeId, endId, throughId}, known};
                    ways->push_back(WayOut{PosKey{0, 0, 0}, through, 0, false, way});
                    continue;
                }
                for (ControlPoint* q2 : second) {
                    const bool known = walked && !IsHook(q2);
                    const Way way{{placeId, endId, known ? CornerIdOf(q2) : 0}, known};
                    for (ControlPoint* n2 : {q2->next, q2->prev})
                        if (n2 && n2 != q) ways->push_back(WayOut{Key(n2), nullptr, 0, false, way});
                }
            }
        }
        return true;
    }

    // The ways back to the start from the sides of the place when `more` sides are to come
    // after this one (one or two), made at the first need.
    Reach& Reaching(Place& place, int more) {
        Reach& reach = place.reach[more - 1];
        if (reach.made) return reach;
        if (!place.listed) ListSides(place);
        struct Filed {
            std::uint32_t lane, side;
            Way way;
        };
        std::vector<Filed> filed;
        std::vector<WayOut> ways;
        std::unordered_map<const Place*, std::uint32_t> throughLane;
        for (std::uint32_t i = 0; i < place.sides.size(); ++i) {
            ways.clear();
            if (!ReachOf(place.sides[i], more, &ways)) {
                reach.always.push_back(i);
                continue;
            }
            for (const WayOut& out : ways) {
                std::uint32_t lane = kNone;
                const std::uint32_t fresh = static_cast<std::uint32_t>(reach.lanes.size());
                if (out.through) {
                    auto at = throughLane.emplace(out.through, fresh);
                    lane = at.first->second;
                    if (at.second) {
                        reach.lanes.emplace_back();
                        reach.lanes.back().through = out.through;
                        reach.throughLanes.push_back(lane);
                    }
                } else {
                    // With one side to come the lanes at a position are told by their closing
                    // points' id; with two, one lane holds them all.
                    std::uint32_t& first = reach.byPosition.emplace(out.at, kNone).first->second;
                    for (std::uint32_t l = first; l != kNone && lane == kNone; l = reach.lanes[l].sibling) {
                        const Lane& had = reach.lanes[l];
                        if (more == 2 || (had.closingKnown == out.closingKnown && had.closing == out.closing))
                            lane = l;
                    }
                    if (lane == kNone) {
                        lane = fresh;
                        reach.lanes.emplace_back();
                        Lane& made = reach.lanes.back();
                        made.sibling = first;
                        if (more == 1) made.closing = out.closing, made.closingKnown = out.closingKnown;
                        first = lane;
                    }
                }
                filed.push_back(Filed{lane, i, out.way});
            }
        }
        // The ways lane by lane, each lane's in side order.
        std::vector<std::uint32_t> start, order, laneOf(filed.size());
        for (std::size_t f = 0; f < filed.size(); ++f) laneOf[f] = filed[f].lane;
        OrderByBucket(laneOf, reach.lanes.size(), &start, &order);
        for (std::uint32_t l = 0; l < reach.lanes.size(); ++l) {
            Lane& lane = reach.lanes[l];
            lane.begin = static_cast<std::uint32_t>(reach.sides.size());
            for (std::uint32_t o = start[l]; o < start[l + 1]; ++o) {
                const Filed& f = filed[order[o]];
                if (reach.sides.size() == lane.begin || reach.sides.back() != f.side) {
                    reach.sides.push_back(f.side);
                    reach.firstWay.push_back(static_cast<std::uint32_t>(reach.ways.size()));
                }
                bool had = false;
                for (std::size_t w = reach.firstWay.back(); w < reach.ways.size() && !had; ++w)
                    had = reach.ways[w].known == f.way.known && std::equal(f.way.ids, f.way.ids + 3, reach.ways[w].ids);
                if (!had) reach.ways.push_back(f.way);
            }
            lane.end = static_cast<std::uint32_t>(reach.sides.size());
        }
        reach.firstWay.push_back(static_cast<std::uint32_t>(reach.ways.size()));
        GroupAlways(place, more, &reach);
        reach.next.resize(reach.sides.size());
        for (std::uint32_t e = 0; e < reach.next.size(); ++e) reach.next[e] = e;
        reach.openAt.assign(reach.sides.size(), -1);
        reach.made = true;
        return reach;
    }

    // Files the always walked sides of the place into groups (see Reach), and lets the list go.
    // Whether a walk into a large chain is dead depends on the chain and, with two sides to
    // come after it, on the position of the member the side starts at; with one, on nothing
    // else (a triangle's last corner asks only where its sides lead; a quad's third, the start
    // and the second corner's member, fixed for the walk).
    void GroupAlways(const Place& place, int more, Reach* reach) {
        std::unordered_map<DeadKey, std::uint32_t, DeadHash> groupOf;
        std::vector<std::uint32_t> group(reach->always.size(), 0);
        std::uint32_t groups = 1;
        for (std::size_t i = 0; i < reach->always.size(); ++i) {
            const PlaceSide& side = place.sides[reach->always[i]];
            if (!side.endPlace) continue;
            const DeadKey key{side.endPlace, 0, more == 2 ? Key(side.q) : PosKey{0, 0, 0}};
            group[i] = groupOf.emplace(key, groups).first->second;
            if (group[i] == groups) ++groups;
        }
        std::vector<std::uint32_t> order;
        OrderByBucket(group, groups, &reach->groupBegin, &order);
        reach->groupSides.resize(order.size());
        for (std::size_t o = 0; o < order.size(); ++o) reach->groupSides[o] = reach->always[order[o]];
        std::vector<std::uint32_t>().swap(reach->always);
    }

    // The first entry of the lane from e on that may still close a loop (the lane's end at
    // none): entries all of whose ways the accepted patches refuse are passed over for good.
    std::uint32_t NextOpen(Reach& reach, const Lane& lane, std::uint32_t e) {
        while (e < lane.end) {
            std::uint32_t r = e;
            while (r < lane.end && reach.next[r] != r) r = reach.next[r];
            for (std::uint32_t c = e; c != r;) {  // shorten the path walked
                const std::uint32_t after = reach.next[c];
                reach.next[c] = r;
                c = after;
            }
            if (r >= lane.end) return lane.end;
            if (reach.openAt[r] == patches_->Count()) return r;
            bool refused = true;
            for (std::uint32_t w = reach.firstWay[r]; w < reach.firstWay[r + 1] && refused; ++w) {
                const Way& way = reach.ways[w];
                refused = way.known && HoldsAny(way.ids, 3, 3);
            }
            if (!refused) {
                reach.openAt[r] = patches_->Count();
                return r;
            }
            reach.next[r] = r + 1;
            e = r + 1;
        }
        return lane.end;
    }

    // Whether every loop of the lane's ways is refused for the walk in hand, whatever side
    // of the lane it goes along: with one side to come after the place as corner 2, a patch
    // holds the ids of the second corner, the place and the closing point; with two to come
    // after it as corner 1, through a large chain, a patch holds the ids of the place, that
    // chain and each point the chain's sides toward the start end at.
    bool LaneClosed(Place& place, const Lane& lane, int k) {
        std::uint32_t placeId = 0, ids[3];
        if (!PlaceId(place, &placeId)) return false;
        if (lane.through) {
            const std::vector<PlaceSide>* sides = TowardStart(*lane.through);
            if (!sides || !PlaceId(*lane.through, &ids[1])) return false;
            ids[0] = placeId;
            for (const PlaceSide& side : *sides)
                if (!ClosingId(side.end, &ids[2]) || !HoldsAny(ids, 3, 3)) return false;
            return true;
        }
        if (k != 2 || !lane.closingKnown) return false;
        ids[0] = CornerIdOf(from_[1]);
        ids[1] = placeId;
        ids[2] = lane.closing;
        return HoldsAny(ids, 3, 3);
    }

    // Walks the sides of the place that can come back to the start's position when `more`
    // sides are to come after this one (one or two), in side order. A walk from a fan's rim
    // into its centre took every spoke for each start, n^2 sides for a fan of n; the spokes
    // that can close a loop are two.
    template <typename WalkSide>
    void WalkReaching(Place& place, int k, int more, WalkSide walk) {
        Reach& reach = Reaching(place, more);
        struct Open {
            const Lane* lane;
            std::uint32_t at;  // an entry of the lane
            int openAt;        // the patch count at which the lane was last found open, or -1
            bool closed;
        };
        std::vector<Open> lanes;
        auto at = reach.byPosition.find(Key(corner_[0]));
        if (at != reach.byPosition.end())
            for (std::uint32_t l = at->second; l != kNone; l = reach.lanes[l].sibling)
                lanes.push_back(Open{&reach.lanes[l], reach.lanes[l].begin, -1, false});
        for (std::uint32_t l : reach.throughLanes)
            if (TowardStart(*reach.lanes[l].through)) lanes.push_back(Open{&reach.lanes[l], reach.lanes[l].begin, -1, false});
        // The always walked sides, group by group; a group into a large chain that leads
        // nowhere is passed over whole. Damaged files put hundreds of members in one chain,
        // each with a side into one such chain (splines sharing both ends), and looking at
        // each of those sides for each start took n^2 steps.
        struct Group {
            std::uint32_t side, at, end;  // the group's next side, at groupSides[at], before end
            bool operator>(const Group& o) const { return side > o.side; }
        };
        if (Done()) return;
        std::vector<Group> groups;
        for (std::uint32_t g = 0; g + 1 < reach.groupBegin.size(); ++g) {
            const std::uint32_t begin = reach.groupBegin[g], end = reach.groupBegin[g + 1];
            if (begin == end) continue;
            const PlaceSide& side = place.sides[reach.groupSides[begin]];
            if (g > 0 && Dead(*side.endPlace, k + 1, k + 1 + more, k == 1 ? side.q : from_[1])) continue;
            groups.push_back(Group{reach.groupSides[begin], begin, end});
        }
        std::make_heap(groups.begin(), groups.end(), std::greater<Group>());
        // The sides in side order: those always walked and the lanes' open entries.
        long long last = -1;
        for (;;) {
            if (Done()) return;
            std::uint32_t best = kNone;
            while (!groups.empty() && groups.front().side <= last) {
                std::pop_heap(groups.begin(), groups.end(), std::greater<Group>());
                Group& next = groups.back();
                if (++next.at < next.end) {
                    next.side = reach.groupSides[next.at];
                    std::push_heap(groups.begin(), groups.end(), std::greater<Group>());
                } else {
                    groups.pop_back();
                }
            }
            if (!groups.empty()) best = groups.front().side;
            const int count = patches_->Count();
            for (Open& open : lanes) {
                // A closed lane stays closed: patches are only added.
                if (!open.closed && open.openAt != count) {
                    open.closed = LaneClosed(place, *open.lane, k);
                    open.openAt = count;
                }
                if (open.closed) continue;
                const Lane& lane = *open.lane;
                while (open.at < lane.end && reach.sides[open.at] <= last) ++open.at;
                open.at = NextOpen(reach, lane, open.at);
                if (open.at < lane.end) best = std::min(best, reach.sides[open.at]);
            }
            if (best == kNone) return;
            walk(place.sides[best]);
            last = best;
        }
    }

    // Whether a walk that reaches the large chain as its corner k could close no loop at all,
    // whatever side it came by: every member stands where side k + 1 may not start, or, for
    // the last side, no side ends at the start, or every side leads into a large chain of
    // which the same holds one corner on. q1 is the member the second side was walked from
    // (a quad's fourth side may not start at its position). Kept for the start in hand.
    bool Dead(Place& place, int k, int target, const ControlPoint* q1) {
        const ControlPoint* refused = target == 3 ? nullptr : k == 2 ? corner_[0] : q1;
        if (place.uniform && place.sample && refused && SamePosition(place.sample, refused)) return true;
        const DeadKey key{&place, k * 8 + target, target == 4 && q1 ? Key(q1) : PosKey{0, 0, 0}};
        auto at = dead_.find(key);
        if (at != dead_.end() && at->second.first == starts_) return at->second.second;
        bool dead = true;
        // Each asks one side for each position its members stand at (and, further on, for each
        // chain they lead into), not each member: a damaged chain of thousands at one position
        // is asked about once for each start.
        if (k == target - 1) {
            if (const std::vector<PlaceSide>* sides = TowardStart(place))
                dead = refused && !place.towardStartMixed && SamePosition(sides->front().q, refused);
        } else {
            if (!place.listed) ListSides(place);
            for (const PlaceSide& side : place.exits) {
                if (refused && SamePosition(side.q, refused)) continue;
                if (!side.endPlace || !Dead(*side.endPlace, k + 1, target, q1)) {
                    dead = false;
                    break;
                }
            }
        }
        dead_[key] = {starts_, dead};
        return dead;
    }

    // The search is over, or this start's walk is.
    bool Done() const { return halt_; }

    // Counts a side walked; false once the start's budget is spent or Escape was pressed.
    // The clock is read now and then and the user asked only every 20 ms: asking costs a
    // round trip to the window system.
    bool Spend() {
        if (++walked_ > walkBudget_) halt_ = true;
        if ((++sinceClock_ & 1023) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastPoll_ >= std::chrono::milliseconds(20)) {
                lastPoll_ = now;
                if (Seam().AbortRequested()) stopped_ = halt_ = true;
            }
        }
        return !halt_;
    }

    void StartAt(ControlPoint* p, int pass) {
        bool hookPass = pass == 3;
        if (IsHook(p) != hookPass) return;
        walked_ = 0;
        halt_ = full_ || stopped_;
        ++starts_;
        int target = pass == 1 ? 3 : 4;
        ControlPoint* pole = nullptr;
        corner_[0] = p;
        if (ControlPoint* n = p->next; n && IsHook(n) == hookPass) {
            if (pass == 1) {
                if (IsPole(p)) pole = p;
                if (IsPole(n)) pole = n;
            }
            side_[0] = Side{p->inTangent, n->outTangent, 0, 1, true};
            corner_[1] = n;
            Follow(pole, n, p, 1, target);
        }
        if (ControlPoint* v = p->prev; v && IsHook(v) == hookPass && !Done()) {
            if (pass == 1) {
                if (IsPole(p)) pole = p;
                if (IsPole(v)) pole = v;
            }
            side_[0] = Side{p->outTangent, v->inTangent, 0, 1, false};
            corner_[1] = v;
            Follow(pole, v, p, 1, target);
        }
    }

    // c ends side k, walked from `from`; corner_[k] == c.
    void Follow(ControlPoint* pole, ControlPoint* c, ControlPoint* from, int k, int target) {
        if (k == target) {
            if (SamePosition(c, corner_[0])) {
                if (target == 3)
                    CloseTriangle(pole);
                else
                    CloseQuad();
            }
            return;
        }
        if (k < 1 || k > 3) return;  // loops have three or four sides
        if (!Spend()) return;
        // A side walked from a member at this position could only make loops that the
        // closing refuses (a collapsed diagonal): those members are not walked from.
        const ControlPoint* refused = Refused(k, target);
        ControlPoint* head = Head(c);
        if (Place* place = places_.empty() ? nullptr : BigPlace(head)) {
            // Damaged structures put hundreds of members in one chain: the chain is passed
            // over when no loop can go on from it, the last side is walked only from members
            // whose side ends at the start, and a side is not walked into a large chain that
            // leads nowhere.
            if (k >= 2 && Dead(*place, k, target, from_[1])) return;
            if (k == 1 && place->uniform && place->sample && refused && SamePosition(place->sample, refused)) return;
            if (!place->listed) ListSides(*place);
            auto walk = [&](const PlaceSide& side) {
                if (side.end == from || (refused && SamePosition(side.q, refused))) return;
                if (side.endPlace && k + 1 < target &&
                    Dead(*side.endPlace, k + 1, target, k == 1 ? side.q : from_[1]))
                    return;
                Walk(Candidate(pole, side.q, from, k, target, side.forward), side.q, side.end, k, target,
                     side.forward);
            };
            if (k == target - 1) {
                const std::vector<PlaceSide>* sides = TowardStart(*place);
                if (!sides) return;
                for (const PlaceSide& side : *sides) {
                    if (Done()) return;
                    walk(side);
                }
            } else {
                // Sides still to come after this one: one or two (loops have three or four).
                WalkReaching(*place, k, target - 1 - k, walk);
            }
            return;
        }
        const bool poles = target == 3 && (k == 1 || k == 2);  // only triangles use a pole
        // The last side closes a loop only where it ends at the start.
        const ControlPoint* closing = k + 1 == target ? corner_[0] : nullptr;
        int guard = 0;
        for (ControlPoint* q = head; q && !halt_ && guard++ < kChainGuard; q = q->attachNext) {
            if (IsHook(q) || (refused && SamePosition(q, refused))) continue;
            ControlPoint* cand = pole;
            from_[k] = q;
            if (ControlPoint* n = q->next; n && n != from) {
                if (poles) {
                    if (IsPole(q)) cand = q;
                    if (IsPole(n)) cand = n;
                }
                if (!closing || SamePosition(n, closing)) {
                    Record(k, q, n, true);
                    Follow(k == 3 ? nullptr : cand, n, q, k + 1, target);
                }
            }
            if (halt_) return;
            if (ControlPoint* v = q->prev; v && v != from) {
                if (poles) {
                    if (IsPole(q)) cand = q;
                    if (IsPole(v)) cand = v;
                }
                if (!closing || SamePosition(v, closing)) {
                    Record(k, q, v, false);
                    Follow(k == 3 ? nullptr : cand, v, q, k + 1, target);
                }
            }
        }
    }

    // The point whose position the member that walks side k + 1 must not share: the start
    // for the second side of a triangle and the third of a quad (the loop would close on a
    // side of no length where the closing wants a corner apart), the second corner for the
    // fourth side of a quad.
    const ControlPoint* Refused(int k, int target) const {
        if (target == 3) return k == 1 ? corner_[0] : nullptr;
        if (k == 2) return corner_[0];
        if (k == 3) return from_[1];
        return nullptr;
    }

    // The pole candidate for the side walked from q: only triangles use one; the tests of
    // q's forward side come first and what they leave holds for its backward side too.
    static ControlPoint* Candidate(ControlPoint* pole, ControlPoint* q, ControlPoint* from, int k, int target,
                                   bool forward) {
        if (target != 3 || (k != 1 && k != 2)) return pole;
        ControlPoint* cand = pole;
        if (ControlPoint* n = q->next; n && n != from) {
            if (IsPole(q)) cand = q;
            if (IsPole(n)) cand = n;
        }
        if (!forward)
            if (ControlPoint* v = q->prev; v && v != from) {
                if (IsPole(q)) cand = q;
                if (IsPole(v)) cand = v;
            }
        return cand;
    }

    // Walks side k + 1 from q to e and on.
    void Walk(ControlPoint* cand, ControlPoint* q, ControlPoint* e, int k, int target, bool forward) {
        from_[k] = q;
        Record(k, q, e, forward);
        Follow(k == 3 ? nullptr : cand, e, q, k + 1, target);
    }

    // Side k + 1 walked from q to e; sides 3 and 4 are recorded from their far end.
    void Record(int k, ControlPoint* q, ControlPoint* e, bool forward) {
        corner_[k + 1] = e;
        const float* qt = forward ? q->inTangent : q->outTangent;
        const float* et = forward ? e->outTangent : e->inTangent;
        if (k < 2)
            side_[k] = Side{qt, et, k, k + 1, forward};
        else
            side_[k] = Side{et, qt, k + 1, k, !forward};
    }

    int SplineOf(const ControlPoint* cp) const {
        if (!splineByNumber_.empty() && cp->number < splineByNumber_.size() && !repeated_.count(cp->number))
            return splineByNumber_[cp->number];
        auto at = splineOf_.find(cp);
        return at == splineOf_.end() ? -1 : at->second;
    }

    bool OnOneSpline(ControlPoint* const* points, int n) {
        int first = SplineOf(points[0]);
        if (first < 0) return false;
        for (int i = 1; i < n; ++i)
            if (SplineOf(points[i]) != first) return false;
        return true;
    }

    // Whether an accepted patch holds ids carrying at least `needed` of the n given ids
    // (counted with repeats). Such a patch holds one of any distinct ids that carry more than
    // n - needed, so only the patches listed under such ids are looked at: those with the
    // shortest lists (a fan's centre is a corner of every triangle, and walking its list for
    // each triangle took n^2 steps).
    bool HoldsAny(const std::uint32_t* ids, int n, int needed) {
        std::uint32_t values[4];
        int mult[4];
        int d = Distinct(ids, n, values, mult);
        int total = 0;
        for (int i = 0; i < d; ++i) total += mult[i];
        int order[4] = {0, 1, 2, 3};
        int length[4];
        for (int i = 0; i < d; ++i) length[i] = ListLength(values[i]);
        for (int i = 1; i < d; ++i)
            for (int j = i; j > 0 && length[order[j]] < length[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
        // Any set of ids with weight >= needed meets every set of weight > total - needed.
        int weight = 0;
        for (int o = 0; o < d && weight <= total - needed; ++o) {
            const int i = order[o];
            weight += mult[i];
            for (int e = FirstOf(values[i]); e >= 0; e = link_[e]) {
                const Patch& p = (*patches_)[e / 4];
                int held = 0;
                for (int k = 0; k < d; ++k)
                    for (std::uint32_t own : p.cornerIds)
                        if (own == values[k]) {
                            held += mult[k];
                            break;
                        }
                if (held >= needed) return true;
            }
        }
        return false;
    }

    // The patches that hold an id: a list threaded through link_, one entry per
    // (patch, distinct corner) as patch * 4 + corner.
    int FirstOf(std::uint32_t id) const {
        if (id < dense_.size()) return dense_[id];
        auto at = sparse_.find(id);
        return at == sparse_.end() ? -1 : at->second;
    }
    // The number of patches that hold an id.
    int ListLength(std::uint32_t id) const {
        if (id < denseLength_.size()) return denseLength_[id];
        auto at = sparseLength_.find(id);
        return at == sparseLength_.end() ? 0 : at->second;
    }
    void Index(int patch) {
        const std::uint32_t* ids = (*patches_)[patch].cornerIds;
        link_.resize(static_cast<std::size_t>(patch + 1) * 4, -1);
        for (int k = 0; k < 4; ++k) {
            bool repeat = false;
            for (int j = 0; j < k; ++j) repeat |= ids[j] == ids[k];
            if (repeat) continue;
            int entry = patch * 4 + k;
            int* headSlot = ids[k] < dense_.size() ? &dense_[ids[k]] : nullptr;
            if (!headSlot) headSlot = &sparse_.emplace(ids[k], -1).first->second;
            link_[entry] = *headSlot;
            *headSlot = entry;
            if (ids[k] < denseLength_.size())
                ++denseLength_[ids[k]];
            else
                ++sparseLength_[ids[k]];
        }
    }

    void CloseQuad() {
        // corner_: A, B, C, D, T; from_[1..3]: Q1, Q2, Q3.
        ControlPoint *q1 = from_[1], *q2 = from_[2], *q3 = from_[3], *t = corner_[4];
        if (SamePosition(q3, q1) || SamePosition(t, q2)) return;
        ControlPoint* loop[4] = {q1, q2, q3, t};
        std::uint32_t ids[4];
        CornerIds(loop, ids);
        if (HoldsAny(ids, 4, 3)) return;
        if (OnOneSpline(loop, 4)) return;
        ControlPoint* corners[4] = {corner_[0], corner_[1], corner_[2], corner_[3]};
        const float* pairs[4][2];
        std::uint16_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            pairs[i][0] = side_[i].start;
            pairs[i][1] = side_[i].end;
            if (side_[i].runs) bits |= kSideDirBits[i];
        }
        AddPatch(bits, corners, pairs);
    }

    void CloseTriangle(ControlPoint* pole) {
        ControlPoint *q1 = from_[1], *s = corner_[3];
        if (SamePosition(s, q1)) return;
        std::uint32_t ids[4];
        if (TriangleTaken(ids)) return;
        if (pole && ApexOf(pole) < 0) {
            KeepStray(ids);
            return;
        }
        MakeTriangle(pole);
    }

    // Whether the triangle in hand is taken already or lies on one spline; its corner ids
    // in ids.
    bool TriangleTaken(std::uint32_t ids[4]) {
        ControlPoint* loop[4] = {from_[1], from_[2], corner_[3], corner_[3]};
        CornerIds(loop, ids);
        return HoldsAny(ids, 3, 3) || OnOneSpline(loop, 3);
    }

    // AttachChainHead: a short walk, or remembered for a long one. A walk up a chain that ends
    // at its head gives that head to every point it passed (their own walks are the rest of
    // it), so a large chain is walked once, not once for each member met (a fan's centre is a
    // corner of every triangle). A chain that loops is walked afresh each time, as
    // AttachChainHead walks it.
    ControlPoint* ChainHead(ControlPoint* cp) {
        ControlPoint* q = cp;
        for (int i = 0; i < kBigChain && q->attachPrev; ++i) q = q->attachPrev;
        if (!q->attachPrev) return q;
        auto known = chainHead_.find(cp);
        if (known != chainHead_.end()) return known->second;
        std::vector<ControlPoint*>& path = headPath_;
        path.clear();
        ControlPoint* p = cp;
        ControlPoint* head = nullptr;
        ControlPoint* saved = cp;
        long steps = 0, power = 1;
        while (p->attachPrev) {
            if (p != cp) {
                auto at = chainHead_.find(p);
                if (at != chainHead_.end()) {
                    head = at->second;
                    break;
                }
            }
            path.push_back(p);
            p = p->attachPrev;
            if (p == saved) return AttachChainHead(cp);  // the chain loops
            if (++steps == power) {
                saved = p;
                power *= 2;
                steps = 0;
            }
        }
        if (!head) head = p;
        for (ControlPoint* q : path) chainHead_[q] = head;
        return head;
    }

    std::uint32_t CornerIdOf(ControlPoint* cp) { return IsHook(cp) ? cp->number : ChainHead(cp)->number; }

    // GetPatchCornerIds through the remembered heads.
    void CornerIds(ControlPoint* const points[4], std::uint32_t ids[4]) {
        for (int i = 0; i < 4; ++i) ids[i] = CornerIdOf(points[i]);
    }

    // The members of cp's chain after its head (at most 2^20); a large chain is counted once.
    int CountAttachedPoints(ControlPoint* cp) {
        ControlPoint* head = ChainHead(cp);
        int n = 0;
        ControlPoint* m = head->attachNext;
        for (; m && n < kBigChain; m = m->attachNext) ++n;
        if (!m) return n;
        auto known = attachedCount_.find(head);
        if (known != attachedCount_.end()) return known->second;
        for (; m && n < 1 << 20; m = m->attachNext) ++n;
        attachedCount_[head] = n;
        return n;
    }

    // The walk corner (A = 0, B, C) at the pole's position; -1 at none.
    int ApexOf(const ControlPoint* pole) const {
        for (int k = 0; k < 3; ++k)
            if (SamePosition(pole, corner_[k])) return k;
        return -1;
    }

    // A walk's pole candidate can be left over from the other branch at a place (the tests of
    // a member's forward side hold for its backward side too), so it may stand at none of the
    // triangle's corners. Such a triangle (of three corners apart) is kept aside, with the
    // candidate its own sides give (the last pole among their ends, or none), and made after
    // the three-sided pass unless another start made it: in an imported mesh a triangle beside
    // poles can be met by nothing but such walks, and would be a hole. Where another start
    // makes it, it is made as before.
    struct Stray {
        ControlPoint* corners[4];
        ControlPoint* from[3];
        Side sides[3];
        ControlPoint* pole;
    };
    void KeepStray(const std::uint32_t ids[4]) {
        // Two corners at one place (a side along welded points) make no triangle.
        if (SamePosition(corner_[0], corner_[1]) || SamePosition(corner_[1], corner_[2]) ||
            SamePosition(corner_[2], corner_[0]))
            return;
        std::array<std::uint32_t, 3> key{ids[0], ids[1], ids[2]};
        std::sort(key.begin(), key.end());
        if (!strayIds_.insert(key).second) return;
        Stray stray{};
        std::copy(corner_, corner_ + 4, stray.corners);
        std::copy(from_, from_ + 3, stray.from);
        std::copy(side_, side_ + 3, stray.sides);
        for (ControlPoint* end : {corner_[0], corner_[1], from_[1], corner_[2], from_[2], corner_[3]})
            if (IsPole(end)) stray.pole = end;
        strays_.push_back(stray);
    }
    void MakeStrayTriangles() {
        for (const Stray& stray : strays_) {
            if (full_ || stopped_) break;
            std::copy(stray.corners, stray.corners + 4, corner_);
            std::copy(stray.from, stray.from + 3, from_);
            std::copy(stray.sides, stray.sides + 3, side_);
            std::uint32_t ids[4];
            if (!TriangleTaken(ids)) MakeTriangle(stray.pole);
        }
        strays_.clear();
        strayIds_.clear();
    }

    // Stores the triangle in hand: apex and order from the pole candidate, or without one
    // from the patches accepted so far and the sizes of the corners' places.
    void MakeTriangle(ControlPoint* pole) {
        ControlPoint *q1 = from_[1], *q2 = from_[2], *s = corner_[3];
        ControlPoint *a = corner_[0], *b = corner_[1], *c = corner_[2];
        int order[3];
        const float* side4 = PatchZeroTangent;
        bool side4Runs = false;
        ControlPoint* walk[3] = {a, b, c};
        if (pole) {
            const int apex = ApexOf(pole);
            if (apex < 0) return;  // a stray's own candidate always stands at a corner
            auto near = [&](ControlPoint* corner) {
                return (pole->next && SamePosition(pole->next, corner)) ||
                       (pole->prev && SamePosition(pole->prev, corner));
            };
            static const int kOrders[3][2][3] = {{{0, 2, 1}, {0, 1, 2}}, {{1, 2, 0}, {1, 0, 2}}, {{2, 0, 1}, {2, 1, 0}}};
            static const int kTest[3] = {2, 2, 0};
            const int* chosen = kOrders[apex][near(walk[kTest[apex]]) ? 0 : 1];
            std::copy(chosen, chosen + 3, order);
            ControlPoint* m = pole->attachPrev;
            ControlPoint* third = walk[order[2]];
            bool mNear = (m->next && SamePosition(m->next, third)) || (m->prev && SamePosition(m->prev, third));
            ControlPoint* x = mNear ? m->attachPrev : m;
            if (!x->prev) {
                side4 = x->inTangent;
            } else if (!x->next) {
                side4 = x->outTangent;
                side4Runs = true;
            } else {
                Vec3 apexPos = walk[order[0]]->Position();
                Vec3 d0 = apexPos - walk[order[1]]->Position();
                Vec3 dn = apexPos - x->next->Position();
                Vec3 dp = apexPos - x->prev->Position();
                d0.Normalize();
                dn.Normalize();
                dp.Normalize();
                if (DotProduct(dn, d0) < DotProduct(dp, d0)) {
                    side4 = x->outTangent;
                    side4Runs = true;
                } else {
                    side4 = x->inTangent;
                }
            }
        } else {
            if (!firstCornersBuilt_) {
                // Built at the first need, then kept up to date by AddPatch.
                for (int i = 0; i < patches_->Count(); ++i) {
                    const float* p = (*patches_)[i].cornerPos[0];
                    firstCorners_.insert(PosKey{p[0], p[1], p[2]});
                }
                firstCornersBuilt_ = true;
            }
            if (firstCorners_.count(Key(a))) {
                order[0] = 0, order[1] = 1, order[2] = 2;
            } else if (firstCorners_.count(Key(b))) {
                order[0] = 1, order[1] = 0, order[2] = 2;
            } else if (firstCorners_.count(Key(c))) {
                order[0] = 2, order[1] = 0, order[2] = 1;
            } else {
                int atB = CountAttachedPoints(q1), atC = CountAttachedPoints(q2), atA = CountAttachedPoints(s);
                if (atB > atA && atB > atC) {
                    order[0] = 0, order[1] = 1, order[2] = 2;
                } else if (atA >= atC) {
                    order[0] = 2, order[1] = 0, order[2] = 1;
                } else {
                    order[0] = 1, order[1] = 0, order[2] = 2;
                }
            }
        }
        // Walked sides of a triangle join corners 0-1, 1-2 and 0-2 (walk index 3 is A).
        auto sideFor = [&](int from, int to, const float** pair, bool* runs) {
            for (int i = 0; i < 3; ++i) {
                int sf = side_[i].from % 3, st = side_[i].to % 3;
                if (sf == from && st == to) {
                    pair[0] = side_[i].start, pair[1] = side_[i].end, *runs = side_[i].runs;
                    return;
                }
                if (sf == to && st == from) {
                    pair[0] = side_[i].end, pair[1] = side_[i].start, *runs = !side_[i].runs;
                    return;
                }
            }
        };
        const float* pairs[4][2];
        bool runs[4];
        sideFor(order[0], order[1], pairs[0], &runs[0]);
        sideFor(order[1], order[2], pairs[1], &runs[1]);
        sideFor(order[0], order[2], pairs[2], &runs[2]);
        pairs[3][0] = pairs[3][1] = side4;
        runs[3] = side4Runs;
        std::uint16_t bits = 0;
        for (int i = 0; i < 4; ++i)
            if (runs[i]) bits |= kSideDirBits[i];
        ControlPoint* corners[4] = {walk[order[0]], walk[order[1]], walk[order[2]], walk[order[0]]};
        AddPatch(bits, corners, pairs);
    }

    static PosKey Key(const ControlPoint* cp) { return PosKey{cp->vectors[0], cp->vectors[1], cp->vectors[2]}; }

    void AddPatch(std::uint16_t bits, ControlPoint* const corners[4], const float* const pairs[4][2]) {
        Patch* slot = patches_->Append();
        if (!slot) {
            full_ = halt_ = true;
            return;
        }
        slot->flags = bits | (mode_ == 1 ? PATCH_CP_CORNERS : 0);
        for (int i = 0; i < 4; ++i) {
            ControlPoint* h = corners[i];
            slot->corners[i] = mode_ == 1 ? h : nullptr;
            slot->cornerPos[i] = h->vectors;
            // A hook corner is the hook itself: its position lies on its carrying segment at
            // its parameter (kept there by the hook updates), so the patch meets the patches
            // along that segment; its sides keep the tangents of the splines walked.
            slot->sideStart[i] = pairs[i][0];
            slot->sideEnd[i] = pairs[i][1];
        }
        CornerIds(corners, slot->cornerIds);
        if (corners[0]->flags & CP_FLIP_NORMALS) slot->flags |= PATCH_USER_REVERSED;
        ColourFoundPatch(slot, colors_);
        if (firstCornersBuilt_) firstCorners_.insert(Key(corners[0]));
        Index(patches_->Count() - 1);
    }

    SplineNode* splines_;
    ColorMapNode* colors_;
    PatchArray* patches_;
    int mode_;
    bool full_ = false;
    bool stopped_ = false;  // Escape
    bool halt_ = false;     // full, stopped, or the start's budget spent
    long long walked_ = 0, walkBudget_ = kMinWalkBudget;
    long long starts_ = 0;
    int largestChain_ = 0;
    unsigned sinceClock_ = 0;
    std::chrono::steady_clock::time_point lastPoll_ = std::chrono::steady_clock::now();
    std::unordered_map<const ControlPoint*, Place> places_;
    std::unordered_map<const ControlPoint*, ControlPoint*> headOf_;  // members of the large chains
    std::unordered_map<const ControlPoint*, ControlPoint*> chainHead_;  // ChainHead's answers
    std::vector<ControlPoint*> headPath_;
    std::unordered_map<const ControlPoint*, int> attachedCount_;  // by chain head
    // Dead: (place, corner and loop size, the second side's member's position) -> (start, answer).
    // With level 0 it keys a large chain (or none) and a member's position: a place's exits and
    // the groups of its always walked sides.
    struct DeadKey {
        const Place* place;
        int level;
        PosKey q1;
        bool operator==(const DeadKey& o) const { return place == o.place && level == o.level && q1 == o.q1; }
    };
    struct DeadHash {
        std::size_t operator()(const DeadKey& k) const {
            return std::hash<const void*>()(k.place) ^ (PosHash()(k.q1) * 31u) ^ std::size_t(k.level);
        }
    };
    std::unordered_map<DeadKey, std::pair<long long, bool>, DeadHash> dead_;
    std::unordered_map<const ControlPoint*, int> splineOf_;
    std::unordered_set<PosKey, PosHash> firstCorners_;
    bool firstCornersBuilt_ = false;
    std::vector<Stray> strays_;
    std::set<std::array<std::uint32_t, 3>> strayIds_;
    std::vector<int> splineByNumber_;                // spline index per point number (dense)
    std::unordered_set<std::uint32_t> repeated_;     // numbers carried by several points
    std::vector<int> dense_;                         // first entry per id (dense ids)
    std::unordered_map<std::uint32_t, int> sparse_;  // the same for other ids
    std::vector<int> denseLength_;                   // entries per id (dense ids)
    std::unordered_map<std::uint32_t, int> sparseLength_;
    std::vector<int> link_;                          // next entry holding the same id
    ControlPoint* corner_[5] = {};
    ControlPoint* from_[4] = {};
    Side side_[4] = {};
};

}  // namespace

void GetPatchCornerIds(ControlPoint* const points[4], std::uint32_t ids[4]) {
    for (int i = 0; i < 4; ++i) ids[i] = CornerId(points[i]);
}

int FindPatches(SplineNode* splines, ColorMapNode* colors, PatchArray* patches, int* count, int mode,
                bool* truncated, bool* stopped) {
    ClearColorMapMarks(colors);
    Finder finder(splines, colors, patches, mode);
    finder.Run();
    *count = patches->Count();
    if (truncated) *truncated = finder.Full();
    if (stopped) *stopped = finder.Stopped();
    return 1;
}
