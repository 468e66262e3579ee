/*
 * Edits the structure of a spline list: numbering, joining, splitting, reversing, deleting and
 * hiding. Points are linked by prev and next along a spline and by attachPrev and attachNext
 * across an attach chain, and hooks sit in a run directly after the point whose segment carries
 * them. A closed spline is a ring whose last point has CP_LOOP_END, and an edit has to keep the
 * ring, the flag and the node's first pointer in agreement. Joining, splitting and reversing leave
 * tangents to be recomputed by a later call such as UpdateSplines.
 */
#include "model/spline/spline_edit.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "model/spline/cubic_segment.h"

SplineNode* FindSplineOfCp(SplineNode* list, const ControlPoint* cp) {
    for (SplineNode* node = list; node; node = node->next)
        for (ControlPoint* p = node->first; p; p = SplineWalkNext(p))
            if (p == cp) return node;
    return nullptr;
}

std::uint32_t MaxCpNumber(SplineNode* list) {
    std::uint32_t highest = 0;
    ForEachListPoint(list, [&](ControlPoint* cp) {
        if (cp->number > highest && cp->number < kUnassignedNumber) highest = cp->number;
    });
    return highest;
}

void NumberControlPoints(SplineNode* list, std::int32_t* n) {
    std::int32_t limit = *n < 0 ? 0 : *n;
    std::int32_t highest = limit;
    std::unordered_set<std::uint32_t> seen;
    ForEachListPoint(list, [&](ControlPoint* cp) {
        // The first point with a given number from 1 to limit keeps it; zero, larger and repeated
        // numbers are replaced by new ones above the limit. With a limit of 5, the numbers 2, 2,
        // 9, 0 become 2, 6, 7, 8 and n becomes 8.
        bool inRange = cp->number >= 1 && cp->number <= static_cast<std::uint32_t>(limit);
        if (inRange && seen.insert(cp->number).second) return;
        cp->number = static_cast<std::uint32_t>(++highest);
        seen.insert(cp->number);
    });
    *n = highest;
}

void UpdateSplines(SplineNode* list) {
    // Hooks are placed first, on the curve given by the tangents stored so far. The second pass
    // follows because a moved hook changes the chords of its neighbours.
    ForEachListPoint(list, [](ControlPoint* cp) {
        if (!(cp->flags & CP_HOOK)) return;
        ControlPoint* s = FindHookSegmentStart(cp);
        if (!s || !s->next) return;
        Vec3 at;
        EvalCubicSegment(s->Position(), s->In(), s->next->Out(), s->next->Position(), HookParameter(cp), at);
        cp->SetPosition(at);
    });
    ForEachListPoint(list, [](ControlPoint* cp) { ComputeTangents(cp); });
}

void UpdateSplineTangentsOf(ControlPoint* cp) {
    // Back to the first point of an open spline; a closed one starts anywhere.
    ControlPoint* first = cp;
    while (first->prev && first->prev != cp && !(first->prev->flags & CP_LOOP_END)) first = first->prev;
    // In a closed spline last.next is the first point again, so the walk has to stop there as well
    // as at null.
    for (ControlPoint* p = first; p;) {
        ComputeTangents(p);
        p = p->next;
        if (p == first) break;
    }
}

void UnlinkSplineNode(SplineNode** holder, SplineNode* node) {
    for (SplineNode** link = holder; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            SplineFree(node);
            return;
        }
    }
}

void DeleteSpline(SplineNode** holder, SplineNode* node) {
    for (SplineNode** link = holder; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            FreeSpline(node->first);
            SplineFree(node);
            return;
        }
    }
}

void ReverseHookOrder(ControlPoint* cp) {
    ControlPoint* first = cp->attachNext;
    if (!first || !(first->flags & CP_HOOK)) return;
    ControlPoint* last = first;
    while (last->attachNext && (last->attachNext->flags & CP_HOOK)) last = last->attachNext;
    ControlPoint* after = last->attachNext;
    // Relink the run in reverse between cp and after.
    ControlPoint* link = cp;
    for (ControlPoint* h = last;;) {
        // The old predecessor must be read before attachPrev is overwritten. Mirroring the
        // parameters keeps them ascending in the new order: 0.2, 0.5, 0.7 becomes 0.3, 0.5, 0.8.
        ControlPoint* before = (h == first) ? nullptr : h->attachPrev;
        link->attachNext = h;
        h->attachPrev = link;
        SetHookParameter(h, 1.0f - HookParameter(h));
        link = h;
        if (!before) break;
        h = before;
    }
    link->attachNext = after;
    if (after) after->attachPrev = link;
}

