// The Direction window's Script dialog and the Skeletal windows under Wine's null driver:
// New... in the Add Action dialog begins an action of the arm figure in a Skeletal window;
// keyed there, the action is saved with the scene (and the script entry takes its length);
// Edit and a double click on the action open it in a Skeletal window again. Two figures of one
// folder share its Action folder: one removed from the scene, the other's action saved as
// the removed one's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/win32/scene_figures.h"
#include "character/figure.h"
#include "editors/muscle_keys.h"
#include "editors/win32/muscle_window.h"
#include "choreography/choreography.h"
#include "choreography/scene_editors.h"
#include "choreography/script_edit.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/direction_window.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/test_windows.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/segment.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "resources/script_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/tests/arm_action_window.h"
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
        FreeMuscleDefinitions();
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

// Two figures of one folder share its Action folder. The second's "run" is keyed (the
// forearm's roll 20 at frame 10), saved, and its window turned into a Muscle window; then the
// second figure is removed from the scene (Yes). It goes at once, and the Muscle window on
// its action with it. Its memory is handed out again and written over, as a running program's
// next requests would. The first figure's "walk", opened by the Script dialog's Edit and keyed
// 40, is saved as run: nothing of the removed figure is read (or asked about), and run.act
// holds the keys saved.
TEST_F(ScriptActionsTest, SaveActionAsOntoARemovedFiguresActionReadsNothingOfIt) {
    RecordingSeam seam;
    SetPanelFlag(kInfoPanel, 1);  // the roll is typed into it
    ASSERT_TRUE(WriteFileBytes(dir_.File("show/arm/arm2.fig"), ReadFileBytes(dir_.File("show/arm/arm.fig"))));
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    ASSERT_EQ(OpenFigureFile(String(dir_.File("show/arm/arm.fig").c_str())), 1);
    ASSERT_EQ(OpenFigureFile(String(dir_.File("show/arm/arm2.fig").c_str())), 1);
    Choreography& c = GetChoreography();
    c.filePath = String(dir_.File("show/scene.cho").c_str());
    Figure* first = SceneFigure(0);
    Figure* second = SceneFigure(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string runFile = dir_.File("show/arm/Action/run.act");
    const auto keyRoll = [](SkeletalWindow* w, const char* roll) {
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->Handle()), 0);
        Pump();
        w->SelectSegment(w->GetFigure()->rootSegment->firstChild);
        w->GoToFrame(10);
        ASSERT_NE(SkeletalInfoPanel(), nullptr);
        SetEditBoxText(SkeletalInfoPanel(), IDC_SKEL_ROLL, roll);
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(IDC_SKEL_ROLL, kEditValueChanged), 0);
    };

    Action* run = SceneActionForPath(second, String(runFile.c_str()));
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(OpenSkeletalWindow(second, run), 0);
    ASSERT_EQ(SkeletalWindowsOf(run).size(), 1u);
    SkeletalWindow* r = SkeletalWindowsOf(run)[0];
    keyRoll(r, "20");
    SendMessageA(r->Handle(), WM_COMMAND, CMD_SKEL_SAVE, 0);
    ASSERT_EQ(RollKeyedAtTen(runFile), 20);
    InstallMuscleWindows();
    SendMessageA(r->Handle(), WM_COMMAND, MAKEWPARAM(IDC_SKEL_MODE_MUSCLE, kActionSwitchNow), 0);
    Pump();
    ASSERT_NE(FindWindowOfKind(kKindMuscle), nullptr);

    c.currentFigure = GetFigureByIndex(c.figures, 1);
    seam.boxAnswers = {1};
    FindDirectionWindow()->FigureCommand(true);
    Pump();
    ASSERT_EQ(CountFigureNodes(c.figures), 1);
    EXPECT_FALSE(SceneFigureKept(second));
    EXPECT_EQ(FindWindowOfKind(kKindMuscle), nullptr) << "a window on the removed figure's action";
    std::vector<std::unique_ptr<char[]>> reused;
    for (std::size_t size : {sizeof(Figure), sizeof(Segment)})
        for (int i = 0; i < 256; ++i) {
            reused.emplace_back(new char[size]);
            std::memset(reused.back().get(), 0xEE, size);
        }

    Action* walk = SceneActionForPath(first, String(dir_.File("show/arm/Action/walk.act").c_str()));
    ASSERT_NE(walk, nullptr);
    FigureNode* node = c.figures;
    ScriptEntry* entry = node->script;
    while (entry && !(entry->path == walk->path)) entry = entry->next;
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(GetScriptEditHook(), nullptr);
    ASSERT_EQ(GetScriptEditHook()(node, entry), 1);
    ASSERT_EQ(SkeletalWindowsOf(walk).size(), 1u);
    SkeletalWindow* w = SkeletalWindowsOf(walk)[0];
    keyRoll(w, "40");
    std::string typed = dir_.File("show/arm/Action/run.v2");
    for (char& ch : typed)
        if (ch == '/') ch = '\\';
    seam.boxes.clear();
    seam.boxAnswers = {1};
    RunWithDialogs([&] { SendMessageA(w->Handle(), WM_COMMAND, CMD_SKEL_SAVE_AS, 0); },
                   [&](HWND dialog, const std::string&) {
                       SetDlgItemTextA(dialog, 1152, typed.c_str());
                       ClickDialogButton(dialog, IDOK);
                   });
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
    EXPECT_EQ(RollKeyedAtTen(runFile), 40);
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "SKELETAL: [Front] arm run");
}

}  // namespace
