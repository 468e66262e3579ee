// The paste buffer owns a cut whole: whatever keeps a segment (the Skeletal window's Undo record,
// a figure's handle network) lets go of it as the buffer, a Revert or Delete frees it, and Undo of
// a cut segment waits until it is pasted back; a cut's keys are saved with the action and come
// back with the Paste; a cut prop's change is written by its figure's save or asked about as the
// figure goes; a prop's placeholder takes no paste and no copy, and a refused Cut names the
// segment to cut. Through what the windows' commands call, natively under ASan and UBSan.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/action_edit_state.h"
#include "skeletal/cut_keys.h"
#include "skeletal/pose_tools.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

class CutBufferOwnerTest : public ::testing::Test {
protected:
    void TearDown() override { FreeActionLinkList(); }

    std::string File(const std::string& path) const { return dir.File(path); }
    // A figure file of the given records, each model it names (".seg") made beside it.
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
    // Sword.fig (one blade) in Hero/lib/Sword; Hero.fig: a hip with a thigh and an arm holding
    // the sword; a gem's model beside the sword.
    void WriteHeroWithSword() {
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/lib/Sword/Sword.fig", {{"blade.seg", FigureRecordText("blade.seg", false, false)}}));
        ASSERT_TRUE(PutFile(File("Hero/lib/Sword/gem.seg"), ReadFileBytes(std::string(KX_TEST_DATA) + "/arm/hand.seg")));
        ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/Hero.fig", {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                                              {"thigh.seg", FigureRecordText("thigh.seg", true, false)},
                                                              {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "arm.seg"),
                                     String(File("Hero/lib/Sword/Sword.fig").c_str()), nullptr),
                  1);
        ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
    }
    FigurePtr Load(const std::string& file) { return FigurePtr(LoadFigure(String(File(file).c_str()))); }
    // The action read for the figure, as its window binds it.
    void Bind(Figure* figure, Action* action) {
        ClearFigureActionState(figure);
        ASSERT_TRUE(LoadActionsForFigures(figure, action));
    }
    // The roll keyed at the frame, 0 for none, -1 without the segment.
    static float Roll(Figure* figure, const std::string& part, float frame) {
        Segment* s = SegmentOfFile(figure, part);
        if (!s) return -1;
        for (const auto& [f, value] : KeysOf(s, SKEL_ROLL))
            if (f == frame) return value;
        return 0;
    }
    // The Character window's Paste placed under `parent`, as its click does.
    static Segment* PasteUnder(Figure* figure, const std::string& parent) {
        if (!NamePastedSegment(figure)) return nullptr;
        Segment* s = PlacePastedSegment(figure, SegmentOfFile(figure, parent));
        if (!s) return nullptr;
        JoinPastedTreeToAction(figure, s);
        NoteCopiesMoved(figure);
        return s;
    }

    TempDir dir;
    RecordingSeam seam;
};

