// What the Material window keeps while it is open and closed alike: there is at most one
// window, and its segment, figure and hooks outlive it.
#pragma once

#include "foundation/windows/win32.h"
#include "materials/win32/material_panel.h"

struct MaterialPanelState {
    HWND hwnd = nullptr;
    float frame = 1.0f;  // the material frame: never below 1
    Figure* figure = nullptr;
    Segment* segment = nullptr;
    MaterialFigureSource figureSource = nullptr;
    MaterialChannelReceiver channelReceiver = nullptr;
};

MaterialPanelState& PanelState();
// The figures of the figure source (none without one).
std::vector<Figure*> MaterialFigures();
