// Each copy of an attached figure keeps its keys in every action by the identity it keeps for
// life, through the windows' own commands under Wine's null driver: a figure opened in a scene,
// its actions begun from the Character window's File menu and keyed in their Skeletal windows;
// a segment holding a copy (or one of an attached figure's, holding a copy in turn) renamed by
// Save As in its Sculpture window, the figure saved; the figure's Save As into the scene's
// folder; Edit > Delete of a holding segment; the actions saved with the scene; then read
// again from the files. Western, and Japanese names in code page 932.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/tests/figure_fixtures.h"
#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/channel/channel_set.h"
#include "modelling/win32/sculpture_window.h"
#include "modelling/win32/tests/view_window_fixture.h"
#include "resources/character_ids.h"
#include "resources/resource_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"
#include "skeletal/win32/tests/skeletal_window_fixture.h"
#include "testing/gui/test_windows.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

// The roll keyed at frame 10 of the segment's skeletal channels; 0 for none.
int RollAtTen(const Segment* s) {
    const ChannelSet* set = s ? SkeletalChannelsOf(s) : nullptr;
    const ControlPoint* first = set && set->count > SKEL_ROLL ? set->channels[SKEL_ROLL].first : nullptr;
    for (const ControlPoint* k = first; k; k = k->next == first ? nullptr : k->next)
        if (k->vectors[0] + 1.0f == 10) return int(k->vectors[1]);
    return 0;
}

class CopyKeysWindowTest : public SkeletalWindowsFixture {
protected:
    void TearDown() override {
        SkeletalWindowsFixture::TearDown();
        GetChoreography().filePath = "";
    }

    std::string File(const std::string& path) const { return dir_.File(path); }
    // A figure file in the show's hero folder (show/hero/...), each model it names made.
    void WriteFigure(const std::string& file, const std::vector<std::pair<std::string, std::string>>& records) {
        const std::string model = ReadFileBytes(std::string(KX_TEST_DATA) + "/arm/hand.seg");
        ASSERT_FALSE(model.empty());
        const std::string folder = String(File(file).c_str()).Directory().Text();
        std::string text;
        for (const auto& [name, record] : records) {
            text += record;
            if (String(name.c_str()).Extension() == "seg") {
                ASSERT_TRUE(PutFile(folder + "/" + name, model));
            }
        }
        ASSERT_TRUE(PutFile(File(file), FigureFileText(text)));
    }

