// The parade fixture copied into a project folder for the Direction window's GUI tests (the
// walker and the robot each in a folder of their own with an action, a stray figure beside
// the scene), opened in a Direction window, and everything of it released afterwards.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "choreography/choreography.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_window.h"
#include "foundation/app/frame_commands.h"
#include "skeletal/action.h"
#include "testing/temp_dir.h"

inline const std::string& ParadeFolder() {
    static const std::string folder = std::string(KX_TEST_DATA) + "/parade/";
    return folder;
}

// Copies the parade's files into `dir` (replacing older copies).
inline void CopyParade(const TempDir& dir) {
    static const char* const kFiles[] = {"parade.cho",     "loose.fig",       "walker/walker.fig",
                                         "walker/body.seg", "walker/arm.seg",  "walker/action/walk.act",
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
