/*
 * Puts a native window around a channel editor: it builds and places the controls, turns messages
 * into editor calls, and shows the editor's state in the lists, fields, buttons and menu. Creation
 * gives the editor its set first, then makes the native window, then fills the controls. Layout
 * hands the editor its graph area and records the window's placement in the set. The window that
 * opened this one is remembered by kind and looked up again at each use, so it may close first.
 * The functions at the end open, close and lay out these windows and install the hooks that reach
 * them from a channel set.
 */
#include "editors/channel/win32/channel_window.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "choreography/choreography.h"
#include "choreography/scene_channels.h"
#include "editors/channel/channel_prefs.h"
#include "editors/channel/win32/channel_prefs_dialog.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/control_fit.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "model/channel/channel_notify.h"
#include "resources/channel_ids.h"
#include "resources/resource_ids.h"

namespace {

// The tool-strip buttons that stand for tool modes.
struct ModeButton {
    // The button is down in either mode. Where a tool has a single mode both fields hold it; Add
    // also stays down in the add-lock mode.
    int id;
    int mode, otherMode;
};
const ModeButton kModeButtons[] = {
    {IDC_CHANNEL_EDIT, kChannelToolEdit, kChannelToolEdit},  {IDC_CHANNEL_ADD, kChannelToolAdd, kChannelToolAddLock},
    {IDC_CHANNEL_GROUP, kChannelToolGroup, kChannelToolGroup}, {IDC_CHANNEL_SCALE, kChannelToolScale, kChannelToolScale},
    {IDC_CHANNEL_ZOOM, kChannelToolZoom, kChannelToolZoom},   {IDC_CHANNEL_MOVE, kChannelToolMove, kChannelToolMove},
    {IDC_CHANNEL_ALPHA, kChannelToolAlpha, kChannelToolAlpha},
    {IDC_CHANNEL_MAGNITUDE, kChannelToolMagnitude, kChannelToolMagnitude},
};
// The order is the order along the bottom of the window. Layout walks this array with a fixed
// count of 8, so that count must change along with the entries.
const int kToolBarButtons[] = {IDC_CHANNEL_EDIT,  IDC_CHANNEL_ADD,   IDC_CHANNEL_PEAK, IDC_CHANNEL_SMOOTH,
                               IDC_CHANNEL_GROUP, IDC_CHANNEL_SCALE, IDC_CHANNEL_ZOOM, IDC_CHANNEL_MOVE};

// Modes without a cursor of their own, Edit among them, fall through to "WakeUp".
const char* CursorOf(int mode) {
    switch (mode) {
        case kChannelToolAdd:
        case kChannelToolAddLock: return "Add";
        case kChannelToolAlpha:
        case kChannelToolMagnitude: return "Bias";
        case kChannelToolGroup: return "Group";
        case kChannelToolMove: return "Move";
        case kChannelToolScale: return "Scale";
        case kChannelToolZoom: return "Zoom";
        default: return "WakeUp";
    }
}

// The format must take exactly one double, and a text longer than 63 characters is cut.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A range test on the numbers in channel_ids.h: an id placed between these two counts as a draw
// button, and its notify code 1 as a right click.
bool IsDrawButton(int id) { return id >= IDC_CHANNEL_FRAME_AXIS && id <= IDC_CHANNEL_MOVE; }

}  // namespace

ChannelWindow::ChannelWindow() {
    SetKind(kKindChannel);
    SetMenuName("MenuChannel");
}

ChannelWindow::~ChannelWindow() = default;

// Looks for a document window of the remembered kind that says it owns this Channel window. The
// result is null when the window was opened without a source or the source has gone, so callers
// test it each time.
DocumentWindow* ChannelWindow::FindSource() {
    if (!sourceKind_) return nullptr;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        if (!n->window || n->window->Kind() != sourceKind_) continue;
        auto* d = dynamic_cast<DocumentWindow*>(n->window);
        if (d && d->OwnsChannelWindow(this)) return d;
    }
    return nullptr;
}

// --- Creation and layout ------------------------------------------------------------------------

