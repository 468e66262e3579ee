#include "modelling/sculpt_edit.h"

#include <cmath>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/util/messages.h"
#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_edit.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_list.h"

namespace {

// Gives every member of cp's attach chain the position.
void PlaceChain(ControlPoint* cp, const Vec3& position) {
    int guard = 0;
    for (ControlPoint* m = AttachChainHead(cp); m && guard < 100000; m = m->attachNext, ++guard)
        m->SetPosition(position);
}

// True when a point above cp in its attach chain is selected.
bool SelectedHigherInChain(const ControlPoint* cp) {
    int guard = 0;
    for (const ControlPoint* m = cp->attachPrev; m && guard < 100000; m = m->attachPrev, ++guard)
        if (m->flags & CP_SELECTED) return true;
    return false;
}

// Deletes the spline holding cp from the list when it has one point or none left.
void DropShortSpline(SplineNode** list, SplineNode* node, SelectionNode** selection) {
    if (!node) return;
    if (node->first && CountSplinePoints(node->first).count > 1) return;
    if (selection && node->first && (node->first->flags & CP_SELECTED))
        RemoveFromSelection(selection, node->first);
    DeleteSpline(list, node);
}

// Removes cp from the spline of the list that holds it; its spline goes when it is left
// with a single point.
void RemoveFromList(SplineNode** list, ControlPoint* cp, SelectionNode** selection) {
    if (!cp) return;
    SplineNode* node = FindSplineOfCp(*list, cp);
    if (!node) return;
    if (!RemoveControlPoint(&node->first, cp)) return;
    DropShortSpline(list, node, selection);
}

}  // namespace

bool EnsureEditState(Segment* segment) {
    if (segment->editState) return true;
    segment->editState = new (std::nothrow) EditState;
    if (!segment->editState) return false;
    if (segment->ModelSplines()) UpdateSplines(*segment->ModelSplines());
    return true;
}

SelectionNode* SelectionOf(Segment* segment) {
    return segment->editState ? segment->editState->selection : nullptr;
}

ControlPoint* CurrentPointOf(Segment* segment) {
    return segment->editState ? segment->editState->currentPoint : nullptr;
}

ControlPoint* CurrentPartnerOf(Segment* segment) {
    return segment->editState ? segment->editState->currentPartner : nullptr;
}

void ClearSculptSelection(Segment* segment) {
    EditState* state = segment->editState;
    if (!state) return;
    ClearSelection(&state->selection);
    state->currentPoint = nullptr;
    state->currentPartner = nullptr;
    state->flags &= ~EDIT_CURRENT_SELECTED;
}

void SelectAllPoints(Segment* segment) {
    if (EnsureEditState(segment)) SelectAll(segment);
}

bool PickPoint(Segment* segment, ControlPoint* point, ControlPoint* partner, bool toggle) {
    if (!EnsureEditState(segment)) return false;
    EditState* state = segment->editState;
    state->currentPoint = point;
    state->currentPartner = partner;
    state->flags &= ~EDIT_CURRENT_SELECTED;
    if (toggle && IsSelected(point)) {
        RemoveFromSelection(&state->selection, point);
        return false;
    }
    if (!toggle && !IsSelected(point)) ClearSelection(&state->selection);
    return AddToSelection(&state->selection, point, partner);
}

void SelectPointsInRect(Segment* segment, const std::function<bool(const Vec3&, int*, int*)>& project, int x0,
                        int y0, int x1, int y1, bool remove) {
    if (!EnsureEditState(segment)) return;
    // A lone current point is no longer the selection once an area is chosen.
    segment->editState->flags &= ~EDIT_CURRENT_SELECTED;
    RubberBandSelect(segment, project, x0, y0, x1, y1, remove);
}

