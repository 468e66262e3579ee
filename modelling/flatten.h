// The flattened view of a segment: the working splines unrolled around the view's vertical
// axis, so that a roughly cylindrical model (a head, a limb) is seen opened out onto one
// sheet. Only the working splines change; the model splines stay as they are, and the
// working splines are brought back in step with them before their next use.
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "model/segment/segment.h"

// Edit-state flags of the flattened view.
enum : std::uint32_t {
    EDIT_FLATTENED = 0x08,  // the window shows the segment flattened
    EDIT_UNROLLED = 0x80    // the working splines hold unrolled positions (0x40 is the pending update)
};

// The direction from which the unrolling angle is measured (the view's +z).
extern Vec3 FlattenReferenceAxis;

// Unrolls one view-space position at the mean radius: x becomes the arc length from the
// reference direction around the vertical axis to the point, signed by its side (a point
// on the axis counts as a quarter turn), z drops by the radius; y stays.
void UnrollPoint(Vec3* p, float radius);

// Takes every working point (each spline up to its loop end) into view space through the
// view transform, then unrolls it at the points' mean distance from the view origin, and
// marks the edit state EDIT_UNROLLED. Returns that mean radius (0 without points).
float UnrollWorkingSplines(Segment* segment, const Transform& view);

// When the working splines hold unrolled positions: the model splines' point states are
// copied back into them and their curves brought up to date; EDIT_UNROLLED is cleared.
// True when anything was restored.
bool RestoreUnrolledSplines(Segment* segment);
