// Named groups of a segment's control points, as the Sculpture window's top bar offers
// them: select a group's points again, make a group of the selection under a name asked
// for, remove a group. Groups refer to points by number and are saved beside the segment.
#pragma once

#include <string>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/segment/segment.h"

// String ids of the group messages.
enum : int {
    kMsgGroupName = 73,          // "Group Name:"
    kMsgNoGroupName = 74,        // "No Group Name"
    kMsgGroupNameExists = 76     // "Group Name Already Exists."
};

// The names of the segment's groups, in list order.
std::vector<std::string> GroupNames(const Segment* segment);

// Adds the points of every group of that name (compared without case) to the selection,
// each with its partner in the working copy; numbers no longer present are skipped.
// *vector receives the group's vector (the pivot when it was made). False when no group
// has the name.
bool SelectGroupCps(Segment* segment, const std::string& name, Vec3* vector);

// Makes a group of the selected points at the end of the list, asking for its name
// ("Group Name:"): an empty name ("No Group Name") or one already used ("Group Name
// Already Exists.") is refused and the name asked for again. Answers 0 with the new
// name in *name, 72 when nothing is selected ("Nothing Grouped", shown), or -1 when the
// question was cancelled (nothing changes).
int AddGroup(Segment* segment, std::string* name);

// Removes the first group of that name; false (nothing changes) when there is none.
bool RemoveGroup(Segment* segment, const std::string& name);
