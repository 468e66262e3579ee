// ActionModelWindow: the base of the Muscle and Spine windows, the views in which one
// segment of a figure is edited inside an action at the action's frame. It keeps what the
// two kinds share: the segment with its edit state (shared by every window on it), the
// action's ActionEditState (shared with the Skeletal windows of the action: the frame and the
// render range), a small block shared by the Muscle and Spine windows of the same action and
// segment, the posed copy of the model brought up to the frame (muscle keys, and the spine
// while the window shows it), and the switch of one MDI child between the Skeletal, Muscle
// and Spine kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "editors/muscle_view_state.h"
#include "foundation/frame/frame_bars.h"
#include "model/spline/spline_draw.h"
#include "modelling/win32/spline_edit_window.h"
#include "skeletal/action_edit_state.h"

class Figure;
class WriteScope;
struct Action;
struct SegmentMotion;

// What the Muscle and Spine windows of one action and segment share; freed with the last.
struct ActionModelShared {
    Action* action = nullptr;
    Segment* segment = nullptr;
    std::uint32_t word = 0;  // the Spine window's own use
    int users = 0;
};

// A key of a kind's window and the command it posts; `plain` keys post only without Ctrl.
struct ActionModelKey {
    int key, command;
    bool plain;
};

// The panels of a kind: its TopBar, Tools and Info control tables, the panels' sizes in
// pixels and the menu commands that show and hide them.
struct ActionModelPanels {
    ControlDescriptor* (*topBar)();
    ControlDescriptor* (*tools)();
    ControlDescriptor* (*info)();
    int toolsWidth, toolsHeight, infoWidth, infoHeight;
    int toolsCommand, infoCommand;
    // The TopBar's view list, Zoom, Move and Turn buttons and frame box, and the menu's Close,
    // Save Action and Save Action As commands.
    int viewList, zoomButton, moveButton, turnButton, frameBox;
    int closeCommand, saveActionCommand, saveActionAsCommand;
    // The Info panel's list of the figure's segments.
    int segmentList;
    // The TopBar's Preview and Render buttons and render range boxes; the menu's Revert and
    // Clear Action.
    int previewButton, renderButton, renderStart, renderEnd;
    int revertCommand, clearActionCommand;
    // The TopBar's previous and next key and frame buttons, and this kind's own button
    // among the kind buttons.
    int prevKeyButton, prevFrameButton, nextFrameButton, nextKeyButton, kindButton;
    // The Info panel's axis switches (move, scale, rotate; X, Y, Z each), chosen by the
    // digits 1-9 too, and the action's length.
    int axisSwitches[9];
    int lengthField;
    // The menu's Undo.
    int undoCommand;
    // The tool modes with a hint (string 400 + mode) in the status bar.
    const int* hintedModes;
    int hintedModeCount;
    // The kind's keys beside the ones every kind answers alike.
    const ActionModelKey* keys;
    int keyCount;
};

// The TopBar of a kind (the file buttons, the view tools and list, Preview, Render and Play
// Movie, the kind buttons with its own pressed, the render range and the frame controls),
// linked in `list`; the same places in every kind so that switching kinds keeps them.
constexpr int kActionModelTopBarSize = 21;
ControlDescriptor* LinkActionModelTopBar(ControlDescriptor (&list)[kActionModelTopBarSize],
                                         const ActionModelPanels& p);
// A group of a kind's Info panel: a box titled `title` around three rows (X, Y, Z), each a
// button (a tool when `tools`, else a switch) from firstButton beside a box from firstField.
struct ActionModelInfoGroup {
    int title, firstButton, firstField;
    bool tools;
};
// Writes the groups into `list` from `y` down, one each `pitch` pixels, then the action's
// length below them (the label "Frames" and the read-only box lengthField); answers how
// many descriptors it wrote.
std::size_t AddActionModelInfoGroups(ControlDescriptor* list, const ActionModelInfoGroup* groups, int count,
                                     int y, int pitch, int lengthField);
