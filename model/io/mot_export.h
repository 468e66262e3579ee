// MOT motion export: while a choreography is run through its frames, every posed segment's
// transform is recorded as twelve channels; at the end the keys are thinned and one
// channel record per segment is written, after a short action header.
#pragma once

#include <string>

#include "foundation/util/text_string.h"

// Where a reported segment sits in its figure's tree (depth-first, parents first).
struct MotSegmentInfo {
    std::string name;
    bool hasNextSibling = false;
    bool hasFirstChild = false;
};

// Motion flag set, then the OBJ opener: name without extension + ".mot". 1; or 0 after
// message 582 "Trouble Saving Motion File.".
int OpenMotFile(const String& name);
// "ACTION NAME", "ACTION LENGTH" (length - 1, cut toward zero), "ACTION STRIDE LENGTH",
// and the speed and frame-rate ranges.
void WriteActionHeaderEx(float length, const String& actionPath, float strideLength);
// Starts the next frame (the first is frame 1).
void NextRealtimeFrame();
// Records one segment's transform (nine rotation values row by row, then the
// translation) for the current frame; the n-th report of every frame belongs to the n-th
// segment of frame 1. 1; 0 when memory runs out or a later frame reports a segment that
// frame 1 did not (the recording is then refused as a whole).
int WriteRealtimeChannel(const float values[12], const MotSegmentInfo& segment);
// Thins every channel's keys to within 5% of its range, writes the items and moves the
// file over the old one. 1; or 0 after message 582 (nothing written over the old file)
// when the recording or a write failed.
int FinishRealtimeFile();
// Drops the recording and closes the file without completing it: its unfinished file goes and
// the old file stays as it was. Nothing when no file is open.
void AbandonRealtimeFile();
