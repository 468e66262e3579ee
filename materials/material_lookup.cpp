#include "materials/material_lookup.h"

#include <cctype>

#include "foundation/util/user_seam.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"

bool SameMaterialName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

const char kDefaultName[] = "default";

MaterialListNode* FindByName(const std::string& name) {
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (SameMaterialName(n->attribute->name, name)) return n;
    return nullptr;
}

void BringToFrame(Attribute* a, float frame) {
    if (a->frame != frame || a->IsOutOfDate()) a->SetFrame(frame);
}

// Loads the material file, or makes a plain material in its place. A file that is there
// but cannot be read is reported and never marked for saving, so it is not overwritten.
Attribute* LoadOrMakePlain(const std::string& name, float frame, bool markMissing) {
    bool exists = false;
    Attribute* root = ReadMaterialRef(name, &exists);
    if (root) {
        root->SetFrame(frame);
        return root;
    }
    BasicAttribute* plain = BasicAttribute::CreatePlain(name);
    if (exists) {
        std::string text = "Can't Read Material File: [" + name + "]";
        Seam().MessageBox(0, text, 0, AttributeText(301, "KX3D Pro"));
    } else if (markMissing) {
        plain->flags |= kAttrModified | kAttrOutOfDate;
    }
    return plain;
}

}  // namespace

AttrRef* FindOrLoadMaterial(const std::string& name, const SurfaceAttrValues* values, float frame) {
    bool isDefault = SameMaterialName(name, kDefaultName);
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
    AttrRef* ref = AcquireMaterial(node->attribute);
    return ref;
}

MaterialListNode* FindOrLoadMaterialB(const std::string& name, float frame) {
    MaterialListNode* node = FindByName(name);
    if (node) {
        BringToFrame(node->attribute, frame);
    } else {
        node = AppendMaterialNode(LoadOrMakePlain(name, frame, false));
    }
    ++node->useCount;
    return node;
}
