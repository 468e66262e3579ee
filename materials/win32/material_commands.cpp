// The Material window's commands (MaterialPanelHandleMessage): the figure and segment
// boxes, the list, the frame, type and scale boxes, the command buttons, and the editor's
// fields, sliders and buttons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "foundation/frame/file_dialogs.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_tree_edit.h"
#include "materials/segment/segment_materials.h"
#include "materials/win32/material_dialogs.h"
#include "materials/win32/material_state.h"
#include "materials/win32/material_window.h"
#include "render/preview/view_render_mode.h"
#include "model/patch/color_map.h"
#include "model/segment/segment.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"

// Carries out one command of the Material window. An object is made for each message and keeps
// only the window and its handle; the current row, segment and frame are read afresh on each use,
// so a handler sees the changes made by the calls before it.
class MaterialCommands {
public:
    explicit MaterialCommands(MaterialWindow* w) : w_(w), hwnd_(w->Handle()) {}

    void Run(DlgMessage* m);

private:
    // Refilling the list makes new rows. A handler that refills keeps a copied MaterialRow, a row
    // number, an entry or a node across it, and not this pointer.
    const MaterialListItem* Row() const { return w_->current_; }
    // Null when no row is current, and a row itself may carry no node, so handlers test it before
    // reading from it.
    Attribute* Node() const { return Row() ? Row()->Row().node : nullptr; }
    Segment* Seg() const { return PanelState().segment; }
    float Frame() const { return PanelState().frame; }
    void MarkFigures() { MarkFiguresUsingSegment(MaterialFigures(), Seg()); }
    // After an edit: marks, then shows the stored values.
    void Edited() {
        w_->SetModified(1);
        w_->RefreshNodeEditor();
    }

    void SetFrame(float frame);
    void ChangeNodeType();
    void SetScale();
    void Picker();
    void Preview();
    void SaveMaterial();
    void ShowChannels();
    void AddTurbulenceCommand();
    void ToggleGlobalAxisCommand();
    void AddMaterialEntry();
    void RemoveMaterialEntry();
    void PickEditorColor();
    void ReadEditorEdit(int id);
    void ReadEditorSlider(int id, int code, int thumb);
    bool SelectEntryRow(const ColorMapNode* entry);

    MaterialWindow* w_;
    HWND hwnd_;
};

void MaterialWindow::OnCommand(DlgMessage* message) { MaterialCommands(this).Run(message); }

