/*
 * Reaches child controls by their parent's handle and an id, to read and set texts, numbers, lists
 * and check states, and to place, enable and focus them. Lookups go through FindDlgControl, and a
 * control that is not there generally gives a default result. Draw buttons keep their state in the
 * owner Window's descriptors, system buttons in the control itself, and the check functions choose
 * between the two. Edit boxes and other controls can be subclassed: the old procedure is kept as a
 * window property, and an edited text is reported to the parent when the focus leaves. The last
 * functions look for waiting input that should stop a long task.
 */
#include "foundation/windows/dialog_controls.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/control_fit.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/custom_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"

// Builds the message a control would send: id in the low word, code in the high word. Id 5 with
// code 2 gives 131077. lParam is null when the dialog has no such control.
void DlgMessage::SetCommand(HWND dialog, int id, int code) {
    Set(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<unsigned>(id) + static_cast<unsigned>(code) * 65536u),
        reinterpret_cast<LPARAM>(FindDlgControl(dialog, id)));
}

int DlgMessage::DrawItemControlId() const {
    if (message != WM_DRAWITEM) return 0;
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Answers only for a request to draw the whole item. Changes of focus or selection alone give
    // 0, as does any other message.
    return item && (item->itemAction & ODA_DRAWENTIRE) ? static_cast<int>(LOWORD(item->CtlID)) : 0;
}

namespace {
void DebugLine(const char* format, int id) {
    char line[96];
    std::snprintf(line, sizeof line, format, id);
    OutputDebugStringA(line);
}
}  // namespace

namespace {
// Controls found before, per thread (controls belong to the thread that made them). Walking
// the children costs a round trip to the window server per child under Wine, and a window
// of a few hundred controls (the Material window) looks its controls up many times per
// edit; the cached handle itself is checked without one.
struct FoundControl {
    // An empty slot has a null dialog, which FindDlgControl turns away before it looks here, so it
    // can't match.
    HWND dialog = nullptr;
    WORD id = 0;
    HWND child = nullptr;
};
constexpr std::size_t kFoundControls = 1024;
thread_local FoundControl t_found[kFoundControls];

// Each dialog and id has exactly one slot, and a later pair that lands there replaces the earlier
// one. Within a dialog, neighbouring ids get neighbouring slots and ids 1024 apart share one.
FoundControl& FoundSlot(HWND dialog, WORD id) {
    const auto key = reinterpret_cast<std::uintptr_t>(dialog) * 31u + id;
    return t_found[key % kFoundControls];
}

// A remembered handle may have been destroyed, given to another window, moved to another parent or
// renumbered since, so all of this is checked on each use. GA_PARENT gives the true parent, where
// GetParent could give an owner.
bool IsControl(HWND dialog, WORD id, HWND child) {
    return IsWindow(child) && GetAncestor(child, GA_PARENT) == dialog && LOWORD(GetWindowLongPtrA(child, GWLP_ID)) == id;
}
}  // namespace

HWND FindDlgControl(HWND dialog, int id) {
    if (!dialog || !IsWindow(dialog)) return nullptr;
    // Only the low 16 bits count, so id 65537 finds control 1.
    const WORD wanted = static_cast<WORD>(id);
    FoundControl& slot = FoundSlot(dialog, wanted);
    // A slot that fails the check is not cleared; the walk below overwrites it if it finds a
    // single match.
    if (slot.dialog == dialog && slot.id == wanted && IsControl(dialog, wanted, slot.child)) return slot.child;
    // Direct children only, compared by the low half of their id. The first one in order is
    // the answer; it is remembered only when no other child has its id, so a remembered
    // answer stays the first.
    HWND found = nullptr;
    bool alone = true;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (LOWORD(GetWindowLongPtrA(child, GWLP_ID)) != wanted) continue;
        if (found) {
            alone = false;
            break;
        }
        found = child;
    }
    if (found && alone) slot = FoundControl{dialog, wanted, found};
    return found;
}

HWND GetDlgItemHandle(HWND dialog, int id) { return FindDlgControl(dialog, id); }

// A flag turns a field into a distance from the right or bottom edge. In a client area 400 wide, x
// 90 with kFromRight gives 310. With kWidthFromRight a width of 20 gives 380, whatever x is.
// Nothing is clamped, so a very small window can give negative sizes.
ControlGeometry PlaceControl(const ControlDescriptor& d, int right, int bottom) {
    ControlGeometry g{d.x, d.y, d.width, d.height};
    if (d.flags & kFromRight) g.x = right - d.x;
    if (d.flags & kFromBottom) g.y = bottom - d.y;
    if (d.flags & kWidthFromRight) g.width = right - d.width;
    if (d.flags & kHeightFromBottom) g.height = bottom - d.height;
    return g;
}

