// The strip (tests/data/figures/parts/strip.seg), a model of two patches side by side whose
// points are numbered out of their order, for the tests of a renumbering Save As: where its
// patches are, and what a model holds in memory that a failed Save As must leave as it was.
#pragma once

#include <string>

#include "model/segment/segment.h"

// The corner ids of the left and the right patch of the strip model at `model`, as the
// program finds them ("3 7 5 13"), for decal and colour files that name them.
bool StripPatchIds(const std::string& model, std::string* left, std::string* right);

// What the model holds in memory, as one text (so a difference shows where it is): its
// points' numbers, its working copy's numbers and places (bent as the last pose left it), the
// corner ids of its decal items and colour entries, and, found again as a view finds them,
// which patch ("left" of x 20 or "right") carries a decal and which a colour.
std::string StripState(Segment* s);
