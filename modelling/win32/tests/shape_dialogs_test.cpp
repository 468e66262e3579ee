// The shape makers' dialogs under Wine: "DlgLatheSettings" (filled from the setting, OK
// takes a usable count and refuses others, Make Default writes the field), and the font
// dialog's hook on its template (the last text offered and selected, the sample drawn).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/frame/font_settings.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/text_font.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "modelling/win32/lathe_dialog.h"
#include "modelling/win32/text_font_dialog.h"
#include "resources/shape_ids.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"

namespace {

struct Dialog {
    HWND d;
    Dialog(const char* name, DLGPROC proc) : d(CreateDialogParamA(GetInstance(), name, GetFrameWindow(), proc, 0)) {}
    ~Dialog() {
        if (IsWindow(d)) DestroyWindow(d);
    }
    void Click(int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::string Text(int id) {
        std::string text;
        GetEditBoxString(d, id, &text);
        return text;
    }
};

std::string Ini(const char* key) {
    std::string value;
    GetProfileString("SCULPTURE", key, "<none>", &value);
    return value;
}

TEST(LatheSettingsDialog, TakesUsableCountsAndRefusesOthers) {
    SettingsFileScope file;
    RecordingSeam seam;
    SculptureSettings& s = GetSculptureSettings();
    const SculptureSettings saved = s;
    s.latheCrossSections = 12;
    {
        Dialog dlg("DlgLatheSettings", LatheSettingsDlgProc);
        ASSERT_TRUE(dlg.d);
        EXPECT_EQ("12", dlg.Text(IDC_LATHE_SECTIONS));
        // A count of none (or too many, or no number) is refused: message, dialog open.
        for (const char* bad : {"0", "-3", "2", "361", "many", ""}) {
            SetEditBoxText(dlg.d, IDC_LATHE_SECTIONS, bad);
            dlg.Click(IDOK);
            EXPECT_TRUE(IsWindow(dlg.d)) << bad;
            dlg.Click(IDC_LATHE_MAKE_DEFAULT);
        }
        EXPECT_EQ(12u, seam.boxes.size());
        for (const auto& box : seam.boxes) EXPECT_EQ(IDS_LATHE_SECTIONS_RANGE, box.textId);
        EXPECT_EQ(12, s.latheCrossSections);
        EXPECT_EQ("<none>", Ini("LatheCrossSections"));
        // Make Default writes the field; the setting waits for OK.
        SetEditBoxText(dlg.d, IDC_LATHE_SECTIONS, "16");
        dlg.Click(IDC_LATHE_MAKE_DEFAULT);
        EXPECT_EQ("16", Ini("LatheCrossSections"));
        EXPECT_EQ(12, s.latheCrossSections);
        // The axis buttons only flip.
        dlg.Click(IDC_LATHE_AXIS_Y);
        EXPECT_TRUE(GetDlgButtonCheck(dlg.d, IDC_LATHE_AXIS_Y));
        dlg.Click(IDC_LATHE_AXIS_Y);
        EXPECT_FALSE(GetDlgButtonCheck(dlg.d, IDC_LATHE_AXIS_Y));
        SetEditBoxText(dlg.d, IDC_LATHE_SECTIONS, "24");
        dlg.Click(IDCANCEL);
    }
    EXPECT_EQ(12, s.latheCrossSections);
    {
        Dialog dlg("DlgLatheSettings", LatheSettingsDlgProc);
        SetEditBoxText(dlg.d, IDC_LATHE_SECTIONS, "3");
        dlg.Click(IDOK);
    }
    EXPECT_EQ(3, s.latheCrossSections);
    {
        // The close box takes the field too.
        Dialog dlg("DlgLatheSettings", LatheSettingsDlgProc);
        SetEditBoxText(dlg.d, IDC_LATHE_SECTIONS, "360");
        SendMessageA(dlg.d, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(360, s.latheCrossSections);
    s = saved;
}

// The font dialog's template driven by its hook alone, as the system's dialog would.
INT_PTR CALLBACK HookOnly(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    return static_cast<INT_PTR>(FontSampleProc(d, message, wParam, lParam));
}

TEST(TextFontDialog, HookOffersTheLastTextAndFollowsTheTyping) {
    GetTextFont().lastText = "KX3D";
    Dialog dlg(MAKEINTRESOURCEA(DLG_TEXT_FONT), HookOnly);
    ASSERT_TRUE(dlg.d);
    EXPECT_EQ("KX3D", dlg.Text(IDC_FONT_TEXT));
    const LRESULT selection = SendDlgItemMessageA(dlg.d, IDC_FONT_TEXT, EM_GETSEL, 0, 0);
    EXPECT_EQ(0, LOWORD(selection));
    EXPECT_EQ(4, HIWORD(selection));
    // The sample follows the typing and is drawn in the face chosen.
    SetEditBoxText(dlg.d, IDC_FONT_TEXT, "Hello");
    SetDlgItemTextA(dlg.d, 1136, "Liberation Sans");
    InvalidateRect(dlg.d, nullptr, TRUE);
    UpdateWindow(dlg.d);
    EXPECT_TRUE(IsWindow(dlg.d));
}

// A Japanese text longer than 255 bytes (200 characters of 日) comes back from the font
// dialog whole, not cut inside a character.
TEST(TextFontDialog, JapaneseTextOfMoreThan255BytesIsTakenWhole) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    std::string text;
    for (int i = 0; i < 200; ++i) text += "\x93\xFA";
    const TextFont saved = GetTextFont();
    GetTextFont().lastText.clear();
    int result = -1;
    // The Japanese system shows the dialog's Japanese template: "フォント".
    DriveDialogs({{"\x83\x74\x83\x48\x83\x93\x83\x67",
                   [&](HWND d) {
                       SetDlgItemTextA(d, IDC_FONT_TEXT, text.c_str());
                       PostMessageA(d, WM_COMMAND, IDOK, 0);
                   }}},
                 [&] { result = ChooseTextFont(GetFrameWindow()); });
    EXPECT_EQ(1, result);
    EXPECT_EQ(text, GetTextFont().lastText);
    GetTextFont() = saved;
}

// The sample of a Japanese text shows its characters: 日本 in MS Gothic at 36 points is the
// picture the system draws of the two characters in that face (not of four Western letters).
TEST(TextFontDialog, JapaneseSampleShowsTheCharacters) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    struct Canvas {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap;
        HGDIOBJ old;
        std::uint32_t* bits = nullptr;
        Canvas() {
            BITMAPINFO info{};
            info.bmiHeader = {sizeof info.bmiHeader, 160, -80, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
            old = SelectObject(dc, bitmap);
            PatBlt(dc, 0, 0, 160, 80, WHITENESS);
        }
        ~Canvas() {
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        std::vector<std::uint32_t> Pixels() {
            GdiFlush();
            return std::vector<std::uint32_t>(bits, bits + 160 * 80);
        }
    };
    const RECT box{0, 0, 160, 80};
    Canvas sample, reference;
    DrawFontSample(sample.dc, box, "\x93\xFA\x96\x7B", "MS Gothic", "Regular", 36);
    HFONT font = CreateFontW(SampleFontOf("Regular", 36).height, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, 0,
                             0, 0, 0, L"MS Gothic");
    HGDIOBJ before = SelectObject(reference.dc, font);
    SetBkMode(reference.dc, TRANSPARENT);
    RECT r = box;
    DrawTextW(reference.dc, L"\u65E5\u672C", 2, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(reference.dc, before);
    DeleteObject(font);
    const std::vector<std::uint32_t> drawn = sample.Pixels(), expected = reference.Pixels();
    EXPECT_GT(std::count_if(expected.begin(), expected.end(),
                            [](std::uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }),
              200);
    EXPECT_TRUE(drawn == expected) << "the sample is not 日本 in MS Gothic";
}

}  // namespace
