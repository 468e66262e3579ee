// The channel types of the Muscle window as the Channel window sees them: "MUSCLE" (X, Y
// and Z translate of a point) and "Bias" (the six tangent settings), and the names of the
// nine spine channels.
#pragma once

#include "foundation/util/text_string.h"
#include "skeletal/skeletal_channels.h"

struct ControlPoint;
struct SegmentMotion;

// Built on the first call, names from the string table. navigate(object, mode) gives the
// set of the Muscle window's current point (none when mode has bit 0x01); channelSet(object)
// is the object itself.
ChannelType* GetMuscleChannelType();
ChannelType* GetBiasChannelType();
// The segment and control point the Muscle window is on (either may be null).
void SetMuscleEditPoint(SegmentMotion* motion, ControlPoint* point);

// The nine spine channel names, filled from the string table on the first call.
void InitSpineChannelNames();
const String* GetSpineChannelNames();