void InsertHookByParameter(ControlPoint* carrier, ControlPoint* hook) {
    float t = HookParameter(hook);
    ControlPoint* at = carrier;
    // Keeps the run in ascending order and stops at the first member that is not a hook. A hook
    // with an equal parameter ends up after the new one. The hook's old chain links are
    // overwritten, so it must be detached beforehand.
    while (at->attachNext && (at->attachNext->flags & CP_HOOK) && HookParameter(at->attachNext) < t)
        at = at->attachNext;
    hook->attachNext = at->attachNext;
    if (hook->attachNext) hook->attachNext->attachPrev = hook;
    at->attachNext = hook;
    hook->attachPrev = at;
}

namespace {

void SwapSettings(ControlPoint* cp) {
    std::swap(cp->alphaIn, cp->alphaOut);
    std::swap(cp->gammaIn, cp->gammaOut);
    std::swap(cp->magnitudeIn, cp->magnitudeOut);
    // The angles change sign along with the side they belong to, while the magnitudes are scale
    // factors and are just exchanged.
    cp->alphaIn = -cp->alphaIn;
    cp->alphaOut = -cp->alphaOut;
    cp->gammaIn = -cp->gammaIn;
    cp->gammaOut = -cp->gammaOut;
    for (int i = 0; i < 3; ++i) std::swap(cp->inTangent[i], cp->outTangent[i]);
}

// Takes the hook run that follows cp out of cp's chain and returns its first hook.
ControlPoint* DetachHookRun(ControlPoint* cp) {
    ControlPoint* first = cp->attachNext;
    if (!first || !(first->flags & CP_HOOK)) return nullptr;
    ControlPoint* last = first;
    while (last->attachNext && (last->attachNext->flags & CP_HOOK)) last = last->attachNext;
    cp->attachNext = last->attachNext;
    if (cp->attachNext) cp->attachNext->attachPrev = cp;
    // Both ends of the run are cut to null, which InsertHookRun needs to find the last hook.
    first->attachPrev = nullptr;
    last->attachNext = nullptr;
    return first;
}

// Puts a detached hook run directly after cp in its chain.
void InsertHookRun(ControlPoint* cp, ControlPoint* run) {
    ControlPoint* last = run;
    while (last->attachNext) last = last->attachNext;
    last->attachNext = cp->attachNext;
    if (last->attachNext) last->attachNext->attachPrev = last;
    cp->attachNext = run;
    run->attachPrev = cp;
}

}  // namespace

void ReverseSpline(SplineNode* node) {
    ControlPoint* first = node->first;
    if (!first) return;
    bool closed = false;
    if (first->prev) {
        closed = true;
        // The ring is opened first so that the loops below end at a null next.
        ControlPoint* last = first->prev;
        last->flags &= ~CP_LOOP_END;
        last->next = nullptr;
        first->prev = nullptr;
    }
    // Each hook run rides on the segment cp -> cp.next; after the reversal that segment
    // starts at the old next, so the run (reversed, parameters mirrored) moves there.
    struct Move {
        ControlPoint* to;
        ControlPoint* run;
    };
    std::vector<Move> moves;
    for (ControlPoint* cp = first; cp; cp = cp->next) {
        // A hook followed by another hook is a member of the same run, not the carrier of a new
        // one.
        if ((cp->flags & CP_HOOK) || !cp->next) continue;
        if (!cp->attachNext || !(cp->attachNext->flags & CP_HOOK)) continue;
        ReverseHookOrder(cp);
        // The run is put aside rather than inserted at once, since the loop would meet it again on
        // reaching cp.next and reverse it a second time.
        moves.push_back(Move{cp->next, DetachHookRun(cp)});
    }
    ControlPoint* cp = first;
    while (cp) {
        ControlPoint* following = cp->next;
        std::swap(cp->prev, cp->next);
        SwapSettings(cp);
        // Ends up at the old last point, which is the new first one.
        node->first = cp;
        cp = following;
    }
    for (const Move& m : moves) InsertHookRun(m.to, m.run);
    if (closed) {
        ControlPoint* newFirst = node->first;
        // The old first point is now the last, so it takes over the loop-end flag. The ring A, B,
        // C becomes C, B, A with the flag on A.
        newFirst->prev = first;
        first->next = newFirst;
        first->flags |= CP_LOOP_END;
    }
}

namespace {

bool IsOpenEnd(const ControlPoint* cp) { return !(cp->flags & CP_LOOP_END) && (!cp->prev || !cp->next); }

}  // namespace

