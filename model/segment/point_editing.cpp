/*
 * Edits the control points of a segment and their selection. Points at one place are linked in an
 * attach chain, so selecting, moving and extruding work on chains as well as on single points. The
 * segment's model splines and working splines are walked in step to find each point's partner, so
 * insertion and extrusion have to add to both lists alike, and they number the points only once
 * both additions have succeeded. EDIT_CURRENT_SELECTED marks the current point's selection as a
 * passing one that moves with that point; EDIT_STEP_FORWARD decides on which side of it a new
 * point goes.
 */
#include "model/segment/point_editing.h"

#include <unordered_map>
#include <unordered_set>

#include "foundation/math/transform.h"
#include "foundation/util/messages.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_edit.h"

namespace {

bool ChainHasSelected(ControlPoint* cp) {
    for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext)
        if (m->flags & CP_SELECTED) return true;
    return false;
}

// A null member is accepted and does nothing, so RotateSelected can pass a missing partner without
// a test.
void SetChainPosition(ControlPoint* member, const Vec3& p) {
    for (ControlPoint* m = member ? AttachChainHead(member) : nullptr; m; m = m->attachNext) m->SetPosition(p);
}

// Looks only backwards from cp, so of the selected members of a chain just the first gets false.
// RotateSelected relies on this to turn each place once.
bool EarlierMemberSelected(const ControlPoint* cp) {
    for (const ControlPoint* m = cp->attachPrev; m; m = m->attachPrev)
        if (m->flags & CP_SELECTED) return true;
    return false;
}

// Frees the copies, not their sources. Copies already linked into runs must have next and prev
// cleared first, as CopySelectedSplines does when a node cannot be made.
void FreeLonePoints(const CopyPairs& pairs) {
    for (const auto& p : pairs) {
        DetachPoint(p.second);
        FreeControlPoint(p.second);
    }
}

}  // namespace

