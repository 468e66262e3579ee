#include "render/patch_material.h"

#include "materials/material_list.h"
#include "model/patch/color_map.h"
#include "model/patch/patch.h"

namespace {

bool IsThreeSided(const std::uint32_t c[4]) {
    return c[2] == c[3];
}

// Every one of the first n corners of the patch is a corner of the key.
bool KeyHolds(const PatchKey& key, const std::uint32_t corners[4], int n) {
    for (int i = 0; i < n; ++i)
        if (!PatchHasPoint(key.corners, corners[i])) return false;
    return true;
}

int MarkIn(const std::uint32_t corners[4], PatchMaterialRecord* record, bool three) {
    if (!record || IsThreeSided(corners) != three) return 0;
    for (PatchKey& key : record->keys) {
        // A three-sided patch never takes a four-sided key's material, nor the reverse.
        if (IsThreeSided(key.corners) != three) continue;
        if (!KeyHolds(key, corners, three ? 3 : 4)) continue;
        key.flags |= 1;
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

PatchMaterialMatch LookUpPatchMaterial(const std::uint32_t corners[4], PatchMaterialRecord* list,
                                       std::uint16_t* patchFlags) {
    PatchMaterialMatch match;
    for (PatchMaterialRecord* r = list; r; r = r->next) {
        if (!MarkTriPatchInTable(corners, r) && !MarkQuadPatchInTable(corners, r)) continue;
        match.matched = true;
        if (r->IsDirectColour()) {
            match.hasColour = true;
            match.colour = r->colour;
            if (patchFlags) *patchFlags |= kPatchDirectColour;
        } else if (r->attribute) {
            match.material = AcquireMaterial(r->attribute);
        }
        return match;
    }
    return match;
}

const AttrRef* PatchMaterialList(const Patch& patch, AttrRef* storage) {
    const ColorMapNode* node = patch.colorNode;
    if (!node || node->IsPlainColor() || !node->material || (patch.flags & PATCH_PLAIN_COLOR)) return nullptr;
    auto* material = static_cast<MaterialListNode*>(node->material);
    if (!material->attribute) return nullptr;
    *storage = AttrRef();
    storage->material = material;
    return storage;
}
