/*
 * Creates, links and frees control points, and refreshes tangents and hook positions after a
 * change. MakePoint supplies the record and its float block, the insert functions link it along a
 * spline, and AttachPoint joins it to the points at the same place. Removal and freeing take a
 * point out of its attach chain first, so that no partner keeps a pointer to it. Attach chains are
 * walked through BoundedWalk, while walks along a spline end at the loop-end flag or an open end.
 * UpdateHooks evaluates segments from stored tangents, so those must be current before it runs.
 */
#include "model/spline/control_point.h"

#include <new>

#include "model/spline/cubic_segment.h"
#include "foundation/util/memory_pool.h"

// These wrappers have the shape of SplineAllocFn and SplineFreeFn, so MakePoint can take them as
// arguments. Both pairs draw on the same pool.
void* AllocControlPointMem(std::size_t size) { return PoolAlloc(size); }
void FreeControlPointMem(void* p) { PoolFree(p); }
void* SplineAlloc(std::size_t size) { return PoolAlloc(size); }
void SplineFree(void* p) { PoolFree(p); }

namespace {

// A record and a block of `floats` floats from the given memory; null when either fails.
ControlPoint* MakePoint(int floats, SplineAllocFn allocRecord, SplineFreeFn freeRecord, SplineAllocFn allocBlock) {
    void* mem = allocRecord(sizeof(ControlPoint));
    if (!mem) return nullptr;
    // The empty parentheses zero the whole record, so flags, links and settings start at 0 or
    // null. The float block is not cleared here and relies on the allocator returning zero-filled
    // memory.
    ControlPoint* cp = new (mem) ControlPoint();
    float* block = nullptr;
    // The allocator may throw instead of returning null. The record is not yet reachable by any
    // caller, so it has to be released here on both paths or it would leak.
    try {
        block = static_cast<float*>(allocBlock(sizeof(float) * floats));
    } catch (...) {
        freeRecord(mem);
        throw;
    }
    if (!block) {
        freeRecord(mem);
        return nullptr;
    }
    cp->vectors = block;
    // The tangents point into the block and have no memory of their own, so freeing the block ends
    // them too.
    cp->inTangent = block + 3;
    cp->outTangent = block + 6;
    return cp;
}

void DefaultSettings(ControlPoint* cp) {
    cp->alphaIn = cp->gammaIn = 0;
    cp->alphaOut = cp->gammaOut = 0;
    cp->magnitudeIn = cp->magnitudeOut = 1.0f;
}

void CopySettings(ControlPoint* to, const ControlPoint* from) {
    to->alphaIn = from->alphaIn;
    to->gammaIn = from->gammaIn;
    to->magnitudeIn = from->magnitudeIn;
    to->alphaOut = from->alphaOut;
    to->gammaOut = from->gammaOut;
    to->magnitudeOut = from->magnitudeOut;
}

// Links cp after `after` with its six settings; without `after` cp is a lone smooth point
// with default settings.
void LinkAfter(ControlPoint* cp, ControlPoint* after) {
    if (!after) {
        cp->flags = CP_SMOOTH;
        DefaultSettings(cp);
        return;
    }
    // after->next has to be read before it is overwritten. Behind the last point of a closed
    // spline it is the first point, whose prev then becomes cp, so the ring stays closed.
    cp->next = after->next;
    after->next = cp;
    cp->prev = after;
    if (cp->next) cp->next->prev = cp;
    CopySettings(cp, after);
}

// Walks a linked chain with Brent's cycle test, so that a corrupted chain that loops is
// still walked to an end: each member is visited at least once and the walk stops once a
// loop is detected.
template <typename Step>
class BoundedWalk {
public:
    BoundedWalk(ControlPoint* start, Step step) : current_(start), saved_(start), step_(step) {}
    ControlPoint* Current() const { return current_; }
    // Reads the link out of the current member, so a visitor must not free or detach that member
    // before this call.
    void Advance() {
        current_ = step_(current_);
        if (!current_) return;
        // In a loop of two, A and B, the walk gives A, B, A and then stops at B, the saved point.
        // A visitor must therefore bear meeting a member twice.
        if (current_ == saved_) {
            current_ = nullptr;  // back at a point already met: the chain loops
            return;
        }
        // The saved point moves up after 1, 2, 4, 8 ... steps. It thus ends up inside the loop
        // with a span at least as long as the loop, even when the loop does not lead back to the
        // start.
        if (++steps_ == power_) {
            saved_ = current_;
            power_ *= 2;
            steps_ = 0;
        }
    }

private:
    ControlPoint* current_;
    ControlPoint* saved_;
    Step step_;
    long steps_ = 0;
    long power_ = 1;
};

template <typename Step>
BoundedWalk<Step> Walk(ControlPoint* start, Step step) {
    return BoundedWalk<Step>(start, step);
}

// Starts from the head, so the whole chain is visited whichever member is passed in. A null cp
// visits nothing.
template <typename Fn>
void ForEachAttached(ControlPoint* cp, Fn fn) {
    for (auto w = Walk(AttachChainHead(cp), [](ControlPoint* p) { return p->attachNext; }); w.Current();
         w.Advance())
        fn(w.Current());
}

// Accepts null, which lets callers test prev, next and attachNext without checking them first.
bool IsHook(const ControlPoint* cp) { return cp && (cp->flags & CP_HOOK); }

}  // namespace