int ChannelWindow::Create(ChannelSet* set, const std::string& title, ChannelObjectTable table,
                          std::vector<String> names, Window* source) {
    // Comes first because Layout and the list filling read the set, the object table and the names
    // from the editor. Table and names are moved and must not be used below.
    editor_.Open(set, std::move(table), std::move(names));
    if (source) {
        sourceKind_ = source->Kind();
        if (auto* d = dynamic_cast<DocumentWindow*>(source)) sourceState_ = d->GetAnimationState();
    }
    // The tool strip; Layout places every control.
    auto add = [this](const char* cls, int id, std::uint16_t flags, std::uint32_t style, bool caption) {
        // Takes the next slot of controls_. The calls below use 25 slots, 17 written out and 8
        // from the tool bar loop, so the array must hold at least that many.
        ControlDescriptor& d = controls_[controlCount_++];
        d = ControlDescriptor{nullptr, cls, static_cast<std::uint16_t>(id), 0, flags, 0, -40, 10, 10,
                              static_cast<std::uint16_t>(caption ? id + IDS_CHANNEL_CAPTION_OFFSET : kNoCaption),
                              style};
    };
    const char* button = GetDrawButtonClassName();
    add("STATIC", IDC_CHANNEL_KINDS_LABEL, 0, SS_LEFT, true);
    add("COMBOBOX", IDC_CHANNEL_KINDS, 0, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, false);
    add("STATIC", IDC_CHANNEL_OBJECTS_LABEL, 0, SS_LEFT, true);
    add("COMBOBOX", IDC_CHANNEL_OBJECTS, 0, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, false);
    add("LISTBOX", IDC_CHANNEL_LIST, 0, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT, false);
    add("BUTTON", IDC_CHANNEL_SHOW, 0, BS_AUTOCHECKBOX, true);
    add("BUTTON", IDC_CHANNEL_EDITABLE, 0, BS_AUTOCHECKBOX, true);
    add(button, IDC_CHANNEL_FRAME_AXIS, 0, kStyleToggle, true);
    add(button, IDC_CHANNEL_VALUE_AXIS, 0, kStyleToggle, true);
    add("STATIC", IDC_CHANNEL_FRAME_LABEL, 0, SS_LEFT, true);
    add("EDIT", IDC_CHANNEL_FRAME, 0, WS_TABSTOP, false);
    add("STATIC", IDC_CHANNEL_VALUE_LABEL, 0, SS_LEFT, true);
    add("EDIT", IDC_CHANNEL_VALUE, 0, WS_TABSTOP, false);
    add(button, IDC_CHANNEL_ALPHA, kToolButton, kStyleToggle, true);
    add("EDIT", IDC_CHANNEL_ALPHA_FIELD, 0, WS_TABSTOP, false);
    add(button, IDC_CHANNEL_MAGNITUDE, kToolButton, kStyleToggle, true);
    add("EDIT", IDC_CHANNEL_MAGNITUDE_FIELD, 0, WS_TABSTOP, false);
    for (int id : kToolBarButtons) {
        // Peak and Smooth act on the selected keys and are not tool modes, so they get the check
        // style and no kToolButton flag.
        const bool momentary = id == IDC_CHANNEL_PEAK || id == IDC_CHANNEL_SMOOTH;
        add(button, id, momentary ? 0 : kToolButton, momentary ? kStyleCheck : kStyleToggle, true);
    }
    LinkControls(controls_);
    // The chain has to end at the last slot filled, whatever LinkControls made of the slots after
    // it.
    controls_[controlCount_ - 1].next = nullptr;

    // A set never shown opens 400 pixels wide, centred; else where it was.
    int x, y, width, height;
    ChannelView stored;
    // A stored size below the minimum is treated like no stored placement at all.
    if (!ReadStoredView(set, &stored) || set->view[2] < kChannelMinWidth || set->view[3] < kChannelMinHeight) {
        width = kChannelMinWidth;
        height = kChannelMinHeight + GetCaptionHeight();
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    } else {
        width = set->view[2];
        height = set->view[3];
        // A placement from another screen is brought back onto this one.
        x = std::max(0, std::min<int>(set->view[0], GetSystemMetrics(SM_CXSCREEN) - 100));
        // On a screen 1080 pixels high a stored top of 1500 becomes 980 and one of -20 becomes 0,
        // so the title bar stays within reach.
        y = std::max(0, std::min<int>(set->view[1], GetSystemMetrics(SM_CYSCREEN) - 100));
    }
    // Asked before the Layout call below writes the new placement into set->view. It ignores the
    // size test above: a set with a stored view but too small a window is centred, yet its curves
    // are not zoomed to fit.
    const bool fit = !ReadStoredView(set, &stored);
    // Keeps a Layout that runs during creation from storing a half-made placement in the set.
    creating_ = true;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    const HWND hwnd = CreateWindowObject(this, kKindChannel, controls_, [&] {
        return CreateWindowExA(0, GetWndClassName(), title.c_str(), style, x, y, width, height, GetFrameWindow(),
                               LoadMenuA(GetInstance(), "MenuChannel"), GetInstance(), nullptr);
    });
    // Return at once: no member, creating_ included, may be touched any more.
    if (!hwnd) return 106;  // the registry has deleted this object
    creating_ = false;
    if (GetDialogFont()) SelectObject(dc_, GetDialogFont());
    // Layout gives the editor its graph area, which ZoomToFitView needs, and SetChanged fills the
    // lists. The window is shown last, when its controls are already filled and placed.
    Layout();
    SetChanged();
    AxesChanged();
    ShowKeyFields(nullptr);
    UpdateUndoMenu();
    editor_.EnterMode(kChannelToolEdit);
    if (fit) editor_.ZoomToFitView();
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return 0;
}

