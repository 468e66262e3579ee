// Large documents for the saving tests and benchmark: a lattice segment of n x n points and
// a scene of many figures.
#pragma once

#include <string>

#include "choreography/choreography.h"
#include "model/segment/segment.h"

// An n x n lattice as a segment named path.
void MakeLatticeSegment(Segment* segment, const std::string& path, int n);
// The default scene, 200 frames long, with `figures` figures, each on a path of its own
// with keys and a script of actions in folder. Free it with FreeChoreographyObjects.
void MakeCrowdScene(Choreography* scene, const std::string& folder, int figures);
