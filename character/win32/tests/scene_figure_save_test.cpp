// A scene's figure edited in the Character window that F2 of the Direction window opens,
// under Wine's null driver: the window edits a copy of its own, so what it saves must reach
// the scene. Save Choreography (in the Character window) writes the window's edits to the
// figure file, the scene file still names it, the Direction window is drawn again and the
// scene poses the edited figure; the window's own Save Figure does the same before the
// scene is saved, and the scene's stale copy is never written over it; a new figure built
// in its window is written with what was built, not as the empty figure it started as; a
// figure saved under a new name is the scene's figure from its new file; a figure opened
// again under another spelling of its file is the one the scene holds.
#include <gtest/gtest.h>

#include <string>

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "choreography/scene_posing.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_bars.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/window_registry.h"
#include "model/io/skin_file.h"
#include "resources/character_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kSaveChoreography = 1994;

void PumpAll() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The arm of walker6 hangs 100 units left of the body; an edit moves it to -70.
constexpr float kArmBefore = -100, kArmAfter = -70;

class SceneFigureSave : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"walker/walker6.fig", "walker/parts/body.seg", "walker/parts/arm.seg"}) {
            const std::string source = std::string(f).substr(std::string(f).find('/') + 1);
            ASSERT_TRUE(CreateDirectoryPath(String(dir_.File(f).c_str())));
            ASSERT_TRUE(WriteFileBytes(dir_.File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/" + source)));
        }
        SetPanelFlag(kInfoPanel, 1);
        InstallCharacterWindows();
        ASSERT_EQ(OpenDirectionWindow(""), 0);
        GetChoreography().filePath = String(dir_.File("show.cho").c_str());
    }
    void TearDown() override {
        GetChoreography().changed = false;
        DestroyAllRegistered();
        PumpAll();
    }

    // F2 in the Direction window on the scene's current figure: its Character window.
    static CharacterWindow* EditCurrentFigure() {
        SendMessageA(FindDirectionWindow()->Handle(), WM_KEYDOWN, VK_F2, 0);
        PumpAll();
        return static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    }
    static void Command(CharacterWindow* w, int id, int code = 0) {
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
        PumpAll();
    }
    // The arm's X typed into the Info panel, as the field tells its window.
    static void MoveArm(CharacterWindow* w) {
        w->SelectSegment(w->GetFigure()->rootSegment->firstChild);
        SetEditBoxText(GetPanelWindow(kInfoPanel), IDC_CHAR_POSITION_X, "-70");
        Command(w, IDC_CHAR_POSITION_X, kEditValueChanged);
        EXPECT_FLOAT_EQ(w->GetFigure()->rootSegment->firstChild->offset.x, kArmAfter);
    }
    // The arm's place beside the body as the Direction window poses the scene at frame 1.
    static float PosedArm(FigureNode* node) {
        Choreography& c = GetChoreography();
        EXPECT_EQ(LoadChoreographyFigures(&c, false), 0);
        SceneFrameRequest request;
        request.frame = 1;
        EXPECT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
        Segment* body = node->figure ? node->figure->rootSegment : nullptr;
        if (!body || !body->firstChild) return 0;
        return body->firstChild->posePosition.x - body->posePosition.x;
    }
    // The Direction window, drawn again once the messages ran, has read the figure again:
    // the scene's copy holds the arm where the file has it.
    static float DrawnArm(FigureNode* node) {
        return node->figure && node->figure->rootSegment && node->figure->rootSegment->firstChild
                   ? node->figure->rootSegment->firstChild->offset.x
                   : 0.0f;
    }

    TempDir dir_;
    RecordingSeam seam_;
};

TEST_F(SceneFigureSave, WhatTheCharacterWindowSavesReachesTheScene) {
    struct Case {
        const char* name;
        bool saveFigureFirst;  // the window's Save Figure before Save Choreography
    };
    const Case kCases[] = {{"Save Choreography alone", false}, {"Save Figure, then Save Choreography", true}};
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(OpenDirectionWindow(""), 0);
        Choreography& c = GetChoreography();
        c.filePath = String(dir_.File("show.cho").c_str());
        const std::string figureFile = dir_.File("walker/walker6.fig");
        ASSERT_TRUE(WriteFileBytes(figureFile, ReadFileBytes(std::string(KX_TEST_DATA) + "/figures/walker6.fig")));
        FigureNode* node = LoadFigureIntoChoreography(&c, String(figureFile.c_str()));
        ASSERT_NE(node, nullptr);
        EXPECT_FLOAT_EQ(PosedArm(node), kArmBefore);
        // The scene's copy says it changed (its read found the markers' old form, say): it
        // must still not be written over what the window saves.
        node->figure->figureFlags |= kFigureChanged;

        CharacterWindow* w = EditCurrentFigure();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->GetFigure(), node->figure) << "the window edits a copy of its own";
        MoveArm(w);
        EXPECT_FLOAT_EQ(DrawnArm(node), kArmBefore);
        if (k.saveFigureFirst) {
            Command(w, CMD_CHAR_SAVE);
            EXPECT_FLOAT_EQ(DrawnArm(node), kArmAfter);
            EXPECT_FLOAT_EQ(PosedArm(node), kArmAfter);
        }
        Command(w, kSaveChoreography);
        EXPECT_TRUE(seam_.boxes.empty());
        EXPECT_FALSE(c.changed);
        const std::string fig = ReadFileBytes(figureFile);
        EXPECT_NE(fig.find("\nparts\\arm.seg\n3\n-70 5 2.5\n"), std::string::npos) << fig;
        EXPECT_NE(ReadFileBytes(dir_.File("show.cho")).find("walker6.fig\n"), std::string::npos);
        EXPECT_FALSE(IsFigureModified(w->GetFigure()));
        EXPECT_FLOAT_EQ(DrawnArm(node), kArmAfter);
        EXPECT_FLOAT_EQ(PosedArm(node), kArmAfter);
        // Saved again, the scene's copy (read from the file) leaves the file as it is.
        Command(w, kSaveChoreography);
        EXPECT_EQ(ReadFileBytes(figureFile), fig);
        DestroyAllRegistered();
        PumpAll();
    }
}

