// Each copy of an attached figure keeps its keys in every action by the identity it keeps for
// life, with figures read from and saved to their files: a rename of the segment it hangs from
// (the Sculpture window's Save As), of a segment of a figure that holds it (the ring's finger
// in the hand), the figure's Save As into a new folder (names cut to eight bytes, numbered
// figure files), Delete of its holding segment; an action of the build before the index saved
// while its figure holds none of its copies; the keys folder's index cut short at every length.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "character/copy_identities.h"
#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/figure_save_as.h"
#include "character/pose.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "skeletal/action.h"
#include "skeletal/action_edit_state.h"
#include "skeletal/action_file.h"
#include "skeletal/copy_keys_index.h"
#include "skeletal/copy_places.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

// The actions the test's scene holds for its figure (as the Skeletal windows' scene lists them).
std::vector<Action*>* g_held = nullptr;
void ListHeld(Figure*, std::vector<Action*>* actions) {
    if (g_held) actions->insert(actions->end(), g_held->begin(), g_held->end());
}

// The placeholder in the holder's tree that stands for the attached figure.
Segment* PlaceholderOf(Figure* holder, const Figure* attached) {
    Segment* found = nullptr;
    const auto look = [&](Segment* first, const auto& self) -> void {
        for (Segment* s = first; s && !found; s = s->nextSibling) {
            if (s->attachedRoot && s->attachedRoot == attached->rootSegment) found = s;
            self(s->firstChild, self);
        }
    };
    look(holder->rootSegment, look);
    return found;
}

class CopyIdentityKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the Character windows install it.
        SetSegmentSavedAsNotice([](Segment* segment, const std::string& before) { SegmentOfFigureSavedAs(segment, before); });
        SetFigureActionsLister(ListHeld);
        InstallCopyPlaceListeners();
        g_held = &held_;
    }
    void TearDown() override {
        SetSegmentSavedAsNotice(nullptr);
        SetFigureActionsLister(nullptr);
        SetFigureFileListeners(nullptr);
        g_held = nullptr;
        FreeActionLinkList();
    }

    std::string Model() const { return ReadFileBytes(std::string(KX_TEST_DATA) + "/arm/hand.seg"); }
    // A figure file `file` in `folder` of the given records, each model it names (".seg") made.
    void WriteFigure(const std::string& folder, const std::string& file,
                     const std::vector<std::pair<std::string, std::string>>& records) {
        std::string text;
        for (const auto& [name, record] : records) {
            text += record;
            if (String(name.c_str()).Extension() == "seg") {
                ASSERT_TRUE(PutFile(File(folder + "/" + name), Model()));
            }
        }
        ASSERT_TRUE(PutFile(File(folder + "/" + file), FigureFileText(text)));
    }
    // Sword.fig (one blade) in Hero/lib/Sword, and Hero.fig: a hip with an arm below it.
    void WriteSwordAndHero() {
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/lib/Sword", "Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                            {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                             {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
    }
    // A file of the test's folder (of the case's folder within it, `base_`).
    std::string File(const std::string& path) const { return dir.File(base_ + path); }
    FigurePtr Load(const std::string& file) { return FigurePtr(LoadFigure(String(File(file).c_str()))); }
    Action* NewAction(const std::string& path) {
        actions_.push_back(std::make_unique<Action>());
        actions_.back()->path = File(path).c_str();
        return actions_.back().get();
    }
    // The action read for the figure, as its window binds it (the last action's keys let go).
    void Bind(Figure* figure, Action* action) {
        ClearFigureActionState(figure);
        ASSERT_TRUE(LoadActionsForFigures(figure, action));
    }
    // Keyed at frame 10, the roll `roll`, and the action saved.
    void KeyAndSave(Figure* figure, Action* action, const std::vector<std::pair<std::string, float>>& rolls) {
        ASSERT_NO_FATAL_FAILURE(Bind(figure, action));
        for (const auto& [part, roll] : rolls) {
            Segment* s = SegmentOfFile(figure, part);
            ASSERT_NE(s, nullptr) << part;
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, s, 10, roll, 0, action), 1) << part;
        }
        action->flags |= ACTION_CHANGED;
        ASSERT_EQ(SaveActionIfChanged(figure, action), 1);
    }
    // Every action let go of, as a fresh run of the program has none.
    void LetGo(Figure* figure) {
        if (figure) ClearFigureActionState(figure);
        FreeActionLinkList();
        for (auto& a : actions_) a->flags = 0;
    }
    // The roll keyed at frame 10 of the segment, read for the figure: 0 for none.
    float RollAtTen(Figure* figure, Action* action, const std::string& part) {
        Bind(figure, action);
        Segment* s = SegmentOfFile(figure, part);
        if (!s) return -1;
        for (const auto& [frame, value] : KeysOf(s, SKEL_ROLL))
            if (frame == 10) return value;
        return 0;
    }

    // The root of the copy hanging from the segment of that model file (its first placeholder's).
    static Segment* CopyUnder(Figure* figure, const std::string& parent) {
        Segment* p = SegmentOfFile(figure, parent);
        for (Segment* s = p ? p->firstChild : nullptr; s; s = s->nextSibling)
            if (s->attachedRoot) return s->attachedRoot;
        return nullptr;
    }
    // The roll keyed at frame 10 of the copy hanging from `parent`, read for the figure: 0 for
    // none, -1 without the copy.
    float CopyRollAtTen(Figure* figure, Action* action, const std::string& parent) {
        Bind(figure, action);
        Segment* s = CopyUnder(figure, parent);
        if (!s) return -1;
        for (const auto& [frame, value] : KeysOf(s, SKEL_ROLL))
            if (frame == 10) return value;
        return 0;
    }
    // Keys the roll of each copy hanging from a parent at frame 10, and the action saved.
    void KeyCopiesAndSave(Figure* figure, Action* action, const std::vector<std::pair<std::string, float>>& rolls) {
        ASSERT_NO_FATAL_FAILURE(Bind(figure, action));
        for (const auto& [parent, roll] : rolls) {
            Segment* s = CopyUnder(figure, parent);
            ASSERT_NE(s, nullptr) << parent;
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, s, 10, roll, 0, action), 1) << parent;
        }
        action->flags |= ACTION_CHANGED;
        ASSERT_EQ(SaveActionIfChanged(figure, action), 1);
    }

    TempDir dir;
    RecordingSeam seam;
    std::vector<std::unique_ptr<Action>> actions_;
    std::vector<Action*> held_;
    std::string base_;
};

