// The Direction window's top bar (New, Open and Save, the view tools and the view list,
// Preview, Render and the movie player, the render range, the frame buttons and the frame
// field) and its Tools panel (Edit and Add, Peak and Smooth, Fix and Hide, the figure's
// Character window and the Channel window, and the buttons that put the camera, a light or
// a figure on the current path and give them targets): their controls, their filling from
// the scene, and the commands of their fields.
#pragma once

#include "foundation/frame/frame_bars.h"

class DirectionWindow;
struct DirectionCommandRow;

// Creates the top bar of the window (replacing another window's) and fills it.
void CreateDirectionTopBar(DirectionWindow* window);
// Closes the top bar when it is the Direction window's.
void CloseDirectionTopBar();
// The top bar when it shows the Direction window's controls, else null.
HWND DirectionTopBar();
// The Tools panel when it shows the Direction window's controls, else null.
HWND DirectionToolsPanel();

// The Tools panel's controls and size in a panel description.
void DirectionToolsPanelSpec(DirectionWindow* window, PanelSpec* spec);
// Places the Tools panel at the frame's right the first time it opens.
void PlaceDirectionToolsPanel();

// The view list (the window's view chosen), the render range and the frame field; the Hide,
// Edit and Add buttons as the scene and the tool mode stand.
void FillDirectionTopBar(DirectionWindow* window);
void FillDirectionToolsPanel();

// The command rows of the top bar's view list and fields.
void AddDirectionBarRows(std::vector<DirectionCommandRow>* rows);
