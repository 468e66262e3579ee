/*
 * Keeps named sets of control points on a segment and turns them back into selections. The
 * selection in the segment's edit state is the source when a group is made and the destination
 * when one is recalled. A group holds point numbers rather than pointers, so each recall looks the
 * points up again in both the model splines and the working copy. Making or removing a group also
 * sets SEG_GROUPS_CHANGED on the segment.
 */
#include "modelling/sculpt_groups.h"

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/messages.h"
#include "foundation/util/text_string.h"
#include "foundation/util/user_seam.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "modelling/sculpt_edit.h"

namespace {

bool SameName(const std::string& a, const std::string& b) { return EqualNoCase(a.c_str(), b.c_str()); }

bool NameUsed(const Segment* segment, const std::string& name) {
    for (const GroupRecord* g = segment->groups; g; g = g->next)
        if (SameName(g->name, name)) return true;
    return false;
}

}  // namespace

std::vector<std::string> GroupNames(const Segment* segment) {
    std::vector<std::string> names;
    for (const GroupRecord* g = segment->groups; g; g = g->next) names.push_back(g->name);
    return names;
}

// Adds to the current selection without emptying it first. With several groups of the same name,
// *vector ends up with the last one's value. The result is true once a name matches, even if none
// of its numbers is found.
bool SelectGroupCps(Segment* segment, const std::string& name, Vec3* vector) {
    if (!EnsureEditState(segment) || !segment->ModelSplines()) return false;
    EditState* state = segment->editState;
    bool found = false;
    for (const GroupRecord* g = segment->groups; g; g = g->next) {
        if (!SameName(g->name, name)) continue;
        found = true;
        if (vector) *vector = Vec3(g->value[0], g->value[1], g->value[2]);
        for (std::uint32_t number : g->members) {
            ControlPoint* cp = FindCpByNumber(*segment->ModelSplines(), number);
            ControlPoint* partner = FindCpByNumber(segment->workingSplines, number);
            if (cp && partner) AddToSelection(&state->selection, cp, partner);
        }
    }
    return found;
}

int AddGroup(Segment* segment, std::string* name) {
    EditState* state = segment->editState;
    if (!state || !state->selection) {
        MessageBoxRes(kMsgNothingGrouped, 0);
        return kMsgNothingGrouped;
    }
    std::string text;
    for (;;) {
        text.clear();
        if (!Seam().RequestText(ResString(kMsgGroupName).Text(), &text)) return -1;
        // The group file keeps the name on a line of its own (a longer one would leave the
        // segment's groups unreadable): cut to the line, between characters.
        text = NameForLine(text);
        // Tested after the cut, so two long names that differ only beyond it count as the same
        // name.
        if (text.empty()) {
            MessageBoxRes(kMsgNoGroupName, 0);
        } else if (NameUsed(segment, text)) {
            MessageBoxRes(kMsgGroupNameExists, 0);
        } else {
            break;
        }
    }
    std::vector<ControlPoint*> points;
    for (SelectionNode* n = state->selection; n; n = n->next) points.push_back(n->point);
    const float* pivot = segment->Pivot();
    const float origin[3] = {0, 0, 0};
    // Without a pivot the group's vector is 0, 0, 0.
    NewGroupRecord(points, text, &segment->groups, pivot ? pivot : origin);
    segment->flags |= SEG_GROUPS_CHANGED;
    *name = text;
    return 0;
}

bool RemoveGroup(Segment* segment, const std::string& name) {
    for (GroupRecord** link = &segment->groups; *link; link = &(*link)->next) {
        GroupRecord* g = *link;
        if (!SameName(g->name, name)) continue;
        *link = g->next;
        // Unlinked from its successors first, so the list handed to FreeGroupList is this one
        // record.
        g->next = nullptr;
        FreeGroupList(&g);
        segment->flags |= SEG_GROUPS_CHANGED;
        return true;
    }
    return false;
}
