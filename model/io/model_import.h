// The import command's file step: a QTM, OBJ or DXF file replaces a model's splines, or a
// segment file ("SCUL") is appended to it.
#pragma once

#include <string>

#include "foundation/util/text_string.h"
#include "model/spline/spline_list.h"

class Segment;

// Message shown when an import fails.
constexpr int kTroubleOpeningSegmentId = 43;

// Reads path into a new list (*out, numbered from 1): a file whose magic is "SQTM" (a
// segment file holding a QTMS section) as QTMS whatever its name, else by its extension
// ("qtm" QTMS, "obj" OBJ, anything else DXF). 1 on success; 0 with *out untouched,
// nothing shown.
int ReadMeshFile(const String& path, SplineNode** out);

// ReadMeshFile, then the old splines of *model are freed and replaced by the new ones.
// On failure message 43 "Trouble Opening Segment" is shown, *model is left exactly as it
// was and the result is 0.
int ImportModelSplines(const String& path, SplineNode** model);

// Loads a segment's model file as LoadSegmentModel does, a file whose magic is "SQTM"
// included: its QTMS section becomes the model (pivot zero, bounds those of the points).
// The model alone: the segment is marked as one whose decal, colour and group files were not
// read (companionsUnread). 1 on success; 0 with the segment untouched (message 43 or 204
// shown).
int LoadModelFile(Segment* segment, const std::string& name);

// The import into a segment: a ".seg" file that begins with "SCUL" is appended to the
// model (numbers shifted past the model's highest); any other file replaces the model's
// splines, its points numbered from 1 and moved by the segment's pivot. The working copy
// is rebuilt and the patches marked stale. On failure message 43 is shown and the
// segment keeps its model; the result is 0.
int ImportIntoSegment(Segment* segment, const String& path);
