// The shaded preview's subdivision: a bicubic patch, given as its four corners and eight
// side tangents, is halved again and again, either a fixed number of times (detail 2, 4
// or 6 give 2 x 2, 4 x 4 or 8 x 8 pieces) or until every side is straight within a
// tolerance, and each final piece goes to one leaf action: shaded into the window's
// picture, written as a DXF face, added to the OBJ export, or drawn into the current
// light's shadow depth map. Pieces are halved on a fixed stack, depth first, with the
// corner normals carried down rather than evaluated again.
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"
#include "model/patch/patch_eval.h"

class PreviewRenderer;
class QuadSink;
struct DepthTileMap;
struct PreviewSurface;

// A piece of a patch: corners c0..c3 are p[0..3]; the tangents t0..t3 are the sides'
// start tangents s[0..3] and t4..t7 their end tangents e[0..3] (sides c0 -> c1, c1 -> c2,
// c3 -> c2, c0 -> c3); the part of the patch it covers runs over u and v.
using PreviewPiece = PatchBoundary;

// What becomes of each final piece.
enum PreviewLeaf : int {
    kLeafShade = 0,      // shaded into the window's picture
    kLeafDxfFace = 1,    // a DXF face (the quad sink)
    kLeafObjQuad = 2,    // an OBJ quadrilateral (the quad sink)
    kLeafShadowMap = 5,  // drawn into the shadow depth map
};

// The subdivision detail that asks for halving until the sides are straight.
constexpr std::int16_t kAdaptiveDetail = -10;

struct ShadedPatchTarget {
    PreviewRenderer* renderer = nullptr;  // kLeafShade
    QuadSink* quads = nullptr;            // kLeafDxfFace, kLeafObjQuad
    DepthTileMap* shadowMap = nullptr;    // kLeafShadowMap
    std::int16_t detail = 2;              // 0, 2, 4, 6 fixed; negative: adaptive
    float tolerance = 1;                  // adaptive: sides within 1 / tolerance count as straight
};

// The piece of a whole patch with its side directions applied, carried by `toView` (its
// corners as points, its tangents as directions).
PreviewPiece PieceOfPatch(const Patch& patch, const Transform& toView);
// A piece given by its corners and tangents, carried the same way.
PreviewPiece PieceInView(PreviewPiece piece, const Transform& toView);

// Subdivides the piece and hands every final piece to the leaf action; with kLeafShade the
// renderer takes the surface first. 1, or 0 when a leaf action failed (the quad sink
// refused a quadrilateral).
int DrawShadedPatches(const ShadedPatchTarget& target, const PreviewPiece& piece, int leaf,
                      const PreviewSurface* surface);

// Final pieces one patch makes at a fixed detail (1, 4, 16, 64 for 0, 2, 4, 6).
int FixedPieceCount(int detail);
