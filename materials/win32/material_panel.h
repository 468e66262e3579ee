// The Material window as the rest of the program sees it: the mode windows tell it which
// segment is current and hand it a picked patch, the frame opens and closes it (Ctrl+M),
// start-up installs it with the window layout, and the Channel window receives material
// channels through one door.
#pragma once

#include <string>
#include <vector>

#include "editors/channel/channel_objects.h"
#include "foundation/windows/win32.h"
#include "materials/material_channels.h"

class Attribute;
class Figure;
class Segment;
class Window;
struct ColorMapNode;

// Ctrl+M (command 1975 of every mode's menu): opens the window, or closes it when open.
void ToggleMaterialPanel();
void CreateMaterialPanel();
void CloseMaterialPanel();
HWND GetMaterialPanelHwnd();
bool IsMaterialPanelShown();
// Remembered place of the window (0, 0: centred), kept with the window layout.
void GetMaterialPanelPosition(short* left, short* top);
void SetMaterialPanelPosition(short left, short top);

// The current segment of the active mode window (null: the current figure's root). The
// window shows it at once when open, and when it opens next otherwise.
void ShowSegmentMaterials(Segment* segment);
// A segment goes away: the window lets go of it when it is the current one.
void ForgetSegmentMaterials(const Segment* segment);
// The picker (tool mode TOOL_MATERIAL_PICKER): a click on a patch of a segment. The window
// opens if it is closed, shows the segment and selects the row of the patch's colour or
// material (the first row when the patch has neither).
void PickSegmentMaterial(Segment* segment, ColorMapNode* patchColor);

// The material preview. The Preview button of the window puts the views in the Preview tool
// (tool mode 20) and arms the preview; the view in which the user next asks for a quick
// render (a left click, or a right drag's band) runs the preview instead of drawing it:
// RunMaterialPreview, with the function that draws that render (of a Sculpture, Character,
// Skeletal or Direction view; with a band, the view is the band until the preview ends).
// The preview draws the view ray traced, then again after every edit and every change of
// the frame in the Material window, and returns when Escape is pressed, the Preview button
// is pressed again or the Material window closes. Meanwhile the frame and every other window
// are disabled, the Picker is grayed and the cursor is the arrow. False (and nothing done)
// when no preview is armed: the view then draws its quick render itself.
using MaterialPreviewRedraw = bool (*)(Window* view);
bool IsMaterialPreviewArmed();
bool RunMaterialPreview(Window* view, MaterialPreviewRedraw redraw);
bool IsMaterialPreviewRunning();
// True while the preview runs in this view.
bool IsMaterialPreviewView(const Window* view);
// Disarms the preview; a running one ends at its next look at the queue.
void StopMaterialPreview();

// The frame's part: Ctrl+M; true for the ids it ran.
bool RunMaterialFrameCommand(int id);
// Ties the window to the frame's window layout: its menu item follows it, and start-up
// opens it again when the layout says it was open.
void InstallMaterialWindow();

// Where the Figure box finds figures: the scene's figures in tree order (each figure, its
// attached figures, then the next). The box is filled from it when the window shows a
// segment and each time the box drops down.
using MaterialFigureSource = std::vector<Figure*> (*)();
void SetMaterialFigureSource(MaterialFigureSource source);
// The scene's current figure: the window opening with nothing chosen shows it.
using MaterialCurrentFigure = Figure* (*)();
void SetMaterialCurrentFigure(MaterialCurrentFigure current);
// The scene's figures changed (one removed, another scene opened): the boxes are filled
// again, now or once the messages waiting are through (the scene may be in the middle of the
// change). Nothing while the window is closed.
void RefreshMaterialFigures();
void RefreshMaterialFiguresLater();

// The Channel window's door: the node whose channels are asked for, the caption "Material
// Channel", the category table and the Material window. While none is installed the
// channel button of the window is grayed; InstallMaterialWindow installs
// OpenMaterialChannelWindow.
using MaterialChannelReceiver = void (*)(Attribute* node, const std::string& caption,
                                         const std::vector<MaterialChannelCategory>& table, Window* materialWindow);
void SetMaterialChannelReceiver(MaterialChannelReceiver receiver);

// The categories as the Channel window's object table: each row walks the nodes of its
// class in the tree of `start`.
ChannelObjectTable MaterialChannelObjects(const std::vector<MaterialChannelCategory>& table, Attribute* start);
// Opens a Channel window on the node's channel set, its source the Material window. The
// Channel windows of the Material window close before its tree changes shape, when another
// material's row becomes current and when the Material window closes.
void OpenMaterialChannelWindow(Attribute* node, const std::string& caption,
                               const std::vector<MaterialChannelCategory>& table, Window* materialWindow);