void MaterialCommands::Run(DlgMessage* m) {
    const int id = m->CommandId();
    const int code = m->NotifyCode();
    // In help mode a click on a control shows the help for its id instead of carrying out the
    // command, and the mode ends after that one click.
    if (GetToolMode() == kHelpToolMode) {
        if (!ShowHelpContext(IDS_HELP_FILE, id)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, nullptr, IDS_PROGRAM_TITLE);
        EndHelpMode();
        return;
    }
    switch (id) {
        case IDC_MAT_FIGURE:
            if (code == CBN_DROPDOWN) {
                RefreshMaterialFigures();
            } else if (code == CBN_SELCHANGE) {
                // Takes the focus off the box, so that later keys go to the window and do not
                // change the choice again.
                SetFocus(hwnd_);
                const int index = ComboBoxGetCurSel(hwnd_, id);
                // CB_GETITEMDATA answers CB_ERR, which is -1, for a bad index; that is why the
                // pointer is compared with it below as well as with null.
                auto* figure = reinterpret_cast<Figure*>(SendDlgItemMessageA(hwnd_, id, CB_GETITEMDATA, index, 0));
                if (index < 0 || !figure || reinterpret_cast<LRESULT>(figure) == CB_ERR) return;
                // Only a figure the scene still holds is taken (the entry is compared, not used).
                const std::vector<Figure*> scene = MaterialFigures();
                if (std::find(scene.begin(), scene.end(), figure) == scene.end()) {
                    RefreshMaterialFigures();
                    return;
                }
                PanelState().figure = figure;
                // The old segment belongs to the figure just left, so it is dropped and the list
                // shown for no segment until one is chosen.
                PanelState().segment = nullptr;
                ShowSegmentMaterials(nullptr);
            }
            return;
        case IDC_MAT_SEGMENT:
            if (code == CBN_SELCHANGE) {
                SetFocus(hwnd_);
                const int index = ComboBoxGetCurSel(hwnd_, id);
                auto* segment = reinterpret_cast<Segment*>(SendDlgItemMessageA(hwnd_, id, CB_GETITEMDATA, index, 0));
                if (index < 0 || !segment || reinterpret_cast<LRESULT>(segment) == CB_ERR) return;
                ShowSegmentMaterials(segment);
            }
            return;
        case IDC_MAT_LIST:
            if (code == LBN_SELCHANGE) {
                w_->SelectCurrentRow();
                w_->ShowNodeEditor();
            }
            return;
        case IDC_MAT_NEXT_FRAME:
            SetFrame(Frame() + 1.0f);
            return;
        case IDC_MAT_PREVIOUS_FRAME:
            SetFrame(Frame() - 1.0f);
            return;
        case IDC_MAT_FRAME:
            if (m->IsEditValueChanged()) {
                float value = Frame();
                // Frames are whole here: 12.7 typed becomes 12. Text that is no number sets the
                // present frame again, which puts its number back into the box.
                if (GetEditBoxValue(hwnd_, id, &value)) SetFrame(std::trunc(value));
                else SetFrame(Frame());
            }
            return;
        case IDC_MAT_TYPE:
            if (code == CBN_SELCHANGE) {
                SetFocus(hwnd_);
                ChangeNodeType();
            }
            return;
        case IDC_MAT_SCALE:
            if (m->IsEditValueChanged()) SetScale();
            return;
        case IDC_MAT_PICKER:
            Picker();
            return;
        case IDC_MAT_PREVIEW:
            Preview();
            return;
        case IDC_MAT_SAVE:
            SaveMaterial();
            return;
        case IDC_MAT_CHANNELS:
            ShowChannels();
            return;
        case IDC_MAT_TURBULENCE:
            AddTurbulenceCommand();
            return;
        case IDC_MAT_GLOBAL_AXIS:
            ToggleGlobalAxisCommand();
            return;
        case IDC_MAT_ADD:
            AddMaterialEntry();
            return;
        case IDC_MAT_REMOVE:
            RemoveMaterialEntry();
            return;
        case IDC_MAT_SET_COLOR:
            PickEditorColor();
            return;
        case IDC_MAT_METHOD_PLUS:
        case IDC_MAT_METHOD_MINUS:
            if (Node()) {
                // Both buttons share this case; the comparison is true for minus and false for
                // plus.
                ApplyTransparencyMethod(Node(), id == IDC_MAT_METHOD_MINUS, Frame());
                Edited();
            }
            return;
        case IDC_MAT_BLOB_TO_BLOB:
        case IDC_MAT_BLOB_TO_OBJECT:
        case IDC_MAT_DIES_ON_IMPACT:
            if (ToggleBlobbySwitch(Node(), id)) Edited();
            return;
        default:
            break;
    }
    // What is left are the editor's own fields. Which ids count depends on the type of the current
    // row, so an id unknown to that type is ignored.
    if (!Row()) return;
    const EditorField* field = FindEditorField(Row()->GetTypeCode(), id);
    if (!field) return;
    // One field can have both a slider and an edit box; the id tells which of them spoke. The
    // thumb is read as a signed 16-bit number.
    if (field->slider == id) {
        // A slider speaks as a command: the thumb in the low word, the scroll code in the high.
        ReadEditorSlider(id, static_cast<int>(HIWORD(m->lParam)), static_cast<short>(LOWORD(m->lParam)));
    } else if (m->IsEditValueChanged()) {
        ReadEditorEdit(id);
    }
}

