/*
 * Runs the Material window from opening to destruction, and keeps its Figure and Segment boxes,
 * its list of rows and the editor below in step with one shared state. That state, PanelState, is
 * there whether or not the window is open, so a segment shown while it is closed is kept for the
 * next opening. ShowSegmentMaterials stores the segment, fills the boxes, builds the rows and
 * selects the first; selecting a row makes it current and lays out the editor for its type. Edits
 * end in SetModified, which marks the material and asks a running preview for a new picture. The
 * list box and combo boxes hold bare pointers to rows, figures and segments, so they are emptied
 * before what they point to goes.
 */
#include "materials/win32/material_window.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "foundation/frame/frame_bars.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/control_fit.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "character/figure.h"
#include "materials/attribute.h"
#include "materials/material_tree_edit.h"
#include "materials/segment/segment_materials.h"
#include "materials/win32/material_state.h"
#include "model/patch/color_map.h"
#include "model/segment/segment.h"
#include "resources/material_ids.h"

namespace {

// The outer size the window is made with: the upper half and the tallest editor.
constexpr int kCreateClientHeight = 409;
// Used only to ask PlacePanel for a position; the size the window is created with is worked out
// from its client size in CreateMaterialPanel.
constexpr int kPlaceWidth = 219, kPlaceHeight = 410;
constexpr int kRowHeight = 18;
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The editor writes into the window's own controls.
class WindowPanel : public ParameterPanel {
public:
    explicit WindowPanel(HWND hwnd) : hwnd_(hwnd) {}
    // A refresh fills every field, and most show what they showed: those are left alone, for
    // a scroll bar set is drawn again at once (several trips to the display under Wine).
    void SetEditText(int id, const char* text) override {
        // A text that cannot be read back counts as different and is written.
        std::string shown;
        if (!GetEditBoxString(hwnd_, id, &shown) || shown != text) SetEditBoxText(hwnd_, id, text);
    }
    void SetSliderPosition(int id, int position) override {
        if (GetScrollPosition(hwnd_, id) != position) SetScrollPosition(hwnd_, id, position, true);
    }
    void SetChecked(int id, bool checked) override { SetDlgButtonCheck(hwnd_, id, checked ? 1 : 0); }
    void Enable(int id, bool enabled) override { EnableDlgControl(hwnd_, id, enabled); }
    float Frame() const override { return PanelState().frame; }

private:
    HWND hwnd_;
};

// Swatches painted onto a device context (the swatch button).
class ButtonCanvas : public SwatchCanvas {
public:
    explicit ButtonCanvas(HDC dc) : dc_(dc) {}
    void FillRect(int l, int t, int r, int b, uint32_t color) override { FillColor(dc_, l, t, r, b, color); }
    // The leading :: reaches the Win32 function, since inside the class the plain name finds this
    // member, which hides it.
    void SetPixel(int x, int y, uint32_t color) override { ::SetPixel(dc_, x, y, color); }
    float Frame() const override { return PanelState().frame; }

private:
    HDC dc_;
};

// Sets the height inside the borders and keeps the place. The outer size is worked out from
// kWindowStyle, the style the window is created with; were the two to differ, the client area
// would come out too large or too small. When the height is already right nothing is sent, which
// saves a resize each time a row with an equally tall editor is chosen.
void SetClientHeight(HWND hwnd, int height) {
    RECT client{};
    if (GetClientRect(hwnd, &client) && client.bottom == height) return;
    RECT r{0, 0, kMaterialClientWidth, height};
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Changes the wording of the window's menu item. ModifyMenuA replaces the whole item, so the
// command id is passed a second time as the new id; without it the item would no longer send its
// command.
void SetMenuText(int textId) {
    HWND frame = GetFrameWindow();
    if (!frame) return;
    const std::string text = ResourceText(textId);
    ModifyMenuA(GetMenu(frame), CMD_MATERIAL_PANEL, MF_BYCOMMAND | MF_STRING, CMD_MATERIAL_PANEL, text.c_str());
    DrawMenuBar(frame);
}

// Lists one segment, indented by a space for each level: at depth 2 the name gets two leading
// spaces. The entry's item data is the segment pointer itself, and listedSegments records which
// segments the box holds, so both have to be reset together. The index used is the one the box
// returned, not a running count.
void AddSegmentEntry(HWND hwnd, Segment* s, int depth) {
    std::string text(static_cast<std::size_t>(depth), ' ');
    text += String(s->name.c_str()).BaseName().Text();
    const int index = ComboBoxAddString(hwnd, IDC_MAT_SEGMENT, text);
    SendDlgItemMessageA(hwnd, IDC_MAT_SEGMENT, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s));
    PanelState().listedSegments.push_back(s);
    if (s == PanelState().segment) ComboBoxSetCurSel(hwnd, IDC_MAT_SEGMENT, index);
}

// Lists a segment, its children and then its next sibling: the loop follows siblings and the
// recursion goes down. Depths 0 to 63 are listed and anything deeper is left out, which bounds the
// recursion. A null segment lists nothing.
void AddSegmentTree(HWND hwnd, Segment* s, int depth) {
    for (; s && depth < 64; s = s->nextSibling) {
        AddSegmentEntry(hwnd, s, depth);
        AddSegmentTree(hwnd, s->firstChild, depth + 1);
    }
}

// The notices of destroyed segments and figures: what the window showed of them goes at once.
void LetGoOfListings() {
    // With the window closed there is nothing to empty; the notice has already reached the state
    // by then.
    if (MaterialWindow* w = GetMaterialPanelObject()) w->EmptyListings();
}
void MaterialSegmentGone(const Segment* segment) {
    if (PanelState().SegmentGone(segment)) LetGoOfListings();
}
void MaterialFigureGone(const Figure* figure) {
    if (PanelState().FigureGone(figure)) LetGoOfListings();
}

}  // namespace

