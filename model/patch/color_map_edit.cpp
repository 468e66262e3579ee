#include "model/patch/color_map_edit.h"

#include <vector>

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
            for (const ColorMapEntry& g : node->entries) named |= KeysNameOnePatch(e, g);
            if (!named) kept.push_back(e);
        }
        n->entries.swap(kept);
    }
}
