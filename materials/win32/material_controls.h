// The Material window's child controls as descriptors: the upper half (figure and segment
// boxes, the list, frame, type and scale, the command buttons) and, below the separator,
// one group of controls per kind of node, laid out from the editor's field table.
#pragma once

#include <optional>
#include <vector>

#include "foundation/windows/control_descriptor.h"
#include "materials/material_editor.h"

// Client width of the window; the height follows the selected row.
constexpr int kMaterialClientWidth = 218;
// Client height with nothing selected: the upper half only.
constexpr int kMaterialUpperHeight = 171;

struct MaterialControls {
    std::vector<ControlDescriptor> descriptors;  // linked in order once built
    // The editor group each control below the separator belongs to, by index.
    std::vector<std::optional<EditorGroup>> groups;
};

// Builds every control of the window (the descriptors are linked into one list).
void BuildMaterialControls(MaterialControls* controls);
// The ids of the controls of one editor group.
std::vector<int> EditorGroupControls(const MaterialControls& controls, EditorGroup group);