int AddPointAt(Segment* segment, const Vec3& position, ControlPoint* from, ControlPoint* fromPartner) {
    if (!EnsureEditState(segment) || !segment->ModelSplines()) return 0;
    EditState* state = segment->editState;
    ClearSelection(&state->selection);
    if (from) {
        state->currentPoint = from;
        state->currentPartner = fromPartner;
        // At an open end the new point extends the spline outwards.
        if (!from->next) {
            state->flags |= EDIT_STEP_FORWARD;
        } else if (!from->prev) {
            state->flags &= ~EDIT_STEP_FORWARD;
        }
        return InsertCp(segment, position, nullptr, nullptr, 1);
    }
    // A new spline: an empty entry at the end of each list, whose first points the insertion
    // fills in (two at the position: the spline's start, and the point the user drags on).
    SplineNode** modelTail = SplineListTail(segment->ModelSplines());
    SplineNode** workingTail = SplineListTail(&segment->workingSplines);
    SplineNode* model = NewSplineNode(nullptr);
    SplineNode* working = model ? NewSplineNode(nullptr) : nullptr;
    if (!working) {
        if (model) UnlinkSplineNode(&model, model);
        return 0;
    }
    *modelTail = model;
    *workingTail = working;
    state->currentPoint = nullptr;
    state->currentPartner = nullptr;
    if (InsertCp(segment, position, &model->first, &working->first, 0)) return 1;
    // Out of memory: the lists are left as they were.
    ClearSelection(&state->selection);
    state->currentPoint = nullptr;
    state->currentPartner = nullptr;
    DeleteSpline(segment->ModelSplines(), model);
    DeleteSpline(&segment->workingSplines, working);
    return 0;
}

int InsertPointOnSpline(Segment* segment) {
    EditState* state = segment->editState;
    if (!state || !state->currentPoint) return 0;
    ControlPoint* cp = state->currentPoint;
    const Vec3 at = (state->flags & EDIT_STEP_FORWARD) ? cp->Position() - cp->In() * (1.0f / 3.0f)
                                                       : cp->Position() + cp->Out() * (1.0f / 3.0f);
    ClearSelection(&state->selection);
    if (!InsertCp(segment, at, nullptr, nullptr, 1)) return 0;
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
    return 1;
}

int ExtrudeSelection(Segment* segment) {
    return ExtrudeSelected(segment);
}

void MoveSelectionBy(Segment* segment, const Vec3& delta) {
    if (!segment->editState || !segment->ModelSplines()) return;
    MoveSelection(segment->editState->selection, delta);
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
}

void SetSelectionSmooth(Segment* segment, bool smooth) {
    if (!segment->editState || !segment->ModelSplines()) return;
    if (smooth) {
        SmoothSelected(segment->editState->selection);
    } else {
        PeakSelected(segment->editState->selection);
    }
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
}

namespace {
// Edit-state flag: hidden points exist.
constexpr std::uint32_t kEditHiding = 0x02;
}  // namespace

bool IsHiding(Segment* segment) {
    return segment->editState && (segment->editState->flags & kEditHiding);
}

void ShowAllPoints(Segment* segment) {
    if (segment->ModelSplines()) ShowHiddenPoints(*segment->ModelSplines(), segment->workingSplines);
    if (segment->editState) segment->editState->flags &= ~kEditHiding;
}

int HideUnselected(Segment* segment, bool more) {
    if (!EnsureEditState(segment) || !segment->ModelSplines()) return 0;
    EditState* state = segment->editState;
    // The current point alone is not a selection to hide around.
    if (state->flags & EDIT_CURRENT_SELECTED) ClearCpSelection(state);
    if (!more && (state->flags & kEditHiding)) {
        ShowAllPoints(segment);
        return 0;
    }
    if (!state->selection) return kMsgNothingGrouped;
    state->flags |= kEditHiding;
    HideUnselectedPoints(*segment->ModelSplines(), segment->workingSplines, state->selection);
    ClearSculptSelection(segment);
    return 0;
}