// A figure holding Sword.fig on its arm, and Hand.fig (a palm whose finger holds Ring.fig)
// on its arm, keyed in walk and run, both saved. Renamed by the Save As of its Sculpture window
// (the segment's model saved under a new name): the arm, or the hand's finger (a segment of the
// attached hand, whose own file then names the new model). The figure saved and read again in a
// fresh run: the sword and the ring read their keys in both actions, and the figure's file names
// the renamed model. Before, a copy was known by the names of the segments it hung from: it read
// no keys, without a word. Western and Japanese names (folders whose last character's second
// byte is "\").
TEST_F(CopyIdentityKeysTest, ARenamedHoldingSegmentKeepsItsCopiesKeysInEveryActionWesternAndJapanese) {
    Japanese932Scope japanese;
    for (const bool inJapanese : {false, true}) {
        if (inJapanese && !japanese.Active()) continue;
        // (The props in the hero's folder: its save writes them without a question.)
        const std::string lib = inJapanese ? "Hero/lib" KX_SO : "Hero/lib";
        const std::string limb = inJapanese ? "limb" KX_SO : "limb";
        const struct {
            const char* what;
            const char* renamed;  // the segment renamed
            const char* copy;     // the copy's segment keyed
        } cases[] = {
            {"the sword's arm", "arm.seg", "blade.seg"},
            {"the ring's hand's arm", "arm.seg", "gem.seg"},
            {"the ring's finger", "finger.seg", "gem.seg"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inJapanese ? ", Japanese" : ""));
            base_ = std::string(inJapanese ? "j" : "w") + std::to_string(&c - cases) + "/";
            ASSERT_NO_FATAL_FAILURE(WriteFigure(lib + "/Sword", "Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
            ASSERT_NO_FATAL_FAILURE(WriteFigure(lib + "/Ring", "Ring.fig", {{"gem.seg", FigureRecordText("gem.seg", false, false)}}));
            ASSERT_NO_FATAL_FAILURE(WriteFigure(lib + "/Hand", "Hand.fig",
                                                {{"palm.seg", FigureRecordText("palm.seg", false, true)},
                                                 {"finger.seg", FigureRecordText("finger.seg", false, true)},
                                                 {"", FigureRecordText("..\\Ring\\Ring.fig", false, false)}}));
            ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                                {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                                 {"thigh.seg", FigureRecordText("thigh.seg", true, false)},
                                                 {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
            Action* walk = NewAction("Hero/Action/walk.act");
            Action* run = NewAction("Hero/Action/run.act");
            {
                FigurePtr hero = Load("Hero/Hero.fig");
                ASSERT_TRUE(hero);
                for (const char* prop : {"Sword", "Hand"})
                    ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"),
                                                 String(File(lib + "/" + prop + "/" + prop + ".fig").c_str()), nullptr),
                              1);
                ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
                ASSERT_NO_FATAL_FAILURE(KeyAndSave(hero.get(), walk, {{c.copy, 40}, {"arm.seg", 15}}));
                ASSERT_NO_FATAL_FAILURE(KeyAndSave(hero.get(), run, {{c.copy, 20}, {"arm.seg", 25}}));
                // Walk poses the figure; run is the scene's too.
                ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
                held_ = {walk, run};
                Segment* renamed = SegmentOfFile(hero.get(), c.renamed);
                ASSERT_NE(renamed, nullptr);
                seam.promptAnswers = {limb};
                ASSERT_EQ(SaveSegmentAs(renamed), 1);
                EXPECT_EQ(FileNameOf(renamed->name), limb + ".seg");
                // The figure that keeps the segment in its file names the new one once saved.
                EXPECT_TRUE(renamed->owner->figureFlags & kFigureChanged);
                ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
                // Both actions keep the renamed segment's own keys, or record where the ring hangs
                // now, asked to be saved.
                EXPECT_TRUE(ActionIsUnsaved(hero.get(), walk));
                for (Action* a : {walk, run}) {
                    ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), a));
                    ASSERT_EQ(SaveActionIfChanged(hero.get(), a), 1);
                }
                held_.clear();
                LetGo(hero.get());
            }
            const std::string holder = std::string(c.renamed) == "arm.seg" ? "Hero/Hero.fig" : lib + "/Hand/Hand.fig";
            EXPECT_NE(ReadFileBytes(File(holder)).find(limb + ".seg\n"), std::string::npos) << holder;
            FigurePtr read = Load("Hero/Hero.fig");
            ASSERT_TRUE(read);
            EXPECT_EQ(RollAtTen(read.get(), walk, c.copy), 40);
            EXPECT_EQ(RollAtTen(read.get(), run, c.copy), 20);
            const std::string arm = std::string(c.renamed) == "arm.seg" ? limb + ".seg" : "arm.seg";
            EXPECT_EQ(RollAtTen(read.get(), walk, arm), 15);
            EXPECT_EQ(RollAtTen(read.get(), run, arm), 25);
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            LetGo(read.get());
        }
    }
}

// The figure's Save As into a new folder while walk poses it (run is the scene's too), the
// figure holding two copies of Arm.fig on one segment named shoulder_left.seg (the Save As cuts
// it to "shoulder", and numbers the second copy's figure file and segments): every action is
// offered for saving, and saved, the figure read again from its new folder has every copy's
// keys and the holding segments' own in walk and in run. Western and Japanese names.
TEST_F(CopyIdentityKeysTest, TheFiguresSaveAsKeepsEveryCopysAndEverySegmentsKeysInEveryActionWesternAndJapanese) {
    Japanese932Scope japanese;
    for (const bool inJapanese : {false, true}) {
        if (inJapanese && !japanese.Active()) continue;
        SCOPED_TRACE(inJapanese ? "Japanese" : "Western");
        base_ = inJapanese ? "j/" : "w/";
        const std::string arm = inJapanese ? "Arm" KX_SO : "Arm";
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/lib/" + arm, arm + ".fig", {{"hand.seg", FigureRecordText("hand.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                            {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                             {"shoulder_left.seg", FigureRecordText("shoulder_left.seg", false, false)}}));
        Action* walk = NewAction("Hero/Action/walk.act");
        Action* run = NewAction("Hero/Action/run.act");
        const String prop(File("Hero/lib/" + arm + "/" + arm + ".fig").c_str());
        {
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            for (int copy = 0; copy < 2; ++copy)
                ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "shoulder_left.seg"), prop, nullptr), 1);
            ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
            // (Two copies of one prop file write it twice in one save; that save's questions are
            // not this test's.)
            seam.boxes.clear();
            Figure* copies[2] = {hero->firstAttached, hero->firstAttached->nextAttached};
            for (Action* a : {walk, run}) {
                const float base = a == walk ? 10 : 50;
                ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), a));
                for (int copy = 0; copy < 2; ++copy)
                    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, copies[copy]->rootSegment, 10, base + copy, 0, a), 1);
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, SegmentOfFile(hero.get(), "shoulder_left.seg"), 10, base + 5, 0, a), 1);
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hero->rootSegment, 10, base + 7, 0, a), 1);
                a->flags |= ACTION_CHANGED;
                ASSERT_EQ(SaveActionIfChanged(hero.get(), a), 1);
            }
            ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
            held_ = {walk, run};
            // The Character window's Save As: the names as they were, the save, the keys carried.
            const std::vector<SegmentNamed> names = FigureSegmentNames(hero.get());
            ASSERT_EQ(SaveFigureAsNamed(hero.get(), String(File("Show").c_str()), "Hero2", false), 1);
            ASSERT_TRUE(CarryRenamedSegments(hero.get(), names));
            EXPECT_NE(SegmentOfFile(hero.get(), "shoulder.seg"), nullptr);
            EXPECT_EQ(FileNameOf(copies[1]->path.Text()), arm + "1.fig");
            for (Action* a : {walk, run}) {
                EXPECT_TRUE(a->flags & ACTION_CHANGED);
                ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), a));
                ASSERT_EQ(SaveActionIfChanged(hero.get(), a), 1);
            }
            held_.clear();
            LetGo(hero.get());
        }
        FigurePtr read = Load("Show/Hero2/Hero2.fig");
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->firstAttached && read->firstAttached->nextAttached);
        for (Action* a : {walk, run}) {
            SCOPED_TRACE(a == walk ? "walk" : "run");
            const float base = a == walk ? 10 : 50;
            ASSERT_NO_FATAL_FAILURE(Bind(read.get(), a));
            int copy = 0;
            for (Figure* f = read->firstAttached; f; f = f->nextAttached, ++copy)
                EXPECT_EQ(KeysOf(f->rootSegment, SKEL_ROLL), (Keys{{1, 0}, {10, base + copy}})) << copy;
            EXPECT_EQ(KeysOf(SegmentOfFile(read.get(), "shoulder.seg"), SKEL_ROLL), (Keys{{1, 0}, {10, base + 5}}));
            EXPECT_EQ(KeysOf(read->rootSegment, SKEL_ROLL), (Keys{{1, 0}, {10, base + 7}}));
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        LetGo(read.get());
    }
}

