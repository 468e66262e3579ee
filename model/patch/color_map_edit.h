// Edits of a segment's colour map after a patch search or a colour assignment.
#pragma once

#include "model/patch/color_map.h"

// Keeps in every node only the entries claimed by the last patch search.
void CompactColorMap(ColorMapNode** holder);
// CompactColorMap, then every node left without entries is freed: the colours of patches
// that no longer exist go.
void PruneColorMap(ColorMapNode** holder);
// Takes the patches of node's entries out of every other node of the list: an entry goes
// when it holds the first three ids of one of node's entries, or lacks that entry's first
// id but holds its other three. So a patch ends with one colour only.
void RemoveColorEntries(ColorMapNode* list, const ColorMapNode* node);