// ---- Edit boxes --------------------------------------------------------------------------

std::string WindowText(HWND window) {
    if (!window) return std::string();
    // The length the system gives may count more bytes than the text takes (never fewer),
    // and the text may change before it is read. The buffer holds two bytes more than the
    // text needs: a text that reaches into them may have been cut at the buffer's end, where
    // a character of two bytes is left out or halved, so it is read again into a larger one.
    constexpr int kMost = 1 << 29;  // far past any text a control holds; keeps int sizes
    // The three extra bytes are the terminator and the two spare ones. A reported length of 10
    // gives room 13: reading 10 bytes is accepted, reading 11 sends the loop round again with room
    // 26.
    std::size_t room = static_cast<std::size_t>(std::clamp(GetWindowTextLengthA(window), 0, kMost)) + 3;
    for (;;) {
        std::string text(room, '\0');
        const int read = GetWindowTextA(window, &text[0], static_cast<int>(room));
        if (read <= 0) return std::string();
        if (static_cast<std::size_t>(read) + 2 < room) {
            // The length the system returned may be too high, so the text ends at its first zero
            // byte.
            text.resize(strnlen(text.c_str(), static_cast<std::size_t>(read)));
            return text;
        }
        // The buffer has reached its largest size, so a cut text is accepted here, shortened to
        // whole characters.
        if (room > static_cast<std::size_t>(kMost)) {
            text.resize(WholeCharsWithin(text.c_str(), room - 3));
            return text;
        }
        room *= 2;
    }
}

int SetEditBoxText(HWND dialog, int id, const std::string& text) {
    HWND control = FindDlgControl(dialog, id);
    if (!control) {
        DebugLine("Bad parent window in SetEditBoxText, ID = %d\n", id);
        return 0;
    }
    return SetWindowTextA(control, text.c_str()) ? 1 : 0;
}

namespace {
// The format must suit the value as printf receives it. The wrappers below widen short to int and
// float to double, while long stays long and needs %ld. The text is cut at 255 bytes.
template <typename T>
int SetValue(HWND dialog, int id, const char* format, T value, const char* debug) {
    HWND control = FindDlgControl(dialog, id);
    if (!control) {
        DebugLine(debug, id);
        return 0;
    }
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return SetWindowTextA(control, text) ? 1 : 0;
}

// Returns the length of the whole text, not a yes or no: "12 mm" read as a float stores 12 and
// returns 5. The number is read into a local first, so a missing control or a text that doesn't
// start with a number returns 0 and leaves *value as it was.
template <typename T>
int GetValue(HWND dialog, int id, const char* format, T* value, const char* debug) {
    HWND control = FindDlgControl(dialog, id);
    if (!control) {
        DebugLine(debug, id);
        return 0;
    }
    const std::string text = WindowText(control);
    T read{};
    if (std::sscanf(text.c_str(), format, &read) != 1) return 0;
    *value = read;
    return static_cast<int>(text.size());
}
}  // namespace

int SetEditBoxValue(HWND dialog, int id, const char* format, short value) {
    return SetValue(dialog, id, format, static_cast<int>(value), "Bad parent window in SetEditBoxValue 1, ID = %d\n");
}
int SetEditBoxValue(HWND dialog, int id, const char* format, long value) {
    return SetValue(dialog, id, format, value, "Bad parent window in SetEditBoxValue 2, ID = %d\n");
}
int SetEditBoxValue(HWND dialog, int id, const char* format, float value) {
    return SetValue(dialog, id, format, static_cast<double>(value), "Bad parent window in SetEditBoxValue 3, ID = %d\n");
}

int GetEditBoxText(HWND dialog, int id, char* buffer) {
    std::string text;
    // With no such control the string comes back empty, so the buffer still gets its terminator
    // and the result is 0.
    GetEditBoxString(dialog, id, &text);
    // A cut that fell between the two bytes of a character would leave a lead byte that
    // takes whatever follows the text as its second half.
    const std::size_t kept = WholeCharsWithin(text.c_str(), 256);
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
    return static_cast<int>(kept);
}

int GetEditBoxString(HWND dialog, int id, std::string* out) {
    HWND control = FindDlgControl(dialog, id);
    if (!control) {
        DebugLine("Bad parent window in GetEditBoxText, ID = %d\n", id);
        out->clear();
        return 0;
    }
    *out = WindowText(control);
    return static_cast<int>(out->size());
}