// A pose edit of one segment (the roll at frame 10 keyed 20, then 50), its Undo record kept as
// the Skeletal window keeps it, and the figure's handle network as its windows hold it. Then the
// Character window's Cut of the segment holding it, and the buffer let go of by another Cut or a
// Copy; or File > Revert. While the cut waits in the buffer Undo is refused (the keys stay
// 50); once freed the record is empty, and nothing reads or writes the segment freed: neither
// Undo, nor the network as the window lets go of it without having drawn (ASan tells). Pasted
// back before that, Undo does what it says. Before, the record and the network kept the freed
// segment, and Undo wrote the keys through it.
TEST_F(CutBufferOwnerTest, AnUndoRecordAndTheHandlesLetGoOfWhatTheBufferOrARevertFrees) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteHeroWithSword());
    struct Case {
        const char* what;
        const char* posed;
        const char* cut;           // null: none
        std::function<void(Figure*)> then;  // what lets go of the cut
        bool freed;                // the posed segment is gone
        bool pastedBack;
    };
    RecordingSeam& s = seam;
    const Case cases[] = {
        {"a prop's segment, the buffer let go of by a Copy", "blade.seg", "arm.seg",
         [](Figure* f) { ASSERT_EQ(CopySegment(f, SegmentOfFile(f, "thigh.seg")), 1); }, true, false},
        {"a prop's segment, the buffer let go of by a Cut", "blade.seg", "arm.seg",
         [](Figure* f) { ASSERT_EQ(CutSegment(f, SegmentOfFile(f, "thigh.seg")), 1); }, true, false},
        {"the figure's own segment", "arm.seg", "arm.seg",
         [](Figure* f) { ASSERT_EQ(CopySegment(f, SegmentOfFile(f, "hip.seg")), 1); }, true, false},
        {"a Revert", "thigh.seg", nullptr,
         [&s](Figure* f) {
             f->figureFlags |= kFigureChanged;
             s.boxAnswers = {1};  // Abandon Changes? Yes
             ASSERT_EQ(RevertFigure(f), 1);
         },
         true, false},
        {"pasted back", "blade.seg", "arm.seg",
         [](Figure* f) { ASSERT_NE(PasteUnder(f, "hip.seg"), nullptr); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        Action walk;
        walk.path = File("Hero/Action/walk.act").c_str();
        ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), &walk));
        ASSERT_NE(AcquireFigureHandles(hero.get(), 10), nullptr);
        Segment* posed = SegmentOfFile(hero.get(), c.posed);
        ASSERT_NE(posed, nullptr);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, posed, 10, 20, 0, &walk), 1);
        PoseUndo undo;
        SavePoseUndo(&undo, 7, {posed}, 10);
        ASSERT_EQ(KeySegmentRoll(posed, 50, 10, &walk), 1);
        ASSERT_TRUE(PoseUndoApplies(undo, hero.get()));
        if (c.cut) {
            ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), c.cut)), 1);
            EXPECT_FALSE(PoseUndoApplies(undo, hero.get()));
            EXPECT_EQ(RestorePoseUndo(&undo, hero.get()), 0);
            EXPECT_EQ(KeysOf(posed, SKEL_ROLL).back().second, 50);
        }
        c.then(hero.get());
        if (c.freed) {
            EXPECT_EQ(undo.kind, 0);
            EXPECT_TRUE(undo.entries.empty());
            EXPECT_FALSE(PoseUndoApplies(undo, hero.get()));
            EXPECT_EQ(RestorePoseUndo(&undo, hero.get()), 0);
        }
        if (c.pastedBack) {
            ASSERT_TRUE(PoseUndoApplies(undo, hero.get()));
            EXPECT_EQ(RestorePoseUndo(&undo, hero.get()), 1);
            EXPECT_EQ(Roll(hero.get(), c.posed, 10), 20);
        }
        // The window goes without having drawn since.
        ReleaseFigureHandles(hero.get());
        ClearFigureActionState(hero.get());
        FreePasteBuffer();
        FreeActionLinkList();
    }
}