// Works out the graph area, stores the window's placement in the set, then moves every control. It
// can run at any time, since it returns when there is no native window and passes over controls
// that do not exist.
void ChannelWindow::Layout() {
    if (!hwnd_) return;
    RECT c;
    GetClientRect(hwnd_, &c);
    const bool tools = ChannelFlag(kChannelShowTools);
    const GraphArea area = ChannelGraphArea(c.right, c.bottom, ChannelFlag(kChannelRulers), editor_.HasObjectLists(), tools);
    editor_.SetGraphArea(area);
    ChannelSet* set = editor_.Set();
    // The placement is stored at each layout, so the set reopens where its window was last laid
    // out. These are whole-window screen coordinates, which Create passes back to CreateWindowExA.
    if (!creating_ && set) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        set->view[0] = static_cast<std::int16_t>(r.left);
        set->view[1] = static_cast<std::int16_t>(r.top);
        set->view[2] = static_cast<std::int16_t>(r.right - r.left);
        set->view[3] = static_cast<std::int16_t>(r.bottom - r.top);
    }
    // A control that is not there is passed over, and the text is fitted only after the move
    // because the room for it depends on the new size.
    auto place = [this](int id, int x, int y, int w, int h) {
        if (HWND control = FindDlgControl(hwnd_, id)) {
            MoveWindow(control, x, y, w, h, TRUE);
            FitControlText(control);
        }
    };
    // The object lists at the top, out of sight without a table, across the window: the kinds
    // as wide as their longest name needs (the Japanese names are longer), the objects to the
    // right edge.
    const bool lists = editor_.HasObjectLists();
    HWND kinds = FindDlgControl(hwnd_, IDC_CHANNEL_KINDS);
    const int kindsWidth = kinds ? ComboWidthForItems(kinds, 110) : 110;
    // With the kinds 110 wide this label starts at 162 and the objects list at 220. In a client
    // area 400 wide that list gets 400 - 4 - 162 - 58 = 176 pixels, and never less than 60.
    const int objectsLabel = 46 + kindsWidth + 6;
    place(IDC_CHANNEL_KINDS_LABEL, 4, lists ? 6 : -20, 40, 16);
    // The height of a combo box includes its dropped list, hence 200 for a box one line high. At
    // -200 its lower edge just reaches the top of the client area, so nothing of it shows.
    place(IDC_CHANNEL_KINDS, 46, lists ? 3 : -200, kindsWidth, 200);
    place(IDC_CHANNEL_OBJECTS_LABEL, objectsLabel, lists ? 6 : -20, 56, 16);
    place(IDC_CHANNEL_OBJECTS, objectsLabel + 58, lists ? 3 : -200, std::max(60, static_cast<int>(c.right) - 4 - objectsLabel - 58),
          200);
    // The strip at the right, below the lists: the channel list above, the checks, axes and
    // fields below.
    const int sx = area.right + 7;
    // Without object lists the strip starts at the top of the window, not at the top of the graph.
    const int listTop = lists ? area.top : 3;
    const int bottom = c.bottom - 3 - (tools ? kChannelToolBarHeight : 0);
    // The rows are stacked upwards from the bottom. With bottom at 300 they start at 280, 258,
    // 236, 214, 192, 174 and 157, and the list takes what is left: from 3 down to 153.
    const int magnitudeRow = bottom - 20, alphaRow = magnitudeRow - 22, valueRow = alphaRow - 22,
              frameRow = valueRow - 22, axisRow = frameRow - 22, editableRow = axisRow - 18,
              showRow = editableRow - 17;
    place(IDC_CHANNEL_LIST, sx, listTop, 98, std::max(20, showRow - 4 - listTop));
    place(IDC_CHANNEL_SHOW, sx, showRow, 98, 16);
    place(IDC_CHANNEL_EDITABLE, sx, editableRow, 98, 16);
    place(IDC_CHANNEL_FRAME_AXIS, sx, axisRow, 48, 20);
    place(IDC_CHANNEL_VALUE_AXIS, sx + 50, axisRow, 48, 20);
    place(IDC_CHANNEL_FRAME_LABEL, sx, frameRow + 3, 40, 16);
    place(IDC_CHANNEL_FRAME, sx + 42, frameRow, 56, 20);
    place(IDC_CHANNEL_VALUE_LABEL, sx, valueRow + 3, 40, 16);
    place(IDC_CHANNEL_VALUE, sx + 42, valueRow, 56, 20);
    place(IDC_CHANNEL_ALPHA, sx, alphaRow, 50, 20);
    place(IDC_CHANNEL_ALPHA_FIELD, sx + 52, alphaRow, 46, 20);
    place(IDC_CHANNEL_MAGNITUDE, sx, magnitudeRow, 50, 20);
    place(IDC_CHANNEL_MAGNITUDE_FIELD, sx + 52, magnitudeRow, 46, 20);
    // The tool bar along the bottom.
    for (int i = 0; i < 8; ++i) {
        HWND b = FindDlgControl(hwnd_, kToolBarButtons[i]);
        if (!b) continue;
        // Buttons are 46 wide at steps of 47, so the eighth runs from 332 to 378 and still fits
        // the minimum width of 400.
        MoveWindow(b, 3 + i * 47, c.bottom - kChannelToolBarHeight + 5, 46, 26, TRUE);
        // The buttons are moved even when hidden, and SW_SHOWNA brings them back without taking
        // the activation.
        ShowWindow(b, tools ? SW_SHOWNA : SW_HIDE);
    }
}

