// Every item of every menu answers: each command id of "MenuInit", "MenuDirect" and
// "MenuSculpt" is sent to the frame while its window is active, from one known state, and
// must change something the user can see (a window, a dialog, a message, a setting, a
// file, the model, a menu item) or be grayed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/app/choreography.h"
#include "foundation/app/direction_window.h"
#include "foundation/app/frame_bars.h"
#include "foundation/app/global_settings.h"
#include "foundation/app/program_settings.h"
#include "foundation/app/tests/settings_file.h"
#include "foundation/app/tests/test_windows.h"
#include "foundation/views/guide_markers.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/input_state.h"
#include "model/spline/spline_list.h"
#include "materials/win32/material_panel.h"
#include "modelling/mode_commands.h"
#include "modelling/sculpture_window.h"
#include "resources/resource_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// The command ids of a menu resource, in menu order.
void CollectIds(HMENU menu, std::vector<int>* ids) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectIds(sub, ids);
        } else if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)) {
            ids->push_back(static_cast<int>(GetMenuItemID(menu, i)));
        }
    }
}

std::vector<int> MenuIds(const char* name) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), name);
    std::vector<int> ids;
    CollectIds(menu, &ids);
    DestroyMenu(menu);
    return ids;
}

// Exit asks whether the documents may close; the answer keeps the program (and the test)
// running. Other commands that ask get a yes.
bool CloseAsked = false;
bool RefuseClose = false;
bool AskedToClose() {
    CloseAsked = true;
    return !RefuseClose;
}

// What the user can see of the program, as text.
std::string Observe(const TempDir& dir) {
    std::string out;
    char line[512];
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        Window* w = n->window;
        if (!w || !w->Handle()) continue;
        char title[128] = {};
        GetWindowTextA(w->Handle(), title, sizeof title);
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        GetWindowPlacement(w->Handle(), &wp);
        RECT r{};
        GetWindowRect(w->Handle(), &r);
        std::snprintf(line, sizeof line, "window %p kind %d '%s' show %u at %ld %ld %ld %ld visible %d\n",
                      static_cast<void*>(w->Handle()), w->Kind(), title, wp.showCmd, r.left, r.top, r.right, r.bottom,
                      IsWindowVisible(w->Handle()) ? 1 : 0);
        out += line;
        if (w->Kind() == kKindSculpture) {
            auto* s = static_cast<SculptureWindow*>(w);
            std::snprintf(line, sizeof line, "view %d scale %g pan %g %g\n", s->ViewNumber(), s->View().scale,
                          s->View().panX, s->View().panY);
            out += line;
            if (Segment* segment = s->Document()) {
                std::snprintf(line, sizeof line, "segment '%s' flags %x\n", segment->name.c_str(), segment->flags);
                out += line;
                ForEachListPoint(*segment->ModelSplines(), [&](ControlPoint* cp) {
                    std::snprintf(line, sizeof line, "point %g %g %g %x %g %g\n", cp->Position().x, cp->Position().y,
                                  cp->Position().z, cp->flags, cp->alphaIn, cp->gammaOut);
                    out += line;
                });
            }
        }
    }
    HMENU menu = GetMenu(GetFrameWindow());
    std::vector<int> ids;
    CollectIds(menu, &ids);
    for (int id : ids) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(id), text, sizeof text, MF_BYCOMMAND);
        std::snprintf(line, sizeof line, "item %d '%s' %x\n", id, text, GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND));
        out += line;
    }
    std::snprintf(line, sizeof line, "tool %d cursor '%s' markers %d perspective %d sculpt %x snapshots %zu changed %d\n",
                  GetToolMode(), GetCursorName().c_str(), ShowMarkersOn() ? 1 : 0,
                  GetGlobalSettings().perspectiveBirdsEye ? 1 : 0, GetSculptureSettings().flags, SnapShotList().size(),
                  GetChoreography().changed ? 1 : 0);
    out += line;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir.Path() + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::snprintf(line, sizeof line, "file %s %lu %lu %lu\n", found.cFileName, found.nFileSizeLow,
                          found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime);
            out += line;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return out;
}

class MenuCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallModeCommands();
        InstallSculptureSnapshots();
    }
    void TearDown() override { Reset(); SetFrameCommandHook(nullptr); }

    void Reset() {
        SetCloseQueryHook(nullptr);
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window && n->window->Kind() == kKindSculpture)
                if (Segment* s = static_cast<SculptureWindow*>(n->window)->Document()) s->flags = 0;
        GetChoreography().changed = false;
        DestroyAllRegistered();
        Pump();
        CloseMaterialPanel();
        for (FramePanel p : {kToolsPanel, kInfoPanel, kAttributesPanel, kMaterialPanel}) SetPanelFlag(p, 0);
        FreeSnapShotList();
        SetToolMode(kToolEdit);
        SetInputStateWord(0);
        GetSculptureSettings().flags = 0x04;
    }

    // The Sculpture window of the known state: a segment with its point (40, 0) picked and
    // nudged (so it is changed and has an edit to undo), moved off the cascade position,
    // in Move mode.
    void SculptureState() {
        path_ = dir_.File("model.seg");
        ASSERT_TRUE(WriteFileBytes(path_, ReadFileBytes(std::string(KX_TEST_DATA) + "/two_splines.seg")));
        ASSERT_TRUE(OpenSegmentWindow(path_));
        auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
        ASSERT_NE(nullptr, w);
        SetWindowPos(w->Handle(), nullptr, 37, 41, 250, 180, SWP_NOZORDER);
        const ViewGeometry& v = w->View();
        const int x = v.centerX + static_cast<int>(std::trunc((40 + v.panX) * v.scale));
        const int y = v.centerY - static_cast<int>(std::trunc((0 + v.panY) * v.scale * v.aspect));
        SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        SendMessageA(w->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
        SendMessageA(w->Handle(), WM_KEYDOWN, 'M', 0);
        ASSERT_EQ(kToolMove, GetToolMode());
        Pump();
    }

    // Runs every command of `menu` from the state `setUp` makes; answers the ids that were
    // neither grayed nor seen to do anything.
    std::vector<int> SilentCommands(const char* menu, const std::function<void()>& setUp) {
        std::vector<int> silent;
        const std::vector<int> ids = MenuIds(menu);
        EXPECT_GT(ids.size(), 5u) << menu;
        for (int id : ids) {
            Reset();
            setUp();
            HMENU live = GetMenu(GetFrameWindow());
            if (GetMenuState(live, static_cast<UINT>(id), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) continue;
            const std::string before = Observe(dir_);
            RecordingSeam seam;
            CloseAsked = false;
            RefuseClose = id == CMD_EXIT;
            SetCloseQueryHook(AskedToClose);
            const std::vector<std::string> dialogs =
                RunWithDialogs([&] { SendMessageA(GetFrameWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0); Pump(); });
            Pump();
            const bool seen = !dialogs.empty() || !seam.boxes.empty() || !seam.prompts.empty() ||
                              (RefuseClose && CloseAsked) || Observe(dir_) != before;
            if (!seen) silent.push_back(id);
        }
        return silent;
    }

    TempDir dir_;
    std::string path_;
    SettingsFileScope settings_;
};

TEST_F(MenuCommandsTest, EveryItemOfTheEmptyFramesMenuAnswers) {
    EXPECT_EQ(std::vector<int>{}, SilentCommands("MenuInit", [] {}));
}

TEST_F(MenuCommandsTest, EveryItemOfTheDirectionMenuAnswersOrIsGrayed) {
    EXPECT_EQ(std::vector<int>{}, SilentCommands("MenuDirect", [] { ASSERT_EQ(0, OpenDirectionWindow("")); }));
    // Nothing to undo: Edit > Undo is grayed, not silent.
    Reset();
    ASSERT_EQ(0, OpenDirectionWindow(""));
    EXPECT_TRUE(GetMenuState(GetMenu(GetFrameWindow()), CMD_UNDO, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(MenuCommandsTest, EveryItemOfTheSculptureMenuAnswersOrIsGrayed) {
    EXPECT_EQ(std::vector<int>{}, SilentCommands("MenuSculpt", [this] { SculptureState(); }));
}

}  // namespace