    // A new scene holding the figure, its Character window.
    CharacterWindow* OpenFigure(const std::string& file) {
        EXPECT_EQ(OpenDirectionWindow(""), 0);
        EXPECT_EQ(OpenFigureFile(String(File(file).c_str())), 1);
        auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        figure_ = w ? w->GetFigure() : nullptr;
        return w;
    }
    // File > New Action of the Character window, named `name`; its Skeletal window keyed at
    // frame 10 (the roll typed into the Info panel for each segment) and saved; the window stays
    // open (the one before it closed).
    void NewActionKeyed(CharacterWindow* character, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& rolls) {
        std::vector<std::pair<Segment*, int>> segments;
        for (const auto& [part, roll] : rolls) {
            segments.emplace_back(SegmentOfFile(figure_, part), std::stoi(roll));
            ASSERT_NE(segments.back().first, nullptr) << part;
        }
        ASSERT_NO_FATAL_FAILURE(NewActionKeyedOn(character, name, segments));
    }
    // The same, each segment chosen as it is (copies of one figure file have one model file each).
    void NewActionKeyedOn(CharacterWindow* character, const std::string& name,
                          const std::vector<std::pair<Segment*, int>>& rolls) {
        for (Window* w : SkeletalWindows()) w->OnClose();
        seam_.promptAnswers.push_back(name);
        SendMessageA(character->Handle(), WM_COMMAND, CMD_NEW_ACTION, 0);
        auto* skeletal = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
        ASSERT_NE(skeletal, nullptr);
        for (const auto& [s, roll] : rolls) {
            skeletal->SelectSegment(s);
            skeletal->GoToFrame(10);
            Type(skeletal, SkeletalInfoPanel(), IDC_SKEL_ROLL, std::to_string(roll).c_str());
        }
        Command(skeletal, CMD_SKEL_SAVE);
        ASSERT_FALSE(ActionIsUnsaved(figure_, skeletal->GetActionRecord()));
    }
    static std::vector<Window*> SkeletalWindows() {
        std::vector<Window*> found;
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window && n->window->Kind() == kKindSkeletal) found.push_back(n->window);
        return found;
    }
    // The scene's File > Save Choreography (the scene beside the hero's folder): the actions
    // changed in the windows are saved with it.
    void SaveScene() {
        GetChoreography().filePath = File("show/scene.cho").c_str();
        Window* direction = FindWindowOfKind(kKindDirection);
        ASSERT_NE(direction, nullptr);
        Command(direction, CMD_SAVE_CHOREOGRAPHY);
    }
    // The roll keyed at frame 10 of the segment in the action, the figure and the action read
    // from their files as a fresh run of the program reads them; -1 without the segment.
    float ReadRollAtTen(const std::string& figureFile, const std::string& actionFile, const std::string& part) {
        FigurePtr figure(LoadFigure(String(File(figureFile).c_str())));
        if (!figure) return -2;
        Action action;
        action.path = File(actionFile).c_str();
        float roll = -1;
        if (LoadActionsForFigures(figure.get(), &action))
            if (Segment* s = SegmentOfFile(figure.get(), part)) roll = float(RollAtTen(s));
        ClearFigureActionState(figure.get());
        FreeActionLinkList();
        return roll;
    }
    // Every window closed and every loaded action let go, as the program ends.
    void CloseAll() {
        DestroyAllRegistered();
        Pump();
        FreeActionLinkList();
        figure_ = nullptr;
    }

    TempDir dir_;
    RecordingSeam seam_;
    Figure* figure_ = nullptr;
};

