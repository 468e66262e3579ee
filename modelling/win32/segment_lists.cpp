/*
 * Fills a combo box with a figure's segments through a per-segment callback, then picks the
 * current one by its index, so the entries must be added before the selection is made.
 */
#include "modelling/win32/segment_lists.h"

#include <cstdint>

#include "foundation/windows/dialog_controls.h"

void AddSegmentComboEntry(void* dialog, Segment* segment, short depth, void* controlId) {
    ComboBoxAddString(static_cast<HWND>(dialog), static_cast<int>(reinterpret_cast<std::intptr_t>(controlId)),
                      SegmentListEntryText(segment, depth).Text());
}

void SelectSegmentInList(HWND dialog, Figure* figure, const Segment* segment, int controlId) {
    ComboBoxSetCurSel(dialog, controlId, segment ? GetSegmentIndex(figure, segment) : -1);
}

void ListFigureSegments(HWND dialog, int controlId, Figure* figure, const Segment* current) {
    ComboBoxResetContent(dialog, controlId);
    // The reset comes first, so a null figure also clears the entries of the figure listed before.
    if (!figure) return;
    ForEachFigureSegment(dialog, figure, 0, SegmentComboId(controlId), AddSegmentComboEntry);
    SelectSegmentInList(dialog, figure, current, controlId);
}