MaterialPanelState& PanelState() {
    // Function statics are destroyed in reverse order of construction, so the listener declared
    // second goes first and a notice cannot reach a destroyed state. Swapping the two declarations
    // would break that.
    static MaterialPanelState state;
    // The chosen figure and segment outlive the window: the notices are heard from the start,
    // and no longer once the state itself is gone (segments freed at the program's exit).
    static const struct Listening {
        SegmentGoneCall segments{[](void*, const Segment* s) { MaterialSegmentGone(s); }, nullptr};
        Listening() { SetFigureGoneNotice(MaterialFigureGone); }
        ~Listening() { SetFigureGoneNotice(nullptr); }
    } listening;
    (void)listening;
    return state;
}

std::vector<Figure*> MaterialFigures() {
    return PanelState().figureSource ? PanelState().figureSource() : std::vector<Figure*>();
}

// Looks the object up by handle on every call and gives null while the window is closed. The cast
// relies on the stored handle being the one CreateMaterialPanel made for a MaterialWindow.
MaterialWindow* GetMaterialPanelObject() {
    HWND hwnd = PanelState().hwnd;
    return hwnd ? static_cast<MaterialWindow*>(FindWindowObject(hwnd)) : nullptr;
}

float GetMaterialFrame() { return PanelState().frame; }

HWND GetMaterialPanelHwnd() { return PanelState().hwnd; }
// Reads the window layout's flag and not the handle. CreateMaterialPanel sets it as its last step
// and OnClose clears it just before the window is destroyed.
bool IsMaterialPanelShown() { return GetPanelFlag(kMaterialPanel) != 0; }

void GetMaterialPanelPosition(short* left, short* top) {
    const PanelPosition at = GetPanelPos(kMaterialPanel);
    *left = at.x;
    *top = at.y;
}

void SetMaterialPanelPosition(short left, short top) { SetPanelPos(kMaterialPanel, {left, top}); }

// ---- Opening and closing -------------------------------------------------------------------

MaterialWindow::MaterialWindow() {
    SetKind(kKindMaterials);
    BuildMaterialControls(&layout_);
}

