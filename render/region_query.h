// Region queries of the render scene: which patches of other figures touch the patches of
// one segment. The scene is walked with explicit stacks pruned by boxes; each surviving
// patch is tested against the querying segment's patches by the sides of their corners.
#pragma once

#include <vector>

#include "render/render_object.h"

class SceneFigure;
class SceneSegment;
class PatchObject;

// One contact: the owner figure of the other patch, a point on the contact (where an edge
// of the querying patch crosses the other patch's plane) and the direction along which the
// bodies separate (the other patch's plane normal).
struct OverlapEntry {
    SceneFigure* owner;
    Vec3 point;
    Vec3 direction;
};

struct RegionQuery {
    Vec3 min, max;
    const SceneFigure* queryFigure = nullptr;
    SceneFigure* currentOwner = nullptr;
    // Both stacks grow as needed: a large scene never overruns them.
    std::vector<RenderObject*> stack;
    std::vector<std::pair<PatchObject*, SceneFigure*>> candidates;

    bool Overlaps(const RenderObject* o) const;
};

// The contacts of the segment's patches with patches of other figures in the scene.
std::vector<OverlapEntry> CollectOverlappingObjects(RenderObject* root, SceneSegment* segment,
                                                    const SceneFigure* figure);
