/*
 * Paints and runs the meter and draw button windows, whose procedures look up the control's
 * descriptor through GetControlRecord and draw from it. SetMeter stores a new value in the
 * descriptor's picture field and repaints at once. A draw button press captures the mouse and
 * flips the checked flag as a preview; the release inside the button posts the command to the
 * parent, and a release outside puts the flag back. The press state is file-wide, so one button at
 * a time can be pressed. Captions on a bar share one font, worked out by BarCaptionFont.
 */
#include "foundation/windows/custom_controls.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/windows/app_handles.h"
#include "foundation/windows/caption_fit.h"
#include "foundation/windows/control_fit.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "foundation/windows/resource_text.h"

namespace {
std::string g_meterCaption;
int g_paints = 0;

// Press state of the draw buttons: 0 none, 1 right, 2 left.
int g_pressed = 0;
// Whether the pointer was last seen over the pressed button, and the checked state before the
// press, which comes back whenever the pointer is outside.
bool g_inside = false;
bool g_wasChecked = false;

// LineTo leaves out the end pixel, which is why PaintMeter runs the right edge down to h and not h
// - 1. The old pen goes back before the new one is deleted, because a pen must not be deleted
// while selected into a DC.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Fill(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
    // Empty or reversed rectangles are skipped, so callers may pass a bar with no width.
    if (x1 <= x0 || y1 <= y0) return;
    HBRUSH brush = CreateSolidBrush(color);
    RECT r{x0, y0, x1, y1};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Changes the flag alone; the caller repaints.
void SetChecked(ControlDescriptor* d, bool checked) {
    if (checked) {
        d->flags |= kChecked;
    } else {
        d->flags &= static_cast<std::uint16_t>(~kChecked);
    }
}

// UpdateWindow has the paint done before it returns, so the change shows even while the caller is
// not running its message loop.
void Repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    // While the mouse is captured the position can lie left of or above the control. The casts
    // keep the sign: 5 pixels to the left arrives as 65531 and becomes -5.
    POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&r, p) != FALSE;
}
}  // namespace

const std::string& MeterCaption() { return g_meterCaption; }
int PaintCount() { return g_paints; }

bool MeterText(const std::string& caption, unsigned value, std::string* text) {
    if (value == kMeterBarOnly) return false;
    // An empty caption becomes one space, so 40 % reads " : 40%" and 0 % draws a lone space.
    const std::string shown = caption.empty() ? " " : caption;
    const unsigned p = std::min(value, 100u);
    char buffer[300];
    if (p == 0) {
        std::snprintf(buffer, sizeof buffer, "%s", shown.c_str());
    } else {
        std::snprintf(buffer, sizeof buffer, "%s: %u%%", shown.c_str(), p);
    }
    *text = buffer;
    return true;
}

// The value is clamped before scaling: 50 on a width of 200 gives 100 pixels, and kMeterBarOnly
// counts as 100 and fills the whole width.
int MeterFill(unsigned value, int width) {
    const unsigned p = std::min(value, 100u);
    return static_cast<int>(static_cast<float>(p) * 0.01f * static_cast<float>(width));
}

