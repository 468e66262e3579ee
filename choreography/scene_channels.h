// The Channel window's object table of a choreography: what the Direction window's Channel
// window switches between.
#pragma once

#include "editors/channel/channel_objects.h"

struct Choreography;

// The seven rows of the choreography: Camera, Target, Light, Light Target, Figure, Figure
// Target, Dynamics. The walks read the record each time, so objects added or removed since
// are seen.
ChannelObjectTable ChoreographyChannelObjects(Choreography* choreography);
