// The choreography's New, Open, Save and Save As as the user reaches them: through the
// frame's commands, the program's file dialogs and the save question.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "choreography/dynamics.h"
#include "choreography/choreography.h"
#include "choreography/scene_posing.h"
#include "character/figure.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/windows/dialog_controls.h"
#include "resources/resource_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/temp_folder_scope.h"

namespace {

class ChoreographyCommandsTest : public ::testing::Test {
protected:
    // Each case starts from a fresh scene with the render settings this program started
    // with, whatever an earlier test left (the scene of a New in another folder, on another
    // disk, has its renders there, and a scene saved here would ask for a project for it).
    void SetUp() override {
        const Choreography blank;
        CopyRenderSettings(blank, &GetChoreography());
        ResetToNewChoreography();
    }
    void TearDown() override {
        GetChoreography().changed = false;
        DestroyAllRegistered();
        Pump();
        ResetToNewChoreography();
    }

    static std::string Title() {
        Window* direction = FindDirectionWindow();
        char text[128] = {};
        if (direction) GetWindowTextA(direction->Handle(), text, sizeof text);
        return text;
    }
    // Runs a frame command while the file dialog it opens is given `path`.
    static std::vector<std::string> CommandWithFile(int id, const std::string& path) {
        return RunWithDialogs([&] { SendMessageA(GetFrameWindow(), WM_COMMAND, id, 0); },
                              [&](HWND dialog, const std::string&) {
                                  SetEditBoxText(dialog, 1152, path);
                                  ClickDialogButton(dialog, IDOK);
                              });
    }
    std::string File(const std::string& name) const {
        std::string path = dir_.File(name);
        for (char& ch : path) {
            if (ch == '/') ch = '\\';
        }
        return path;
    }

    SettingsFileScope settings_;
    TempDir dir_;
};

TEST_F(ChoreographyCommandsTest, SaveAsSaveNewAndOpenThroughTheFileDialogs) {
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    EXPECT_EQ("DIRECTION: [Top] untitled", Title());
    Choreography& c = GetChoreography();
    EXPECT_NE(nullptr, c.camera);  // a new scene has its camera, target and light
    c.renderEnd = 45;
    c.changed = true;
    // Save on an untitled scene asks for a name first.
    const std::string path = File("scene.cho");
    EXPECT_EQ(std::vector<std::string>{"Save Choreography"}, CommandWithFile(CMD_SAVE_CHOREOGRAPHY, path));
    EXPECT_EQ("CHOR", ReadFileBytes(path).substr(0, 4));
    EXPECT_FALSE(c.changed);
    EXPECT_EQ("DIRECTION: [Top] scene", Title());

    // Saved once, Save writes without asking.
    c.renderEnd = 50;
    c.changed = true;
    const std::string first = ReadFileBytes(path);
    EXPECT_TRUE(RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_SAVE_CHOREOGRAPHY, 0); }).empty());
    EXPECT_NE(first, ReadFileBytes(path));
    EXPECT_FALSE(c.changed);

    // New: the scene named in its dialog, with the defaults again and its renders beside it.
    EXPECT_EQ(std::vector<std::string>{"New Choreography"}, CommandWithFile(CMD_NEW_CHOREOGRAPHY, File("fresh.cho")));
    EXPECT_EQ("DIRECTION: [Top] fresh", Title());
    EXPECT_EQ(30.0f, c.renderEnd);
    EXPECT_EQ(File("fresh.avi"), c.outputFile);
    // Cancelled, New keeps the scene.
    EXPECT_EQ(std::vector<std::string>{"New Choreography"},
              RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); }));
    EXPECT_EQ("DIRECTION: [Top] fresh", Title());

    // Open (the TopBar's button) reads the saved scene back.
    EXPECT_EQ(std::vector<std::string>{"Open Choreography"}, CommandWithFile(CMD_TOPBAR_OPEN, path));
    EXPECT_EQ(50.0f, c.renderEnd);
    EXPECT_EQ("DIRECTION: [Top] scene", Title());
    EXPECT_FALSE(c.changed);

    // Save As under another name: the file appears and the window is retitled.
    const std::string other = File("other.cho");
    EXPECT_EQ(std::vector<std::string>{"Save Choreography"}, CommandWithFile(CMD_SAVE_CHOREOGRAPHY_AS, other));
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(other));
    EXPECT_EQ("DIRECTION: [Top] other", Title());
}

