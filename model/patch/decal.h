// Decal pieces on patches: each item maps one patch (named by its corner ids) into a
// decal picture. Items wait in their decal's pending list while the patch array is rebuilt.
#pragma once

#include <cstdint>

class PatchArray;
struct DecalPatchItem;

struct Decal {
    std::uint8_t kind = 0;
    Decal* next = nullptr;
    DecalPatchItem* pending = nullptr;  // items not bound to a patch
    std::uint8_t flags = 0;             // 0x40: bound to at least one patch by the last binding
};

struct DecalPatchItem {
    std::int32_t ids[4];
    float vectors[36];  // picture coordinates: corners 1-4, side start tangents, side end tangents
    DecalPatchItem* next;
    Decal* owner;
};

// Moves every bound item back to the end of its decal's pending list.
void UnbindPatchMaps(Decal* list, PatchArray& patches);
// Hangs every pending item on the patch that holds its four ids; 1 when a decal of kind 3
// or 19 got bound, else 0.
int BindPatchMaps(Decal* list, PatchArray& patches);
// Frees every item and every decal; the holder becomes null.
void FreePatchMapList(Decal** holder);
