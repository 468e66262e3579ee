/*
 * Runs two modal dialogs for a Character window: one adds a segment to its figure, the other edits
 * the projection maps of the figure's segments. Each Run function puts its state in a local struct
 * and points a file-level pointer at it while the dialog is up, because the dialog procedure and
 * its helpers find their state through that pointer. Add Segment hands its result back through the
 * struct. The maps dialog changes the figure's maps in place as each control is used, so closing
 * it by any route keeps the edits. After a change there, the list and controls are filled again
 * from the selected map, which keeps them in step with the data.
 */
#include "character/win32/segment_dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "character/figure_edit.h"
#include "character/projection_map.h"
#include "character/win32/character_window.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "modelling/win32/segment_lists.h"
#include "imaging/image_cache.h"
#include "resources/resource_ids.h"
#include "resources/shape_ids.h"

namespace {

constexpr int kAddSegmentHelp = 12018;
constexpr int kProjectionMapsHelp = 12019;
constexpr int kMsgTechniqueFirst = 13550;  // "Planar", "Cylindrical", "Spherical"

// --- Add Segment -----------------------------------------------------------------------------------

struct AddSegmentRun {
    // The input: its figure and current segment decide where the new segment goes.
    CharacterWindow* window = nullptr;
    // The result, which stays null until an add succeeds, so a cancelled dialog returns null.
    Segment* added = nullptr;
    // Set by AddByName and left false by AddByBrowsing, which lets the caller tell a typed name
    // from a chosen file.
    bool named = false;
};
// Points at a struct on RunAddSegmentDialog's stack, so it is valid while that call's dialog is
// running.
AddSegmentRun* g_add = nullptr;

// Ends the dialog only when AddSegmentByName reports kSegmentAdded; the run struct is written
// after that test, so a refused name leaves no partial result behind.
void AddByName(HWND dialog) {
    std::string typed;
    GetEditBoxString(dialog, IDC_ADD_SEGMENT_NAME, &typed);
    Figure* figure = g_add->window->GetFigure();
    Segment* added = nullptr;
    // A used name or a file kept keeps the dialog open for another name.
    if (AddSegmentByName(figure, g_add->window->CurrentSegment(), String(typed.c_str()), &added) != kSegmentAdded)
        return;
    g_add->added = added;
    g_add->named = true;
    EndDialog(dialog, 1);
}

// The open dialog starts in the directory of the figure's own file. Backing out of it, declining a
// file already in use, or a failed add each return without EndDialog, so the user is back in Add
// Segment with nothing recorded.
void AddByBrowsing(HWND dialog) {
    Figure* figure = g_add->window->GetFigure();
    std::string path = figure->path.Directory().Text(), extension = "seg";
    if (!OpenFileDialog(dialog, IDS_ADD_SEGMENT_TITLE, IDS_ADD_SEGMENT_FILTER, &path, &extension, "SEG")) return;
    // The name check and the add both work on this one path, so the file asked about is the file
    // added.
    const String chosen(path.c_str());
    // A file some segment uses already: asked, and Cancel comes back to the dialog.
    if (SegmentNameExists(figure->rootSegment, chosen) && MessageBoxRes(kMsgSegmentNameUsed, 1) != 1) return;
    Segment* added = nullptr;
    if (!AddSegmentFromFile(figure, g_add->window->CurrentSegment(), chosen, &added)) return;
    g_add->added = added;
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK AddSegmentDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CenterWindow(dialog);
            SetEditBoxText(dialog, IDC_ADD_SEGMENT_NAME, "untitled");
            // The suggested name is selected so that the first key typed replaces it.
            EditBoxSelectAll(dialog, IDC_ADD_SEGMENT_NAME);
            FocusDlgControl(dialog, IDC_ADD_SEGMENT_NAME);
            // FALSE tells Windows that the focus was set here; TRUE would let it move the focus to
            // its own default control.
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: AddByName(dialog); return TRUE;
                case IDC_ADD_SEGMENT_BROWSE: AddByBrowsing(dialog); return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                case IDC_HELP_BUTTON:
                    if (!ShowHelpContext(IDS_HELP_FILE, kAddSegmentHelp)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
                    return TRUE;
                default: return FALSE;
            }
        case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

// --- Projection Maps -------------------------------------------------------------------------------

// The map types as the Type list offers them, and the range of their typed values (percent).
struct MapType {
    // The number kept in a map's type field. Codes have gaps, so they are not list rows: code 9
    // stands in row 3.
    std::uint8_t code;
    // Limits in percent, while the map stores a fraction. They must fit a short, since the value
    // box is read and written as one.
    float lowest, highest;
};
// Row order is the Type list's order, and the loops and range checks over this table use a literal
// 8, so a new row means changing those too. Each code also needs its name in the resources at
// IDS_MAP_TYPE_FIRST plus the code.
constexpr MapType kMapTypes[] = {{0, 0, 100},         {1, -32000, 32000},  {2, -32000, 32000},   {9, -32000, 32000},
                                 {10, 0, 1000},       {11, -32000, 32000}, {16, -32000, 32000},  {17, 0, 100}};
// An unlisted code gets the first row's range, which agrees with TypeIndex selecting row 0 for it.
const MapType& TypeOf(std::uint8_t code) {
    for (const MapType& t : kMapTypes)
        if (t.code == code) return t;
    return kMapTypes[0];
}
// Turns a stored code into its row in the Type list; the IDC_PM_TYPE command does the reverse by
// indexing kMapTypes with the row.
int TypeIndex(std::uint8_t code) {
    for (int i = 0; i < 8; ++i)
        if (kMapTypes[i].code == code) return i;
    return 0;
}

// The clipboard of map lists (Copy, Paste), for the whole program.
ProjectionMap*& MapClipboard() {
    static ProjectionMap* clipboard = nullptr;
    return clipboard;
}

// The state of one run. The current map, when set, is a node of the segment's own list and not a
// copy, so it must be cleared or moved before that node goes away.
struct MapsRun {
    CharacterWindow* window = nullptr;
    Segment* segment = nullptr;
    ProjectionMap* current = nullptr;
    bool preview = true;
    // True while DescribeImageMap writes the controls; StoreField ignores notices that arrive
    // then, so a half-filled dialog is not stored back into the map.
    bool filling = false;
};
MapsRun* g_maps = nullptr;

Figure* MapsFigure() { return g_maps->window->GetFigure(); }

// Called after a map's fields are changed directly, so the figure learns of edits made behind its
// back.
void MapsEdited() { ProjectionMapEdited(MapsFigure()); }

// The controls that need a selected map. Add, Copy, Paste and the two lists are left out because
// they also have work to do, or their own enabling rule, when none is selected.
const int kMapControls[] = {IDC_PM_TYPE,  IDC_PM_TECHNIQUE, IDC_PM_VALUE, IDC_PM_ENVIRONMENT, IDC_PM_X_REPEAT,
                            IDC_PM_Y_REPEAT, IDC_PM_WAIT,   IDC_PM_START, IDC_PM_END,         IDC_PM_STEP,
                            IDC_PM_HOLD,  IDC_PM_STOP,      IDC_PM_HOLD_LAST, IDC_PM_REPEAT,  IDC_PM_PING_PONG,
                            IDC_PM_COLOR, IDC_PM_COLOR_GROUP, IDC_PM_CACHE, IDC_PM_REMOVE};

void SetProjectionMapControlsEnabled(HWND dialog, bool enable) {
    for (int id : kMapControls) EnableDlgControl(dialog, id, enable);
}

// Mode 0 and any unknown mode show as Hold Last. The radio button cases in MapsCommand hold the
// reverse mapping, so the two must change together.
int PlayModeButton(std::int16_t mode) {
    switch (mode) {
        case 1: return IDC_PM_PING_PONG;
        case 2: return IDC_PM_REPEAT;
        case 3: return IDC_PM_STOP;
        default: return IDC_PM_HOLD_LAST;
    }
}

// Copies the selected map into the controls, or blanks the texts and disables the controls when
// there is none. It reads the model and never writes it, so it also serves to put back a rejected
// entry.
void DescribeImageMap(HWND dialog) {
    g_maps->filling = true;
    ProjectionMap* m = g_maps->current;
    // Comes first because it enables everything; the colour and cache controls are narrowed
    // afterwards according to the picture.
    SetProjectionMapControlsEnabled(dialog, m != nullptr);
    if (!m) {
        SetDlgControlText(dialog, IDC_PM_FILE, "");
        SetDlgControlText(dialog, IDC_PM_DESCRIPTION, " ");
    } else {
        SetDlgControlText(dialog, IDC_PM_FILE, m->image.Text());
        const Image* picture = GetImage(m->image.Text(), 1, 0);
        char text[64];
        // A picture that does not load is described with zeros. Depth is given in bits: 3 channels
        // show as 24.
        std::snprintf(text, sizeof text, ResString(IDS_DECAL_INFO_FORMAT).Text(), picture ? int(picture->width) : 0,
                      picture ? int(picture->height) : 0, picture ? int(picture->channels * 8) : 0);
        SetDlgControlText(dialog, IDC_PM_DESCRIPTION, text);
        // A picture with an alpha channel of its own has no transparent colour to choose.
        const bool keyed = !picture || picture->channels < 4;
        EnableDlgControl(dialog, IDC_PM_COLOR, keyed);
        EnableDlgControl(dialog, IDC_PM_COLOR_GROUP, keyed);
        // Checked while the picture stays in memory (its temporary flag clear).
        SetDlgButtonCheck(dialog, IDC_PM_CACHE, picture && !(picture->flags & kImageTemporary) ? 1 : 0);
        EnableDlgControl(dialog, IDC_PM_CACHE, picture != nullptr);
        ComboBoxSetCurSel(dialog, IDC_PM_TYPE, TypeIndex(m->type));
        // Bit 0x02 wins over 0x01, and 0x04 is the separate environment switch. A technique of
        // 0x06 selects row 2 with Environment checked.
        ComboBoxSetCurSel(dialog, IDC_PM_TECHNIQUE, (m->technique & 0x02) ? 2 : (m->technique & 0x01) ? 1 : 0);
        SetDlgButtonCheck(dialog, IDC_PM_ENVIRONMENT, (m->technique & 0x04) ? 1 : 0);
        const MapType& t = TypeOf(m->type);
        // The clamp affects what is shown; the stored value stays as it is until the field is
        // edited.
        SetEditBoxValue(dialog, IDC_PM_VALUE, "%hd", short(std::clamp(m->value * 100.0f, t.lowest, t.highest)));
        SetEditBoxValue(dialog, IDC_PM_X_REPEAT, "%hd", m->xRepeat);
        SetEditBoxValue(dialog, IDC_PM_Y_REPEAT, "%hd", m->yRepeat);
        // Paired by position with the control ids in the next array, so both must keep the same
        // order.
        const std::int16_t timing[] = {m->wait, m->start, m->end, m->step, m->hold};
        const int fields[] = {IDC_PM_WAIT, IDC_PM_START, IDC_PM_END, IDC_PM_STEP, IDC_PM_HOLD};
        for (int i = 0; i < 5; ++i) SetEditBoxValue(dialog, fields[i], "%hd", timing[i]);
        CheckRadioGroup(dialog, IDC_PM_STOP, IDC_PM_PING_PONG, PlayModeButton(m->playMode));
    }
    InvalidateDlgControl(dialog, IDC_PM_SWATCH, true);
    InvalidateDlgControl(dialog, IDC_PM_PREVIEW, true);
    g_maps->filling = false;
}

// Rebuilds the list from the segment's chain and finds the selection again by pointer. A current
// map that is null or not in this segment falls back to the first one, and an empty segment leaves
// none. Callers therefore set the current map first and then call this.
void FillProjectionMapList(HWND dialog) {
    ListBoxResetContent(dialog, IDC_PM_LIST);
    int index = 0, chosen = -1;
    for (ProjectionMap* m = g_maps->segment ? g_maps->segment->projectionMaps : nullptr; m; m = m->next, ++index) {
        ListBoxAddString(dialog, IDC_PM_LIST,
                         ResourceText(IDS_MAP_TYPE_FIRST + m->type) + " " + m->image.FileName().Text());
        if (m == g_maps->current) chosen = index;
    }
    if (chosen < 0 && g_maps->segment && g_maps->segment->projectionMaps) {
        g_maps->current = g_maps->segment->projectionMaps;
        chosen = 0;
    }
    // No row was chosen, so the pointer is cleared before DescribeImageMap would read through it.
    if (chosen < 0) g_maps->current = nullptr;
    ListBoxSetCurSel(dialog, IDC_PM_LIST, chosen);
    EnableDlgControl(dialog, IDC_PM_PASTE, MapClipboard() != nullptr);
    // Copy takes the segment's whole list, so it depends on the list having maps, not on which is
    // selected.
    EnableDlgControl(dialog, IDC_PM_COPY, g_maps->segment && g_maps->segment->projectionMaps);
    DescribeImageMap(dialog);
}

void ChooseSegment(HWND dialog, Segment* segment) {
    g_maps->segment = segment;
    g_maps->current = segment ? segment->projectionMaps : nullptr;
    FillProjectionMapList(dialog);
}

// The picture is loaded before the map is made, both to refuse a bad file and to get its frame
// count for the map's end.
void AddMap(HWND dialog) {
    std::string path, extension = "tga";
    if (!OpenFileDialog(dialog, IDS_OPEN_IMAGE_MAP, IDS_TEMPLATE_FILTER, &path, &extension, "MAP")) return;
    // A picture that does not load adds nothing.
    const Image* picture = GetImage(path, 1, 0);
    if (!picture) {
        MessageBoxRes(236, 0);  // "Invalid Image File."
        return;
    }
    ProjectionMap* m = AddProjectionMap(MapsFigure(), g_maps->segment, String(path.c_str()));
    if (!m) return;
    // At least 1, the same floor StoreField applies to an end typed by hand.
    m->end = std::int16_t(std::max<int>(1, picture->frameCount));
    g_maps->current = m;
    FillProjectionMapList(dialog);
}

// An edited field: the value stored (the value within its type's range, shown again).
void StoreField(HWND dialog, int id) {
    ProjectionMap* m = g_maps->current;
    if (!m || g_maps->filling) return;
    short value = 0;
    // Text that does not read as a number changes nothing; the stored value is shown again in its
    // place.
    if (!GetEditBoxValue(dialog, id, &value)) {
        DescribeImageMap(dialog);
        return;
    }
    switch (id) {
        case IDC_PM_VALUE: {
            const MapType& t = TypeOf(m->type);
            // For type 10, whose range is 0 to 1000, a typed 1500 becomes 1000 percent and is
            // stored as 10.0.
            const float percent = std::clamp(float(value), t.lowest, t.highest);
            m->value = percent / 100.0f;
            SetEditBoxValue(dialog, id, "%hd", short(percent));
            break;
        }
        // Repeats and sequence steps below 1 would show nothing or never end.
        case IDC_PM_X_REPEAT: m->xRepeat = std::max<short>(1, value); break;
        case IDC_PM_Y_REPEAT: m->yRepeat = std::max<short>(1, value); break;
        case IDC_PM_STEP: m->step = std::max<short>(1, value); break;
        // The wait may be 0, unlike the other timing fields, whose floor is 1.
        case IDC_PM_WAIT: m->wait = std::max<short>(0, value); break;
        case IDC_PM_START: m->start = std::max<short>(1, value); break;
        case IDC_PM_END: m->end = std::max<short>(1, value); break;
        case IDC_PM_HOLD: m->hold = std::max<short>(1, value); break;
        // Other controls that lose the focus end here, before the figure is marked as edited.
        default: return;
    }
    MapsEdited();
    DescribeImageMap(dialog);
}

// The preview: the picture scaled into the square, or its face colour.
void DrawPreview(const DRAWITEMSTRUCT* item) {
    const RECT r = item->rcItem;
    FillRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    ProjectionMap* m = g_maps->current;
    if (item->CtlID == IDC_PM_SWATCH) {
        // No map, or a picture with its own alpha: the face colour (no transparent colour).
        const Image* picture = m ? GetImage(m->image.Text(), 1, 0) : nullptr;
        // The same test that disables the colour controls in DescribeImageMap. A picture that
        // failed to load still shows its stored colour.
        if (!m || (picture && picture->channels >= 4)) return;
        HBRUSH brush = CreateSolidBrush(RGB(m->colorKey[0], m->colorKey[1], m->colorKey[2]));
        FillRect(item->hDC, &r, brush);
        DeleteObject(brush);
        return;
    }
    if (!m || !g_maps->preview) return;
    Image* picture = GetImage(m->image.Text(), 1, kLoadPlainRows);
    // An empty picture has no row to sample, and a zero width would leave the row buffer without a
    // pixel to read.
    if (!picture || picture->width == 0 || picture->height <= 0) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<std::uint32_t> row(picture->width);
    for (int y = 0; y < h; ++y) {
        if (!GetImageRowPixels(*picture, int(long(y) * picture->height / h), row.data())) return;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[std::size_t(long(x) * picture->width / w)];
            // Red is taken from the lowest byte of the pixel, then green, then blue.
            SetPixelV(item->hDC, r.left + x, r.top + y, RGB(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
        }
    }
}

void MapsCommand(HWND dialog, int id, int code) {
    ProjectionMap* m = g_maps->current;
    switch (id) {
        case IDC_PM_SEGMENT:
            // The combo's row is used as the segment's index in the figure, so the combo must keep
            // the order in which FindSegmentByIndex counts.
            if (code == CBN_SELCHANGE)
                ChooseSegment(dialog, FindSegmentByIndex(MapsFigure(), ComboBoxGetCurSel(dialog, IDC_PM_SEGMENT)));
            return;
        case IDC_PM_LIST:
            if (code == LBN_SELCHANGE) {
                int index = ListBoxGetCurSel(dialog, IDC_PM_LIST);
                // Walks from the head of the list by the chosen row: row 2 takes two steps. With
                // no row selected, the index of -1 takes none and the first map stays current.
                g_maps->current = g_maps->segment ? g_maps->segment->projectionMaps : nullptr;
                while (g_maps->current && index-- > 0) g_maps->current = g_maps->current->next;
                DescribeImageMap(dialog);
            }
            return;
        case IDC_PM_ADD:
            if (g_maps->segment) AddMap(dialog);
            return;
        case IDC_PM_REMOVE:
            // The pointer is dropped as soon as the map is removed, so the refill selects the
            // segment's first remaining map. A refused removal keeps the selection.
            if (m && RemoveProjectionMap(MapsFigure(), g_maps->segment, m)) g_maps->current = nullptr;
            FillProjectionMapList(dialog);
            return;
        case IDC_PM_TYPE:
            if (code == CBN_SELCHANGE && m) {
                const int index = ComboBoxGetCurSel(dialog, IDC_PM_TYPE);
                if (index >= 0 && index < 8) m->type = kMapTypes[index].code;
                MapsEdited();
                // The whole list is refilled because each row begins with the type's name, and the
                // value shown depends on the new type's range.
                FillProjectionMapList(dialog);
            }
            return;
        case IDC_PM_TECHNIQUE:
            if (code == CBN_SELCHANGE && m) {
                const int index = ComboBoxGetCurSel(dialog, IDC_PM_TECHNIQUE);
                // Keeps the environment bit and replaces the other bits: 0x06 with row 1 chosen
                // becomes 0x05.
                m->technique = std::uint8_t((m->technique & 0x04) | (index == 1 ? 0x01 : index == 2 ? 0x02 : 0));
                MapsEdited();
            }
            return;
        case IDC_PM_ENVIRONMENT:
            if (m) {
                // The map's bit is flipped first and the check mark is then set from it, so the
                // two cannot drift apart.
                m->technique ^= 0x04;
                SetDlgButtonCheck(dialog, id, (m->technique & 0x04) ? 1 : 0);
                MapsEdited();
            }
            return;
        case IDC_PM_STOP:
        case IDC_PM_HOLD_LAST:
        case IDC_PM_REPEAT:
        case IDC_PM_PING_PONG:
            if (m) {
                m->playMode = id == IDC_PM_STOP ? 3 : id == IDC_PM_REPEAT ? 2 : id == IDC_PM_PING_PONG ? 1 : 0;
                CheckRadioGroup(dialog, IDC_PM_STOP, IDC_PM_PING_PONG, id);
                MapsEdited();
            }
            return;
        case IDC_PM_COLOR:
            if (m) {
                COLORREF colour = RGB(m->colorKey[0], m->colorKey[1], m->colorKey[2]);
                // Cancelling the colour dialog leaves the map and the figure unmarked.
                if (ChooseColorDlg(&colour)) {
                    m->colorKey[0] = GetRValue(colour);
                    m->colorKey[1] = GetGValue(colour);
                    m->colorKey[2] = GetBValue(colour);
                    MapsEdited();
                    InvalidateDlgControl(dialog, IDC_PM_SWATCH, true);
                }
            }
            return;
        case IDC_PM_CACHE:
            if (Image* picture = m ? GetImage(m->image.Text(), 1, 0) : nullptr) {
                // Changes the loaded picture, not the map, so the figure is not marked as edited.
                // The flag means the reverse of the check mark: set is unchecked.
                picture->flags ^= kImageTemporary;
                SetDlgButtonCheck(dialog, id, (picture->flags & kImageTemporary) ? 0 : 1);
            }
            return;
        case IDC_PM_COPY: {
            // The copies are made before the old clipboard is freed; if there is nothing to copy,
            // the earlier contents remain available to Paste.
            ProjectionMap* copies = g_maps->segment ? CopyProjectionMaps(g_maps->segment->projectionMaps) : nullptr;
            if (!copies) return;
            FreeProjectionMaps(&MapClipboard());
            MapClipboard() = copies;
            EnableDlgControl(dialog, IDC_PM_PASTE, true);
            return;
        }
        case IDC_PM_PASTE:
            if (g_maps->segment && PasteProjectionMaps(MapsFigure(), g_maps->segment, MapClipboard())) {
                // Selects the first map after a paste, which may have changed the list.
                g_maps->current = g_maps->segment->projectionMaps;
                FillProjectionMapList(dialog);
            }
            return;
        case IDC_PM_SHOW_PREVIEW:
            g_maps->preview = !g_maps->preview;
            SetDlgButtonCheck(dialog, id, g_maps->preview ? 1 : 0);
            // Kept in the profile, where WM_INITDIALOG reads it the next time the dialog opens.
            WriteProfileString("CHARACTER", "ShowMapPreview", g_maps->preview ? "ON" : "OFF");
            InvalidateDlgControl(dialog, IDC_PM_PREVIEW, true);
            return;
        case IDOK:
        // Both buttons just close, as the edits are already in the figure.
        case IDCANCEL: EndDialog(dialog, 1); return;
        case IDC_HELP_BUTTON:
            if (!ShowHelpContext(IDS_HELP_FILE, kProjectionMapsHelp)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
            return;
        default:
            // The edit boxes have no case of their own; their values are stored on leaving the
            // box, not at each key.
            if (code == EN_KILLFOCUS) StoreField(dialog, id);
            return;
    }
}

INT_PTR CALLBACK SegmentAttributesDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            CenterWindow(dialog);
            std::string word;
            GetProfileString("CHARACTER", "ShowMapPreview", "ON", &word);
            // A word other than ON hides the preview; with no entry, the default passed above
            // shows it.
            g_maps->preview = CompareText(word.c_str(), "ON") == 0;
            SetDlgButtonCheck(dialog, IDC_PM_SHOW_PREVIEW, g_maps->preview ? 1 : 0);
            Figure* figure = MapsFigure();
            ForEachFigureSegment(dialog, figure, 0, SegmentComboId(IDC_PM_SEGMENT),
                                 AddSegmentComboEntry);
            // Filled in table order, so that a row of the list is an index into kMapTypes.
            for (int i = 0; i < 8; ++i)
                ComboBoxAddString(dialog, IDC_PM_TYPE, ResourceText(IDS_MAP_TYPE_FIRST + kMapTypes[i].code));
            for (int i = 0; i < 3; ++i) ComboBoxAddString(dialog, IDC_PM_TECHNIQUE, ResourceText(kMsgTechniqueFirst + i));
            SelectSegmentInList(dialog, figure, g_maps->segment, IDC_PM_SEGMENT);
            // Last, because it selects rows in the Type and Technique lists, which must already
            // hold their entries.
            FillProjectionMapList(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            MapsCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_DRAWITEM:
            DrawPreview(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CLOSE: EndDialog(dialog, 1); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

Segment* RunAddSegmentDialog(CharacterWindow* window, bool* named) {
    AddSegmentRun run;
    run.window = window;
    // The previous pointer is kept and put back afterwards, so a run started inside another does
    // not leave the outer one without its state.
    AddSegmentRun* outer = g_add;
    g_add = &run;
    DialogBoxRes(GetFrameWindow(), AddSegmentDlgHandler, "DlgAddSegment");
    g_add = outer;
    // Written on every return, so after a cancel the caller reads false and not an old value.
    if (named) *named = run.named;
    return run.added;
}

void RunProjectionMapsDialog(CharacterWindow* window) {
    MapsRun run;
    run.window = window;
    Figure* figure = window->GetFigure();
    // With no current segment the dialog starts on the figure's root; with neither, it does not
    // open, as there would be no maps to show.
    run.segment = window->CurrentSegment() ? window->CurrentSegment() : (figure ? figure->rootSegment : nullptr);
    if (!run.segment) return;
    MapsRun* outer = g_maps;
    g_maps = &run;
    DialogBoxRes(GetFrameWindow(), SegmentAttributesDlgHandler, "DlgSegmentAttributes");
    g_maps = outer;
}