ControlPoint* NewControlPoint() {
    return MakePoint(kVectorBlockFloats, AllocControlPointMem, FreeControlPointMem, SplineAlloc);
}

ControlPoint* NewHookControlPoint() {
    return MakePoint(kHookBlockFloats, AllocControlPointMem, FreeControlPointMem, SplineAlloc);
}

void FreeControlPoint(ControlPoint* cp) {
    if (!cp) return;
    // The block goes first, because its address is held in the record.
    if (cp->vectors) SplineFree(cp->vectors);
    FreeControlPointMem(cp);
}

// --- Building splines -------------------------------------------------------------------

ControlPoint* InsertControlPoint(ControlPoint* after, const Vec3& position) {
    ControlPoint* cp = NewControlPoint();
    if (!cp) return nullptr;
    cp->SetPosition(position);
    cp->number = kUnassignedNumber;
    if (after) {
        if (after->flags & CP_LOOP_END) {
            // the new point becomes the last point of the closed spline
            after->flags &= ~CP_LOOP_END;
            cp->flags |= CP_LOOP_END;
        }
        // LinkAfter copies the six settings but no flags, so the smooth flag is passed on here. A
        // lone point gets it from LinkAfter instead.
        if (after->flags & CP_SMOOTH) cp->flags |= CP_SMOOTH;
    }
    LinkAfter(cp, after);
    UpdateTangentsAround(cp);
    return cp;
}

ControlPoint* PrependControlPoint(ControlPoint** holder, ControlPoint* first, const Vec3& position) {
    if (!first) {
        ControlPoint* cp = InsertControlPoint(nullptr, position);
        if (cp) *holder = cp;
        return cp;
    }
    // On failure neither *holder nor the spline has been changed.
    ControlPoint* cp = NewControlPoint();
    if (!cp) return nullptr;
    cp->SetPosition(position);
    cp->number = kUnassignedNumber;
    *holder = cp;
    if (first->flags & CP_SMOOTH) cp->flags |= CP_SMOOTH;
    cp->next = first;
    cp->prev = first->prev;
    if (cp->prev) cp->prev->next = cp;  // a closed spline's last point now closes onto cp
    first->prev = cp;
    // No flag has to move on a closed spline: its last point stays last and keeps the loop-end
    // flag.
    CopySettings(cp, first);
    UpdateTangentsAround(cp);
    return cp;
}