int GetEditBoxValue(HWND dialog, int id, float* value) {
    return GetValue(dialog, id, "%g", value, "Bad parent window in GetEditBoxValue 1, ID = %d\n");
}
int GetEditBoxValue(HWND dialog, int id, long* value) {
    return GetValue(dialog, id, "%ld", value, "Bad parent window in GetEditBoxValue 2, ID = %d\n");
}
int GetEditBoxValue(HWND dialog, int id, short* value) {
    return GetValue(dialog, id, "%hd", value, "Bad parent window in GetEditBoxValue 3, ID = %d\n");
}

namespace {
// Name of a window property on an edit box whose number was put there by the program. While it is
// set, GetTypedEditBoxValue returns 0 and leaves the caller's value alone. Changing the text
// doesn't remove it; ForgetEditBoxShown does.
constexpr const char* kShownMark = "KxShownValue";
}  // namespace

void MarkEditBoxShown(HWND dialog, int id) {
    if (HWND c = FindDlgControl(dialog, id)) SetPropA(c, kShownMark, reinterpret_cast<HANDLE>(1));
}
void ForgetEditBoxShown(HWND dialog, int id) {
    if (HWND c = FindDlgControl(dialog, id)) RemovePropA(c, kShownMark);
}
int GetTypedEditBoxValue(HWND dialog, int id, float* value) {
    HWND c = FindDlgControl(dialog, id);
    if (c && GetPropA(c, kShownMark)) return 0;
    return GetEditBoxValue(dialog, id, value);
}

void EditBoxSelectAll(HWND dialog, int id) {
    if (HWND c = FindDlgControl(dialog, id)) SendMessageA(c, EM_SETSEL, 0, -1);
}
// The limit holds for what the user enters; SetWindowTextA can still put in a longer text.
void EditBoxLimitText(HWND dialog, int id, int length) {
    if (HWND c = FindDlgControl(dialog, id)) SendMessageA(c, EM_LIMITTEXT, static_cast<WPARAM>(length), 0);
}

// ---- Lists and combo boxes ---------------------------------------------------------------------

namespace {
// `missing` is the answer when the control does not exist: 0 for actions, 0xFFFF for selections
// and counts, -1 for item data. An error from an existing control passes through unchanged, so
// ListBoxGetCurSel gives 65535 for no control but -1 for no selection.
LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT missing) {
    HWND control = FindDlgControl(dialog, id);
    return control ? SendMessageA(control, message, wParam, lParam) : missing;
}
LPARAM Text(const char* text) { return reinterpret_cast<LPARAM>(text); }
}  // namespace

