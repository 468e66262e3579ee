#include "materials/material_lookup.h"

#include <new>

#include "foundation/util/code_page.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"

namespace {

// "Can't Read Material File: [" name "]"
constexpr int kMsgCantReadMaterial = 765;
constexpr int kMsgCloseBracket = 293;

const char kDefaultName[] = "default";

void BringToFrame(Attribute* a, float frame) {
    if (a->frame != frame || a->IsOutOfDate()) a->SetFrame(frame);
}

// Loads the material file, or makes a plain material in its place. A file that is there
// but cannot be read is reported and never marked for saving, so it is not overwritten.
Attribute* LoadOrMakePlain(const String& name, float frame, bool markMissing) {
    bool exists = false;
    bool saidWhy;
    Attribute* root;
    {
        // Whether this read said why it failed: memory ran out, or the file was refused as
        // unreadable (the system failed its open, a look or a read) or damaged, naming it.
        const LoadScope scope;
        root = ReadMaterialRef(name, &exists);
        saidWhy = !root && scope.Failed();
    }
    if (root) {
        root->SetFrame(frame);
        return root;
    }
    BasicAttribute* plain = BasicAttribute::CreatePlain(name);
    if (!plain) return nullptr;
    // A file the read said why of is neither told again nor marked for saving: it may well be
    // there (a look the system could not answer is no missing file).
    if (saidWhy) return plain;
    if (exists)
        ShowMessage(ResString(kMsgCantReadMaterial) + name + ResString(kMsgCloseBracket), 0);
    else if (markMissing)
        plain->flags |= kAttrModified | kAttrOutOfDate;
    return plain;
}

}  // namespace

MaterialListNode* FindLoadedMaterial(const String& name) {
    // A material's name is its file's path: two documents that spell one file otherwise
    // (case as the file system folds it, "/" for "\") share one material, so one copy is
    // never saved over the other.
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (n->attribute && SameFilePath(n->attribute->name.Text(), name.Text())) return n;
    return nullptr;
}

AttrRef* FindOrLoadMaterial(const String& name, const SurfaceAttrValues* values, float frame) {
    bool isDefault = name == kDefaultName;
    MaterialListNode* node = isDefault ? nullptr : FindLoadedMaterial(name);
    if (node) {
        BringToFrame(node->attribute, frame);
    } else {
        // The material is made before its node, so a failure leaves the list untouched.
        Attribute* made;
        if (isDefault) {
            if (!values) return nullptr;
            BaseAttribute* base = PoolNew<BaseAttribute>();
            if (!base) return nullptr;
            // Its name takes memory too: a material that did not get it goes again.
            try {
                base->name = kDefaultName;
            } catch (...) {
                DestroyMaterial(base);
                throw;
            }
            if (!(base->name == kDefaultName)) {
                DestroyMaterial(base);
                return nullptr;
            }
            base->values = *values;
            made = base;
        } else {
            made = LoadOrMakePlain(name, frame, true);
        }
        if (!made) return nullptr;
        // Without a node or a reference the new material goes again (also when the
        // recovery point's OutOfMemory passes through).
        AttrRef* ref = nullptr;
        try {
            node = AppendMaterialNode(made);
            if (node) ref = AcquireMaterial(made);
        } catch (...) {
            node ? RemoveMaterialNode(node) : DestroyMaterial(made);
            throw;
        }
        if (!ref) node ? RemoveMaterialNode(node) : DestroyMaterial(made);
        return ref;
    }
    return AcquireMaterial(node->attribute);
}

MaterialListNode* FindOrLoadMaterialB(const String& name, float frame) {
    MaterialListNode* node = FindLoadedMaterial(name);
    if (node) {
        BringToFrame(node->attribute, frame);
    } else {
        Attribute* made = LoadOrMakePlain(name, frame, false);
        if (!made) return nullptr;
        try {
            node = AppendMaterialNode(made);
        } catch (...) {
            DestroyMaterial(made);
            throw;
        }
        if (!node) {
            DestroyMaterial(made);
            return nullptr;
        }
    }
    ++node->useCount;
    return node;
}