// The arm keyed in walk (frame 10) and saved, keyed again (frame 20), then cut in the Character
// window and walk saved while the arm waits in the paste buffer. The program closed without the
// arm pasted back (the figure's file still names it): read in a fresh run, the arm has both
// keys. Or pasted back: its keys show, walk asks for no save, and the figure saved and both read
// in a fresh run give the arm both keys. Before, the save while cut left the arm out of the
// file, so its keys, those saved before the cut too, were gone at the next run.
TEST_F(CutBufferOwnerTest, ACutSegmentsKeysSavedWhileItWaitsComeBackWithThePasteAndAfterARestart) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/Hero.fig", {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                                          {"thigh.seg", FigureRecordText("thigh.seg", true, false)},
                                                          {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
    const std::string heroBefore = ReadFileBytes(File("Hero/Hero.fig"));
    const String walkFile(File("Hero/Action/walk.act").c_str());
    for (const bool pastedBack : {false, true}) {
        SCOPED_TRACE(pastedBack ? "pasted back, the figure saved" : "the program closed while the arm waits");
        ASSERT_TRUE(PutFile(File("Hero/Hero.fig"), heroBefore));
        {
            FigurePtr hero = Load("Hero/Hero.fig");
            ASSERT_TRUE(hero);
            Action walk;
            walk.path = walkFile;
            ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), &walk));
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, SegmentOfFile(hero.get(), "arm.seg"), 10, 20, 0, &walk), 1);
            walk.flags |= ACTION_CHANGED;
            ASSERT_EQ(SaveActionIfChanged(hero.get(), &walk), 1);
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, SegmentOfFile(hero.get(), "arm.seg"), 20, 35, 0, &walk), 1);
            walk.flags |= ACTION_NEW;  // as the Skeletal window's key marks it
            ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
            EXPECT_TRUE(ActionIsUnsaved(hero.get(), &walk));
            ASSERT_EQ(SaveActionIfChanged(hero.get(), &walk), 1);
            EXPECT_FALSE(ActionIsUnsaved(hero.get(), &walk));
            if (pastedBack) {
                Segment* arm = PasteUnder(hero.get(), "hip.seg");
                ASSERT_NE(arm, nullptr);
                EXPECT_EQ(arm->action, &walk);
                EXPECT_EQ(Roll(hero.get(), "arm.seg", 10), 20);
                EXPECT_EQ(Roll(hero.get(), "arm.seg", 20), 35);
                EXPECT_FALSE(ActionIsUnsaved(hero.get(), &walk));
                ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
            }
            // The program closes.
            ClearFigureActionState(hero.get());
            FreePasteBuffer();
            FreeActionLinkList();
        }
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        Action walk;
        walk.path = walkFile;
        ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), &walk));
        EXPECT_EQ(Roll(hero.get(), "arm.seg", 10), 20);
        EXPECT_EQ(Roll(hero.get(), "arm.seg", 20), 35);
        ClearFigureActionState(hero.get());
        FreeActionLinkList();
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// The hero's arm keyed in walk (frame 10: 20), cut, and pasted into another figure that plays
// its own action, run: there the arm plays run and holds none of walk's keys; keyed there (70),
// walk's keys of the arm are as they were. Before, the pasted arm kept pointing into walk's keys
// and run's key was written over walk's.
TEST_F(CutBufferOwnerTest, ASegmentPastedIntoAnotherFigurePlaysThatFiguresActionNotTheOnesKeys) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Hero/Hero.fig", {{"hip.seg", FigureRecordText("hip.seg", false, true)},
                                                          {"arm.seg", FigureRecordText("arm.seg", false, false)}}));
    ASSERT_NO_FATAL_FAILURE(WriteFigure("Other/Other.fig", {{"body.seg", FigureRecordText("body.seg", false, false)}}));
    FigurePtr hero = Load("Hero/Hero.fig");
    FigurePtr other = Load("Other/Other.fig");
    ASSERT_TRUE(hero && other);
    Action walk, run;
    walk.path = File("Hero/Action/walk.act").c_str();
    run.path = File("Other/Action/run.act").c_str();
    ASSERT_NO_FATAL_FAILURE(Bind(hero.get(), &walk));
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, SegmentOfFile(hero.get(), "arm.seg"), 10, 20, 0, &walk), 1);
    ASSERT_NO_FATAL_FAILURE(Bind(other.get(), &run));
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, SegmentOfFile(other.get(), "body.seg"), 10, 5, 0, &run), 1);
    ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
    Segment* arm = PasteUnder(other.get(), "body.seg");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->action, &run);
    EXPECT_EQ(Roll(other.get(), "arm.seg", 10), 0);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, arm, 10, 70, 0, &run), 1);
    EXPECT_EQ(Roll(other.get(), "arm.seg", 10), 70);
    const ActionLink* walkKeys = FindActionLink(walk.path);
    ASSERT_NE(walkKeys, nullptr);
    float walked = -1;
    for (const ActionLinkEntry* e = walkKeys->entries; e; e = e->next)
        if (FileNameOf(e->segmentName.Text()) == "arm.seg") {
            Segment reader;
            SetSegmentSkeletalSlot(&reader, const_cast<ChannelSet**>(&e->channels), nullptr);
            for (const auto& [frame, value] : KeysOf(&reader, SKEL_ROLL))
                if (frame == 10) walked = value;
            SetSegmentSkeletalSlot(&reader, nullptr, nullptr);
        }
    EXPECT_EQ(walked, 20);
    ClearFigureActionState(hero.get());
    ClearFigureActionState(other.get());
}

