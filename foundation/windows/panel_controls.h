// The controls of the panels the document windows describe (TopBar, Tools, Info): draw
// buttons labelled with the string of their id + 2000, edit fields, group boxes, labels,
// drop-down lists, and the linking of a partly used descriptor array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/windows/app_handles.h"
#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/win32.h"
#include "resources/resource_ids.h"

// A draw button's label is the string of its id + this.
constexpr int kPanelLabelOffset = 2000;

inline ControlDescriptor PanelButton(int id, int x, int y, int w, int h, std::uint16_t flags, std::uint32_t style) {
    return {nullptr, GetDrawButtonClassName(), std::uint16_t(id), 0, flags, std::int16_t(x), std::int16_t(y),
            std::int16_t(w), std::int16_t(h), std::uint16_t(id + kPanelLabelOffset), style};
}
// A tool button: checked alone among the tools.
inline ControlDescriptor PanelTool(int id, int x, int y, int w, int h) {
    return PanelButton(id, x, y, w, h, kToolButton, kStyleCheck);
}
// A push button: pressed and released.
inline ControlDescriptor PanelPush(int id, int x, int y, int w, int h) {
    return PanelButton(id, x, y, w, h, 0, kStyleCheck);
}
// A switch: stays checked until pressed again.
inline ControlDescriptor PanelSwitch(int id, int x, int y, int w, int h) {
    return PanelButton(id, x, y, w, h, 0, kStyleToggle);
}
inline ControlDescriptor PanelField(int id, int x, int y, int w) {
    return {nullptr, "EDIT", std::uint16_t(id), 0, 0, std::int16_t(x), std::int16_t(y), std::int16_t(w), 20,
            kNoCaption, WS_BORDER | ES_AUTOHSCROLL | kStyleTabStop};
}
inline ControlDescriptor PanelGroup(int text, int x, int y, int w, int h) {
    return {nullptr, "BUTTON", 0xFFFF, 0, 0, std::int16_t(x), std::int16_t(y), std::int16_t(w), std::int16_t(h),
            std::uint16_t(text), BS_GROUPBOX};
}
inline ControlDescriptor PanelLabel(int text, int x, int y, int w) {
    return {nullptr, "STATIC", 0xFFFF, 0, 0, std::int16_t(x), std::int16_t(y), std::int16_t(w), 16,
            std::uint16_t(text), 0};
}
inline ControlDescriptor PanelDropList(int id, int x, int y, int w, int h) {
    return {nullptr, "COMBOBOX", std::uint16_t(id), 0, 0, std::int16_t(x), std::int16_t(y), std::int16_t(w),
            std::int16_t(h), kNoCaption, CBS_DROPDOWNLIST | WS_VSCROLL | kStyleTabStop};
}

// The sunken line along a TopBar's bottom edge, as wide as the bar.
inline ControlDescriptor PanelTopBarEdge() {
    return {nullptr,     GetDrawButtonClassName(), 10011, 0, kWidthFromRight, 0, 0, 0, 2, kNoCaption,
            kStyleSunken};
}

// The ids of a view window's own TopBar tools and view list.
struct ViewTopBarIds {
    int zoom, move, turn, viewList;
    int listHeight = 200;  // of the view list dropped down
};
// The start every action and scene window's TopBar shares: its edge, the choreography's New,
// Open and Save, then the window's Zoom, Move and Turn tools and its view list, each where
// the user finds it in every such window. Answers how many descriptors it wrote.
inline std::size_t AddViewTopBarHead(ControlDescriptor* list, const ViewTopBarIds& ids) {
    std::size_t i = 0;
    list[i++] = PanelTopBarEdge();
    list[i++] = PanelPush(CMD_TOPBAR_NEW, 4, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_OPEN, 46, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_SAVE, 88, 4, 40, 22);
    list[i++] = PanelTool(ids.zoom, 134, 4, 42, 22);
    list[i++] = PanelTool(ids.move, 178, 4, 42, 22);
    list[i++] = PanelTool(ids.turn, 222, 4, 42, 22);
    list[i++] = PanelDropList(ids.viewList, 270, 4, 92, ids.listHeight);
    return i;
}

// A button of a panel's grid: a tool (checked alone among the tools), a push button or a
// switch, as PanelTool, PanelPush and PanelSwitch make them.
enum PanelButtonKind { kGridPush, kGridTool, kGridSwitch };
struct PanelGridButton {
    int id;
    PanelButtonKind kind;
};
// Where a grid's buttons go: `columns` to a row from (x, y), each cell `pitchX` and `pitchY`
// from the next and `width` by `height`; the rows from `gapRow` on sit `gap` lower.
struct PanelGrid {
    int x, y, pitchX, pitchY, width, height;
    int gapRow = 0, gap = 0;
    int columns = 2;
};
// Writes the buttons into `list` row by row; answers how many.
inline std::size_t AddPanelButtonGrid(ControlDescriptor* list, const PanelGridButton* buttons,
                                      std::size_t count, const PanelGrid& grid) {
    for (std::size_t i = 0; i < count; ++i) {
        const int column = int(i) % grid.columns, row = int(i) / grid.columns;
        const int x = grid.x + column * grid.pitchX;
        const int y = grid.y + row * grid.pitchY + (grid.gap && row >= grid.gapRow ? grid.gap : 0);
        const PanelButtonKind kind = buttons[i].kind;
        list[i] = kind == kGridTool     ? PanelTool(buttons[i].id, x, y, grid.width, grid.height)
                  : kind == kGridSwitch ? PanelSwitch(buttons[i].id, x, y, grid.width, grid.height)
                                        : PanelPush(buttons[i].id, x, y, grid.width, grid.height);
    }
    return count;
}

// Links the first `used` descriptors of an array into a list and returns its head.
template <std::size_t N>
ControlDescriptor* LinkPanelControls(ControlDescriptor (&list)[N], std::size_t used) {
    for (std::size_t i = 0; i + 1 < used; ++i) list[i].next = &list[i + 1];
    if (used) list[used - 1].next = nullptr;
    return &list[0];
}