// Copies the selected stretches of splines as new splines at the end of the list at newSlot;
// *pairs receives source and copy in selection order. Every step that can return 0 comes before
// the first change to *selection, *pairs or that list, so a failure leaves all three as they were.
// A result of 1 with empty *pairs means that nothing selected formed a stretch of two points.
int CopySelectedSplines(SplineNode** newSlot, SelectionNode** selection, CopyPairs* pairs) {
    // 1. Lone copies of the points that can be copied.
    std::vector<ControlPoint*> drop;
    CopyPairs made;
    std::unordered_map<ControlPoint*, ControlPoint*> copyOf;
    for (SelectionNode* n = *selection; n; n = n->next) {
        ControlPoint* cp = n->point;
        // Only a point with two neighbours can count as isolated. On an open spline A-B-C-D with
        // A, B and D selected, D has no next and is copied here, but its run of one is dropped in
        // step 3. D stays selected, whereas an isolated point also leaves the selection.
        bool isolated = cp->prev && cp->next && !(cp->prev->flags & CP_SELECTED) && !(cp->next->flags & CP_SELECTED);
        if ((cp->flags & CP_HIDDEN) || isolated) {
            drop.push_back(cp);
            continue;
        }
        ControlPoint* c = InsertControlPoint(nullptr, cp->Position());
        if (!c) {
            FreeLonePoints(made);
            return 0;
        }
        c->alphaIn = cp->alphaIn, c->gammaIn = cp->gammaIn, c->magnitudeIn = cp->magnitudeIn;
        c->alphaOut = cp->alphaOut, c->gammaOut = cp->gammaOut, c->magnitudeOut = cp->magnitudeOut;
        c->number = cp->number;
        if (!(cp->flags & CP_SMOOTH)) c->flags &= ~CP_SMOOTH;
        made.push_back({cp, c});
        copyOf[cp] = c;
    }
    // 2. Runs in spline order; a run starts at a copied point whose predecessor is not copied,
    // or (for a wholly copied closed spline) at the first unused point.
    std::vector<std::vector<ControlPoint*>> runs;
    std::unordered_set<ControlPoint*> used;
    // Collects copied points from start until one is not copied or already used, then links their
    // copies in the same order; the sources' own links stay untouched. Coming back to start is
    // what shows a closed spline: from A in a closed A-B-C the walk takes all three, meets A again
    // and sets closed.
    auto buildRun = [&](ControlPoint* start) {
        std::vector<ControlPoint*> run;
        bool closed = false;
        for (ControlPoint* p = start; p && copyOf.count(p) && !used.count(p);) {
            used.insert(p);
            run.push_back(p);
            p = p->next;
            if (p == start) closed = true;
        }
        ControlPoint* last = nullptr;
        for (ControlPoint* p : run) {
            ControlPoint* c = copyOf[p];
            if (last) {
                last->next = c;
                c->prev = last;
            }
            last = c;
        }
        // The size test keeps a lone point that follows itself from being linked to itself; its
        // run is dropped as a single in step 3.
        if (closed && run.size() > 1) {
            ControlPoint* first = copyOf[run.front()];
            last->next = first;
            first->prev = last;
            last->flags |= CP_LOOP_END;
        }
        runs.push_back(run);
    };
    // Copies are listed in selection order, which need not be spline order, so points in mid-run
    // are passed over here. If C of a selected A-B-C came first and began a run, it would form a
    // run of its own and be dropped as a single.
    for (const auto& m : made)
        if (!used.count(m.first) && !(m.first->prev && copyOf.count(m.first->prev))) buildRun(m.first);
    // Whatever is unused now has a copied predecessor all the way round, so it belongs to a wholly
    // copied closed spline and any of its points can start the run.
    for (const auto& m : made)
        if (!used.count(m.first)) buildRun(m.first);
    // 3. New spline nodes for runs of two or more; single copies are dropped.
    std::vector<SplineNode*> nodes;
    std::unordered_set<ControlPoint*> kept;
    for (const auto& run : runs) {
        if (run.size() < 2) continue;
        SplineNode* node = NewSplineNode(copyOf[run.front()]);
        if (!node) {
            for (SplineNode* n : nodes) SplineFree(n);
            for (const auto& m : made) m.second->next = m.second->prev = nullptr;
            FreeLonePoints(made);
            return 0;
        }
        nodes.push_back(node);
        for (ControlPoint* p : run) kept.insert(p);
    }
    for (ControlPoint* cp : drop) RemoveFromSelection(selection, cp);
    pairs->clear();
    for (const auto& m : made) {
        if (kept.count(m.first)) {
            pairs->push_back(m);
        } else {
            FreeControlPoint(m.second);
            // Without this the chain step below would still find the freed copy and attach it.
            copyOf.erase(m.first);
        }
    }
    // Copies of one place share a chain, in the order of the sources' chain.
    std::unordered_set<ControlPoint*> headsDone;
    // Several pairs can have sources in one chain; headsDone lets only the first of them build the
    // copies' chain. With sources S1, S2, S3 of which S1 and S3 were copied, S3's copy is attached
    // to S1's and S2 is passed over.
    for (const auto& m : *pairs) {
        ControlPoint* head = AttachChainHead(m.first);
        if (!headsDone.insert(head).second) continue;
        ControlPoint* firstCopy = nullptr;
        for (ControlPoint* s = head; s; s = s->attachNext) {
            auto at = copyOf.find(s);
            if (at == copyOf.end()) continue;
            if (!firstCopy)
                firstCopy = at->second;
            else
                AttachPoint(firstCopy, at->second);
        }
    }
    SplineNode** tail = SplineListTail(newSlot);
    for (SplineNode* n : nodes) {
        *tail = n;
        tail = &n->next;
    }
    return 1;
}

// Turns each selected place about centre. The new position is worked out from the model point
// alone and given to the partner's chain too, so both end at the same place whatever the partner's
// position was before.
void RotateSelected(EditState* state, const Vec3& centre, const Vec3& angles) {
    Transform r;
    MakeTransformXZY(&r, Vec3(), angles);
    for (SelectionNode* n = state->selection; n; n = n->next) {
        // A chain with two selected members would otherwise be turned twice, since the first one
        // already moves the whole chain.
        if (EarlierMemberSelected(n->point)) continue;
        Vec3 old = n->point->Position();
        Vec3 p = old - centre;
        TransformPoint(r, &p);
        p += centre;
        // A set bit lets its coordinate change and a clear bit puts the old value back: with
        // g_axisLocks at 0x03, x and y take the rotated values and z stays.
        if (!(g_axisLocks & 0x01)) p.x = old.x;
        if (!(g_axisLocks & 0x02)) p.y = old.y;
        if (!(g_axisLocks & 0x04)) p.z = old.z;
        SetChainPosition(n->point, p);
        SetChainPosition(n->partner, p);
    }
}