// A figure the scene keeps outside its folder: saving the scene asks before the figure is
// written there, the folder shown; No leaves it unwritten (and says so) while the scene is
// saved, Yes writes it.
TEST_F(ChoreographyCommandsTest, AFigureOutsideTheScenesFolderIsAskedAboutBeforeItIsWritten) {
    const std::string stage = KX_STAGE_DATA;
    std::string scene = ReadFileBytes(stage + "/stage.cho");
    for (std::size_t at; (at = scene.find("\nstage.fig\n")) != std::string::npos;)
        scene.replace(at, 11, "\n..\\props\\stage.fig\n");
    const TempFolderScope temp(File("temp"));
    std::filesystem::create_directories(dir_.File("scene"));
    std::filesystem::create_directories(dir_.File("props"));
    ASSERT_TRUE(WriteFileBytes(dir_.File("scene/stage.cho"), scene));
    for (const char* f : {"stage.fig", "stage.att", "dome.seg", "checker.tga"})
        ASSERT_TRUE(WriteFileBytes(dir_.File(std::string("props/") + f), ReadFileBytes(stage + "/" + f))) << f;
    ASSERT_EQ(OpenDirectionWindow(File("scene/stage.cho")), 0);
    Choreography& c = GetChoreography();
    ASSERT_NE(c.figures, nullptr);
    ASSERT_NE(EnsureNodeFigure(c.figures), nullptr);
    ASSERT_EQ(std::remove(dir_.File("props/stage.fig").c_str()), 0);
    auto save = [&](short answer) {
        RecordingSeam seam;
        seam.boxAnswers = {answer};
        c.figures->figure->figureFlags |= kFigureChanged;
        c.changed = true;
        SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_SAVE_CHOREOGRAPHY, 0);
        std::vector<std::string> questions;
        for (const auto& box : seam.boxes)
            if (box.kind == 3) questions.push_back(box.text);
        return questions;
    };
    const std::vector<std::string> declined = save(0);
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_EQ(declined[0].rfind("Write into this folder?", 0), 0u) << declined[0];
    EXPECT_NE(declined[0].find("[" + File("props") + "]"), std::string::npos) << declined[0];
    EXPECT_NE(declined[0].find("[" + File("scene") + "]"), std::string::npos) << declined[0];
    EXPECT_TRUE(ReadFileBytes(dir_.File("props/stage.fig")).empty());
    EXPECT_EQ(ReadFileBytes(dir_.File("scene/stage.cho")).substr(0, 4), "CHOR");
    EXPECT_EQ(save(1).size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir_.File("props/stage.fig")).substr(0, 4), "FIGU");
}

