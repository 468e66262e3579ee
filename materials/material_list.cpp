/*
 * Keeps one singly linked list of materials in use, each node pairing a material with a use count.
 * A loader appends a node at count 0, and AcquireMaterial then finds that node by pointer, raises
 * its count and hands out a reference to it; ReleaseMaterial lowers the count and drops the node
 * when nobody is left. The per-frame update, the invalidation and the saving walk the same list
 * from its head.
 */
#include "materials/material_list.h"

#include "materials/attribute.h"
#include "materials/material_file.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/linked_list.h"

namespace {
MaterialListNode* g_head = nullptr;
int g_changed = 0;

// Answers the address of the link that points to the node, so the caller unlinks by one
// assignment, with no special case for the head. Materials are compared by pointer, not by name.
MaterialListNode** FindSlot(const Attribute* attribute) {
    for (MaterialListNode** slot = &g_head; *slot; slot = &(*slot)->next)
        if ((*slot)->attribute == attribute) return slot;
    return nullptr;
}

// The list owns the roots it holds; nested nodes belong to their tree.
void DestroyIfRoot(Attribute* attribute) {
    if (attribute && !attribute->parent) DestroyMaterial(attribute);
}
}  // namespace

void ReleaseMaterial(Attribute* attribute) {
    MaterialListNode** slot = FindSlot(attribute);
    if (!slot) return;
    MaterialListNode* node = *slot;
    // From 2 the count falls to 1 and the node stays; from 1, or from the 0 of a node never
    // acquired, it falls below 1 and the node goes.
    if (--node->useCount >= 1) return;
    *slot = node->next;
    DestroyIfRoot(node->attribute);
    delete node;
}

MaterialListNode* FindMaterialNode(const Attribute* attribute) {
    MaterialListNode** slot = FindSlot(attribute);
    return slot ? *slot : nullptr;
}

// Doesn't look for an existing node: appending a material twice gives two nodes, of which FindSlot
// only reaches the first.
MaterialListNode* AppendMaterialNode(Attribute* attribute) {
    if (!attribute) return nullptr;
    MaterialListNode* node = PoolNew<MaterialListNode>();
    if (!node) return nullptr;
    node->attribute = attribute;
    MaterialListNode** slot = &g_head;
    while (*slot) slot = &(*slot)->next;
    *slot = node;
    return node;
}

void RemoveMaterialNode(MaterialListNode* node) {
    for (MaterialListNode** slot = &g_head; *slot; slot = &(*slot)->next)
        if (*slot == node) {
            *slot = node->next;
            DestroyIfRoot(node->attribute);
            delete node;
            return;
        }
}

AttrRef* AcquireMaterial(Attribute* attribute) {
    if (!attribute) return nullptr;
    // The reference is made first, so running out of memory changes nothing.
    AttrRef* ref = PoolNew<AttrRef>();
    if (!ref) return nullptr;
    MaterialListNode* node = FindMaterialNode(attribute);
    if (!node) node = AppendMaterialNode(attribute);
    if (!node) {
        delete ref;
        return nullptr;
    }
    // A node just appended goes from 0 to 1 here, a shared one from 1 to 2.
    ++node->useCount;
    ref->material = node;
    return ref;
}


AttrRef* AddMaterial(Attribute* attribute) {
    AttrRef* ref = PoolNew<AttrRef>();
    if (!ref) return nullptr;
    MaterialListNode* node = AppendMaterialNode(attribute);
    if (!node) {
        delete ref;
        return nullptr;
    }
    ref->material = node;
    return ref;
}

MaterialListNode* GetMaterialList() { return g_head; }

void ClearMaterialList() {
    while (g_head) {
        MaterialListNode* node = g_head;
        // The head moves on first, because the link is gone once the node is deleted.
        g_head = node->next;
        DestroyIfRoot(node->attribute);
        delete node;
    }
    g_changed = 0;
}

int GetMaterialsChangedFlag() { return g_changed; }
void SetMaterialsChangedFlag() { g_changed = 1; }
void ClearMaterialsChangedFlag() { g_changed = 0; }

void UpdateMaterialsForFrame(float frame) {
    for (MaterialListNode* n = g_head; n; n = n->next) {
        Attribute* a = n->attribute;
        if (a->frame != frame || a->IsOutOfDate()) a->SetFrame(frame);
    }
}

void InvalidateMaterials() {
    for (MaterialListNode* n = g_head; n; n = n->next) {
        // The flag forces the next update even if the frame asked for is itself -1.
        n->attribute->frame = -1.0f;
        n->attribute->flags |= kAttrOutOfDate;
    }
}

int SaveModifiedMaterials() {
    int result = 1;
    for (MaterialListNode* n = g_head; n; n = n->next) {
        Attribute* a = n->attribute;
        // Nested nodes held by the list (the blobs' material of a Blobby) are saved
        // with their root.
        if (!(a->flags & kAttrModified) || a->parent || a->GetType() == kAttrBase) continue;
        // No to replacing another program's version was the user's own answer, no failure.
        const ReplaceRefusals refused;
        // A failure doesn't stop the loop, so the remaining materials are still written; the
        // failed one keeps its modified flag and is tried again at the next save.
        if (!WriteMaterialFile(a) && !refused.Any()) result = 0;
    }
    return result;
}

void FreeAttrRefList(AttrRef** slot) {
    DeleteList(slot);
}