ControlPoint* InsertControlPointWith(ControlPoint* after, float x, float y, SplineAllocFn allocate,
                                     SplineFreeFn free) {
    // The same allocator serves record and block, so both must later go back through the matching
    // free function and not through FreeControlPoint, which returns memory to the pool.
    ControlPoint* cp = MakePoint(kVectorBlockFloats, allocate, free, allocate);
    if (!cp) return nullptr;
    cp->vectors[0] = x;
    cp->vectors[1] = y;
    cp->number = kUnassignedNumber;
    LinkAfter(cp, after);
    // No tangent update here: the curves made this way (channel keys) set their tangents by
    // their own rule, which the spline rule would overwrite two keys away.
    return cp;
}

bool RemoveControlPoint(ControlPoint** holder, ControlPoint* cp) {
    if (!holder || !*holder || !cp) return false;
    // Find cp on the spline, remembering the link that points at it.
    ControlPoint** link = holder;
    ControlPoint* first = *holder;
    ControlPoint* at = first;
    // The search ends at an open end, at the loop end or back at the first point, so a foreign cp
    // is refused before anything is changed.
    while (at != cp) {
        ControlPoint* following = SplineWalkNext(at);
        if (!following || following == first) return false;  // not on this spline
        link = &at->next;
        at = following;
    }
    if (cp->next) {
        // Removing the last point of a closed spline makes its predecessor the last. Taking 3 from
        // the ring 1, 2, 3 first moves the flag to 2.
        if ((cp->flags & CP_LOOP_END) && cp->prev) cp->prev->flags |= CP_LOOP_END;
        cp->next->prev = cp->prev;
    }
    *link = cp->next;
    if (cp->prev) cp->prev->next = cp->next;
    DetachPoint(cp);
    // A closed spline left with a single point or two points is opened.
    ControlPoint* head = *holder;
    if (head == cp) {
        *holder = nullptr;  // cp was the only point of a closed spline of one
        head = nullptr;
    }
    // Equal prev and next on the head mean that two points are left, or one linked to itself. With
    // 1 and 2 left, 2 loses the loop-end flag and its next, and 1 loses its prev.
    if (head && head->prev && head->prev == head->next) {
        ControlPoint* other = head->next;
        other->flags &= ~CP_LOOP_END;
        other->next = nullptr;
        head->prev = nullptr;
    } else if (head && head->prev == head) {
        head->prev = head->next = nullptr;
        head->flags &= ~CP_LOOP_END;
    }
    FreeControlPoint(cp);
    return true;
}

void FreeSpline(ControlPoint* first) {
    ControlPoint* cp = first;
    while (cp) {
        // The successor is read before cp is freed, as the link is gone afterwards.
        ControlPoint* following = SplineWalkNext(cp);
        if (following == first) following = nullptr;  // closed without a loop-end flag
        DetachPoint(cp);
        FreeControlPoint(cp);
        cp = following;
    }
}

SplineCount CountSplinePoints(const ControlPoint* first) {
    SplineCount result{0, false};
    for (const ControlPoint* cp = first; cp;) {
        ++result.count;
        // Only the flag makes the result closed. A ring without it is still counted once, because
        // the walk stops on returning to first, but it is reported as open. A null first gives 0
        // and open.
        if (cp->flags & CP_LOOP_END) {
            result.closed = true;
            break;
        }
        cp = cp->next;
        if (cp == first) break;
    }
    return result;
}

// --- Attach chains ----------------------------------------------------------------------

ControlPoint* AttachChainHead(ControlPoint* cp) {
    if (!cp) return nullptr;
    ControlPoint* last = cp;
    // On a chain that loops there is no head, and the last member visited is returned.
    for (auto w = Walk(cp, [](ControlPoint* p) { return p->attachPrev; }); w.Current(); w.Advance())
        last = w.Current();
    return last;
}

