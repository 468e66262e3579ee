// A segment's posed model bent by its muscle keys and spine: the one bending that the Muscle
// and Spine windows, the figure windows, the choreography, the pictures and the exports all
// show. The posed model is the segment's working copy; the model itself never moves.
#pragma once

class Segment;

// Makes the working copy from the model (as the skin joints left it) and bends it at the
// frame: muscle keys first, then the spine (evaluated here unless `spineEvaluated`, and
// only `withSpine`), then tangents and hook points. True when anything bent it (the segment
// is then marked SEG_POSE_BENT); false, with the working copy at rest, when nothing did or
// the segment has no model.
bool BendPosedModel(Segment* segment, float frame, bool withSpine = true, bool spineEvaluated = false);

// The working copy back at rest when a pose bent it.
void UnbendPosedModel(Segment* segment);

// What every figure pose does to each segment after placing it: animated, bends it (the
// spine was evaluated while placing); at rest, unbends it. A segment with nothing to bend it
// and nothing bent costs one look-up.
void BendPosedSegment(Segment* segment, float frame, bool animating);

// Every figure pose from now on: spines carry children and, with the muscle keys, bend the
// posed models; action files read and write their segments' muscle and spine files.
void InstallFigureDeformation();
