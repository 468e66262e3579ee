#include "foundation/windows/control_fit.h"

#include <map>
#include <string>
#include <vector>

#include "foundation/windows/app_handles.h"

namespace {

}  // namespace

// The fonts given to controls, one a pixel height, made once and kept for the run: controls
// only borrow the fonts they are sent.
HFONT InterfaceFont(int height) {
    static std::map<int, HFONT> fonts;
    auto found = fonts.find(height);
    if (found != fonts.end()) return found->second;
    LOGFONTA face{};
    GetObjectA(GetDialogFont() ? static_cast<HGDIOBJ>(GetDialogFont()) : GetStockObject(DEFAULT_GUI_FONT), sizeof face,
               &face);
    face.lfHeight = -height;
    face.lfWidth = 0;
    HFONT font = CreateFontIndirectA(&face);
    if (font) fonts[height] = font;
    return font;
}

namespace {

HGDIOBJ ControlFont(HWND control) {
    auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    // A control without a font of its own draws in the system font.
    return font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT);
}

// The text as drawn: "&&" is one ampersand, a lone "&" marks the mnemonic.
std::string Drawn(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// What a kind of control leaves of its client area for its text; zero when it shows none.
SIZE TextRoom(HWND control, const char* kind, UINT* format) {
    RECT client{};
    GetClientRect(control, &client);
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    SIZE room{client.right, client.bottom};
    *format = DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE;
    if (lstrcmpiA(kind, "Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) *format = DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK;
        else if (type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE) return SIZE{};
    } else if (lstrcmpiA(kind, "Button") == 0) {
        if (style & BS_MULTILINE) *format = DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK;
        switch (style & BS_TYPEMASK) {
            case BS_OWNERDRAW: return SIZE{};
            case BS_GROUPBOX: room.cx -= 2 * 6 + 4; break;  // the frame's gap either side of the title
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
            case BS_3STATE:
            case BS_AUTO3STATE: room.cx -= GetSystemMetrics(SM_CXMENUCHECK) + 4; break;
            default: room.cx -= 6; break;  // the push button's edges
        }
    } else {
        return SIZE{};
    }
    return room;
}

bool Fits(HDC dc, const std::string& text, SIZE room, UINT format) {
    RECT r{0, 0, room.cx, room.cy};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    return r.right <= room.cx && r.bottom <= room.cy;
}

std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> items;
    const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length <= 0) continue;
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        items.push_back(text);
    }
    return items;
}

// The widest of the items in the font selected into dc.
int WidestItem(HDC dc, const std::vector<std::string>& items) {
    int widest = 0;
    for (const std::string& item : items) {
        SIZE size{};
        GetTextExtentPoint32A(dc, item.c_str(), static_cast<int>(item.size()), &size);
        if (size.cx > widest) widest = size.cx;
    }
    return widest;
}

// The selection field's rectangle in the combo box's client area.
RECT SelectionField(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(combo, &info)) return RECT{};
    return info.rcItem;
}

}  // namespace

int ControlLineHeight(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, ControlFont(control));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return metrics.tmHeight;
}

void FitComboSelectionHeight(HWND combo, int minimum) {
    SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), minimum);
    // The field the control makes of that height (it may add a margin of its own) against a
    // line of its font: taller by what is missing.
    const RECT field = SelectionField(combo);
    const int missing = ControlLineHeight(combo) - (field.bottom - field.top);
    if (missing > 0 && field.bottom > field.top)
        SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), minimum + missing);
}

void FitControlText(HWND control) {
    char kind[32] = {};
    GetClassNameA(control, kind, sizeof kind);
    UINT format = 0;
    const SIZE room = TextRoom(control, kind, &format);
    char buffer[512] = {};
    GetWindowTextA(control, buffer, sizeof buffer);
    const std::string text = Drawn(buffer);
    if (room.cx <= 0 || room.cy <= 0 || text.empty()) return;
    // Measured from the interface's own font each time, so a control laid out again with more
    // room gets its full size back.
    HFONT chosen = GetDialogFont();
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, chosen ? static_cast<HGDIOBJ>(chosen) : GetStockObject(SYSTEM_FONT));
    if (!Fits(dc, text, room, format)) {
        // The interface face, one pixel smaller at a time, from the height of the room.
        for (int height = room.cy; height >= 8; --height) {
            HFONT font = InterfaceFont(height);
            if (!font) break;
            SelectObject(dc, font);
            if (Fits(dc, text, room, format) || height == 8) {
                chosen = font;
                break;
            }
        }
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    if (reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)) != chosen)
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
}

