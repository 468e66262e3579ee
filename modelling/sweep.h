// Extrude along a spline: the selected cross-section is stood up across a path spline and
// copied to every point of it, each copy joined to the one before, so that the copies and
// the joining splines make a tube that follows the path.
#pragma once

#include "model/segment/segment.h"

// Sweeps the selection along the spline of `pathPoint` (a point of the model splines),
// from its first point to its last (once round a closed spline): at each path point the
// cross-section, as it was relative to the pivot, is turned a quarter about X, then toward
// the path's direction there, and moved to the point; from the second point on a new copy
// is extruded first. The selection is empty afterwards. 1 done; 0 when the selection or
// the path is empty or memory ran out (a sweep that ran out part way keeps the copies
// made so far).
int SweepSelectionAlongSpline(Segment* segment, ControlPoint* pathPoint);