int ListBoxAddText(HWND d, int id, const char* text) { return static_cast<int>(Send(d, id, LB_ADDSTRING, 0, Text(text), 0)); }
int ListBoxAddString(HWND d, int id, const std::string& text) { return ListBoxAddText(d, id, text.c_str()); }
// LB_INSERTSTRING puts the text at the index even in a sorted list, and index -1 adds it at the
// end.
int ListBoxInsertText(HWND d, int id, int index, const char* text) {
    return static_cast<int>(Send(d, id, LB_INSERTSTRING, static_cast<WPARAM>(index), Text(text), 0));
}
int ListBoxInsertString(HWND d, int id, int index, const std::string& text) {
    return ListBoxInsertText(d, id, index, text.c_str());
}
int ListBoxDeleteString(HWND d, int id, int index) {
    return static_cast<int>(Send(d, id, LB_DELETESTRING, static_cast<WPARAM>(index), 0, 0));
}
int ListBoxResetContent(HWND d, int id) { return static_cast<int>(Send(d, id, LB_RESETCONTENT, 0, 0, 0)); }
// Returns 1 or 0 instead of the list box's own answer. Index -1 clears the selection, but the
// system answers LB_ERR for it, so the result is 0 although it worked.
int ListBoxSetCurSel(HWND d, int id, int index) {
    HWND control = FindDlgControl(d, id);
    if (!control) return 0;
    return SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0) != LB_ERR ? 1 : 0;
}
// Works on multiple-selection lists. Here the state goes in wParam and the index in lParam, and
// index -1 applies to every item.
int ListBoxSetSel(HWND d, int id, int index, bool state) {
    return static_cast<int>(Send(d, id, LB_SETSEL, state ? TRUE : FALSE, index, 0));
}
int ListBoxGetCurSel(HWND d, int id) { return static_cast<int>(Send(d, id, LB_GETCURSEL, 0, 0, 0xFFFF)); }
int ListBoxSetTabStops(HWND d, int id, int count, const int* stops) {
    return static_cast<int>(Send(d, id, LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops), 0));
}
int ListBoxGetSelCount(HWND d, int id) { return static_cast<int>(Send(d, id, LB_GETSELCOUNT, 0, 0, 0xFFFF)); }
LRESULT ListBoxGetItemData(HWND d, int id, int index) {
    return Send(d, id, LB_GETITEMDATA, static_cast<WPARAM>(index), 0, -1);
}
int ComboBoxAddString(HWND d, int id, const std::string& text) {
    return static_cast<int>(Send(d, id, CB_ADDSTRING, 0, Text(text.c_str()), 0));
}
int ComboBoxDeleteString(HWND d, int id, int index) {
    return static_cast<int>(Send(d, id, CB_DELETESTRING, static_cast<WPARAM>(index), 0, 0));
}
// The search covers the whole list and takes the first item that begins with the text, ignoring
// case. "Wood" therefore selects "Woodgrain" if that comes first.
int ComboBoxSelectString(HWND d, int id, const std::string& text) {
    return static_cast<int>(Send(d, id, CB_SELECTSTRING, static_cast<WPARAM>(-1), Text(text.c_str()), 0));
}
int ComboBoxSetCurSel(HWND d, int id, int index) {
    return static_cast<int>(Send(d, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0, 0));
}
int ComboBoxGetCurSel(HWND d, int id) { return static_cast<int>(Send(d, id, CB_GETCURSEL, 0, 0, 0xFFFF)); }
int ComboBoxGetLBText(HWND d, int id, char* buffer) {
    // Emptied first, so the early returns leave an empty string behind.
    buffer[0] = '\0';
    HWND control = FindDlgControl(d, id);
    if (!control) return 0;
    const LRESULT sel = SendMessageA(control, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) return 0;
    // Guard the caller's 256-byte buffer against a longer item.
    if (SendMessageA(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) > 255) return 0;
    return static_cast<int>(SendMessageA(control, CB_GETLBTEXT, static_cast<WPARAM>(sel), Text(buffer)));
}
// The same selection as ComboBoxGetLBText reads, but without its limit of 255 bytes. No control,
// no selection and an empty item all give an empty string and 0.
int ComboBoxGetSelectedText(HWND d, int id, std::string* out) {
    out->clear();
    HWND control = FindDlgControl(d, id);
    if (!control) return 0;
    const LRESULT sel = SendMessageA(control, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) return 0;
    const LRESULT length = SendMessageA(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (length <= 0) return 0;
    // The length is never less than the bytes the text takes; twice it holds the text even
    // where the system counts characters.
    std::vector<char> buffer(static_cast<std::size_t>(length) * 2 + 2, '\0');
    if (SendMessageA(control, CB_GETLBTEXT, static_cast<WPARAM>(sel), Text(buffer.data())) <= 0) return 0;
    out->assign(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
    return static_cast<int>(out->size());
}
int ComboBoxResetContent(HWND d, int id) { return static_cast<int>(Send(d, id, CB_RESETCONTENT, 0, 0, 0)); }
int ComboBoxGetCount(HWND d, int id) { return static_cast<int>(Send(d, id, CB_GETCOUNT, 0, 0, 0xFFFF)); }

// ---- Descriptors -------------------------------------------------------------------------------

ControlDescriptor* FindControlRecord(HWND dialog, int id) {
    // A dialog with no Window object has no records. Callers such as SetDlgButtonCheck take null
    // as the sign to use the system's own messages.
    Window* owner = FindWindowObject(dialog);
    if (!owner) return nullptr;
    for (ControlDescriptor* d = owner->Controls(); d; d = d->next) {
        if (d->id == static_cast<std::uint16_t>(id)) return d;
    }
    return nullptr;
}

// The record is looked up afresh on each call from the parent's list and the control's id.
// Controls that share an id therefore share the first record with it.
ControlDescriptor* GetControlRecord(HWND control) {
    if (!control || !IsWindow(control)) return nullptr;
    HWND parent = GetParent(control);
    if (!parent) return nullptr;
    return FindControlRecord(parent, LOWORD(GetWindowLongPtrA(control, GWLP_ID)));
}

// Positions are worked out from the descriptor and the present client size, not from where the
// control stands, so repeated resizing adds up no error. Controls without an edge flag are not
// touched.
void RepositionOwnControls(Window* window) {
    if (!window || !window->Handle()) return;
    RECT client;
    GetClientRect(window->Handle(), &client);
    for (ControlDescriptor* d = window->Controls(); d; d = d->next) {
        if (!(d->flags & (kFromRight | kFromBottom | kWidthFromRight | kHeightFromBottom))) continue;
        HWND control = FindDlgControl(window->Handle(), d->id);
        if (!control) continue;
        const ControlGeometry g = PlaceControl(*d, client.right, client.bottom);
        MoveWindow(control, g.x, g.y, g.width, g.height, TRUE);
    }
}

// ---- Buttons -----------------------------------------------------------------------------------

namespace {
// A system button keeps its check state itself; for the others it is the kChecked flag in the
// record.
bool IsSystemButton(const ControlDescriptor* d) { return std::strcmp(d->className, "BUTTON") == 0; }

// Only marks the control for repainting, so several changes in a row can be shown by one paint.
void SetDrawButtonChecked(HWND dialog, ControlDescriptor* d, bool checked) {
    if (checked) {
        d->flags |= kChecked;
    } else {
        d->flags &= static_cast<std::uint16_t>(~kChecked);
    }
    if (HWND c = FindDlgControl(dialog, d->id)) InvalidateRect(c, nullptr, FALSE);
}
}  // namespace

// A group runs from a button with both the group and radio styles up to the next such button. With
// A and D as leaders in A B C D E, a call for B clears A and C and stops at D. The button itself
// is left alone, and nothing happens if no leader stands at or before it.
void UncheckRadioGroup(HWND dialog, ControlDescriptor* button) {
    Window* owner = FindWindowObject(dialog);
    if (!owner) return;
    const std::uint32_t leader = kStyleGroup | kStyleRadio;
    ControlDescriptor* start = nullptr;
    for (ControlDescriptor* d = owner->Controls(); d; d = d->next) {
        // Tested before the break below, so a button that leads its own group is found as the
        // start.
        if ((d->style & leader) == leader) start = d;
        if (d == button) break;
    }
    if (!start) return;
    for (ControlDescriptor* d = start; d; d = d->next) {
        if (d != start && (d->style & leader) == leader) break;
        if (d != button && (d->style & kStyleRadio)) SetDrawButtonChecked(dialog, d, false);
    }
}

int SetDlgButtonCheck(HWND dialog, int id, int state) {
    ControlDescriptor* d = FindControlRecord(dialog, id);
    if (!d) {
        HWND c = FindDlgControl(dialog, id);
        return c ? static_cast<int>(SendMessageA(c, BM_SETCHECK, static_cast<WPARAM>(state), 0)) : 0;
    }
    // Controls with a record must have a checkable style and are left unchanged in help mode. The
    // path above, for controls without a record, applies neither rule.
    if (!(d->style & (kStyleCheck | kStyleToggle | kStyleRadio))) return 0;
    if (IsHelpMode()) return 0;
    if (IsSystemButton(d)) {
        HWND c = FindDlgControl(dialog, id);
        // BM_SETCHECK returns zero, so a result of 1 comes only from the draw button path below.
        return c ? static_cast<int>(SendMessageA(c, BM_SETCHECK, static_cast<WPARAM>(state), 0)) : 0;
    }
    SetDrawButtonChecked(dialog, d, state != 0);
    // Only checking a radio button clears the others; unchecking one can leave its group with none
    // checked.
    if ((d->style & kStyleRadio) && state) UncheckRadioGroup(dialog, d);
    return 1;
}

int GetDlgButtonCheck(HWND dialog, int id) {
    ControlDescriptor* d = FindControlRecord(dialog, id);
    if (d && !IsSystemButton(d)) return (d->flags & kChecked) ? 1 : 0;
    HWND c = FindDlgControl(dialog, id);
    return c ? static_cast<int>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

void CheckDlgButtonOn(HWND dialog, int id) {
    if (dialog && IsWindow(dialog)) SetDlgButtonCheck(dialog, id, 1);
}
void CheckDlgButtonOff(HWND dialog, int id) {
    if (dialog && IsWindow(dialog)) SetDlgButtonCheck(dialog, id, 0);
}
// A system button in its third state, 2, also counts as checked here and is switched off.
void ToggleDlgButton(HWND dialog, int id) { SetDlgButtonCheck(dialog, id, GetDlgButtonCheck(dialog, id) ? 0 : 1); }

void CheckRadioGroup(HWND dialog, int first, int last, int checked) {
    ControlDescriptor* lastRecord = FindControlRecord(dialog, last);
    if (!lastRecord) {
        CheckRadioButton(dialog, first, last, checked);
        return;
    }
    // Walks the descriptor list from `first` through `last` in list order, so the ids between need
    // not be consecutive. The fallback above goes by the range of ids instead.
    ControlDescriptor* d = FindControlRecord(dialog, first);
    for (; d && d != lastRecord->next; d = d->next) SetDlgButtonCheck(dialog, d->id, d->id == checked ? 1 : 0);
}

// The button to keep is only spared, not checked; that is left to the caller.
void UncheckOtherToolButtons(HWND dialog, int keepId) {
    Window* owner = FindWindowObject(dialog);
    if (!owner) return;
    for (ControlDescriptor* d = owner->Controls(); d; d = d->next) {
        if ((d->flags & kToolButton) && d->id != keepId) SetDlgButtonCheck(dialog, d->id, 0);
    }
}

// ---- Other controls ------------------------------------------------------------------------------

void EnableDlgControl(HWND dialog, int id, bool enable) {
    HWND c = FindDlgControl(dialog, id);
    if (!c) return;
    // The window's enabled state and the descriptor's kDisabled flag are brought into line
    // separately, since either may already be right. The flag matters because a draw button
    // chooses its picture by it.
    if ((IsWindowEnabled(c) != FALSE) != enable) EnableWindow(c, enable ? TRUE : FALSE);
    if (ControlDescriptor* d = FindControlRecord(dialog, id)) {
        const bool disabled = (d->flags & kDisabled) != 0;
        // Equal values mean the flag is wrong: disabled and asked to enable, or enabled and asked
        // to disable. One flip corrects both cases.
        if (disabled == enable) {
            d->flags ^= kDisabled;
            InvalidateRect(c, nullptr, FALSE);
        }
    }
}

void ShowDlgControl(HWND dialog, int id) {
    if (HWND c = FindDlgControl(dialog, id)) ShowWindow(c, SW_SHOW);
}
void HideDlgControl(HWND dialog, int id) {
    if (HWND c = FindDlgControl(dialog, id)) ShowWindow(c, SW_HIDE);
}
void ShowDlgControlIf(HWND dialog, int id, bool show) {
    if (show) {
        ShowDlgControl(dialog, id);
    } else {
        HideDlgControl(dialog, id);
    }
}
void FocusDlgControl(HWND dialog, int id) {
    if (HWND c = FindDlgControl(dialog, id)) SetFocus(c);
}
void UpdateDlgControl(HWND dialog, int id) {
    if (HWND c = FindDlgControl(dialog, id)) UpdateWindow(c);
}
void InvalidateDlgControl(HWND dialog, int id, bool erase) {
    if (HWND c = FindDlgControl(dialog, id)) InvalidateRect(c, nullptr, erase ? TRUE : FALSE);
}
void SetDlgControlText(HWND dialog, int id, const std::string& text) {
    if (HWND c = FindDlgControl(dialog, id)) SetWindowTextA(c, text.c_str());
}

// Draws straight onto the control outside any paint message, so the swatch is lost when the
// control repaints and has to be drawn again.
void DrawColorSwatch(HWND dialog, int id, COLORREF rgb) {
    HWND c = FindDlgControl(dialog, id);
    if (!c) return;
    RECT r;
    GetClientRect(c, &r);
    const int right = r.right - 1, bottom = r.bottom - 1;
    HDC dc = GetDC(c);
    MoveToDC(dc, 0, bottom);
    LineToColor(dc, 0, 0, GetSysColor(COLOR_BTNSHADOW));
    LineToColor(dc, right, 0, GetSysColor(COLOR_BTNSHADOW));
    LineToColor(dc, right, bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
    LineToColor(dc, 0, bottom, GetSysColor(COLOR_BTNHIGHLIGHT));
    ReleaseDC(c, dc);
    FillRectColorWindow(c, 1, 1, right - 1, bottom - 1, rgb);
}

void CenterWindow(HWND window) {
    RECT area, r;
    // The work area is that of the primary monitor, without the taskbar.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(window, &r);
    const int width = r.right - r.left + 1, height = r.bottom - r.top + 1;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR DialogBoxRes(HWND parent, DLGPROC procedure, const char* templateName) {
    // The modal dialog runs its own message loop until it closes, so a drag under way is ended
    // before it opens.
    CancelMouseDrag();
    return DialogBoxParamA(GetInstance(), templateName, parent, procedure, 0);
}

// ---- Tab order ------------------------------------------------------------------------------------

ControlDescriptor* NextTabStop(ControlDescriptor* list, ControlDescriptor* current) {
    // A single pass, with the first stop remembered for wrapping round. With stops A, C and E, C
    // leads to E and E back to A. The current control is never its own answer, so the result is
    // null when it is the only stop or not in the list.
    bool seen = false;
    ControlDescriptor* firstStop = nullptr;
    for (ControlDescriptor* d = list; d; d = d->next) {
        if (d == current) {
            seen = true;
            continue;
        }
        if (!(d->style & kStyleTabStop)) continue;
        if (seen) return d;
        if (!firstStop) firstStop = d;
    }
    return seen ? firstStop : nullptr;
}

ControlDescriptor* PreviousTabStop(ControlDescriptor* list, ControlDescriptor* current) {
    // `before` ends up as the nearest stop ahead of the current one, and `lastAfter` as the last
    // stop in the list, used to wrap round. With stops A, C and E, C leads to A and A to E.
    bool seen = false;
    ControlDescriptor* before = nullptr;
    ControlDescriptor* lastAfter = nullptr;
    for (ControlDescriptor* d = list; d; d = d->next) {
        if (d == current) {
            seen = true;
            continue;
        }
        if (!(d->style & kStyleTabStop)) continue;
        if (seen) {
            lastAfter = d;
        } else {
            before = d;
        }
    }
    if (!seen) return nullptr;
    return before ? before : lastAfter;
}

// ---- Shared control behaviour ---------------------------------------------------------------------

namespace {

// The property holds the window procedure a control had before it was subclassed, so one new
// procedure can serve many controls.
const char kPreviousProc[] = "KxPreviousProc";
// The text an edit box had when it got the focus. Escape puts it back, and the loss of focus
// compares against it. One copy is enough, as only one box has the focus at a time.
std::string g_focusText;
bool g_shiftHeld = false;
// Set by any key in an edit box, so a text changed by the program alone is not reported as edited.
bool g_typed = false;

LRESULT CallPrevious(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kPreviousProc));
    const LRESULT result = previous ? CallWindowProcA(previous, hwnd, message, wParam, lParam)
                                    : DefWindowProcA(hwnd, message, wParam, lParam);
    // WM_NCDESTROY is the last message a window gets. The property goes only after the old
    // procedure has had it.
    if (message == WM_NCDESTROY) RemovePropA(hwnd, kPreviousProc);
    return result;
}

int ControlId(HWND hwnd) { return LOWORD(GetWindowLongPtrA(hwnd, GWLP_ID)); }

// Posted, so the parent handles it after the present message and any change of focus within it are
// finished.
void PostCommandToParent(HWND hwnd, int code) {
    PostMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(ControlId(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// In help mode a click asks for the control's help instead of using it.
bool HelpModeClick(HWND hwnd, UINT message) {
    if (!IsHelpMode()) return false;
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
        PostCommandToParent(hwnd, 0);
        SetFocus(GetParent(hwnd));
        return true;
    }
    // The second click of a double click is swallowed without asking for help again.
    return message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
}

void FocusTabStop(HWND hwnd, bool backwards) {
    HWND parent = GetParent(hwnd);
    Window* owner = FindWindowObject(parent);
    ControlDescriptor* current = GetControlRecord(hwnd);
    if (!owner || !current) return;
    ControlDescriptor* target =
        backwards ? PreviousTabStop(owner->Controls(), current) : NextTabStop(owner->Controls(), current);
    if (!target) return;
    if (HWND c = FindDlgControl(parent, target->id)) {
        SetFocus(c);
        // Selects the whole text, so that typing replaces it.
        SendMessageA(c, EM_SETSEL, 0, -1);
    }
}

// Follows one edit from focus to focus: WM_SETFOCUS stores the text, keys set g_typed, and
// WM_KILLFOCUS posts kEditValueChanged if the text is then different. Messages not answered here
// go on to the control's previous procedure.
LRESULT CALLBACK EditControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HelpModeClick(hwnd, message)) return 0;
    switch (message) {
        case WM_SETFOCUS:
            g_focusText = WindowText(hwnd);
            break;
        case WM_KEYDOWN:
            if (wParam == VK_SHIFT) g_shiftHeld = true;
            // Arrow keys and the like set this too; the comparison at WM_KILLFOCUS sorts out edits
            // that changed nothing.
            g_typed = true;
            break;
        case WM_KEYUP:
            if (wParam == VK_SHIFT) g_shiftHeld = false;
            break;
        case WM_CHAR:
            g_typed = true;
            if (wParam == '\t') {
                FocusTabStop(hwnd, g_shiftHeld);
                return 0;
            }
            if (wParam == '\r' || wParam == 27) {
                // The old text must be back before SetFocus, which brings WM_KILLFOCUS here before
                // it returns. The comparison then finds no change and Escape posts no command,
                // while Enter keeps the new text and reports it.
                if (wParam == 27) SetWindowTextA(hwnd, g_focusText.c_str());
                SetFocus(GetParent(hwnd));
                // The focus handed back lifts the frame over the floating panels under Wine's
                // desktop; they are raised again once the typed value is taken.
                if (HWND frame = GetFrameWindow()) PostMessageA(frame, kRaisePanelsMessage, 0, 0);
                return 0;
            }
            break;
        case WM_SETTEXT: {
            // A number the program shows is shown whole (the Japanese system font is wide).
            const LRESULT set = CallPrevious(hwnd, message, wParam, lParam);
            // Runs after the previous procedure has stored the text, because it is the new text
            // that has to fit.
            FitNumberShown(hwnd);
            return set;
        }
        case WM_KILLFOCUS:
            if (g_typed) {
                g_typed = false;
                // Case aside, on whole characters: 山 and 屍 differ only in a second byte of R and r.
                if (CompareNoCaseChars(WindowText(hwnd).c_str(), g_focusText.c_str()) != 0)
                    PostCommandToParent(hwnd, kEditValueChanged);
            }
            break;
        default:
            break;
    }
    return CallPrevious(hwnd, message, wParam, lParam);
}

// For buttons, lists and combo boxes. Keys are passed to the parent along with the focus, so the
// control doesn't act on them itself.
LRESULT CALLBACK OtherControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HelpModeClick(hwnd, message)) return 0;
    switch (message) {
        case WM_SETCURSOR:
            if (ShowOverrideCursor()) return TRUE;
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
            PostMessageA(GetParent(hwnd), message, wParam, lParam);
            SetFocus(GetParent(hwnd));
            return 0;
        default:
            break;
    }
    return CallPrevious(hwnd, message, wParam, lParam);
}

// To be called once for each control. A second call would store the new procedure as its own
// predecessor, and CallPrevious would then call itself without end.
void Subclass(HWND control, WNDPROC procedure) {
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
    SetPropA(control, kPreviousProc, reinterpret_cast<HANDLE>(previous));
}

bool g_abortSuppressed = false;
// While set, waiting mouse movement also counts as a request to stop.
bool g_abortDrag = false;

// The message stays in the queue, so the main loop still handles it later, and asking again gives
// the same answer until then.
bool Pending(UINT first, UINT last, MSG* msg) { return PeekMessageA(msg, nullptr, first, last, PM_NOREMOVE) != FALSE; }

}  // namespace

void SubclassEdit(HWND control) { Subclass(control, EditControlProc); }
void SubclassButton(HWND control) { Subclass(control, OtherControlProc); }
void SubclassListBox(HWND control) { Subclass(control, OtherControlProc); }
void SubclassComboBox(HWND control) { Subclass(control, OtherControlProc); }

int UserAbortRequested() {
    if (g_abortSuppressed) return 0;
    MSG msg;
    // The range from button down to double click also takes in the button's release, which must
    // not stop anything.
    if (Pending(WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, &msg) && msg.message != WM_RBUTTONUP) return 1;
    if (Pending(WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, &msg)) return 1;
    if (Pending(WM_LBUTTONDOWN, WM_LBUTTONDOWN, &msg) || Pending(WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, &msg)) return 1;
    // A pending key-down other than Shift and Ctrl.
    if (Pending(WM_KEYDOWN, WM_KEYDOWN, &msg) && msg.wParam != VK_SHIFT && msg.wParam != VK_CONTROL) return 1;
    if (!g_abortDrag) return 0;
    // Looked for before movement, so that moves still waiting when the drag has ended don't stop
    // the task. The release also clears the flag, and later moves no longer count.
    if (Pending(WM_LBUTTONUP, WM_LBUTTONUP, &msg)) {
        g_abortDrag = false;
        return 0;
    }
    return Pending(WM_MOUSEMOVE, WM_MOUSEMOVE, &msg) ? 1 : 0;
}

void SuppressAbortPolling(bool suppress) { g_abortSuppressed = suppress; }
void SetAbortDragFlag(bool on) { g_abortDrag = on; }
bool GetAbortDragFlag() { return g_abortDrag; }