void ChannelWindow::Relayout() {
    Layout();
    // The graph and the strip may both have moved, so the whole client area is erased and drawn
    // again.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void ChannelWindow::OnSize() {
    Layout();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void ChannelWindow::OnGetMinMaxInfo(DlgMessage* message) {
    auto* info = reinterpret_cast<MINMAXINFO*>(message->lParam);
    // The same minimum that Create asks of a stored size, so a window sized by the user passes
    // that test when its set is reopened.
    info->ptMinTrackSize.x = kChannelMinWidth;
    info->ptMinTrackSize.y = kChannelMinHeight;
}

// --- The lists ----------------------------------------------------------------------------------

void ChannelWindow::FillObjectLists() {
    // Both lists are emptied before the test, so a set without an object table leaves no old rows
    // behind.
    ComboBoxResetContent(hwnd_, IDC_CHANNEL_KINDS);
    ComboBoxResetContent(hwnd_, IDC_CHANNEL_OBJECTS);
    if (!editor_.HasObjectLists()) return;
    // A null name becomes an empty row and is not skipped, because the row number is passed to the
    // editor as the kind's index.
    for (const ChannelObjectKind& kind : editor_.Table()) ComboBoxAddString(hwnd_, IDC_CHANNEL_KINDS, kind.name.c_str() ? kind.name.c_str() : "");
    ComboBoxSetCurSel(hwnd_, IDC_CHANNEL_KINDS, editor_.Row());
    for (const ChannelObject& o : editor_.Objects())
        ComboBoxAddString(hwnd_, IDC_CHANNEL_OBJECTS, o.set->name.c_str() ? o.set->name.c_str() : "");
    ComboBoxSetCurSel(hwnd_, IDC_CHANNEL_OBJECTS, editor_.ObjectIndex());
    Layout();  // the kinds list as wide as its names
}

void ChannelWindow::FillChannelList() {
    ListBoxResetContent(hwnd_, IDC_CHANNEL_LIST);
    const std::vector<String>& names = editor_.ChannelNames();
    ChannelSet* set = editor_.Set();
    for (int i = 0; set && i < set->count; ++i) {
        // There may be fewer names than channels. A channel without one still gets a row, since
        // ChannelChosen and OnListCommand take the row number as the channel index.
        const char* name = i < static_cast<int>(names.size()) && names[i].c_str() ? names[i].c_str() : "";
        ListBoxAddText(hwnd_, IDC_CHANNEL_LIST, name);
    }
    // Emptying the list dropped its selection; this sets it again from the editor and brings the
    // two checks into line.
    ChannelChosen();
}

void ChannelWindow::SetChanged() {
    FillObjectLists();
    FillChannelList();
}

void ChannelWindow::ChannelChosen() {
    UpdateMenuItems();
    const int current = editor_.CurrentIndex();
    // With no current channel the list keeps its own selection, so the checks below describe the
    // listed row, which need not be a current channel.
    if (current >= 0) ListBoxSetCurSel(hwnd_, IDC_CHANNEL_LIST, current);
    const int listed = ListBoxGetCurSel(hwnd_, IDC_CHANNEL_LIST);
    ChannelSet* set = editor_.Set();
    // No listed row, or one beyond the set's count, gives null, and both checks are then cleared.
    const Channel* ch = set && listed >= 0 && listed < set->count ? &set->channels[listed] : nullptr;
    SetDlgButtonCheck(hwnd_, IDC_CHANNEL_SHOW, ch && (ch->flags & CHANNEL_SHOWN) ? 1 : 0);
    SetDlgButtonCheck(hwnd_, IDC_CHANNEL_EDITABLE, ch && (ch->flags & CHANNEL_EDITABLE) ? 1 : 0);
}

void ChannelWindow::OnListCommand(int id, int code) {
    if (id == IDC_CHANNEL_KINDS || id == IDC_CHANNEL_OBJECTS) {
        // Setting a selection from code does not send this notification, so refilling the lists
        // does not lead back here.
        if (code != CBN_SELCHANGE) return;
        // The combo box would otherwise keep the focus and take the keys meant for the graph.
        SetFocus(hwnd_);
        const int chosen = ComboBoxGetCurSel(hwnd_, id);
        const bool done = id == IDC_CHANNEL_KINDS ? editor_.SelectObjectKind(chosen) : editor_.ChangeObject(chosen);
        // A kind without objects: the list goes back to the kind shown.
        if (!done) FillObjectLists();
        return;
    }
    const int listed = ListBoxGetCurSel(hwnd_, IDC_CHANNEL_LIST);
    if (id == IDC_CHANNEL_LIST) {
        if (code != LBN_SELCHANGE) return;
        editor_.SelectChannel(listed);
        SetFocus(hwnd_);
    } else if (id == IDC_CHANNEL_SHOW) {
        // An auto check box has already changed its state when it sends the command, so the state
        // read here is the new one.
        editor_.SetChannelShown(listed, GetDlgButtonCheck(hwnd_, IDC_CHANNEL_SHOW) != 0);
    } else if (id == IDC_CHANNEL_EDITABLE) {
        editor_.SetChannelEditable(listed, GetDlgButtonCheck(hwnd_, IDC_CHANNEL_EDITABLE) != 0);
    }
}

// --- Fields -------------------------------------------------------------------------------------

void ChannelWindow::ShowKeyFields(const ControlPoint* key) {
    UpdateMenuItems();
    // Frames are stored from 0 and shown from 1: a key at 11 shows "12". A null key clears both
    // fields.
    SetEditBoxText(hwnd_, IDC_CHANNEL_FRAME, key ? Format("%.0f", key->vectors[0] + 1.0) : "");
    SetEditBoxText(hwnd_, IDC_CHANNEL_VALUE, key ? Format("%.2f", key->vectors[1]) : "");
}

void ChannelWindow::ShowAlphaField(float value) { SetEditBoxText(hwnd_, IDC_CHANNEL_ALPHA_FIELD, Format("%.2f", value)); }

void ChannelWindow::ShowMagnitudeField(float percent) {
    SetEditBoxText(hwnd_, IDC_CHANNEL_MAGNITUDE_FIELD, Format("%.2f", percent));
}

// A key lights exactly one of the two buttons, by its CP_SMOOTH flag; without a key both are off.
void ChannelWindow::ShowPeakSmooth(const ControlPoint* key) {
    SetDlgButtonCheck(hwnd_, IDC_CHANNEL_PEAK, key && !(key->flags & CP_SMOOTH) ? 1 : 0);
    SetDlgButtonCheck(hwnd_, IDC_CHANNEL_SMOOTH, key && (key->flags & CP_SMOOTH) ? 1 : 0);
}

void ChannelWindow::OnFieldCommand(int id) {
    float number = 0;
    if (!GetEditBoxValue(hwnd_, id, &number)) return;  // not a number: nothing changes
    switch (id) {
        case IDC_CHANNEL_FRAME:
        case IDC_CHANNEL_VALUE: {
            // In the Scale mode the same two fields give scale amounts, and the first argument
            // tells the frame axis from the value axis.
            if (GetToolMode() == kChannelToolScale) {
                editor_.TypedScale(id == IDC_CHANNEL_FRAME, number);
                return;
            }
            float frame = 0, value = 0;
            const ControlPoint* key = editor_.CurrentKey();
            // The editor takes frame and value together, so the field that was not typed in is
            // read too. If it does not read, the current key supplies it, with 1 added to the
            // frame to match the display; without a key the position is frame 1, value 0.
            if (!GetEditBoxValue(hwnd_, IDC_CHANNEL_FRAME, &frame)) frame = key ? key->vectors[0] + 1 : 1;
            if (!GetEditBoxValue(hwnd_, IDC_CHANNEL_VALUE, &value)) value = key ? key->vectors[1] : 0;
            editor_.TypedKeyPosition(frame, value);
            return;
        }
        case IDC_CHANNEL_ALPHA_FIELD:
            editor_.TypedAlpha(number);
            return;
        case IDC_CHANNEL_MAGNITUDE_FIELD:
            editor_.TypedMagnitude(number);
            return;
        default:
            return;
    }
}

// --- Modes, mouse, keys, commands ---------------------------------------------------------------

void ChannelWindow::ToolChanged(int mode) {
    // Every mode button is set on each change, so the button of the mode just left goes up without
    // anyone remembering it.
    for (const ModeButton& b : kModeButtons)
        SetDlgButtonCheck(hwnd_, b.id, mode == b.mode || mode == b.otherMode ? 1 : 0);
    SetCursorByName(CursorOf(mode));
    ForgetLastHint();
}

void ChannelWindow::AxesChanged() {
    // The axis flags are shared by all Channel windows; the buttons only mirror them.
    SetDlgButtonCheck(hwnd_, IDC_CHANNEL_FRAME_AXIS, ChannelFlag(kChannelFrameAxis) ? 1 : 0);
    SetDlgButtonCheck(hwnd_, IDC_CHANNEL_VALUE_AXIS, ChannelFlag(kChannelValueAxis) ? 1 : 0);
}

void ChannelWindow::GetToolHint(std::string* hint) {
    const int mode = GetToolMode();
    int id = 0;
    switch (mode) {
        // The text id is 400 plus the mode, so mode 14 loads 414. Modes 3 and 10 share 403, and
        // the rest leave a single space as the hint.
        case 1: case 6: case 9: case 11: case 14: case 22: case 25: case 26: id = 400 + mode; break;
        case 3: case 10: id = 403; break;
        default: break;
    }
    *hint = " ";
    if (id) Seam().LoadText(id, hint);
}

void ChannelWindow::OnFocus(int gained) {
    if (gained) {
        // Brings the source's model up to date before editing goes on; without a source the call
        // does nothing.
        UpdateModel(this, 1);
        editor_.EnterMode(kChannelToolEdit);
    } else if (!editor_.Dragging()) {
        // Another window's tools are not this window's: Edit, without touching the buttons.
        SetToolMode(kChannelToolEdit);
    }
}

void ChannelWindow::OnMouseDown() {
    const GraphArea& a = editor_.View().area;
    // Only the graph takes the mouse.
    if (mouseX_ < a.left || mouseX_ > a.right || mouseY_ < a.top || mouseY_ > a.bottom) return;
    // Capture lets a drag go on, and its button release arrive, when the mouse leaves the window.
    SetCapture(hwnd_);
    editor_.MouseDown(mouseX_, mouseY_, GetInputStateWord());
}

void ChannelWindow::OnMouseMove() {
    // Moves without a drag, such as those after a press outside the graph, do not reach the
    // editor.
    if (editor_.Dragging()) editor_.MouseMove(mouseX_, mouseY_, GetInputStateWord());
}

void ChannelWindow::OnMouseUp() {
    // The release is conditional because a press outside the graph never took the capture, and
    // another window may hold it.
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (editor_.Dragging()) editor_.MouseUp(mouseX_, mouseY_, GetInputStateWord());
}

void ChannelWindow::OnKey(int virtualKey) {
    // Help mode swallows every key, and Escape leaves it, so no key edits the curves meanwhile.
    if (IsHelpMode()) {
        if (virtualKey == VK_ESCAPE) EndHelpMode();
        return;
    }
    // Control and Shift count as held when either the keyboard or the input state word says so.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0 || (GetInputStateWord() & kInputCtrl);
    const bool shift = GetKeyState(VK_SHIFT) < 0 || (GetInputStateWord() & kInputShift);
    // The editor acts on the key first, and its answer tells which windows must be drawn again or
    // who else should get the key.
    switch (editor_.Key(virtualKey, ctrl, shift)) {
        case ChannelEditor::KeyResult::ToSource:
            // + and - step the source's frame; the cross hairs follow.
            if (DocumentWindow* source = FindSource()) source->OnKey(virtualKey);
            Redraw(0);
            return;
        case ChannelEditor::KeyResult::RedrawThis:
            Redraw(0);
            DrawRulers();
            return;
        case ChannelEditor::KeyResult::RedrawViews:
            if (DocumentWindow* source = FindSource()) source->RedrawAll(0);
            Redraw(0);
            return;
        case ChannelEditor::KeyResult::NotMine:
            Window::OnKey(virtualKey);  // the active document window's
            return;
        case ChannelEditor::KeyResult::Handled:
            return;
    }
}

void ChannelWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    const int code = message->NotifyCode();
    // In help mode a command only looks up the topic of its own id, and one command ends the mode,
    // whether or not the topic was found.
    if (IsHelpMode()) {
        if (!ShowHelpContext(IDS_HELP_FILE, id)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, hwnd_, IDS_PROGRAM_TITLE);
        EndHelpMode();
        return;
    }
    switch (id) {
        case IDC_CHANNEL_KINDS:
        case IDC_CHANNEL_OBJECTS:
        case IDC_CHANNEL_LIST:
        case IDC_CHANNEL_SHOW:
        case IDC_CHANNEL_EDITABLE:
            OnListCommand(id, code);
            return;
        case IDC_CHANNEL_FRAME:
        case IDC_CHANNEL_VALUE:
        case IDC_CHANNEL_ALPHA_FIELD:
        case IDC_CHANNEL_MAGNITUDE_FIELD:
            // Other notifications of the fields, such as those sent while typing, are dropped
            // here.
            if (code == kEditValueChanged) OnFieldCommand(id);
            return;
        case CMD_CHANNEL_PREFERENCES:
            OpenChannelPreferences(hwnd_);
            return;
        default:
            break;
    }
    // A draw button's right click counts as the right button for the command.
    const bool right = IsDrawButton(id) && code == 1;
    // The editor can see a right click in two ways, the argument and the input state word, so the
    // bit is set there for the length of the command.
    const std::uint32_t saved = GetInputStateWord();
    if (right) SetInputStateWord(saved | kInputRight);
    // Shift asks for the alternative too, but leaves the right button bit alone.
    const bool alternative = right || GetKeyState(VK_SHIFT) < 0;
    editor_.Command(id, alternative);
    // Clears the one bit in the word as it is now and does not put the saved word back, so other
    // changes made during the command survive.
    if (right) SetInputStateWord(GetInputStateWord() & ~kInputRight);
}

