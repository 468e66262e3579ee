// Muscle frames (".muf", "MUSF" version 2; version-1 lines read): one muscle pose of a
// segment, kept in the "Muscle" folder beside its model and keyed again at any frame.
#pragma once

#include "editors/muscle_keys.h"

// A control point of the model and the point whose six tangent settings the frame records.
struct MusclePair {
    MusclePair* next = nullptr;
    ControlPoint* point = nullptr;
    ControlPoint* settings = nullptr;
};

// <folder of the segment>\Muscle\<name>; false for a name that is empty or would leave the
// folder (path separators, a drive, "..").
bool MuscleFramePath(const SegmentMotion* motion, const char* name, String* path);
// Writes the pose at frame. 1, or 0 for a bad name or a folder or file that cannot be made.
int WriteMuscleFrameFile(const String& name, SegmentMotion* motion, const MusclePair* pairs, float frame);
int WriteMuscleFrameFile(const char* name, SegmentMotion* motion, const MusclePair* pairs, float frame);
// Keys the selected points of the posed model at frame. 1, or 0 for a missing file, a bad
// header or line, or a key that could not be set (keys set before stay); kFrameFileNewer
// (foundation/util/messages.h) for a newer version, message 204 shown and nothing keyed.
int ReadMuscleFrameFile(const String& name, SegmentMotion* motion, float frame, Action* action);
int ReadMuscleFrameFile(const char* name, SegmentMotion* motion, float frame, Action* action);
// Asks for a name (prompt 101), asks before overwriting (27) and writes. 1 also when
// cancelled; 0 when the file could not be written.
int SaveMuscleFrame(SegmentMotion* motion, const MusclePair* pairs, float frame);
