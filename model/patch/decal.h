// Decal pieces on patches: each item maps one patch (named by its corner ids) into a
// decal picture. Items wait in their decal's pending list while the patch array is rebuilt.
#pragma once

#include <cstdint>
#include <string>

class PatchArray;
struct DecalPatchItem;
struct Image;
struct Patch;

struct Decal {
    std::uint8_t kind = 0;
    Decal* next = nullptr;
    DecalPatchItem* pending = nullptr;  // items not bound to a patch
    float parameter = 0;
    Image* image = nullptr;   // the picture (image cache record); null while it cannot be found
    Image* image2 = nullptr;  // second picture, used in mode 2
    std::int16_t settings[6] = {0, 1, 1, 1, 1, 0};
    std::uint8_t mode = 0;
    std::uint8_t flags = 0;  // 0x01: see-thru gluing; 0x40: bound to a patch by the last binding
    // The picture's size on screen while it is placed by eye, and its scale (screen pixels
    // per picture pixel); kDecalNotPlaced until it is first shown.
    std::int16_t screenWidth = 0, screenHeight = 0;
    float scale = -2.0f;
    std::int32_t word2 = 0;
    // What the surface-map file carries beside the pictures: the stored paths as read (a
    // picture that cannot be found is written back as it was), the flag byte kept with the
    // picture and its packed colour (used while the picture is missing).
    std::string imagePath, image2Path;
    std::uint8_t imageFlags = 0;
    std::uint8_t mapColor[3] = {0, 0, 0};
};

constexpr float kDecalNotPlaced = -2.0f;

struct DecalPatchItem {
    std::int32_t ids[4];
    float vectors[36];  // picture coordinates: corners 1-4, side start tangents, side end tangents
    DecalPatchItem* next;
    Decal* owner;
};

// Moves every bound item back to the end of its decal's pending list.
void UnbindPatchMaps(Decal* list, PatchArray& patches);
// Hangs every pending item on its patch, found by corner ids in any order around the
// patch; the item's ids and picture vectors are turned to the patch's corner order. With
// keepIds 0 an item whose ids the patch holds in no such order still takes the patch's
// ids. Items that find no patch are freed. 1 when a decal of kind 3 or 19 got bound.
int BindPatchMaps(Decal* list, PatchArray& patches, int keepIds = 0);
// Frees every item and every decal; the holder becomes null.
void FreePatchMapList(Decal** holder);

// A new item with zero vectors, owned by decal (not linked anywhere).
DecalPatchItem* NewDecalPatchItem(Decal* owner);
// Appends item at the end of its owner's pending list.
void AppendPendingItem(Decal* decal, DecalPatchItem* item);
// 1 when the item's ids are the patch's ids read from one corner in either direction
// around the patch (a three-sided patch keeps its apex first); the item is rearranged to
// the patch's order, each corner keeping its picture coordinate. Else 0.
int MatchItemToPatch(const Patch& patch, DecalPatchItem* item);
// 1 when each of the item's ids is one of the patch's ids.
int PatchHoldsItemIds(const Patch& patch, const DecalPatchItem& item);
// Unlinks and frees every decal not bound by the last binding.
void DropUnboundDecals(Decal** holder);
// Copies the ids and the twelve vectors.
void CopyDecalPatchItem(DecalPatchItem* to, const DecalPatchItem& from);
// Appends a copy of every decal of source (fields, pending items) to *destination; false
// when memory ran out (the copies made so far stay).
bool CopyDecalList(const Decal* source, Decal** destination);