namespace {

bool IsSplineEnd(const ControlPoint* cp) {
    return !cp->prev || !cp->next;
}

// Members of cp's attach chain, head first.
std::vector<ControlPoint*> ChainOf(ControlPoint* cp) {
    std::vector<ControlPoint*> out;
    int guard = 0;
    for (ControlPoint* m = AttachChainHead(cp); m && guard < 100000; m = m->attachNext, ++guard)
        out.push_back(m);
    return out;
}

// Moves every member of `from`'s chain but `skip` to the end of the chain of `to`, at its place.
void MoveChainOnto(ControlPoint* from, ControlPoint* to, ControlPoint* skip) {
    const Vec3 place = AttachChainHead(to)->Position();
    for (ControlPoint* m : ChainOf(from)) {
        if (m == skip) continue;
        DetachPoint(m);
        AttachPoint(to, m);
        m->SetPosition(place);
    }
}

// The end point of a spline in target's chain (other than `not`), and its partner.
ControlPoint* EndInChain(ControlPoint* target, const ControlPoint* not_) {
    for (ControlPoint* m : ChainOf(target))
        if (m != not_ && IsSplineEnd(m) && !(m->flags & CP_HOOK)) return m;
    return nullptr;
}

// Closes the spline of end point a through end point b of the same spline; a goes and the
// rest of its chain joins b's place.
bool CloseSplineOnto(SplineNode** list, ControlPoint* a, ControlPoint* b) {
    SplineNode* node = FindSplineOfCp(*list, a);
    if (!node || CountSplinePoints(node->first).count < 3) return false;
    ControlPoint* neighbour = a->next ? a->next : a->prev;
    MoveChainOnto(a, b, a);
    if (!RemoveControlPoint(&node->first, a)) return false;
    return JoinSplines(list, neighbour, b);
}

// The segment of the target's place that passes nearest the hook, as its start point and
// the parameter there (sampled, then narrowed). Null when no member of the place begins a
// segment.
ControlPoint* NearestCarrier(ControlPoint* target, const Vec3& at, float* parameter) {
    ControlPoint* best = nullptr;
    float bestDistance = 0, bestT = 0;
    auto distanceAt = [&](ControlPoint* s, float t) {
        Vec3 p;
        EvalCubicSegment(s->Position(), s->In(), s->next->Out(), s->next->Position(), t, p);
        const Vec3 d = p - at;
        return DotProduct(d, d);
    };
    for (ControlPoint* m : ChainOf(target)) {
        if ((m->flags & CP_HOOK) || !m->next) continue;
        constexpr int kSamples = 64;
        for (int i = 0; i <= kSamples; ++i) {
            const float t = static_cast<float>(i) / kSamples;
            const float d = distanceAt(m, t);
            if (!best || d < bestDistance) {
                best = m;
                bestDistance = d;
                bestT = t;
            }
        }
    }
    if (!best) return nullptr;
    // Halve the step around the best sample a few times.
    for (float step = 0.5f / 64; step > 1e-5f; step *= 0.5f) {
        for (float t : {bestT - step, bestT + step}) {
            if (t < 0 || t > 1) continue;
            const float d = distanceAt(best, t);
            if (d < bestDistance) {
                bestDistance = d;
                bestT = t;
            }
        }
    }
    *parameter = bestT;
    return best;
}

// Hooks `hook` onto the segment that starts at `carrier`, at parameter t.
void HookOnto(ControlPoint* hook, ControlPoint* carrier, float t) {
    if (!hook || !carrier || !carrier->next) return;
    DetachPoint(hook);
    SetHookParameter(hook, t);
    InsertHookByParameter(carrier, hook);
    Vec3 p;
    EvalCubicSegment(carrier->Position(), carrier->In(), carrier->next->Out(), carrier->next->Position(), t, p);
    hook->SetPosition(p);
}

}  // namespace

