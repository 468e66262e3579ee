// The Channel window: a top-level window owned by the frame that shows the channels of one
// channel set as curves over frames and edits their keys. A source window (Direction,
// Skeletal, Muscle, Spine, Material) opens it on the set of its current object with the
// table of the objects it can switch to; the editing itself is the ChannelEditor's
// (editors/channel/channel_editor.h), this window draws, fills its tool strip and hands it the
// mouse, the keys and the commands.
#pragma once

#include <string>
#include <vector>

#include "editors/channel/channel_editor.h"
#include "foundation/views/document_window.h"

class ChannelWindow : public DocumentWindow, public ChannelEditorHost {
public:
    ChannelWindow();
    ~ChannelWindow() override;

    ChannelEditor& Editor() { return editor_; }
    ChannelSet* Set() const { return editor_.Set(); }
    std::uint16_t SourceKind() const { return sourceKind_; }
    void* SourceState() const { return sourceState_; }
    // The first window of the source's kind that owns this one (null once it has gone).
    DocumentWindow* FindSource();

    // --- Window operations ---
    void OnMouseDown() override;
    void OnMouseMove() override;
    void OnMouseUp() override;
    void OnKey(int virtualKey) override;
    void OnCommand(DlgMessage* message) override;
    void OnPaint() override;
    void OnSize() override;
    // The window is never smaller than 400 x 274 pixels.
    void OnGetMinMaxInfo(DlgMessage* message) override;
    void OnFocus(int gained) override;
    void GetToolHint(std::string* hint) override;
    // Stores the view in the set and lets go of its keys, then closes.
    void OnClose() override;
    void ReleaseData() override;
    int Redraw(int mode) override;
    int GetUndoMenuId() override;
    int GetRedoMenuId() override;
    UndoStack* GetUndoStack() override { return &editor_.History(); }
    HWND GetMenuWindow() override { return hwnd_; }
    bool UsesGraphicsAssist() override { return false; }
    int UpdateModel(Window* window, int force) override;
    int IsSameDocument(DocumentWindow* other) override;

    // --- What the editor asks of the window ---
    void Redraw() override { Redraw(0); }
    void ViewChanged() override;
    void KeyMarker(const ControlPoint* key) override;
    void Band(int x0, int y0, int x1, int y1, bool red) override;
    void ShowKeyFields(const ControlPoint* key) override;
    void ShowAlphaField(float value) override;
    void ShowMagnitudeField(float percent) override;
    void ShowPeakSmooth(const ControlPoint* key) override;
    void ToolChanged(int mode) override;
    void AxesChanged() override;
    void ChannelChosen() override;
    void SetChanged() override;
    void UndoChanged() override { UpdateUndoMenu(); }
    void NotifySource() override;
    void RedrawSameSet() override { RedrawAll(0); }

    // Lays the window out again and redraws it (the settings changed).
    void Relayout();
    // Grays the items of the Edit menu, and disables the buttons and fields of the tool
    // strip, that would find nothing to work on.
    void UpdateMenuItems();
    // The rulers along the graph (drawn by paint and after every view change).
    void DrawRulers();

    // Second stage of opening: the system window. 0, or 106 when it cannot be made.
    int Create(ChannelSet* set, const std::string& title, ChannelObjectTable table, std::vector<String> names,
               Window* source);

private:
    void Layout();
    void FillObjectLists();
    void FillChannelList();
    void OnListCommand(int id, int code);
    void OnFieldCommand(int id);
    // Drawing.
    void DrawChannelCurve(const Channel& channel, float defaultValue, COLORREF colour);
    void DrawGrid();
    void DrawCrossHairs();
    void Marker(int x, int y, COLORREF colour);
    COLORREF MarkerColour(const Channel& channel, const ControlPoint* key) const;

    ChannelEditor editor_{this};
    std::uint16_t sourceKind_ = 0;
    void* sourceState_ = nullptr;
    bool creating_ = false;
    ControlDescriptor controls_[30] = {};
    int controlCount_ = 0;
};

// Opens a Channel window on `set` (never null) captioned `title`, with the source's object
// table (empty: the set alone, its channels named by `names`) and the source window: 0, 107
// when no memory is left, 106 when the window cannot be made.
int OpenChannelWindow(ChannelSet* set, const std::string& title, ChannelObjectTable table, Window* source);
int OpenChannelWindowDefault(ChannelSet* set, const std::string& title, std::vector<String> names, Window* source);
// The Direction window's Channel command: the scene's objects, starting at the camera.
int OpenDirectionChannelWindow(Window* direction);
// Opens a Channel window from channel type records (the Skeletal, Muscle and Spine
// windows): rows of `types` walked from `context`, the source window and its kind.
int OpenChannelWindowForTypes(ChannelSet* set, const std::string& title, ChannelType* const* types, int count,
                              void* context, Window* source);

// Closes every Channel window whose source is of `kind` (0: all), before the objects they
// show go.
void CloseChannelWindows(std::uint16_t sourceKind);
// Every Channel window lays itself out again and redraws (after the preferences changed).
void RelayoutChannelWindows();
// Tells the channel engine how to reach the Channel windows when a key is set.
void InstallChannelWindowHooks();
