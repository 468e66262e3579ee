// What a Channel window does to the keys of the set it shows, without the window: the
// shown set and the objects it can switch to, the current channel and key, the key
// selection, the view, every edit (add, drag, nudge, scale, remove, delete, copy, paste,
// peak, smooth, alpha, magnitude), the tool modes and their mouse gestures, the keys, and
// the undo records. The window (editors/win32) draws and fills its controls when the host
// interface below asks it to, and hands the editor its mouse, keys and commands.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "editors/channel/channel_objects.h"
#include "editors/channel/channel_view.h"
#include "foundation/windows/undo_stack.h"
#include "model/channel/channel_set.h"
#include "model/spline/selection.h"

// Tool modes of the Channel window (values of the program-wide tool mode word).
enum : int {
    kChannelToolAdd = 1,
    kChannelToolAddLock = 2,
    kChannelToolAlpha = 3,
    kChannelToolGroup = 6,
    kChannelToolMagnitude = 10,
    kChannelToolEdit = 11,
    kChannelToolMove = 14,
    kChannelToolScale = 22,
    kChannelToolZoom = 26,
};

// Kinds of undo records: 0 clears the history.
enum : int {
    kChannelUndoClear = 0,
    kChannelUndoMove = 1,
    kChannelUndoAdd = 3,
    kChannelUndoRemove = 5,
    kChannelUndoBias = 8,
    kChannelUndoScale = 9,
};

// What the editor asks of its window. Every operation may do nothing (the tests' host).
class ChannelEditorHost {
public:
    virtual ~ChannelEditorHost() = default;
    // The graph is drawn again.
    virtual void Redraw() {}
    // The view changed: the graph and the rulers are drawn again.
    virtual void ViewChanged() {}
    // A key's marker is drawn at once in the colour of its state.
    virtual void KeyMarker(const ControlPoint*) {}
    // An XOR band between two corners (client pixels); the same call again erases it. The
    // group band is red, the zoom band the pen's.
    virtual void Band(int, int, int, int, bool /*red*/) {}
    // Fields: the current key's frame and value (blank without a key), the alpha and the
    // magnitude (in percent), and the Peak and Smooth buttons of a key.
    virtual void ShowKeyFields(const ControlPoint*) {}
    virtual void ShowAlphaField(float) {}
    virtual void ShowMagnitudeField(float) {}
    virtual void ShowPeakSmooth(const ControlPoint*) {}
    // The tool mode changed: its button pressed, the cursor and hint changed.
    virtual void ToolChanged(int) {}
    // The axis switches changed.
    virtual void AxesChanged() {}
    // The channel list and its Show and Editable checks follow the current channel.
    virtual void ChannelChosen() {}
    // Another set became the shown one: the lists are filled again.
    virtual void SetChanged() {}
    // The undo history changed: the Undo and Redo items.
    virtual void UndoChanged() {}
    // An edit ended: the source window is told.
    virtual void NotifySource() {}
    // This and every other Channel window of the set redraw.
    virtual void RedrawSameSet() { Redraw(); }
    // Message box 259 and the like go through the user seam; nothing here.
};

// One key as the undo records and the paste buffer keep it.
struct KeyCopy {
    float x = 0, y = 0, z = 0;
    std::uint16_t flags = 0;
    float alphaIn = 0, gammaIn = 0, magnitudeIn = 1, alphaOut = 0, gammaOut = 0, magnitudeOut = 1;
    std::uint32_t number = 0;
};
KeyCopy CopyKey(const ControlPoint* key);
// The copy's six tangent settings into a key.
void SetKeySettings(ControlPoint* key, const KeyCopy& copy);

// The keys of one channel in the paste buffer.
struct PasteEntry {
    String channelName;
    float span = 0;              // frames the pasted keys take, up to the key that followed them
    std::vector<KeyCopy> keys;   // x relative to the first copied frame
};
// The program-wide paste buffer of the Channel windows.
std::vector<PasteEntry>& ChannelPasteBuffer();

// Puts a channel's keys in frame order (a stable sort), should a file or an edit have
// carried one past its neighbour.
void KeepInFrameOrder(Channel& channel);

class ChannelEditor {
public:
    explicit ChannelEditor(ChannelEditorHost* host = nullptr);
    ~ChannelEditor();
    ChannelEditor(const ChannelEditor&) = delete;
    ChannelEditor& operator=(const ChannelEditor&) = delete;