int AttachCurrentPoint(Segment* segment, ControlPoint* target) {
    EditState* state = segment->editState;
    SplineNode** model = segment->ModelSplines();
    if (!state || !model || !state->currentPoint || !target) return 0;
    ControlPoint* cp = state->currentPoint;
    ControlPoint* partner = state->currentPartner;
    if (target == cp->prev || target == cp->next || AttachChainHead(target) == AttachChainHead(cp)) return 0;
    ControlPoint* targetPartner = FindPartnerPoint(*model, segment->workingSplines, target);
    ClearSelection(&state->selection);
    state->flags &= ~EDIT_CURRENT_SELECTED;
    bool done = false;
    if (IsSplineEnd(cp) && !(cp->flags & CP_HOOK)) {
        ControlPoint* end = EndInChain(target, nullptr);
        ControlPoint* endPartner = end ? FindPartnerPoint(*model, segment->workingSplines, end) : nullptr;
        if (end && FindSplineOfCp(*model, end) == FindSplineOfCp(*model, cp)) {
            // Close: both lists lose the dropped point.
            if (!CloseSplineOnto(model, cp, end)) return 0;
            if (partner && endPartner) CloseSplineOnto(&segment->workingSplines, partner, endPartner);
            done = true;
        } else if (end) {
            JoinSplines(model, cp, end);
            if (partner && endPartner) JoinSplines(&segment->workingSplines, partner, endPartner);
            done = true;
        }
        if (done) {
            state->currentPoint = nullptr;
            state->currentPartner = nullptr;
        }
    }
    if (!done && (cp->flags & CP_HOOK)) {
        // A hook rides on the segment of the target's place that passes nearest it.
        float t = 0;
        ControlPoint* carrier = NearestCarrier(target, cp->Position(), &t);
        if (!carrier) return 0;
        ControlPoint* carrierPartner = FindPartnerPoint(*model, segment->workingSplines, carrier);
        HookOnto(cp, carrier, t);
        HookOnto(partner, carrierPartner, t);
        done = true;
    }
    if (!done) {
        // Attach: the dropped point's place joins the target's.
        MoveChainOnto(cp, target, nullptr);
        if (partner && targetPartner) MoveChainOnto(partner, targetPartner, nullptr);
    }
    UpdateSplines(*model);
    UpdateSplines(segment->workingSplines);
    segment->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE;
    return 1;
}

void MoveSelection(SelectionNode* list, const Vec3& delta) {
    for (SelectionNode* n = list; n; n = n->next) {
        if (SelectedHigherInChain(n->point)) continue;
        const Vec3 moved = n->point->Position() + delta;
        PlaceChain(n->point, moved);
        if (n->partner) PlaceChain(n->partner, moved);
    }
}

void DeleteSelectedPoints(Segment* segment) {
    EditState* state = segment->editState;
    SplineNode** model = segment->ModelSplines();
    if (!state || !model) return;
    while (SelectionNode* node = state->selection) {
        ControlPoint* point = node->point;
        ControlPoint* partner = node->partner;
        RemoveFromSelection(&state->selection, point);
        RemoveFromList(model, point, &state->selection);
        RemoveFromList(&segment->workingSplines, partner, nullptr);
    }
    state->currentPoint = nullptr;
    state->currentPartner = nullptr;
    state->flags &= ~EDIT_CURRENT_SELECTED;
    UpdateSplines(*model);
    UpdateSplines(segment->workingSplines);
    segment->highestNumber = static_cast<std::int32_t>(MaxCpNumber(*model));
}

