// Muscle files (".mus", "MUSC" version 3; versions 1 and 2 read): the muscle keys of one
// segment under one action, named by the action file.
#pragma once

#include <cstdint>

#include "editors/muscle_keys.h"

// Links the segment to the keys of its name already loaded for the action, or reads the
// file (an empty path reads none). The file is read aside and registered only when all of it read, so a bad file
// changes nothing. 1 or 0; a newer version shows message 204.
int ReadMuscleFile(const String& path, SegmentMotion* motion, Action* action);
// Writes the entries (its folder made first). 1, or 0 when the folder or file cannot be
// made or the writing fails.
int WriteMuscleFile(const String& path, const MuscleEntry* entries, std::int16_t actionValue,
                    const float boxMin[3], const float boxMax[3]);