TEST_F(ChoreographyCommandsTest, ABadFileOrAFailedSaveLosesNothingAndSaysSo) {
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    const HWND window = FindDirectionWindow()->Handle();
    Choreography& c = GetChoreography();
    c.renderEnd = 77;
    c.changed = true;
    const std::string bad = File("bad.cho");
    ASSERT_TRUE(WriteFileBytes(bad, "not a choreography\n"));
    {
        // Asked first (No: do not save), then the file does not read: the scene stays as it
        // was, still changed, in its window.
        RecordingSeam seam;
        seam.boxAnswers = {0};
        EXPECT_EQ(109, OpenDirectionWindow(bad));
        ASSERT_EQ(2u, seam.boxes.size());
        EXPECT_EQ("Choreography: [untitled] Has Changed.\n\nDo You Want To Save Changes?", seam.boxes[0].text);
        EXPECT_EQ(4, seam.boxes[0].kind);
        EXPECT_EQ(192, seam.boxes[1].textId);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_EQ(77.0f, c.renderEnd);
        EXPECT_TRUE(c.changed);
    }
    {
        // Cancel keeps the window; Yes on an untitled scene asks for a name, and cancelling
        // that keeps it too.
        RecordingSeam seam;
        seam.boxAnswers = {-1, 1};
        EXPECT_EQ(0, FindDirectionWindow()->CanClose());
        int answer = -2;
        EXPECT_EQ(std::vector<std::string>{"Save Choreography"},
                  RunWithDialogs([&] { answer = FindDirectionWindow()->CanClose(); }));
        EXPECT_EQ(0, answer);
        EXPECT_TRUE(c.changed);
    }
    {
        // A folder stands where the file would go: the save fails, says so, and the scene
        // stays changed.
        const std::string blocked = File("blocked.cho");
        ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
        c.filePath = String(blocked.c_str());
        RecordingSeam seam;
        SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_SAVE_CHOREOGRAPHY, 0);
        EXPECT_EQ(std::vector<int>{193}, seam.BoxIds());
        EXPECT_TRUE(c.changed);
    }
}

// Closing the program over a changed scene asks once whether to save it; Cancel keeps the
// program running with the scene and its window as they were.
TEST_F(ChoreographyCommandsTest, CancelWhenTheProgramClosesKeepsTheChangedSceneOpen) {
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    HWND window = FindDirectionWindow()->Handle();
    Choreography& c = GetChoreography();
    c.renderEnd = 61;
    c.changed = true;
    for (UINT message : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_QUERYENDSESSION)}) {
        RecordingSeam seam;
        seam.boxAnswers = {-1};
        EXPECT_EQ(0, SendMessageA(GetFrameWindow(), message, 0, 0)) << message;
        ASSERT_EQ(1u, seam.boxes.size()) << message;
        EXPECT_EQ("Choreography: [untitled] Has Changed.\n\nDo You Want To Save Changes?", seam.boxes[0].text);
        EXPECT_TRUE(IsWindow(GetFrameWindow())) << message;
        EXPECT_TRUE(IsWindow(window)) << message;
        EXPECT_EQ(FindDirectionWindow()->Handle(), window) << message;
        EXPECT_TRUE(c.changed) << message;
        EXPECT_EQ(61.0f, c.renderEnd) << message;
    }
}

// A scene whose figure has dynamics: a change the window hears of (a key of the Channel
// window, say) puts them out of date, and saving asks to simulate first; Cancel saves
// nothing, No saves the keys as they are.
TEST_F(ChoreographyCommandsTest, SavingOutOfDateDynamicsAsksToSimulateFirst) {
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    Choreography& c = GetChoreography();
    const std::string path = File("scene.cho");
    c.filePath = String(path.c_str());
    auto* figure = new FigureNode;
    figure->path = String(File("ball.fig").c_str());
    c.figures = figure;
    ASSERT_NE(CreateDynamics(figure), nullptr);
    AddFrameRange(figure->dynamics, -1, 30);
    EXPECT_TRUE(c.dynamicsUpToDate);
    FindDirectionWindow()->SetModified(1);
    EXPECT_TRUE(c.changed);
    EXPECT_FALSE(c.dynamicsUpToDate);

    RecordingSeam seam;
    seam.boxAnswers = {-1, 0};
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_SAVE_CHOREOGRAPHY, 0);
    EXPECT_EQ(std::vector<int>{580}, seam.BoxIds());
    EXPECT_TRUE(ReadFileBytes(path).empty());
    EXPECT_TRUE(c.changed);
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_SAVE_CHOREOGRAPHY, 0);
    EXPECT_EQ((std::vector<int>{580, 580}), seam.BoxIds());
    EXPECT_EQ("CHOR", ReadFileBytes(path).substr(0, 4));
    EXPECT_FALSE(c.changed);
    EXPECT_FALSE(c.dynamicsUpToDate);  // saved as they were, still to be simulated
}

}  // namespace
