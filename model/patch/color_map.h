// The in-memory colour map of a segment: colours (or materials) assigned to patches by
// their corner ids, so that they survive every rebuild of the patch array. Each node is a
// patch material record: the patch finder, the colour commands and the renderers find a
// patch's colour or material through its one matcher, LookUpPatchMaterial.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Patch;

// A patch named by its corners (a key of a patch material record). A three-sided patch
// repeats a corner as its fourth: its first (as the patch finder stores it) or its third
// (as other programs write it); both are read as three-sided.
struct ColorMapEntry {
    std::uint8_t flags;      // bit 0: claimed by a patch in the last search
    std::int32_t ids[4];     // the patch's corner ids in its corner order
};

struct ColorMapNode {
    ColorMapNode* next = nullptr;
    void* material = nullptr;  // material bound by this node; null for a plain colour
    // The material's file: the resolved path, or the stored path as read when it did not
    // resolve (the node then binds "default" and the reference is written back unchanged).
    std::string materialPath;
    bool materialResolved = true;
    std::string name;
    float rgb[3] = {0, 0, 0};  // red, green, blue; red < 0 marks a material node
    std::vector<ColorMapEntry> entries;

    // A plain colour exactly when red's bits, read unsigned, are at most 0x80000000.
    bool IsPlainColor() const;
};

// Clears the claimed mark of every entry of every node.
void ClearColorMapMarks(ColorMapNode* list);
// Frees every node; the holder becomes null.
void FreeColorMapList(ColorMapNode** holder);
// Deep copy of a list into *destination (which must be empty), claimed marks cleared.
void CopyColorMapList(const ColorMapNode* source, ColorMapNode** destination);

// --- Patch material records ---------------------------------------------------------------

using PatchMaterialRecord = ColorMapNode;
using PatchKey = ColorMapEntry;

// 1 when one of the four corners is id.
int PatchHasPoint(const std::uint32_t corners[4], std::uint32_t id);
// A three-sided patch against the three-sided keys of the record: 1 when a key holds its
// three corners (in any order), and that key is marked claimed; else 0.
int MarkTriPatchInTable(const std::uint32_t corners[4], PatchMaterialRecord* record);
// A four-sided patch against the four-sided keys: 1 when a key holds all four corners in
// any order, and that key is marked claimed; else 0. A three-sided patch never takes a
// four-sided key's colour, nor the reverse.
int MarkQuadPatchInTable(const std::uint32_t corners[4], PatchMaterialRecord* record);
// The first record (list order) with a key naming the patch by its corners, that key
// marked claimed; null when none names it. A record of a plain colour sets
// PATCH_PLAIN_COLOR in the patch's flags; a material record leaves them, and the renderers
// take the material from the record (render/patch_material.h).
PatchMaterialRecord* LookUpPatchMaterial(const std::uint32_t corners[4], PatchMaterialRecord* list,
                                         std::uint16_t* patchFlags);
// Colours a patch just found: its record (LookUpPatchMaterial on its corner ids) becomes
// its colour node, and a plain colour its colour. The record, or null.
PatchMaterialRecord* ColourFoundPatch(Patch* patch, PatchMaterialRecord* list);
