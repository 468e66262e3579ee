// A child control as a window describes it in static data: the child-control factory
// creates it, the dialog utilities and the custom controls keep run-time state in it.
#pragma once

#include <cstdint>

enum ControlFlags : std::uint16_t {
    kFromRight = 0x0001,     // x is measured from the client's right edge
    kFromBottom = 0x0002,    // y from the bottom edge
    kToolButton = 0x0008,    // unchecked by UncheckOtherToolButtons
    kTallCombo = 0x0040,     // combo box with a taller selection field
    kChecked = 0x0080,       // run-time: draw button checked
    kDisabled = 0x0100,      // run-time: control disabled
    kWidthFromRight = 0x0800,   // width = client width - stored width
    kHeightFromBottom = 0x1000, // height = client height - stored height
};

enum ControlStyles : std::uint32_t {
    kStyleCheck = 0x1,
    kStyleToggle = 0x2,
    kStyleRadio = 0x4,
    kStyleSunken = 0x10,
    kStyleTabStop = 0x10000,
    kStyleGroup = 0x20000,
};

constexpr std::uint16_t kNoCaption = 65535;

struct ControlDescriptor {
    ControlDescriptor* next;
    const char* className;  // "EDIT", "BUTTON", ..., or a registered class-name buffer
    std::uint16_t id;
    std::uint16_t picture;  // high half of the child id; draw buttons: bitmap number; meters: percent
    std::uint16_t flags;
    std::int16_t x, y, width, height;
    std::uint16_t caption;  // string id, kNoCaption for none
    std::uint32_t style;    // added to WS_CHILD | WS_VISIBLE
};

// Links an array of descriptors into a list (each to the next) and returns its head.
template <std::size_t N>
ControlDescriptor* LinkControls(ControlDescriptor (&list)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) list[i].next = &list[i + 1];
    list[N - 1].next = nullptr;
    return &list[0];
}

// The same for the first n descriptors of an array.
inline ControlDescriptor* LinkControls(ControlDescriptor* list, std::size_t n) {
    if (n == 0) return nullptr;
    for (std::size_t i = 0; i + 1 < n; ++i) list[i].next = &list[i + 1];
    list[n - 1].next = nullptr;
    return &list[0];
}