// The TopBar of the kind whose panels `panels` answers, linked on first use.
template <const ActionModelPanels& (*panels)()>
ControlDescriptor* ActionModelTopBar() {
    static ControlDescriptor list[kActionModelTopBarSize];
    static ControlDescriptor* const head = LinkActionModelTopBar(list, panels());
    return head;
}

// Window flags.
enum : std::uint16_t {
    kActionModelMuscle = 0x01,     // a Muscle window
    kActionModelShowsSpine = 0x02  // the spine bends the shown model
};

class ActionModelWindow : public SplineEditWindow {
public:
    ActionModelWindow();
    ~ActionModelWindow() override;

    // --- Creation (each kind calls these from its own creation) ---
    // The kind's number, menu, flags and keys (its accelerator table, loaded once a kind).
    void SetUpKind(int kind, const char* menuName, std::uint16_t flags, HACCEL keys);
    // The action's figure (the one the window is opened from: a Skeletal window's, the
    // scene's; `segment` is one of its tree's, an attached figure's too), the segment (its
    // model loaded when missing), its edit state, the action's shared state (another action
    // window's, or made at `frame`) and the shared block. 0 when the model cannot be read or
    // memory runs out (whatever was taken is let go).
    int BindSegment(Figure* figure, Segment* segment, Action* action, float frame);
    // The MDI child (class "MdiActionClass"); 0 when it cannot be made (the registry has
    // then deleted this object).
    int CreateChild(int x, int y, int width, int height, int show);
    // Takes the MDI child of another action window (`from`: a Skeletal, Muscle or Spine
    // window; bound already with BindSegment): its panels go, this object takes its place
    // and view point, `from` is released and deleted, the view is fitted and drawn. False
    // when the child could not be taken (then `from` is untouched).
    bool TakeChildOf(DocumentWindow* from);

    // --- What each kind gives ---
    // The caption's first word (string id): "MUSCLE", "SPINE".
    virtual int CaptionId() const = 0;
    virtual const ActionModelPanels& Panels() const = 0;
    // Writes the caption ("<KIND>: [<view>] <segment> <action>").
    virtual void UpdateCaption();

    // --- The segment, its figure and the action ---
    // The action's figure, whose saves write the whole action: on an attached figure's
    // segment, the figure holding it, never the attached copy (whose keys are the action's).
    Figure* GetFigure() const { return figure_; }
    ActionEditState* ActionState() const { return state_; }
    Action* GetActionRecord() const { return state_ ? state_->action : nullptr; }
    SegmentMotion* Motion() const;
    ActionModelShared* SharedBlock() const { return shared_; }
    std::uint16_t ModelFlags() const { return modelFlags_; }
    void SetModelFlags(std::uint16_t flags) { modelFlags_ = flags; }
    float Frame() const { return state_ ? state_->frame : 1.0f; }
    // "<segment base name> <action base name>", the end of every caption of the kinds.
    std::string SegmentAndActionNames() const;

