// Every dialog, in English and in Japanese, shows each of its texts whole: a button's,
// check box's, group box's or label's text measured in the dialog's own font fits its control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/windows/app_handles.h"
#include "foundation/windows/win32.h"

namespace {

struct DialogName {
    const char* name;  // or a number
    int number;
};

const DialogName kDialogs[] = {
    {"DlgGlobalSettings", 0}, {"DlgQuickRenderSettings", 0}, {"DlgRenderSettings", 0}, {nullptr, 1536},
    {nullptr, 1537},          {"DLGMODIFY", 0},              {"DlgAbout", 0},          {"DlgStringRequest", 0},
    {"DlgGraphicsAssist", 0}, {"DlgSculptPrefs", 0}, {"DlgTemplateSettings", 0}, {"DlgViewSettings", 0},
    {"DlgChannelPreferences", 0}, {"DLGDYNAMICS", 0}, {"DlgDirectPrefs", 0}, {"DlgPathOccupied", 0},
    {"DlgActionList", 0},     {"DlgFrameFixCP", 0},          {"DlgStretchChor", 0},
};

INT_PTR CALLBACK Passive(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::wstring WindowTextW(HWND hwnd) {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// The text as drawn: "&&" is one ampersand, a lone "&" marks the mnemonic; a tab starts the
// right-aligned part, which buttons do not have.
std::wstring Drawn(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// What does not fit, one line per control.
std::vector<std::string> Overflows(HWND dialog) {
    std::vector<std::string> out;
    HDC dc = GetDC(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char kind[32] = {};
        GetClassNameA(child, kind, sizeof kind);
        const std::wstring text = Drawn(WindowTextW(child));
        if (text.empty()) continue;
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        RECT client;
        GetClientRect(child, &client);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        int room = client.right;
        bool fits = true;
        if (lstrcmpiA(kind, "Button") == 0) {
            switch (style & BS_TYPEMASK) {
                case BS_GROUPBOX: room -= 2 * metrics.tmAveCharWidth + 4; break;
                case BS_CHECKBOX:
                case BS_AUTOCHECKBOX:
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                case BS_3STATE:
                case BS_AUTO3STATE: room -= GetSystemMetrics(SM_CXMENUCHECK) + 4; break;
                default: room -= 6; break;  // the push button's edges
            }
            fits = size.cx <= room;
        } else if (lstrcmpiA(kind, "Static") == 0) {
            const LONG type = style & SS_TYPEMASK;
            if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) continue;
            // Labels wrap: the text must need no more lines than the control has.
            RECT r = client;
            DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            fits = r.right <= client.right && r.bottom <= client.bottom;
            size = SIZE{r.right, r.bottom};
            room = client.right;
        } else {
            continue;
        }
        SelectObject(dc, old);
        if (!fits) {
            char line[600];
            std::snprintf(line, sizeof line, "control %d (%s): text %ld x %ld px, room %d x %ld px",
                          GetDlgCtrlID(child), kind, size.cx, size.cy, room, client.bottom);
            out.push_back(line);
        }
    }
    ReleaseDC(dialog, dc);
    return out;
}

TEST(DialogLayout, EveryTextFitsItsControlInEnglishAndJapanese) {
    const LANGID languages[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)};
    for (LANGID language : languages) {
        for (const DialogName& d : kDialogs) {
            const char* name = d.name ? d.name : MAKEINTRESOURCEA(d.number);
            SCOPED_TRACE(std::string(d.name ? d.name : std::to_string(d.number)) +
                         (language == languages[0] ? " (English)" : " (Japanese)"));
            HRSRC found = FindResourceExA(GetInstance(), reinterpret_cast<LPCSTR>(RT_DIALOG), name, language);
            ASSERT_NE(found, nullptr);
            auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(GetInstance(), found)));
            HWND dialog = CreateDialogIndirectParamW(GetInstance(), dialogTemplate, nullptr, Passive, 0);
            ASSERT_NE(dialog, nullptr);
            for (const std::string& overflow : Overflows(dialog)) ADD_FAILURE() << overflow;
            DestroyWindow(dialog);
        }
    }
}

}  // namespace