namespace {

void RemoveSelectedMembers(SelectionNode** selection, ControlPoint* cp) {
    for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext)
        if (m->flags & CP_SELECTED) RemoveFromSelection(selection, m);
}

bool InSet(const std::unordered_set<ControlPoint*>& set, ControlPoint* cp) {
    for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext)
        if (set.count(m)) return true;
    return false;
}

}  // namespace

// Works by place: when any member of a point's chain is selected, all selected members leave the
// selection, those on other splines included. Otherwise only this spline's own point is added.
void ComplementSplineSelection(SplineNode* model, SplineNode* working, ControlPoint* point, EditState* state) {
    SplineNode* node = FindSplineOfCp(model, point);
    if (!node) return;
    for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
        if (cp->flags & CP_HIDDEN) continue;
        if (ChainHasSelected(cp))
            RemoveSelectedMembers(&state->selection, cp);
        else
            AddToSelection(&state->selection, cp, FindPartnerPoint(model, working, cp));
    }
}

void ComplementAllSelection(Segment* segment) {
    EditState* state = segment->editState;
    SplineNode* model = segment->ModelSplines() ? *segment->ModelSplines() : nullptr;
    if (!state || !model) return;
    // Chains are judged by the selection on entry, not by the flags, which change during the walk.
    // If A and B are attached on two splines and only A is selected, reaching A deselects it; by
    // its flags B would then look unselected and be added, but the set still holds A and keeps B
    // out.
    std::unordered_set<ControlPoint*> before;
    for (SelectionNode* n = state->selection; n; n = n->next) before.insert(n->point);
    for (SplineNode *m = model, *w = segment->workingSplines; m; m = m->next, w = w ? w->next : nullptr) {
        for (ControlPoint *cp = m->first, *wp = w ? w->first : nullptr; cp;
             cp = SplineWalkNext(cp), wp = wp ? SplineWalkNext(wp) : nullptr) {
            if (cp->flags & CP_HIDDEN) continue;
            if (InSet(before, cp))
                RemoveSelectedMembers(&state->selection, cp);
            else
                AddToSelection(&state->selection, cp, wp);
        }
    }
}

// The corners may come in any order and points on the border count as inside. The working point's
// position is the one tested, the model's only where there is no working point. Points that
// project() refuses are left alone.
void RubberBandSelect(Segment* segment, const ViewProjector& project, int x1, int y1, int x2, int y2,
                      bool remove) {
    EditState* state = segment->editState;
    SplineNode* model = segment->ModelSplines() ? *segment->ModelSplines() : nullptr;
    if (!state || !model) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    std::unordered_set<ControlPoint*> before;
    for (SelectionNode* n = state->selection; n; n = n->next) before.insert(n->point);
    for (SplineNode *m = model, *w = segment->workingSplines; m; m = m->next, w = w ? w->next : nullptr) {
        for (ControlPoint *cp = m->first, *wp = w ? w->first : nullptr; cp;
             cp = SplineWalkNext(cp), wp = wp ? SplineWalkNext(wp) : nullptr) {
            if (cp->flags & CP_HIDDEN) continue;
            int x, y;
            if (!project((wp ? wp : cp)->Position(), &x, &y)) continue;
            if (x < x1 || x > x2 || y < y1 || y > y2) continue;
            // Removing clears the whole chain, while adding takes one member per place: once it is
            // selected, ChainHasSelected turns away the others attached to it.
            if (remove)
                RemoveSelectedMembers(&state->selection, cp);
            else if (!InSet(before, cp) && !ChainHasSelected(cp))
                AddToSelection(&state->selection, cp, wp);
        }
    }
}

