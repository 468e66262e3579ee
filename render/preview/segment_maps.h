// A segment's projection maps laid out for the renderers, the same for the ray tracer's
// scene segments and the shaded preview: each map's picture from the image cache (with the
// key colour of the map's record), its kind, technique, repeats, amount and sequence, and
// the model box the planar and cylindrical projections stretch over.
#pragma once

#include <vector>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "render/render_scene.h"

class Segment;

// The segment's maps in list order; a map whose picture cannot be read (and is no
// sequence) is left out.
std::vector<MapItem> SegmentMapItems(const Segment& segment);

// The model box the maps stretch over: the segment's bounds, or -10..10 on every axis for a
// segment whose box is a point (a primitive, a segment not read yet).
void SegmentMapBox(const Segment& segment, Vec3* min, Vec3* max);

// Scene points back into a segment's model space, where its maps and materials are sampled:
// the placement's rotation undone after its translation (R^-1 (p - t), translation first);
// the identity when the placement cannot be inverted.
Transform ModelSpaceTransform(const Transform& placement);
