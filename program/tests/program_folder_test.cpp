// The program's folder as the build leaves it: the two graphics-assist plug-ins (and the
// NVAPI.dll the board plug-in loads) lie beside KX3DPro.exe, where the Graphics Assistance
// dialog looks for them and where GAssistDriver names them. This test program is built into
// the same folder.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "foundation/windows/dialog_controls.h"

namespace {

std::set<std::string> ListedDrivers() {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "DlgGraphicsAssist", nullptr, GraphicsAssistDialogProc, 0);
    EXPECT_NE(nullptr, dialog);
    std::set<std::string> names;
    if (!dialog) return names;
    HWND list = GetDlgItem(dialog, kGaDriverList);
    const int count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        names.insert(text);
    }
    DestroyWindow(dialog);
    return names;
}

TEST(ProgramFolder, HoldsBothPlugInsAndTheGraphicsAssistanceDialogListsThem) {
    UnloadGraphicsAssistDriver();
    EXPECT_EQ((std::set<std::string>{"None", "boardassist", "opengl"}), ListedDrivers());
    // Each binds by its bare file name, as GAssistDriver names it.
    for (const char* driver : {"opengl.gas", "boardassist.gas"}) {
        EXPECT_EQ(1, LoadGraphicsAssistDriver(String(driver))) << driver;
        EXPECT_EQ(1, InitGraphicsAssist()) << driver;
        EXPECT_TRUE(GraphicsAssistBound()) << driver;
        // The bound one is listed once, beside "None" and the other.
        EXPECT_EQ((std::set<std::string>{"None", "boardassist", "opengl"}), ListedDrivers()) << driver;
        ShutdownGraphicsAssist();
        UnloadGraphicsAssistDriver();
    }
}

}  // namespace
