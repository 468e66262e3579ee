/*
 * Turns, scales, mirrors and grid-snaps the selected control points of a segment. A drag runs from
 * a Begin call through any number of DragTo steps to EndTransformDrag; each step puts the saved
 * positions back and applies the whole angle or factor since the start, so steps do not build on
 * each other's rounding. The changes of position go through MapSelection, which treats points
 * attached to each other as one place and writes the result to the selected point's chain and to
 * its partner's.
 */
#include "modelling/transform_tools.h"

#include <cmath>
#include <vector>

#include "model/segment/edit_state.h"
#include "model/spline/spline_edit.h"

namespace {

Vec3 PivotOf(Segment* segment) {
    const float* p = segment->Pivot();
    return p ? Vec3(p[0], p[1], p[2]) : Vec3();
}

// True for all but the first selected member of an attach chain, so callers handle a chain once.
// PlaceChain moves the whole chain, so a second visit would read the moved position and turn or
// scale it again. The guard ends the walk on a chain that loops.
bool EarlierMemberSelected(const ControlPoint* cp) {
    int guard = 0;
    for (const ControlPoint* m = cp->attachPrev; m && guard < 100000; m = m->attachPrev, ++guard)
        if (m->flags & CP_SELECTED) return true;
    return false;
}

// Starts from the chain's head, so it does not matter which member is given; a null member, such
// as a missing partner, does nothing.
void PlaceChain(ControlPoint* member, const Vec3& p) {
    int guard = 0;
    for (ControlPoint* m = member ? AttachChainHead(member) : nullptr; m && guard < 100000; m = m->attachNext, ++guard)
        m->SetPosition(p);
}

// Moves every selected place (each chain once) to where `map` sends its position, in both
// lists, then brings the curves up to date. `map` works in view space when a view is given.
template <typename Map>
void MapSelection(Segment* segment, const ViewAxes* view, Map map) {
    EditState* state = segment->editState;
    if (!state || !segment->ModelSplines()) return;
    Vec3 centre = PivotOf(segment);
    if (view) TransformPoint(view->toView, &centre);
    for (SelectionNode* n = state->selection; n; n = n->next) {
        if (EarlierMemberSelected(n->point)) continue;
        const Vec3 old = n->point->Position();
        Vec3 p = old;
        if (view) TransformPoint(view->toView, &p);
        p = map(centre, p);
        if (view) TransformPoint(view->fromView, &p);
        PlaceChain(n->point, p);
        PlaceChain(n->partner, p);
    }
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
}

}  // namespace

bool BeginRotateDrag(Segment* segment, RotateDrag* drag, int mouseX, int mouseY) {
    EditState* state = segment->editState;
    if (!state || !state->selection) return false;
    *drag = RotateDrag();
    drag->startXForY = drag->startXForZ = mouseX;
    drag->startYForX = mouseY;
    return SaveSelectedPositions(state);
}

bool BeginScaleDrag(Segment* segment, ScaleDrag* drag, int mouseX, int mouseY) {
    EditState* state = segment->editState;
    if (!state || !state->selection) return false;
    *drag = ScaleDrag();
    drag->startX = mouseX;
    drag->startY = mouseY;
    return SaveSelectedPositions(state);
}

unsigned RotateDragTo(Segment* segment, RotateDrag* drag, int mouseX, int mouseY, std::uint32_t axes, bool aboutZ,
                      const ViewAxes* view) {
    EditState* state = segment->editState;
    if (!state) return 0;
    unsigned changed = 0;
    if (axes & kAxisRotateX) {
        drag->angles.x = static_cast<float>(mouseY - drag->startYForX) * 0.5f + drag->saved.x;
        changed |= kFieldX;
    }
    // Horizontal motion drives one angle at a time, and the idle one's start follows the mouse.
    // Pressed at 100 and moved to 140 about Y gives Y 20; on to 150 about Z gives Z (150 - 140) *
    // 0.5 = 5; back about Y at 160 gives (160 - 150) * 0.5 + 20 = 25, with no jump.
    if ((axes & kAxisRotateZ) && (aboutZ || !(axes & kAxisRotateY))) {
        drag->angles.z = static_cast<float>(mouseX - drag->startXForZ) * 0.5f + drag->saved.z;
        changed |= kFieldZ;
        // Y keeps its angle and picks up from here when the motion turns about Y again.
        drag->saved.y = drag->angles.y;
        drag->startXForY = mouseX;
    } else if (axes & kAxisRotateY) {
        drag->angles.y = static_cast<float>(mouseX - drag->startXForY) * 0.5f + drag->saved.y;
        changed |= kFieldY;
        drag->saved.z = drag->angles.z;
        drag->startXForZ = mouseX;
    }
    // The angles are totals since the button went down. Without this, steps to 10 and then 12
    // degrees would add up to 22.
    RestoreSelectedPositions(state);
    RotateSelectionBy(segment, drag->angles, axes, view);
    return changed;
}

unsigned ScaleDragTo(Segment* segment, ScaleDrag* drag, int mouseX, std::uint32_t axes, const ViewAxes* view) {
    EditState* state = segment->editState;
    if (!state) return 0;
    // 50 pixels to the right give a factor of 1.5, 100 to the left exactly 0, which becomes 0.01;
    // further left the factor turns negative and mirrors the selection.
    const float d = static_cast<float>(mouseX - drag->startX) * 0.01f;
    unsigned changed = 0;
    const std::uint32_t bits[3] = {kAxisScaleX, kAxisScaleY, kAxisScaleZ};
    float* factors[3] = {&drag->factors.x, &drag->factors.y, &drag->factors.z};
    const float saved[3] = {drag->saved.x, drag->saved.y, drag->saved.z};
    for (int i = 0; i < 3; ++i) {
        if (!(axes & bits[i])) continue;
        *factors[i] = d + saved[i];
        if (*factors[i] == 0.0f) *factors[i] = 0.01f;  // a flat selection cannot be scaled back
        changed |= 1u << i;
    }
    RestoreSelectedPositions(state);
    ScaleSelectionBy(segment, drag->factors, view);
    return changed;
}