void CreateMaterialPanel() {
    MaterialPanelState& state = PanelState();
    if (state.hwnd) return;
    const PanelPosition at = PlacePanel(GetPanelPos(kMaterialPanel), kPlaceWidth, kPlaceHeight,
                                        GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
    // The place PlacePanel settled on is written back, so the layout remembers where the window
    // really opens.
    SetPanelPos(kMaterialPanel, at);
    auto* object = new (std::nothrow) MaterialWindow();
    if (!object) return;
    RECT r{0, 0, kMaterialClientWidth, kCreateClientHeight};
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    const std::string caption = ResourceText(IDS_MATERIALS_CAPTION);
    HWND hwnd = CreateWindowObject(object, kKindMaterials, object->Layout().descriptors.data(), [&] {
        return CreateWindowExA(0, GetWndClassName(), caption.c_str(), kWindowStyle, at.x, at.y, r.right - r.left,
                               r.bottom - r.top, GetFrameWindow(), nullptr, GetInstance(), nullptr);
    });
    if (!hwnd) return;  // the registry deleted the object
    // Has to be stored before InitMaterialWindow: ShowSegmentMaterials finds the window through
    // this handle and would otherwise only note the segment and leave the window empty.
    state.hwnd = hwnd;
    if (object->DeviceContext() && GetDialogFont()) SelectObject(object->DeviceContext(), GetDialogFont());
    SetMenuText(IDS_HIDE_MATERIAL_PANEL);
    object->InitMaterialWindow();
    // Shown only once the boxes and the editor are filled. Until then OnMove ignores moves,
    // because the window is not visible.
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetPanelFlag(kMaterialPanel, 1);
}

void CloseMaterialPanel() {
    if (MaterialWindow* w = GetMaterialPanelObject()) w->OnClose();
}

void ToggleMaterialPanel() {
    if (PanelState().hwnd) {
        CloseMaterialPanel();
    } else {
        CreateMaterialPanel();
    }
}

bool RunMaterialFrameCommand(int id) {
    if (id != CMD_MATERIAL_PANEL) return false;
    ToggleMaterialPanel();
    return true;
}

void InstallMaterialWindow() {
    FloatingPanelHooks hooks;
    hooks.open = CreateMaterialPanel;
    hooks.close = CloseMaterialPanel;
    // Goes by the handle, so it is already true while the window is being filled, before the
    // layout's flag is set.
    hooks.isOpen = [] { return PanelState().hwnd != nullptr; };
    hooks.window = GetMaterialPanelHwnd;
    hooks.menuCommand = CMD_MATERIAL_PANEL;
    hooks.shownText = IDS_HIDE_MATERIAL_PANEL;
    hooks.hiddenText = IDS_SHOW_MATERIAL_PANEL;
    SetFloatingPanelHooks(kMaterialPanel, hooks);
    SetMaterialChannelReceiver(OpenMaterialChannelWindow);
}

// These three go into the lasting state and not into the window, so they can be set before it is
// first opened and stay set when it closes.
void SetMaterialFigureSource(MaterialFigureSource source) { PanelState().figureSource = source; }
void SetMaterialCurrentFigure(MaterialCurrentFigure current) { PanelState().currentFigure = current; }
void SetMaterialChannelReceiver(MaterialChannelReceiver receiver) { PanelState().channelReceiver = receiver; }

void MaterialWindow::OnClose() {
    RECT r;
    // The place is read while the window still exists; after DestroyWindow neither the handle nor
    // this object may be used.
    if (GetWindowRect(hwnd_, &r)) SetMaterialPanelPosition(static_cast<short>(r.left), static_cast<short>(r.top));
    SetMenuText(IDS_SHOW_MATERIAL_PANEL);
    SetPanelFlag(kMaterialPanel, 0);
    DestroyWindow(hwnd_);  // deletes this object
}

void MaterialWindow::OnDestroy() {
    // Its Channel windows go with it: nothing would tell them when their tree goes.
    CloseMaterialChannelWindows();
    // A running preview is only told to stop here; its loop ends after this message returns. By
    // then the handle cleared below is null, and PreviewRun's destructor, which tests it, leaves
    // the destroyed window's controls alone.
    StopMaterialPreview();
    if (PanelState().hwnd == hwnd_) PanelState().hwnd = nullptr;
    // Points into items_, so it is cleared before the rows are freed.
    current_ = nullptr;
    items_.clear();
    // A picker left on goes back to editing with the window.
    if (GetToolMode() == TOOL_MATERIAL_PICKER) {
        SetToolMode(11);
        SetWindowsCursor(0, "WakeUp");
    }
    ViewWindow::OnDestroy();
}

void MaterialWindow::OnMove() {
    RECT r;
    if (hwnd_ && IsWindowVisible(hwnd_) && GetWindowRect(hwnd_, &r))
        SetMaterialPanelPosition(static_cast<short>(r.left), static_cast<short>(r.top));
}

void MaterialWindow::OnSize() { Window::OnSize(); }

void MaterialWindow::OnKey(int key) {
    // While the preview runs the windows behind it take no input, keys included.
    if (!IsMaterialPreviewRunning()) Window::OnKey(key);
}

float MaterialWindow::GetCurrentFrame() { return PanelState().frame; }

void MaterialWindow::RedrawAll(int) { RefreshNodeEditor(); }

void MaterialWindow::InitMaterialWindow() {
    MaterialPanelState& state = PanelState();
    // Each opening starts again at frame 1, while the segment and figure are kept from the last
    // time.
    state.frame = 1.0f;
    SetEditBoxText(hwnd_, IDC_MAT_FRAME, "1");
    // The scene's current figure is asked for only when nothing is remembered. A remembered
    // segment wins over a remembered figure, whose root segment is used when no segment is set.
    if (!state.segment && !state.figure && state.currentFigure) state.figure = state.currentFigure();
    if (!state.segment && state.figure) state.segment = FigureRootSegment(state.figure);
    ShowSegmentMaterials(state.segment);
    if (!state.segment) HideAttributeEditors();
}

// ---- The current segment --------------------------------------------------------------------

void ShowSegmentMaterials(Segment* segment) {
    MaterialPanelState& state = PanelState();
    // Null means the root of the chosen figure. The result is stored before the window is looked
    // up, so a closed window shows it at its next opening.
    if (!segment && state.figure) segment = FigureRootSegment(state.figure);
    state.segment = segment;
    MaterialWindow* w = GetMaterialPanelObject();
    if (!w) return;
    // Filling the boxes asks the scene for its figures, which lets go of the figures it
    // dropped: the segment is what is left chosen after that.
    w->FillFigureBoxes();
    segment = state.segment;
    if (!segment) {
        w->FillMaterialWindowList();
        w->HideAttributeEditors();
        return;
    }
    // FillMaterialWindowList puts back the row number it finds selected. Moving to row 0 first
    // keeps a selection made in the old segment, say row 5, from being carried over to the new
    // one.
    ListBoxSetCurSel(w->Handle(), IDC_MAT_LIST, 0);
    w->FillMaterialWindowList();
    w->SelectRow(0);
}

void ForgetSegmentMaterials(const Segment* segment) {
    MaterialPanelState& state = PanelState();
    if (!segment || state.segment != segment) return;
    state.segment = nullptr;
    if (GetMaterialPanelObject()) ShowSegmentMaterials(nullptr);
}

void PickSegmentMaterial(Segment* segment, ColorMapNode* patchColor) {
    if (!PanelState().hwnd) CreateMaterialPanel();
    ShowSegmentMaterials(segment);
    MaterialWindow* w = GetMaterialPanelObject();
    // Still null when the window could not be created; the segment is remembered all the same.
    if (!w) return;
    // ShowSegmentMaterials has already selected row 0, and that stays unless a row stands for this
    // entry. The first match wins.
    for (int i = 0; patchColor && i < w->RowCount(); ++i)
        if (w->RowAt(i)->GetColorEntry() == patchColor) {
            w->SelectRow(i);
            break;
        }
    // What was picked is edited next: the window comes forward.
    SetActiveWindow(w->Handle());
}

void RefreshMaterialFigures() {
    MaterialWindow* w = GetMaterialPanelObject();
    if (!w) return;
    // With rows shown only the boxes are filled again (the row stays chosen); after the rows
    // went with their segment the figure's root (or nothing) is shown.
    if (PanelState().segment && w->RowCount() > 0) {
        w->FillFigureBoxes();
    } else {
        ShowSegmentMaterials(PanelState().segment);
    }
}

void RefreshMaterialFiguresLater() {
    // Posts the notice the Figure box sends when the user drops it down, so the refill takes the
    // same path. Posting, unlike sending, lets the code now running finish before the message is
    // handled.
    HWND hwnd = PanelState().hwnd;
    if (hwnd)
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAT_FIGURE, CBN_DROPDOWN),
                     reinterpret_cast<LPARAM>(FindDlgControl(hwnd, IDC_MAT_FIGURE)));
}

