// "DlgSculptPrefs": filled from the options, OK applies them (a spacing of 0 becomes 1),
// Cancel keeps them, and "Make &Default" writes what the controls show.
#include "modelling/win32/sculpt_prefs_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/frame/program_settings.h"
#include "testing/gui/settings_file.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"

namespace {

// Holds a modeless dialog, so a test can read and change controls between clicks.
struct Prefs {
    HWND d = CreateDialogParamA(GetInstance(), "DlgSculptPrefs", GetFrameWindow(), SculptPrefsDlgProc, 0);
    ~Prefs() {
        // OK or Cancel may have destroyed the window already.
        if (IsWindow(d)) DestroyWindow(d);
    }
    // SendMessageA returns only after the click is handled, so its effects can be checked at once.
    void Click(int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

std::string Ini(const char* key) {
    std::string value;
    GetProfileString("SCULPTURE", key, "<none>", &value);
    return value;
}

TEST(SculptPrefsDialog, FillApplyCancelAndMakeDefault) {
    SettingsFileScope file;
    SculptureSettings& s = GetSculptureSettings();
    // A copy, since s refers to the shared settings and the edits below would otherwise outlast
    // the test.
    const SculptureSettings saved = s;
    s.gridSpacing = 25;
    // Bit 0x01 is the visible grid and 0x04 is undo; snapping, 0x02, is off.
    s.flags = 0x05;
    {
        Prefs p;
        ASSERT_TRUE(p.d);
        std::string text;
        GetEditBoxString(p.d, kPrefsSpacing, &text);
        EXPECT_EQ("25", text);
        EXPECT_TRUE(GetDlgButtonCheck(p.d, kPrefsGridVisible));
        EXPECT_FALSE(GetDlgButtonCheck(p.d, kPrefsSnap));
        EXPECT_TRUE(GetDlgButtonCheck(p.d, kPrefsUndo));
        SetEditBoxText(p.d, kPrefsSpacing, "40");
        SetDlgButtonCheck(p.d, kPrefsSnap, 1);
        p.Click(kPrefsMakeDefault);  // the controls, not yet the options
        EXPECT_EQ("ON", Ini("Grid"));
        EXPECT_EQ("40", Ini("GridSpacing"));
        EXPECT_EQ("ON", Ini("SnapMouse"));
        EXPECT_EQ("ON", Ini("Undo"));
        EXPECT_EQ(25, s.gridSpacing);
        // Cancel drops the typed 40 and the snap check, although Make Default has already written
        // both to the profile.
        p.Click(IDCANCEL);
    }
    EXPECT_EQ(25, s.gridSpacing);
    EXPECT_EQ(0x05, s.flags);
    {
        Prefs p;
        SetEditBoxText(p.d, kPrefsSpacing, "0");
        SetDlgButtonCheck(p.d, kPrefsGridVisible, 0);
        p.Click(IDOK);
    }
    EXPECT_EQ(1, s.gridSpacing);
    // Clearing the grid bit takes 0x05 to 0x04, and undo stays on.
    EXPECT_EQ(0x04, s.flags);
    s = saved;
}

}  // namespace
