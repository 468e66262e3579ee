// The document commands of a segment: load with its companion files (".grp" groups, ".sur"
// decals, ".col" patch colours), save, save under a new name, confirm before closing,
// revert, import and export. File names are chosen by the caller (the Sculpture window's dialogs);
// every box and prompt goes through the user seam.
#pragma once

#include <functional>
#include <string>

#include "model/segment/segment.h"

// String-table ids of the commands' messages.
enum : int {
    kMsgFileExists = 27,            // "This File Already Exists.\n\nOverwrite Existing File?"
    kMsgSegmentTroubleOpening = 43, // "Trouble Opening Segment"
    kMsgTroubleSavingSegment = 44,
    kMsgNoneSelected = 50,
    kMsgTroubleSavingGroups = 71,
    kMsgTroubleSavingDecals = 81,
    kMsgTroubleSavingColor = 91,
    kMsgSegmentChangedEnd = 271,    // "] Has Changed.\n\nDo You Want To Save Changes?"
    kMsgSegmentChangedStart = 272,  // "Segment: ["
    kMsgNewSegmentName = 282,       // "New Segment Name:"
    kMsgLoading = 292,              // "Loading ["
    kMsgLoadingEnd = 293,           // "]"
    kMsgSavingSegment = 576,        // "Saving Segment ["
    kMsgSegmentNameUsed = 295,
    kMsgExportSculpture = 42,       // title of the export dialog
    kMsgExportFilter = 384          // "DXF File (dxf)|*.dxf|RIB File (rib)|*.rib|..."
};

// A companion of a segment file: its name with the extension replaced (".sur", ".col", ".grp").
std::string CompanionFileName(const std::string& segmentName, const char* extension);

// True when a segment file at path would share its name with a file kept beside it under
// that name: its decals, colours or groups, or the preview picture the file dialogs show
// for it ("part.pre" would be its own preview). The name is taken as the system keeps it,
// so "part.grp." counts as "part.grp" where the system drops the dot.
bool TakesCompanionExtension(const std::string& path);
// A path a segment file may have: the path itself, or for one with a companion's extension
// its stem as the system keeps it with ".seg" ("C:\work\part.grp" -> "C:\work\part.seg").
std::string NameASaveTakes(const std::string& path);
// True for a segment whose file is named with a companion's extension (opened as
// "part.grp"): its Save goes through Save As, which offers NameASaveTakes.
bool SaveNeedsNewName(const Segment* segment);

// Loads the model named by segment->name (a segment file, or a file whose magic is "SQTM"
// holding a QTMS section) with its groups, surface map and colour map (a
// map the segment already has is kept). 1 loaded; 0 when the user stopped it or the
// segment file does not read (message shown, segment untouched). A companion that exists
// but does not read is noted in the error log and left out.
int LoadSegmentModel(Segment* segment);

// Reads the groups, surface map and colour map of a segment whose model came into memory
// without them (LoadModelFile, to pose its figure; companionsUnread), each one the segment
// holds nothing of and has not changed, so a window that edits the segment shows them and
// its saves keep them. Nothing for a segment that read them. 1 done; 0 when memory ran out
// (message shown, the segment as it was).
int LoadSegmentCompanions(Segment* segment);

// Writes the ".sur" / ".col" companion; clears SEG_SURFACE_MAP_CHANGED /
// SEG_COLOR_MAP_CHANGED on success. A failed write leaves the old file as it was. 1 or 0.
int WriteSurfaceMap(Segment* segment);
int WritePatchColors(Segment* segment);

// True when the segment has a model file of its own: not a ghost (a name without an
// extension), a primitive (".prm") or an attached-figure placeholder (".fig", which names
// the figure file it stands for).
bool SegmentHasModelFile(const Segment* segment);
// True when every line SaveSegment would write holds what it keeps: the paths the segment
// file, its export form (the maps of its QTM or CTM form), its decal and colour files keep, of
// those its marks say are written. Otherwise the path that does not fit (or the file standing
// where a map would go: WriteSurfaceMaps; a folder standing where a companion would go)
// has been named to the user ("Nothing was saved") and 0. Writes nothing.
int SegmentLinesFit(Segment* segment);

