/*
 * Runs a modal dialog that edits the chain of decals hung on one segment. DlgDecalListProc passes
 * control notifications to Command, which changes the current decal through the caller's pointer;
 * when the chain or the choice changes, the fields and the preview are filled again from the decal
 * that is then current. The target, the preview switch and two edit flags are file-wide state, so
 * the code serves one open dialog at a time. The current pointer has to move off a decal before
 * that decal is freed.
 */
#include "modelling/win32/decal_list_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/file_preview.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "imaging/image.h"
#include "imaging/win32/movie_player.h"
#include "modelling/decal_list.h"
#include "resources/resource_ids.h"
#include "resources/shape_ids.h"

namespace {

constexpr int kHelpContext = 12010;
constexpr int kMsgWholePathUnnamed = 13511;
// Play modes in the order of their radio buttons' ids (13066 Stop .. 13069 Ping-Pong).
constexpr std::uint8_t kModeOfButton[4] = {3, 0, 2, 1};
// The inverse of kModeOfButton, indexed by the stored mode. Repeat, for example, is the third
// button (index 2), is stored as mode 2, and entry 2 here leads back to it; Stop is button 0, mode
// 3, entry 3. Change both tables together.
constexpr int kButtonOfMode[4] = {IDC_DECAL_HOLD_LAST, IDC_DECAL_PINGPONG, IDC_DECAL_REPEAT, IDC_DECAL_STOP};
// The position in this table is the index into Decal::settings, so the order is part of the data:
// IDC_DECAL_STEP at 3 reads and writes settings[3]. The play mode has settings[5] and is handled
// apart.
constexpr int kSequenceFields[5] = {IDC_DECAL_WAIT, IDC_DECAL_START, IDC_DECAL_END, IDC_DECAL_STEP, IDC_DECAL_HOLD};

// Holds borrowed pointers to the segment and to the caller's current-decal variable; nothing here
// frees them.
DecalListTarget g_target;
bool g_preview = true;
// True while the code itself writes to the controls. Setting an edit box's text sends EN_CHANGE
// just as typing does, and Command ignores such notifications while this is set.
bool g_filling = false;
// Set by typing in the value box and cleared once the text is stored or replaced by a decal's own
// value.
bool g_valueEdited = false;

// Null both when no target is set and when the segment has no current decal, so callers need just
// one test.
Decal* Current() { return g_target.current ? *g_target.current : nullptr; }
Segment* TheSegment() { return g_target.segment; }

void Changed() {
    if (TheSegment()) TheSegment()->flags |= SEG_SURFACE_MAP_CHANGED;
}

// The name the list and the "File Name:" field show: the picture's file, or for a picture
// that did not load the text the document gives, as it was written.
std::string PictureName(const Decal& d) {
    if (d.image && !d.image->fileName.empty()) return d.image->fileName;
    return d.imagePath;
}

// The file the preview square opens: only a picture that was read. The text a document
// gives for one that was not may be a file refused, declined on a share or never there.
std::string PreviewName(const Decal& d) {
    return d.image && !(d.image->flags & kImageMissing) ? d.image->fileName : std::string();
}

// A new current decal: the window's decal sprite and glue mask belong to the old one.
void MakeCurrent(Decal* decal) {
    // The pointer is written before release runs, so a callback that looks at the current decal
    // meets the new one. Null is a valid argument: it is what remains after the last decal of the
    // chain is removed.
    if (g_target.current) *g_target.current = decal;
    if (g_target.release) g_target.release();
}

// Rows follow the order of the chain, and Command turns a row number back into a decal with
// DecalAt, so no decal may be skipped here. The tab splits a row into file name and type name.
// Selecting a row by code sends no LBN_SELCHANGE, so refilling does not lead back into Command.
void FillDecalList(HWND d) {
    ListBoxResetContent(d, IDC_DECAL_LIST);
    if (!TheSegment()) return;
    for (const Decal* decal = TheSegment()->surfaceMap; decal; decal = decal->next) {
        ListBoxAddString(d, IDC_DECAL_LIST,
                         std::string(String(PictureName(*decal).c_str()).FileName().Text()) + "\t" +
                             ResString(kDecalTypeNameBase + decal->kind).Text());
    }
    ListBoxSetCurSel(d, IDC_DECAL_LIST, DecalIndex(TheSegment(), Current()));
}

void EnableDecalFields(HWND d, bool on) {
    // The controls that need a current decal. Add and the preview switch are left out, so that
    // both still work while the list is empty.
    static const int kFields[] = {IDC_DECAL_REMOVE,   IDC_DECAL_DUPLICATE, IDC_DECAL_CLEAR,   IDC_DECAL_REPLACE,
                                  IDC_DECAL_GLUE_SELECTED,
                                  IDC_DECAL_EDIT,     IDC_DECAL_UP,        IDC_DECAL_DOWN,    IDC_DECAL_TYPE,
                                  IDC_DECAL_VALUE,    IDC_DECAL_CACHE,     IDC_DECAL_SEE_THRU, IDC_DECAL_WAIT,
                                  IDC_DECAL_START,    IDC_DECAL_END,       IDC_DECAL_STEP,    IDC_DECAL_HOLD,
                                  IDC_DECAL_STOP,     IDC_DECAL_HOLD_LAST, IDC_DECAL_REPEAT,  IDC_DECAL_PINGPONG,
                                  IDC_DECAL_SET_COLOR, IDC_DECAL_COLOR_GROUP};
    for (int id : kFields) EnableDlgControl(d, id, on);
}

// Copies the current decal into the controls without changing it. Both ways out must clear
// g_filling, or later typing in the boxes would be ignored.
void ShowDecalFields(HWND d) {
    g_filling = true;
    Decal* decal = Current();
    if (!decal) {
        SetDlgControlText(d, IDC_DECAL_INFO, "");
        SetDlgControlText(d, IDC_DECAL_FILE, "");
        EnableDecalFields(d, false);
        InvalidateDlgControl(d, IDC_DECAL_SWATCH, true);
        g_filling = false;
        return;
    }
    // Enables the whole set first; the lines below then switch off what this decal cannot use. In
    // the other order this call would undo them.
    EnableDecalFields(d, true);
    SetDlgControlText(d, IDC_DECAL_FILE, PictureName(*decal));
    const Image* image = decal->image;
    char info[64] = {};
    // The depth is given in bits per pixel: 3 channels show as 24, 4 channels as 32. Without an
    // image the text stays empty.
    if (image)
        std::snprintf(info, sizeof info, ResString(IDS_DECAL_INFO_FORMAT).Text(), image->width, image->height,
                      8 * image->channels);
    SetDlgControlText(d, IDC_DECAL_INFO, info);
    // A picture with its own alpha needs no transparent colour.
    const bool keyed = image && image->channels < 4;
    EnableDlgControl(d, IDC_DECAL_COLOR_GROUP, keyed);
    EnableDlgControl(d, IDC_DECAL_SET_COLOR, keyed);
    InvalidateDlgControl(d, IDC_DECAL_SWATCH, true);
    SetDlgButtonCheck(d, IDC_DECAL_SEE_THRU, (decal->flags & 0x01) ? 1 : 0);
    // The box means the opposite of the flag: a temporary picture shows as not cached.
    SetDlgButtonCheck(d, IDC_DECAL_CACHE, image && !(image->flags & kImageTemporary) ? 1 : 0);
    const int index = DecalTypeIndex(decal->kind);
    if (index >= 0) ComboBoxSetCurSel(d, IDC_DECAL_TYPE, index);
    // Shown as it is: only what the user types is held to the type's range.
    SetEditBoxValue(d, IDC_DECAL_VALUE, "%hd", static_cast<short>(DecalPercent(*decal)));
    for (int i = 0; i < 5; ++i) SetEditBoxValue(d, kSequenceFields[i], "%hd", static_cast<short>(decal->settings[i]));
    // The mask keeps any stored number inside the four-entry table: 6 & 3 gives 2, which shows
    // Repeat.
    CheckRadioGroup(d, IDC_DECAL_STOP, IDC_DECAL_PINGPONG, kButtonOfMode[decal->settings[5] & 3]);
    EnableDlgControl(d, IDC_DECAL_UP, DecalIndex(TheSegment(), decal) > 0);
    EnableDlgControl(d, IDC_DECAL_DOWN, decal->next != nullptr);
    // The box now holds the decal's own value, so leaving it must not count as an edit.
    g_valueEdited = false;
    g_filling = false;
}

// The preview square shows the current decal afresh: a movie still playing in it is
// stopped first, or the square would never give way to the next picture.
void ShowNewPreview(HWND d) {
    StopMovie();
    ReleasePreview();
    InvalidateDlgControl(d, IDC_DECAL_PREVIEW, true);
}

// All three steps read Current(), so the current decal must be settled before this is called.
void Refresh(HWND d) {
    FillDecalList(d);
    ShowDecalFields(d);
    ShowNewPreview(d);
}

void InitDecalDialog(HWND d) {
    // Paired with EnableAllWindows on WM_DESTROY.
    DisableAllWindows();
    CenterWindow(d);
    std::string show;
    GetProfileString("SCULPTURE", "ShowDecalPreview", "ON", &show);
    g_preview = show == "ON";
    SetDlgButtonCheck(d, IDC_DECAL_SHOW_PREVIEW, g_preview ? 1 : 0);
    const int stop = 70;
    ListBoxSetTabStops(d, IDC_DECAL_LIST, 1, &stop);
    ComboBoxResetContent(d, IDC_DECAL_TYPE);
    // Entries are added in the order of kDecalTypes, because Command uses the chosen index
    // directly on that table.
    for (const DecalType& t : kDecalTypes) ComboBoxAddString(d, IDC_DECAL_TYPE, ResString(t.nameId).Text());
    // The window's decal stays current when it is in the list; else the first one is.
    if (g_target.current && TheSegment() && DecalIndex(TheSegment(), *g_target.current) < 0)
        *g_target.current = TheSegment()->surfaceMap;
    FillDecalList(d);
    ShowDecalFields(d);
}

// Stores the typed percentage, and does so only after real typing. A parameter of 0.125 cannot be
// written as a whole percentage, so merely passing through the box must not write the shown number
// back.
void StoreValue(HWND d) {
    Decal* decal = Current();
    if (!decal || !g_valueEdited) return;
    g_valueEdited = false;
    std::string text;
    GetEditBoxString(d, IDC_DECAL_VALUE, &text);
    // Text without a leading number gives 0 from strtol, which is then held to the range of the
    // decal's kind like any other entry. An accepted 50 is stored below as 0.5.
    const int percent = ClampDecalPercent(decal->kind, std::strtol(text.c_str(), nullptr, 10));
    // Shows the clamped number. Without the guard this write would raise EN_CHANGE and mark the
    // value as edited again.
    g_filling = true;
    SetEditBoxValue(d, IDC_DECAL_VALUE, "%hd", static_cast<short>(percent));
    g_filling = false;
    decal->parameter = static_cast<float>(percent) / 100.0f;
    Changed();
}

void StoreSequence(HWND d, int id) {
    Decal* decal = Current();
    if (!decal) return;
    for (int i = 0; i < 5; ++i) {
        if (kSequenceFields[i] != id) continue;
        // Starts from the stored setting, which is replaced only if the box yields a number.
        short value = decal->settings[i];
        if (GetEditBoxValue(d, id, &value)) decal->settings[i] = value;
    }
    Changed();
}

void ChooseKeyColour(HWND d) {
    Decal* decal = Current();
    if (!decal || !decal->image) return;
    // ChooseColorDlg is given no owner window, so this dialog is disabled by hand while the colour
    // is chosen, then enabled and given the focus again.
    EnableWindow(d, FALSE);
    COLORREF colour = decal->image->keyColor & 0xFFFFFF;
    if (ChooseColorDlg(&colour)) {
        decal->image->keyColor = colour;
        Changed();
    }
    EnableWindow(d, TRUE);
    SetFocus(d);
    InvalidateDlgControl(d, IDC_DECAL_SWATCH, true);
    // The window's sprite was cut out with the former key colour, so it has to be built again.
    if (g_target.release) g_target.release();
}

void DrawItem(DlgMessage* m) {
    const int id = m->DrawItemControlId();
    if (id == IDC_DECAL_SWATCH) {
        const Decal* decal = Current();
        // The same test as in ShowDecalFields: a picture with four channels has no key colour to
        // show, and the swatch blends into the dialog's face.
        const COLORREF colour = decal && decal->image && decal->image->channels < 4 ? decal->image->keyColor & 0xFFFFFF
                                                                                     : GetSysColor(COLOR_BTNFACE);
        DrawColorSwatch(m->window, IDC_DECAL_SWATCH, colour);
    } else if (id == IDC_DECAL_PREVIEW) {
        DrawPreviewItem(m, Current() ? PreviewName(*Current()) : std::string(), g_preview && Current());
    }
}

// Hands the decal's picture to the program registered for its extension, once it is known
// to be a picture the program read (a name from a document may be any file, and that
// program runs whatever it is given); else starts nothing and says why.
void EditPicture(HWND d, const Decal& decal) {
    std::string path;
    const DecalEditCheck check = DecalPictureToEdit(decal, &path);
    if (check == kDecalEditRefused) {
        ShowFileNameRefusal(CheckFileName(path.c_str()), String(path.c_str()));
        return;
    }
    if (check == kDecalEditPicture) {
        // The other program starts in another folder: it is given the whole path, exactly.
        // A current folder the code page cannot name (under 932 a folder A¥B, which a best
        // fit turns into A\B) would hand it another file: then nothing starts.
        std::string whole;
        if (!WholePathName(path, &whole)) {
            ShowMessage(ResString(kMsgWholePathUnnamed) + path.c_str() + "]", 7, d, IDS_PROGRAM_TITLE);
            return;
        }
        path = whole;
        if (OpenWithAssociatedProgram(d, path)) return;
    }
    // Reached in two ways: the check turned the picture down, or it passed and no associated
    // program could be started. The second case falls through to IDS_DECAL_NO_EDITOR.
    const int why = check == kDecalEditNotRead      ? IDS_DECAL_NOT_READ
                    : check == kDecalEditNotPicture ? IDS_DECAL_NOT_PICTURE
                    : check == kDecalEditNotItsKind ? IDS_DECAL_NOT_ITS_KIND
                                                    : IDS_DECAL_NO_EDITOR;
    ShowMessage(ResString(why) + path.c_str() + "]", 7, d, IDS_PROGRAM_TITLE);
}

bool ChoosePicture(HWND d, std::string* path) {
    std::string extension = "tga";
    path->clear();
    return OpenFileDialog(d, IDS_OPEN_DECAL_IMAGE, IDS_DECAL_FILTER, path, &extension, "DEC") != 0;
}

void Command(HWND d, int id, int code) {
    Segment* s = TheSegment();
    // Read once on entry. After MakeCurrent this still names the former decal, which the Remove
    // case depends on.
    Decal* decal = Current();
    switch (id) {
        case IDC_DECAL_LIST:
            if (code == LBN_SELCHANGE) {
                MakeCurrent(DecalAt(s, ListBoxGetCurSel(d, IDC_DECAL_LIST)));
                ShowDecalFields(d);
                ShowNewPreview(d);
            }
            break;
        case IDC_DECAL_ADD: {
            std::string path;
            if (ChoosePicture(d, &path)) AddDecalFile(d, path);
            break;
        }
        case IDC_DECAL_REPLACE: {
            std::string path;
            if (decal && ChoosePicture(d, &path)) ReplaceDecalFile(d, path);
            break;
        }
        case IDC_DECAL_DUPLICATE:
            if (decal) {
                if (Decal* copy = DuplicateDecal(s, decal)) MakeCurrent(copy);
                Refresh(d);
            }
            break;
        case IDC_DECAL_REMOVE:
            // The window forgets the decal before it is freed.
            if (decal) {
                // The successor is read while the decal still exists. With A, B, C and B current,
                // C becomes current; removing C leaves none, and ShowDecalFields then disables the
                // fields.
                Decal* following = decal->next;
                MakeCurrent(following);
                RemoveDecal(s, decal);
                Refresh(d);
            }
            break;
        case IDC_DECAL_CLEAR:
            if (decal) ClearDecalItems(s, decal);
            break;
        case IDC_DECAL_GLUE_SELECTED:
            if (decal && g_target.glueSelected) {
                // A positive count needs no message; 0 means no patch was selected and a negative
                // result means the gluing failed.
                const int glued = g_target.glueSelected(decal);
                if (glued == 0) MessageBoxRes(IDS_NO_PATCH_SELECTED, 0, d, IDS_PROGRAM_TITLE);
                if (glued < 0) MessageBoxRes(IDS_TROUBLE_CREATING_DECAL, 0, d, IDS_PROGRAM_TITLE);
            }
            break;
        case IDC_DECAL_UP:
        case IDC_DECAL_DOWN:
            if (decal && MoveDecal(s, decal, id == IDC_DECAL_UP)) Refresh(d);
            break;
        case IDC_DECAL_TYPE:
            if (code == CBN_SELCHANGE && decal && !g_filling) {
                const int index = ComboBoxGetCurSel(d, IDC_DECAL_TYPE);
                if (index >= 0 && index < kDecalTypeCount) SetDecalType(s, decal, kDecalTypes[index].type);
                FillDecalList(d);
            }
            break;
        case IDC_DECAL_VALUE:
            if (g_filling) break;
            if (code == EN_CHANGE) g_valueEdited = true;
            // Clicking another row takes the focus from the box first, so the typed value still
            // goes to the decal it was typed for.
            if (code == EN_KILLFOCUS) StoreValue(d);
            break;
        case IDC_DECAL_WAIT:
        case IDC_DECAL_START:
        case IDC_DECAL_END:
        case IDC_DECAL_STEP:
        case IDC_DECAL_HOLD:
            if (code == EN_KILLFOCUS && !g_filling) StoreSequence(d, id);
            break;
        case IDC_DECAL_STOP:
        case IDC_DECAL_HOLD_LAST:
        case IDC_DECAL_REPEAT:
        case IDC_DECAL_PINGPONG:
            CheckRadioGroup(d, IDC_DECAL_STOP, IDC_DECAL_PINGPONG, id);
            if (decal) {
                // Relies on the four button ids being consecutive: Ping-Pong is IDC_DECAL_STOP +
                // 3, and entry 3 gives mode 1.
                decal->settings[5] = kModeOfButton[id - IDC_DECAL_STOP];
                Changed();
            }
            break;
        case IDC_DECAL_SEE_THRU:
            if (decal) {
                decal->flags ^= 0x01;
                SetDlgButtonCheck(d, id, (decal->flags & 0x01) ? 1 : 0);
                Changed();
                // See-thru changes how the sprite is drawn, so the one already built no longer
                // fits.
                if (g_target.release) g_target.release();
            }
            break;
        case IDC_DECAL_CACHE:
            if (decal && decal->image) {
                decal->image->flags ^= kImageTemporary;
                SetDlgButtonCheck(d, id, (decal->image->flags & kImageTemporary) ? 0 : 1);
            }
            break;
        case IDC_DECAL_SET_COLOR:
            ChooseKeyColour(d);
            break;
        case IDC_DECAL_EDIT:
            if (decal) EditPicture(d, *decal);
            break;
        case IDC_DECAL_SHOW_PREVIEW:
            g_preview = !g_preview;
            SetDlgButtonCheck(d, id, g_preview ? 1 : 0);
            WriteProfileString("SCULPTURE", "ShowDecalPreview", g_preview ? "ON" : "OFF");
            ShowNewPreview(d);
            break;
        case IDOK:
        case IDCANCEL:
            // Enter can close the dialog while the value box still has the focus, before any
            // EN_KILLFOCUS, so a pending value is stored here.
            StoreValue(d);
            StopMovie();
            ReleasePreview();
            EndDialog(d, 1);
            break;
        case IDC_HELP_BUTTON:
            if (!ShowHelpContext(IDS_HELP_FILE, kHelpContext))
                MessageBoxRes(IDS_HELP_NOT_FOUND, 0, d, IDS_PROGRAM_TITLE);
            break;
        default:
            break;
    }
}

}  // namespace

