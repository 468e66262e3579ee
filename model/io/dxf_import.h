// DXF import: 3DFACE entities and POLYLINE/VERTEX/SEQEND polylines (open and closed
// polylines, polyface meshes, polygon meshes) of an ASCII DXF file, read as group-code /
// value line pairs; every other entity and section is skipped.
#pragma once

#include <cstdio>

#include "foundation/util/text_string.h"
#include "model/spline/spline_list.h"

// Reads an open file. On success *out receives the new spline list (joined, scaled to
// 300 units, numbered from 1) and the result is 1; on failure the result is 0 and *out is
// not touched. Nothing is shown to the user.
int ReadDxf(std::FILE* file, SplineNode** out);
// Opens path and reads it as above; 0 when it cannot be opened.
int ImportDxf(const String& path, SplineNode** out);
