// The parade fixture copied into a project folder for the Direction window's GUI tests (the
// walker and the robot each in a folder of their own with their actions, a stray figure
// beside the scene), opened in a Direction window, and everything of it released afterwards;
// and the test fixture the Direction window's GUI tests share on it.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/input_state.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

inline const std::string& ParadeFolder() {
    static const std::string folder = std::string(KX_TEST_DATA) + "/parade/";
    return folder;
}

// Copies the parade's files into `dir` (replacing older copies).
inline void CopyParade(const TempDir& dir) {
    static const char* const kFiles[] = {"parade.cho",     "loose.fig",       "walker/walker.fig",
                                         "walker/body.seg", "walker/arm.seg",  "walker/action/walk.act", "walker/action/wave.act",
                                         "robot/robot.fig", "robot/hull.seg",  "robot/mast.seg",
                                         "robot/action/march.act"};
    for (const char* f : kFiles) {
        std::filesystem::create_directories(std::filesystem::path(dir.File(f)).parent_path());
        std::filesystem::copy_file(ParadeFolder() + f, dir.File(f), std::filesystem::copy_options::overwrite_existing);
    }
}

// Opens the copied parade in a Direction window.
inline void OpenParade(const TempDir& dir) {
    GetChoreography().changed = false;
    ASSERT_EQ(OpenDirectionWindow(dir.File("parade.cho")), 0);
    ASSERT_NE(FindDirectionWindow(), nullptr);
}

// Closes the windows and frees the scene, its path selection and the actions it loaded.
inline void CloseParade() {
    Choreography& c = GetChoreography();
    c.changed = false;
    CloseDocumentWindows();
    ResetPathEditState();
    FreeChoreographyObjects(&c);
    FreeActionLinkList();
}

// Runs what is waiting in this thread's message queue.
inline void PumpMessages() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// A Direction window's GUI test on the parade: its own copy of the files, its own settings
// file and the seam's recorder; the scene opened before each test and released after it.
class ParadeTest : public ::testing::Test {
protected:
    TempDir dir;
    SettingsFileScope settings;
    RecordingSeam seam;
    Choreography& c = GetChoreography();

    void SetUp() override {
        CopyParade(dir);
        OpenParade(dir);
    }
    void TearDown() override {
        SetInputStateWord(0);
        CloseParade();
    }
    // A key pressed in the Direction window with `modifiers` held (kInputCtrl, kInputShift),
    // and what it posted run.
    void Key(int key, std::uint32_t modifiers = 0) {
        const std::uint32_t before = GetInputStateWord();
        SetInputStateWord(before | modifiers);
        SendMessageA(FindDirectionWindow()->Handle(), WM_KEYDOWN, key, 0);
        SetInputStateWord(before);
        PumpMessages();
    }
    // The scene saved as `name` beside the others, equal to the golden file of that name.
    // The window's normal place is fixed first: the system cascades each new window.
    void ExpectSaved(const std::string& name) {
        FixPlacement();
        ASSERT_EQ(SaveChoreography(&c, String(dir.File(name).c_str())), 1);
        const std::string saved = ReadFileBytes(dir.File(name));
        EXPECT_EQ(saved, ReadFileBytes(ParadeFolder() + "golden/" + name)) << name << ":\n" << saved;
    }
    // The Direction window's normal place fixed, as a saved scene keeps it.
    static void FixPlacement() {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        const HWND window = FindDirectionWindow()->Handle();
        GetWindowPlacement(window, &wp);
        wp.rcNormalPosition = RECT{10, 10, 410, 310};
        SetWindowPlacement(window, &wp);
    }
    // The question for an occupied path ("DlgPathOccupied") answered with a button.
    static DialogStep Occupied(int button) {
        return {"Korvex Pro", [button](HWND d) {
                    EXPECT_NE(GetDlgItem(d, IDC_NEW_PATH), nullptr);
                    DialogCommand(d, button);
                }};
    }
};