void MaterialWindow::EmptyListings() {
    MaterialPanelState& state = PanelState();
    // The Channel windows may show a material of the segment that goes.
    if (state.channelTree) CloseMaterialChannelWindows();
    current_ = nullptr;
    // The list's entries are bare pointers to the objects in items_, so the box is emptied before
    // they are freed; a repaint in between would read freed rows.
    ListBoxResetContent(hwnd_, IDC_MAT_LIST);
    items_.clear();
    ComboBoxResetContent(hwnd_, IDC_MAT_FIGURE);
    ComboBoxResetContent(hwnd_, IDC_MAT_SEGMENT);
    state.ClearListings();
    HideAttributeEditors();
    // Filled again from the scene once the destruction under way is over.
    RefreshMaterialFiguresLater();
}

void MaterialWindow::FillFigureBoxes() {
    MaterialPanelState& state = PanelState();
    // Asked first: the scene may let go of figures it dropped, whose notices change the state.
    const std::vector<Figure*> figures = MaterialFigures();
    // Without a source the empty list says nothing about the scene, so the remembered figure is
    // not checked against it.
    if (state.figureSource) state.FigureInScene(figures);
    ComboBoxResetContent(hwnd_, IDC_MAT_FIGURE);
    ComboBoxResetContent(hwnd_, IDC_MAT_SEGMENT);
    state.ClearListings();
    for (Figure* f : figures) {
        const int index = ComboBoxAddString(hwnd_, IDC_MAT_FIGURE, FigureName(f).Text());
        SendDlgItemMessageA(hwnd_, IDC_MAT_FIGURE, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(f));
        state.listedFigures.push_back(f);
        if (f == state.figure) ComboBoxSetCurSel(hwnd_, IDC_MAT_FIGURE, index);
    }
    if (state.figure) {
        AddSegmentTree(hwnd_, FigureRootSegment(state.figure), 0);
    } else if (state.segment) {
        // A segment of no figure (a Sculpture window's own) is listed alone.
        AddSegmentEntry(hwnd_, state.segment, 0);
    }
}

