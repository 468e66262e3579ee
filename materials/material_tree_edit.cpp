#include "materials/material_tree_edit.h"

#include <vector>

#include "materials/material_list.h"
#include "materials/procedural_attributes.h"

namespace {

bool IsPattern(short type) {
    return type == kAttrChecker || type == kAttrGradient || type == kAttrNoise || type == kAttrSpherical;
}

// The slot that holds node: its parent's first-child link or a sibling's next link; null
// for a root.
Attribute** SlotOf(Attribute* node) {
    if (!node->parent) return nullptr;
    for (Attribute** slot = &node->parent->firstChild; *slot; slot = &(*slot)->nextSibling)
        if (*slot == node) return slot;
    return nullptr;
}

// Takes child out of parent's chain (the chain stays linked around it).
void Unlink(Attribute* parent, Attribute* child) {
    for (Attribute** slot = &parent->firstChild; *slot; slot = &(*slot)->nextSibling)
        if (*slot == child) {
            *slot = child->nextSibling;
            child->nextSibling = nullptr;
            child->parent = nullptr;
            return;
        }
}

// New plain operands for those a pattern cannot take from the node it replaces.
struct Operands {
    Attribute* taken[2] = {nullptr, nullptr};  // still in target's chain
    Attribute* made[2] = {nullptr, nullptr};   // new, owned here until adopted
    ~Operands() {
        delete made[0];
        delete made[1];
    }
    Attribute* At(int i) const { return taken[i] ? taken[i] : made[i]; }
};

bool GatherOperands(Attribute* target, int count, Operands* ops) {
    if (target->GetType() != kAttrBlobby) {
        ops->taken[0] = target->ChildA();
        if (count > 1) ops->taken[1] = target->ChildB();
    }
    for (int i = 0; i < count; ++i) {
        if (ops->taken[i]) continue;
        ops->made[i] = BasicAttribute::CreatePlain(target->name);
        if (!ops->made[i]) return false;
    }
    return true;
}

}  // namespace

Attribute* RootOf(Attribute* node) {
    while (node && node->parent) node = node->parent;
    return node;
}

bool TypeFitsPlace(const Attribute* node, short type) {
    if (!node) return false;
    if (type == kAttrBlobby || type == kAttrWave) return node->parent == nullptr;
    return type == kAttrBasic || IsPattern(type);
}

Attribute* ChangeNodeType(Attribute* target, short type, float frame) {
    if (!target) return nullptr;
    if (target->GetType() == type) return target;
    if (!TypeFitsPlace(target, type)) return nullptr;
    // Everything the new node needs is made before the tree is touched, so running out of
    // memory leaves it as it was.
    Attribute* made = CreateAttribute(type);
    if (!made) return nullptr;
    made->name = target->name;
    const int operandCount = IsPattern(type) ? 2 : type == kAttrBlobby ? 1 : 0;
    Operands ops;
    if (!GatherOperands(target, operandCount, &ops)) {
        delete made;
        return nullptr;
    }
    Attribute* turbulence = made->CanAddTurbulence() ? target->FindTurbulence() : nullptr;

    // The new node's children: the operands, then the turbulence kept; whatever else target
    // had stays in its chain and goes with it.
    std::vector<Attribute*> adopted;
    for (int i = 0; i < operandCount; ++i) adopted.push_back(ops.At(i));
    if (turbulence) adopted.push_back(turbulence);
    for (Attribute* child : adopted) {
        if (child->parent == target) Unlink(target, child);
        made->AppendChild(child);
    }
    ops.made[0] = ops.made[1] = nullptr;

    // The new node takes target's place.
    made->parent = target->parent;
    made->nextSibling = target->nextSibling;
    if (Attribute** slot = SlotOf(target)) *slot = made;
    if (target->parent && target->parent->GetType() == kAttrBlobby) {
        auto* blobby = static_cast<BlobbyAttribute*>(target->parent);
        if (blobby->blobAttribute == target) blobby->blobAttribute = made;
    }
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (n->attribute == target) n->attribute = made;
    target->nextSibling = nullptr;
    target->parent = nullptr;
    delete target;

    if (type == kAttrBlobby) {
        auto* blobby = static_cast<BlobbyAttribute*>(made);
        blobby->switches = kBlobToBlob | kBlobToObject;
        blobby->BindBlobMaterial();
        SetMaterialsChangedFlag();
    }
    made->SetFrame(frame);
    return made;
}

TurbulenceAttribute* AddTurbulence(Attribute* target) {
    if (!target || !target->CanAddTurbulence() || target->FindTurbulence()) return nullptr;
    auto* turbulence = static_cast<TurbulenceAttribute*>(CreateAttribute(kAttrTurbulence));
    if (!turbulence) return nullptr;
    Attribute* last = target->firstChild;
    while (last && last->nextSibling) last = last->nextSibling;
    turbulence->name = last ? last->name : target->name;
    // A pattern read without children takes the turbulence as its first child.
    target->AppendChild(turbulence);
    turbulence->SetFrame(target->frame < 1.0f ? 1.0f : target->frame);
    return turbulence;
}

bool RemoveTurbulence(Attribute* node) {
    if (!node || node->GetType() != kAttrTurbulence || !node->parent) return false;
    Unlink(node->parent, node);
    delete node;
    return true;
}