// Spreads the selection until nothing more can be reached: a selected point brings in its chain,
// and each point brings in its whole spline. With splines 1 and 2 attached at one place, a point
// on 1 takes all of 1, thereby the attached point of 2, and through it all of 2.
void ExtendSelectionToSplines(Segment* segment) {
    EditState* state = segment->editState;
    SplineNode* model = segment->ModelSplines() ? *segment->ModelSplines() : nullptr;
    if (!state || !model) return;
    std::unordered_map<ControlPoint*, ControlPoint*> partnerOf;
    std::unordered_map<ControlPoint*, SplineNode*> splineOf;
    for (SplineNode *m = model, *w = segment->workingSplines; m; m = m->next, w = w ? w->next : nullptr)
        for (ControlPoint *p = m->first, *q = w ? w->first : nullptr; p;
             p = SplineWalkNext(p), q = q ? SplineWalkNext(q) : nullptr) {
            partnerOf[p] = q;
            splineOf[p] = m;
        }
    std::vector<ControlPoint*> work;
    for (SelectionNode* n = state->selection; n; n = n->next) work.push_back(n->point);
    std::unordered_set<SplineNode*> splinesDone;
    // Points already selected are not queued again, which together with splinesDone makes the loop
    // end. The points selected at the start are put in the work list directly, as this test would
    // turn them away.
    auto take = [&](ControlPoint* cp) {
        if (cp->flags & CP_SELECTED) return;
        auto partner = partnerOf.find(cp);
        if (partner == partnerOf.end()) return;  // not a point of the model splines
        AddToSelection(&state->selection, cp, partner->second);
        work.push_back(cp);
    };
    while (!work.empty()) {
        ControlPoint* cp = work.back();
        work.pop_back();
        for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext) take(m);
        auto spline = splineOf.find(cp);
        if (spline == splineOf.end() || !splinesDone.insert(spline->second).second) continue;
        for (ControlPoint* p = spline->second->first; p; p = SplineWalkNext(p)) take(p);
    }
}

void GroupConnected(Segment* segment) {
    EditState* state = segment->editState;
    if (!state) return;
    ControlPoint* cp = state->currentPoint;
    if (cp && !(cp->flags & CP_SELECTED) && (state->flags & EDIT_CURRENT_SELECTED)) ComplementPoint(state);
    // With the flag gone the current point's selection is an ordinary one, which ClearCpSelection
    // and StepCurrent no longer take back.
    state->flags &= ~EDIT_CURRENT_SELECTED;
    ExtendSelectionToSplines(segment);
}

namespace {

// The segment's edit state when it has a current point; otherwise message 51 and null.
EditState* StateWithCurrentPoint(Segment* segment) {
    EditState* state = segment->editState;
    if (state && state->currentPoint) return state;
    MessageBoxRes(kMsgNoControlPointSelected, 0);
    return nullptr;
}

}  // namespace

// Takes back only a passing selection. A current point selected without EDIT_CURRENT_SELECTED
// stays selected.
void ClearCpSelection(EditState* state) {
    if (!(state->flags & EDIT_CURRENT_SELECTED)) return;
    state->flags &= ~EDIT_CURRENT_SELECTED;
    if (state->currentPoint) RemoveFromSelection(&state->selection, state->currentPoint);
}

// Has three cases: an ordinary selected point is deselected; one with a passing selection keeps it
// for good, as only the flag is dropped; an unselected one is added with its partner.
void ComplementPoint(EditState* state) {
    ControlPoint* cp = state->currentPoint;
    if (!cp) {
        MessageBoxRes(kMsgNoControlPointSelected, 0);
        return;
    }
    if ((cp->flags & CP_SELECTED) && !(state->flags & EDIT_CURRENT_SELECTED)) {
        RemoveFromSelection(&state->selection, cp);
    } else if (state->flags & EDIT_CURRENT_SELECTED) {
        state->flags &= ~EDIT_CURRENT_SELECTED;
    } else {
        AddToSelection(&state->selection, cp, state->currentPartner);
    }
}

void ToggleAttachedPoints(Segment* segment) {
    EditState* state = StateWithCurrentPoint(segment);
    if (!state) return;
    // Must come before the chain is tested, or a place where just the current point has its
    // passing selection would count as selected and be cleared instead of selected.
    ClearCpSelection(state);
    ControlPoint* cp = state->currentPoint;
    if (ChainHasSelected(cp)) {
        for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext) RemoveFromSelection(&state->selection, m);
    } else {
        for (ControlPoint* m = AttachChainHead(cp); m; m = m->attachNext)
            AddToSelection(&state->selection, m, FindPartnerPoint(*segment->ModelSplines(), segment->workingSplines, m));
    }
}