void AttachPoint(ControlPoint* member, ControlPoint* cp) {
    ControlPoint* tail = member;
    for (auto w = Walk(AttachChainHead(member), [](ControlPoint* p) { return p->attachNext; }); w.Current();
         w.Advance())
        tail = w.Current();
    // member may be any point of the chain, since the new point goes behind the tail. Clearing
    // attachNext would cut off a chain cp already headed, hence the need for cp to be in none.
    tail->attachNext = cp;
    cp->attachPrev = tail;
    cp->attachNext = nullptr;
}

void DetachPoint(ControlPoint* cp) {
    // The rest of the chain stays together: taking A from A, B, C leaves B as the head. Clearing
    // cp's own links lets it be attached again.
    if (cp->attachPrev) {
        cp->attachPrev->attachNext = cp->attachNext;
        if (cp->attachNext) cp->attachNext->attachPrev = cp->attachPrev;
    } else if (cp->attachNext) {
        cp->attachNext->attachPrev = nullptr;
    }
    cp->attachPrev = cp->attachNext = nullptr;
}

// --- Tangents and hooks -----------------------------------------------------------------

void UpdateTangentsAround(ControlPoint* cp) {
    ForEachAttached(cp, [](ControlPoint* m) {
        // Hooks and the points beside them are left alone; UpdateHookNeighbourTangents handles
        // those neighbours.
        if (IsHook(m) || IsHook(m->prev) || IsHook(m->next)) return;
        ComputeTangents(m);
        // The refresh reaches two points to each side: a change at point 5 recomputes 3 to 7, as
        // far as they exist.
        if (m->next) {
            ComputeTangents(m->next);
            if (m->next->next) ComputeTangents(m->next->next);
        }
        if (m->prev) {
            ComputeTangents(m->prev);
            if (m->prev->prev) ComputeTangents(m->prev->prev);
        }
    });
}

float HookParameter(const ControlPoint* hook) { return hook->vectors[kHookParameter]; }
void SetHookParameter(ControlPoint* hook, float t) { hook->vectors[kHookParameter] = t; }

ControlPoint* FindHookSegmentStart(ControlPoint* hook) {
    if (!hook) return nullptr;
    for (auto w = Walk(hook, [](ControlPoint* p) { return p->attachPrev; }); w.Current(); w.Advance()) {
        ControlPoint* p = w.Current();
        // Hooks, the starting one included, and points that end their spline carry no segment
        // here. The nearest earlier member with a next is taken.
        if (!IsHook(p) && p->next) return p;
    }
    return nullptr;
}

namespace {

Vec3 PointOnSegment(const ControlPoint* s, const ControlPoint* n, float t) {
    Vec3 out;
    // A segment is shaped by the In tangent of its start and the Out tangent of its end.
    EvalCubicSegment(s->Position(), s->In(), n->Out(), n->Position(), t, out);
    return out;
}

}  // namespace

void UpdateHooks(ControlPoint* cp) {
    ForEachAttached(cp, [](ControlPoint* m) {
        // A hook on the segment that starts at this place is itself a member of the chain, so the
        // walk meets it and sets it afresh from its parameter.
        if (IsHook(m)) {
            ControlPoint* s = FindHookSegmentStart(m);
            if (s) m->SetPosition(PointOnSegment(s, s->next, HookParameter(m)));
        }
        // A hook on the segment that ends at m sits in the chain of m->prev, which this walk does
        // not visit, so it is reached from there.
        if (m->prev && IsHook(m->prev->attachNext)) {
            ControlPoint* h = m->prev->attachNext;
            h->SetPosition(PointOnSegment(m->prev, m, HookParameter(h)));
        }
    });
}

void UpdateHookNeighbourTangents(ControlPoint* cp) {
    // Takes up the points UpdateTangentsAround passes over. It belongs after UpdateHooks, once the
    // neighbouring hooks have their new positions.
    ForEachAttached(cp, [](ControlPoint* m) {
        if (IsHook(m->prev)) ComputeTangents(m);
        if (IsHook(m->next)) ComputeTangents(m);
    });
}