// Frames below 1, infinite ones and NaN all become 1, so stepping back from frame 1 stays there.
// The frame is stored first because the list, the editor and the channel windows are refreshed for
// it afterwards.
void MaterialCommands::SetFrame(float frame) {
    PanelState().frame = frame < 1.0f || !std::isfinite(frame) ? 1.0f : frame;
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(PanelState().frame));
    SetEditBoxText(hwnd_, IDC_MAT_FRAME, text);
    w_->FillMaterialWindowList();
    w_->RefreshNodeEditor();
    RedrawMaterialChannelWindows();  // their cross hairs stand at the material frame
    RedrawMaterialPreview();
}

// Finds the row by the entry's address, for use after a refill. Answers false and leaves the
// selection alone when no row shows the entry.
bool MaterialCommands::SelectEntryRow(const ColorMapNode* entry) {
    for (int i = 0; i < w_->RowCount(); ++i)
        if (w_->RowAt(i)->GetColorEntry() == entry) {
            w_->SelectRow(i);
            return true;
        }
    return false;
}

// Matches the text chosen in the type box with the choices allowed for the row, then changes the
// tree and builds the list again. Each refusal sets the box back to the row's label.
void MaterialCommands::ChangeNodeType() {
    if (!Row()) return;
    std::string chosen;
    ComboBoxGetSelectedText(hwnd_, IDC_MAT_TYPE, &chosen);
    const std::string label = Row()->GetLabel().Text();
    if (chosen == label) return;
    // A copy, because the row object does not outlast the refill below while the entry is still
    // needed after it.
    const MaterialRow row = Row()->Row();
    const TypeChoice* choice = nullptr;
    const std::vector<TypeChoice> choices = TypeChoicesFor(row);
    for (const TypeChoice& c : choices)
        if (ResourceText(c.textId) == chosen) choice = &c;
    auto refuse = [&] { ComboBoxSelectString(hwnd_, IDC_MAT_TYPE, label); };
    if (!choice || !Seg()) return refuse();

    // The tree changes shape: the Channel windows on it let go of its channels first.
    CloseMaterialChannelWindows();
    if (choice->type == kChoiceSimpleColor) {
        // Only a row with a colour entry can become a plain colour; other rows are refused.
        if (!row.entry || !MakeEntryPlain(Seg(), row.entry, Frame())) return refuse();
        w_->FillMaterialWindowList();
        SelectEntryRow(row.entry);
        w_->SetModified(1);
        return;
    }
    Attribute* target = row.node;
    if (row.kind == kRowPatchColor) {
        // A plain colour becomes a material first, then takes the type chosen.
        if (!MakeEntryMaterial(Seg(), row.entry, Frame())) return refuse();
        // MakeEntryMaterial has just given the entry a material; its root node is what takes the
        // chosen type.
        target = static_cast<MaterialListNode*>(row.entry->material)->attribute;
    }
    // The :: picks the free function over this method of the same name. On success the old node is
    // replaced and freed, so only made may be used from here on, not target or row.node.
    Attribute* made = ::ChangeNodeType(target, choice->type, Frame());
    if (!made) {
        // The entry has already become a material even though the type change failed, so the list
        // must show that.
        if (row.kind == kRowPatchColor) w_->FillMaterialWindowList();
        return refuse();
    }
    w_->FillMaterialWindowList();
    w_->SelectRowForNode(made);
    w_->SetModified(1);
    MarkFigures();
    w_->RefreshNodeEditor();
}

// The scale belongs to the segment's reference to the material, not to a node, so any row within a
// segment material changes the reference of its root. Rows of patches have no such reference and
// are skipped.
void MaterialCommands::SetScale() {
    const MaterialListItem* row = Row();
    AttrRef* ref = row && row->Row().kind == kRowSegmentMaterial ? FindRootRef(Seg(), RootOf(row->Row().node)) : nullptr;
    if (!ref) return;
    // The weight is a fraction and the box shows percent: 0.5 stands as 50. The text that
    // SetRefScale answers goes back into the box.
    float percent = ref->weight * 100.0f;
    GetEditBoxValue(hwnd_, IDC_MAT_SCALE, &percent);
    SetEditBoxText(hwnd_, IDC_MAT_SCALE, SetRefScale(ref, percent));
    MarkFigures();
    RedrawMaterialPreview();
}