// ---- The list --------------------------------------------------------------------------------

void MaterialWindow::FillMaterialWindowList() {
    // Read before the reset, which drops the selection. The same number is selected again only if
    // it still exists: with row 4 selected and 3 rows left, nothing is selected and current_ stays
    // null. Every row object is replaced here, so no pointer to an old row may be kept across this
    // call.
    const int selected = ListBoxGetCurSel(hwnd_, IDC_MAT_LIST);
    ListBoxResetContent(hwnd_, IDC_MAT_LIST);
    current_ = nullptr;
    items_.clear();
    Segment* segment = PanelState().segment;
    if (!segment) return;
    items_ = MakeListItems(BuildMaterialRows(segment));
    HWND list = FindDlgControl(hwnd_, IDC_MAT_LIST);
    // The list stores the pointer passed as the string as its item data, and OnDrawItem casts it
    // back. Rows are added in order, so entry i of the box is items_[i], which SelectCurrentRow
    // relies on.
    for (const auto& item : items_)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.get()));
    if (selected >= 0 && selected < RowCount()) ListBoxSetCurSel(hwnd_, IDC_MAT_LIST, selected);
    SelectCurrentRow();
    InvalidateRect(list, nullptr, TRUE);
}

void MaterialWindow::SelectCurrentRow() {
    const int index = ListBoxGetCurSel(hwnd_, IDC_MAT_LIST);
    current_ = index >= 0 && index < RowCount() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
    // The Channel windows show the current row's tree: another tree's row closes them.
    const Attribute* node = current_ ? current_->Row().node : nullptr;
    // A row with no node, or with a kAttrBase node, counts as having no tree and so closes the
    // Channel windows too. Two nodes of one tree share a root, so moving between them leaves the
    // windows open.
    const Attribute* tree = node && node->GetType() != kAttrBase ? RootOf(const_cast<Attribute*>(node)) : nullptr;
    if (PanelState().channelTree && PanelState().channelTree != tree) CloseMaterialChannelWindows();
}

