// Skin joints: a segment's skin list binds control points of its model to control points of
// its parent's model (by number: each record holds the parent's point, then the segment's),
// so that the two models stay joined however the figure is posed. A joint is built once the
// models are loaded: it remembers the bound point as it was, so that removing the skin puts
// the model back. While posing, each bound point takes its partner's place and tangent
// settings, and the tangents about it follow.
#pragma once

#include "character/figure.h"
#include "foundation/math/transform.h"

struct SkinRecord;

// The control point of a model with that number (the first of its attach chain), or null.
ControlPoint* FindControlPointByNumber(SplineNode* splines, std::uint32_t number);

// Builds the joints of segment's skin records not built yet; records whose points are not in
// the two models are left unbuilt. 0 when memory runs out, else 1.
int BuildSkinJoints(Segment* parent, Segment* segment);
// True when a record has its joint.
bool SkinJointBuilt(const SkinRecord* record);

// Moves each bound point of the segment's built joints onto its partner: the parent's point
// through parentModel (parent model space to the figure), then back into the segment's model
// through worldToModel; the partner's six tangent settings come along. Tangents about the
// moved points are recomputed. 1 when a point moved.
int StitchSkinJoints(Segment* parent, const Transform& parentModel, Segment* segment, const Transform& worldToModel,
                     const Vec3& worldToModelOffset);

// The pairs of the two segments' points that a skin joins: for each point of first, in spline
// order, the nearest point of second closer than 3 units in the figure (world positions from
// each segment's last pose), joining the end of one spline to the start of another (two points
// that both go on, or both come from somewhere, are no pair). Each pair gives a record
// {first's number, second's number}; null when none is found (or memory runs out). Find Skin
// asks with the parent first, and the list becomes the child's.
SkinRecord* FindSkinPairs(Segment* first, Segment* second);

// Remove Skin: the bound points go back to where they were and the skin list is freed.
void RemoveSegmentSkin(Segment* segment);
