// The Direction window's Script dialog and the Skeletal windows under Wine's null driver:
// New... in the Add Action dialog begins an action of the arm figure in a Skeletal window;
// keyed there, the action is saved with the scene (and the script entry takes its length);
// Edit and a double click on the action open it in a Skeletal window again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "choreography/script_edit.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/direction_window.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "resources/script_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

class ScriptActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetInputStateWord(0);
        InstallCharacterWindows();
        InstallSkeletalWindows();
        for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"}) {
            const std::string to = dir_.File(std::string("show/arm/") + f);
            ASSERT_TRUE(CreateDirectoryPath(String(to.c_str())));
            ASSERT_TRUE(WriteFileBytes(to, ReadFileBytes(std::string(KX_TEST_DATA) + "/arm/" + f)));
        }
    }
    void TearDown() override {
        GetChoreography().changed = false;
        DestroyAllRegistered();
        Pump();
        FreeActionLinkList();
    }
    // The Script dialog from the Direction window, driven by the steps.
    static void Script(std::vector<DialogStep> steps) {
        DriveDialogs(std::move(steps), [] {
            SendMessageA(FindDirectionWindow()->Handle(), WM_COMMAND, CMD_DIRECTION_SCRIPT, 0);
            Pump();
        });
    }
    static std::vector<SkeletalWindow*> Skeletals() { return SkeletalWindowsOf(nullptr); }

    TempDir dir_;
};

TEST_F(ScriptActionsTest, ANewActionIsMadeInASkeletalWindowSavedWithTheSceneAndEditedAgain) {
    RecordingSeam seam;
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    ASSERT_EQ(OpenFigureFile(String(dir_.File("show/arm/arm.fig").c_str())), 1);
    Choreography& c = GetChoreography();
    c.filePath = String(dir_.File("show/scene.cho").c_str());
    FigureNode* node = c.figures;
    ASSERT_NE(node, nullptr);

    // Add..., New... and the name "reach": the dialog ends and a Skeletal window opens on
    // the new action, one frame long in the script.
    seam.promptAnswers.push_back("reach");
    std::vector<std::string> offered{"something"};
    Script({{"Script", [](HWND d) { DialogCommand(d, IDC_SCRIPT_ADD); }},
            {"Add Action",
             [&](HWND d) {
                 offered = DialogListItems(d, IDC_ADD_LIST);
                 DialogCommand(d, IDC_ADD_NEW);
             }}});
    EXPECT_TRUE(offered.empty());
    ASSERT_EQ(Skeletals().size(), 1u);
    SkeletalWindow* w = Skeletals()[0];
    EXPECT_STREQ(w->GetActionRecord()->path.FileName().Text(), "reach.act");
    ASSERT_NE(node->script, nullptr);
    EXPECT_EQ(node->script->path, w->GetActionRecord()->path);
    EXPECT_EQ(node->script->length, 1);
    EXPECT_EQ(node->script->next, nullptr);

    // Keyed at frame 10, the action is the figure's unsaved change; saving the scene writes
    // it, and the script entry plays its ten frames.
    w->GoToFrame(10);
    HWND info = SkeletalInfoPanel();
    ASSERT_NE(info, nullptr);
    SetEditBoxText(info, IDC_SKEL_ROLL, "40");
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(IDC_SKEL_ROLL, kEditValueChanged), 0);
    EXPECT_TRUE(ScriptHasChanges(node));
    const std::string act = dir_.File("show/arm/Action/reach.act");
    EXPECT_FALSE(FileExists(String(act.c_str())));
    ASSERT_EQ(SaveChoreographyCommand(), 1);
    EXPECT_TRUE(FileExists(String(act.c_str())));
    EXPECT_FALSE(ScriptHasChanges(node));
    EXPECT_EQ(node->script->length, 10);
    const std::string scene = ReadFileBytes(dir_.File("show/scene.cho"));
    EXPECT_NE(scene.find("reach.act\n0 10 0 1 10 0 0\n"), std::string::npos) << scene;

    // Edit, and a double click on the action, open it in another Skeletal window each.
    Script({{"Script", [](HWND d) {
                 SendMessageA(GetDlgItem(d, IDC_SCRIPT_LIST), LB_SETCURSEL, 0, 0);
                 DialogCommand(d, IDC_SCRIPT_LIST, LBN_SELCHANGE);
                 DialogCommand(d, IDC_SCRIPT_EDIT);
             }}});
    Script({{"Script", [](HWND d) {
                 SendMessageA(GetDlgItem(d, IDC_SCRIPT_LIST), LB_SETCURSEL, 0, 0);
                 DialogCommand(d, IDC_SCRIPT_LIST, LBN_DBLCLK);
             }}});
    const std::vector<SkeletalWindow*> windows = Skeletals();
    ASSERT_EQ(windows.size(), 3u);
    for (SkeletalWindow* s : windows) EXPECT_STREQ(s->GetActionRecord()->path.FileName().Text(), "reach.act");
}

}  // namespace
