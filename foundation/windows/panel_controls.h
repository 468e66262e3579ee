// The controls of the panels the document windows describe (TopBar, Tools, Info): draw
// buttons labelled with the string of their id + 2000, edit fields, group boxes, labels,
// drop-down lists, and the linking of a partly used descriptor array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/windows/app_handles.h"
#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/win32.h"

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

// Links the first `used` descriptors of an array into a list and returns its head.
template <std::size_t N>
ControlDescriptor* LinkPanelControls(ControlDescriptor (&list)[N], std::size_t used) {
    for (std::size_t i = 0; i + 1 < used; ++i) list[i].next = &list[i + 1];
    if (used) list[used - 1].next = nullptr;
    return &list[0];
}
