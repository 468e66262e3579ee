// Each copy of an attached figure keeps its keys in every action by the identity it keeps for
// life, with figures read from and saved to their files: a rename of the segment it hangs from
// (the Sculpture window's Save As), of a segment of a figure that holds it (the ring's finger
// in the hand), the figure's Save As into a new folder (names cut to eight bytes, numbered
// figure files), Delete of its holding segment; an action of the build before the index saved
// while its figure holds none of its copies; the keys folder's index cut short at every length.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/copy_identities.h"
#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/figure_save_as.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/copy_keys_index.h"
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

class CopyIdentityKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the Character windows install it.
        SetSegmentSavedAsNotice([](Segment* segment, const std::string& before) { SegmentOfFigureSavedAs(segment, before); });
        SetFigureActionsLister(ListHeld);
        g_held = &held_;
    }
    void TearDown() override {
        SetSegmentSavedAsNotice(nullptr);
        SetFigureActionsLister(nullptr);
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
                // Both actions keep the renamed segment's own keys, asked to be saved.
                EXPECT_EQ(ActionIsUnsaved(hero.get(), walk), std::string(c.renamed) == "arm.seg");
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
    ASSERT_EQ(good.rfind("KEYX 2 0 1 0 0 0\n2\n", 0), 0u) << good;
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

}  // namespace
