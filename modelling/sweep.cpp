#include "modelling/sweep.h"

#include <vector>

#include "foundation/math/transform.h"
#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_edit.h"
#include "modelling/sculpt_edit.h"
#include "modelling/transform_tools.h"

namespace {

// The path's points, first to last (round a closed spline once).
std::vector<ControlPoint*> PathPoints(ControlPoint* point) {
    std::vector<ControlPoint*> path;
    ControlPoint* first = point;
    int guard = 0;
    while (first->prev && !(first->prev->flags & CP_LOOP_END) && first->prev != point && guard++ < 1000000)
        first = first->prev;
    for (ControlPoint* cp = first; cp && path.size() < 1000000; cp = SplineWalkNext(cp)) {
        path.push_back(cp);
        if (cp->next == first) break;
    }
    return path;
}

// Points that an extrusion would not copy leave the selection first, so that every copy
// pairs with a kept position.
void DropUncopiable(EditState* state) {
    std::vector<ControlPoint*> drop;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        ControlPoint* cp = n->point;
        const bool isolated =
            cp->prev && cp->next && !(cp->prev->flags & CP_SELECTED) && !(cp->next->flags & CP_SELECTED);
        if ((cp->flags & CP_HIDDEN) || isolated) drop.push_back(cp);
    }
    for (ControlPoint* cp : drop) RemoveFromSelection(&state->selection, cp);
}

}  // namespace

int SweepSelectionAlongSpline(Segment* segment, ControlPoint* pathPoint) {
    EditState* state = segment->editState;
    if (!state || !pathPoint || !segment->ModelSplines()) return 0;
    ClearCpSelection(state);
    DropUncopiable(state);
    if (!state->selection) return 0;
    const std::vector<ControlPoint*> path = PathPoints(pathPoint);
    if (!SaveSelectedPositions(state)) return 0;
    const float* p = segment->Pivot();
    const Vec3 pivot = p ? Vec3(p[0], p[1], p[2]) : Vec3();
    int result = 1;
    for (std::size_t i = 0; i < path.size(); ++i) {
        ControlPoint* at = path[i];
        Vec3 direction = at->In();
        if (i > 0) {
            direction = (at->In() + at->Out()) * 0.5f;
            if (!ExtrudeSelected(segment)) {
                result = 0;
                break;
            }
            ClearCpSelection(state);
            RestoreSelectedPositions(state);
        }
        // The cross-section is drawn in the top view: a quarter turn about X stands it up
        // across the z axis; it then tilts up to the path's elevation and turns to its
        // heading, one after the other, so that it stands across the path however it bends.
        RotateSelectionBy(segment, Vec3(90, 0, 0), 0x1FF, nullptr);
        const Vec3 angles = DirectionToAngles(direction);
        RotateSelectionBy(segment, Vec3(angles.x, 0, 0), 0x1FF, nullptr);
        RotateSelectionBy(segment, Vec3(0, angles.z, 0), 0x1FF, nullptr);
        MoveSelection(state->selection, at->Position() - pivot);
    }
    FreeSavedPositions(state);
    ClearSelection(&state->selection);
    state->currentPoint = nullptr;
    state->currentPartner = nullptr;
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
    segment->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE;
    return result;
}
