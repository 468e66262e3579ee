/*
 * Reads and changes the alpha, gamma and magnitude of control points, and sets the current point
 * by position or number. Values are reached through SideValue, which picks the field for one side
 * of a point, and the side comes from the EDIT_STEP_FORWARD flag in the edit state. A drag keeps
 * its start in SettingDrag: BeginSettingDrag fills it, then SettingDragTo limits a value and
 * passes it to SetSelectedSetting. Writes go to a selected point and its partner, after which both
 * spline lists are updated.
 */
#include "modelling/point_settings.h"

#include <cstdlib>

#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/sculpt_edit.h"

namespace {

// Answers a pointer, so reading and writing share one choice of field. A setting other than gamma
// or magnitude is taken as alpha.
float* SideValue(ControlPoint* cp, int which, bool in) {
    switch (which) {
        case kSettingGamma:
            return in ? &cp->gammaIn : &cp->gammaOut;
        case kSettingMagnitude:
            return in ? &cp->magnitudeIn : &cp->magnitudeOut;
        default:
            return in ? &cp->alphaIn : &cp->alphaOut;
    }
}

void SetOnPoint(ControlPoint* cp, int which, float value, bool forward) {
    // A selected point may have no partner, so null is accepted and skipped.
    if (!cp) return;
    *SideValue(cp, which, forward) = value;
    if (cp->flags & CP_SMOOTH) *SideValue(cp, which, !forward) = value;
}

bool Forward(const EditState* state) { return (state->flags & EDIT_STEP_FORWARD) != 0; }

// Without a model list neither list is updated, the working one included.
void UpdateBoth(Segment* segment) {
    if (!segment->ModelSplines()) return;
    UpdateSplines(*segment->ModelSplines());
    UpdateSplines(segment->workingSplines);
}

}  // namespace

PointSettings CurrentSideSettings(const ControlPoint* cp, bool forward) {
    // Without a point the defaults are answered: alpha 0, gamma 0, magnitude 1.
    PointSettings s;
    if (!cp) return s;
    // The const is dropped only to share SideValue; the point is read and not written.
    auto* p = const_cast<ControlPoint*>(cp);
    s.alpha = *SideValue(p, kSettingAlpha, forward);
    s.gamma = *SideValue(p, kSettingGamma, forward);
    s.magnitude = *SideValue(p, kSettingMagnitude, forward);
    return s;
}

// A magnitude has no upper limit. Angles are held at the ends and not wrapped, so 190 becomes 180
// and not -170.
float LimitSetting(int which, float value) {
    if (which == kSettingMagnitude) return value < 0.05f ? 0.05f : value;
    if (value > 180.0f) return 180.0f;
    if (value < -180.0f) return -180.0f;
    return value;
}

// A magnitude typed as 150 becomes 1.5, while 2 becomes 0.02 and is raised to 0.05.
float SettingFromField(int which, float typed) {
    return LimitSetting(which, which == kSettingMagnitude ? typed / 100.0f : typed);
}

// Stores the value as given; limiting it is the caller's part, as SettingDragTo does.
void SetSelectedSetting(Segment* segment, int which, float value) {
    EditState* state = segment->editState;
    if (!state) return;
    const bool forward = Forward(state);
    // The partner takes the value too: the working copy is what is drawn and patched.
    for (SelectionNode* n = state->selection; n; n = n->next) {
        SetOnPoint(n->point, which, value, forward);
        SetOnPoint(n->partner, which, value, forward);
    }
    UpdateBoth(segment);
}

bool BeginSettingDrag(Segment* segment, int which, int mouseX, SettingDrag* drag) {
    EditState* state = segment->editState;
    if (!state) return false;
    ControlPoint* reference = state->currentPoint ? state->currentPoint
                              : state->selection  ? state->selection->point
                                                  : nullptr;
    if (!reference) return false;
    drag->which = which;
    drag->pressX = mouseX;
    drag->startValue = *SideValue(reference, which, Forward(state));
    return true;
}

float SettingDragTo(Segment* segment, SettingDrag* drag, int mouseX) {
    const float step = drag->which == kSettingMagnitude ? 0.01f : 1.0f;
    // Worked out from the press each time and not added up move by move, so repeated calls with
    // the same mouseX give the same value.
    const float wanted = drag->startValue + step * static_cast<float>(mouseX - drag->pressX);
    const float value = LimitSetting(drag->which, wanted);
    // An alpha of 170 pressed at x 100 wants 190 at x 120 and is held at 180. The drag then counts
    // from 120 and 180, so x 119 gives 179 at once.
    if (value != wanted) {
        // Held at the limit: the way back starts here.
        drag->pressX = mouseX;
        drag->startValue = value;
    }
    SetSelectedSetting(segment, drag->which, value);
    return value;
}

bool MoveCurrentPointTo(Segment* segment, const Vec3& typed) {
    EditState* state = segment->editState;
    if (!state || !state->currentPoint) return false;
    // The move is a difference: with the current point at x 10, typing 25 shifts the selection by
    // 15.
    MoveSelectionBy(segment, typed - state->currentPoint->Position());
    return true;
}

long SelectCpByNumber(Segment* segment, long typed) {
    if (!EnsureEditState(segment) || !segment->ModelSplines()) return 0;
    EditState* state = segment->editState;
    const std::uint32_t wanted = static_cast<std::uint32_t>(std::labs(typed));
    // Zero is not looked up, so typing it leaves the current point, the selection and the
    // direction as they are.
    ControlPoint* found = wanted ? FindCpByNumber(*segment->ModelSplines(), wanted) : nullptr;
    if (found) {
        // The sign sets the direction only once the point is found. A negative number sets the
        // flag, and the return below negates the number while the flag is set, so the field keeps
        // its sign.
        if (typed < 0) {
            state->flags |= EDIT_STEP_FORWARD;
        } else {
            state->flags &= ~EDIT_STEP_FORWARD;
        }
        // The partner is the point with the same number in the working list.
        ControlPoint* partner = FindCpByNumber(segment->workingSplines, wanted);
        // The current point alone was the selection: it steps aside for the new one.
        ClearCpSelection(state);
        state->currentPoint = found;
        state->currentPartner = partner;
        AddToSelection(&state->selection, found, partner);
    }
    if (!state->currentPoint) return 0;
    const long shown = static_cast<long>(state->currentPoint->number);
    return Forward(state) ? -shown : shown;
}
