// Edits of a segment's colour map after a patch search or a colour assignment.
#pragma once

#include "model/patch/color_map.h"

// Keeps in every node only the entries claimed by the last patch search.
void CompactColorMap(ColorMapNode** holder);
// CompactColorMap, then every node left without entries is freed: the colours of patches
// that no longer exist go.
void PruneColorMap(ColorMapNode** holder);
// Takes the patches of node's entries out of every other node of the list: an entry goes
// when it names the same patch as one of node's entries, as the patch finder matches them
// (KeysNameOnePatch). So a patch ends with one colour only, and a patch that merely shares
// three corners with it (a triangle beside a quad, or a quad folded against another) keeps
// its own.
void RemoveColorEntries(ColorMapNode* list, const ColorMapNode* node);