// A gem attached to the sword's blade through the hero's copy of the sword (so the sword's own
// file is to name it), then the arm holding the sword cut. The hero's Save writes Sword.fig with
// the gem; or, as the hero goes (taken out of the scene, the scene closed, the program left),
// Yes to the hero's question writes it too, and No asks about the sword by its name, whose Yes
// writes it. Before, nothing at a save or a close looked at the buffer: the gem was lost
// without a word.
TEST_F(CutBufferOwnerTest, ACutPropsChangeIsWrittenByItsFiguresSaveOrAskedAboutNamingIt) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteHeroWithSword());
    const std::string swordFile = File("Hero/lib/Sword/Sword.fig"), heroFile = File("Hero/Hero.fig");
    const std::string swordBefore = ReadFileBytes(swordFile), heroBefore = ReadFileBytes(heroFile);
    struct Case {
        const char* what;
        std::deque<short> answers;
        std::function<bool(Figure*)> goes;
        std::vector<std::string> asked;  // the names the questions held, in order
        bool written;
    };
    RecordingSeam& s = seam;
    const Case cases[] = {
        {"the hero saved", {}, [&s](Figure* f) { return SaveWithCopies(f, s) == 1; }, {}, true},
        {"the hero goes, Yes", {1}, [](Figure* f) { return AskSaveChangedFigure(f) && AskSaveCutContent(f); },
         {"Hero"}, true},
        {"the hero goes, No, then the sword Yes", {0, 1},
         [](Figure* f) { return AskSaveChangedFigure(f) && AskSaveCutContent(f); }, {"Hero", "Sword"}, true},
        {"the program leaves, No to both", {0, 0},
         [](Figure* f) { return AskSaveChangedFigure(f) && AskSaveCutContent(nullptr); }, {"Hero", "Sword"}, false},
        {"the program leaves, Cancel at the sword", {0, -1},
         [](Figure* f) { return !(AskSaveChangedFigure(f) && AskSaveCutContent(nullptr)); }, {"Hero", "Sword"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PutFile(swordFile, swordBefore));
        ASSERT_TRUE(PutFile(heroFile, heroBefore));
        FigurePtr hero = Load("Hero/Hero.fig");
        ASSERT_TRUE(hero);
        Segment* gem = nullptr;
        ASSERT_EQ(AddSegmentFromFile(hero.get(), SegmentOfFile(hero.get(), "blade.seg"),
                                     String(File("Hero/lib/Sword/gem.seg").c_str()), &gem),
                  1);
        ASSERT_NE(gem, nullptr);
        ASSERT_EQ(CutSegment(hero.get(), SegmentOfFile(hero.get(), "arm.seg")), 1);
        EXPECT_TRUE(PasteBufferChanged(hero.get()));
        seam.boxes.clear();
        seam.boxAnswers = c.answers;
        EXPECT_TRUE(c.goes(hero.get()));
        seam.boxAnswers.clear();
        std::vector<std::string> asked;
        for (const RecordingSeam::Box& box : seam.boxes)
            for (const char* name : {"Hero", "Sword"})
                if (box.text.find(std::string("[") + name + "]") != std::string::npos) asked.push_back(name);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(ReadFileBytes(swordFile).find("gem.seg") != std::string::npos, c.written);
        FreePasteBuffer();
    }
}