int BreakSplineAtCurrent(Segment* segment) {
    EditState* state = segment->editState;
    SplineNode** model = segment->ModelSplines();
    if (!state || !model || !state->currentPoint) return kMsgNoPointSelected;
    ControlPoint* cp = state->currentPoint;
    ControlPoint* partner = state->currentPartner;
    // The break needs a whole segment on either side of the cut; a closed spline is read
    // from its loop-end mark, never by walking its cyclic links.
    ControlPoint* at;
    ControlPoint* partnerAt;
    if (state->flags & EDIT_STEP_FORWARD) {
        if (!cp->next || !cp->next->next || !cp->prev) return kMsgCantBreakHere;
        at = cp;
        partnerAt = partner;
    } else {
        if (!cp->next || !cp->prev || !cp->prev->prev) return kMsgCantBreakHere;
        at = cp->prev;
        partnerAt = partner ? partner->prev : nullptr;
    }
    if (!SplitSplineAfter(model, at)) return kMsgCantBreakHere;
    if (partnerAt) SplitSplineAfter(&segment->workingSplines, partnerAt);
    UpdateSplines(*model);
    UpdateSplines(segment->workingSplines);
    return 0;
}

float SnapToGrid(float value, int spacing) {
    const float g = static_cast<float>(spacing < 1 ? 1 : spacing);
    return std::round(value / g) * g;
}

// --- Undo -----------------------------------------------------------------------------------

SculptUndo::~SculptUndo() {
    Clear();
}

void SculptUndo::Clear() {
    FreeSplinesChecked(&splines_);
    points_.clear();
    kind_ = kUndoNothing;
    undone_ = false;
}

namespace {
void KeepSettings(const ControlPoint* m, float settings[6]) {
    const float values[6] = {m->alphaIn, m->gammaIn, m->magnitudeIn, m->alphaOut, m->gammaOut, m->magnitudeOut};
    for (int i = 0; i < 6; ++i) settings[i] = values[i];
}
}  // namespace

bool SculptUndo::Save(Segment* segment, int kind, bool structuralUndo) {
    Clear();
    segment_ = segment;
    EditState* state = segment->editState;
    switch (kind) {
        case kUndoPositions: {
            if (!state || !segment->ModelSplines()) return true;
            std::unordered_map<const ControlPoint*, std::uint32_t> places;
            std::uint32_t place = 0;
            ForEachListPoint(*segment->ModelSplines(), [&](ControlPoint* cp) { places.emplace(cp, place++); });
            // Each point once: two selected members of a chain would otherwise keep it twice,
            // and the second copy, exchanged after the first, would hand Redo the state Undo
            // had just put back.
            std::unordered_set<std::uint32_t> kept;
            for (SelectionNode* n = state->selection; n; n = n->next) {
                int guard = 0;
                for (ControlPoint* m = AttachChainHead(n->point); m && guard < 100000;
                     m = m->attachNext, ++guard) {
                    auto found = places.find(m);
                    if (found == places.end() || !kept.insert(found->second).second) continue;
                    PointState s{found->second, m->Position(), m->flags, {}};
                    KeepSettings(m, s.settings);
                    points_.push_back(s);
                }
            }
            break;
        }
        case kUndoStructure:
            if (!structuralUndo) return true;
            if (segment->ModelSplines() && !CopySplines(*segment->ModelSplines(), &splines_)) return false;
            highest_ = segment->highestNumber;
            break;
        case kUndoPivot:
            if (!segment->Pivot()) return true;
            for (int i = 0; i < 3; ++i) pivot_[i] = segment->Pivot()[i];
            break;
        case kUndoAddedPoint:
            addedNoted_ = false;
            break;
        default:
            return true;
    }
    kind_ = kind;
    return true;
}

void SculptUndo::NoteAddedPoint(Segment* segment, ControlPoint* point) {
    if (kind_ != kUndoAddedPoint || !segment->ModelSplines() || !point) return;
    std::uint32_t place = 0;
    bool found = false;
    ForEachListPoint(*segment->ModelSplines(), [&](ControlPoint* cp) {
        if (cp == point) found = true;
        if (!found) ++place;
    });
    addedPlace_ = place;
    addedNoted_ = found;
}

