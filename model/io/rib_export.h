// RIB export: RenderMan Interface Bytestream text in which every patch is one bicubic
// Bezier patch of 16 control points, as an entity file of one segment or a scene file of
// one frame. Model units are scaled by 1/100.
#pragma once

#include "foundation/util/text_string.h"
#include "model/patch/patch.h"

class Segment;

// Opens name (extension ".rib") and writes the entity header with the segment's bound.
// 1, or 0 after message 501 "Touble Saving RIB".
int ExportRibModel(Segment* segment, const String& name);
// Opens the frame's scene file (a non-zero frame replaces the file part's trailing
// digits, cut to 8 characters) and writes the scene header up to the geometry's
// attributes. 1, or 0 after message 501.
int ExportRibScene(const String& name, int frame);
// One "Patch \"bicubic\"" statement.
void WriteRibPatch(const Patch& patch);
// One "Patch \"bicubic\"" statement per patch, in array order.
void WriteRibPatches(const PatchArray& patches, int count);
// Closes the attribute block (and, in a scene file, the world and the frame), then
// moves the file over the old one. 1, or 0 after message 501 (the old file kept).
int FinishRibFile();
// Closes the open output without completing it: its unfinished file goes and the old file of
// that name stays as it was. Nothing when no file is open.
void AbandonRibFile();

// The Sculpture window's RIB export of one segment: entity header, its patches, end.
int ExportSegmentRib(Segment* segment, const String& name);