// Two copies of Sword.fig, on the arm (A) and on the hip (B), keyed apart. The arm deleted (A
// now hangs from the hip, ahead of B): each copy reads its own keys, whether the action was
// saved after the Delete or not, after the figure's save and another read. Before, A took B's
// file and B none.
TEST_F(CopyIdentityKeysTest, DeletingTheSegmentHoldingACopyLeavesEachCopyItsOwnKeys) {
    ASSERT_NO_FATAL_FAILURE(WriteSwordAndHero());
    for (const bool savedAfter : {false, true}) {
        SCOPED_TRACE(savedAfter ? "the action saved after the Delete" : "the action as saved before");
        Action* walk = NewAction(savedAfter ? "Hero/Action/walk2.act" : "Hero/Action/walk.act");
        {
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
            ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
            ASSERT_EQ(AddSegmentFromFile(hero.get(), hero->rootSegment, sword, nullptr), 1);
            ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
            seam.boxes.clear();  // (one prop file written twice: not this test's)
            Figure* a = hero->firstAttached;
            Figure* b = a->nextAttached;
            ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, a->rootSegment, 10, 30, 0, walk), 1);
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, b->rootSegment, 10, 60, 0, walk), 1);
            walk->flags |= ACTION_CHANGED;
            ASSERT_EQ(SaveActionIfChanged(hero.get(), walk), 1);
            // Edit > Delete of the arm.
            ASSERT_EQ(DeleteFigureSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), nullptr), kSegmentDeleted);
            NoteCopiesMoved(hero.get());
            ASSERT_EQ(hero->firstAttached, a);
            if (savedAfter) {
                walk->flags |= ACTION_CHANGED;
                ASSERT_EQ(SaveActionIfChanged(hero.get(), walk), 1);
            }
            ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
            LetGo(hero.get());
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "saved and read again" : "read");
            FigurePtr read = Load("Hero/Hero.fig");
            ASSERT_TRUE(read);
            ASSERT_NO_FATAL_FAILURE(Bind(read.get(), walk));
            EXPECT_EQ(KeysOf(read->firstAttached->rootSegment, SKEL_ROLL), (Keys{{1, 0}, {10, 30}}));
            EXPECT_EQ(KeysOf(read->firstAttached->nextAttached->rootSegment, SKEL_ROLL), (Keys{{1, 0}, {10, 60}}));
            walk->flags |= ACTION_CHANGED;
            ASSERT_EQ(SaveActionIfChanged(read.get(), walk), 1);
            LetGo(read.get());
        }
        // The figure as it was before the Delete, for the next round.
        ASSERT_TRUE(FileDelete(String(File("Hero/Hero.cid").c_str())));
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                            {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                             {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// The roots of the figure's copies, in the order of its tree.
std::vector<Segment*> CopyRoots(Figure* figure) {
    std::vector<Segment*> roots;
    const auto walk = [&](Segment* first, const auto& self) -> void {
        for (Segment* s = first; s; s = s->nextSibling) {
            if (s->attachedRoot) roots.push_back(s->attachedRoot);
            self(s->firstChild, self);
        }
    };
    walk(figure->rootSegment, walk);
    return roots;
}

// The roll keyed at frame 10 of the segment: 0 for none.
float RollOf(const Segment* s) {
    for (const auto& [frame, value] : KeysOf(s, SKEL_ROLL))
        if (frame == 10) return value;
    return 0;
}

// Hands of one Hand.fig on the wrist and on the arm, keyed apart in walk and in run, all saved.
// In a later run walk poses the figure (run is not opened again) and the wrist is deleted (its
// hand then hangs on the arm, before the other), or renamed by its Sculpture window's Save As:
// walk, open, counts as changed and is turned down; the figure is saved. Then the figure file
// copied without its identities file (as Explorer copies it): each hand reads its own keys in
// walk and in run, and still once both were saved from the copy and read again; the figure
// with its identities file too. Before, the indexes kept the places the hands had before the
// change, which the copy's match by place trusted: the moved hand played the other's keys, or
// none, and the next save kept that. Western and Japanese names.
TEST_F(CopyIdentityKeysTest, AMovedCopyKeepsItsKeysInEveryActionWhenItsFigureIsReadWithoutItsIdentitiesWesternAndJapanese) {
    Japanese932Scope japanese;
    const struct {
        const char* what;
        char change;  // 'd': the wrist deleted; 'r': renamed
    } cases[] = {{"the wrist deleted", 'd'}, {"the wrist renamed", 'r'}};
    for (const bool inJapanese : {false, true}) {
        if (inJapanese && !japanese.Active()) continue;
        const std::string lib = inJapanese ? "Hero/lib" KX_SO : "Hero/lib";
        const std::string hand = inJapanese ? "Hand" KX_UDE : "Hand";
        const std::string cuff = inJapanese ? "cuff" KX_SO : "cuff";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inJapanese ? ", Japanese" : ""));
            base_ = std::string(inJapanese ? "mj" : "mw") + c.change + "/";
            ASSERT_NO_FATAL_FAILURE(WriteFigure(lib + "/" + hand, hand + ".fig", {{"palm.seg", FigureRecordText("palm.seg", false, false)}}));
            ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                                {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                                 {"arm.seg", FigureRecordText("arm.seg", false, true)},
                                                 {"wrist.seg", FigureRecordText("wrist.seg", false, false)}}));
            const String prop(File(lib + "/" + hand + "/" + hand + ".fig").c_str());
            Action* walk = NewAction("Hero/Action/walk.act");
            Action* run = NewAction("Hero/Action/run.act");
            // The wrist's hand's roll, and the arm's, in walk and in run.
            const auto rolls = [&](const Action* a) { return std::vector<float>{a == walk ? 30.f : 130.f, a == walk ? 60.f : 160.f}; };
            {
                FigurePtr hero = Load("Hero/Hero.fig");
                ASSERT_TRUE(hero);
                ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "wrist.seg"), prop, nullptr), 1);
                ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), prop, nullptr), 1);
                ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
                seam.boxes.clear();  // (one prop file written for each copy: not this test's)
                for (Action* a : {walk, run}) {
                    ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), a));
                    const std::vector<Segment*> hands = CopyRoots(hero.get());
                    ASSERT_EQ(hands.size(), 2u);
                    for (std::size_t h = 0; h < 2; ++h) ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hands[h], 10, rolls(a)[h], 0, a), 1);
                    a->flags |= ACTION_CHANGED;
                    ASSERT_EQ(SaveActionIfChanged(hero.get(), a), 1);
                }
                LetGo(hero.get());
            }
            {
                FigurePtr hero = Load("Hero/Hero.fig");
                ASSERT_TRUE(hero);
                ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
                held_ = {walk};
                Segment* wrist = SegmentOfFile(hero.get(), "wrist.seg");
                ASSERT_NE(wrist, nullptr);
                if (c.change == 'd') {
                    // Edit > Delete of the wrist, as the Character window's command does it.
                    ASSERT_EQ(DeleteFigureSegment(hero.get(), wrist, nullptr), kSegmentDeleted);
                    NoteCopiesMoved(hero.get());
                } else {
                    seam.promptAnswers = {cuff};
                    ASSERT_EQ(SaveSegmentAs(wrist), 1);
                }
                // The open action records where its hand hangs now: it is offered for saving.
                EXPECT_TRUE(walk->flags & ACTION_CHANGED);
                ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
                seam.boxes.clear();
                held_.clear();
                LetGo(hero.get());  // walk turned down: not saved
            }
            ASSERT_TRUE(PutFile(File("Hero/Hero2.fig"), ReadFileBytes(File("Hero/Hero.fig"))));
            for (const char* figure : {"Hero/Hero2.fig", "Hero/Hero.fig"})
                for (const char* round : {"read", "its actions saved from it and read again"}) {
                    SCOPED_TRACE(std::string(figure) + ", " + round);
                    FigurePtr read = Load(figure);
                    ASSERT_TRUE(read);
                    for (Action* a : {walk, run}) {
                        SCOPED_TRACE(a == walk ? "walk" : "run");
                        ASSERT_NO_FATAL_FAILURE(Bind(read.get(), a));
                        const std::vector<Segment*> hands = CopyRoots(read.get());
                        ASSERT_EQ(hands.size(), 2u);
                        EXPECT_EQ((std::vector<float>{RollOf(hands[0]), RollOf(hands[1])}), rolls(a));
                        a->flags |= ACTION_CHANGED;
                        ASSERT_EQ(SaveActionIfChanged(read.get(), a), 1);
                    }
                    LetGo(read.get());
                }
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        }
    }
}

