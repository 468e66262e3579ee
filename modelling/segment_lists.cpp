/*
 * Adds segments to a dialog's combo box, one entry per call, and moves the box's selection to a
 * given segment, passing -1 when there is none.
 */
#include "modelling/segment_lists.h"

#include <cstdint>

#include "foundation/windows/dialog_controls.h"

void AddSegmentComboEntry(void* dialog, Segment* segment, short depth, void* controlId) {
    ComboBoxAddString(static_cast<HWND>(dialog), static_cast<int>(reinterpret_cast<std::intptr_t>(controlId)),
                      SegmentListEntryText(segment, depth).Text());
}

void SelectSegmentInList(HWND dialog, Figure* figure, const Segment* segment, int controlId) {
    ComboBoxSetCurSel(dialog, controlId, segment ? GetSegmentIndex(figure, segment) : -1);
}
