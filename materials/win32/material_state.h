// What the Material window keeps while it is open and closed alike: there is at most one
// window, and its segment, figure and hooks outlive it.
#pragma once

#include "foundation/windows/win32.h"
#include "materials/segment/material_selection.h"
#include "materials/win32/material_panel.h"

// The figure and segment shown (MaterialSelection) are let go of by the segment and figure
// notices the moment the scene destroys them.
struct MaterialPanelState : MaterialSelection {
    HWND hwnd = nullptr;
    float frame = 1.0f;  // the material frame: never below 1
    MaterialFigureSource figureSource = nullptr;
    MaterialCurrentFigure currentFigure = nullptr;
    MaterialChannelReceiver channelReceiver = nullptr;
    // The tree the Material window's Channel windows show (null: none open).
    const Attribute* channelTree = nullptr;
    // The material preview: armed by the Preview button until a view asks for its quick
    // render, then, while the preview runs, that view and how it draws the preview again;
    // whether the preview is to end, and whether an edit asks for the view again.
    bool previewArmed = false;
    HWND previewView = nullptr;
    MaterialPreviewRedraw previewRedraw = nullptr;
    bool previewStop = false;
    bool previewEdited = false;
};

MaterialPanelState& PanelState();
// The figures of the figure source (none without one).
std::vector<Figure*> MaterialFigures();
// Closes the Channel windows of the Material window (before the tree they show changes
// shape or goes), and redraws them (the material frame moved).
void CloseMaterialChannelWindows();
void RedrawMaterialChannelWindows();
// An edit of the materials: the running preview draws its view again with them (nothing
// when no preview runs).
void RedrawMaterialPreview();