    // --- The shown set and the objects of the source ---
    // Shows `set`. With a table the row and object that carry the set become current;
    // without one, `names` names the set's channels.
    void Open(ChannelSet* set, ChannelObjectTable table, std::vector<String> names = {});
    ChannelSet* Set() const { return set_; }
    bool HasObjectLists() const { return !table_.empty(); }
    const ChannelObjectTable& Table() const { return table_; }
    int Row() const { return row_; }
    int ObjectIndex() const { return objectIndex_; }
    // The objects of the current row that carry a set.
    std::vector<ChannelObject> Objects() const;
    // The names of the shown set's channels (the current row's, or the plain list).
    const std::vector<String>& ChannelNames() const;
    // Chooses an object kind: its first object becomes the shown one. False, and nothing
    // changes, when the kind has no object with a set.
    bool SelectObjectKind(int row);
    // Chooses the object at `index` of the current row: its set is shown with its own view
    // (or zoomed to fit), taking over the window placement of the old set; the selection is
    // emptied and the history cleared. False when there is no such object.
    bool ChangeObject(int index);

    // --- The current channel ---
    // Makes channel `index` current: shown and editable.
    void SelectChannel(int index);
    int CurrentIndex() const;
    Channel* CurrentChannel() const;
    // The Show check of the current list entry: on chooses the channel; off hides it and
    // leaves no current channel. Its keys are deselected first.
    void SetChannelShown(int index, bool shown);
    // The Editable check: on makes the channel current and editable; off leaves no current channel.
    void SetChannelEditable(int index, bool editable);
    // Hide Others: every channel but the current one is neither shown nor editable.
    void HideOthers();

    // --- Keys and the selection ---
    ControlPoint* CurrentKey() const { return currentKey_; }
    SelectionNode* Selection() const { return selection_; }
    bool HasSelection() const { return selection_ != nullptr; }
    int SelectionCount() const;
    // The channel holding a key (null when none of the set does).
    Channel* ChannelOf(const ControlPoint* key) const;
    int ChannelIndexOf(const ControlPoint* key) const;
    void SelectKey(ControlPoint* key);
    void DeselectKey(ControlPoint* key);
    // Flips a key in or out of the selection.
    void ComplementKey(ControlPoint* key);
    // Flips every key of the key's channel.
    void ComplementChannelKeys(ControlPoint* key);
    // Ends the highlight, then deselects every key of the key's channel.
    void DeselectChannelKeys(ControlPoint* key);
    // The current key stops being highlighted; it leaves the selection unless it was
    // selected before it was picked.
    void EndHighlight();
    void ComplementPoint();     // 1720
    void ComplementSpline();    // 1722
    void GroupConnected();      // 1724
    void ComplementAll();       // 1726
    void DeselectAll();         // 1728
    void SelectAll();           // 1730
    // Keys of editable channels whose drawn pixel lies inside the band (borders included)
    // are selected, or deselected with `remove`.
    void SelectKeysInRect(int x0, int y0, int x1, int y1, bool remove);

    // --- Edits (each one ends with the window redrawn) ---
    // Moves the selected keys by (dx, dy), keeping them on whole frames in their order;
    // then the first key of every channel goes back to frame 1.
    void MoveSelectedKeys(float dx, float dy);
    // Scales the frames of the selected keys about `pivot` (x) and their values about 0,
    // keeping them 0.01 frames apart in their order.
    void ScaleSelectedKeys(float frameFactor, float valueFactor, float pivot);
    // The arrow keys: one frame (Left, Right) or one pixel of value (Up, Down), with undo.
    void NudgeSelectedKeys(int dx, int dy);
    // The frame and value fields: the selected keys move so that the current key stands at
    // (frame, value); in Scale mode a field's number is a percentage that scales the
    // frames (frameField) or values of the selection instead.
    void TypedKeyPosition(float frame, float value);
    void TypedScale(bool frameField, float percent);
    // The Alpha tool's setting (the gamma of the active side, and of both sides of a smooth
    // key), clamped to -180..180; Magnitude at or above 0.
    void SetAlpha(float degrees);
    void SetMagnitude(float magnitude);
    // The Alpha and Magnitude fields (the magnitude typed in percent), with undo.
    void TypedAlpha(float degrees);
    void TypedMagnitude(float percent);
    void ResetAlpha();      // the alpha settings proper to 0
    void ResetMagnitude();  // magnitudes to 1
    void ResetBias();       // key F: every setting to its default, smooth
    void Peak();
    void Smooth();
    void Copy();
    // Delete, Paste and Cut answer false (nothing changed) when the selection has a gap
    // that holds keys (message 584).
    bool Delete();
    bool Paste();
    bool Cut();
    void Remove();

    // --- Undo ---
    // Records the state before an edit of a kind (0 clears the history). 0 when undo is off.
    int NewChannelUndo(int kind);
    UndoStack& History() { return undo_; }
    // Undo and Redo as the window's menu runs them; false when there was nothing.
    bool UndoLast();
    bool RedoLast();

