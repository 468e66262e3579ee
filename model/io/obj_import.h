// OBJ import: "v" vertex lines and "f" face lines of a Wavefront-style OBJ file. Face
// numbers may be written "v", "v/vt", "v//vn" or "v/vt/vn" and may be negative (counted
// back from the last vertex so far). Other lines are ignored.
#pragma once

#include <cstdio>

#include "foundation/util/text_string.h"
#include "model/spline/spline_list.h"

// Reads an open file; same contract as ReadDxf. A face naming a vertex that does not
// exist is reported on the error stream and left out; a malformed number fails the import.
int ReadObj(std::FILE* file, SplineNode** out);
int ImportObj(const String& path, SplineNode** out);
