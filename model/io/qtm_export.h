// QTM export: every patch as a 3 x 3 grid of points and normals, merged into shared point
// and normal tables, with its four material lines and fixed texture coordinates; and the
// motion lines of a QTM sequence (action header, frame markers, one transform per segment).
#pragma once

#include <cstdio>
#include <string>

#include "foundation/math/transform.h"
#include "foundation/util/text_string.h"
#include "model/patch/patch.h"

class Segment;

// Opens the output: name without extension (a non-zero frame replaces the file part's
// trailing digits, cut to 8 characters) + ".qtm"; maps go to "<folder>\maps". The old file
// stays until CloseExportFile succeeds. 1, or 0 when the folder or file cannot be made.
int OpenQtmFrameFile(const String& name, int frame);
int OpenQtmFile(const String& name);
std::FILE* OpenQtmFileHandle(const String& name);
// Completes the output and moves it over the old file. 1; or 0 after a message when a
// write or a material map failed (the old file is kept).
int CloseExportFile();
int CloseQtmFile();
// Closes the output without completing it: its unfinished file goes and the old file stays as
// it was. Nothing when no file is open.
void AbandonQtmFile();

// Writes one frame section for the segment (its patches found first). 0 when the patches
// cannot be found or a material map could not be baked.
int ExportQtm(Segment* segment);
// Appends the patch's grid (with its material lines) to the section being collected.
int ExportQtmPatch(const Patch& patch);
// Writes the collected grids as one section and frees them.
int WriteQtmFrame();

// Motion lines. Names with blanks are written with "_" so the lines stay readable.
void WriteActionHeader(const String& actionName, short length, float strideLength);
void WriteFrameHeader();
int WriteMatrixLines(const Transform& transform, const String& segmentName, bool hasNextSibling,
                     bool hasFirstChild);

// Message of a failed QTM export (string 566); none when the export since its file was opened
// named a map path too long for its line to the user, which said why.
void ReportQtmFailure();

// One segment's whole file: opened, the header text (lines with their line feeds), the
// segment's frame section unless body is false, completed. 1; or 0 after message 566,
// the old file kept.
int WriteQtmFile(Segment* segment, const String& name, const std::string& header, bool body);
// The Sculpture window's QTM export of a segment: WriteQtmFile without a header.
int ExportSegmentQtm(Segment* segment, const String& name);
