// OBJ export: a colour comment, the merged vertices and the faces of three or four
// vertices. Quadrilaterals are collected first; at the end coincident corners are merged
// and the faces ordered and turned so that neighbours agree.
#pragma once

#include <cstddef>
#include <cstdio>

#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"
#include "model/io/quad_source.h"
#include "model/patch/patch.h"

class Segment;

// Opens the output: name without extension (a non-zero frame replaces the file part's
// trailing digits, cut to 8 characters) + ".mot" when the motion flag is set, else
// ".obj"; the quadrilaterals collected so far are dropped. 1 or 0 (nothing shown).
int OpenMotFrameFile(const String& name, int frame);
void SetMotionFlag(bool motion);
// Motion flag cleared, then OpenMotFrameFile(name, 0); the open stream or null.
std::FILE* OpenObjFile(const String& name);
// The open OBJ or MOT stream, or null.
std::FILE* ObjExportStream();

// Most corners the writer collects (four per quadrilateral); SetObjVertexLimit changes it.
constexpr std::size_t kDefaultObjVertexLimit = std::size_t(1) << 24;
void SetObjVertexLimit(std::size_t limit);
// Stores one quadrilateral's corners in order; 0 (nothing stored) when the table is full.
int AddObjQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
// The sink the renderer (or SendSegmentQuads) hands its quadrilaterals to.
QuadSink& ObjQuadSink();
// Sets the colour of the comment line from the patch: its plain colour (red, green,
// blue), white for a patch with materials, else the colour of the export materials.
void SetObjColor(const Patch& patch);
// One quadrilateral per patch from its corners, turned by the patch's orientation.
int AddPatchQuad(const Patch& patch);
// Every patch of the segment (patches found and aligned first); 0 when they cannot be
// found or the table is full.
int ExportObjFrame(Segment* segment);

// Writes the collected quadrilaterals. An export without quadrilaterals has the colour
// line only. A face that runs against written neighbours both ways round (where more than
// two faces meet at an edge) keeps its own order rather than being lost.
int WriteObj();
// WriteObj, then completes the file and moves it over the old one. 1; 0 after message
// 502 "Touble Saving OBJ" (the old file kept).
int ExportObj();
// Completes the open output as it stands (the MOT writer's end); 1, or 0 when a write
// failed (the old file kept).
int CommitObjStream();
// Drops the open output (the old file stays).
void DiscardObj();

// The segment export: open, the patch grids' quadrilaterals, write. 1 on success.
int ExportSegmentObj(Segment* segment, const String& name);
