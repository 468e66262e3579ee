// What a Channel window can switch between: the object table of its source window. Each
// row is a kind of object (the camera, the lights, a skeletal segment, a material node...)
// with the names of its channels, a walk over the objects of that kind and the set each
// object carries. The Direction window's table walks the open choreography
// (choreography/scene_channels.h); the Skeletal, Muscle and Spine windows hand their channel
// types; the Material window its categories.
#pragma once

#include <functional>
#include <vector>

#include "foundation/util/text_string.h"

struct ChannelSet;
struct ChannelType;

struct ChannelObjectKind {
    String name;
    std::vector<String> channelNames;
    // The first object of the kind, and the one after `object`; null when there is none.
    std::function<void*()> first;
    std::function<void*(void* object)> next;
    // The object's set of this kind; null when it has none.
    std::function<ChannelSet*(void* object)> setOf;
};
using ChannelObjectTable = std::vector<ChannelObjectKind>;

// The objects of a row that carry a set, in walking order, with their sets. The walk stops
// after `limit` objects, so a walk that comes round again cannot run for ever.
struct ChannelObject {
    void* object;
    ChannelSet* set;
};
std::vector<ChannelObject> ListChannelObjects(const ChannelObjectKind& kind, int limit = 10000);

// The row and the position (in ListChannelObjects) of the object that carries `set`;
// false when no row holds it.
bool FindChannelObject(const ChannelObjectTable& table, const ChannelSet* set, int* row, int* index);

// Rows from channel type records (Skeletal, MUSCLE, Bias): the walk of each starts from
// `context` (the source's animation state), "first" and "next" as the type defines them.
ChannelObjectTable ChannelTypeObjects(ChannelType* const* types, int count, void* context);