bool SculptUndo::UndoAddedPoint(Segment* segment) {
    SplineNode** model = segment->ModelSplines();
    if (!addedNoted_ || !model || !EnsureEditState(segment)) return false;
    ControlPoint* added = nullptr;
    std::uint32_t place = 0;
    ForEachListPoint(*model, [&](ControlPoint* cp) {
        if (place++ == addedPlace_) added = cp;
    });
    if (!added) return false;
    // The model as it is now comes back on Redo; without memory for it the point still
    // goes, with nothing to redo.
    const bool keep = CopySplines(*model, &splines_) != 0;
    highest_ = segment->highestNumber;
    EditState* state = segment->editState;
    ClearSelection(&state->selection);
    ControlPoint* partner = FindPartnerPoint(*model, segment->workingSplines, added);
    state->currentPoint = added;
    state->currentPartner = partner;
    AddToSelection(&state->selection, added, partner);
    DeleteSelectedPoints(segment);
    // From here on the record swaps whole models, as a structural edit does.
    kind_ = keep ? kUndoStructure : kUndoNothing;
    undone_ = keep;
    return true;
}

void SculptUndo::Exchange(Segment* segment) {
    SplineNode** model = segment->ModelSplines();
    switch (kind_) {
        case kUndoPositions: {
            if (!model) return;
            std::vector<ControlPoint*> byPlace;
            ForEachListPoint(*model, [&](ControlPoint* cp) { byPlace.push_back(cp); });
            for (PointState& s : points_) {
                if (s.place >= byPlace.size()) continue;
                ControlPoint* m = byPlace[s.place];
                PointState now{s.place, m->Position(), m->flags, {}};
                KeepSettings(m, now.settings);
                m->SetPosition(s.position);
                // Selection and hiding stay as they are: only the point's own flags come back.
                constexpr std::uint16_t kKept = CP_SELECTED | CP_HIDDEN;
                m->flags = static_cast<std::uint16_t>((s.flags & ~kKept) | (m->flags & kKept));
                m->alphaIn = s.settings[0];
                m->gammaIn = s.settings[1];
                m->magnitudeIn = s.settings[2];
                m->alphaOut = s.settings[3];
                m->gammaOut = s.settings[4];
                m->magnitudeOut = s.settings[5];
                s = now;
            }
            UpdateSplines(*model);
            CopyCpStates(*model, segment->workingSplines);
            break;
        }
        case kUndoStructure: {
            if (!model) return;
            if (EditState* state = segment->editState) {
                ClearSelection(&state->selection);
                state->currentPoint = nullptr;
                state->currentPartner = nullptr;
                state->flags &= ~EDIT_CURRENT_SELECTED;
            }
            std::swap(*model, splines_);
            std::swap(segment->highestNumber, highest_);
            if (!CopyModelToWorking(segment)) {
                // No memory for the edit copy: the model stays as it was.
                std::swap(*model, splines_);
                std::swap(segment->highestNumber, highest_);
                return;
            }
            UpdateSplines(*model);
            UpdateSplines(segment->workingSplines);
            break;
        }
        case kUndoPivot:
            if (float* p = segment->Pivot())
                for (int i = 0; i < 3; ++i) std::swap(p[i], pivot_[i]);
            break;
        default:
            break;
    }
    undone_ = !undone_;
}

bool SculptUndo::Undo(Segment* segment) {
    if (!CanUndo()) return false;
    if (kind_ == kUndoAddedPoint) return UndoAddedPoint(segment);
    Exchange(segment);
    return undone_;
}

bool SculptUndo::Redo(Segment* segment) {
    if (!CanRedo()) return false;
    Exchange(segment);
    return !undone_;
}

UndoCommand* SculptUndo::Undo(Window*) {
    if (segment_) Undo(segment_);
    return this;
}

UndoCommand* SculptUndo::Redo(Window*) {
    if (segment_) Redo(segment_);
    return this;
}

void SculptUndo::GetName(std::string* name) {
    *name = nameId_ ? ResString(nameId_).Text() : "";
}