    // --- Window operations the kinds share ---
    // A drag goes on with the view tools, Preview's band, or the kind's tool (ToolMove);
    // it ends there too (ToolUp), and a view tool's end shows the selection again.
    void OnMouseMove() override;
    void OnMouseUp() override;
    // The frame and key steps (+, -; Shift for keys), the axis switches (1-9 without Ctrl),
    // Escape leaving help mode, the kind's keys, then the keypad's views.
    void OnKey(int virtualKey) override;
    // The hint of the kind's hinted tool modes, else a blank.
    void GetToolHint(std::string* hint) override;
    // Keys changed: see SetActionModified; the length is shown in the kind's field.
    void SetModified(int flag) override { SetActionModified(flag, Panels().lengthField); }
    // The segment list, the axis switches, the kind's own controls (FillKindInfo), the
    // action's length, then the selection.
    void FillInfoPanel() override;
    void ReleaseData() override;
    // The posed copy is rebuilt from the model when forced, when the frame or the action
    // changed since it was posed, or after MarkDirty: muscle keys at the frame, then the spine
    // while the window shows it; then the view rotation is computed again. 1 when rebuilt.
    int UpdateModel(Window* window, int force) override;
    void* GetAnimationState() override { return state_; }
    // Another Muscle or Spine window on the same action state and segment.
    int IsSameDocument(DocumentWindow* other) override;
    int OwnsChannelWindow(Window* channelWindow) override;
    // Never below frame 1; the segment is posed again.
    void SetCurrentFrame(float frame) override;
    float GetCurrentFrame() override { return Frame(); }
    // The segment's posed copy is out of date (keys changed elsewhere).
    void MarkDirty() override;
    void* GetAction() override { return GetActionRecord(); }
    float GetRenderStartFrame() override { return state_ ? state_->renderStart : 1.0f; }
    float GetRenderEndFrame() override { return state_ ? state_->renderEnd : 1.0f; }
    void OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) override;
    // A shaded or rendered view draws the posed copy, not the rest model.
    void PrepareEditCopy() override { UpdateModel(this, 1); }
    // A render run's frame: the model posed in the window's action at the frame, the view
    // turned as the window shows it.
    void ComputeRenderView() override { UpdateModel(this, 0); }

    // Every window of the action shows it again: this one and its kind's windows on the
    // segment, the Skeletal windows of the action, every Muscle or Spine window of it.
    void RedrawActionWindows();
    // Goes to a frame (at least 1) in every window of the action.
    void GoToFrame(float frame);

    // Turns this window, in its MDI child, into a window of another kind on the same figure,
    // action and segment: Skeletal (6), Muscle (7) or Spine (8). This object is gone when it
    // answers true; false (message shown) when the new window could not be made.
    bool SwitchKind(int kind);

    // --- Commands the kinds share, each on its own control ids ---
    // File > Save Action and Save Action As... (the save dialog); the captions follow a new
    // name. The named groups of the segment made in the window are saved with the action.
    void SaveActionCommand(bool as);
    // The segment's group file written when its groups changed; message 71 when it cannot be.
    void SaveSegmentGroups();
    // Edit > Save Muscle (kind 0) and Spine > Save (kind 1): once the action has a file, the
    // segment's muscle or spine file that file names is written alone (message failId when it
    // cannot be; the old file stays); the action's file and the other segments' files are left
    // as they are. An action never saved, a segment without such keys, or one of an attached
    // figure (its file is its copy's, named by the copy's keys file), saves the action whole.
    void SaveMotionFileCommand(int kind, int failId);
    // A muscle or spine frame goes beside the segment: the action's folder and the folder of
    // the figure whose file holds the segment (an attached figure's own) are written without
    // asking.
    void AllowFrameFolders(WriteScope* scope) const;
    // What OpenActionModelWindow answered for another window of the kind, told the user
    // when it failed: 107 "Low Memory" (message 3), else "Can't Open Segment Window".
    static void ReportOpenFailure(int result);
    // Revert Action: the action read again from its files once the user agreed; the
    // selection and the undo go. Clear Action: the action begun afresh at frame 1.
    void RevertActionCommand();
    void ClearActionCommand();
    // The TopBar's Preview button: (R) the quick render's settings, (Ctrl) quick lock on and
    // off, else the Preview tool. Render: (R) the render settings, else the render range
    // rendered (when the segment's model is loaded) and a rendered movie played.
    void PreviewButtonCommand();
    void RenderButtonCommand();
    // Keys changed (1): the segment and the action count as unsaved, the action's length is
    // measured again (a render end that followed it follows it) and shown in the Info
    // panel's field lengthFieldId. 0 only clears the segment's mark.
    void SetActionModified(int flag, int lengthFieldId);
    // An axis switch pressed: its axis turns on or off for every window's drags and
    // boxes. True when id is one of the kind's switches.
    bool AxisSwitchCommand(int id);
    // The TopBar's kind buttons (10001-10003): another kind's turns this window into it once
    // the button's message is done (this object is gone then); this kind's own refills the
    // TopBar. True when id is one of them.
    bool KindButtonCommand(int id, int code);
    // The keypad's digits choose the view (0 Bottom, 2 Front, 4 Left, 5 Top, 6 Right,
    // 7 Bird's Eye, 8 Back). True when the key is one of them.
    bool KeypadView(int key);
    // The view chosen in the TopBar's view list comboId.
    void ViewListCommand(int comboId);
    // The figure's segments in the Info panel's list, this one chosen; the list's choice
    // turns the window into one of its kind on that segment.
    void FillSegmentList(HWND panel, int listId);
    void SegmentListCommand(HWND panel, int listId);
    // The tool's button pressed in whichever panel shows it, its cursor and its mode.
    void ChooseTool(int buttonId, int mode, const char* cursor);
    void SelectEditTool() { ChooseTool(EditToolButton(), kToolEdit, "WakeUp"); }
    // Help mode, the render range and frame boxes, the kind's typed boxes, the view and
    // segment lists, the kind buttons, the commands every kind answers alike, then the
    // kind's own (a draw button's right click counts as the right button).
    void OnCommand(DlgMessage* message) override;
    // The commands every kind answers alike: the axis switches, the TopBar's file and view
    // tool buttons and frame steps, the choreography commands, the panels, Twin and Quad View,
    // Close, Save Action and Save Action As, and the Windows and Help menus' own items.
    // True when id was one of them.
    bool SharedCommand(int id);
    // View..., Template List..., Channel..., Arrange Icons, Tile, Tile Vertically, Close
    // All, Help Mode and the tutorial; true when id was one of them. (Global..., Snap
    // Shot..., Cascade, Contents, Using Help, About and Exit are the frame's.)
    bool WindowsMenuCommand(int id);

    // The view list's choice: the view, named in the caption.
    void SetView(int view) override {
        EditWindow::SetView(view);
        UpdateCaption();
    }
    // Shows a view point (0-6) with its own pan and zoom, and names it in the caption.
    void ShowView(int view) {
        SetViewPoint(view);
        UpdateCaption();
    }

    // --- Window state in choreography files, more windows on view points ---
    // The figure, segment and action by their indexes in the scene, the frame and the view.
    MuscleViewState ViewState() const;
    // The kind line and the state's lines; none for a segment of no figure of the scene.
    void WriteWindowState(std::FILE* file) override;
    // A snapshot's record: the view, the frame, and the figure, segment and action by their
    // places in the scene and their file names.
    void SaveWindowState(SnapshotRecord* record) override;
    // Twin and Quad View: this window and more of its kind on the views, tiled and fitted;
    // message failureMessage when one of them could not be opened.
    void ArrangeViews(const int* views, int count, int failureMessage);

    // --- The panels of the kind ---
    // The TopBar, then the Tools and Info panels that were open (another kind's go).
    void CreatePanels() override;
    void RefreshPanels() override;
    // The view list, the view tools, the kind buttons (this kind's pressed) and the frame.
    void FillTopBar() override;
    // The open panels are remembered as open and closed with the TopBar.
    void DestroyPanels() override;
    // The menu's show/hide command of the Tools or Info panel.
    void TogglePanel(int command);
    // The frame's panel or TopBar when it shows this kind's controls, else null.
    HWND OwnPanel(FramePanel panel) const;
    HWND OwnTopBar() const;
    // Presses (on) or releases a button of a panel.
    static void SetButton(HWND panel, int id, bool on);

