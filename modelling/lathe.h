// The lathe: the profile spline through the current point turned about the vertical axis
// through the model's pivot into a surface of revolution. Every profile point becomes a
// closed ring; every angular step becomes a cross-section spline through the matching
// point of each ring, attached to it, so that the patch finder sees closed four-sided
// loops. The profile goes afterwards.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"
#include "model/segment/segment.h"

// The number of cross sections a lathe may make: fewer than three gives rings that close
// onto themselves and no surface at all; more than this is far beyond any useful model.
constexpr int kLatheMinSections = 3;
constexpr int kLatheMaxSections = 360;
// True for a count the lathe accepts.
inline bool ValidLatheSections(int n) { return n >= kLatheMinSections && n <= kLatheMaxSections; }

// Result of LatheSelected.
enum LatheResult : int {
    kLatheDone = 1,
    kLatheFailed = 0,          // memory ran out: nothing changed
    kLatheNoCurrentPoint = 51  // "No Control Point Selected": nothing changed
};

// A closed ring of n default points (smooth, alpha 0, gamma 0, magnitude 1) at the height
// of q, around the vertical axis through pivot, starting at angle 0 (the +X side) and
// stepping by span / n (accumulated in single precision). Null when memory runs out or n
// is below 1.
ControlPoint* MakeLatheRing(const Vec3& q, int n, float span, const Vec3& pivot);

// Lathes the spline holding the segment's current point with n cross sections (taken as
// the nearest count ValidLatheSections accepts). The new splines are numbered after the
// segment's highest number and copied into the working splines; the profile is removed
// from both lists with the selection and the current point. The caller records the undo
// before and marks the model changed after.
int LatheSelected(Segment* segment, int n);
