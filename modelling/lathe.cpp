#include "modelling/lathe.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/segment/edit_state.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/sculpt_edit.h"

namespace {

constexpr float kFullTurn = 6.2831855f;

// First point of the spline holding cp: walking back until a point has no previous point
// or its previous point closes the spline.
ControlPoint* ProfileStart(ControlPoint* cp) {
    ControlPoint* first = cp;
    while (first->prev && !(first->prev->flags & CP_LOOP_END) && first->prev != cp) first = first->prev;
    return first;
}

void CloseSpline(ControlPoint* first, ControlPoint* last) {
    last->next = first;
    first->prev = last;
    last->flags |= CP_LOOP_END;
}

// Appends a node holding first at the end of the list; false without memory (the spline
// is then freed).
bool AppendSpline(SplineNode** list, ControlPoint* first) {
    SplineNode* node = NewSplineNode(first);
    if (!node) {
        FreeSpline(first);
        return false;
    }
    *SplineListTail(list) = node;
    return true;
}

// The point k steps along a ring from its first point.
ControlPoint* RingPoint(ControlPoint* first, int k) {
    ControlPoint* cp = first;
    for (int i = 0; i < k; ++i) cp = cp->next;
    return cp;
}

}  // namespace

ControlPoint* MakeLatheRing(const Vec3& q, int n, float span, const Vec3& pivot) {
    if (n < 1) return nullptr;
    const float step = span / static_cast<float>(n);
    const float dx = q.x - pivot.x, dz = q.z - pivot.z;
    const float radius = std::sqrt(dx * dx + dz * dz);
    ControlPoint* first = nullptr;
    ControlPoint* last = nullptr;
    float angle = 0;
    for (int j = 0; j < n; ++j) {
        const Vec3 at(std::cos(angle) * radius + pivot.x, q.y, std::sin(angle) * radius + pivot.z);
        // Each ring point starts from the default point, not from its neighbour.
        ControlPoint* cp = InsertControlPoint(nullptr, at);
        if (!cp) {
            if (first) FreeSpline(first);
            return nullptr;
        }
        if (last) {
            last->next = cp;
            cp->prev = last;
        } else {
            first = cp;
        }
        last = cp;
        angle += step;
    }
    CloseSpline(first, last);
    return first;
}

int LatheSelected(Segment* segment, int n) {
    EditState* state = segment->editState;
    SplineNode** model = segment->ModelSplines();
    if (!state || !model || !state->currentPoint) return kLatheNoCurrentPoint;
    n = std::clamp(n, kLatheMinSections, kLatheMaxSections);
    const float* p = segment->Pivot();
    const Vec3 pivot = p ? Vec3(p[0], p[1], p[2]) : Vec3();

    ControlPoint* first = ProfileStart(state->currentPoint);
    const bool closed = first->prev != nullptr;
    std::vector<ControlPoint*> profile;
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) {
        profile.push_back(cp);
        if (cp->next == first) break;
    }

    // The new splines are built in a list of their own and handed over whole.
    SplineNode* made = nullptr;
    std::vector<ControlPoint*> rings;
    for (ControlPoint* cp : profile) {
        ControlPoint* ring = MakeLatheRing(cp->Position(), n, kFullTurn, pivot);
        if (!ring || !AppendSpline(&made, ring)) {
            FreeAttachedSplines(&made);
            return kLatheFailed;
        }
        rings.push_back(ring);
    }
    if (rings.empty()) return kLatheDone;

    for (int k = 0; k < n; ++k) {
        ControlPoint* start = nullptr;
        ControlPoint* previous = nullptr;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            ControlPoint* ringPoint = RingPoint(rings[i], k);
            ControlPoint* cp = InsertControlPoint(previous, ringPoint->Position());
            if (!cp) {
                if (start) FreeSpline(start);
                FreeAttachedSplines(&made);
                return kLatheFailed;
            }
            const ControlPoint* source = profile[i];
            cp->alphaIn = source->alphaIn;
            cp->gammaIn = source->gammaIn;
            cp->magnitudeIn = source->magnitudeIn;
            cp->alphaOut = source->alphaOut;
            cp->gammaOut = source->gammaOut;
            cp->magnitudeOut = source->magnitudeOut;
            cp->flags = static_cast<std::uint16_t>((cp->flags & ~CP_SMOOTH) | (source->flags & CP_SMOOTH));
            AttachPoint(ringPoint, cp);
            if (!start) start = cp;
            previous = cp;
        }
        if (closed) CloseSpline(start, previous);
        if (!AppendSpline(&made, start)) {
            FreeAttachedSplines(&made);
            return kLatheFailed;
        }
    }

    // Numbers after the highest of the model; the working copy follows them.
    SplineNode** tail = SplineListTail(model);
    const std::int32_t highest = segment->highestNumber;
    *tail = made;
    NumberControlPoints(*model, &segment->highestNumber);
    *tail = nullptr;
    UpdateSplines(made);
    SplineNode* copy = nullptr;
    if (!CopySplines(made, &copy)) {
        segment->highestNumber = highest;
        FreeAttachedSplines(&made);
        return kLatheFailed;
    }
    *tail = made;
    *SplineListTail(&segment->workingSplines) = copy;

    // The profile goes from both lists, with the selection and the current point.
    ClearSelection(&state->selection);
    SplineNode* profileNode = FindSplineOfCp(*model, first);
    int index = 0;
    for (SplineNode* node = *model; node != profileNode; node = node->next) ++index;
    SplineNode* partnerNode = segment->workingSplines;
    for (int i = 0; i < index && partnerNode; ++i) partnerNode = partnerNode->next;
    ControlPoint* partner = partnerNode ? partnerNode->first : nullptr;
    for (ControlPoint* cp : profile) {
        AddToSelection(&state->selection, cp, partner);
        partner = partner ? SplineWalkNext(partner) : nullptr;
    }
    DeleteSelectedPoints(segment);
    segment->flags |= SEG_PATCHES_STALE;
    return kLatheDone;
}
