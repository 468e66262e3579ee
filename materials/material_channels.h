// The material channel categories the Material window hands to the Channel window: per
// class of material node its name, the names of its channels, a walk over the nodes of
// that class in the current material tree, and the node's channel set. The Channel window
// shows the categories, steps through their nodes and draws their channels by name.
#pragma once

#include <vector>

#include "foundation/util/text_string.h"
#include "materials/parameters.h"

class Attribute;

// Modes of a category's node walk.
enum : int {
    kFindFirstNode = 0,  // 0 and 2: the first node of the class in the tree
    kFindNextNode = 1,   // any other: the next node of the class after the given one
    kFindFirstNodeAgain = 2,
};

struct MaterialChannelCategory {
    String name;
    std::vector<String> channelNames;
    short type;  // the class's type code
    // Mode 0 or 2: the first node of the class in the tree of `node` (pre-order from its
    // root); other modes: the next one after `node` in the tree the last first-search
    // started from. Null when there is none.
    Attribute* (*findNode)(Attribute* node, int mode);
    // The node's channel set (the same function in every row).
    ParamSet* (*channelSet)(Attribute* node);
};

constexpr int kMaterialChannelCategories = 9;

// The nine rows (Attribute, Checker, Gradient, Noise, Spherical, Blobby, Tails, Wave,
// Turbulence), built on the first call from the string table; later calls answer the
// same table.
const std::vector<MaterialChannelCategory>& GetMaterialChannelTable();
