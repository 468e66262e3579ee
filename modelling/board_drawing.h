// A view's patches drawn by the board driver: each segment's patches go into the board draw
// list with their depth keys, and the board reads their 3 x 3 grids through the evaluator.
#pragma once

#include "foundation/gassist/gas_table.h"
#include "foundation/math/transform.h"

struct Segment;

// The patch evaluator handed to GaEndFrame: the program's grid of nine points and normals
// (points from float 256, normals from float 292 of the grid record).
const float* GA_CALL EvaluatePatchForBoard(const Patch* patch);

// Adds every patch of `segment` (found first) to the board draw list, keyed by the view z of
// its corners' mean under `view` x the segment's model transform where the segment is drawn
// `posed` (a figure's views), else under `view` alone (a Sculpture view shows the model as it
// is, whatever pose its figure gives it); false when its patches cannot be found.
bool AddSegmentToBoardList(Segment* segment, const Transform& view, bool posed);
// The same for a segment drawn carried by `placement` (model to scene), as the shaded views
// hand their segments on: the board puts a record where its segment's model transform says,
// so a segment drawn there is listed posed, and any other placement is taken for the model
// drawn as it is.
bool AddPlacedSegmentToBoardList(Segment* segment, const Transform& view, const Transform& placement);

// A turned view's kept list: every record keyed again by the view z of its patch's centre
// under `view` x its segment's model transform, as the board keys it, and sorted, so the
// board's order after the turn is the list's own.
void TurnBoardList(const Transform& view);
