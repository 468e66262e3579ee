// Quadrilaterals for the DXF and OBJ writers. The renderer's tessellation hands its small
// quadrilaterals to a QuadSink; until it does, a segment's patches are sent as the four
// quadrilaterals of each patch's 3 x 3 grid.
#pragma once

#include "foundation/math/vec3.h"

class Segment;

class QuadSink {
public:
    virtual ~QuadSink() = default;
    // Takes one quadrilateral a, b, c, d (a triangle repeats a corner); 0 refuses it and
    // stops the sender.
    virtual int AddQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) = 0;
};

// Finds the segment's patches, aligns their normals and sends every patch as the four
// quadrilaterals of its grid, each wound counter-clockwise about the patch normal.
// 1 when all went; 0 when the patches could not be found or the sink refused a quad.
int SendSegmentQuads(Segment* segment, QuadSink& sink);
