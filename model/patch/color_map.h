// The in-memory colour map of a segment: colours (or materials) assigned to patches by
// their corner ids, so that they survive every rebuild of the patch array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Patch;

struct ColorMapEntry {
    std::uint8_t flags;      // bit 0: claimed by a patch in the last search
    std::int32_t ids[4];     // the patch's corner ids in its corner order (triangle: 4th = 1st)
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

// Colours a new patch: the first node (list order) with an entry whose ids the patch
// holds (a three-sided entry needs only its first three) claims the patch; a plain colour
// is referenced and PATCH_PLAIN_COLOR set, a material node is remembered on the patch.
// Returns the matching node or null.
ColorMapNode* BindPatchColor(Patch* patch, ColorMapNode* list);