void PaintMeter(HWND hwnd, const ControlDescriptor* d) {
    ++g_paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const int w = d->width, h = d->height;
    const int fill = MeterFill(d->picture, w);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    Line(dc, 0, h - 1, w - 1, h - 1, light);
    Line(dc, w - 1, 0, w - 1, h, light);
    Line(dc, 0, 0, w - 1, 0, shadow);
    Line(dc, 0, 0, 0, h - 1, shadow);
    // The two fills meet at fill - 1 and cover the inside between them, which matters because
    // Repaint does not erase. With w 200 and fill 100, the highlight takes x 1 to 98 and the face
    // colour 99 to 198.
    if (fill > 1) Fill(dc, 1, 1, fill - 1, h - 1, GetSysColor(COLOR_HIGHLIGHT));
    Fill(dc, std::max(fill - 1, 1), 1, w - 1, h - 1, GetSysColor(COLOR_BTNFACE));
    std::string text;
    if (MeterText(g_meterCaption, d->picture, &text)) {
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldFont = GetDialogFont() ? SelectObject(dc, GetDialogFont()) : nullptr;
        RECT r{1, 2, w - 2, h - 2};
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (oldFont) SelectObject(dc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MeterWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        // Without a record the paint goes to DefWindowProcA, which validates the window; otherwise
        // WM_PAINT would keep coming.
        if (const ControlDescriptor* d = GetControlRecord(hwnd)) {
            PaintMeter(hwnd, d);
            return 0;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void SetMeter(HWND dialog, int id, const char* caption, int percent) {
    ControlDescriptor* d = FindControlRecord(dialog, id);
    if (!d) return;
    // The cast makes -1 the same as kMeterBarOnly. Other values above 100 are stored as they are
    // and clamped when drawn.
    const auto value = static_cast<std::uint16_t>(percent);
    // A caption that differs only in case counts as unchanged. The comparison is with the caption
    // all meters share, so once another meter has changed it, this one repaints even at the same
    // value.
    if (strcasecmp(caption, g_meterCaption.c_str()) == 0 && d->picture == value) return;
    g_meterCaption = caption;
    d->picture = value;
    if (HWND c = FindDlgControl(dialog, id)) {
        // The caption is the meter's text as well, so that what reads windows reads it. Set
        // only when it changes (a run's meter moves on under one caption): under Wine setting
        // a text is a round trip to the server, reading one back is not.
        char shown[300];
        // A text that fills the buffer may have been cut, so it can't be compared and is set
        // again.
        if (GetWindowTextA(c, shown, sizeof shown) >= static_cast<int>(sizeof shown) - 1 ||
            std::strcmp(shown, caption) != 0)
            SetWindowTextA(c, caption);
        Repaint(c);
    }
}

void SetMeter(HWND dialog, int id, const std::string& caption, int percent) {
    SetMeter(dialog, id, caption.c_str(), percent);
}

int DrawButtonPicture(const ControlDescriptor& d) {
    // Disabled is tested before checked, so a button that is both shows the disabled bitmap:
    // picture 120 gives 8120.
    if (d.flags & kDisabled) return d.picture + 8000;
    if (d.flags & kChecked) return d.picture + 4000;
    return d.picture;
}

void PaintDrawButton(HWND hwnd, const ControlDescriptor* d) {
    ++g_paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    if (d->style & kStyleSunken) {
        // The four lines run round in a loop, each starting on the corner pixel the one before
        // left out, so the frame closes.
        Line(dc, 0, r.bottom - 1, 0, 0, GetSysColor(COLOR_BTNSHADOW));
        Line(dc, 0, 0, r.right - 1, 0, GetSysColor(COLOR_BTNSHADOW));
        Line(dc, r.right - 1, 0, r.right - 1, r.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        Line(dc, r.right - 1, r.bottom - 1, 0, r.bottom - 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    } else {
        // Picture 0 loads nothing, and a bitmap that can't be loaded is null too. In both cases a
        // caption turns the control into a text button.
        HBITMAP bitmap = d->picture ? LoadBitmapA(GetInstance(), MAKEINTRESOURCEA(DrawButtonPicture(*d))) : nullptr;
        const bool textButton = !bitmap && d->caption != kNoCaption;
        if (textButton) {
            // A button with a caption and no picture is a push button face, sunk while checked.
            DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | ((d->flags & kChecked) ? DFCS_PUSHED : 0) |
                                                     ((d->flags & kDisabled) ? DFCS_INACTIVE : 0));
        }
        if (bitmap) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, bitmap);
            BITMAP info{};
            GetObjectA(bitmap, sizeof info, &info);
            // The bitmap is copied at its own size from the top left corner, without scaling. It
            // must be selected out of the memory DC before it can be deleted.
            BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(bitmap);
        }
        if (d->caption != kNoCaption) {
            // The caption sits centred over the picture, a pixel lower while pressed.
            const std::string text = ResourceText(d->caption);
            SetBkMode(dc, TRANSPARENT);
            HGDIOBJ oldFont = GetDialogFont() ? SelectObject(dc, GetDialogFont()) : nullptr;
            // A fitted bar font replaces the dialog font. oldFont keeps the first font taken out
            // of the DC, so one restore at the end is right whichever fonts were selected.
            if (HFONT bar = BarCaptionFont(GetParent(hwnd))) {
                HGDIOBJ before = SelectObject(dc, bar);
                if (!oldFont) oldFont = before;
            }
            RECT t = r;
            // Only a text button's caption moves; over a picture it stays in place.
            if (textButton && (d->flags & kChecked)) OffsetRect(&t, 1, 1);
            if (textButton) ::SetTextColor(dc, GetSysColor((d->flags & kDisabled) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
            DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            if (oldFont) SelectObject(dc, oldFont);
        }
    }
    EndPaint(hwnd, &ps);
}

// A button without a picture gives up 4 pixels of width, so one 60 pixels wide leaves 56 for its
// caption.
SIZE DrawButtonCaptionRoom(HWND button, const ControlDescriptor& d) {
    RECT r{};
    GetClientRect(button, &r);
    return SIZE{r.right - r.left - (d.picture ? 0 : 4), r.bottom - r.top};
}

// One font for all draw button captions of a bar, or null when the current font already shows them
// whole or the bar has no Window object.
HFONT BarCaptionFont(HWND bar) {
    Window* owner = FindWindowObject(bar);
    if (!owner) return nullptr;
    RECT client{};
    GetClientRect(bar, &client);
    // Worked out once for a bar of a given size and set of buttons.
    using Key = std::tuple<HWND, const ControlDescriptor*, LONG, LONG>;
    static std::map<Key, int> heights;  // 0: the interface font fits every caption
    // The captions are not part of the key, so a bar with the same list and size keeps its first
    // answer.
    const Key key{bar, owner->Controls(), client.right, client.bottom};
    auto known = heights.find(key);
    if (known != heights.end()) return known->second ? InterfaceFont(known->second) : nullptr;

    // The bar's captions and the room each has in its button.
    std::vector<std::pair<std::string, SIZE>> labels;
    for (const ControlDescriptor* d = owner->Controls(); d; d = d->next) {
        if (d->caption == kNoCaption || std::strcmp(d->className, GetDrawButtonClassName()) != 0) continue;
        HWND button = FindDlgControl(bar, d->id);
        std::string text = ResourceText(d->caption);
        if (button && !text.empty()) labels.emplace_back(std::move(text), DrawButtonCaptionRoom(button, *d));
    }
    HDC dc = GetDC(bar);
    // Measures with whatever font is selected in dc at the time of the call, so the loop below
    // selects a font and then asks again. A bar without captions fits at once.
    auto fitsAll = [&] {
        for (const auto& [text, room] : labels) {
            SIZE size{};
            if (!GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size) || size.cx > room.cx ||
                size.cy > room.cy)
                return false;
        }
        return true;
    };
    HGDIOBJ old = SelectObject(dc, GetDialogFont() ? static_cast<HGDIOBJ>(GetDialogFont()) : GetStockObject(SYSTEM_FONT));
    int chosen = 0;
    if (!fitsAll()) {
        // The interface face one pixel smaller at a time, from the size of the font that did
        // not fit (or the height of the lowest room).
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        int height = metrics.tmHeight;
        // With a 16 pixel font and a lowest room of 14, the search starts at 14 and goes down to
        // 8.
        for (const auto& label : labels) height = std::min<int>(height, label.second.cy);
        for (; height >= 8; --height) {
            HFONT font = InterfaceFont(height);
            if (!font) break;
            SelectObject(dc, font);
            // Set before the test, so if no size fits, the last one tried is used.
            chosen = height;
            if (fitsAll()) break;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    heights[key] = chosen;
    return chosen ? InterfaceFont(chosen) : nullptr;
}

LRESULT CALLBACK DrawButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlDescriptor* d = GetControlRecord(hwnd);
    if (!d) return DefWindowProcA(hwnd, message, wParam, lParam);
    const int id = d->id;
    switch (message) {
        case WM_PAINT:
            PaintDrawButton(hwnd, d);
            return 0;
        case WM_SETCURSOR:
            if (ShowOverrideCursor()) return TRUE;
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // Keys are handed to the parent, so the button itself does nothing with them.
            PostMessageA(GetParent(hwnd), message, wParam, lParam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            const int press = message == WM_LBUTTONDOWN ? 2 : 1;
            const int code = press == 2 ? 0 : 1;
            // A sunken frame or disabled button ignores the press, as does any button while
            // another press is under way.
            if ((d->style & kStyleSunken) || (d->flags & kDisabled) || g_pressed) return 0;
            // In help mode, or on a radio button already checked, the command is posted at once
            // with no capture and no change of state.
            if (IsHelpMode() || ((d->style & kStyleRadio) && (d->flags & kChecked))) {
                PostMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
                return 0;
            }
            // The capture brings the moves and the release here even when they happen outside the
            // button.
            SetCapture(hwnd);
            g_wasChecked = (d->flags & kChecked) != 0;
            SetChecked(d, !g_wasChecked);
            g_inside = true;
            g_pressed = press;
            Repaint(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (g_pressed && GetCapture() == hwnd) {
                const bool inside = Inside(hwnd, lParam);
                if (inside != g_inside) {
                    g_inside = inside;
                    // Outside the button the old state shows, inside the flipped one. It repaints
                    // only when the pointer crosses the edge.
                    SetChecked(d, inside ? !g_wasChecked : g_wasChecked);
                    Repaint(hwnd);
                }
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            const int press = message == WM_LBUTTONUP ? 2 : 1;
            // Only the mouse button that began the press ends it, and only while this window still
            // has the capture.
            if (g_pressed != press || GetCapture() != hwnd) return 0;
            ReleaseCapture();
            g_pressed = 0;
            if (Inside(hwnd, lParam)) {
                if (d->style & kStyleRadio) UncheckRadioGroup(GetParent(hwnd), d);
                // A button of this style springs back on release, while toggles and radio buttons
                // keep the state the press gave them.
                if (d->style & kStyleCheck) {
                    SetChecked(d, false);
                    Repaint(hwnd);
                }
                // Posted, so the parent acts after this message is done. Code 0 means the left
                // button and 1 the right.
                PostMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, press == 2 ? 0 : 1),
                             reinterpret_cast<LPARAM>(hwnd));
            } else {
                // Needed when the release comes outside with no mouse move before it.
                SetChecked(d, g_wasChecked);
                Repaint(hwnd);
            }
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