void DeselectAll(EditState* state) {
    if (!state->selection) return;
    // Clears the flag along with the point; left set, it would make the next StepCurrent select
    // the point it steps to.
    ClearCpSelection(state);
    ClearSelection(&state->selection);
}

void SelectAll(Segment* segment) {
    if (!segment->editState) return;
    // Emptying the selection first makes the complement add every point that is not hidden.
    DeselectAll(segment->editState);
    ComplementAllSelection(segment);
}

namespace {

// Moves the current point, and with it a passing selection if there is one. The old point must be
// removed before currentPoint is overwritten.
void StepCurrent(Segment* segment, ControlPoint* to) {
    EditState* state = segment->editState;
    if (state->flags & EDIT_CURRENT_SELECTED) RemoveFromSelection(&state->selection, state->currentPoint);
    state->currentPoint = to;
    state->currentPartner = FindPartnerPoint(*segment->ModelSplines(), segment->workingSplines, to);
    if (state->flags & EDIT_CURRENT_SELECTED) AddToSelection(&state->selection, to, state->currentPartner);
}

}  // namespace

// Each place in the chain has two states, one per value of EDIT_STEP_FORWARD, and every second
// call moves on. In a chain A, B, starting at A with the flag clear, the calls give B set, B
// clear, A set, A clear. The last member wraps round to the head.
void SelectNextAttachedSpline(Segment* segment) {
    EditState* state = StateWithCurrentPoint(segment);
    if (!state) return;
    ControlPoint* cp = state->currentPoint;
    if (!(state->flags & EDIT_STEP_FORWARD)) {
        state->flags |= EDIT_STEP_FORWARD;
        StepCurrent(segment, cp->attachNext ? cp->attachNext : AttachChainHead(cp));
    } else {
        state->flags &= ~EDIT_STEP_FORWARD;
    }
}

// Undoes one SelectNextAttachedSpline: from B with the flag set it goes back to A with the flag
// clear. The head wraps round to the last member.
void SelectPrevAttachedSpline(Segment* segment) {
    EditState* state = StateWithCurrentPoint(segment);
    if (!state) return;
    ControlPoint* cp = state->currentPoint;
    if (state->flags & EDIT_STEP_FORWARD) {
        state->flags &= ~EDIT_STEP_FORWARD;
        ControlPoint* to = cp->attachPrev;
        if (!to)
            for (to = cp; to->attachNext;) to = to->attachNext;
        StepCurrent(segment, to);
    } else {
        state->flags |= EDIT_STEP_FORWARD;
    }
}

namespace {

// Places a new point next to c in one list: before c (c's spline found in `list`) or after.
ControlPoint* PlacePoint(SplineNode* list, ControlPoint* c, bool before, const Vec3& position) {
    if (!before || !c) return InsertControlPoint(c, position);
    SplineNode* node = FindSplineOfCp(list, c);
    if (!node) return nullptr;
    ControlPoint** link = &node->first;
    // PrependControlPoint is given the very pointer that leads to c: the node's first field, or
    // the next field of the point before c.
    if (node->first != c) {
        ControlPoint* p = node->first;
        while (p->next != c) p = p->next;
        link = &p->next;
    }
    ControlPoint* cp = PrependControlPoint(link, c, position);
    // A new first point of a closed spline: the node's first field follows.
    if (cp && node->first == c && link != &node->first) node->first = cp;
    return cp;
}

}  // namespace

