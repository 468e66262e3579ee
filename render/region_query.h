// Region queries of the render scene: which patches of other figures touch the patches of
// one segment. The scene is walked with explicit stacks pruned by boxes; each surviving
// patch is tested against the querying surface piece by piece: an edge of one surface that
// crosses the plane of a piece of the other, inside that piece, is a contact.
#pragma once

#include <utility>
#include <vector>

#include "render/render_object.h"

class SceneFigure;
class SceneSegment;
class PatchObject;
struct Patch;

// One contact: the owner figure of the other patch, a point on the contact (where a crossing
// edge meets the plane it crosses), the unit direction along which the querying surface
// leaves the other, and how far it has to go along it to touch no more (the depth of the
// crossing edge's end that lies on the wrong side).
struct OverlapEntry {
    SceneFigure* owner;
    Vec3 point;
    Vec3 direction;
    float depth;
};

// A flat piece of a surface: corners in order round it (a three-sided piece repeats corner 0
// as corner 3); `reversed` turns its normal round as a patch's flag does.
struct SurfacePiece {
    Vec3 p[4];
    bool reversed = false;
};

// The pieces a patch is tested by: its 3 x 3 grid of surface points as 2 x 2 flat pieces,
// close to the curved surface where its four corners alone would cut far inside a bulge.
void AppendPatchPieces(const Patch& patch, std::vector<SurfacePiece>* out);

struct RegionQuery {
    Vec3 min, max;
    const SceneFigure* queryFigure = nullptr;
    SceneFigure* currentOwner = nullptr;
    // Both stacks grow as needed: a large scene never overruns them.
    std::vector<RenderObject*> stack;
    std::vector<std::pair<PatchObject*, SceneFigure*>> candidates;

    bool Overlaps(const RenderObject* o) const;
};

// The contacts of the segment's patches with patches of other figures in the scene. Each
// direction is the other patch's normal (turned round unless that patch is reversed) for an
// edge of the segment crossing it, and the segment's own inward normal for an edge of the
// other crossing the segment.
std::vector<OverlapEntry> CollectOverlappingObjects(RenderObject* root, SceneSegment* segment,
                                                    const SceneFigure* figure);

// The same for a surface given as pieces in the scene's space, under any node of the scene
// (the root, or one figure). With `towards` (the querying body's centre) every direction
// points to its side of the plane it comes from, which holds for surfaces open on either
// side, such as a bowl.
std::vector<OverlapEntry> CollectOverlappingSurface(RenderObject* root, const std::vector<SurfacePiece>& pieces,
                                                    const SceneFigure* figure, const Vec3* towards = nullptr);