// Two figures last saved by the previous version, which counted each figure's identities out
// (tests/data/counted_pair: the hero's sword 1 and shield 2, the villain's shield 1 and sword 2),
// playing one action (the hero's walk, whose index that version wrote: the hero's sword's keys
// under 1, the villain's under 2). Each sword plays its own keys, no shield another's; one figure
// keys its shield and saves walk: the other's sword keeps its keys, read again too; both figures
// saved (their identities drawn anew) and read again, still. Before, the villain's shield took
// the hero's sword's entry by its number 1, played its keys and saved its own over them.
TEST_F(CopyIdentityKeysTest, TwoFiguresOfThePreviousVersionSharingAnActionNeverPlayOrWriteEachOthersKeys) {
    for (const bool heroKeys : {true, false}) {
        SCOPED_TRACE(heroKeys ? "the hero keys its shield" : "the villain keys its shield");
        base_ = heroKeys ? "h/" : "v/";
        ASSERT_NO_FATAL_FAILURE(WriteFigure("lib/Sword", "Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure("lib/Shield", "Shield.fig", {{"board.seg", FigureRecordText("board.seg", false, false)}}));
        for (const char* who : {"Hero", "Villain"}) {
            ASSERT_NO_FATAL_FAILURE(WriteFigure(who, std::string(who) + ".fig",
                                                {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                                 {"hand.seg", FigureRecordText("hand.seg", true, true)},
                                                 {"", FigureRecordText("..\\lib\\Sword\\Sword.fig", false, false)},
                                                 {"", FigureRecordText("..\\lib\\Shield\\Shield.fig", false, false)}}));
            const std::string cid = std::string(who) + "/" + who + ".cid";
            ASSERT_TRUE(PutFile(File(cid), ReadFileBytes(std::string(KX_TEST_DATA) + "/counted_pair/" + cid)));
        }
        for (const char* f : {"Hero/Action/walk.act", "Hero/Action/walk.keys/copies.idx", "Hero/Action/walk.keys/1.act",
                              "Hero/Action/walk.keys/2.act"})
            ASSERT_TRUE(PutFile(File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/counted_pair/" + f))) << f;
        Action* walk = NewAction("Hero/Action/walk.act");
        // The sword's roll and the shield's of each figure.
        struct Rolls {
            float sword, shield;
            bool operator==(const Rolls& o) const { return sword == o.sword && shield == o.shield; }
        };
        const auto of = [](Figure* f) {
            const std::vector<Segment*> props = CopyRoots(f);
            return props.size() == 2 ? Rolls{RollOf(props[0]), RollOf(props[1])} : Rolls{-1, -1};
        };
        Rolls hero{40, 0}, villain{60, 0};
        for (const char* round : {"read", "read again", "both figures saved and read again"}) {
            SCOPED_TRACE(round);
            FigurePtr h = Load("Hero/Hero.fig"), v = Load("Villain/Villain.fig");
            ASSERT_TRUE(h && v);
            // The scene poses both with walk.
            ASSERT_NO_FATAL_FAILURE(Bind(h.get(), walk));
            ASSERT_NO_FATAL_FAILURE(Bind(v.get(), walk));
            EXPECT_TRUE(of(h.get()) == hero) << of(h.get()).sword << " " << of(h.get()).shield;
            EXPECT_TRUE(of(v.get()) == villain) << of(v.get()).sword << " " << of(v.get()).shield;
            if (std::string(round) == "read") {
                Figure* keyer = heroKeys ? h.get() : v.get();
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, CopyRoots(keyer)[1], 10, 70, 0, walk), 1);
                walk->flags |= ACTION_CHANGED;
                ASSERT_EQ(SaveActionIfChanged(keyer, walk), 1);
                (heroKeys ? hero : villain).shield = 70;
            } else if (std::string(round) == "read again") {
                held_ = {walk};
                for (Figure* f : {h.get(), v.get()}) {
                    f->figureFlags |= kFigureChanged;
                    ASSERT_EQ(SaveWithCopies(f, seam), 1);
                }
                held_.clear();
                for (const char* who : {"Hero/Hero.cid", "Villain/Villain.cid"})
                    EXPECT_EQ(ReadFileBytes(File(who)).rfind("CIDS 2 ", 0), 0u) << who;
            }
            ClearFigureActionState(h.get());
            LetGo(v.get());
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    }
}

// The action of the version before the index (tests/data/keys_by_walk: its file says 1, its two
// copies' files numbered by their walk places, no index), read and saved while the figure holds
// none of its copies (the arm holding them cut): it keeps its mark, and its copies' files stay.
// The arm pasted back (and the figure read again from its file): both copies read their keys.
// Before, the save wrote the format's 0 and no index, and the copies' keys were never read again.
TEST_F(CopyIdentityKeysTest, AnActionOfTheBuildBeforeTheIndexSavedWithoutItsCopiesKeepsThem) {
    const std::vector<std::string> put = {"Hero/Action/walk.act", "Hero/Action/walk.keys/1.act", "Hero/Action/walk.keys/2.act"};
    for (const std::string& f : put)
        ASSERT_TRUE(PutFile(File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/keys_by_walk/" + f))) << f;
    // As keys_by_walk's hero names its segments: ..\hip.seg, the arm's copies' ..\..\..\Arm\hand.seg.
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Arm", "Arm.fig", {{"hand.seg", FigureRecordText("hand.seg", false, false)}}));
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                        {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                         {"arm.seg", FigureRecordText("arm.seg", false, true)},
                                         {"", FigureRecordText("..\\Arm\\Arm.fig", true, false)},
                                         {"", FigureRecordText("..\\Arm\\Arm.fig", false, false)}}));
    const Keys walkKeys[] = {{{1, 0}, {20, 45}}, {{1, 0}, {30, -75}}};
    Action* walk = NewAction("Hero/Action/walk.act");
    {
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
        ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hero->rootSegment, 12, 9, 0, walk), 1);
        walk->flags |= ACTION_CHANGED;
        ASSERT_EQ(SaveActionIfChanged(hero.get(), walk), 1);
        EXPECT_EQ(ReadFileBytes(File("Hero/Action/walk.act")).rfind("ACTI 3 0 1 0 1 0\n", 0), 0u);
        for (std::size_t i = 1; i < put.size(); ++i)
            EXPECT_EQ(ReadFileBytes(File(put[i])), ReadFileBytes(std::string(KX_TEST_DATA) + "/keys_by_walk/" + put[i]));
        // Pasted back where it was.
        ASSERT_TRUE(NamePastedSegment(hero.get()));
        ASSERT_NE(PlacePastedSegment(hero.get(), hero->rootSegment), nullptr);
        LetGo(hero.get());
        ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
        int copy = 0;
        for (Figure* f = hero->firstAttached; f; f = f->nextAttached, ++copy)
            EXPECT_EQ(KeysOf(f->rootSegment, SKEL_ROLL), walkKeys[copy]) << copy;
        LetGo(hero.get());
    }
    FigurePtr read = Load("Hero/Hero.fig");
    ASSERT_TRUE(read);
    ASSERT_NO_FATAL_FAILURE(Bind(read.get(), walk));
    int copy = 0;
    for (Figure* f = read->firstAttached; f; f = f->nextAttached, ++copy)
        EXPECT_EQ(KeysOf(f->rootSegment, SKEL_ROLL), walkKeys[copy]) << copy;
    EXPECT_EQ(copy, 2);
    EXPECT_EQ(KeysOf(read->rootSegment, SKEL_ROLL), (Keys{{1, 0}, {5, 30}, {12, 9}}));
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    LetGo(read.get());
}

// The keys folder's index cut short at every length (the last line's line end too): the action
// is refused with a message naming the index, and a save writes nothing over it, saying why.
// With a trailing blank line, a Ctrl-Z, line ends of "\r\n" or "\r" alone, an editor's
// byte-order mark, or its closing END without its line end it reads as it was. The index of the build before identities (version 1, no
// END) cut inside its last line is refused too.
TEST_F(CopyIdentityKeysTest, AnIndexCutShortAtAnyLengthIsRefusedNamingIt) {
    ASSERT_NO_FATAL_FAILURE(WriteSwordAndHero());
    Action* walk = NewAction("Hero/Action/walk.act");
    FigurePtr hero = Load("Hero/Hero.fig");
    ASSERT_TRUE(hero);
    const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
    ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
    ASSERT_EQ(AddSegmentFromFile(hero.get(), hero->rootSegment, sword, nullptr), 1);
    ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hero->firstAttached->rootSegment, 10, 30, 0, walk), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hero->firstAttached->nextAttached->rootSegment, 10, 60, 0, walk), 1);
    walk->flags |= ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(hero.get(), walk), 1);
    LetGo(hero.get());
    const std::string indexFile = File("Hero/Action/walk.keys/copies.idx");
    const std::string good = ReadFileBytes(indexFile);
    ASSERT_EQ(good.rfind("KEYX 3 0 1 0 0 0\n2\n", 0), 0u) << good;
    ASSERT_EQ(good.substr(good.size() - 4), "END\n");
    const auto readsAsItWas = [&](const std::string& text) {
        ASSERT_TRUE(WriteFileBytes(indexFile, text));
        seam.boxes.clear();
        ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
        EXPECT_EQ(KeysOf(hero->firstAttached->rootSegment, SKEL_ROLL), (Keys{{1, 0}, {10, 30}}));
        EXPECT_EQ(KeysOf(hero->firstAttached->nextAttached->rootSegment, SKEL_ROLL), (Keys{{1, 0}, {10, 60}}));
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        LetGo(hero.get());
    };
    std::string crlf;
    for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    std::string cr;
    for (char ch : good) cr += ch == '\n' ? '\r' : ch;
    for (const std::string& text : {good + "\n", good + "\x1a", good + "\n\n\x1a", crlf, cr, "\xEF\xBB\xBF" + good,
                                    good.substr(0, good.size() - 1)}) {
        SCOPED_TRACE("read as it was");
        readsAsItWas(text);
    }
    // The build before identities wrote version 1: its entries' places, no identities, no END.
    std::string v1 = "KEYX 1 0 1 0 0 0\n2\n";
    {
        KeysIndex index;
        ASSERT_EQ(ReadKeysIndex(String(indexFile.c_str()), &index), KeysIndexRead::kRead);
        for (const KeysIndexEntry& e : index.entries) {
            v1 += e.name + "\n" + std::to_string(e.rank) + " " + std::to_string(e.chain.size()) + "\n";
            for (const std::string& s : e.chain) v1 += s + "\n";
            v1 += e.file + "\n";
        }
    }
    readsAsItWas(v1);
    // The build that counted identities out (version 2: decimal numbers, as a figure whose
    // identities file that build wrote gives its copies): each copy takes the entry of its
    // number, wherever the entry says it hangs (here each says the other copy's place).
    {
        KeysIndex index;
        ASSERT_TRUE(WriteFileBytes(indexFile, good));
        ASSERT_EQ(ReadKeysIndex(String(indexFile.c_str()), &index), KeysIndexRead::kRead);
        ASSERT_EQ(index.entries.size(), 2u);
        Segment* onArm = PlaceholderOf(hero.get(), hero->firstAttached);
        Segment* onHip = PlaceholderOf(hero.get(), hero->firstAttached->nextAttached);
        ASSERT_TRUE(onArm && onHip);
        std::string v2 = "KEYX 2 0 1 0 0 0\n2\n";
        for (std::size_t i = 0; i < 2; ++i) {
            const KeysIndexEntry& e = index.entries[i];
            const KeysIndexEntry& other = index.entries[1 - i];
            ASSERT_EQ(e.chain.size(), 1u);
            v2 += e.name + "\n" + std::to_string(other.rank) + " 1 " + (e.identity[0] == onArm->copyIdentity ? "1" : "2") +
                  "\n" + other.chain[0] + "\n" + other.file + "\n";
        }
        v2 += "END\n";
        const std::uint64_t ids[2] = {onArm->copyIdentity, onHip->copyIdentity};
        onArm->copyIdentity = 1;
        onHip->copyIdentity = 2;
        readsAsItWas(v2);
        onArm->copyIdentity = ids[0];
        onHip->copyIdentity = ids[1];
    }
    for (const std::string& whole : {good, v1}) {
        // (All but the closing END's line end: END read whole says the index is whole, above.)
        for (std::size_t length = 0; length + (whole == good) < whole.size(); ++length) {
            SCOPED_TRACE((whole == good ? "cut at " : "version 1 cut at ") + std::to_string(length));
            const std::string cut = whole.substr(0, length);
            ASSERT_TRUE(WriteFileBytes(indexFile, cut));
            seam.boxes.clear();
            ClearFigureActionState(hero.get());
            EXPECT_FALSE(LoadActionsForFigures(hero.get(), walk));
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_NE(seam.boxes[0].text.find("copies.idx"), std::string::npos) << seam.boxes[0].text;
            // Keyed anew and saved: refused, saying why; the index is as it was.
            seam.boxes.clear();
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hero->firstAttached->rootSegment, 20, 5, 0, walk), 1);
            walk->flags |= ACTION_CHANGED;
            EXPECT_EQ(SaveActionIfChanged(hero.get(), walk), 0);
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_NE(seam.boxes[0].text.find("copies.idx"), std::string::npos) << seam.boxes[0].text;
            EXPECT_EQ(ReadFileBytes(indexFile), cut);
            LetGo(hero.get());
        }
    }
}

