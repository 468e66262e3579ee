// One kind of channel set as the Channel window sees it: its name, the names of its
// channels and a walk over the objects that carry such sets. The Skeletal, Muscle and Bias
// types are made by their own windows' engines.
#pragma once

#include "foundation/util/text_string.h"

struct ChannelSet;

struct ChannelType {
    String name;
    String* channelNames = nullptr;
    int channelCount = 0;
    // Walks the objects carrying such sets: 0x01 next, 0x02 first (the argument is the
    // context the walk works in), 0x04 select; null otherwise.
    void* (*navigate)(void* object, int mode) = nullptr;
    // The set of this type belonging to the object, created on demand; null when none.
    ChannelSet* (*channelSet)(void* object) = nullptr;
};