protected:
    void BackToEditMode() override { SelectEditTool(); }
    // Ctrl held; the right button or Shift held (the second form of a tool or command).
    static bool CtrlHeld();
    static bool RightForm();
    // The start of every kind's mouse press: false when the ruler took it or no segment is
    // shown; else the posed copy is brought up to date and the drag begins (the mouse
    // captured).
    bool MouseDownStarts();
    // The press drags no further (till the next press).
    static void StopMouseDrag();
    // The point of the posed copy nearest the mouse in the view (the copy is what the view
    // shows, so it is what a click picks) and its model partner; nulls when none is near.
    NearestPoint PosedPointAtMouse() const;
    // The kind's tool drags, past the view tools.
    virtual void ToolMove() {}
    virtual void ToolUp() {}
    // The kind's own Info panel controls.
    virtual void FillKindInfo(HWND /*panel*/) {}
    // The kind has an edit to undo.
    virtual bool CanUndo() const { return false; }
    // The kind's typed boxes: true when id is one of them (its typed value taken when the
    // box reports a change).
    virtual bool TypedBoxCommand(int id, DlgMessage* message) = 0;
    // The kind's own commands, buttons and menu items.
    virtual void RunCommand(int id) = 0;
    // The items of the menu that can do nothing now grayed (Undo, Revert Action, Arrange
    // Icons), the Material panel's item named for its state; while this window is active.
    void UpdateMenuItems();
    // The kind's undo is let go (the keys it would put back are gone).
    virtual void ForgetUndo() {}

    // The point pairs of a selection move; the posed copy must not be rebuilt under them.
    bool posing_ = false;