// A sword attached on the arm and keyed in walk, walk saved, and the figure's changes abandoned
// (Revert): a sword attached next, on the hip, is another copy and takes an identity of its
// own, so it plays none of the abandoned copy's keys, in this run nor once saved and read
// again. Before, the figure read again gave the next copy the abandoned one's identity, and
// the new sword played the old one's keys.
TEST_F(CopyIdentityKeysTest, ACopyAttachedAfterARevertPlaysNoneOfAnAbandonedCopysKeys) {
    ASSERT_NO_FATAL_FAILURE(WriteSwordAndHero());
    const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
    Action* walk = NewAction("Hero/Action/walk.act");
    {
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
        ASSERT_NO_FATAL_FAILURE(KeyAndSave(hero.get(), walk, {{"blade.seg", 30}}));
        seam.boxes.clear();
        seam.boxAnswers = {1};  // Abandon Changes? Yes
        ClearFigureActionState(hero.get());
        ASSERT_EQ(RevertFigure(hero.get()), 1);
        ASSERT_EQ(SegmentOfFile(hero.get(), "blade.seg"), nullptr);
        ASSERT_EQ(AddSegmentFromFile(hero.get(), hero->rootSegment, sword, nullptr), 1);
        EXPECT_EQ(RollAtTen(hero.get(), walk, "blade.seg"), 0);
        ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
        LetGo(hero.get());
    }
    FigurePtr read = Load("Hero/Hero.fig");
    ASSERT_TRUE(read);
    EXPECT_EQ(RollAtTen(read.get(), walk, "blade.seg"), 0);
    LetGo(read.get());
}

// A folder standing at the keys index's name is no index: the action reads as without one, without
// a word. Its save, which must write the index there, says it cannot, naming it, before it
// writes anything: the action's file is as it was, the folder stays.
TEST_F(CopyIdentityKeysTest, AFolderAtTheIndexNameIsNoneAndTheSaveSaysItCannotWriteIt) {
    constexpr int kMsgFolderAtSavedFile = 13542;
    ASSERT_NO_FATAL_FAILURE(WriteSwordAndHero());
    Action* walk = NewAction("Hero/Action/walk.act");
    FigurePtr hero = Load("Hero/Hero.fig");
    ASSERT_TRUE(hero);
    const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
    ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
    ASSERT_NO_FATAL_FAILURE(KeyAndSave(hero.get(), walk, {{"hip.seg", 15}}));
    LetGo(hero.get());
    const std::string indexFile = File("Hero/Action/walk.keys/copies.idx");
    ASSERT_TRUE(FileDelete(String(indexFile.c_str())));
    ASSERT_TRUE(CreateDirectoryPath(String((indexFile + "/").c_str())));
    const std::string action = ReadFileBytes(File("Hero/Action/walk.act"));
    seam.boxes.clear();
    ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), walk));
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hero->firstAttached->rootSegment, 10, 30, 0, walk), 1);
    walk->flags |= ACTION_CHANGED;
    EXPECT_EQ(SaveActionIfChanged(hero.get(), walk), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(kMsgFolderAtSavedFile, KeysIndexFile(walk).Text()).Text());
    EXPECT_EQ(ReadFileBytes(File("Hero/Action/walk.act")), action);
    EXPECT_TRUE(DirectoryExists(String(indexFile.c_str())));
}