void SetDecalListTarget(const DecalListTarget& target) { g_target = target; }

void RunDecalListDialog(HWND owner, const DecalListTarget& target) {
    // Set before the call because WM_INITDIALOG is handled inside it. The reset afterwards drops
    // the borrowed pointers and whatever the callbacks hold.
    g_target = target;
    DialogBoxRes(owner, DlgDecalListProc, "DlgDecalList");
    g_target = DecalListTarget{};
}

int AddDecalFile(HWND d, const std::string& path) {
    Segment* s = TheSegment();
    if (!s) return 0;
    Decal* decal = AddDecal(s, Current(), path);
    if (!decal) return 0;
    MakeCurrent(decal);
    Refresh(d);
    return 1;
}

// The Decal object stays and just its picture changes, so the current pointer remains valid and
// only release is needed, not MakeCurrent.
int ReplaceDecalFile(HWND d, const std::string& path) {
    Segment* s = TheSegment();
    Decal* decal = Current();
    if (!s || !decal || !ReplaceDecalImage(s, decal, path)) return 0;
    if (g_target.release) g_target.release();
    Refresh(d);
    return 1;
}

INT_PTR CALLBACK DlgDecalListProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    DlgMessage m;
    m.Set(d, message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            InitDecalDialog(d);
            return 1;
        case WM_COMMAND:
            Command(d, m.CommandId(), m.NotifyCode());
            return 1;
        case WM_DRAWITEM:
            DrawItem(&m);
            return 1;
        case WM_CLOSE:
            // Closing by the title bar takes the same path as OK, so a pending value is stored
            // then too.
            Command(d, IDOK, 0);
            return 1;
        case WM_DESTROY:
            StopMovie();
            EnableAllWindows();
            return 0;
        default:
            return 0;
    }
}
