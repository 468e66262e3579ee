// Spine frames (".spf", "SPIF" version 1): the nine channel values of every spine point at
// one frame, kept in the "Spine" folder beside the segment's model with the model's size,
// so translations fit a model of another size.
#pragma once

#include "editors/spine.h"

bool SpineFramePath(const SegmentMotion* motion, const char* name, String* path);
// Writes the pose at frame. 1, or 0 for a bad name or a folder or file that cannot be made.
int WriteSpineFrame(const String& name, SegmentMotion* motion, float frame);
int WriteSpineFrame(const char* name, SegmentMotion* motion, float frame);
// Keys the stored pose at frame (translations scaled by this model's size over the stored
// one). 1, or 0 for a missing file, a bad header or size, or a key that could not be set;
// kFrameFileNewer (foundation/util/messages.h) for a newer version, message 204 shown and
// nothing keyed.
int ReadSpineFrame(const String& name, SegmentMotion* motion, float frame, Action* action);
int ReadSpineFrame(const char* name, SegmentMotion* motion, float frame, Action* action);
// Asks for a name (prompt 228), asks before overwriting (27) and writes. 1 also when
// cancelled; 0 when the file could not be written.
int SaveSpineFrame(SegmentMotion* motion, float frame);