int MaterialWindow::CurrentRowIndex() const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == current_) return static_cast<int>(i);
    // No current row is reported as 65535, not as -1, so a caller has to compare with that value
    // or check the range.
    return 0xFFFF;
}

const MaterialListItem* MaterialWindow::RowAt(int index) const {
    return index >= 0 && index < RowCount() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

// Setting a list box's selection from code sends its parent no notice, so the steps a click would
// cause are done here. A row number out of range, as with an empty list, leaves no current row and
// closes the editor.
void MaterialWindow::SelectRow(int index) {
    if (index < 0 || index >= RowCount()) {
        current_ = nullptr;
        HideAttributeEditors();
        return;
    }
    ListBoxSetCurSel(hwnd_, IDC_MAT_LIST, index);
    SelectCurrentRow();
    ShowNodeEditor();
}

bool MaterialWindow::SelectRowForNode(const Attribute* node) {
    for (int i = 0; i < RowCount(); ++i) {
        const MaterialRow& row = RowAt(i)->Row();
        // Plain colours and headings are passed over, and the first matching row wins. When none
        // matches, the selection stays as it was.
        if ((row.kind == kRowSegmentMaterial || row.kind == kRowPatchMaterial) && row.node == node) {
            SelectRow(i);
            return true;
        }
    }
    return false;
}

void MaterialWindow::OnMeasureItem(DlgMessage* message) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(message->lParam);
    if (!item || LOWORD(item->CtlID) != IDC_MAT_LIST) return;
    item->itemHeight = kRowHeight;
    // A fixed-height owner-drawn list asks for its measurements while it is being created, when it
    // may not be found yet; the width of 119 then stands.
    RECT r{0, 0, 119, 92};
    if (HWND list = FindDlgControl(hwnd_, IDC_MAT_LIST)) GetClientRect(list, &r);
    item->itemWidth = static_cast<UINT>(r.right);
}

void MaterialWindow::OnDrawItem(DlgMessage* message) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(message->lParam);
    // A change of focus alone repaints nothing, since the drawing does not show focus.
    if (!item || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    switch (LOWORD(item->CtlID)) {
        case IDC_MAT_LIST:
            // Windows sends item number -1 for an empty list that gets the focus, and there is
            // then no row to draw.
            if (item->itemID != static_cast<UINT>(-1) && item->itemData)
                DrawListEntry(item->hDC, item->rcItem, (item->itemState & ODS_SELECTED) != 0,
                              *reinterpret_cast<const MaterialListItem*>(item->itemData), PanelState().frame);
            return;
        case IDC_MAT_SWATCH:
            DrawSwatchButton(*item);
            return;
        case IDC_MAT_WAVE_PROFILE:
            DrawWaveProfile(*item);
            return;
        default:
            return;
    }
}

void MaterialWindow::DrawSwatchButton(const DRAWITEMSTRUCT& item) {
    const RECT& r = item.rcItem;
    FillColor(item.hDC, r.left, r.top, r.right, r.bottom, RGB(0, 0, 0));
    // The black fill above stays visible as a frame one pixel wide: a 50 by 20 button leaves 48 by
    // 18 for the swatch.
    const int l = r.left + 1, t = r.top + 1, rt = r.right - 1, b = r.bottom - 1;
    if (!current_) {
        FillColor(item.hDC, l, t, rt, b, GetSysColor(COLOR_BTNFACE));
    } else if (current_->Row().kind == kRowPatchColor) {
        FillColor(item.hDC, l, t, rt, b, EntryColor(current_->GetColorEntry()));
    } else {
        FillColor(item.hDC, l, t, rt, b, GetSysColor(COLOR_BTNFACE));
        ButtonCanvas canvas(item.hDC);
        current_->Row().node->DrawPanelSwatch(l, t, rt, b, canvas);
    }
}

