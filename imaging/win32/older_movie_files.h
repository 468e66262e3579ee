// The files of the older movie at a movie's name that a finished render replaces or removes:
// only those the older movie's first file, at that very name, lists and marks as its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/file_io.h"

// A file of the older movie at the movie's name, after its first: found as the older movie's
// first file lists it and as its own mark says (the older movie's file of that place), when
// the movie opened. A finished movie that takes the older one's name replaces it or removes it
// with its end, only while it is still that very file (its disk's and its own number, length
// and write time) and marked so.
struct OlderPart {
    std::uint32_t part = 0;
    std::string name;  // resolved
    FileSeen seen;
    bool gone = false;  // replaced by a file of this movie, or removed
    int error = 0;      // why it could not be removed (the system's code), where it could not
};

// The older movie's files after its first, where the file at the movie's resolved name
// (`target`, seen as `older` when the movie opened) is the first file of a movie of the program
// that lists them: each one that is still there and marked as that movie's file of its place,
// into `parts`, and that movie's identity into `*movie`. Asks for memory.
void FindOlderParts(const char* target, const FileSeen& older, std::uint64_t* movie, std::vector<OlderPart>* parts);
// The older movie's file standing at the resolved name now, not yet replaced or removed; null
// where none is. Asks for no memory.
OlderPart* OlderPartAt(std::vector<OlderPart>& parts, const char* name);
// Removes a file of the older movie `movie`: only the very file seen when the movie opened
// (`older.seen`), still marked as that movie's file of its place; the file is held shut to
// other writers while it is looked at, and removed through the same handle. True when it went;
// else `*error` is the system's code, 0 where the file is another now (then it stays, as
// another program's).
bool RemoveOlderFile(const OlderPart& older, std::uint64_t movie, int* error);
