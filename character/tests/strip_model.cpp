/*
 * Turns a strip segment into plain text that tests can compare. One function loads a throwaway
 * segment and reports each patch's corner ids by side. The other finds the patches of a live
 * segment again, then writes its numbers, points, decals and colours. Both sort patches into left
 * and right by the same corner test.
 */
#include "character/tests/strip_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_list.h"

namespace {

// A patch's side of the strip, by its leftmost corner.
const char* SideOf(const Patch& p) {
    float leftmost = 1e9f;
    for (const float* c : p.cornerPos) leftmost = std::min(leftmost, c[0]);
    // A patch with corners at x 0 and 20 is left; one whose smallest x is 20 is right.
    return leftmost < 20 ? "left" : "right";
}

// Reads exactly four ids. Sorting makes corner order irrelevant: 7 3 13 5 gives " 3 5 7 13", with
// a leading space.
std::string SortedIds(const std::int32_t* ids) {
    std::vector<std::int32_t> sorted(ids, ids + 4);
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (std::int32_t id : sorted) text += " " + std::to_string(id);
    return text;
}

}  // namespace

bool StripPatchIds(const std::string& model, std::string* left, std::string* right) {
    Segment probe;
    probe.name = model;
    // On failure neither output string is written.
    if (LoadSegmentModel(&probe) != 1 || FindSegmentPatches(&probe, 1) != 1 || probe.patchCount != 2) return false;
    for (int i = 0; i < probe.patches.Count(); ++i) {
        const Patch& p = probe.patches[i];
        std::string ids;
        // Ids stay in corner order here, unsorted.
        for (std::uint32_t id : p.cornerIds) ids += (ids.empty() ? "" : " ") + std::to_string(id);
        *(std::string(SideOf(p)) == "left" ? left : right) = ids;
    }
    FreePatchArray(&probe);
    return true;
}

std::string StripState(Segment* s) {
    EXPECT_EQ(FindSegmentPatches(s, 1), 1);
    // The stale bit is masked out, so states differing only in it read the same.
    std::string state = "flags " + std::to_string(s->flags & ~SEG_PATCHES_STALE) + ", highest " +
                        std::to_string(s->highestNumber) + "\nmodel";
    if (s->record) ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { state += " " + std::to_string(cp->number); });
    state += "\nworking";
    ForEachListPoint(s->workingSplines, [&](ControlPoint* cp) {
        // The casts drop fractions, so moves within one whole unit don't show.
        state += " " + std::to_string(cp->number) + "@" + std::to_string(int(cp->Position().x)) + "," +
                 std::to_string(int(cp->Position().y));
    });
    std::vector<std::string> items;
    for (Decal* d = s->surfaceMap; d; d = d->next)
        for (DecalPatchItem* item = d->pending; item; item = item->next) items.push_back("pending" + SortedIds(item->ids));
    for (int i = 0; i < s->patches.Count(); ++i) {
        const Patch& p = s->patches[i];
        for (DecalPatchItem* item = p.mapItems; item; item = item->next)
            items.push_back(std::string("decal ") + SideOf(p) + SortedIds(item->ids));
        if (p.colorNode) items.push_back(std::string("colour ") + SideOf(p));
    }
    for (ColorMapNode* c = s->colorMap; c; c = c->next)
        for (const ColorMapEntry& e : c->entries) items.push_back("entry" + SortedIds(e.ids));
    // Sorted so that list and patch order cannot make equal states differ.
    std::sort(items.begin(), items.end());
    for (const std::string& item : items) state += "\n" + item;
    return state;
}