void MaterialWindow::DrawWaveProfile(const DRAWITEMSTRUCT& item) {
    const RECT& r = item.rcItem;
    const int width = r.right - r.left, height = r.bottom - r.top;
    FillColor(item.hDC, r.left, r.top, r.right, r.bottom, RGB(0, 0, 0));
    if (!current_ || !current_->Row().node) return;
    // One height for each pixel column, counted down from the top: a value of 10 in column 3
    // lights the pixel 3 right of and 10 below the corner. Without a node the box stays black.
    const std::vector<int> ys = WaveProfile(current_->Row().node, PanelState().frame, width, height);
    for (std::size_t x = 0; x < ys.size(); ++x)
        ::SetPixel(item.hDC, r.left + static_cast<int>(x), r.top + ys[x], RGB(255, 255, 255));
}

// ---- The editor ------------------------------------------------------------------------------

void MaterialWindow::HideAttributeEditors() {
    SetClientHeight(hwnd_, kMaterialUpperHeight);
    ComboBoxResetContent(hwnd_, IDC_MAT_TYPE);
    // Both loops go by id, so a control given a number inside either range is grayed here as well.
    // Preview, Remove and Add are set afterwards, on their own terms.
    for (int id = IDC_MAT_TYPE_LABEL; id <= IDC_MAT_SCALE; ++id) EnableDlgControl(hwnd_, id, false);
    for (int id = IDC_MAT_SAVE; id <= IDC_MAT_GLOBAL_AXIS; ++id) EnableDlgControl(hwnd_, id, false);
    EnableDlgControl(hwnd_, IDC_MAT_PREVIEW, PanelState().segment != nullptr);
    EnableDlgControl(hwnd_, IDC_MAT_REMOVE, false);
    // A current segment can always take a new material or colour.
    EnableDlgControl(hwnd_, IDC_MAT_ADD, PanelState().segment != nullptr);
    SetEditBoxText(hwnd_, IDC_MAT_SCALE, "");
    ShowGroups(kRowHeading);
}

void MaterialWindow::ShowGroups(short typeCode) {
    const std::vector<EditorGroup> shown = EditorGroupsFor(typeCode);
    // Hidden first, so a control two groups share ends up shown.
    for (EditorGroup g : {EditorGroup::Color, EditorGroup::Surface, EditorGroup::Placement, EditorGroup::Checker,
                          EditorGroup::Spherical, EditorGroup::Turbulence, EditorGroup::Gradient, EditorGroup::Wave,
                          EditorGroup::Blobby})
        if (std::find(shown.begin(), shown.end(), g) == shown.end())
            for (int id : EditorGroupControls(layout_, g)) HideDlgControl(hwnd_, id);
    for (EditorGroup g : shown) {
        for (int id : EditorGroupControls(layout_, g)) ShowDlgControl(hwnd_, id);
        for (const EditorField* f : GroupFields(g))
            if (f->slider) SetScrollRangeCtl(hwnd_, f->slider, f->low, f->high, false);
    }
    SetClientHeight(hwnd_, EditorClientHeight(typeCode));
}

