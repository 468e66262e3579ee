// The export forms of the model writer: three program-wide switches (set by Save Figure As
// from the typed extension) that make every segment save write a QTM, CTM or OBJ file
// beside the segment file, and the subdivision count of those exports (the edge length of
// every material map they bake).
#pragma once

#include <string>

class Segment;

// QTM wins over CTM, CTM over OBJ. Turning a switch on or off also hands the model writer
// its export form (WriteModelExportForm).
void SetExportQtm(int on);
void SetExportCtm(int on);
void SetExportObj(int on);
int GetExportQtm();
int GetExportCtm();
int GetExportObj();

// Subdivision count of the QTM/CTM exports: the maps' edge length (32 until set; a count
// below 1 gives 32).
void SetExportSubdivisions(int count);
int ExportSubdivisions();

// The export form of a segment being saved under name, when a switch is on: the export
// file (name with ".qtm", ".ctm" or ".obj", maps in "maps" beside it) opens with its
// "#QTM 3 0 1 0 0 0" (or "#CTM", "#OBJ") and "#BOUNDS" lines (the bounds given) and holds
// the segment's patches; a QTM or CTM file of a name that contains "ghost" keeps only those
// two lines. 1 when written (or nothing to write); 0 when it failed (its message shown,
// the old export file kept).
int WriteModelExportForm(Segment* segment, const std::string& name, const float boundsMin[3],
                         const float boundsMax[3]);
// True when every line the export form of a segment saved under name would write holds what it
// keeps: the map lines of its QTM or CTM form (MapLinesFit). Otherwise the path that does not fit
// has been named to the user and false. Nothing is written, baked or removed: a save asks this
// before any of its files is written, so one refused so changes no file.
int ExportFormLinesFit(Segment* segment, const std::string& name);
