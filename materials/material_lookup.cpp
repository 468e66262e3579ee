#include "materials/material_lookup.h"

#include "foundation/util/messages.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"

namespace {

const char kDefaultName[] = "default";

// Names compare as Strings: without regard to case.
MaterialListNode* FindByName(const String& name) {
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (n->attribute->name == name) return n;
    return nullptr;
}

void BringToFrame(Attribute* a, float frame) {
    if (a->frame != frame || a->IsOutOfDate()) a->SetFrame(frame);
}

// Loads the material file, or makes a plain material in its place. A file that is there
// but cannot be read is reported and never marked for saving, so it is not overwritten.
Attribute* LoadOrMakePlain(const String& name, float frame, bool markMissing) {
    bool exists = false;
    Attribute* root = ReadMaterialRef(name, &exists);
    if (root) {
        root->SetFrame(frame);
        return root;
    }
    BasicAttribute* plain = BasicAttribute::CreatePlain(name);
    if (exists)
        ShowMessage(String("Can't Read Material File: [") + name + "]", 0);
    else if (markMissing)
        plain->flags |= kAttrModified | kAttrOutOfDate;
    return plain;
}

}  // namespace

AttrRef* FindOrLoadMaterial(const String& name, const SurfaceAttrValues* values, float frame) {
    bool isDefault = name == kDefaultName;
    MaterialListNode* node = isDefault ? nullptr : FindByName(name);
    if (node) {
        BringToFrame(node->attribute, frame);
    } else {
        // The material is made before its node, so a failure leaves the list untouched.
        Attribute* made;
        if (isDefault) {
            if (!values) return nullptr;
            auto* base = new BaseAttribute;
            base->name = kDefaultName;
            base->values = *values;
            made = base;
        } else {
            made = LoadOrMakePlain(name, frame, true);
        }
        node = AppendMaterialNode(made);
    }
    return AcquireMaterial(node->attribute);
}

MaterialListNode* FindOrLoadMaterialB(const String& name, float frame) {
    MaterialListNode* node = FindByName(name);
    if (node)
        BringToFrame(node->attribute, frame);
    else
        node = AppendMaterialNode(LoadOrMakePlain(name, frame, false));
    ++node->useCount;
    return node;
}
