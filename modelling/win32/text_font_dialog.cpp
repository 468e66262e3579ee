#include "modelling/win32/text_font_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/frame/font_settings.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/gdi_objects.h"
#include "foundation/windows/window_registry.h"
#include "modelling/win32/glyph_outlines.h"
#include "resources/shape_ids.h"

namespace {

// The standard controls of the font dialog that the sample follows.
constexpr int kFaceCombo = 1136;
constexpr int kStyleCombo = 1137;
constexpr int kSizeCombo = 1138;
constexpr int kSampleText = 1092;

// What the sample shows; the text is what the dialog hands back on OK.
struct Sample {
    std::string text, face, style;
    int size = 12;
};
Sample g_sample;

// The control's whole text: 255 Japanese characters take up to 510 bytes, and a buffer of
// 256 would end the text inside a character.
std::string ControlText(HWND d, int id) {
    return WindowText(GetDlgItem(d, id));
}

void ReadSample(HWND d) {
    // The edit box holds the text to its limit of characters already.
    g_sample.text = ControlText(d, IDC_FONT_TEXT);
    g_sample.face = ControlText(d, kFaceCombo);
    g_sample.style = ControlText(d, kStyleCombo);
    const int size = std::atoi(ControlText(d, kSizeCombo).c_str());
    if (size > 0 && size < 1000) g_sample.size = size;
}

// The sample's place: where the dialog's own sample text would be.
RECT SampleRect(HWND d) {
    RECT r{};
    HWND sample = GetDlgItem(d, kSampleText);
    if (!sample) return r;
    GetWindowRect(sample, &r);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void PaintSample(HWND d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(d, &ps);
    DrawFontSample(dc, SampleRect(d), g_sample.text, g_sample.face, g_sample.style, g_sample.size);
    EndPaint(d, &ps);
}

}  // namespace

void DrawFontSample(HDC dc, const RECT& rect, const std::string& text, const std::string& face,
                    const std::string& style, int size) {
    const SampleFont s = SampleFontOf(style, size);
    GdiObject<HFONT> font(
        CreateFontA(s.height, 0, 0, 0, s.weight, s.italic ? 1 : 0, 0, 0, 0, 3, 0x20, 1, 4, face.c_str()));
    if (!font || text.empty()) return;
    // The text is in the system's code page; the font is made for the Western character set,
    // in whose code page the A call would read it (日本 would show as four Western letters).
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0) return;
    std::vector<WCHAR> wide(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), units);
    SelectedObject selected(dc, font.Get());
    const int mode = SetBkMode(dc, TRANSPARENT);
    RECT r = rect;
    DrawTextW(dc, wide.data(), units, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(dc, mode);
}

UINT_PTR CALLBACK FontSampleProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            DisableAllWindows();
            CenterWindow(d);
            SetEditBoxText(d, IDC_FONT_TEXT, GetTextFont().lastText);
            EditBoxLimitText(d, IDC_FONT_TEXT, static_cast<int>(kTextLength));
            ReadSample(d);
            FocusDlgControl(d, IDC_FONT_TEXT);
            EditBoxSelectAll(d, IDC_FONT_TEXT);
            return 0;  // the focus is set
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kFaceCombo:
                case kStyleCombo:
                case kSizeCombo:
                case IDC_FONT_TEXT: {
                    ReadSample(d);
                    const RECT r = SampleRect(d);
                    InvalidateRect(d, &r, TRUE);
                    break;
                }
                default:
                    break;
            }
            return 0;
        case WM_PAINT:
            PaintSample(d);
            return 1;
        case WM_DESTROY:
            EnableAllWindows();
            return 0;
        default:
            return 0;
    }
}

int ChooseTextFont(HWND owner) {
    TextFont& font = GetTextFont();
    LOGFONTA lf = TextLogFont(font, font.height);
    char style[64] = {};
    std::snprintf(style, sizeof style, "%s", font.style.c_str());
    g_sample = Sample{};
    g_sample.text = font.lastText;
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &lf;
    // Only TrueType faces have the outlines the text is made of.
    cf.Flags = CF_SCREENFONTS | CF_TTONLY | CF_INITTOLOGFONTSTRUCT | CF_ENABLETEMPLATE | CF_ENABLEHOOK | CF_USESTYLE;
    cf.hInstance = GetInstance();
    cf.lpTemplateName = MAKEINTRESOURCEA(DLG_TEXT_FONT);
    cf.lpfnHook = FontSampleProc;
    cf.lpszStyle = style;
    if (!ChooseFontA(&cf)) {
        const DWORD error = CommDlgExtendedError();
        if (error == 0) return 2;
        char text[64];
        std::snprintf(text, sizeof text, "Error = %ld\n", static_cast<long>(error));
        OutputDebugStringA(text);
        return 0;
    }
    TakeLogFont(lf, &font);
    font.style = style;
    font.lastText = g_sample.text;
    return 1;
}