// Two hands (Hand.fig) attached to the hero, the right arm's first, then the left's (the left
// arm comes first in the tree), keyed apart in walk, both saved; and, apart, a third copy
// attached before them on the thigh, keyed, then cut and let go with the thigh (a gap), the
// figure saved. Then the figure file copied to a new name without its identities file (as
// Explorer copies it), or a folder standing at its identities file's name: each hand reads its
// own keys, before and after the action's next save (made from that figure), and the figure
// read with its identities file still reads each its own. Before, the copies were numbered by
// their order in the tree, and each hand played the other's keys, or the cut copy's. Western
// and Japanese names.
TEST_F(CopyIdentityKeysTest, AFigureReadWithoutItsIdentitiesFileReadsEachCopysOwnKeysWesternAndJapanese) {
    Japanese932Scope japanese;
    for (const bool inJapanese : {false, true}) {
        if (inJapanese && !japanese.Active()) continue;
        const std::string lib = inJapanese ? "Hero/lib" KX_SO : "Hero/lib";
        const std::string hand = inJapanese ? "Hand" KX_UDE : "Hand";
        for (const bool gap : {false, true})
            for (const char* parted : {"copied to a new name", "a folder at its identities file's name"}) {
                SCOPED_TRACE(std::string(parted) + (gap ? ", after a cut left a gap" : "") + (inJapanese ? ", Japanese" : ""));
                base_ = std::string(inJapanese ? "j" : "w") + (gap ? "g" : "") + parted[0] + "/";
                ASSERT_NO_FATAL_FAILURE(WriteFigure(lib + "/" + hand, hand + ".fig", {{"palm.seg", FigureRecordText("palm.seg", false, false)}}));
                ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                                    {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                                     {"thigh.seg", FigureRecordText("thigh.seg", true, false)},
                                                     {"arm_l.seg", FigureRecordText("arm_l.seg", true, false)},
                                                     {"arm_r.seg", FigureRecordText("arm_r.seg", false, false)}}));
                const String prop(File(lib + "/" + hand + "/" + hand + ".fig").c_str());
                Action* walk = NewAction("Hero/Action/walk.act");
                {
                    FigurePtr hero = Load("Hero/Hero.fig");
                    ASSERT_TRUE(hero);
                    std::vector<std::pair<std::string, float>> rolls;
                    if (gap) {
                        ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "thigh.seg"), prop, nullptr), 1);
                        rolls.push_back({"thigh.seg", 90});
                    }
                    ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm_r.seg"), prop, nullptr), 1);
                    ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm_l.seg"), prop, nullptr), 1);
                    rolls.push_back({"arm_r.seg", 30});
                    rolls.push_back({"arm_l.seg", 60});
                    ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
                    seam.boxes.clear();  // (one prop file written for each copy: not this test's)
                    ASSERT_NO_FATAL_FAILURE(KeyCopiesAndSave(hero.get(), walk, rolls));
                    if (gap) {
                        // Edit > Cut of the thigh, and the paste buffer let go (the next cut).
                        ClearFigureActionState(hero.get());
                        ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "thigh.seg")), 1);
                        FreePasteBuffer();
                        ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
                        seam.boxes.clear();
                    }
                    LetGo(hero.get());
                }
                ASSERT_TRUE(FileExists(String(File("Hero/Hero.cid").c_str())));
                std::string parted_figure = "Hero/Hero.fig";
                if (parted[0] == 'c') {
                    parted_figure = "Hero/Hero2.fig";
                    ASSERT_TRUE(PutFile(File(parted_figure), ReadFileBytes(File("Hero/Hero.fig"))));
                } else {
                    ASSERT_TRUE(FileDelete(String(File("Hero/Hero.cid").c_str())));
                    ASSERT_TRUE(CreateDirectoryPath(String(File("Hero/Hero.cid/").c_str())));
                }
                for (const char* round : {"read", "its action saved from it and read again"}) {
                    SCOPED_TRACE(round);
                    FigurePtr read = Load(parted_figure);
                    ASSERT_TRUE(read);
                    EXPECT_EQ(CopyRollAtTen(read.get(), walk, "arm_r.seg"), 30);
                    EXPECT_EQ(CopyRollAtTen(read.get(), walk, "arm_l.seg"), 60);
                    // The action changed and saved from the figure so read.
                    ASSERT_NO_FATAL_FAILURE(Bind(read.get(), walk));
                    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, read->rootSegment, 12, 5, 0, walk), 1);
                    walk->flags |= ACTION_CHANGED;
                    ASSERT_EQ(SaveActionIfChanged(read.get(), walk), 1);
                    LetGo(read.get());
                }
                if (parted[0] == 'c') {
                    // The figure with its identities file: each hand still its own.
                    FigurePtr hero = Load("Hero/Hero.fig");
                    ASSERT_TRUE(hero);
                    EXPECT_EQ(CopyRollAtTen(hero.get(), walk, "arm_r.seg"), 30);
                    EXPECT_EQ(CopyRollAtTen(hero.get(), walk, "arm_l.seg"), 60);
                    LetGo(hero.get());
                }
                EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            }
    }
}

// The hero holding two swords on its arm, one on its thigh and a hand on its arm, keyed apart
// in walk and in run, all saved. Then its identities file no longer describes its figure file:
// the previous version (which writes none) saved the figure with a segment added, or an older
// identities file was restored (one of fewer copies, or the previous version's, its identities
// counted out). The figure read and saved (new identities written), and in a later run every
// action not opened since (walk and run) is read: every copy reads its own keys; saved and read
// again, still. Before, the save wrote new identities that no action named, and the copies read
// nothing, or another copy's keys.
TEST_F(CopyIdentityKeysTest, AFigureWhoseIdentitiesFileNoLongerDescribesItKeepsEveryCopysKeysAfterItsSave) {
    const struct {
        const char* what;
        char how;  // 'a': a segment added; 'o': an older file of fewer copies; 'c': the previous version's
    } cases[] = {{"a segment added by the previous version", 'a'},
                 {"an older identities file restored", 'o'},
                 {"the previous version's identities file restored", 'c'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base_ = std::string(1, c.how) + "/";
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/lib/Sword", "Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/lib/Hand", "Hand.fig", {{"palm.seg", FigureRecordText("palm.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                            {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                             {"thigh.seg", FigureRecordText("thigh.seg", true, false)},
                                             {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
        const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
        const String hand(File("Hero/lib/Hand/Hand.fig").c_str());
        Action* walk = NewAction("Hero/Action/walk.act");
        Action* run = NewAction("Hero/Action/run.act");
        // Each copy's roll in walk (run: 100 more), by the parent it hangs from and its rank there.
        std::string older;
        {
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
            ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "thigh.seg"), sword, nullptr), 1);
            ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
            older = ReadFileBytes(File("Hero/Hero.cid"));
            ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
            ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), hand, nullptr), 1);
            ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
            seam.boxes.clear();
            for (Action* a : {walk, run}) {
                ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), a));
                const float more = a == run ? 100 : 0;
                const Segment* arm = SegmentOfFile(hero.get(), "arm.seg");
                float roll = 10;
                for (Segment* p = arm->firstChild; p; p = p->nextSibling, roll += 10)
                    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, p->attachedRoot, 10, roll + more, 0, a), 1);
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, CopyUnder(hero.get(), "thigh.seg"), 10, 50 + more, 0, a), 1);
                a->flags |= ACTION_CHANGED;
                ASSERT_EQ(SaveActionIfChanged(hero.get(), a), 1);
            }
            LetGo(hero.get());
        }
        // The figure and its identities file part.
        const std::string figure = ReadFileBytes(File("Hero/Hero.fig"));
        if (c.how == 'a') {
            // A tail, the hip's first child, added by a build that writes no identities file.
            const std::string hipRecord = FigureRecordText("hip.seg", false, true);
            ASSERT_EQ(figure.find(hipRecord), figure.find("hip.seg\n"));
            std::string added = figure;
            added.insert(added.find(hipRecord) + hipRecord.size(), FigureRecordText("tail.seg", true, false));
            ASSERT_TRUE(PutFile(File("Hero/tail.seg"), Model()));
            ASSERT_TRUE(PutFile(File("Hero/Hero.fig"), added));
        } else if (c.how == 'o') {
            ASSERT_TRUE(PutFile(File("Hero/Hero.cid"), older));
        } else {
            // The same copies, each identity counted out: 1, 2, ... (the next 5).
            std::string counted = ReadFileBytes(File("Hero/Hero.cid"));
            ASSERT_EQ(counted.rfind("CIDS 2 0 1 0 0 0\n", 0), 0u);
            counted.replace(0, 17, "CIDS 1 0 1 0 0 0\n5\n");
            int n = 0;
            for (std::size_t at = counted.find('\n', 20); at != std::string::npos;) {
                const std::size_t end = counted.find('\n', at + 1);
                if (end == std::string::npos) break;
                const std::string line = counted.substr(at + 1, end - at - 1);
                const std::size_t blank = line.find(' ');
                if (blank != std::string::npos && line.size() == blank + 17) {
                    counted.replace(at + 1 + blank + 1, 16, std::to_string(++n));
                    at = counted.find('\n', at + 1);
                } else {
                    at = end;
                }
            }
            ASSERT_EQ(n, 4) << counted;
            ASSERT_TRUE(PutFile(File("Hero/Hero.cid"), counted));
        }
        // Read (new identities), and saved.
        {
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            hero->figureFlags |= kFigureChanged;
            ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
            seam.boxes.clear();
            LetGo(hero.get());
        }
        // A later run: every action read as it was saved before.
        for (const char* round : {"read", "saved and read again"}) {
            SCOPED_TRACE(round);
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            for (Action* a : {walk, run}) {
                SCOPED_TRACE(a == walk ? "walk" : "run");
                const float more = a == run ? 100 : 0;
                ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), a));
                const Segment* arm = SegmentOfFile(hero.get(), "arm.seg");
                float roll = 10;
                int copies = 0;
                for (Segment* p = arm->firstChild; p; p = p->nextSibling, roll += 10, ++copies)
                    EXPECT_EQ(KeysOf(p->attachedRoot, SKEL_ROLL), (Keys{{1, 0}, {10, roll + more}})) << FileNameOf(p->name) << " " << copies;
                EXPECT_EQ(copies, 3);
                EXPECT_EQ(KeysOf(CopyUnder(hero.get(), "thigh.seg"), SKEL_ROLL), (Keys{{1, 0}, {10, 50 + more}}));
                a->flags |= ACTION_CHANGED;
                ASSERT_EQ(SaveActionIfChanged(hero.get(), a), 1);
            }
            LetGo(hero.get());
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    }
}

