// Bicubic patch evaluation: a patch becomes a 3 x 3 grid of points with a unit normal at
// each, by halving it across v and then across u. Each side is the cubic given by its end
// points and end tangents; a new inner side takes the mean of the tangents of the two
// boundary sides it lies between.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"
#include "model/patch/patch.h"

// The working description of a patch: corners P1-P4, start tangents S1-S4, end tangents
// E1-E4 (pointing along their sides), and the u and v ranges it covers.
struct PatchBoundary {
    Vec3 p[4];
    Vec3 s[4];
    Vec3 e[4];
    float uStart, uEnd;
    float vStart, vEnd;

    bool IsThreeSided() const { return p[0] == p[3]; }
};

// Entry k = 3i + j is the point at u = i/2, v = j/2: entry 0 is corner 1, 2 corner 4,
// 6 corner 2, 8 corner 3.
struct PatchGrid {
    char colorLine[256];
    char opaqueLine[256];
    char transparencyLine[256];
    char cookieLine[256];
    Vec3 points[9];
    std::int32_t pointNumbers[9];
    Vec3 normals[9];
    std::int32_t normalNumbers[9];
};

// Corner positions and tangents of a patch with the direction bits applied.
PatchBoundary PatchBoundaryOf(const Patch& patch);

// Evaluates the patch into the program's one static grid and returns it; the caller must
// be done with it before the next call. Not re-entrant.
const PatchGrid* EvaluatePatch(const Patch& patch);
// The same into a caller's grid (its material lines are left untouched).
void EvaluatePatchInto(const Patch& patch, PatchGrid* grid);

// The unit normals at the four corners of a boundary, each from the two sides meeting
// there (a three-sided patch takes its apex normal from sides 1 and 3, its side 4 having
// no length), oriented as the patch's reversed flag says.
void CornerNormals(const PatchBoundary& b, bool reversed, Vec3 normals[4]);
// Fills the grid's points and normals from a boundary and its oriented corner normals.
void SubdividePatch(const PatchBoundary& whole, const Vec3 cornerNormals[4], bool reversed, PatchGrid* grid);
// Halves across v: f at v start, g at v end; normals at the middles of sides 2 and 4.
void SplitPatchInV(const PatchBoundary& w, PatchBoundary& f, PatchBoundary& g, bool reversed, Vec3& mid2, Vec3& mid4);
// Halves across u: f at u start, g at u end; normals at the middles of sides 1 and 3.
void SplitPatchInU(const PatchBoundary& w, PatchBoundary& f, PatchBoundary& g, bool reversed, Vec3& mid1, Vec3& mid3);
