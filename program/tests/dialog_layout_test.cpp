// Every dialog, in English and in Japanese, shows each of its texts whole: a button's,
// check box's, group box's or label's text measured in the dialog's own font fits its control.
// So does every label of every bar and panel of every window (the frame's default TopBar and
// StatusBar; the Direction, Channel, Character, Skeletal, Muscle, Spine, Sculpture and
// Material windows' TopBars, Tools, Info, Attributes and Constraints panels, every property
// bar of the Attributes panel included): measured in the language the program runs in, so
// CTest runs that test a second time on a Japanese system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/win32/scene_figures.h"
#include "choreography/win32/direction_window.h"
#include "editors/channel/win32/channel_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/program_settings.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/caption_fit.h"
#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/win32.h"
#include "foundation/windows/window_registry.h"
#include "materials/win32/material_panel.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/skeletal_ids.h"
#include "testing/gui/test_windows.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// Every dialog template of the program: its name, or its number as "#n".
std::vector<std::string> DialogNames() {
    std::vector<std::string> names;
    EnumResourceNamesA(
        GetInstance(), reinterpret_cast<LPCSTR>(RT_DIALOG),
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR list) -> BOOL {
            auto* out = reinterpret_cast<std::vector<std::string>*>(list);
            out->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    return names;
}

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

// The label a panel's draw button shows (its caption string, as the button paints it), in
// the font it paints it with; empty for a button without one.
std::wstring DrawButtonLabel(HWND button) {
    const ControlDescriptor* d = GetControlRecord(button);
    if (!d || d->caption == kNoCaption || (d->style & kStyleSunken)) return L"";
    const std::string text = ResourceText(d->caption);
    wchar_t wide[256] = {};
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 256);
    return wide;
}