void FitComboItems(HWND combo) {
    const std::vector<std::string> items = ComboItems(combo);
    const RECT field = SelectionField(combo);
    const int room = field.right - field.left;
    if (items.empty() || room <= 0) return;
    const LRESULT fieldHeight = SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    HFONT chosen = GetDialogFont();
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, chosen ? static_cast<HGDIOBJ>(chosen) : GetStockObject(SYSTEM_FONT));
    if (WidestItem(dc, items) > room) {
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        for (int height = metrics.tmHeight - 1; height >= 8; --height) {
            HFONT font = InterfaceFont(height);
            if (!font) break;
            SelectObject(dc, font);
            if (WidestItem(dc, items) <= room || height == 8) {
                chosen = font;
                break;
            }
        }
    }
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    if (reinterpret_cast<HFONT>(SendMessageA(combo, WM_GETFONT, 0, 0)) == chosen) return;
    SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
    if (fieldHeight != CB_ERR) SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), fieldHeight);
}

int ComboWidthForItems(HWND combo, int minimum) {
    RECT window{};
    GetWindowRect(combo, &window);
    const RECT field = SelectionField(combo);
    // What the box keeps beside its field: its edges and the drop button.
    const int chrome = (window.right - window.left) - (field.right - field.left);
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, ControlFont(combo));
    const int needed = WidestItem(dc, ComboItems(combo)) + chrome;
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    return needed > minimum ? needed : minimum;
}

namespace {

bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != '.' && c != '%') return false;
    return true;
}

// The width an edit field leaves for its text: its client area less its margins.
int EditRoom(HWND edit) {
    RECT client{};
    GetClientRect(edit, &client);
    const LRESULT margins = SendMessageA(edit, EM_GETMARGINS, 0, 0);
    return client.right - LOWORD(margins) - HIWORD(margins);
}

int TextWidth(HDC dc, const std::string& text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

}  // namespace

// Whether the edit field lays its whole text out within its room, as it draws it (its own
// layout, which under Wine may place characters differently from a plain measure).
bool EditShowsWhole(HWND edit, const std::string& text) {
    const int room = EditRoom(edit);
    const LRESULT margins = SendMessageA(edit, EM_GETMARGINS, 0, 0);
    const LRESULT last = SendMessageA(edit, EM_POSFROMCHAR, text.size() - 1, 0);
    if (last == -1) return false;
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, ControlFont(edit));
    const int lastWidth = TextWidth(dc, text.substr(text.size() - 1));
    const int whole = TextWidth(dc, text);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    const int right = static_cast<short>(LOWORD(last)) + lastWidth - LOWORD(margins);
    return whole <= room && right <= room;
}

void FitNumberShown(HWND edit) {
    char buffer[64] = {};
    if (GetWindowTextA(edit, buffer, sizeof buffer) >= static_cast<int>(sizeof buffer) - 1) return;
    const std::string text = buffer;
    if (!IsNumber(text) || (GetWindowLongA(edit, GWL_STYLE) & ES_MULTILINE)) return;
    if (EditRoom(edit) <= 0 || EditShowsWhole(edit, text)) return;
    const HGDIOBJ before = ControlFont(edit);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, before);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    HFONT chosen = nullptr;
    for (int height = metrics.tmHeight - 1; height >= 8; --height) {
        HFONT font = InterfaceFont(height);
        if (!font) break;
        chosen = font;
        SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (EditShowsWhole(edit, text)) break;
    }
    if (!chosen) return;
    // The edit fields of the same bar or panel take the size too, unless theirs is smaller.
    LOGFONTA wanted{};
    GetObjectA(chosen, sizeof wanted, &wanted);
    for (HWND field = GetWindow(GetParent(edit), GW_CHILD); field; field = GetWindow(field, GW_HWNDNEXT)) {
        char kind[16] = {};
        GetClassNameA(field, kind, sizeof kind);
        if (lstrcmpiA(kind, "Edit") != 0) continue;
        LOGFONTA has{};
        if (field != edit && GetObjectA(ControlFont(field), sizeof has, &has) && has.lfHeight < 0 &&
            -has.lfHeight <= -wanted.lfHeight)
            continue;
        SendMessageA(field, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
    }
}
