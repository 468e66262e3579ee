// The global list of materials in use, with use counts, and the references by which
// patches and segments name them.
#pragma once

#include <cstdint>

#include "materials/pool_record.h"

class Attribute;

struct MaterialListNode : PoolARecord {
    MaterialListNode* next = nullptr;
    Attribute* attribute = nullptr;  // owned
    short useCount = 0;
};

// One material bound to a patch or a segment.
struct AttrRef : PoolARecord {
    AttrRef* next = nullptr;
    MaterialListNode* material = nullptr;
    float weight = 1.0f;  // the sample point is divided by it
    uint32_t word = 0;    // bit 0: sample before the export transform (Global-Axis)
};

// Finds (or appends) the list node of attribute, adds 1 to its use count and returns a
// new reference on it; null (the list as it was) when memory runs out.
AttrRef* AcquireMaterial(Attribute* attribute);
// Subtracts 1 from the use count of attribute's node; below 1 the node is unlinked and
// the material destroyed. Nothing for an attribute not in the list. The list destroys
// only roots: a nested node (one with a parent) belongs to its tree.
void ReleaseMaterial(Attribute* attribute);
// Appends a node (use count 0) and returns a reference on it; null (the list as it was)
// when memory runs out.
AttrRef* AddMaterial(Attribute* attribute);
// Appends a node for attribute with use count 0 and returns it; null without attribute
// or memory.
MaterialListNode* AppendMaterialNode(Attribute* attribute);
// Unlinks node from the list and frees it, destroying its material.
void RemoveMaterialNode(MaterialListNode* node);
MaterialListNode* FindMaterialNode(const Attribute* attribute);

MaterialListNode* GetMaterialList();
// Frees every node and its material (roots only, see ReleaseMaterial), and clears the
// changed flag.
void ClearMaterialList();
int GetMaterialsChangedFlag();
void SetMaterialsChangedFlag();
void ClearMaterialsChangedFlag();

// Brings every material whose frame differs, or that is out of date, to frame.
void UpdateMaterialsForFrame(float frame);
// Marks every material out of date (frame -1).
void InvalidateMaterials();
// Writes every modified material file; 0 when any write failed (other than by the user's No
// to replacing another program's version), else 1. Fixed-value
// materials (type 0) live inside segment attribute files and are not written here.
int SaveModifiedMaterials();

// Frees a list of references and empties the slot.
void FreeAttrRefList(AttrRef** slot);
