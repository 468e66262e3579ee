// Every label on the bars and panels of every window shows whole, each bar's labels in one
// readable size; every number the program put in a field shows whole; every floating panel's
// caption shows whole and in the system's language. The same program run on a Japanese
// system (kx_program_tests_japanese) checks the Japanese texts, whose system font is wider
// than the English interface's dialog font.
// Each window kind is opened as a user opens it (a scene in a Direction window, its figure's
// action in a Skeletal window turned into a Muscle and a Spine window by the TopBar's kind
// buttons, the figure in a Character window, a segment in a Sculpture window, the Channel
// window, the Material panel), and with it the frame's bars and panels of that kind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/direction_window.h"
#include "editors/channel/win32/channel_window.h"
#include "editors/win32/muscle_window.h"
#include "editors/win32/spine_window.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/caption_fit.h"
#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_registry.h"
#include "modelling/win32/sculpt_ids.h"
#include "modelling/win32/sculpture_window.h"
#include "program/app_startup.h"
#include "program/mode_windows.h"
#include "program/tests/text_fit.h"
#include "resources/material_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kBender = std::string(KX_STAGE_DATA) + "/../bender";

bool Japanese() { return (GetSystemDefaultLangID() & 0xFF) == LANG_JAPANESE; }

// The system's calls of the window listings: of the system's calling convention, which a
// lambda is not in the 32-bit program.
BOOL CALLBACK ListWindow(HWND window, LPARAM into) {
    reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
    return TRUE;
}

BOOL CALLBACK ListWindowAndChildren(HWND top, LPARAM into) {
    ListWindow(top, into);
    EnumChildWindows(top, ListWindow, into);
    return TRUE;
}

// Every window of this thread, the children of each included.
std::vector<HWND> ThreadWindows() {
    std::vector<HWND> all;
    EnumThreadWindows(GetCurrentThreadId(), ListWindowAndChildren, reinterpret_cast<LPARAM>(&all));
    return all;
}

// The smallest size a bar's labels may share and still be read easily, in pixels.
constexpr int kReadableLabel = 11;

// The labels of the draw buttons shown now that would be cut or hard to read: the caption in
// the font the button paints it with (the dialog font, else the size its bar's labels share)
// measured against the button's room. In English no bar may need a smaller size; in Japanese
// a bar's size may be no smaller than kReadableLabel.
std::vector<std::string> CutLabels(std::set<std::string>* seen) {
    std::vector<std::string> cut;
    for (HWND w : ThreadWindows()) {
        char kind[64] = {};
        GetClassNameA(w, kind, sizeof kind);
        if (lstrcmpA(kind, GetDrawButtonClassName()) != 0 || !IsWindowVisible(w)) continue;
        const ControlDescriptor* d = GetControlRecord(w);
        if (!d || d->caption == kNoCaption) continue;
        const std::string text = ResourceText(d->caption);
        if (text.empty()) continue;
        seen->insert(text);
        const SIZE room = DrawButtonCaptionRoom(w, *d);
        HDC dc = GetDC(w);
        HGDIOBJ base = GetDialogFont() ? SelectObject(dc, GetDialogFont()) : nullptr;
        HFONT bar = BarCaptionFont(GetParent(w));
        HGDIOBJ before = bar ? SelectObject(dc, bar) : nullptr;
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        LOGFONTA face{};
        if (bar) GetObjectA(bar, sizeof face, &face);
        if (bar) SelectObject(dc, before);
        if (base) SelectObject(dc, base);
        ReleaseDC(w, dc);
        const bool whole = size.cx <= room.cx && size.cy <= room.cy;
        const int pixels = face.lfHeight < 0 ? -face.lfHeight : face.lfHeight;
        const bool small = bar && (!Japanese() || pixels < kReadableLabel);
        if (!whole || small)
            cut.push_back("control " + std::to_string(d->id) + " \"" + text + "\": " + std::to_string(size.cx) +
                          " x " + std::to_string(size.cy) + " px in " + std::to_string(room.cx) + " x " +
                          std::to_string(room.cy) + (small ? ", its bar's labels " + std::to_string(pixels) + " px high" : ""));
    }
    return cut;
}

