// The Spine window's frame commands as the window runs them: Open Frame... through the
// "Open Spine Frame" dialog (the spine frames of the segment's Spine folder) and Save
// Frame..., each with its message when the frame cannot be read or written.
#pragma once

#include <string>

#include "editors/spine.h"

// The spine frame chosen in the "Open Spine Frame" dialog, or "" when cancelled.
std::string RunOpenSpineFrameDialog(const SegmentMotion* motion);
// Keys the chosen frame at frame under the action; message 225 when it cannot be read.
// True when a frame was keyed.
bool OpenSpineFrameCommand(SegmentMotion* motion, float frame, Action* action);
// Saves the pose at frame under a typed name; message 226 when it cannot be written.
bool SaveSpineFrameCommand(SegmentMotion* motion, float frame);