// Works out every item and control afresh from the editor, so callers need not say what changed.
// It returns early while the window or its menu does not exist.
void ChannelWindow::UpdateMenuItems() {
    if (!hwnd_ || !GetMenu(hwnd_)) return;
    const ChannelSet* set = editor_.Set();
    bool editableKeys = false, othersShown = false;
    for (int i = 0; set && i < set->count; ++i) {
        const Channel& ch = set->channels[i];
        // A channel counts here only if it is editable and has at least one key, since the two
        // "all" commands need something to act on.
        if ((ch.flags & CHANNEL_EDITABLE) && ch.first) editableKeys = true;
        if (&ch != set->currentChannel && (ch.flags & (CHANNEL_SHOWN | CHANNEL_EDITABLE))) othersShown = true;
    }
    const bool selection = editor_.HasSelection();
    const bool current = editor_.CurrentKey() != nullptr;
    // Pasting needs somewhere to go: selected keys, a current key or a current channel will each
    // do.
    const bool pasteTarget = selection || current || editor_.CurrentChannel();
    const struct {
        int id;
        bool enabled;
    } items[] = {{CMD_CHANNEL_CUT, selection},
                 {CMD_CHANNEL_COPY, selection},
                 {CMD_CHANNEL_PASTE, !ChannelPasteBuffer().empty() && pasteTarget},
                 {CMD_CHANNEL_DELETE, selection},
                 {CMD_CHANNEL_REMOVE, selection},
                 {CMD_CHANNEL_COMPLEMENT_POINT, current},
                 {CMD_CHANNEL_COMPLEMENT_SPLINE, current},
                 {CMD_CHANNEL_GROUP_CONNECTED, current},
                 {CMD_CHANNEL_COMPLEMENT_ALL, editableKeys},
                 {CMD_CHANNEL_DESELECT_ALL, selection || current},
                 {CMD_CHANNEL_SELECT_ALL, editableKeys},
                 {CMD_CHANNEL_HIDE_OTHERS, editor_.CurrentChannel() && othersShown}};
    for (const auto& item : items) {
        if (item.enabled) {
            SetMenuItemEnabled(hwnd_, item.id);
        } else {
            SetMenuItemGrayed(hwnd_, item.id);
        }
    }
    // Show and Editable follow the row chosen in the list, while the buttons for Add, Alpha and
    // Magnitude follow the editor's current channel.
    const int listed = ListBoxGetCurSel(hwnd_, IDC_CHANNEL_LIST);
    const bool channel = editor_.CurrentChannel() != nullptr;
    const struct {
        int id;
        bool enabled;
    } controls[] = {{IDC_CHANNEL_PEAK, selection},         {IDC_CHANNEL_SMOOTH, selection},
                    {IDC_CHANNEL_SCALE, selection},        {IDC_CHANNEL_FRAME, selection},
                    {IDC_CHANNEL_VALUE, selection},        {IDC_CHANNEL_ALPHA_FIELD, selection},
                    {IDC_CHANNEL_MAGNITUDE_FIELD, selection}, {IDC_CHANNEL_ADD, channel},
                    {IDC_CHANNEL_ALPHA, channel},          {IDC_CHANNEL_MAGNITUDE, channel},
                    {IDC_CHANNEL_SHOW, listed >= 0},       {IDC_CHANNEL_EDITABLE, listed >= 0}};
    for (const auto& c : controls) EnableDlgControl(hwnd_, c.id, c.enabled);
}

