#include "model/patch/color_map.h"

#include <cstring>

#include "model/patch/patch.h"
#include "foundation/util/linked_list.h"

bool ColorMapNode::IsPlainColor() const {
    std::uint32_t bits;
    std::memcpy(&bits, &rgb[0], sizeof bits);
    return bits <= 0x80000000u;
}

void ClearColorMapMarks(ColorMapNode* list) {
    for (; list; list = list->next)
        for (ColorMapEntry& e : list->entries) e.flags &= ~1u;
}

void FreeColorMapList(ColorMapNode** holder) {
    DeleteList(holder);
}

void CopyColorMapList(const ColorMapNode* source, ColorMapNode** destination) {
    ColorMapNode** tail = destination;
    for (; source; source = source->next) {
        auto* node = new ColorMapNode(*source);
        node->next = nullptr;
        for (ColorMapEntry& e : node->entries) e.flags &= ~1u;
        *tail = node;
        tail = &node->next;
    }
}

namespace {

bool HoldsId(const Patch* patch, std::int32_t id) {
    for (std::uint32_t own : patch->cornerIds)
        if (static_cast<std::int32_t>(own) == id) return true;
    return false;
}

bool EntryMatches(const Patch* patch, const ColorMapEntry& e) {
    int needed = e.ids[2] == e.ids[3] || e.ids[0] == e.ids[3] ? 3 : 4;
    for (int i = 0; i < needed; ++i)
        if (!HoldsId(patch, e.ids[i])) return false;
    return true;
}

}  // namespace

ColorMapNode* BindPatchColor(Patch* patch, ColorMapNode* list) {
    for (ColorMapNode* node = list; node; node = node->next) {
        for (ColorMapEntry& e : node->entries) {
            if (!EntryMatches(patch, e)) continue;
            e.flags |= 1u;
            patch->colorNode = node;
            if (node->IsPlainColor()) {
                patch->flags |= PATCH_PLAIN_COLOR;
                patch->color = node->rgb;
            }
            return node;
        }
    }
    return nullptr;
}
