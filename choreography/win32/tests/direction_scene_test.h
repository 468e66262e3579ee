// The fixture of the Direction window's GUI tests on a scene of the renderer's or this
// folder's test data: the scene's files copied into a folder of the test's own and opened
// in a Direction window, with its own settings file and the seam's recorder; the quick
// render flags as they were and the scene with its windows and blobs released afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "choreography/choreography.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/program_settings.h"
#include "testing/gui/settings_file.h"
#include "render/blobby.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

class DirectionSceneTest : public ::testing::Test {
protected:
    TempDir dir;
    SettingsFileScope settings;
    RecordingSeam seam;
    Choreography& c = GetChoreography();
    std::uint32_t savedQuick = QuickRenderFlags;

    // Copies `files` of `folder` (a path ending in '/') into dir and opens the first, the
    // scene, in a Direction window.
    void OpenScene(const std::string& folder, std::initializer_list<const char*> files) {
        for (const char* f : files) std::filesystem::copy_file(folder + f, dir.File(f));
        ASSERT_EQ(OpenDirectionWindow(dir.File(*files.begin())), 0);
        ASSERT_NE(FindDirectionWindow(), nullptr);
    }
    void TearDown() override {
        QuickRenderFlags = savedQuick;
        c.changed = false;
        CloseDocumentWindows();
        FreeChoreographyObjects(&c);
        ClearAllBlobs();
    }
};