bool JoinSplines(SplineNode** holder, ControlPoint* a, ControlPoint* b) {
    if (!a || !b || a == b || !IsOpenEnd(a) || !IsOpenEnd(b)) return false;
    SplineNode* nodeA = FindSplineOfCp(*holder, a);
    SplineNode* nodeB = FindSplineOfCp(*holder, b);
    if (!nodeA || !nodeB) return false;
    if (nodeA == nodeB) {
        // Both ends of one spline: close it rather than free a point still in use.
        if (nodeA->first->prev) return false;
        ControlPoint* first = nodeA->first;
        ControlPoint* last = first;
        while (last->next) last = last->next;
        if (first == last) return false;
        last->next = first;
        first->prev = last;
        last->flags |= CP_LOOP_END;
        return true;
    }
    // One of the two end points survives and the other is freed, preferably the one without
    // attachments. Joining 1, 2, 3 and 4, 5, 6 at 3 and 4 keeps 4: both splines are reversed, to
    // 6, 5, 4 and 3, 2, 1, and the result is 6, 5, 4, 2, 1.
    ControlPoint* keep = b;
    ControlPoint* drop = a;
    bool aLinked = a->attachPrev || a->attachNext;
    bool bLinked = b->attachPrev || b->attachNext;
    if (aLinked && !bLinked) {
        keep = a;
        drop = b;
    } else if (aLinked && bLinked) {
        // a leaves its chain; the rest of that chain follows the end of b's chain.
        ControlPoint* rest = a->attachPrev ? AttachChainHead(a) : a->attachNext;
        DetachPoint(a);
        // If both points were in the same chain, the rest is already linked to b, and appending it
        // would make the chain circular.
        if (rest && AttachChainHead(rest) != AttachChainHead(b)) {
            ControlPoint* tail = b;
            while (tail->attachNext) tail = tail->attachNext;
            tail->attachNext = rest;
            rest->attachPrev = tail;
        }
    }
    SplineNode* keepNode = keep == a ? nodeA : nodeB;
    SplineNode* dropNode = keep == a ? nodeB : nodeA;
    if (!keep->next && !keep->prev) {
        // A lone point: nothing to orient.
    } else if (!keep->prev) {
        // The kept point must be the last of its spline and the dropped one the first of its own,
        // so that drop's successor can follow keep.
        ReverseSpline(keepNode);
    }
    if (!drop->next) ReverseSpline(dropNode);
    ControlPoint* after = drop->next;
    keep->next = after;
    if (after) after->prev = keep;
    // The In side shapes the segment towards next, which now comes from the dropped point, so its
    // settings come along. The kept point's position and Out settings stay.
    keep->alphaIn = drop->alphaIn;
    keep->gammaIn = drop->gammaIn;
    keep->magnitudeIn = drop->magnitudeIn;
    DetachPoint(drop);
    drop->next = drop->prev = nullptr;
    UnlinkSplineNode(holder, dropNode);
    FreeControlPoint(drop);
    return true;
}

int SplitSplineAfter(SplineNode** holder, ControlPoint* cp) {
    SplineNode* node = FindSplineOfCp(*holder, cp);
    if (!node) return 0;
    ControlPoint* following = cp->next;
    if (node->first->prev) {
        // Closed: open it after cp.
        ControlPoint* last = node->first->prev;
        // Last and first become ordinary neighbours and the ring is cut after cp instead: A, B, C,
        // D split after B becomes C, D, A, B, still one spline. These links must be set before the
        // cut, because cp can itself be the last point.
        last->flags &= ~CP_LOOP_END;
        last->next = node->first;
        node->first->prev = last;
        cp->next = nullptr;
        following->prev = nullptr;
        node->first = following;
        return 1;
    }
    if (!following) return 1;
    // Allocated before any link is cut, so a failure leaves the spline whole.
    SplineNode* rest = NewSplineNode(following);
    if (!rest) return 0;
    cp->next = nullptr;
    following->prev = nullptr;
    *SplineListTail(holder) = rest;
    return 1;
}

void ShowHiddenPoints(SplineNode* list, SplineNode* parallel) {
    ForEachListPoint(list, [](ControlPoint* cp) { cp->flags &= ~CP_HIDDEN; });
    ForEachListPoint(parallel, [](ControlPoint* cp) { cp->flags &= ~CP_HIDDEN; });
}

void HideUnselectedPoints(SplineNode* list, SplineNode* parallel, SelectionNode* selection) {
    // Everything is hidden first, then the whole attach chain of each selected point and partner
    // is shown again. An empty selection hides all points of both lists.
    ForEachListPoint(list, [](ControlPoint* cp) { cp->flags |= CP_HIDDEN; });
    ForEachListPoint(parallel, [](ControlPoint* cp) { cp->flags |= CP_HIDDEN; });
    auto show = [](ControlPoint* member) {
        for (ControlPoint* m = member ? AttachChainHead(member) : nullptr; m; m = m->attachNext)
            m->flags &= ~CP_HIDDEN;
    };
    for (SelectionNode* n = selection; n; n = n->next) {
        show(n->point);
        show(n->partner);
    }
}