int ChannelWindow::GetUndoMenuId() { return CMD_CHANNEL_UNDO; }
int ChannelWindow::GetRedoMenuId() { return CMD_CHANNEL_REDO; }

// --- The source ---------------------------------------------------------------------------------

int ChannelWindow::UpdateModel(Window* window, int force) {
    if (DocumentWindow* source = FindSource()) return source->UpdateModel(window, force);
    return 0;
}

// True only for another Channel window on the very same set; the window itself does not count.
int ChannelWindow::IsSameDocument(DocumentWindow* other) {
    auto* c = dynamic_cast<ChannelWindow*>(other);
    return c && c != this && c->Set() == Set() ? 1 : 0;
}

void ChannelWindow::NotifySource() {
    DocumentWindow* source = FindSource();
    if (!source) return;  // the source has closed: nobody to tell
    // This switch decides only whether the source is redrawn at once. The source is marked
    // modified either way.
    if (ChannelFlag(kChannelInterface)) {
        source->MarkDirty();
        source->RedrawAll(1);
    }
    source->SetModified(1);
}

// --- Closing ------------------------------------------------------------------------------------

void ChannelWindow::OnClose() {
    // The view is stored and the keys are deselected while the editor still has the set.
    // DestroyWindow comes last, and no member is used after it.
    editor_.StoreViewInSet();
    if (ChannelSet* set = editor_.Set()) {
        if (Channel* ch = editor_.CurrentChannel(); ch && ch->first) editor_.DeselectChannelKeys(ch->first);
        set->currentChannel = nullptr;
    }
    DestroyWindow(hwnd_);
}

