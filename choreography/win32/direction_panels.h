// The Direction window's Info panel (the current path's name, the axis limits, the current
// point's position, the bias tools and fields) and its Attributes panel (the item type and
// item lists, and the property bar of the chosen item: camera, light, figure or target),
// their filling at the window's frame and the commands of their controls.
#pragma once

#include "foundation/frame/frame_bars.h"
#include "foundation/windows/win32.h"

class DirectionWindow;
struct DlgMessage;

// The controls, size and fill of the Info or the Attributes panel; false for other panels.
bool DirectionPanelSpec(FramePanel panel, DirectionWindow* window, PanelSpec* spec);

// Writes the scene into the open panels of the active Direction window: the path name, the
// point's position and the axis limits, the item lists and the bar of the chosen item at
// the window's frame.
void RefreshDirectionPanels();
void FillDirectionInfoPanel(DirectionWindow* window);
// Refills the item lists, shows the chosen item's bar (an empty panel with no item) and
// fills it.
void UpdateDirectionPanel(DirectionWindow* window);

// The item kind (0 camera .. 5 figure target) and the item of that kind the Attributes
// panel shows; a light or figure chosen becomes the scene's current one.
void SelectItemType(DirectionWindow* window, int kind);
void SelectItem(DirectionWindow* window, int index);
// The keys [ and ]: the previous or next item of the chosen kind.
void SelectPreviousItem(DirectionWindow* window);
void SelectNextItem(DirectionWindow* window);
// Chooses the object that runs on the current path (camera, camera target, light, figure,
// light target, figure target) and shows its bar.
void ShowItemOfCurrentPath(DirectionWindow* window);

// A command of a control of the Info or the Attributes panel (fields, lists, bars, the
// figure draw and tracking buttons); false for any other id.
bool RunDirectionPanelCommand(DirectionWindow* window, DlgMessage* message);
// Paints the light's and the background's colour swatches.
void DrawDirectionPanelItem(DlgMessage* message);

// The colour chooser the bars' Set and Background Color buttons show: 1 with the chosen
// colour, 0 when cancelled. Tests put their own in its place (null brings the system's back).
using DirectionColorChooser = int (*)(COLORREF* colour);
void SetDirectionColorChooser(DirectionColorChooser chooser);
