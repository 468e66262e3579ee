// Reading and writing the controls of dialogs and panels: edit boxes, lists, combo boxes,
// buttons (the system's and the program's draw buttons), enabling and focus, plus the
// keyboard behaviour every panel control shares and the user-abort poll.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/win32.h"

// The child control of `dialog` whose 16-bit id is `id` (child ids may carry a picture
// number in their high half), or null.
HWND FindDlgControl(HWND dialog, int id);
// Same as FindDlgControl (the name the dialogs use).
HWND GetDlgItemHandle(HWND dialog, int id);

// Where a descriptor places its control in a client area of the given size.
struct ControlGeometry {
    int x, y, width, height;
};
ControlGeometry PlaceControl(const ControlDescriptor& d, int clientRight, int clientBottom);

// The whole text of a window (an edit box, a combo box's edit, a caption) in the code
// page, however long: a Japanese name of 200 characters is 400 bytes. "" for no window.
std::string WindowText(HWND window);

// Edit boxes; each answers 0 and writes a debugger line when there is no such control.
int SetEditBoxText(HWND dialog, int id, const std::string& text);
int SetEditBoxValue(HWND dialog, int id, const char* format, short value);
int SetEditBoxValue(HWND dialog, int id, const char* format, long value);
int SetEditBoxValue(HWND dialog, int id, const char* format, float value);
// At most 256 bytes of the text into a buffer of 257, cut only between characters; the
// bytes written. Where the text goes on as a string, GetEditBoxString reads it whole.
int GetEditBoxText(HWND dialog, int id, char* buffer);
// The whole text; its length in bytes.
int GetEditBoxString(HWND dialog, int id, std::string* out);
// The text's length, or 0 (value unchanged) when it is not exactly one number.
int GetEditBoxValue(HWND dialog, int id, float* value);
int GetEditBoxValue(HWND dialog, int id, long* value);
int GetEditBoxValue(HWND dialog, int id, short* value);
// A box the program filled and the user has not typed into since keeps its mark: set it with
// MarkEditBoxShown after filling, and take it off with ForgetEditBoxShown on the box's change
// notice (and before the dialog goes). GetTypedEditBoxValue reads only a box without the
// mark, so that a value the box shows rounded (10 for 10.6) is not cut short by an OK: the
// text's length, or 0 (value unchanged) for a marked box or one that is not one number.
void MarkEditBoxShown(HWND dialog, int id);
void ForgetEditBoxShown(HWND dialog, int id);
int GetTypedEditBoxValue(HWND dialog, int id, float* value);
void EditBoxSelectAll(HWND dialog, int id);
void EditBoxLimitText(HWND dialog, int id, int length);

// Lists and combo boxes: one message each; a missing control answers 0, except the
// counts and selections (0xFFFF) and item data (-1).
int ListBoxAddText(HWND dialog, int id, const char* text);
int ListBoxAddString(HWND dialog, int id, const std::string& text);
int ListBoxInsertText(HWND dialog, int id, int index, const char* text);
int ListBoxInsertString(HWND dialog, int id, int index, const std::string& text);
int ListBoxDeleteString(HWND dialog, int id, int index);
int ListBoxResetContent(HWND dialog, int id);
int ListBoxSetCurSel(HWND dialog, int id, int index);
int ListBoxSetSel(HWND dialog, int id, int index, bool state);
int ListBoxGetCurSel(HWND dialog, int id);
int ListBoxSetTabStops(HWND dialog, int id, int count, const int* stops);
int ListBoxGetSelCount(HWND dialog, int id);
LRESULT ListBoxGetItemData(HWND dialog, int id, int index);
int ComboBoxAddString(HWND dialog, int id, const std::string& text);
int ComboBoxDeleteString(HWND dialog, int id, int index);
int ComboBoxSelectString(HWND dialog, int id, const std::string& text);
int ComboBoxSetCurSel(HWND dialog, int id, int index);
int ComboBoxGetCurSel(HWND dialog, int id);
// The selected item's text into a buffer of 256 bytes; 0 (nothing written) for an item
// longer than 255 bytes.
int ComboBoxGetLBText(HWND dialog, int id, char* buffer);
// The selected item's whole text; its length, or 0 when nothing is selected.
int ComboBoxGetSelectedText(HWND dialog, int id, std::string* out);
int ComboBoxResetContent(HWND dialog, int id);
int ComboBoxGetCount(HWND dialog, int id);

// Buttons: system buttons and draw buttons alike.
int SetDlgButtonCheck(HWND dialog, int id, int state);
int GetDlgButtonCheck(HWND dialog, int id);
void CheckDlgButtonOn(HWND dialog, int id);
void CheckDlgButtonOff(HWND dialog, int id);
void ToggleDlgButton(HWND dialog, int id);
void CheckRadioGroup(HWND dialog, int first, int last, int checked);
void UncheckOtherToolButtons(HWND dialog, int keepId);
// Unchecks the other radio draw buttons of the group of `d` in `dialog`'s list.
void UncheckRadioGroup(HWND dialog, ControlDescriptor* d);

void EnableDlgControl(HWND dialog, int id, bool enable);
void ShowDlgControl(HWND dialog, int id);
void HideDlgControl(HWND dialog, int id);
void ShowDlgControlIf(HWND dialog, int id, bool show);
void FocusDlgControl(HWND dialog, int id);
void UpdateDlgControl(HWND dialog, int id);
void InvalidateDlgControl(HWND dialog, int id, bool erase);
void SetDlgControlText(HWND dialog, int id, const std::string& text);

// The descriptor of control `id` in the list of `dialog`'s window object, or null.
ControlDescriptor* FindControlRecord(HWND dialog, int id);
// The descriptor of a control window, through its parent's list.
ControlDescriptor* GetControlRecord(HWND control);
class Window;
// After a resize: moves the controls anchored to the right or bottom edge.
void RepositionOwnControls(Window* window);
void DrawColorSwatch(HWND dialog, int id, COLORREF rgb);
// Centres a window on the screen's work area.
void CenterWindow(HWND window);
INT_PTR DialogBoxRes(HWND parent, DLGPROC procedure, const char* templateName);

// The next / previous tab-stop descriptor of a list after / before `current` (wrapping),
// or null when `current` is not in the list or no tab stop exists.
ControlDescriptor* NextTabStop(ControlDescriptor* list, ControlDescriptor* current);
ControlDescriptor* PreviousTabStop(ControlDescriptor* list, ControlDescriptor* current);

// The shared keyboard behaviour of panel controls.
void SubclassEdit(HWND control);
void SubclassButton(HWND control);
void SubclassListBox(HWND control);
void SubclassComboBox(HWND control);

// True when the user asked a long operation to stop (looks at the queue, removes nothing).
int UserAbortRequested();
void SuppressAbortPolling(bool suppress);
void SetAbortDragFlag(bool on);
bool GetAbortDragFlag();