// Leaves the editor without a set, which is why FillChannelList, ChannelChosen and UpdateMenuItems
// allow for a null one.
void ChannelWindow::ReleaseData() {
    // The selection lets go of the keys while they are still there.
    editor_.Open(nullptr, {});
}

// --- Opening --------------------------------------------------------------------------------------

namespace {

// The common path of all the opening functions. It returns 0 on success, 106 without a set or when
// the native window cannot be made, and 107 when memory runs out.
int OpenWith(ChannelSet* set, const std::string& title, ChannelObjectTable table, std::vector<String> names,
             Window* source) {
    if (!set) return 106;
    InstallChannelWindowHooks();
    // The first Channel window starts with both axes free.
    if (!FindWindowOfKind(kKindChannel)) {
        // The search runs before the new window is made, so it cannot find that one. Later windows
        // keep the axes as the user left them.
        SetChannelFlag(kChannelFrameAxis, true);
        SetChannelFlag(kChannelValueAxis, true);
    }
    auto* window = new (std::nothrow) ChannelWindow();
    if (!window) return 107;
    // There is no delete when Create fails, because the registry has already deleted the object by
    // then.
    return window->Create(set, title, std::move(table), std::move(names), source);
}

// The kind travels as a number inside the pointer argument and is never dereferenced; 0 matches
// every Channel window. The cast relies on the walk visiting only windows of kKindChannel.
int CloseOne(Window* w, void* kind) {
    auto* c = static_cast<ChannelWindow*>(w);
    const auto wanted = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(kind));
    if (wanted == 0 || c->SourceKind() == wanted) c->OnClose();
    return 1;
}

}  // namespace

