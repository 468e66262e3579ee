// The Material window: one floating popup captioned "Materials", owned by the frame, that
// edits the materials of one segment at a time. Its upper half picks a figure and a
// segment and lists that segment's material trees and patch colours; below, the editor of
// the selected row: one group of fields, sliders and buttons per kind of node.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/views/view_window.h"
#include "materials/win32/material_controls.h"
#include "materials/win32/material_list_items.h"
#include "materials/win32/material_panel.h"

class MaterialWindow : public ViewWindow {
public:
    MaterialWindow();

    // Keys go on to the active mode window (not while the preview runs).
    void OnKey(int virtualKey) override;
    // The window's commands (MaterialPanelHandleMessage).
    void OnCommand(DlgMessage* message) override;
    // The list rows, the colour swatch and the wave profile.
    void OnDrawItem(DlgMessage* message) override;
    // Remembers the place, puts the menu item back to "Show", destroys the window.
    void OnClose() override;
    void OnMeasureItem(DlgMessage* message) override;
    float GetCurrentFrame() override;
    // After every edit of the current row (see MarkRowModified), and after a Channel
    // window edited the keys of its tree.
    void SetModified(int flag) override;
    // The Channel windows opened from this window are its own: they tell it of their
    // edits, and it fills the editor again from the keys.
    int OwnsChannelWindow(Window*) override { return 1; }
    void RedrawAll(int mode) override;
    // Keeps the remembered place up to date.
    void OnMove() override;
    // A plain window: no view, no graphics-assist context.
    void OnSize() override;
    void OnDestroy() override;
    int Redraw(int) override { return 0; }
    bool UsesGraphicsAssist() override { return false; }

    // Called once the controls exist: frame 1, then the current segment.
    void InitMaterialWindow();

    // --- The list ---
    // Rebuilds the rows, keeping the selected index, and makes that row current.
    void FillMaterialWindowList();
    // The list's selection becomes the current row.
    void SelectCurrentRow();
    // Selects a list index and runs the selection as a click would.
    void SelectRow(int index);
    // Selects the first row of a segment or patch material showing that node.
    bool SelectRowForNode(const Attribute* node);
    const MaterialListItem* CurrentRow() const { return current_; }
    int CurrentRowIndex() const;
    int RowCount() const { return static_cast<int>(items_.size()); }
    const MaterialListItem* RowAt(int index) const;

    // --- The editor ---
    // Sets up the upper controls for the current row, shows its groups, then refreshes.
    void ShowNodeEditor();
    // The Channels button: enabled for a node with channels while no preview runs.
    void EnableChannelsButton();
    // Client height 171, Type box emptied, the row controls disabled, every group hidden.
    void HideAttributeEditors();
    // Fills the editor from the current row and repaints the list (unless input waits).
    void RefreshNodeEditor();
    // Shows the figure and segment boxes for the current figure and segment.
    void FillFigureBoxes();
    // A figure or segment it showed is being destroyed: the boxes, rows and editor empty at
    // once, and fill again from the scene once the destruction is over.
    void EmptyListings();

    // The window's controls (the descriptors the window is made with).
    MaterialControls& Layout() { return layout_; }

private:
    friend class MaterialCommands;
    void ShowGroups(short typeCode);
    void DrawSwatchButton(const DRAWITEMSTRUCT& item);
    void DrawWaveProfile(const DRAWITEMSTRUCT& item);

    MaterialControls layout_;
    std::vector<std::unique_ptr<MaterialListItem>> items_;
    const MaterialListItem* current_ = nullptr;
};

// The open window's object, or null.
MaterialWindow* GetMaterialPanelObject();
// The material frame (1 or more).
float GetMaterialFrame();