// New... of Add Character made Hero, an empty figure whose file does not exist yet; a
// segment is built in his Character window and the scene is saved: the file holds it, and
// the scene poses him from it.
TEST_F(SceneFigureSave, ANewFigureBuiltInItsWindowIsSavedWithWhatWasBuilt) {
    Choreography& c = GetChoreography();
    const std::string heroFile = dir_.File("Hero/Hero.fig");
    FigureNode* node = AddEmptyFigureToChoreography(&c, String(heroFile.c_str()));
    ASSERT_NE(node, nullptr);
    CharacterWindow* w = EditCurrentFigure();
    ASSERT_NE(w, nullptr);
    Command(w, IDC_CHAR_GHOST);
    ASSERT_NE(w->GetFigure()->rootSegment, nullptr);
    Command(w, kSaveChoreography);
    EXPECT_TRUE(seam_.boxes.empty());
    const std::string fig = ReadFileBytes(heroFile);
    EXPECT_NE(fig.find("\nghost0\n"), std::string::npos) << fig;
    EXPECT_NE(ReadFileBytes(dir_.File("show.cho")).find("Hero.fig\n"), std::string::npos);
    ASSERT_EQ(LoadChoreographyFigures(&c, false), 0);
    ASSERT_NE(node->figure, nullptr);
    EXPECT_NE(node->figure->rootSegment, nullptr);
    EXPECT_FALSE(IsNewEmptyFigure(node));
}

// Save Figure As "Hero" in the Character window: the figure moves to Hero\Hero.fig beside the
// scene with the arm as edited; the scene's figure is that file from then on (posed from it
// and named by the saved scene), and the walker's own file keeps the arm where it was.
TEST_F(SceneFigureSave, SaveFigureAsMovesTheScenesFigureToItsNewFile) {
    Choreography& c = GetChoreography();
    const std::string walkerFile = dir_.File("walker/walker6.fig");
    const std::string walkerBefore = ReadFileBytes(walkerFile);
    FigureNode* node = LoadFigureIntoChoreography(&c, String(walkerFile.c_str()));
    ASSERT_NE(node, nullptr);
    CharacterWindow* w = EditCurrentFigure();
    ASSERT_NE(w, nullptr);
    MoveArm(w);
    seam_.promptAnswers = {"Hero"};
    Command(w, CMD_CHAR_SAVE_AS);
    EXPECT_TRUE(seam_.boxes.empty());
    const std::string heroFile = dir_.File("Hero/Hero.fig");
    EXPECT_TRUE(SamePath(HostPath(node->path).Text(), heroFile.c_str())) << node->path.Text();
    EXPECT_FLOAT_EQ(PosedArm(node), kArmAfter);
    ASSERT_NE(node->figure, nullptr);
    EXPECT_TRUE(SamePath(HostPath(node->figure->path).Text(), heroFile.c_str())) << node->figure->path.Text();
    Command(w, kSaveChoreography);
    EXPECT_NE(ReadFileBytes(heroFile).find("\n-70 5 2.5\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir_.File("show.cho")).find("Hero.fig\n"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(walkerFile), walkerBefore);
}

// A figure the scene holds opens again under any spelling of its file (case as the file
// system folds it, "/" for "\"): the scene never holds one file twice, whose two copies
// would each be saved over the other.
TEST_F(SceneFigureSave, AFigureOpenedUnderAnotherSpellingIsTheOneTheSceneHolds) {
    ASSERT_EQ(OpenFigureFile(String(dir_.File("walker/walker6.fig").c_str())), 1);
    for (const char* other : {"WALKER\\Walker6.FIG", "walker\\walker6.fig"}) {
        SCOPED_TRACE(other);
        ASSERT_EQ(OpenFigureFile(String(dir_.File(other).c_str())), 1);
        int figures = 0;
        for (FigureNode* f = GetChoreography().figures; f; f = f->next) ++figures;
        EXPECT_EQ(figures, 1);
    }
    EXPECT_TRUE(seam_.boxes.empty());
}

}  // namespace
