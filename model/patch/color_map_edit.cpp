/*
 * Trims a colour map by building a new entry vector for a node from the entries to keep and
 * swapping it in, so kept entries stay in their order. Compacting and pruning go by bit 0 of the
 * entry flags, so a patch search must have marked entries first; with no marks, pruning frees
 * every node. Removal ignores the marks and compares corner ids.
 */
#include "model/patch/color_map_edit.h"

#include <vector>

namespace {

bool Holds(const ColorMapEntry& e, std::int32_t id) {
    for (std::int32_t own : e.ids)
        if (own == id) return true;
    return false;
}

// Whether `other` names the patch of `given`.
bool SamePatch(const ColorMapEntry& other, const ColorMapEntry& given) {
    bool lastThree = Holds(other, given.ids[1]) && Holds(other, given.ids[2]) && Holds(other, given.ids[3]);
    if (Holds(other, given.ids[0])) return Holds(other, given.ids[1]) && Holds(other, given.ids[2]);
    return lastThree;
}

}  // namespace

void CompactColorMap(ColorMapNode** holder) {
    for (ColorMapNode* n = *holder; n; n = n->next) {
        std::vector<ColorMapEntry> kept;
        for (const ColorMapEntry& e : n->entries)
            if (e.flags & 1u) kept.push_back(e);
        n->entries.swap(kept);
    }
}

void PruneColorMap(ColorMapNode** holder) {
    CompactColorMap(holder);
    // Walking by link rather than by node lets the head be unlinked like the rest, so *holder can
    // change and ends null when no node keeps an entry.
    for (ColorMapNode** link = holder; *link;) {
        ColorMapNode* n = *link;
        if (!n->entries.empty()) {
            link = &n->next;
            continue;
        }
        *link = n->next;
        delete n;
    }
}

void RemoveColorEntries(ColorMapNode* list, const ColorMapNode* node) {
    for (ColorMapNode* n = list; n; n = n->next) {
        if (n == node) continue;
        std::vector<ColorMapEntry> kept;
        for (const ColorMapEntry& e : n->entries) {
            bool named = false;
            for (const ColorMapEntry& g : node->entries) named |= SamePatch(e, g);
            if (!named) kept.push_back(e);
        }
        n->entries.swap(kept);
    }
}