void MaterialCommands::Picker() {
    SetToolMode(TOOL_MATERIAL_PICKER);
    SetWindowsCursor(0, "Picker");
    SelectToolButton(IDC_MAT_PICKER);
    SetDlgButtonCheck(hwnd_, IDC_MAT_PICKER, 1);
}

// Pressed while a preview is armed or runs, the button ends it; otherwise the views take
// the Preview tool and the preview waits for the view the user draws a quick render in.
void MaterialCommands::Preview() {
    if (PanelState().previewArmed || IsMaterialPreviewRunning()) {
        StopMaterialPreview();
        return;
    }
    SetToolMode(kToolModePreview);
    SetWindowsCursor(0, "QuickLock");
    SelectToolButton(IDC_MAT_PREVIEW);
    SetDlgButtonCheck(hwnd_, IDC_MAT_PREVIEW, 1);
    PanelState().previewArmed = true;
}

void MaterialCommands::SaveMaterial() {
    Attribute* node = Node();
    if (!node) return;
    Attribute* root = RootOf(node);
    // A base node is not saved as a material file, so nothing is asked for it.
    if (root->GetType() == kAttrBase) return;
    std::string path = root->name.Text(), extension = "mat";
    // Makes the folder of the present name before the dialog opens on that path.
    CreateDirectoryPath(root->name);
    if (!SaveFileDialog(IDS_SAVE_MATERIAL, IDS_MATERIAL_SAVE_FILTER, &path, &extension, "MAT", 0)) return;
    path = WithMaterialExtension(path);
    // WriteMaterialFile writes to the path in root->name, so the new name must be set before the
    // write and the old one put back when it fails.
    const String old = root->name;
    root->name = path.c_str();
    // Made before the write so that it can tell whether the user refused a replacement during it.
    ReplaceRefusals refused;
    if (!WriteMaterialFile(root)) {
        root->name = old;
        // No to replacing another program's version was the user's own answer.
        if (!refused.Any()) MessageBoxRes(IDS_TROUBLE_SAVING_MATERIAL, 0);
        return;
    }
    // Patches that named the material by its old file now name the new one.
    if (Seg() && !SameFilePath(old.Text(), root->name.Text())) {
        // Walks the whole colour map, since several entries can share one material. Each takes the
        // new path, counts as resolved, and marks the segment's map as changed.
        for (ColorMapNode* e = Seg()->colorMap; e; e = e->next)
            if (e->material && static_cast<MaterialListNode*>(e->material)->attribute == root) {
                e->materialPath = path;
                e->materialResolved = true;
                Seg()->flags |= SEG_COLOR_MAP_CHANGED;
            }
        MarkFigures();
    }
    const int index = w_->CurrentRowIndex();
    w_->FillMaterialWindowList();
    w_->SelectRow(index);
}

void MaterialCommands::ShowChannels() {
    Attribute* node = Node();
    MaterialChannelReceiver receiver = PanelState().channelReceiver;
    // The receiver is a callback that may be unset; without it, or for a node without parameters,
    // the button does nothing.
    if (!node || !node->parameters || !receiver) return;
    receiver(node, ResourceText(IDS_MATERIAL_CHANNEL), GetMaterialChannelTable(), w_);
}

void MaterialCommands::AddTurbulenceCommand() {
    // Answers null when the node already has a turbulence or is of a type that takes none; nothing
    // is marked as modified then.
    if (!::AddTurbulence(Node())) return;
    const int index = w_->CurrentRowIndex();
    w_->SetModified(1);
    w_->FillMaterialWindowList();
    w_->SelectRow(index);
}

