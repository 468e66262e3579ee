/*
 * Wraps the material of a patch's colour-map record as a one-entry list. The list lives in the
 * caller's storage, which must outlast its use.
 */
#include "render/patch_material.h"

#include "materials/material_list.h"
#include "model/patch/color_map.h"
#include "model/patch/patch.h"

const AttrRef* PatchMaterialList(const Patch& patch, AttrRef* storage) {
    const ColorMapNode* node = patch.colorNode;
    if (!node || node->IsPlainColor() || !node->material || (patch.flags & PATCH_PLAIN_COLOR)) return nullptr;
    auto* material = static_cast<MaterialListNode*>(node->material);
    if (!material->attribute) return nullptr;
    *storage = AttrRef();
    storage->material = material;
    return storage;
}
