// Segment lists in combo boxes (the Info panels of the Sculpture and Character windows, the
// Projection Maps dialog): one entry a segment of a figure, in the order of its indexes.
#pragma once

#include "character/figure.h"
#include <cstdint>

#include "foundation/windows/win32.h"

// A ForEachFigureSegment callback: the dialog is the context, the combo box's control id the
// argument (an int cast to a pointer); it adds one blank a level of depth and the segment's
// file name without folder or extension, so an entry's number is its segment's index.
void AddSegmentComboEntry(void* dialog, Segment* segment, short depth, void* controlId);
// The argument AddSegmentComboEntry takes for a control id.
inline void* SegmentComboId(int controlId) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(controlId)); }
// Selects the segment's entry (its GetSegmentIndex; none for null) in such a list.
void SelectSegmentInList(HWND dialog, Figure* figure, const Segment* segment, int controlId);
// The list emptied and filled with the figure's segments, `current` chosen (none for null);
// left empty without a figure.
void ListFigureSegments(HWND dialog, int controlId, Figure* figure, const Segment* current);
