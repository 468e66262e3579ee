// Group file (".grp", "GROU" version 1): the named groups of control points of a segment,
// each with three values and its members' numbers.
#pragma once

#include <cstdio>
#include <string>

#include "model/segment/segment.h"

// The group file's name for a segment file: its extension replaced by ".grp".
std::string GroupFileName(const std::string& segmentName);

// True when `companion`, a file kept beside the segment file under its name (its groups,
// decals or colours), is the segment file itself as the system takes both names: a segment
// file named "part.grp" has its groups at its own name. Such a companion is never written
// or removed for the segment, which would lose the model just saved there.
bool NamesSegmentFile(const std::string& segmentName, const std::string& companion);

// Writes the segment's groups beside its segment file. Without groups nothing is written
// and a group file already there is removed (outside the save's folders only once the user
// agreed). 1 done; 0 when the file cannot be written or removed, or is the segment file
// itself (NamesSegmentFile). Clears SEG_GROUPS_CHANGED once saved: after a write, a removal,
// or without groups where no group file stands.
int WriteGroupFile(Segment* segment);
// The text WriteGroupFile writes for the groups, into `file`; false when a line could not be
// written.
bool WriteGroupText(std::FILE* file, const GroupRecord* groups);
// Reads a group file into *list, replacing the old groups only when the whole file reads.
// 1 on success; 0 when no file is there (a folder at its name is none), or it cannot be read
// (*list unchanged): a file there that is another kind of file, cut short or malformed is
// refused as one the system failed to read is: said, naming it, marked unread (a later save
// asks before it writes over it), and the read it is part of fails (RefuseFile).
int ReadGroupFile(const std::string& name, GroupRecord** list);