void EndTransformDrag(Segment* segment) {
    if (segment->editState) FreeSavedPositions(segment->editState);
}

void RotateSelectionBy(Segment* segment, const Vec3& angles, std::uint32_t axes, const ViewAxes* view) {
    // The angles name their axes; the turn applies Y first, then Z, then X.
    Transform turn;
    MakeTransformXZY(&turn, Vec3(), Vec3(angles.x, angles.z, angles.y));
    EditState* state = segment->editState;
    if (!state) return;
    // Coordinates whose move axis is off keep their values (in model space).
    std::vector<Vec3> before;
    // Holds one entry for every node, also those skipped as later chain members, so that index i
    // stays in step with the list below.
    for (SelectionNode* n = state->selection; n; n = n->next) before.push_back(n->point->Position());
    MapSelection(segment, view, [&](const Vec3& centre, const Vec3& p) {
        Vec3 d = p - centre;
        TransformPoint(turn, &d);
        return d + centre;
    });
    if ((axes & (kAxisMoveX | kAxisMoveY | kAxisMoveZ)) == (kAxisMoveX | kAxisMoveY | kAxisMoveZ)) return;
    std::size_t i = 0;
    for (SelectionNode* n = state->selection; n; n = n->next, ++i) {
        if (EarlierMemberSelected(n->point)) continue;
        Vec3 p = n->point->Position();
        // With the pivot at the origin, a quarter turn about Z takes (10, 0, 0) to x 0 and y 10 or
        // -10; with Y off, y goes back to 0 and the point ends on the pivot.
        if (!(axes & kAxisMoveX)) p.x = before[i].x;
        if (!(axes & kAxisMoveY)) p.y = before[i].y;
        if (!(axes & kAxisMoveZ)) p.z = before[i].z;
        PlaceChain(n->point, p);
        PlaceChain(n->partner, p);
    }
    // MapSelection brought the curves up to date before these coordinates were put back, so it is
    // done again.
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
}

void ScaleSelectionBy(Segment* segment, const Vec3& factors, const ViewAxes* view) {
    MapSelection(segment, view, [&](const Vec3& centre, const Vec3& p) {
        // With the centre at 5, a coordinate of 8 goes to 11 for a factor of 2 and to 2 for a
        // factor of -1.
        const Vec3 d = p - centre;
        return Vec3(centre.x + d.x * factors.x, centre.y + d.y * factors.y, centre.z + d.z * factors.z);
    });
}

Vec3 ScaleFieldFactors(int axis, float percent) {
    float f = percent * 0.01f;
    if (f == 0.0f) f = 0.01f;
    return Vec3(axis == 0 ? f : 1.0f, axis == 1 ? f : 1.0f, axis == 2 ? f : 1.0f);
}

Vec3 RotateFieldAngles(int axis, float degrees) {
    return Vec3(axis == 0 ? degrees : 0.0f, axis == 1 ? degrees : 0.0f, axis == 2 ? degrees : 0.0f);
}

bool FlipSelected(Segment* segment, int axis) {
    EditState* state = segment->editState;
    if (!state || !state->selection || axis < 0 || axis > 2) return false;
    ScaleSelectionBy(segment, Vec3(axis == 0 ? -1.0f : 1.0f, axis == 1 ? -1.0f : 1.0f, axis == 2 ? -1.0f : 1.0f),
                     nullptr);
    // A mirrored curve bends the other way: its alphas turn round.
    for (SelectionNode* n = state->selection; n; n = n->next) {
        // No chain test here: a chain shares its position, but each point has alphas of its own,
        // so every selected member is negated.
        for (ControlPoint* cp : {n->point, n->partner}) {
            if (!cp) continue;
            cp->alphaIn = -cp->alphaIn;
            cp->alphaOut = -cp->alphaOut;
        }
    }
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
    return true;
}

namespace {
float SnapWhole(float v, int g) {
    // The whole part moves by half a spacing away from zero, then truncates to the grid. In
    // doubles: a coordinate past the range of a 32-bit integer (Windows' long) snaps as well,
    // and one that is no number stays as it is.
    if (!std::isfinite(v)) return v;
    // The fraction goes first, then half a spacing is added. With a spacing of 10, 14.9 becomes
    // 14, then 19, then 10, while 15 gives 20 and -15 gives -20. An odd spacing halves downward:
    // with 5, 12 gives 10 and 13 gives 15. A spacing of 1 just drops the fraction.
    const double whole = std::trunc(static_cast<double>(v));
    const double h = static_cast<double>(g / 2);
    return static_cast<float>(std::trunc((whole + (v < 0 ? -h : h)) / g) * g);
}
}  // namespace

void SnapSelectionToGrid(Segment* segment, int spacing) {
    const int g = spacing < 1 ? 1 : spacing;
    // The centre is ignored: the grid is counted from the model's origin, not from the pivot.
    MapSelection(segment, nullptr, [&](const Vec3&, const Vec3& p) {
        return Vec3(SnapWhole(p.x, g), SnapWhole(p.y, g), SnapWhole(p.z, g));
    });
}