int OpenChannelWindow(ChannelSet* set, const std::string& title, ChannelObjectTable table, Window* source) {
    return OpenWith(set, title, std::move(table), {}, source);
}

// Takes channel names in place of an object table, so the window opens without the kinds and
// objects lists.
int OpenChannelWindowDefault(ChannelSet* set, const std::string& title, std::vector<String> names, Window* source) {
    return OpenWith(set, title, {}, std::move(names), source);
}

int OpenChannelWindowForTypes(ChannelSet* set, const std::string& title, ChannelType* const* types, int count,
                              void* context, Window* source) {
    return OpenWith(set, title, ChannelTypeObjects(types, count, context), {}, source);
}

int OpenDirectionChannelWindow(Window* direction) {
    Choreography& c = GetChoreography();
    ChannelObjectTable table = ChoreographyChannelObjects(&c);
    // The object of the current path when there is one, else the first object of the table.
    ChannelSet* set = nullptr;
    // Without a current path the first object found ends the search. With one, all kinds are
    // searched until an object has that path, and the first object stays as the choice when none
    // does.
    for (const ChannelObjectKind& kind : table) {
        for (const ChannelObject& o : ListChannelObjects(kind)) {
            if (!set) set = o.set;
            if (c.currentPath && o.set->path == c.currentPath) {
                set = o.set;
                break;
            }
        }
        // The break above leaves only the inner loop, so the match is tested again here to end the
        // outer one.
        if (set && (!c.currentPath || set->path == c.currentPath)) break;
    }
    if (!set) return 106;
    return OpenChannelWindow(set, ResourceText(IDS_CHANNEL_CAPTION), std::move(table), direction);
}

// Closes the Channel windows opened from a window of this kind, or all of them when it is 0.
void CloseChannelWindows(std::uint16_t sourceKind) {
    ForEachWindowOfKind(kKindChannel, nullptr, reinterpret_cast<void*>(static_cast<std::uintptr_t>(sourceKind)),
                        CloseOne);
}

void RelayoutChannelWindows() {
    ForEachWindowOfKind(kKindChannel, nullptr, nullptr, [](Window* w, void*) {
        static_cast<ChannelWindow*>(w)->Relayout();
        // A result of 1 lets the walk go on to the next window, as in CloseOne.
        return 1;
    });
}

// The hooks capture nothing and find the windows through the registry at each call, so installing
// them again at every opening only repeats the same functions.
void InstallChannelWindowHooks() {
    ChannelWindowHooks hooks;
    hooks.forEachChannelWindow = [](ChannelSet* set) {
        ForEachWindowOfKind(kKindChannel, nullptr, set, [](Window* w, void* s) {
            return UpdateChannelWindowFor(w, static_cast<ChannelSet*>(s));
        });
    };
    hooks.refreshIfShowing = [](Window* w, ChannelSet* set) {
        auto* c = dynamic_cast<ChannelWindow*>(w);
        // A window in the middle of a drag is left alone, as is one showing another set.
        if (c && c->Set() == set && !c->Editor().Dragging()) c->Redraw(0);
    };
    // Closes every window on the set. It must run while the set and its keys still exist, because
    // OnClose stores the view in the set and deselects the keys.
    hooks.releasing = [](ChannelSet* set) {
        ForEachWindowOfKind(kKindChannel, nullptr, set, [](Window* w, void* s) {
            auto* c = static_cast<ChannelWindow*>(w);
            if (c->Set() == s) c->OnClose();
            return 1;
        });
    };
    SetChannelWindowHooks(hooks);
}