void MaterialCommands::ToggleGlobalAxisCommand() {
    const MaterialListItem* row = Row();
    AttrRef* ref = row && row->Row().kind == kRowSegmentMaterial ? FindRootRef(Seg(), RootOf(row->Row().node)) : nullptr;
    if (!ref) return;
    ToggleGlobalAxis(ref);
    // The check is read back from the reference after the toggle, so the button shows the stored
    // state and not merely the click.
    SetDlgButtonCheck(hwnd_, IDC_MAT_GLOBAL_AXIS, IsGlobalAxis(ref) ? 1 : 0);
    MarkFigures();
    RedrawMaterialPreview();
}

// The current row decides what is added. Within a segment material a further material is opened
// from file and placed by that row's reference; otherwise the user chooses between a patch
// material and a named colour.
void MaterialCommands::AddMaterialEntry() {
    Segment* segment = Seg();
    if (!segment) return;
    const std::string folder = MaterialFolderFor(segment).Text();
    const MaterialListItem* row = Row();
    if (row && row->Row().kind == kRowSegmentMaterial) {
        const std::string path = RunOpenMaterialDialog(folder);
        if (path.empty()) return;
        AttrRef* after = FindRootRef(segment, RootOf(row->Row().node));
        AttrRef* ref = AddSegmentMaterial(segment, after, String(path.c_str()), 1.0f);
        if (!ref) return;
        MarkFigures();
        RedrawMaterialPreview();
        w_->FillMaterialWindowList();
        w_->SelectRowForNode(ref->material->attribute);
        return;
    }
    const int kind = RunMaterialTypeDialog();
    // Zero means that the type dialog was cancelled.
    if (!kind) return;
    ColorMapNode* entry = nullptr;
    if (kind == kAddMaterial) {
        const std::string path = RunOpenMaterialDialog(folder);
        if (path.empty()) return;
        // The flag tells how the text is meant: true for the path of a material file, false, as
        // below, for the name of a plain colour.
        entry = AddColorEntry(segment, String(path.c_str()), true, 1.0f);
    } else {
        std::string name = "Untitled";
        // Cancelling and giving an empty name both leave the colour map as it was.
        if (!Seam().RequestText(ResourceText(IDS_NEW_COLOR_NAME), &name) || name.empty()) return;
        entry = AddColorEntry(segment, String(name.c_str()), false, 1.0f);
    }
    if (!entry) return;
    RedrawMaterialPreview();
    w_->FillMaterialWindowList();
    SelectEntryRow(entry);
}

// What goes depends on the row: the top row of a segment material removes the whole material from
// the segment, a row with a colour entry removes the entry, and a nested node goes only if it is a
// turbulence. Base nodes are never removed.
void MaterialCommands::RemoveMaterialEntry() {
    const MaterialListItem* item = Row();
    Segment* segment = Seg();
    if (!item || !segment) return;
    const MaterialRow row = item->Row();
    if (row.node && row.node->GetType() == kAttrBase) return;
    // Channel windows refer to channels of the nodes, so they close before a node can be freed.
    CloseMaterialChannelWindows();
    if (row.kind == kRowSegmentMaterial && row.depth == 0) {
        RemoveSegmentMaterial(segment, row.ref);
        MarkFigures();
    } else if (row.kind == kRowPatchColor || (row.kind == kRowPatchMaterial && row.entry)) {
        RemoveColorEntry(segment, row.entry);
    } else if (row.node && row.node->GetType() == kAttrTurbulence) {
        // A nested node goes only when it is a turbulence; its material is to be saved.
        Attribute* root = RootOf(row.node);
        // The node is freed by this call, which is why its root was looked up beforehand; row.node
        // must not be used after it.
        if (!RemoveTurbulence(row.node)) return;
        // No SetModified call follows in this branch, so the root is flagged directly, and the
        // tree is then set to the panel's frame again.
        root->flags |= kAttrModified | kAttrOutOfDate;
        root->SetFrame(Frame());
        MarkFigures();
    } else {
        return;
    }
    RedrawMaterialPreview();
    // The rows go before anything is drawn again: they name what was just removed.
    w_->FillMaterialWindowList();
    // The row that was selected may no longer exist, so the selection starts again at the top.
    w_->SelectRow(0);
}

