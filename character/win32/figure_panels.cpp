/*
 * Lays out and fills the segment controls of a figure panel, with the control ids supplied by the
 * caller. The layout functions append descriptors to the caller's array and return how many they
 * wrote, so their results can be chained. The filling functions then write a segment's values and
 * the axis mask into the panel. Both sides rely on the same group order: translate, scale, rotate.
 */
#include "character/win32/figure_panels.h"

#include "character/figure_tools.h"
#include "foundation/windows/panel_controls.h"
#include "modelling/win32/panel_fill.h"
#include "resources/character_ids.h"

// The array must have room for six entries.
std::size_t AddFigureInfoHead(ControlDescriptor* list, const FigureInfoIds& ids) {
    std::size_t i = 0;
    list[i++] = PanelLabel(ids.segmentLabel, 4, 1, 122);
    list[i++] = PanelDropList(ids.segmentList, 4, 17, 122, 160);
    list[i++] = PanelTool(ids.curved, 4, 42, 24, 22);
    list[i++] = PanelTool(ids.vector, 30, 42, 24, 22);
    list[i++] = PanelTool(ids.bound, 56, 42, 24, 22);
    list[i++] = PanelSwitch(ids.visible, 86, 42, 40, 22);
    return i;
}

// Writes 21 entries: three groups, each a frame with three rows of switch and field. The ids
// within a group must be consecutive, as each row adds k to the first.
std::size_t AddPlacementGroups(ControlDescriptor* list, const FigureInfoIds& ids, int top) {
    static const int kGroupText[3] = {IDS_CHAR_TRANSLATE_GROUP, IDS_CHAR_SCALE_GROUP, IDS_CHAR_ROTATE_GROUP};
    std::size_t i = 0;
    for (int g = 0; g < 3; ++g) {
        // Groups are 84 high and 86 apart. With top 70, the second starts at 156 and its last
        // switch spans 214 to 235, inside the frame's end at 240.
        const int y = top + g * 86;
        list[i++] = PanelGroup(kGroupText[g], 3, y, 124, 84);
        for (int k = 0; k < 3; ++k) {
            list[i++] = PanelSwitch(ids.limitFirst[g] + k, 7, y + 14 + k * 22, 34, 21);
            list[i++] = PanelField(ids.fieldFirst[g] + k, 44, y + 15 + k * 22, 78);
        }
    }
    return i;
}

// The member pointers let the caller choose which of the segment's vectors are shown. A null
// segment shows zeros.
void ShowSegmentPlacement(HWND panel, const FigureInfoIds& ids, const Segment* s, Vec3 Segment::*position,
                          Vec3 Segment::*scale, Vec3 Segment::*angles) {
    for (int k = 0; k < 3; ++k) {
        ShowPanelFloat(panel, ids.fieldFirst[0] + k, s ? (s->*position)[k] : 0.0f);
        // Scale is shown in percent: 1.25 reads 125.
        ShowPanelFloat(panel, ids.fieldFirst[1] + k, s ? (s->*scale)[k] * 100.0f : 0.0f);
    }
    // The fields read latitude, roll, longitude; the angles are kept as latitude, longitude, roll.
    ShowPanelFloat(panel, ids.fieldFirst[2], s ? (s->*angles).x : 0.0f);
    ShowPanelFloat(panel, ids.fieldFirst[2] + 1, s ? (s->*angles).z : 0.0f);
    ShowPanelFloat(panel, ids.fieldFirst[2] + 2, s ? (s->*angles).y : 0.0f);
    // The low seven bits hold the style; the hidden flag is tested apart from them.
    const int style = s ? (s->drawMode & 0x7F) : 0;
    SetPanelButton(panel, ids.bound, style == kStyleBound);
    SetPanelButton(panel, ids.vector, style == kStyleVector);
    SetPanelButton(panel, ids.curved, style == kStyleCurved);
    SetPanelButton(panel, ids.visible, s && !(s->drawMode & kSegmentHidden));
}

// The count lets a caller show just the leading part of a longer table.
void ShowAxisSwitches(HWND panel, const AxisSwitch* switches, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        SetPanelButton(panel, switches[i].id, (g_figureAxisMask & switches[i].bit) != 0);
}
