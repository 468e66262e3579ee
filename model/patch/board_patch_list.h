// The board patch list: the patches of one frame, with their depth and 15-bit colour,
// handed to the board kind of plug-in ("boardassist.gas") at the end of each frame, and
// the per-patch summary that driver reads (centre and baked surface map). Every operation
// acts only while that plug-in is the bound one.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/gassist/board_driver.h"
#include "foundation/gassist/gas_table.h"

class PatchArray;

// What the list needs of the scene and the materials, installed by their owners.
struct BoardPatchServices {
    // Number of patches in the whole choreography (patches found first); sizes the block.
    int (*countPatches)(const Choreography* choreography) = nullptr;
    // Colour of a patch whose colour reference is a material, at the current frame.
    bool (*materialColour)(const Patch* patch, float rgb[3]) = nullptr;
    // Colour a segment gives its patches without colour of their own.
    bool (*segmentColour)(const Segment* segment, float rgb[3]) = nullptr;
    // Surface map baked for the patch (N x N 5:5:5 pixels from pool A), or null.
    std::uint16_t* (*bakeSurfaceMap)(const Patch* patch) = nullptr;
};
void SetBoardPatchServices(const BoardPatchServices& services);

const BoardPatchRecord* GetBoardPatchList();
std::int32_t GetBoardPatchCount();
std::int32_t GetBoardPatchCapacity();
// Count := 0; the block is kept, the colour cache forgotten.
void ResetBoardPatchList();
// Empties the list for `owner` (the view about to fill it afresh); the list then holds that
// view's patches until another view begins it or the patches are rebuilt. The colour cache
// is forgotten: each list asks each segment's colour afresh.
void BeginBoardPatchList(const void* owner);
// The view whose patches the list holds, or null when it holds none.
const void* BoardPatchListOwner();
// The drawing modes of the Move, Turn and Zoom drags (14, 25 and 26): the board redraws the
// list it keeps instead of the model being drawn again (Turn re-keys the depths first).
bool IsBoardKeptListMode(int drawingMode);
// True when `view` draws nothing again and the board redraws the list it keeps: the board
// driver draws patches (`boardDrawsPatches`, from the binding), the drawing mode is a Move,
// Turn or Zoom drag, and the list holds the patches `view` drew last. Otherwise the view
// empties the list and draws.
bool BoardRedrawsKeptList(bool boardDrawsPatches, int drawingMode, const void* view);
// Appends a record. The first add after a free sizes the block from the scene; when more
// patches arrive than it holds, the block grows, and when it cannot, the record is dropped.
void AddBoardPatch(const Choreography* choreography, const Patch* patch, float depth, const Segment* segment);
// Sorts the list by its depth keys, ascending, records with equal keys in the order they had:
// the order the board draws a list in, and keeps for the Move and Zoom tools.
void SortBoardPatchList();
// Gives every record the depth key `key` answers for it and sorts the list by the keys,
// ascending, records with equal keys in the order they had (a turned view's kept list, so
// that a move or zoom after the turn draws it in the turned order).
void RekeyBoardPatchList(const std::function<float(const BoardPatchRecord&)>& key);
// Makes room for `records` records in all (a view about to list more patches than the scene
// counted, such as a figure's, whose patches the scene's count leaves out); false when the
// block cannot grow.
bool ReserveBoardPatchList(std::int32_t records);
// Frees the block and forgets the colour cache (the scene's models changed).
void FreeBoardPatchList();

// The board driver's summary of a patch (kept in Patch::extra).
struct BoardPatchSummary {
    float centre[3];
    std::uint16_t* surfaceMap;  // from pool A, or null
};
// Recomputes the summary; 0 when its block cannot be allocated.
int UpdateBoardPatchSummary(Patch* patch);
void UpdateBoardPatchSummaries(Patch* patches[], int count);
// The summaries of every patch of a segment's array, in index order (after the patch finder
// ran); nothing unless the board plug-in is bound.
void UpdateSegmentBoardSummaries(PatchArray& patches);
// Frees a patch's summary and its surface map.
void FreeBoardPatchSummary(Patch* patch);

// Five bits a component, each component x 31 truncated (and kept within 0-31); the first
// component in bits 0-4.
std::uint16_t PackBoardColour(const float rgb[3]);
// The 15-bit colour of a patch: its plain colour, its material's colour, or its segment's
// (cached for the last segment asked).
std::uint16_t BoardPatchColor(const Patch* patch, const Segment* segment);
