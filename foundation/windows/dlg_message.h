// The message record that window and dialog procedures hand to their handlers.
#pragma once

#include <cstdint>

#include "foundation/windows/win32.h"

// The program's own notification: an edit box lost the focus with a changed text.
constexpr int kEditValueChanged = 0x401;

struct DlgMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    void Set(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        window = w;
        message = m;
        wParam = wp;
        lParam = lp;
    }
    // A WM_COMMAND as if control `id` of `dialog` had sent notification `code`.
    void SetCommand(HWND dialog, int id, int code);

    int NotifyCode() const { return static_cast<int>(HIWORD(wParam)); }
    int CommandId() const { return static_cast<int>(LOWORD(wParam)); }
    bool IsEditValueChanged() const { return NotifyCode() == kEditValueChanged; }
    bool IsEditChange() const { return NotifyCode() == EN_CHANGE; }
    bool IsKillFocus() const { return NotifyCode() == EN_KILLFOCUS; }
    bool IsSetFocus() const { return NotifyCode() == EN_SETFOCUS; }
    bool IsSelChange() const { return NotifyCode() == LBN_SELCHANGE; }
    bool IsDoubleClick() const { return NotifyCode() == LBN_DBLCLK; }
    // The control id of a WM_DRAWITEM that draws the entire item, else 0.
    int DrawItemControlId() const;
};
