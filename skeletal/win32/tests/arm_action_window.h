// The arm figure of the skeletal tests' data (shoulder at 100 above the ground, forearm and
// hand below it, 40 each) as the window tests open it: copied into a show folder, opened in
// a new scene with its Character window, and a new action "walk" begun from that window's
// File menu (the seam answers the name). The Skeletal window it opens, or null.
#pragma once

#include <string>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/win32/direction_window.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/window_registry.h"
#include "resources/skeletal_ids.h"
#include "skeletal/win32/skeletal_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

// The roll an action file keys at frame 10 (the roll channel's key stored as 9): 40 or 20,
// the two the tests type; 0 for neither (or no file).
inline int RollKeyedAtTen(const std::string& actionFile) {
    const std::string text = ReadFileBytes(actionFile);
    return text.find("\n9 40\n") != std::string::npos ? 40 : text.find("\n9 20\n") != std::string::npos ? 20 : 0;
}

// `armFolder`: the folder of arm.fig and its segments, ending in "/"; `hand`: another text
// for hand.seg, when given. The copies go to `dir`'s show/arm/; `backslashes`: the figure is
// opened by a path with backslashes only, as the program's dialogs give it (a scene saved and
// opened again then names its segments as they were named).
inline SkeletalWindow* OpenArmAction(const TempDir& dir, RecordingSeam& seam, const std::string& armFolder,
                                     const char* hand = nullptr, bool backslashes = false) {
    for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"}) {
        const std::string to = dir.File(std::string("show/arm/") + f);
        const std::string text = hand && std::string(f) == "hand.seg" ? std::string(hand) : ReadFileBytes(armFolder + f);
        EXPECT_TRUE(CreateDirectoryPath(String(to.c_str())) && WriteFileBytes(to, text)) << to;
    }
    EXPECT_EQ(OpenDirectionWindow(""), 0);
    std::string figure = dir.File("show/arm/arm.fig");
    if (backslashes)
        for (char& ch : figure)
            if (ch == '/') ch = '\\';
    EXPECT_EQ(OpenFigureFile(String(figure.c_str())), 1);
    Window* character = FindWindowOfKind(kKindCharacter);
    if (!character) return nullptr;
    seam.promptAnswers.push_back("walk");
    SendMessageA(character->Handle(), WM_COMMAND, CMD_NEW_ACTION, 0);
    return static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
}
