// CTM export: every patch as the 4 x 4 Bezier net of a bicubic patch with a unit normal at
// each net position, both referring by number to shared point and normal tables, with the
// patch's material lines and a 4 x 4 grid of texture coordinates.
#pragma once

#include "foundation/util/text_string.h"

class Segment;

// Opens the output: name without extension (a non-zero frame replaces the file part's
// trailing digits, cut to 8 characters) + ".ctm"; maps go to "<folder>\maps". 1 or 0.
int OpenCtmFile(const String& name, int frame = 0);
// Writes the body for the segment's patches. 0 when they cannot be found or a material
// map could not be baked.
int ExportCtmFrame(Segment* segment);
// Completes the output and moves it over the old file; 1, or 0 when a write failed.
int CloseCtmFile();

// The whole file: "#CTM 3" and "#BOUNDS" header lines (the segment's bounds, or those
// given), then the body (left out when the name contains "ghost"). 1 on success; 0 after
// a message, the old file kept.
int ExportCtm(Segment* segment, const String& name);
int ExportCtm(Segment* segment, const String& name, const float boundsMin[3], const float boundsMax[3]);