// What does not fit, one line per control.
std::vector<std::string> Overflows(HWND dialog) {
    std::vector<std::string> out;
    HDC dc = GetDC(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char kind[32] = {};
        GetClassNameA(child, kind, sizeof kind);
        if (lstrcmpiA(kind, GetDrawButtonClassName()) == 0) {
            // A draw button paints its caption centred on one line, in the dialog font when
            // the program has one and else in the system font its painting DC starts with,
            // or, where that is too wide, in the smaller size it fits (8 pixels at the least);
            // a face without a picture keeps two pixels of edge on each side.
            const std::wstring label = DrawButtonLabel(child);
            if (label.empty()) continue;
            const ControlDescriptor* d = GetControlRecord(child);
            const SIZE room = DrawButtonCaptionRoom(child, *d);
            HGDIOBJ old = SelectObject(dc, GetDialogFont() ? GetDialogFont() : GetStockObject(SYSTEM_FONT));
            HFONT fit = CreateCaptionFitFont(dc, ResourceText(d->caption).c_str(), room);
            if (fit) SelectObject(dc, fit);
            SIZE size{};
            GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
            SelectObject(dc, old);
            if (fit) DeleteObject(fit);
            if (size.cx > room.cx || size.cy > room.cy) {
                char line[600];
                std::snprintf(line, sizeof line, "button %d (label string %d): text %ld x %ld px, room %ld x %ld px",
                              GetDlgCtrlID(child), d->caption, size.cx, size.cy, room.cx, room.cy);
                out.push_back(line);
            }
            continue;
        }
        const std::wstring text = Drawn(WindowTextW(child));
        if (text.empty()) continue;
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        RECT client;
        GetClientRect(child, &client);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
        HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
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
    const std::vector<std::string> names = DialogNames();
    EXPECT_GT(names.size(), 40u);
    for (LANGID language : languages) {
        for (const std::string& d : names) {
            const char* name = d[0] == '#' ? MAKEINTRESOURCEA(std::stoi(d.substr(1))) : d.c_str();
            SCOPED_TRACE(d + (language == languages[0] ? " (English)" : " (Japanese)"));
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

// Every label of the bars and panels shown now (a panel that is not open is skipped), with
// the window kind and panel named in each failure.
void ExpectLabelsFit(const std::string& window) {
    const struct {
        const char* name;
        HWND hwnd;
    } bars[] = {{"TopBar", GetTopBar()},
                {"StatusBar", GetStatusBar()},
                {"Tools panel", GetPanelWindow(kToolsPanel)},
                {"Info panel", GetPanelWindow(kInfoPanel)},
                {"Attributes panel", GetPanelWindow(kAttributesPanel)},
                {"Constraints panel", GetPanelWindow(kConstraintsPanel)},
                {"Material window", GetPanelWindow(kMaterialPanel) ? GetPanelWindow(kMaterialPanel)
                                                                   : GetMaterialPanelHwnd()}};
    for (const auto& bar : bars) {
        if (!bar.hwnd || !IsWindow(bar.hwnd)) continue;
        for (const std::string& overflow : Overflows(bar.hwnd)) ADD_FAILURE() << window << ", " << bar.name << ": " << overflow;
    }
}

TEST(Language, EveryLabelOfEveryBarAndPanelFits) {
    RecordingSeam seam;
    TempDir dir;
    for (int p = 0; p < kFramePanelCount; ++p) SetPanelFlag(static_cast<FramePanel>(p), 1);
    CreateStatusBar();
    CreateDefaultTopBar();
    ExpectLabelsFit("no document");

    ASSERT_EQ(OpenDirectionWindow(""), 0);
    Pump();
    ExpectLabelsFit("Direction window");
    Window* direction = FindWindowOfKind(kKindDirection);
    ASSERT_NE(direction, nullptr);
    if (OpenDirectionChannelWindow(direction) == 0) {
        Pump();
        ExpectLabelsFit("Channel window");
    }

    // The arm figure (shoulder, forearm, hand): its Character window, a new action in its
    // Skeletal window, that window turned Muscle and Spine window, a segment's Sculpture window.
    const std::string arm = std::string(KX_TEST_DATA) + "/../../skeletal/tests/data/arm/";
    for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"}) {
        const std::string to = dir.File(std::string("show/arm/") + f);
        ASSERT_TRUE(CreateDirectoryPath(String(to.c_str())) && WriteFileBytes(to, ReadFileBytes(arm + f))) << to;
    }
    ASSERT_EQ(OpenFigureFile(String(dir.File("show/arm/arm.fig").c_str())), 1);
    Window* character = FindWindowOfKind(kKindCharacter);
    ASSERT_NE(character, nullptr);
    Pump();
    ExpectLabelsFit("Character window");
    seam.promptAnswers.push_back("walk");
    SendMessageA(character->Handle(), WM_COMMAND, CMD_NEW_ACTION, 0);
    Window* skeletal = FindWindowOfKind(kKindSkeletal);
    ASSERT_NE(skeletal, nullptr);
    Pump();
    ExpectLabelsFit("Skeletal window");
    const HWND action = skeletal->Handle();
    SendMessageA(action, WM_COMMAND, IDC_SKEL_MODE_MUSCLE, 0);
    Pump();
    ExpectLabelsFit("Muscle window");
    SendMessageA(action, WM_COMMAND, IDC_SKEL_MODE_SPINE, 0);
    Pump();
    ExpectLabelsFit("Spine window");

    ASSERT_TRUE(NewSegmentWindow(dir.File("show")));
    Pump();
    ExpectLabelsFit("Sculpture window");
    CreateMaterialPanel();
    Pump();
    ExpectLabelsFit("Material window");

    CloseMaterialPanel();
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window->Kind() == kKindSculpture)
            if (Segment* s = static_cast<SculptureWindow*>(n->window)->Document()) s->flags = 0;
    CloseDocumentWindows();
    DestroyAllRegistered();
    Pump();
    for (int p = 0; p < kFramePanelCount; ++p) SetPanelFlag(static_cast<FramePanel>(p), 0);
}

}  // namespace