    // --- The view ---
    ChannelView& View() { return view_; }
    const ChannelView& View() const { return view_; }
    void SetGraphArea(const GraphArea& area) { view_.area = area; }
    // Zoom to fit over the shown channels (nothing with fewer than two keys).
    void ZoomToFitView();
    void StoreViewInSet() { StoreView(set_, view_); }
    // The frame offset and value under a client pixel.
    float PointerX(int column) const { return view_.XAt(column); }
    float PointerValue(int row) const { return view_.ValueAt(row); }

    // --- Modes, mouse, keys and commands ---
    // Enters a tool mode (the program-wide word) and tells the window.
    void EnterMode(int mode);
    // The mouse in client pixels with the input state word (foundation/windows/input_state.h).
    void MouseDown(int x, int y, std::uint32_t input);
    void MouseMove(int x, int y, std::uint32_t input);
    void MouseUp(int x, int y, std::uint32_t input);
    bool Dragging() const { return gesture_ != Gesture::None; }
    // What the window does with a key the editor did not take.
    enum class KeyResult { Handled, ToSource, RedrawThis, RedrawViews, NotMine };
    KeyResult Key(int virtualKey, bool ctrl, bool shift);
    // Menu and tool-strip commands that need no control read; `alternative` is the right
    // button or Shift. False for ids the editor does not know.
    bool Command(int id, bool alternative);

private:
    enum class Gesture { None, KeyDrag, Alpha, Magnitude, Pan, Zoom, AreaZoom, Group, Scale };
    friend class ChannelUndoCommand;

    Channel* ChannelAt(int index) const;
    void PutInFrameOrder();
    // Unlinks a key from its channel and frees it (out of the selection first).
    void DropKey(Channel* channel, ControlPoint* key);
    // A new key at exactly x in a channel (or the key already there, given the value), its
    // smooth flag and settings copied from `model` (default: the key it follows, or the old
    // first key when it goes in front); null when memory runs out.
    ControlPoint* InsertKeyAt(Channel* channel, float x, float y, const ControlPoint* model = nullptr);
    // Every channel whose first key lies after frame 1 gets a key at frame 1 with that
    // key's value (selected when asked); answers the channels and keys it made.
    std::vector<std::pair<int, ControlPoint*>> EnsureFirstKeys(bool select);
    void PutFirstKeysAtStart();
    void UpdateAroundSelection();
    void RemoveSelectedKeys();
    void Edited();  // redraw and tell the source
    void ClearHistory();
    void ShowCurrentKey();
    // Key of an editable channel nearest a pixel within the pick distance, or null.
    ControlPoint* PickKey(int x, int y) const;
    void SetSideFrom(const ControlPoint* key, float pointerX);
    void BeginKeyDrag(int x, int y);
    void AddKeyAt(int x, int y);
    void BackToEdit();
    bool DeleteSelection(bool clearHistory);
    void PasteInto(Channel* channel, const PasteEntry& entry, float at);
    void SetBias(float value, bool magnitude);
    void TypedBias(float value, bool magnitude);
    void SetSmoothness(bool smooth);
    void ResetSide(bool magnitude);
    ControlPoint* BiasKey() const;
    // The selection's frame range and the first key after it over the whole set (or
    // last + 1 when none follows).
    void SelectedRange(float* first, float* last, float* gapEnd) const;

    ChannelEditorHost nullHost_;
    ChannelEditorHost* host_;
    ChannelSet* set_ = nullptr;
    ChannelObjectTable table_;
    std::vector<String> names_;
    int row_ = 0, objectIndex_ = 0;
    ControlPoint* currentKey_ = nullptr;
    bool highlightAdded_ = false;  // the highlight put the current key in the selection
    SelectionNode* selection_ = nullptr;
    ChannelView view_;
    UndoStack undo_;

    Gesture gesture_ = Gesture::None;
    bool moved_ = false;
    bool adding_ = false;    // the key drag follows an Add click that made a key
    bool recorded_ = false;
    float lastX_ = 0, lastValue_ = 0;         // key drag: the pointer in frame and value units
    int startColumn_ = 0, startRow_ = 0;      // pixel at the start of a gesture
    float startScale_ = 0, startAspect_ = 0;  // zoom
    float startPanFrames_ = 0, startPanValues_ = 0;
    float startSetting_ = 0;                  // alpha and magnitude
    int bandX_ = 0, bandY_ = 0;               // far corner of a band
    float scaleStartX_ = 0, scaleStartY_ = 0, pivot_ = 0, appliedF_ = 1, appliedG_ = 1;
};
