// Group file (".grp", "GROU" version 1): the named groups of control points of a segment,
// each with three values and its members' numbers.
#pragma once

#include <string>

#include "model/segment/segment.h"

// The group file's name for a segment file: its extension replaced by ".grp".
std::string GroupFileName(const std::string& segmentName);

// Writes the segment's groups beside its segment file. Without groups nothing is written
// and a group file already there is removed (outside the save's folders only once the user
// agreed). 1 done; 0 when the file cannot be written or removed. Clears SEG_GROUPS_CHANGED
// after a write or removal.
int WriteGroupFile(Segment* segment);
// Reads a group file into *list, replacing the old groups only when the whole file reads.
// 1 on success; 0 when the file cannot be opened or is malformed (*list unchanged).
int ReadGroupFile(const std::string& name, GroupRecord** list);