// The colour comes from the entry on a plain colour row and from the node at the current frame
// otherwise. It is written back to the same place, and a cancelled colour dialog changes nothing.
void MaterialCommands::PickEditorColor() {
    const MaterialListItem* row = Row();
    if (!row) return;
    float rgb[3] = {0, 0, 0};
    ColorMapNode* entry = row->Row().kind == kRowPatchColor ? row->GetColorEntry() : nullptr;
    if (entry) {
        // Entries store components from 0 to 1, the colour dialog works from 0 to 255: 0.5 becomes
        // 127.5, which byte cuts to 127.
        for (int c = 0; c < 3; ++c) rgb[c] = entry->rgb[c] * 255.0f;
    } else if (!NodeColor255(Node(), Frame(), rgb)) {
        return;
    }
    // Clamps before the cast, since stored colours may lie outside the range: 300 gives 255, and
    // -3 gives 0. NaN fails both comparisons and also gives 0.
    auto byte = [](float v) { return v > 255.0f ? 255 : v > 0.0f ? static_cast<int>(v) : 0; };
    COLORREF color = RGB(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
    if (!ChooseColorDlg(&color)) return;
    const float chosen[3] = {static_cast<float>(GetRValue(color)), static_cast<float>(GetGValue(color)),
                             static_cast<float>(GetBValue(color))};
    if (entry) {
        for (int c = 0; c < 3; ++c) SetEntryComponent(entry, c, chosen[c]);
    } else {
        SetNodeColor255(Node(), Frame(), chosen);
    }
    Edited();
}

void MaterialCommands::ReadEditorEdit(int id) {
    float value = 0;
    if (!GetEditBoxValue(hwnd_, id, &value)) {
        w_->RefreshNodeEditor();  // not a number: the old value shows again
        return;
    }
    const MaterialListItem* row = Row();
    if (row->Row().kind == kRowPatchColor) {
        // A plain colour has no node, so its fields are listed under a code of their own and the
        // field's channel names the component to set.
        const EditorField* f = FindEditorField(kRowPlainColor, id);
        SetEntryComponent(row->GetColorEntry(), f->channel, value);
    } else if (!ApplyEditorEdit(Node(), id, value, Frame())) {
        // The edit was not taken, so neither the modified mark nor the figures are touched.
        return;
    }
    if (Node() && Node()->GetType() == kAttrBase) MarkFigures();
    Edited();
}

// Runs for each scroll message while the slider moves, so the value is applied during the drag and
// not only at its end.
void MaterialCommands::ReadEditorSlider(int id, int code, int thumb) {
    if (code == kScrollEnd) {
        // The earlier messages have already applied the value; the end of the scroll only marks
        // the material as modified.
        w_->SetModified(1);
        return;
    }
    const int position = GetScrollPosition(hwnd_, id);
    // A slider position has no sign, so the state of the minus button is passed along for the
    // values that need one.
    const bool minus = GetDlgButtonCheck(hwnd_, IDC_MAT_METHOD_MINUS) != 0;
    float shown = 0;
    if (!ApplyEditorSlider(Node(), id, code, thumb, position, minus, Frame(), &shown)) return;
    if (Node()->GetType() == kAttrBase) MarkFigures();
    // The slider shows the size of the value that was stored, without sign or fraction: -37.6
    // stands at 37. Setting it from shown keeps the thumb in step with any limit applied to the
    // value.
    SetScrollPosition(hwnd_, id, static_cast<int>(std::trunc(std::fabs(shown))), true);
    Edited();
}