// The captions of the floating panels open now that would be cut, or that are not in the
// system's language: each measured in the caption font against the title bar less its icon
// and close button.
std::vector<std::string> CutPanelCaptions(std::set<std::string>* seen) {
    std::vector<std::string> cut;
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT captionFont = CreateFontIndirectA(&metrics.lfCaptionFont);
    for (int panel = 0; panel < kFramePanelCount; ++panel) {
        HWND w = GetPanelWindow(static_cast<FramePanel>(panel));
        if (!w) continue;
        char text[128] = {};
        GetWindowTextA(w, text, sizeof text);
        seen->insert(text);
        RECT r{};
        GetWindowRect(w, &r);
        const long room = (r.right - r.left) - 2 * GetSystemMetrics(SM_CXDLGFRAME) - GetSystemMetrics(SM_CXSIZE) -
                          GetSystemMetrics(SM_CXSMICON) - 4;
        HDC dc = GetDC(w);
        HGDIOBJ old = SelectObject(dc, captionFont);
        SIZE size{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        bool ascii = true;
        for (const char* c = text; *c; ++c) ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
        if (size.cx > room)
            cut.push_back("panel \"" + std::string(text) + "\": " + std::to_string(size.cx) + " px in " + std::to_string(room));
        if (Japanese() == ascii) cut.push_back("panel \"" + std::string(text) + "\" is not in the system's language");
    }
    DeleteObject(captionFont);
    return cut;
}

TEST(Language, EveryBarAndPanelLabelShowsWhole) {
    SettingsFileScope settings;
    RecordingSeam seam;
    seam.resourceTextsFirst = true;
    TempDir dir;
    namespace fs = std::filesystem;
    fs::copy(kBender, dir.File("scene"), fs::copy_options::recursive);
    // The interface font the program makes at start (none on a Japanese system).
    SetDialogFont(CreateDialogFontFor(GetSystemDefaultLangID()));
    InstallModeWindows();
    InstallSkeletalWindows();
    InstallMuscleWindows();
    InstallSpineWindows();
    std::set<std::string> seen, told, panels;
    auto check = [&](const char* window) {
        Pump();
        for (const std::string& label : CutLabels(&seen)) ADD_FAILURE() << window << ": " << label;
        for (const std::string& caption : CutPanelCaptions(&panels))
            if (told.insert(caption).second) ADD_FAILURE() << window << ": " << caption;
        // The other controls of every window: lists, fields, labels; each fault told once.
        std::vector<HWND> tops;
        EnumThreadWindows(GetCurrentThreadId(), ListWindow, reinterpret_cast<LPARAM>(&tops));
        for (HWND top : tops)
            for (const std::string& cut : CutTextsOfChildren(top))
                if (told.insert(cut).second) ADD_FAILURE() << window << ": " << cut;
    };

    ASSERT_EQ(OpenDirectionWindow(dir.File("scene/bender.cho")), 0);
    check("Direction");
    Figure* figure = SceneFigure(0);
    ASSERT_NE(figure, nullptr);
    ASSERT_EQ(OpenCharacterWindow(figure), 0);
    check("Character");
    Action* action = SceneActionForPath(figure, String(dir.File("scene/bender/action/bend.act").c_str()));
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(OpenSkeletalWindow(figure, action), 0);
    auto* skeletal = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
    ASSERT_NE(skeletal, nullptr);
    check("Skeletal");
    SendMessageA(skeletal->Handle(), WM_COMMAND, CMD_SKEL_MATERIAL_PANEL, 0);
    check("Material panel");
    // The kind buttons turn the window into a Muscle, then a Spine window on its segment.
    skeletal->SelectSegment(figure->rootSegment->firstChild ? figure->rootSegment->firstChild : figure->rootSegment);
    HWND child = skeletal->Handle();
    SendMessageA(child, WM_COMMAND, IDC_SKEL_MODE_MUSCLE, 0);
    Pump();
    ASSERT_NE(FindWindowOfKind(kKindMuscle), nullptr) << (seam.boxes.empty() ? 0 : seam.BoxIds().front());
    check("Muscle");
    SendMessageA(FindWindowOfKind(kKindMuscle)->Handle(), WM_COMMAND, IDC_SKEL_MODE_SPINE, 0);
    Pump();
    ASSERT_NE(FindWindowOfKind(kKindSpine), nullptr);
    check("Spine");
    ASSERT_EQ(OpenSegmentWindow(dir.File("scene/bender/lid.seg")), 1);
    // Its Tools and Info panels opened from its menu (Ctrl+T, Ctrl+I), the Info panel's
    // fields holding the numbers the window puts there.
    for (int command : {kCmdToolsPanel, kCmdInfoPanel}) {
        if (!GetPanelWindow(command == kCmdToolsPanel ? kToolsPanel : kInfoPanel))
            SendMessageA(FindWindowOfKind(kKindSculpture)->Handle(), WM_COMMAND, command, 0);
    }
    ASSERT_NE(GetPanelWindow(kInfoPanel), nullptr);
    check("Sculpture");
    ASSERT_EQ(OpenDirectionChannelWindow(FindWindowOfKind(kKindDirection)), 0);
    check("Channel");

    // The check saw the bars: the labels of several windows' TopBars and Tools panels, and
    // the Tools and Info panels' captions.
    EXPECT_GT(seen.size(), 20u);
    EXPECT_GE(panels.size(), 2u);
    GetChoreography().changed = false;
    CloseDocumentWindows();
    FreeChoreographyObjects(&GetChoreography());
    Pump();
    ResetToNewChoreography();
    if (HFONT font = GetDialogFont()) DeleteObject(font);
    SetDialogFont(nullptr);
}

}  // namespace