// With extend set, one point is added beside the current point in each list. With extend 0 two
// points are made at the same position: the first pair goes out through firstModel and
// firstWorking without a spline node being made here, and the second becomes current. Returns 0
// when a point cannot be made.
int InsertCp(Segment* segment, const Vec3& position, ControlPoint** firstModel, ControlPoint** firstWorking,
             int extend) {
    if (!segment->editState) segment->editState = new EditState;
    EditState* state = segment->editState;
    if (!segment->record) segment->SetModelRecord(NewEmptyModelRecord());
    SplineNode* model = *segment->ModelSplines();
    bool before = !(state->flags & EDIT_STEP_FORWARD) && extend != 0;
    ControlPoint* c = state->currentPoint;
    ControlPoint* w = state->currentPartner;
    ControlPoint* newModel = PlacePoint(model, c, before && c, position);
    if (!newModel) return 0;
    ControlPoint* newWorking = PlacePoint(segment->workingSplines, w, before && w, position);
    if (!newWorking) {
        // The model point is taken out again so that the two lists keep matching.
        SplineNode* node = FindSplineOfCp(model, newModel);
        ControlPoint** holder = node ? &node->first : &newModel;
        RemoveControlPoint(holder, newModel);
        return 0;
    }
    if (!extend) {
        if (firstModel) *firstModel = newModel;
        if (firstWorking) *firstWorking = newWorking;
        ControlPoint* second = InsertControlPoint(newModel, position);
        ControlPoint* secondWorking = second ? InsertControlPoint(newWorking, position) : nullptr;
        // Covers both failures, as the working point is not tried when the second model point
        // could not be made.
        if (!secondWorking) {
            // Leave the lists as they were: the first pair is the caller's, free the second.
            if (second) {
                newModel->next = nullptr;
                FreeControlPoint(second);
            }
            return 0;
        }
        newModel = second;
        newWorking = secondWorking;
    }
    state->currentPoint = newModel;
    state->currentPartner = newWorking;
    state->flags |= EDIT_CURRENT_SELECTED;
    AddToSelection(&state->selection, newModel, newWorking);
    std::int32_t n = segment->highestNumber;
    NumberControlPoints(*segment->ModelSplines(), &n);
    segment->highestNumber = n;
    newWorking->number = newModel->number;
    segment->flags |= SEG_PATCHES_STALE | SEG_MODEL_CHANGED;
    return 1;
}

namespace {

// Undo record of one extrusion pass, so that a failure leaves the list as it was.
struct ExtrudeLog {
    std::vector<ControlPoint*> added;  // points made by the joining step
    SplineNode** tail = nullptr;       // where the pass's new nodes begin
};

// Needs log.tail to be the end of the list as it was before the pass. Joined points are taken out
// of the old splines first, then everything behind the old tail is cut off and freed as one list.
void RollBack(SplineNode** holder, ExtrudeLog& log) {
    for (ControlPoint* cp : log.added) {
        if (SplineNode* node = FindSplineOfCp(*holder, cp)) RemoveControlPoint(&node->first, cp);
    }
    // New nodes (copies and joining splines) hang after the old tail.
    SplineNode* extra = *log.tail;
    *log.tail = nullptr;
    FreeAttachedSplines(&extra);
}

// Joins each extruded place to its copy, by prolonging an open spline there or else by a new
// two-point spline. On 0 the list is left half done and the caller must roll back.
int ConnectExtrusion(SplineNode** holder, const CopyPairs& pairs, ExtrudeLog* log) {
    SplineNode** tail = SplineListTail(holder);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        ControlPoint* o = pairs[i].first;
        ControlPoint* k = pairs[i].second;
        bool later = false;
        for (ControlPoint* m = o->attachNext; m; m = m->attachNext)
            if (m->flags & CP_SELECTED) later = true;
        // Only the last selected member of a chain goes on, so a place where several splines meet
        // gets no more than one joining.
        if (later) continue;
        ControlPoint* t = o;
        while (t->attachNext) t = t->attachNext;
        // Prolong a spline that ends at this place, searching from the chain's tail.
        ControlPoint* e = nullptr;
        // This lets repeated extrusion lengthen one spline: if the first made a joining spline
        // a-b, the next finds b without a next point and turns it into a-b-e.
        for (ControlPoint* m = t; m; m = m->attachPrev) {
            if (!m->next) {
                e = InsertControlPoint(m, k->Position());
                if (!e) return 0;
                break;
            }
            if (!m->prev) {
                SplineNode* node = FindSplineOfCp(*holder, m);
                if (!node) continue;
                e = PrependControlPoint(&node->first, m, k->Position());
                if (!e) return 0;
                break;
            }
        }
        if (e) {
            // Logged because e sits in a spline that may be older than the pass, which cutting at
            // the old tail would not undo.
            log->added.push_back(e);
            AttachPoint(k, e);
            continue;
        }
        ControlPoint* a = InsertControlPoint(nullptr, t->Position());
        if (!a) return 0;
        SplineNode* node = NewSplineNode(a);
        // No list holds the point yet, so it is freed here. Once the node hangs in the list, a
        // later failure can leave it to RollBack.
        if (!node) {
            FreeControlPoint(a);
            return 0;
        }
        *tail = node;
        tail = &node->next;
        AttachPoint(o, a);
        ControlPoint* b = InsertControlPoint(a, k->Position());
        if (!b) return 0;
        AttachPoint(k, b);
    }
    return 1;
}