// Writes what changed: the segment file (SEG_MODEL_CHANGED), surface map, colour map and
// groups, each failure reported by its box while the others still run. Every line of them is
// checked first (SegmentLinesFit): a path a line cannot hold refuses the save, saying so,
// before any file is written. 1 when everything
// that needed writing was written (also when nothing did, and for a segment without a
// model file, which is never written); 0 when anything failed. When another program wrote
// one of those files since the segment was read or saved, the user is asked first; No
// writes none of them and keeps the marks. A segment file named with a companion's
// extension ("part.grp") keeps its model: that companion is not written (nor removed), a
// message says so, its mark stays and the result is 0.
int SaveSegment(Segment* segment);

// Asks for a new name (prompt 282; offered the file's name, or NameASaveTakes of it) until
// it is not used by another segment (nameUsed may be empty) and has no companion's
// extension (".sur", ".col", ".grp", ".pre": refused with a message, and asked again offering
// its stem with ".seg"), puts it in the current file's folder (".seg" added to a name without a dot),
// confirms overwriting an existing model file (box 27) or, when decal, colour or group
// files are there too (the segment's own, or another model's of the same name), asks once
// naming every file it replaces or removes; then saves everything under it, writing such
// a companion empty (a group file removed) where the segment has nothing of it. 0 when
// cancelled or when any file failed (its box shown): then nothing was written under the new
// name and the segment keeps its old name and changed marks. A request the pools refused
// during it fails it so too: from the refusal on it asks and writes nothing, and says "Low
// Memory" once as it ends (save_scope.h). 1 saved.
int SaveSegmentAs(Segment* segment, const std::function<bool(const std::string&)>& nameUsed = {});
// Told of each segment SaveSegmentAs saved under a new name (`before` the name it had), so the
// figure that holds it names the new file, and whatever keeps things by its name follows it.
// One listener; null for none.
using SegmentSavedAsNotice = void (*)(Segment* segment, const std::string& before);
void SetSegmentSavedAsNotice(SegmentSavedAsNotice notice);

// Before the segment's window closes: when anything changed, asks whether to save
// (Yes/No/Cancel). 0 keeps the window open (Cancel, or a save that failed); 1 lets it close
// (saved, discarded, or unchanged). Yes for a segment that SaveNeedsNewName saves it as
// SaveSegmentAs does (the name asked for; Cancel keeps the window open).
int ConfirmSegmentChanged(Segment* segment);

// Reads the segment file (and its companions) again in place of the model in memory.
// 1 reverted; 0 with message 43 (or 204) and the model as it was.
int RevertSegment(Segment* segment);

// Exports the selected points as a new segment: the splines through them (numbers kept,
// positions relative to the pivot) go to <figureDirectory>\<name>\<name>.seg, with the
// decals and colours of the patches they still span beside it. Needs a selection and no
// single current point (else box 50). Asks for the name (prompt 282) and before replacing
// what is there, as SaveSegmentAs asks; decal, colour and group files there are replaced
// (emptied) or removed with it, all files taking their names together. 1 written; 0
// cancelled, stopped or failed (box shown).
int SaveSelectedSegment(Segment* segment, const std::string& figureDirectory);

// Imports the chosen file into the segment (an empty path means the dialog was cancelled):
// a segment file is appended; a QTM, OBJ or DXF model, or a segment file holding a QTMS
// section ("SQTM"), replaces the splines. 1 imported; 0 cancelled or failed (message 43,
// model as it was).
int ImportSegment(Segment* segment, const std::string& path);

// Exports the whole model to the chosen file (an empty path means the dialog was
// cancelled), the format chosen by the extension in any case: "dxf" (the patches' faces),
// "rib" (one bicubic patch per patch), "obj", "qtm" and "ctm" (with their maps in "maps"
// beside the file). Under the busy cursor. 1 exported; 0 cancelled or failed: the
// exporter's message is shown and a file that was there before is kept. "3mf" and any
// other extension write nothing and say so.
int ExportSegment(Segment* segment, const std::string& path);