// One prop, Sword.fig, placed in two figures of a scene: on A's arm and on B's hip, each keyed
// in its own action, walk (A and B each in its own folder; or both in one folder, where the
// walk of each is one file, its keys folder one index). The two copies have two identities;
// after both actions are saved, and the figures and actions read again (A's action bound while
// B's is read), each sword reads its own keys. Before, both took identity 1 from their holders'
// counters, and in one folder B's sword played A's keys.
TEST_F(CopyIdentityKeysTest, OneFigureFilePlacedInTwoFiguresOfASceneGivesEachCopyItsOwnKeys) {
    for (const bool oneFolder : {false, true}) {
        SCOPED_TRACE(oneFolder ? "A and B in one folder" : "A and B each in its own folder");
        base_ = oneFolder ? "one/" : "two/";
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Show/lib/Sword", "Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
        const std::string a = oneFolder ? "Show/AB/A.fig" : "Show/A/A.fig";
        const std::string b = oneFolder ? "Show/AB/B.fig" : "Show/B/B.fig";
        const std::string folderA = String(a.c_str()).Directory().Text(), folderB = String(b.c_str()).Directory().Text();
        ASSERT_NO_FATAL_FAILURE(WriteFigure(folderA, FileNameOf(a),
                                            {{"bodyA.seg", FigureRecordText("bodyA.seg", false, true)},
                                             {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
        ASSERT_NO_FATAL_FAILURE(WriteFigure(folderB, FileNameOf(b), {{"hip.seg", FigureRecordText("hip.seg", false, false)}}));
        Action* walkA = NewAction(folderA + "/Action/walk.act");
        Action* walkB = NewAction(folderB + "/Action/walk.act");
        const String sword(File("Show/lib/Sword/Sword.fig").c_str());
        {
            FigurePtr figA = Load(a), figB = Load(b);
            ASSERT_TRUE(figA && figB);
            ASSERT_EQ(AddSegmentFromFile(figA.get(), SegmentOfFile(figA.get(), "arm.seg"), sword, nullptr), 1);
            ASSERT_EQ(AddSegmentFromFile(figB.get(), figB->rootSegment, sword, nullptr), 1);
            EXPECT_NE(SegmentOfFile(figA.get(), "arm.seg")->firstChild->copyIdentity, figB->rootSegment->firstChild->copyIdentity);
            ASSERT_EQ(SaveWithCopies(figA.get(), seam), 1);
            ASSERT_EQ(SaveWithCopies(figB.get(), seam), 1);
            seam.boxes.clear();
            ASSERT_NO_FATAL_FAILURE(KeyCopiesAndSave(figA.get(), walkA, {{"arm.seg", 30}}));
            ASSERT_NO_FATAL_FAILURE(KeyCopiesAndSave(figB.get(), walkB, {{"hip.seg", 60}}));
            LetGo(figA.get());
            LetGo(figB.get());
        }
        FigurePtr figA = Load(a), figB = Load(b);
        ASSERT_TRUE(figA && figB);
        ASSERT_NO_FATAL_FAILURE(Bind(figA.get(), walkA));
        ASSERT_NO_FATAL_FAILURE(Bind(figB.get(), walkB));
        EXPECT_EQ(KeysOf(CopyUnder(figA.get(), "arm.seg"), SKEL_ROLL), (Keys{{1, 0}, {10, 30}}));
        EXPECT_EQ(KeysOf(CopyUnder(figB.get(), "hip.seg"), SKEL_ROLL), (Keys{{1, 0}, {10, 60}}));
        EXPECT_NE(CopyUnder(figA.get(), "arm.seg")->skeletalSlot, CopyUnder(figB.get(), "hip.seg")->skeletalSlot);
        ClearFigureActionState(figA.get());
        LetGo(figB.get());
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    }
}

// A sword attached on the arm, keyed in walk, walk saved; the figure's changes then abandoned:
// closed without saving, or reverted (Abandon Changes? Yes) and closed. In a later run the sword
// attached elsewhere (on the hip) is another copy and reads none of the abandoned copy's keys,
// nor once the figure and the action are saved and read again. Before, the figure read again
// gave it the abandoned copy's identity, and it played those keys.
TEST_F(CopyIdentityKeysTest, ACopyAttachedInALaterRunPlaysNoneOfACopyAbandonedUnsavedOrReverted) {
    for (const bool reverted : {false, true}) {
        SCOPED_TRACE(reverted ? "reverted, then closed" : "closed unsaved");
        base_ = reverted ? "r/" : "c/";
        ASSERT_NO_FATAL_FAILURE(WriteSwordAndHero());
        const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
        Action* walk = NewAction("Hero/Action/walk.act");
        {
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
            ASSERT_NO_FATAL_FAILURE(KeyAndSave(hero.get(), walk, {{"blade.seg", 30}}));
            if (reverted) {
                seam.boxAnswers = {1};  // Abandon Changes? Yes
                ClearFigureActionState(hero.get());
                ASSERT_EQ(RevertFigure(hero.get()), 1);
                ASSERT_EQ(SegmentOfFile(hero.get(), "blade.seg"), nullptr);
            }
            // Closed: nothing of the figure saved.
            LetGo(hero.get());
        }
        EXPECT_FALSE(FileExists(String(File("Hero/Hero.cid").c_str())));
        for (const char* round : {"attached", "saved and read again"}) {
            SCOPED_TRACE(round);
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            if (std::string(round) == "attached") {
                ASSERT_EQ(AddSegmentFromFile(hero.get(), hero->rootSegment, sword, nullptr), 1);
                EXPECT_EQ(RollAtTen(hero.get(), walk, "blade.seg"), 0);
                ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
                walk->flags |= ACTION_CHANGED;
                ASSERT_EQ(SaveActionIfChanged(hero.get(), walk), 1);
            } else {
                EXPECT_EQ(RollAtTen(hero.get(), walk, "blade.seg"), 0);
            }
            LetGo(hero.get());
        }
    }
}

// Edit > Cut of the arm holding a sword, File > Revert (Yes), Paste under the thigh (named
// anew: the arm is back), then Cut of the arm: the paste buffer held the sword it cut, so
// nothing reads what the Revert freed (before, the placeholder pasted pointed at the sword the
// Revert freed, and the Cut's search read it: ASan tells). The sword pasted is listed by the hero,
// takes an identity of its own (the arm read again holds the first), is keyed and saved, and
// reads its keys back. And a cut pasted into another figure, the first then taken out of the
// scene: the other lists the sword, another Cut there reads nothing freed, and the sword keyed
// there reads its keys back there.
TEST_F(CopyIdentityKeysTest, CutRevertPasteAndCutAndAPasteIntoAnotherFigureLeaveNothingFreedInTheTree) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/lib/Sword", "Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero", "Hero.fig",
                                        {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                         {"thigh.seg", FigureRecordText("thigh.seg", true, false)},
                                         {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Other", "Other.fig",
                                        {{"body.seg", FigureRecordText("body.seg", false, true)},
                                         {"leg.seg", FigureRecordText("leg.seg", false, false)}}));
    const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
    {
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
        ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
    }
    const auto lists = [](Figure* holder, const Segment* root) {
        for (Figure* a = holder->firstAttached; a; a = a->nextAttached)
            if (a->rootSegment == root) return true;
        return false;
    };
    Action* walk = NewAction("Hero/Action/walk.act");
    {
        SCOPED_TRACE("cut, revert, paste, cut");
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        const std::uint64_t first = SegmentOfFile(hero.get(), "arm.seg")->firstChild->copyIdentity;
        ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
        seam.boxAnswers = {1};  // Abandon Changes? Yes
        ASSERT_EQ(RevertFigure(hero.get()), 1);
        ASSERT_NE(SegmentOfFile(hero.get(), "arm.seg"), nullptr);
        seam.promptAnswers = {"arm2"};
        ASSERT_TRUE(NamePastedSegment(hero.get()));
        Segment* pasted = PlacePastedSegment(hero.get(), SegmentOfFile(hero.get(), "thigh.seg"));
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(FileNameOf(pasted->name), "arm2.seg");
        Segment* root = pasted->firstChild->attachedRoot;
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(lists(hero.get(), root));
        EXPECT_NE(pasted->firstChild->copyIdentity, first);
        EXPECT_NE(pasted->firstChild->copyIdentity, 0u);
        // The arm cut (its search passes the pasted sword, under the thigh before it).
        ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
        FreePasteBuffer();
        // The pasted sword keyed and saved.
        ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
        seam.boxes.clear();
        ASSERT_NO_FATAL_FAILURE(KeyCopiesAndSave(hero.get(), walk, {{"arm2.seg", 45}}));
        LetGo(hero.get());
        FigurePtr read = Load("Hero/Hero.fig");
        ASSERT_TRUE(read);
        EXPECT_EQ(CopyRollAtTen(read.get(), walk, "arm2.seg"), 45);
        EXPECT_EQ(SegmentOfFile(read.get(), "arm.seg"), nullptr);
        LetGo(read.get());
    }
    {
        SCOPED_TRACE("pasted into another figure, the first taken out of the scene");
        Action* otherWalk = NewAction("Other/Action/walk.act");
        FigurePtr hero = Load("Hero/Hero.fig");
        FigurePtr other = Load("Other/Other.fig");
        ASSERT_TRUE(hero && other);
        Segment* root = CopyUnder(hero.get(), "arm2.seg");
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm2.seg")), 1);
        EXPECT_FALSE(lists(hero.get(), root));
        hero.reset();
        ASSERT_TRUE(NamePastedSegment(other.get()));
        Segment* pasted = PlacePastedSegment(other.get(), SegmentOfFile(other.get(), "leg.seg"));
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->firstChild->attachedRoot, root);
        EXPECT_TRUE(lists(other.get(), root));
        EXPECT_EQ(root->owner->holder, other.get());
        ASSERT_EQ(CutSegment(other.get(), SegmentOfFile(other.get(), "leg.seg")), 1);
        ASSERT_TRUE(NamePastedSegment(other.get()));
        ASSERT_NE(PlacePastedSegment(other.get(), other->rootSegment), nullptr);
        ASSERT_EQ(SaveWithCopies(other.get(), seam), 1);
        seam.boxes.clear();
        ASSERT_NO_FATAL_FAILURE(KeyCopiesAndSave(other.get(), otherWalk, {{"arm2.seg", 75}}));
        LetGo(other.get());
        FigurePtr read = Load("Other/Other.fig");
        ASSERT_TRUE(read);
        EXPECT_EQ(CopyRollAtTen(read.get(), otherWalk, "arm2.seg"), 75);
        LetGo(read.get());
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

}  // namespace
namespace {

// The arm holding a sword, both keyed in walk and saved, cut while walk poses the figure; then,
// while the cut waits in the paste buffer, the scene discarded (every loaded action let go, the
// records freed, the action too), or the figure's own record of walk dropped alone (its figure
// taken out of the scene: the loaded action stays). Pasted back (the Character window's paste
// notes the copies moved) and the figure posed at frame 10: nothing the buffer held points at
// what was freed (ASan tells), and walk read again gives the arm and its sword their keys.
TEST_F(CopyIdentityKeysTest, ACutWaitingWhileTheScenesActionsAreLetGoPointsAtNothingFreed) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteSwordAndHero());
    const String sword(File("Hero/lib/Sword/Sword.fig").c_str());
    {
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), sword, nullptr), 1);
        ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
    }
    for (const bool discarded : {true, false}) {
        SCOPED_TRACE(discarded ? "the scene discarded" : "the figure's record of the action dropped");
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        {
            auto walk = std::make_unique<Action>();
            walk->path = File("Hero/Action/walk.act").c_str();
            held_ = {walk.get()};
            ASSERT_NO_FATAL_FAILURE(KeyAndSave(hero.get(), walk.get(), {{"blade.seg", 30}, {"arm.seg", 20}}));
            ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
            ClearFigureActionState(hero.get());
            if (discarded) FreeActionLinkList();
            held_.clear();
        }
        ASSERT_TRUE(NamePastedSegment(hero.get()));
        ASSERT_NE(PlacePastedSegment(hero.get(), hero->rootSegment), nullptr);
        NoteCopiesMoved(hero.get());
        PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), hero->rootSegment, 10, true);
        LetGo(hero.get());
        Action* walk = NewAction("Hero/Action/walk.act");
        EXPECT_EQ(RollAtTen(hero.get(), walk, "arm.seg"), 20);
        EXPECT_EQ(RollAtTen(hero.get(), walk, "blade.seg"), 30);
        LetGo(hero.get());
    }
}

