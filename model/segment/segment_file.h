// Segment file (".seg", "SCUL" version 4; versions 1 to 3 are read too): bounds, pivot,
// guide markers and rotoscopes of the modelling views, and every spline with every
// control point. Patches are not stored; they are found again after loading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/segment/segment.h"

// String-table ids of the reader's messages.
constexpr int kMsgTroubleOpeningSegment = 43;
constexpr int kMsgRequiresNewerSoftware = 204;
// "This Segment Needs More Memory Than Max. Memory Used Allows. ..." (the Global Preferences
// setting of the memory limit).
constexpr int kMsgSegmentNeedsMemory = 811;

// Writes the splines to the named file. Unnumbered points (and repeated numbers) are
// numbered after the segment's highest number first; an export form, when one is
// installed, is written first. 1 on success; 0 when the file cannot be written or the
// export form failed (nothing is then written). Clears SEG_MODEL_CHANGED on success.
int WriteModelFile(Segment* segment, const std::string& name, SplineNode* splines);
// The text WriteModelFile writes for the splines of the segment file `name`, into `file`
// (numbering nothing); false when a line could not be written.
bool WriteModelText(std::FILE* file, Segment* segment, const std::string& name, SplineNode* splines);

// An export file the model writer makes beside every segment file it writes (the mesh
// exports install theirs): it gets the segment, the segment file's name and the bounds
// written in it; 0 stops the write. Its check comes with it: 1 when every line the form would
// write for the segment under that name holds what it keeps, else 0 after naming the path that
// does not fit; it writes nothing.
using ModelExportForm = int (*)(Segment* segment, const std::string& name, const float boundsMin[3],
                                const float boundsMax[3]);
using ModelExportFormCheck = int (*)(Segment* segment, const std::string& name);
void SetModelExportForm(ModelExportForm form, ModelExportFormCheck check = nullptr);

// True when every line WriteModelFile would write for the segment under name holds what it
// keeps: the paths of its templates' pictures and the lines of the export form installed (its
// check). Otherwise the path that does not fit has been named to the user (stored_line.h) and
// 0. Nothing is written: a save asks this before any of its files is written.
int ModelFileLinesFit(Segment* segment, const std::string& name);

// Reads a segment file.
//  - *highest == 0: a load. A new model record is made (only when the whole file reads)
//    and returned through *record; its pivot receives the file's pivot.
//  - *highest != 0: an import. The splines are appended at *appendAt (a link of the
//    caller's list), the pivot goes to pivotOut (may be null); file numbers are shifted by
//    *highest when it is 0 or more (-1 for an empty model).
// bounds receive the file's box; *highest returns the highest number read.
// The whole file is read before anything is handed over: a file that cannot be opened
// returns 0; a truncated or malformed one returns 0 after message 43 ("Trouble Opening
// Segment"); a newer version returns 0 after message 204; one whose points do not fit under
// the memory limit returns 0 after message 811. Nothing in memory changes then.
int ReadModelFile(Segment* segment, const std::string& name, ModelRecord** record, SplineNode** appendAt,
                  float* pivotOut, float boundsMin[3], float boundsMax[3], std::int32_t* highest);

// Loads the named file as the segment's model: model record, working copy, bounds,
// highest number. 1 on success; 0 with the segment untouched otherwise (after the reader's
// message, or message 811 when the working copy does not fit under the memory limit).
int LoadSegmentModel(Segment* segment, const std::string& name);
// Appends the model of a segment file to the segment's model: numbers shifted past the
// model's highest, attach chains rebuilt among the new points, the file's pivot dropped,
// new points moved by the segment's pivot. 1 on success; 0 with the model untouched.
int ImportSegmentModel(Segment* segment, const std::string& name);
