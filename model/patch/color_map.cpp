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

std::uint32_t Id(std::int32_t id) { return static_cast<std::uint32_t>(id); }

// A fourth corner repeating the first (the patch finder's triangles) or the third (other
// programs' triangles) makes three sides.
bool IsThreeSided(const std::uint32_t c[4]) {
    return c[3] == c[2] || c[3] == c[0];
}

void KeyCorners(const PatchKey& key, std::uint32_t out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = Id(key.ids[k]);
}

// Every distinct corner of the patch is a corner of the key, and both have as many sides.
bool KeyNames(const std::uint32_t key[4], const std::uint32_t corners[4], bool three) {
    if (IsThreeSided(key) != three) return false;
    for (int i = 0; i < (three ? 3 : 4); ++i)
        if (!PatchHasPoint(key, corners[i])) return false;
    return true;
}

int MarkIn(const std::uint32_t corners[4], PatchMaterialRecord* record, bool three) {
    if (!record || IsThreeSided(corners) != three) return 0;
    // A three-sided patch counts its distinct corners: the first three, or, when the
    // fourth repeats the third, the same three all the same.
    for (PatchKey& key : record->entries) {
        std::uint32_t k[4];
        KeyCorners(key, k);
        if (!KeyNames(k, corners, three)) continue;
        key.flags |= 1u;
        return 1;
    }
    return 0;
}

}  // namespace

int PatchHasPoint(const std::uint32_t corners[4], std::uint32_t id) {
    return corners[0] == id || corners[1] == id || corners[2] == id || corners[3] == id;
}

int MarkTriPatchInTable(const std::uint32_t corners[4], PatchMaterialRecord* record) {
    return MarkIn(corners, record, true);
}

int MarkQuadPatchInTable(const std::uint32_t corners[4], PatchMaterialRecord* record) {
    return MarkIn(corners, record, false);
}

PatchMaterialRecord* LookUpPatchMaterial(const std::uint32_t corners[4], PatchMaterialRecord* list,
                                         std::uint16_t* patchFlags) {
    for (PatchMaterialRecord* r = list; r; r = r->next) {
        if (!MarkTriPatchInTable(corners, r) && !MarkQuadPatchInTable(corners, r)) continue;
        if (r->IsPlainColor() && patchFlags) *patchFlags |= PATCH_PLAIN_COLOR;
        return r;
    }
    return nullptr;
}

PatchMaterialRecord* ColourFoundPatch(Patch* patch, PatchMaterialRecord* list) {
    PatchMaterialRecord* r = LookUpPatchMaterial(patch->cornerIds, list, &patch->flags);
    if (!r) return nullptr;
    patch->colorNode = r;
    if (r->IsPlainColor()) patch->color = r->rgb;
    return r;
}