// The bone handles a Skeletal window keeps for a figure (one network for the figure) built over
// its tree, the sword it holds included. The arm holding the sword cut, and the paste buffer then
// let go of it (the next Cut): the network, following the tree as the window poses or draws it,
// names no segment gone (its handles' draw mode read for each link, as the window draws them:
// ASan tells), and one for each segment the tree holds; pasted back, the pasted ones again.
TEST_F(CopyIdentityKeysTest, TheHandlesOfAFigureFollowItsTreeAcrossACutTheBufferLetGoOf) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteSwordAndHero());
    FigurePtr hero = Load("Hero/Hero.fig");
    ASSERT_TRUE(hero);
    ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"), String(File("Hero/lib/Sword/Sword.fig").c_str()),
                                 nullptr),
              1);
    ASSERT_NE(AcquireFigureHandles(hero.get(), 1), nullptr);
    const auto shown = [&] {
        std::vector<std::string> named;
        for (HandleLink* l = FigureHandles(hero.get())->links; l; l = l->next)
            if (l->segment) named.push_back(FileNameOf(l->segment->name) + ((l->segment->drawMode & 0x80) ? "*" : ""));
        std::sort(named.begin(), named.end());
        return named;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"Sword.fig*", "arm.seg", "blade.seg", "hip.seg"}));
    ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
    FollowFigureTree(hero.get(), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"hip.seg"}));
    ASSERT_TRUE(NamePastedSegment(hero.get()));
    ASSERT_NE(PlacePastedSegment(hero.get(), hero->rootSegment), nullptr);
    FollowFigureTree(hero.get(), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Sword.fig*", "arm.seg", "blade.seg", "hip.seg"}));
    // Cut again, and the buffer let go of before the network follows.
    ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
    FreePasteBuffer();
    FollowFigureTree(hero.get(), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"hip.seg"}));
    ReleaseFigureHandles(hero.get());
}

}  // namespace