private:
    Figure* figure_ = nullptr;
    ActionEditState* state_ = nullptr;
    ActionModelShared* shared_ = nullptr;
    std::uint16_t modelFlags_ = 0;
};

// Opens `window` (a new object of a kind, null when memory ran out) on the segment of the
// figure (BindSegment) inside the action, at the frame of the action's other windows (else
// 1), fitted to the model: 0; 107 no memory (the object is deleted); 106 the window could not
// be made.
int OpenActionModelWindow(ActionModelWindow* window, Figure* figure, Segment* segment, Action* action);

// A window of a kind (7 Muscle, 8 Spine) on the segment of the figure and action from a saved
// state, or one more on a view point at the frame of the action's windows (Twin and Quad
// View); null when it could not be made.
ActionModelWindow* RestoreActionModelWindow(int kind, const MuscleViewState& state, Figure* figure,
                                            Segment* segment, Action* action);
ActionModelWindow* OpenActionModelViewWindow(int kind, Figure* figure, Segment* segment, Action* action,
                                             int view);
// The scene's Muscle and Spine window states are opened again with the scene (once).
void InstallActionModelWindowStates();
// A window of a snapshot's record (kind 7 or 8) on the figure, segment and action at the
// record's places; null when any of them is gone or has another file name now.
ViewWindow* RestoreActionModelSnapshot(const SnapshotRecord& record);
// A new unbound window object of the kind W, or null when memory ran out.
template <typename W>
ActionModelWindow* NewActionModelWindow() {
    return new (std::nothrow) W;
}
// A new unbound window object of a registered kind, or null.
ActionModelWindow* MakeActionModelWindow(int kind);

// Makes an unbound window object of a kind (7 Muscle, 8 Spine); each kind registers its own
// at start-up (the actions' muscle and spine files and the kinds' states in scenes come
// with the first). Registering a kind also gives the Skeletal window's button of that kind its
// work, so a kind not registered keeps its buttons grayed.
using ActionModelFactory = ActionModelWindow* (*)();
void RegisterActionModelKind(int kind, ActionModelFactory make);
bool ActionModelKindRegistered(int kind);

// Turns an action window (Skeletal, Muscle or Spine) on `figure` (the action's) into a
// window of `kind` on `segment` of it in the same MDI child, keeping the action state and the
// figure. True when it turned (`from` is then gone); false with message 106 when it could not.
bool TurnActionWindow(DocumentWindow* from, int kind, Figure* figure, Segment* segment);

// The Muscle or Spine windows of an action (null: every one), in creation order.
template <typename Fn>
void ForEachActionModelWindow(const Action* action, Fn fn);
bool IsActionModelKind(int kind);

#include "foundation/windows/window_registry.h"

template <typename Fn>
void ForEachActionModelWindow(const Action* action, Fn fn) {
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        if (!n->window || !IsActionModelKind(n->window->Kind())) continue;
        auto* w = static_cast<ActionModelWindow*>(n->window);
        if (!action || w->GetActionRecord() == action) fn(w);
    }
}
