// Patch material records: colours and materials given to patches, kept by the corner
// control points of the patches they apply to, so that a patch found again after an edit
// gets its colour or material back whatever order its corners come in.
#pragma once

#include <cstdint>
#include <vector>

class Attribute;
struct AttrRef;
struct Patch;

// A patch named by its corners; a three-sided patch repeats its third corner as its fourth.
struct PatchKey {
    std::uint8_t flags = 0;  // bit 0: matched by the last lookup
    std::uint32_t corners[4] = {0, 0, 0, 0};
};

struct PatchMaterialRecord {
    PatchMaterialRecord* next = nullptr;
    Attribute* attribute = nullptr;  // given to matching patches unless the colour is direct
    std::uint32_t colour = 0;        // at most 0x80000000: a direct colour
    std::vector<PatchKey> keys;

    bool IsDirectColour() const { return colour <= 0x80000000u; }
};

// Patch flag set when a lookup gave a direct colour.
constexpr std::uint16_t kPatchDirectColour = 0x8000;

// 1 when one of the four corners is id.
int PatchHasPoint(const std::uint32_t corners[4], std::uint32_t id);
// A three-sided patch (third corner equal to the fourth) against the three-sided keys of
// the record: 1 when a key holds its three corners, which is then marked; else 0.
int MarkTriPatchInTable(const std::uint32_t corners[4], PatchMaterialRecord* record);
// A four-sided patch against the four-sided keys: 1 when a key holds all four corners in
// any order, which is then marked; else 0.
int MarkQuadPatchInTable(const std::uint32_t corners[4], PatchMaterialRecord* record);

// What a patch receives from the first record (in list order) that names it.
// The colour is copied, so the patch never points into a record that may be edited or freed.
struct PatchMaterialMatch {
    bool matched = false;
    bool hasColour = false;
    std::uint32_t colour = 0;     // the record's direct colour (patch flag 0x8000 set)
    AttrRef* material = nullptr;  // a new reference on the record's attribute
};
// Nothing matched when no record names the patch; a matched record whose reference cannot
// be allocated gives no material.
PatchMaterialMatch LookUpPatchMaterial(const std::uint32_t corners[4], PatchMaterialRecord* list,
                                       std::uint16_t* patchFlags);

// The material a patch was given by its colour-map entry (an entry naming a ".mat"), as a
// one-entry material list in `storage`, which the renderers evaluate for that patch in
// place of the segment's materials. Null for a plain colour or no entry.
const AttrRef* PatchMaterialList(const Patch& patch, AttrRef* storage);