// Lays the editor out anew for the current row: type choices, enabled buttons and visible groups.
// RefreshNodeEditor, called at its end, only fills in values and is enough when the row stays the
// same.
void MaterialWindow::ShowNodeEditor() {
    if (!current_ || current_->Row().kind == kRowHeading) {
        HideAttributeEditors();
        return;
    }
    const MaterialRow& row = current_->Row();
    // The Type box: what the row may become, with the row's own label selected.
    ComboBoxResetContent(hwnd_, IDC_MAT_TYPE);
    const std::string label = current_->GetLabel().Text();
    bool listed = false;
    for (const TypeChoice& c : TypeChoicesFor(row)) {
        const std::string text = ResourceText(c.textId);
        ComboBoxAddString(hwnd_, IDC_MAT_TYPE, text);
        listed = listed || text == label;
    }
    // A label that is not among the choices is added, so that the box can still show what the row
    // is.
    if (!listed) ComboBoxAddString(hwnd_, IDC_MAT_TYPE, label);
    ComboBoxSelectString(hwnd_, IDC_MAT_TYPE, label);
    FitComboItems(FindDlgControl(hwnd_, IDC_MAT_TYPE));
    // A row with no choices shows its own label in a grayed box.
    const bool changes = !TypeChoicesFor(row).empty();
    EnableDlgControl(hwnd_, IDC_MAT_TYPE_LABEL, changes);
    EnableDlgControl(hwnd_, IDC_MAT_TYPE, changes);
    // Scale and Global-Axis belong to a root the segment refers to.
    const AttrRef* ref = row.kind == kRowSegmentMaterial && row.depth == 0 ? row.ref : nullptr;
    EnableDlgControl(hwnd_, IDC_MAT_SCALE_LABEL, ref != nullptr);
    EnableDlgControl(hwnd_, IDC_MAT_SCALE, ref != nullptr);
    EnableDlgControl(hwnd_, IDC_MAT_GLOBAL_AXIS, ref != nullptr);
    SetEditBoxText(hwnd_, IDC_MAT_SCALE, ref ? ScaleText(ref) : "");
    SetDlgButtonCheck(hwnd_, IDC_MAT_GLOBAL_AXIS, IsGlobalAxis(ref) ? 1 : 0);
    Attribute* node = row.node;
    const bool fixed = node && node->GetType() == kAttrBase;
    // Only the root of a tree can be saved, and a kAttrBase node can be neither saved nor removed.
    // A row without a node cannot be saved either, but Remove stays enabled for it.
    EnableDlgControl(hwnd_, IDC_MAT_SAVE, node && !node->parent && !fixed);
    EnableChannelsButton();
    // Grayed once the node has a turbulence, so the button cannot add a second one.
    EnableDlgControl(hwnd_, IDC_MAT_TURBULENCE, node && node->CanAddTurbulence() && !node->FindTurbulence());
    EnableDlgControl(hwnd_, IDC_MAT_PREVIEW, PanelState().segment != nullptr);
    EnableDlgControl(hwnd_, IDC_MAT_ADD, PanelState().segment != nullptr);
    EnableDlgControl(hwnd_, IDC_MAT_REMOVE, !fixed);
    // Comes before the refresh because it sets the scroll ranges, and a scroll bar clips a
    // position that lies outside its range.
    ShowGroups(current_->GetTypeCode());
    RefreshNodeEditor();
}

// Also called when a preview ends, after PreviewRun has cleared the preview's view; with the view
// still set, the button would stay grayed.
void MaterialWindow::EnableChannelsButton() {
    const Attribute* node = current_ ? current_->Row().node : nullptr;
    // While the preview runs every other window is held: a Channel window would be too.
    EnableDlgControl(hwnd_, IDC_MAT_CHANNELS,
                     node && node->parameters && PanelState().channelReceiver && !IsMaterialPreviewRunning());
}

void MaterialWindow::RefreshNodeEditor() {
    // Filled every time: a refresh skipped for waiting input could leave a field showing an
    // old value when that input changes nothing.
    if (current_) {
        WindowPanel panel(hwnd_);
        current_->ShowParameters(panel);
    }
    // Done without a current row too, so that the swatch and the wave profile drop the picture of
    // the row that went.
    InvalidateDlgControl(hwnd_, IDC_MAT_SWATCH, false);
    InvalidateDlgControl(hwnd_, IDC_MAT_WAVE_PROFILE, false);
    InvalidateDlgControl(hwnd_, IDC_MAT_LIST, false);
}

// To be called after an edit. The request to the preview only raises a flag, and the view is
// traced after this message is through, so the marks and the frame set below are in place by then.
void MaterialWindow::SetModified(int flag) {
    // An edit that left no row current changed the materials all the same.
    RedrawMaterialPreview();
    if (!current_) return;
    MarkRowModified(current_->Row(), PanelState().segment, flag);
    // The list's swatches and the previews follow the material frame.
    if (Attribute* node = current_->Row().node) {
        // The frame is given to the root of the row's tree and not to the row's own node;
        // kAttrBase nodes are left out, as in SelectCurrentRow.
        if (node->GetType() != kAttrBase) RootOf(node)->SetFrame(PanelState().frame);
    }
}
