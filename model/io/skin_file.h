// Skin file ".ski": the skin lists of every segment of a figure, kept next to the figure
// file ("SKIN 2"). Version 1 files (a count for every segment, no names) are read too.
#pragma once

#include <cstdint>

#include "foundation/util/text_string.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"

// One item of a skin record, built by the figure code; it owns its control point.
struct SkinItem {
    SkinItem* next;
    ControlPoint* point;
};

// A pair of numbers that binds a segment's model to its neighbours. A record with either
// number 0 is not written.
struct SkinRecord {
    SkinRecord* next;
    std::int32_t first, second;
    SkinItem* items;
};

// The skin file walks a figure's segment tree: name, firstChild, nextSibling and skins.
using SkinSegment = Segment;

// Bit of SkinFigure::flags: the skin lists changed since the last save.
constexpr std::uint8_t kFigureSkinChanged = 0x80;

// What the skin file needs of a figure (the figure code fills one for each read or write).
struct SkinFigure {
    String name;  // path of the figure file
    SkinSegment* firstSegment;
    std::uint8_t flags;
};

// ReadSkinFile results. Every one but kSkinRead and kSkinMissing refuses the file whole: the
// user is told which file and why, no skin of it is kept, the read it is part of fails, a later
// save asks before it writes over it, and it is left as it is.
enum SkinReadStatus {
    kSkinRead = 0,
    kSkinMissing = 111,    // no file (a folder at its name is none)
    kSkinNewer = 204,      // written by a newer program ("Requires Newer Software" shown)
    kSkinBadRecord = 705,  // cut short: a record or a count that does not read, a last line unended
    // Another kind of file (its first line not a skin file's), a line too long for any path,
    // or an open or a read the system failed (at any line, the first included).
    kSkinDamaged = 706
};

// Whether ReadSkinFile's result refused the file (said, naming it).
inline bool SkinRefused(int status) {
    return status != kSkinRead && status != kSkinMissing;
}

// The ".ski" path of a figure: its file name with the extension replaced.
String SkinFileName(const SkinFigure& figure);

// Writes the skin file when the skin-changed mark is set, then clears the mark. With no
// skin list left the stale file is removed instead, so that removed skins do not come
// back on the next read. 1 when written or nothing needed writing; 0 when the directory
// cannot be made, the file cannot be written or the stale file stays (the user declined
// its removal outside the save's folders, or it could not be removed).
int WriteSkinFile(SkinFigure* figure);

// Reads the skin file into segments that have no skin list yet (nothing is read when any
// segment has one). A version 1 file marks the figure so that the next save writes
// version 2. A file refused (SkinRefused: a newer version shows message 204; a bad record is
// also noted in the error log) fails the figure's read.
int ReadSkinFile(SkinFigure* figure);

// Frees every record, its items and their control points; clears the slot.
void FreeSkinList(SkinRecord** slot);
// True when a segment of the tree (children and siblings, recursively) has a skin list.
bool TreeHasSkinList(const SkinSegment* first);
// True when two paths name the same file: either slash, case folded on whole characters as
// the file system folds it (SameFilePath).
bool SamePath(const char* a, const char* b);
// The segment of the tree whose name equals name (ignoring case); null when none.
SkinSegment* FindSegmentByName(SkinSegment* first, const String& name);
