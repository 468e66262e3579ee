#include "program/tests/text_fit.h"

#include <cstdio>
#include <cwchar>

namespace {

std::wstring WindowTextW(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// The text as drawn: "&&" is one ampersand, a lone "&" marks the mnemonic.
std::wstring Drawn(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

SIZE Extent(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// The texts of a list's items: a drop-down list's or a list box's.
std::vector<std::wstring> Items(HWND control, UINT count, UINT length, UINT get) {
    std::vector<std::wstring> out;
    const LRESULT n = SendMessageW(control, count, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT size = SendMessageW(control, length, static_cast<WPARAM>(i), 0);
        if (size <= 0) continue;
        std::wstring text(static_cast<std::size_t>(size) + 1, L'\0');
        SendMessageW(control, get, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(wcslen(text.c_str()));  // the length asked for can count bytes, not characters
        out.push_back(text);
    }
    return out;
}

class Measure {
public:
    explicit Measure(HWND control) : control_(control), dc_(GetDC(control)) {
        auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        // A control without a font of its own draws in the system font.
        old_ = SelectObject(dc_, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
        GetTextMetricsW(dc_, &metrics_);
    }
    ~Measure() {
        SelectObject(dc_, old_);
        ReleaseDC(control_, dc_);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    HDC dc() const { return dc_; }
    const TEXTMETRICW& metrics() const { return metrics_; }

private:
    HWND control_;
    HDC dc_;
    HGDIOBJ old_;
    TEXTMETRICW metrics_{};
};

std::string Fault(HWND control, const char* kind, const std::wstring& text, long width, long height, long roomWidth,
                  long roomHeight) {
    char line[200];
    std::snprintf(line, sizeof line, "control %d (%s) \"", GetDlgCtrlID(control), kind);
    char size[160];
    std::snprintf(size, sizeof size, "\": text %ld x %ld px, room %ld x %ld px", width, height, roomWidth, roomHeight);
    return line + Utf8(text) + size;
}

void CheckButton(HWND control, const Measure& m, std::vector<std::string>* out) {
    const std::wstring text = Drawn(WindowTextW(control));
    if (text.empty()) return;
    RECT client;
    GetClientRect(control, &client);
    long room = client.right;
    switch (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) {
        case BS_GROUPBOX: room -= 2 * m.metrics().tmAveCharWidth + 4; break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
        case BS_3STATE:
        case BS_AUTO3STATE: room -= GetSystemMetrics(SM_CXMENUCHECK) + 4; break;
        case BS_OWNERDRAW: return;
        default: room -= 6; break;  // the push button's edges
    }
    // A multi-line button wraps its text; the others show it on one line.
    const bool wraps = GetWindowLongW(control, GWL_STYLE) & BS_MULTILINE;
    RECT r{0, 0, room, client.bottom};
    DrawTextW(m.dc(), text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    if (r.right > room || r.bottom > client.bottom)
        out->push_back(Fault(control, "Button", text, r.right, r.bottom, room, client.bottom));
}

void CheckStatic(HWND control, const Measure& m, std::vector<std::string>* out) {
    const std::wstring text = Drawn(WindowTextW(control));
    if (text.empty()) return;
    const LONG type = GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
    UINT format = DT_CALCRECT | DT_NOPREFIX;
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
        format |= DT_WORDBREAK;  // labels wrap: the text may need no more lines than there is room for
    else if (type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE)
        return;  // pictures, frames and lines
    RECT client;
    GetClientRect(control, &client);
    RECT r = client;
    DrawTextW(m.dc(), text.c_str(), -1, &r, format);
    if (r.right > client.right || r.bottom > client.bottom)
        out->push_back(Fault(control, "Static", text, r.right, r.bottom, client.right, client.bottom));
}

// The selection field shows the chosen item: it must be tall enough for the font, and wide
// enough for each item the list offers.
void CheckComboBox(HWND control, const Measure& m, std::vector<std::string>* out) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(control, &info)) return;
    const long width = info.rcItem.right - info.rcItem.left;
    const long height = info.rcItem.bottom - info.rcItem.top;
    std::vector<std::wstring> items = Items(control, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
    const std::wstring shown = WindowTextW(control);
    if (items.empty()) items.push_back(shown.empty() ? std::wstring(L"Ag") : shown);
    const long lineHeight = m.metrics().tmHeight;
    const LRESULT itemHeight = SendMessageW(control, CB_GETITEMHEIGHT, 0, 0);
    for (const std::wstring& item : items) {
        const SIZE size = Extent(m.dc(), item);
        if (size.cx > width || lineHeight > height)
            out->push_back(Fault(control, "ComboBox", item, size.cx, lineHeight, width, height));
        else if (itemHeight != CB_ERR && lineHeight > itemHeight)
            out->push_back(Fault(control, "ComboBox list", item, size.cx, lineHeight, width, long(itemHeight)));
    }
}

// An edit field must be one line of its font high, and show the value it holds whole (a
// number the program put there: a user's longer text scrolls sideways), within its margins.
void CheckEdit(HWND control, const Measure& m, std::vector<std::string>* out) {
    if (GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE) return;
    RECT client;
    GetClientRect(control, &client);
    const long lineHeight = m.metrics().tmHeight;
    const std::wstring text = WindowTextW(control);
    const LRESULT margins = SendMessageW(control, EM_GETMARGINS, 0, 0);
    const long room = client.right - LOWORD(margins) - HIWORD(margins);
    const long width = Extent(m.dc(), text).cx;
    if (lineHeight > client.bottom || width > room)
        out->push_back(Fault(control, "Edit", text, width, lineHeight, room, client.bottom));
}

void CheckListBox(HWND control, const Measure& m, std::vector<std::string>* out) {
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) return;
    const LRESULT itemHeight = SendMessageW(control, LB_GETITEMHEIGHT, 0, 0);
    const long lineHeight = m.metrics().tmHeight;
    if (itemHeight != LB_ERR && lineHeight > itemHeight)
        out->push_back(Fault(control, "ListBox", L"", 0, lineHeight, 0, long(itemHeight)));
}

}  // namespace

std::vector<std::string> CutTexts(HWND control) {
    std::vector<std::string> out;
    // Its own style, not its parent's: a dialog made for the test is never shown.
    if (!(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE)) return out;
    char kind[64] = {};
    GetClassNameA(control, kind, sizeof kind);
    const Measure m(control);
    if (lstrcmpiA(kind, "Button") == 0) CheckButton(control, m, &out);
    else if (lstrcmpiA(kind, "Static") == 0) CheckStatic(control, m, &out);
    else if (lstrcmpiA(kind, "ComboBox") == 0) CheckComboBox(control, m, &out);
    else if (lstrcmpiA(kind, "Edit") == 0) CheckEdit(control, m, &out);
    else if (lstrcmpiA(kind, "ListBox") == 0) CheckListBox(control, m, &out);
    return out;
}

// The system's call for each child: of the system's calling convention, which a lambda is
// not in the 32-bit program.
static BOOL CALLBACK CutTextsOfChild(HWND child, LPARAM into) {
    // A combo box's own edit and list are measured with the combo box.
    char kind[64] = {};
    GetClassNameA(GetParent(child), kind, sizeof kind);
    if (lstrcmpiA(kind, "ComboBox") == 0) return TRUE;
    auto* list = reinterpret_cast<std::vector<std::string>*>(into);
    for (std::string& fault : CutTexts(child)) list->push_back(std::move(fault));
    return TRUE;
}

std::vector<std::string> CutTextsOfChildren(HWND parent) {
    std::vector<std::string> out;
    EnumChildWindows(parent, CutTextsOfChild, reinterpret_cast<LPARAM>(&out));
    return out;
}