// A hero holding Sword.fig and Hand.fig on its arm (the hand's finger holding Ring.fig), keyed
// in walk and run. The arm renamed by Save As in its Sculpture window (Edit Segment on it in the
// Character window), or the hand's finger: the figure saved from its Character window and the
// scene saved (the actions holding the renamed segment's own keys are saved with it), then read
// again: the sword and the ring have their keys in both actions, and so has the renamed segment.
// Before, the copies read none, without a word. Western and Japanese names.
TEST_F(CopyKeysWindowTest, ASegmentRenamedInItsSculptureWindowLeavesItsCopiesTheirKeysWesternAndJapanese) {
    Japanese932Scope japanese;
    const bool inJapanese = japanese.Active() && IsLeadByte('\x83');
    const std::string lib = inJapanese ? "lib" KX_SO : "lib";
    const std::string limb = inJapanese ? "limb" KX_SO : "limb";
    const struct {
        const char* what;
        const char* renamed;  // the segment renamed
        const char* copy;     // the copy's segment keyed
        std::string holder;   // the figure file that names the renamed segment
    } cases[] = {
        {"the sword's arm", "arm.seg", "blade.seg", "hero.fig"},
        {"the ring's hand's arm", "arm.seg", "gem.seg", "hero.fig"},
        {"the ring's finger", "finger.seg", "gem.seg", lib + "/Hand/Hand.fig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAll();
        const std::string hero = "show/hero" + std::to_string(&c - cases) + "/";
        ASSERT_NO_FATAL_FAILURE(WriteFigure(hero + lib + "/Sword/Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure(hero + lib + "/Ring/Ring.fig", {{"gem.seg", FigureRecordText("gem.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure(hero + lib + "/Hand/Hand.fig",
                                            {{"palm.seg", FigureRecordText("palm.seg", false, true)},
                                             {"finger.seg", FigureRecordText("finger.seg", false, true)},
                                             {"", FigureRecordText("..\\Ring\\Ring.fig", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure(hero + "hero.fig",
                                            {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                             {"arm.seg", FigureRecordText("arm.seg", false, true)},
                                             {"", FigureRecordText(lib + "\\Sword\\Sword.fig", true, false)},
                                             {"", FigureRecordText(lib + "\\Hand\\Hand.fig", false, false)}}));
        CharacterWindow* character = OpenFigure(hero + "hero.fig");
        ASSERT_NE(character, nullptr);
        // Run keyed and saved, its window closed: the scene's; walk's window stays, posing the figure.
        ASSERT_NO_FATAL_FAILURE(NewActionKeyed(character, "run", {{c.copy, "20"}, {c.renamed, "25"}}));
        ASSERT_NO_FATAL_FAILURE(NewActionKeyed(character, "walk", {{c.copy, "40"}, {c.renamed, "15"}}));

        // Edit Segment on it, and Save As in its Sculpture window.
        Segment* renamed = SegmentOfFile(figure_, c.renamed);
        ASSERT_NE(renamed, nullptr);
        character->SelectSegment(renamed);
        Command(character, IDC_CHAR_EDIT_SEGMENT);
        auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
        ASSERT_NE(sculpture, nullptr);
        seam_.promptAnswers = {limb};
        Command(sculpture, kCmdSaveSegmentAs);
        EXPECT_EQ(FileNameOf(renamed->name), limb + ".seg");
        sculpture->OnClose();
        // The figure's Save; the scene's, with the actions that hold the renamed segment's keys.
        Command(character, CMD_CHAR_SAVE);
        ASSERT_NO_FATAL_FAILURE(SaveScene());
        EXPECT_NE(ReadFileBytes(File(hero + c.holder)).find(limb + ".seg\n"), std::string::npos) << c.holder;
        CloseAll();

        EXPECT_EQ(ReadRollAtTen(hero + "hero.fig", hero + "Action/walk.act", c.copy), 40);
        EXPECT_EQ(ReadRollAtTen(hero + "hero.fig", hero + "Action/run.act", c.copy), 20);
        EXPECT_EQ(ReadRollAtTen(hero + "hero.fig", hero + "Action/walk.act", limb + ".seg"), 15);
        EXPECT_EQ(ReadRollAtTen(hero + "hero.fig", hero + "Action/run.act", limb + ".seg"), 25);
    }
}

// The figure's Save As (its Character window's, into the scene's folder) while walk poses it,
// the figure holding two copies of Arm.fig on a segment named shoulder_left.seg (the Save As
// cuts it to eight bytes, and gives the second copy a numbered figure file and numbered
// models). The scene saved (walk and run counted as changed, the run not posing the figure):
// the figure read again from its new folder has each copy's keys and the holding segments'
// own in walk and in run. Before, the run read none for the renamed ones. Western and
// Japanese names.
TEST_F(CopyKeysWindowTest, TheFiguresSaveAsKeepsEveryCopysAndSegmentsKeysInEveryActionWesternAndJapanese) {
    Japanese932Scope japanese;
    const bool inJapanese = japanese.Active() && IsLeadByte('\x83');
    const std::string arm = inJapanese ? "Arm" KX_SO : "Arm";
    ASSERT_NO_FATAL_FAILURE(WriteFigure("show/hero/lib/" + arm + "/" + arm + ".fig", {{"hand.seg", FigureRecordText("hand.seg", false, false)}}));
    ASSERT_NO_FATAL_FAILURE(WriteFigure("show/hero/hero.fig",
                                        {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                         {"shoulder_left.seg", FigureRecordText("shoulder_left.seg", false, true)},
                                         {"", FigureRecordText("lib\\" + arm + "\\" + arm + ".fig", true, false)},
                                         {"", FigureRecordText("lib\\" + arm + "\\" + arm + ".fig", false, false)}}));
    CharacterWindow* character = OpenFigure("show/hero/hero.fig");
    ASSERT_NE(character, nullptr);
    ASSERT_TRUE(figure_->firstAttached && figure_->firstAttached->nextAttached);
    // The copies' hands are one model file each: the Skeletal window's segment is chosen by its
    // segment, so each is keyed through its own.
    Segment* hands[2] = {figure_->firstAttached->rootSegment, figure_->firstAttached->nextAttached->rootSegment};
    for (const char* action : {"run", "walk"}) {
        const bool walk = std::string(action) == "walk";
        ASSERT_NO_FATAL_FAILURE(NewActionKeyedOn(character, action,
                                                 {{hands[0], walk ? 11 : 51},
                                                  {hands[1], walk ? 12 : 52},
                                                  {SegmentOfFile(figure_, "shoulder_left.seg"), walk ? 15 : 55},
                                                  {figure_->rootSegment, walk ? 17 : 57}}));
    }
    // Walk poses the figure (its window open); run is the scene's.
    auto* walkWindow = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
    ASSERT_NE(walkWindow, nullptr);

    GetChoreography().filePath = File("show/scene.cho").c_str();
    seam_.boxes.clear();
    seam_.promptAnswers = {"Hero2"};
    Command(character, CMD_CHAR_SAVE_AS);
    EXPECT_TRUE(seam_.boxes.empty()) << seam_.boxes.front().text;
    ASSERT_TRUE(FileExists(String(File("show/Hero2/Hero2.fig").c_str())));
    ASSERT_TRUE(FileExists(String(File("show/Hero2/" + arm + "1/" + arm + "1.fig").c_str())));
    ASSERT_NE(SegmentOfFile(figure_, "shoulder.seg"), nullptr);
    // Both actions are offered for saving: the walk its window shows, the run the scene holds.
    EXPECT_TRUE(ActionIsUnsaved(figure_, walkWindow->GetActionRecord()));
    ASSERT_NO_FATAL_FAILURE(SaveScene());
    EXPECT_FALSE(ActionIsUnsaved(figure_, walkWindow->GetActionRecord()));
    CloseAll();

    for (const char* action : {"walk", "run"}) {
        SCOPED_TRACE(action);
        const bool walk = std::string(action) == "walk";
        const std::string file = std::string("show/hero/Action/") + action + ".act";
        FigurePtr read(LoadFigure(String(File("show/Hero2/Hero2.fig").c_str())));
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->firstAttached && read->firstAttached->nextAttached);
        Action a;
        a.path = File(file).c_str();
        ASSERT_TRUE(LoadActionsForFigures(read.get(), &a));
        EXPECT_EQ(RollAtTen(read->firstAttached->rootSegment), walk ? 11 : 51);
        EXPECT_EQ(RollAtTen(read->firstAttached->nextAttached->rootSegment), walk ? 12 : 52);
        EXPECT_EQ(RollAtTen(SegmentOfFile(read.get(), "shoulder.seg")), walk ? 15 : 55);
        EXPECT_EQ(RollAtTen(read->rootSegment), walk ? 17 : 57);
        ClearFigureActionState(read.get());
        FreeActionLinkList();
    }
}

// Two copies of Sword.fig, on the arm (A) and on the hip (B), keyed apart in walk and saved.
// Edit > Delete of the arm (A then hangs from the hip, ahead of B), the figure saved, the scene
// saved: read again, each copy has its own keys. Before, A read B's and B none.
TEST_F(CopyKeysWindowTest, DeletingASegmentHoldingACopyLeavesEachCopyItsOwnKeys) {
    ASSERT_NO_FATAL_FAILURE(WriteFigure("show/hero/lib/Sword/Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
    ASSERT_NO_FATAL_FAILURE(WriteFigure("show/hero/hero.fig",
                                        {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                         {"arm.seg", FigureRecordText("arm.seg", true, true)},
                                         {"", FigureRecordText("lib\\Sword\\Sword.fig", false, false)},
                                         {"", FigureRecordText("lib\\Sword\\Sword.fig", false, false)}}));
    CharacterWindow* character = OpenFigure("show/hero/hero.fig");
    ASSERT_NE(character, nullptr);
    Figure* a = figure_->firstAttached;
    ASSERT_TRUE(a && a->nextAttached);
    Figure* b = a->nextAttached;
    seam_.promptAnswers.push_back("walk");
    SendMessageA(character->Handle(), WM_COMMAND, CMD_NEW_ACTION, 0);
    auto* skeletal = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
    ASSERT_NE(skeletal, nullptr);
    for (const auto& [s, roll] : {std::pair<Segment*, const char*>{a->rootSegment, "30"}, {b->rootSegment, "60"}}) {
        skeletal->SelectSegment(s);
        skeletal->GoToFrame(10);
        Type(skeletal, SkeletalInfoPanel(), IDC_SKEL_ROLL, roll);
    }
    Command(skeletal, CMD_SKEL_SAVE);

    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(character->Handle()), 0);
    Pump();
    character->SelectSegment(SegmentOfFile(figure_, "arm.seg"));
    seam_.boxes.clear();
    seam_.boxAnswers = {1};  // Remove the segment: Yes
    Command(character, CMD_CHAR_DELETE);
    ASSERT_EQ(SegmentOfFile(figure_, "arm.seg"), nullptr);
    ASSERT_EQ(figure_->firstAttached, a);
    Command(character, CMD_CHAR_SAVE);
    ASSERT_NO_FATAL_FAILURE(SaveScene());
    CloseAll();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "read again" : "read");
        FigurePtr read(LoadFigure(String(File("show/hero/hero.fig").c_str())));
        ASSERT_TRUE(read);
        Action walk;
        walk.path = File("show/hero/Action/walk.act").c_str();
        ASSERT_TRUE(LoadActionsForFigures(read.get(), &walk));
        EXPECT_EQ(RollAtTen(read->firstAttached->rootSegment), 30);
        EXPECT_EQ(RollAtTen(read->firstAttached->nextAttached->rootSegment), 60);
        ClearFigureActionState(read.get());
        FreeActionLinkList();
    }
}

// Hands of one Hand.fig on the wrist and on the arm, keyed apart in walk and in run (File > New
// Action, the roll typed for each hand), the run's window closed. In the Character window the
// wrist deleted (Edit > Delete, its hand then on the arm ahead of the other), or renamed by Save
// As in its Sculpture window: the walk, open, counts as changed; the figure saved (File > Save),
// the walk not. Then the figure file copied without its identities file, as Explorer copies it:
// read as a fresh run reads it, each hand has its own keys in walk and in run (never opened
// since the change). Before, the indexes kept the hands' places of before the change, and the
// moved hand read the other's keys or none. Western and Japanese names.
TEST_F(CopyKeysWindowTest, AHandMovedAndTheFigureSavedKeepsItsKeysInEveryActionWhenCopiedWithoutItsIdentitiesWesternAndJapanese) {
    Japanese932Scope japanese;
    const bool inJapanese = japanese.Active() && IsLeadByte('\x83');
    const std::string lib = inJapanese ? "lib" KX_SO : "lib";
    const std::string hand = inJapanese ? "Hand" KX_UDE : "Hand";
    const std::string cuff = inJapanese ? "cuff" KX_SO : "cuff";
    const struct {
        const char* what;
        char change;  // 'd': Edit > Delete of the wrist; 'r': its Sculpture window's Save As
    } cases[] = {{"the wrist deleted", 'd'}, {"the wrist renamed", 'r'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAll();
        const std::string hero = std::string("show/moved_") + c.change + "/";
        ASSERT_NO_FATAL_FAILURE(WriteFigure(hero + lib + "/" + hand + "/" + hand + ".fig", {{"palm.seg", FigureRecordText("palm.seg", false, false)}}));
        const std::string prop = lib + "\\" + hand + "\\" + hand + ".fig";
        ASSERT_NO_FATAL_FAILURE(WriteFigure(hero + "hero.fig",
                                            {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                             {"arm.seg", FigureRecordText("arm.seg", false, true)},
                                             {"wrist.seg", FigureRecordText("wrist.seg", true, true)},
                                             {"", FigureRecordText(prop, false, false)},
                                             {"", FigureRecordText(prop, false, false)}}));
        CharacterWindow* character = OpenFigure(hero + "hero.fig");
        ASSERT_NE(character, nullptr);
        ASSERT_TRUE(figure_->firstAttached && figure_->firstAttached->nextAttached);
        // The wrist's hand first, the arm's second (the order of the tree).
        Segment* hands[2] = {figure_->firstAttached->rootSegment, figure_->firstAttached->nextAttached->rootSegment};
        ASSERT_EQ(SegmentOfFile(figure_, "wrist.seg")->firstChild->attachedRoot, hands[0]);
        for (const char* action : {"run", "walk"}) {
            const int roll = std::string(action) == "walk" ? 30 : 130;
            ASSERT_NO_FATAL_FAILURE(NewActionKeyedOn(character, action, {{hands[0], roll}, {hands[1], roll + 30}}));
        }
        auto* walkWindow = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
        ASSERT_NE(walkWindow, nullptr);

        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(character->Handle()), 0);
        Pump();
        Segment* wrist = SegmentOfFile(figure_, "wrist.seg");
        character->SelectSegment(wrist);
        if (c.change == 'd') {
            seam_.boxAnswers = {1};  // Remove the segment: Yes
            Command(character, CMD_CHAR_DELETE);
            ASSERT_EQ(SegmentOfFile(figure_, "wrist.seg"), nullptr);
        } else {
            Command(character, IDC_CHAR_EDIT_SEGMENT);
            auto* sculpture = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
            ASSERT_NE(sculpture, nullptr);
            seam_.promptAnswers = {cuff};
            Command(sculpture, kCmdSaveSegmentAs);
            EXPECT_EQ(FileNameOf(wrist->name), cuff + ".seg");
            sculpture->OnClose();
        }
        // The walk its window shows records where the hand hangs now.
        EXPECT_TRUE(ActionIsUnsaved(figure_, walkWindow->GetActionRecord()));
        seam_.boxes.clear();
        Command(character, CMD_CHAR_SAVE);
        EXPECT_TRUE(seam_.boxes.empty()) << seam_.boxes.front().text;
        CloseAll();  // the walk not saved

        ASSERT_TRUE(PutFile(File(hero + "hero2.fig"), ReadFileBytes(File(hero + "hero.fig"))));
        for (const char* figure : {"hero2.fig", "hero.fig"})
            for (const char* action : {"walk", "run"}) {
                SCOPED_TRACE(std::string(figure) + ", " + action);
                const bool walk = std::string(action) == "walk";
                FigurePtr read(LoadFigure(String(File(hero + figure).c_str())));
                ASSERT_TRUE(read);
                ASSERT_TRUE(read->firstAttached && read->firstAttached->nextAttached);
                Action a;
                a.path = File(hero + "Action/" + action + ".act").c_str();
                ASSERT_TRUE(LoadActionsForFigures(read.get(), &a));
                EXPECT_EQ(RollAtTen(read->firstAttached->rootSegment), walk ? 30 : 130);
                EXPECT_EQ(RollAtTen(read->firstAttached->nextAttached->rootSegment), walk ? 60 : 160);
                ClearFigureActionState(read.get());
                FreeActionLinkList();
            }
    }
}

// The Character window's Edit > Cut of the arm holding a sword, File > Revert (Yes), Edit >
// Paste placed by a click under the thigh (named anew: the arm is back), then Edit > Cut of the
// arm: the paste buffer held the sword cut with the arm, so nothing reads what the Revert freed.
// The pasted sword is listed by the hero, keyed and saved, and read again has its keys. Then
// the hero's second arm cut, the hero taken out of the scene (Shift+F6 in the Direction window,
// its changes not saved), the cut pasted into another figure of the scene and another segment
// of that figure cut: the other lists the sword, which keyed and saved there reads its keys
// back. Before, the placeholder pasted pointed at the sword the Revert (or the hero's removal)
// freed, and the pasted sword was listed by no figure. Western and Japanese names.
TEST_F(CopyKeysWindowTest, CutRevertPasteAndCutAndAPasteIntoAnotherFigureOfTheSceneWesternAndJapanese) {
    PasteBufferScope buffer;
    Japanese932Scope japanese;
    const bool inJapanese = japanese.Active() && IsLeadByte('\x83');
    const std::string lib = inJapanese ? "lib" KX_SO : "lib";
    ASSERT_NO_FATAL_FAILURE(WriteFigure("show/hero/" + lib + "/Sword/Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
    const auto lists = [](const Figure* holder, const Segment* root) {
        for (const Figure* a = holder->firstAttached; a; a = a->nextAttached)
            if (a->rootSegment == root) return true;
        return false;
    };
    // The pasted segment placed by a click on the segment it goes under (in the front view,
    // where the figure's segments stand apart along x).
    const auto pasteUnder = [&](CharacterWindow* w, Figure* figure, const char* parent) {
        Command(w, CMD_CHAR_PASTE);
        ASSERT_EQ(GetToolMode(), kFigureToolPaste);
        w->SetView(0);
        w->ZoomFigureToFit();
        w->RefreshFigureView();
        const Segment* under = SegmentOfFile(figure, parent);
        ASSERT_NE(under, nullptr);
        const POINT at = FrontPixel(w, under->posePosition.x, under->posePosition.y);
        Drag(w, at, at);
        ASSERT_EQ(PasteBuffer(), nullptr) << "the paste was not placed";
    };
    // A record placed `x` along its parent's x axis.
    const auto placed = [](const std::string& path, bool next, bool children, const char* x) {
        std::string record = FigureRecordText(path, next, children);
        return record.replace(record.find("\n0 0 0\n") + 1, 5, std::string(x) + " 0 0");
    };
    // The thigh and the leg to the left of their parents, the arm and the foot to the right.
    ASSERT_NO_FATAL_FAILURE(WriteFigure("show/hero/hero.fig",
                                        {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                         {"thigh.seg", placed("thigh.seg", true, false, "-60")},
                                         {"arm.seg", placed("arm.seg", false, true, "60")},
                                         {"", FigureRecordText(lib + "\\Sword\\Sword.fig", false, false)}}));
    ASSERT_NO_FATAL_FAILURE(WriteFigure("show/other/other.fig",
                                        {{"body.seg", FigureRecordText("body.seg", false, true)},
                                         {"leg.seg", placed("leg.seg", true, false, "-60")},
                                         {"foot.seg", placed("foot.seg", false, false, "60")}}));
    CharacterWindow* character = OpenFigure("show/hero/hero.fig");
    ASSERT_NE(character, nullptr);
    Figure* hero = figure_;
    character->SelectSegment(SegmentOfFile(hero, "arm.seg"));
    Command(character, CMD_CHAR_CUT);
    ASSERT_EQ(PasteBuffer() ? FileNameOf(PasteBuffer()->name) : std::string(), "arm.seg");
    seam_.boxAnswers = {1};  // Abandon Changes? Yes
    Command(character, CMD_CHAR_REVERT);
    ASSERT_NE(SegmentOfFile(hero, "arm.seg"), nullptr);
    seam_.promptAnswers = {"arm2"};
    ASSERT_NO_FATAL_FAILURE(pasteUnder(character, hero, "thigh.seg"));
    Segment* arm2 = SegmentOfFile(hero, "arm2.seg");
    ASSERT_NE(arm2, nullptr);
    EXPECT_EQ(SegmentOfFile(hero, "thigh.seg")->firstChild, arm2);
    ASSERT_NE(arm2->firstChild, nullptr);
    Segment* sword = arm2->firstChild->attachedRoot;
    ASSERT_NE(sword, nullptr);
    EXPECT_TRUE(lists(hero, sword));
    // The arm cut: its search passes the sword pasted under the thigh.
    character->SelectSegment(SegmentOfFile(hero, "arm.seg"));
    Command(character, CMD_CHAR_CUT);
    ASSERT_EQ(SegmentOfFile(hero, "arm.seg"), nullptr);
    seam_.boxAnswers.assign(8, 1);  // the pasted model written beside the hero's folder: Yes
    Command(character, CMD_CHAR_SAVE);
    seam_.boxAnswers.clear();
    ASSERT_NO_FATAL_FAILURE(NewActionKeyed(character, "walk", {{"blade.seg", "45"}}));

    // The second arm cut, the hero taken out of the scene unsaved, the cut pasted into the other.
    ASSERT_EQ(OpenFigureFile(String(File("show/other/other.fig").c_str())), 1);
    CharacterWindow* otherWindow = nullptr;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindCharacter) {
            auto* w = static_cast<CharacterWindow*>(n->window);
            if (w->GetFigure() && w->GetFigure() != hero) otherWindow = w;
        }
    ASSERT_NE(otherWindow, nullptr);
    Figure* other = otherWindow->GetFigure();
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(character->Handle()), 0);
    Pump();
    character->SelectSegment(arm2);
    Command(character, CMD_CHAR_CUT);
    ASSERT_EQ(PasteBuffer(), arm2);
    EXPECT_FALSE(lists(hero, sword));
    Choreography& c = GetChoreography();
    c.currentFigure = SceneNodeOfFigure(hero);
    ASSERT_NE(c.currentFigure, nullptr);
    seam_.boxAnswers = {1, 0, 0};  // Remove This Figure? Yes; its changes saved? No
    SetInputStateWord(GetInputStateWord() | kInputShift);
    SendMessageA(FindWindowOfKind(kKindDirection)->Handle(), WM_KEYDOWN, VK_F6, 0);
    SetInputStateWord(GetInputStateWord() & ~kInputShift);
    Pump();
    ASSERT_EQ(SceneNodeOfFigure(other) != nullptr, true);
    ASSERT_EQ(SceneFigureKept(hero), false) << "the hero is still in the scene";
    hero = nullptr;
    seam_.boxes.clear();
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(otherWindow->Handle()), 0);
    Pump();
    ASSERT_NO_FATAL_FAILURE(pasteUnder(otherWindow, other, "leg.seg"));
    EXPECT_EQ(SegmentOfFile(other, "leg.seg")->firstChild, arm2);
    EXPECT_EQ(arm2->firstChild->attachedRoot, sword);
    EXPECT_TRUE(lists(other, sword));
    // The foot cut: its search passes the sword pasted under the leg.
    otherWindow->SelectSegment(SegmentOfFile(other, "foot.seg"));
    Command(otherWindow, CMD_CHAR_CUT);
    ASSERT_EQ(SegmentOfFile(other, "foot.seg"), nullptr);
    seam_.boxAnswers.assign(8, 1);
    Command(otherWindow, CMD_CHAR_SAVE);
    seam_.boxAnswers.clear();
    figure_ = other;
    ASSERT_NO_FATAL_FAILURE(NewActionKeyed(otherWindow, "walk", {{"blade.seg", "75"}}));
    CloseAll();

    EXPECT_EQ(ReadRollAtTen("show/hero/hero.fig", "show/hero/Action/walk.act", "blade.seg"), 45);
    EXPECT_EQ(ReadRollAtTen("show/other/other.fig", "show/other/Action/walk.act", "blade.seg"), 75);
}

}  // namespace
