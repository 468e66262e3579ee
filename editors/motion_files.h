// The muscle and spine data of the program's segments, and the action file's link to their
// files: an action file names, per segment, its muscle file and its spine file.
#pragma once

#include "editors/motion_records.h"

// The motion record of a segment, made on first use when create is set; null otherwise.
SegmentMotion* SegmentMotionOf(Segment* segment, bool create);
// Drops a segment's record (its links and spine points; the keys stay registered). A
// segment's record also goes by itself as the segment is destroyed.
void ForgetSegmentMotion(Segment* segment);
void ForgetAllSegmentMotion();

// Lets action files write and read the muscle and spine files of their segments.
void InstallMotionFileHooks();