// A prop's placeholder chosen as the parent of a Paste takes nothing (the buffer waits for
// another place). Copy of it takes another copy of the prop, which pasted (on the thigh: no new
// name asked, a figure may hold a prop many times) hangs there with an identity of its own, is
// listed by the figure, and read again after the figure's save is a sword like the first. Cut of
// the placeholder or of the prop's own segment says to cut the segment it hangs on, naming it.
// Before, the paste was lost at the next read, the copy pasted a bare segment saved as an empty
// model in a folder of its own, and the Cut said "Can't delete Figure substitution".
TEST_F(CutBufferOwnerTest, APropsPlaceholderTakesNoPasteCopiesAsAPropAndARefusedCutNamesTheSegmentToCut) {
    PasteBufferScope buffer;
    ASSERT_NO_FATAL_FAILURE(WriteHeroWithSword());
    FigurePtr hero = Load("Hero/Hero.fig");
    ASSERT_TRUE(hero);
    Segment* placeholder = SegmentOfFile(hero.get(), "arm.seg")->firstChild;
    ASSERT_TRUE(placeholder && IsCopyPlaceholder(placeholder));
    Segment* blade = SegmentOfFile(hero.get(), "blade.seg");
    ASSERT_NE(blade, nullptr);
    EXPECT_EQ(HoldingSegmentOf(hero.get(), blade), SegmentOfFile(hero.get(), "arm.seg"));

    ASSERT_EQ(CopySegment(hero.get(), SegmentOfFile(hero.get(), "thigh.seg")), 1);
    Segment* copied = PasteBuffer();
    seam.promptAnswers = {"leg"};
    ASSERT_TRUE(NamePastedSegment(hero.get()));
    EXPECT_EQ(PlacePastedSegment(hero.get(), placeholder), nullptr);
    EXPECT_EQ(PasteBuffer(), copied);
    EXPECT_EQ(placeholder->firstChild, nullptr);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("[ Sword ]"), std::string::npos) << seam.boxes[0].text;
    seam.boxes.clear();

    for (Segment* refused : {placeholder, blade}) {
        EXPECT_FALSE(SegmentMayBeCut(hero.get(), refused));
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_NE(seam.boxes[0].text.find("cut [ arm ]"), std::string::npos) << seam.boxes[0].text;
        seam.boxes.clear();
    }
    EXPECT_TRUE(SegmentMayBeCut(hero.get(), SegmentOfFile(hero.get(), "arm.seg")));

    ASSERT_EQ(CopySegment(hero.get(), placeholder), 1);
    seam.prompts.clear();
    ASSERT_TRUE(NamePastedSegment(hero.get()));
    EXPECT_TRUE(seam.prompts.empty());
    Segment* second = PlacePastedSegment(hero.get(), SegmentOfFile(hero.get(), "thigh.seg"));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->attachedRoot, nullptr);
    EXPECT_NE(second->copyIdentity, 0u);
    EXPECT_NE(second->copyIdentity, placeholder->copyIdentity);
    int listed = 0;
    for (Figure* a = hero->firstAttached; a; a = a->nextAttached) listed += a->rootSegment == second->attachedRoot;
    EXPECT_EQ(listed, 1);
    ASSERT_EQ(SaveWithCopies(hero.get(), seam), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    hero.reset();
    FigurePtr read = Load("Hero/Hero.fig");
    ASSERT_TRUE(read);
    Segment* onThigh = SegmentOfFile(read.get(), "thigh.seg")->firstChild;
    ASSERT_TRUE(onThigh && onThigh->attachedRoot);
    EXPECT_EQ(FileNameOf(onThigh->attachedRoot->name), "blade.seg");
    EXPECT_TRUE(NamesFigureFile(String(onThigh->name.c_str())));
}

}  // namespace
