// Spine files (".spi", "SPIN" version 2; version 1 read): the spine keys of one segment
// under one action, one channel record per spine point, named by the action file.
#pragma once

#include <cstdint>

#include "editors/spine.h"

// Binds the segment to the cached keys of its name under the action, or reads the file
// (an empty path reads none) aside and caches it only when the whole file read. 1, or 0 for
// a missing model or file, a bad header or line, a spine that cannot be bound, or a newer
// version (message 204 shown then).
int ReadSpineFile(const String& path, SegmentMotion* motion, Action* action);
// Writes the spine's keys (folder made first). 1 or 0.
int WriteSpineFile(const String& path, std::int32_t firstPointNumber, const SpinePoint* chain,
                   std::int16_t actionLength, const float boxMin[3], const float boxMax[3]);