// One pass over one list; the points to extrude are `sources` (selected on entry).
int ExtrudePass(SplineNode** holder, const std::vector<ControlPoint*>& sources, CopyPairs* pairs, ExtrudeLog* log) {
    // Taken before anything is added, so it marks where the copies and joining splines begin.
    log->tail = SplineListTail(holder);
    SelectionNode* temp = nullptr;
    for (ControlPoint* cp : sources)
        if (!AddToSelection(&temp, cp, nullptr)) {
            ClearSelection(&temp);
            return 0;
        }
    int ok = CopySelectedSplines(log->tail, &temp, pairs);
    // The copies carry their sources' numbers; resetting them lets NumberControlPoints treat them
    // as new points.
    for (auto& p : *pairs) p.second->number = kUnassignedNumber;
    if (ok) {
        // CP_SELECTED on the sources tells ConnectExtrusion which chain members are extruded.
        ok = ConnectExtrusion(holder, *pairs, log);
    }
    ClearSelection(&temp);
    if (!ok) RollBack(holder, *log);
    return ok;
}

}  // namespace

// Runs the same pass over the model and the working splines, then moves the selection to the
// copies. Returns 1 also when there was nothing to extrude; on 0 both lists and the selection are
// as before, apart from a passing selection of the current point, which is dropped first.
int ExtrudeSelected(Segment* segment) {
    EditState* state = segment->editState;
    if (!state || !segment->record) return 1;
    ClearCpSelection(state);
    std::vector<ControlPoint*> points, partners;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        points.push_back(n->point);
        if (n->partner) partners.push_back(n->partner);
    }
    // ExtrudePass clears its temporary selection and with it CP_SELECTED on points that
    // state->selection still lists, so the flags are set again after each pass.
    auto reselect = [&]() {
        for (SelectionNode* n = state->selection; n; n = n->next) {
            n->point->flags |= CP_SELECTED;
            if (n->partner) n->partner->flags |= CP_SELECTED;
        }
    };
    CopyPairs modelPairs, workingPairs;
    ExtrudeLog modelLog, workingLog;
    if (!ExtrudePass(segment->ModelSplines(), points, &modelPairs, &modelLog)) {
        reselect();
        return 0;
    }
    reselect();
    if (!ExtrudePass(&segment->workingSplines, partners, &workingPairs, &workingLog)) {
        // The model pass had succeeded, but without its counterpart the two lists would no longer
        // match.
        RollBack(segment->ModelSplines(), modelLog);
        reselect();
        return 0;
    }
    reselect();
    if (modelPairs.empty()) return 1;
    ClearSelection(&state->selection);
    // Matching by index rests on both passes keeping the selection's order and dropping the same
    // points.
    for (std::size_t i = 0; i < modelPairs.size(); ++i)
        AddToSelection(&state->selection, modelPairs[i].second,
                       i < workingPairs.size() ? workingPairs[i].second : nullptr);
    state->currentPoint = state->selection->point;
    state->currentPartner = state->selection->partner;
    std::int32_t n = segment->highestNumber;
    NumberControlPoints(*segment->ModelSplines(), &n);
    segment->highestNumber = n;
    // The working copies take the model's numbers at once: the patch finder names
    // corners by number, and unnumbered copies would all look like one place.
    for (SplineNode *m = *segment->ModelSplines(), *w = segment->workingSplines; m && w; m = m->next, w = w->next)
        for (ControlPoint *p = m->first, *q = w->first; p && q; p = SplineWalkNext(p), q = SplineWalkNext(q))
            q->number = p->number;
    segment->flags |= SEG_PATCHES_STALE | SEG_MODEL_CHANGED;
    return 1;
}
