// DXF export: an ENTITIES section of 3DFACE entities on layer 2, nothing else. One file
// at a time: DxfBegin, any number of faces, DxfEnd.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"
#include "model/io/quad_source.h"

class Segment;

// Opens the output (the stem's trailing digits replaced by a non-zero frame number, as
// for picture sequences) and writes the section start. The old file of that name stays
// until DxfEnd succeeds. 1, or 0 after message 60 "Trouble Saving DXF".
int DxfBegin(const String& stem, int frame);
// One face; DXF's first corner is b, then c, d and a last. 1, or 0 when no file is open.
int DxfWriteFace(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
// Writes the section end and "EOF", then replaces the old file. 1, or 0 (message 60, the
// old file kept) when a write failed.
int DxfEnd();
// Closes the open output without completing it: its unfinished file goes and the old file of
// that name stays as it was. Nothing when no file is open.
void DxfAbandon();
// The sink the renderer (or SendSegmentQuads) hands its quadrilaterals to.
QuadSink& DxfQuadSink();

// The Sculpture window's DXF export of a segment: begin, the patch quadrilaterals under
// the busy cursor, end. 1 on success.
int ExportSegmentDxf(Segment* segment, const String& name);
