/*
 * Opens the working splines out around the vertical axis and later brings them back from the model
 * splines. Unrolling takes two passes, since the mean radius must be known before any point can be
 * unrolled. EDIT_UNROLLED links the two halves: unrolling sets it, and restoring acts only while
 * it is set.
 */
#include "modelling/flatten.h"

#include <cmath>

#include "model/segment/edit_state.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"

Vec3 FlattenReferenceAxis(0, 0, 1);

void UnrollPoint(Vec3* p, float radius) {
    Vec3 u(p->x, 0, p->z);
    u.Normalize();
    // This is a cosine only while the reference axis has unit length; rounding can still push it
    // just past 1, where acos would give no number.
    double cosine = DotProduct(u, FlattenReferenceAxis);
    if (cosine > 1) cosine = 1;
    if (cosine < -1) cosine = -1;
    const float a = static_cast<float>(std::acos(cosine));
    // A negative zero counts as the positive side.
    p->x = p->x < 0 ? -a * radius : a * radius;
    // At radius 10, the point (10, 5, 0) is a quarter turn round and becomes about (15.7, 5, -10).
    p->z = p->z - radius;
}

float UnrollWorkingSplines(Segment* segment, const Transform& view) {
    if (segment->editState) segment->editState->flags |= EDIT_UNROLLED;
    // The count is kept wide: a model of more than 32767 points still has its mean radius.
    long long count = 0;
    double sum = 0;
    ForEachListPoint(segment->workingSplines, [&](ControlPoint* cp) {
        Vec3 p = cp->Position();
        TransformPoint(view, &p);
        cp->SetPosition(p);
        ++count;
        sum += std::sqrt(DotProduct(p, p));
    });
    const float radius = count ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
    ForEachListPoint(segment->workingSplines, [&](ControlPoint* cp) {
        Vec3 p = cp->Position();
        UnrollPoint(&p, radius);
        cp->SetPosition(p);
    });
    return radius;
}

bool RestoreUnrolledSplines(Segment* segment) {
    EditState* state = segment->editState;
    if (!state || !(state->flags & EDIT_UNROLLED)) return false;
    state->flags &= ~EDIT_UNROLLED;
    SplineNode** model = segment->ModelSplines();
    if (!model) return false;
    CopyCpStates(*model, segment->workingSplines);
    UpdateSplines(segment->workingSplines);
    return true;
}
