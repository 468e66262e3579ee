// What the paste buffer holds is owned whole, through the windows' commands under Wine's null
// driver: the arm figure holding a prop (a blade) on its hand, "walk" begun from its Character
// window. A pose edit in the Skeletal window, the segment holding it cut in the Character window
// and the buffer let go of by a Copy (or the figure read again by File > Revert): Undo is refused
// while the cut waits and grayed once it is freed, and does what it says once pasted back; a
// Muscle window on the prop's blade or the figure's own segment closes as the buffer or the
// Revert frees its segment. A gem attached to the blade through the figure, its hand cut: the
// figure's Save writes the prop's file with the gem, or the question as the program leaves (or
// the figure leaves the scene) names the prop. A segment cut, walk saved, the segment pasted
// back: read again, its keys are there. A placeholder takes no paste and no copy, and a refused
// Cut names the segment to cut.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/tests/figure_fixtures.h"
#include "character/win32/character_window.h"
#include "choreography/choreography.h"
#include "editors/win32/tests/action_model_fixture.h"
#include "program/mode_windows.h"
#include "resources/character_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/skeletal_channels.h"

namespace {

class CutBufferWindowsTest : public ActionModelKindsTest {
protected:
    void TearDown() override {
        FreePasteBuffer();
        ActionModelKindsTest::TearDown();
    }

    // The arm figure and its walk (its Skeletal window in the MDI child), the prop
    // (show/prop/prop.fig: a blade) attached to its hand, and a gem's model beside the prop.
    SkeletalWindow* OpenArmWithProp() {
        const std::string data = std::string(KX_TEST_DATA) + "/../../../skeletal/tests/data/";
        for (const char* f : {"prop.fig", "blade.seg"}) {
            const std::string to = dir_.File(std::string("show/prop/") + f);
            EXPECT_TRUE(CreateDirectoryPath(String(to.c_str())) && WriteFileBytes(to, ReadFileBytes(data + "prop/" + f)));
        }
        EXPECT_TRUE(WriteFileBytes(dir_.File("show/prop/gem.seg"), ReadFileBytes(data + "prop/blade.seg")));
        SkeletalWindow* w = OpenSkeletal(seam_);
        if (!w) return nullptr;
        figure_ = w->GetFigure();
        if (AddSegmentFromFile(figure_, Part("hand.seg"), String(dir_.File("show/prop/prop.fig").c_str()), nullptr) != 1)
            return nullptr;
        character_ = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        if (!character_) return nullptr;
        // Saved so, nothing of it is unsaved.
        SaveArm();
        if (IsFigureModified(figure_)) return nullptr;
        Activate(w);
        return w;
    }
    Segment* Part(const char* file) const { return SegmentOfFile(figure_, file); }
    // The window in the MDI child made the active one (its panels and menu the frame's).
    static void Activate(Window* w) {
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->Handle()), 0);
        Pump();
    }
    // A command of the Character window on one of the figure's segments.
    void CharacterCommand(const char* part, int command) {
        Activate(character_);
        if (part) character_->SelectSegment(Part(part));
        Command(character_, command);
    }
    // The roll keyed at frame 10 of a segment: NaN without the segment, 0 for no key.
    float RollAtTen(const char* part) const {
        const Segment* s = Part(part);
        if (!s) return NAN;
        for (const auto& [frame, value] : KeysOf(SkeletalChannelsOf(s), SKEL_ROLL))
            if (frame == 10) return value;
        return 0;
    }
    // The Character window's Edit > Paste placed by a click on the segment it goes under, in the
    // front view.
    void PasteUnder(const char* parent) {
        Activate(character_);
        Command(character_, CMD_CHAR_PASTE);
        ASSERT_EQ(GetToolMode(), kFigureToolPaste);
        character_->SetView(0);
        character_->ZoomFigureToFit();
        character_->RefreshFigureView();
        const Segment* under = Part(parent);
        ASSERT_NE(under, nullptr);
        const ViewGeometry& v = character_->View();
        const POINT at{v.centerX + static_cast<int>(std::trunc((under->posePosition.x + v.panX) * v.scale)),
                       v.centerY - static_cast<int>(std::trunc((under->posePosition.y + v.panY) * v.scale * v.aspect))};
        Mouse(character_, WM_LBUTTONDOWN, at, MK_LBUTTON);
        Mouse(character_, WM_LBUTTONUP, at, 0);
    }
    // The Character window's File > Save (the prop written outside the figure's folder: Yes).
    void SaveArm() {
        seam_.boxAnswers.assign(4, 1);
        Command(character_, CMD_CHAR_SAVE);
        seam_.boxAnswers.clear();
    }
    // The figure saved, every window closed as the program ends, and the figure read again.
    std::unique_ptr<Figure, FigureDeleter> SaveCloseAndReadAgain() {
        SaveArm();
        CloseAll();
        return std::unique_ptr<Figure, FigureDeleter>(LoadFigure(String(dir_.File("show/arm/arm.fig").c_str())));
    }
    static bool Grayed(int command) {
        return (GetMenuState(GetMenu(GetFrameWindow()), static_cast<UINT>(command), MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    // Everything let go of, as the program ends.
    void CloseAll() {
        DestroyAllRegistered();
        Pump();
        FreePasteBuffer();
        ForgetAllSegmentMotion();
        FreeActionLinkList();
        figure_ = nullptr;
        character_ = nullptr;
    }

    RecordingSeam seam_;
    Figure* figure_ = nullptr;
    CharacterWindow* character_ = nullptr;
};

// The roll of a segment typed at frame 10 (30) in the Skeletal window, over a key of 20: the
// prop's blade with the hand holding it cut, or the forearm cut itself; Undo refused while the
// cut waits (message 13600, the keys as they were), then a Copy lets go of the buffer: Undo
// grayed, and sent all the same it does nothing (before, it wrote the keys through the segment
// the buffer freed). Pasted back instead, Undo puts the 20 back. And File > Revert of the
// figure, the shoulder's edit's Undo grayed then.
TEST_F(CutBufferWindowsTest, SkeletalUndoAfterTheCharacterWindowCutOrRevertedItsSegment) {
    struct Case {
        const char* what;
        const char* posed;
        const char* cut;  // null: File > Revert
        bool pasteBack;
    };
    const Case cases[] = {
        {"the prop's blade, its hand cut, the buffer let go of", "blade.seg", "hand.seg", false},
        {"the figure's own forearm cut, the buffer let go of", "forearm.seg", "forearm.seg", false},
        {"the prop's blade, its hand cut and pasted back", "blade.seg", "hand.seg", true},
        {"the figure read again by Revert", "shoulder.seg", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkeletalWindow* skeletal = OpenArmWithProp();
        ASSERT_NE(skeletal, nullptr);
        Activate(skeletal);
        skeletal->SelectSegment(Part(c.posed));
        skeletal->GoToFrame(10);
        Type(skeletal, IDC_SKEL_ROLL, "20");
        Type(skeletal, IDC_SKEL_ROLL, "30");
        ASSERT_EQ(RollAtTen(c.posed), 30);
        EXPECT_FALSE(Grayed(CMD_SKEL_UNDO));
        if (c.cut) {
            CharacterCommand(c.cut, CMD_CHAR_CUT);
            ASSERT_EQ(Part(c.cut), nullptr);
            Activate(skeletal);
            EXPECT_TRUE(Grayed(CMD_SKEL_UNDO));
            seam_.boxes.clear();
            Command(skeletal, CMD_SKEL_UNDO);
            EXPECT_EQ(seam_.BoxIds(), std::vector<int>{IDS_SKEL_UNDO_SEGMENT_CUT});
            seam_.boxes.clear();
            if (c.pasteBack) {
                seam_.promptAnswers = {};
                ASSERT_NO_FATAL_FAILURE(PasteUnder("forearm.seg"));
                ASSERT_NE(Part(c.posed), nullptr);
                Activate(skeletal);
                EXPECT_FALSE(Grayed(CMD_SKEL_UNDO));
                Command(skeletal, CMD_SKEL_UNDO);
                EXPECT_EQ(RollAtTen(c.posed), 20);
                EXPECT_TRUE(seam_.boxes.empty());
                CloseAll();
                continue;
            }
            CharacterCommand("shoulder.seg", CMD_CHAR_COPY);
        } else {
            CharacterCommand("hand.seg", IDC_CHAR_GHOST);  // a change to abandon
            seam_.boxAnswers = {1};  // Abandon Changes? Yes
            CharacterCommand("shoulder.seg", CMD_CHAR_REVERT);
            seam_.boxAnswers.clear();
            ASSERT_NE(Part("shoulder.seg"), nullptr);
        }
        Activate(skeletal);
        EXPECT_TRUE(Grayed(CMD_SKEL_UNDO));
        seam_.boxes.clear();
        Command(skeletal, CMD_SKEL_UNDO);
        EXPECT_TRUE(seam_.boxes.empty());
        CloseAll();
    }
}

// A Muscle window turned from the Skeletal window on the prop's blade (or on the forearm): the
// hand holding the blade cut in the Character window leaves it open on the blade waiting in the
// buffer; a Copy letting go of the buffer closes it, as Revert does a window on the forearm.
// Before, the window stayed on the segment freed.
TEST_F(CutBufferWindowsTest, AMuscleWindowOnASegmentTheBufferOrARevertFreesCloses) {
    for (const bool revert : {false, true}) {
        SCOPED_TRACE(revert ? "Revert, a window on the forearm" : "the blade, its hand cut and let go of");
        SkeletalWindow* skeletal = OpenArmWithProp();
        ASSERT_NE(skeletal, nullptr);
        Activate(skeletal);
        const char* shown = revert ? "forearm.seg" : "blade.seg";
        skeletal->SelectSegment(Part(shown));
        Command(skeletal, IDC_SKEL_MODE_MUSCLE);
        Pump();
        auto* muscle = dynamic_cast<ActionModelWindow*>(FindWindowObject(child_));
        ASSERT_NE(muscle, nullptr);
        ASSERT_EQ(muscle->Document(), Part(shown));
        if (revert) {
            CharacterCommand("hand.seg", IDC_CHAR_GHOST);  // a change to abandon
            seam_.boxAnswers = {1};  // Abandon Changes? Yes
            CharacterCommand("shoulder.seg", CMD_CHAR_REVERT);
            seam_.boxAnswers.clear();
        } else {
            CharacterCommand("hand.seg", CMD_CHAR_CUT);
            ASSERT_EQ(FindWindowOfKind(kKindMuscle), muscle);
            CharacterCommand("shoulder.seg", CMD_CHAR_COPY);
        }
        EXPECT_EQ(FindWindowOfKind(kKindMuscle), nullptr);
        CloseAll();
    }
}

// A gem attached to the prop's blade through the figure, then the hand holding the prop cut.
// The figure's File > Save writes prop.fig naming the gem; or the program leaves (the question
// before every window closes): No to the arm, and the next question names the prop, whose Yes
// writes it; or the figure taken out of the scene answering Yes writes it. Before, no save or
// close looked at the buffer, and the gem was lost without a word.
TEST_F(CutBufferWindowsTest, ACutPropsChangeIsWrittenByTheFiguresSaveOrAskedAboutAsItGoes) {
    const std::string propFile = dir_.File("show/prop/prop.fig");
    enum class Goes { kSaved, kProgramLeaves, kTakenOutOfTheScene };
    for (const Goes goes : {Goes::kSaved, Goes::kProgramLeaves, Goes::kTakenOutOfTheScene}) {
        SCOPED_TRACE(int(goes));
        SkeletalWindow* skeletal = OpenArmWithProp();
        ASSERT_NE(skeletal, nullptr);
        const std::string before = ReadFileBytes(propFile);
        ASSERT_EQ(before.find("gem.seg"), std::string::npos);
        ASSERT_EQ(AddSegmentFromFile(figure_, Part("blade.seg"), String(dir_.File("show/prop/gem.seg").c_str()), nullptr), 1);
        CharacterCommand("hand.seg", CMD_CHAR_CUT);
        ASSERT_NE(PasteBuffer(), nullptr);
        seam_.boxes.clear();
        std::vector<std::string> named;
        if (goes == Goes::kSaved) {
            SaveArm();
        } else if (goes == Goes::kProgramLeaves) {
            seam_.boxAnswers = {0, 1};  // the arm: No; the prop: Yes
            EXPECT_TRUE(ModeWindowsMayClose());
            named = {"arm", "prop"};
        } else {
            Choreography& c = GetChoreography();
            c.currentFigure = SceneNodeOfFigure(figure_);
            ASSERT_NE(c.currentFigure, nullptr);
            // Remove This Figure? Yes; the arm changed: Yes (and its prop written outside its folder).
            seam_.boxAnswers.assign(6, 1);
            SetInputStateWord(GetInputStateWord() | kInputShift);
            SendMessageA(FindWindowOfKind(kKindDirection)->Handle(), WM_KEYDOWN, VK_F6, 0);
            SetInputStateWord(GetInputStateWord() & ~kInputShift);
            Pump();
            EXPECT_FALSE(SceneFigureKept(figure_));
            figure_ = nullptr;
        }
        seam_.boxAnswers.clear();
        std::vector<std::string> asked;
        for (const RecordingSeam::Box& box : seam_.boxes)
            for (const char* name : {"arm", "prop"})
                if (box.text.find(std::string("Figure: [") + name + "]") != std::string::npos) asked.push_back(name);
        if (goes == Goes::kProgramLeaves) EXPECT_EQ(asked, named);
        EXPECT_NE(ReadFileBytes(propFile).find("gem.seg"), std::string::npos);
        CloseAll();
        ASSERT_TRUE(WriteFileBytes(propFile, before));
    }
}

// The forearm keyed in walk at frame 10 and saved, keyed again at frame 20; cut in the Character
// window, walk saved from the Skeletal window (File > Save Action) while it waits, pasted back
// under the shoulder and the figure saved; every window closed as the program ends. Read again,
// the forearm has both keys. Before, the save while cut left them out of the file.
TEST_F(CutBufferWindowsTest, ASegmentCutThenTheActionSavedThenPastedBackKeepsItsKeysAfterARestart) {
    SkeletalWindow* skeletal = OpenArmWithProp();
    ASSERT_NE(skeletal, nullptr);
    Activate(skeletal);
    skeletal->SelectSegment(Part("forearm.seg"));
    skeletal->GoToFrame(10);
    Type(skeletal, IDC_SKEL_ROLL, "40");
    Command(skeletal, CMD_SKEL_SAVE);
    skeletal->GoToFrame(20);
    Type(skeletal, IDC_SKEL_ROLL, "25");
    CharacterCommand("forearm.seg", CMD_CHAR_CUT);
    Activate(skeletal);
    Command(skeletal, CMD_SKEL_SAVE);
    ASSERT_FALSE(ActionIsUnsaved(figure_, skeletal->GetActionRecord()));
    ASSERT_NO_FATAL_FAILURE(PasteUnder("shoulder.seg"));
    ASSERT_NE(Part("forearm.seg"), nullptr);
    EXPECT_FALSE(ActionIsUnsaved(figure_, skeletal->GetActionRecord()));
    std::unique_ptr<Figure, FigureDeleter> arm = SaveCloseAndReadAgain();
    ASSERT_TRUE(arm);
    figure_ = arm.get();
    Action walk;
    walk.path = dir_.File("show/arm/Action/walk.act").c_str();
    ASSERT_TRUE(LoadActionsForFigures(arm.get(), &walk));
    EXPECT_EQ(RollAtTen("forearm.seg"), 40);
    Keys keys = KeysOf(SkeletalChannelsOf(Part("forearm.seg")), SKEL_ROLL);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), (std::pair<float, float>(20, 25)));
    ClearFigureActionState(arm.get());
    figure_ = nullptr;
}

// The prop's placeholder chosen in the Character window: Edit > Cut of it, or of the blade,
// refused naming the hand to cut; a segment copied and pasted with a click on nothing (so under
// the placeholder, the current segment) refused naming the prop, the buffer kept; Edit > Copy of
// the placeholder and Paste under the forearm hang another prop there, which the figure's save
// names and a fresh read attaches. Before, the paste was lost at the next read, the Copy pasted a
// bare segment saved as an empty model, and Cut said "Can't delete Figure substitution".
TEST_F(CutBufferWindowsTest, APropsPlaceholderTakesNoPasteCopiesAsAPropAndARefusedCutNamesTheHand) {
    ASSERT_NE(OpenArmWithProp(), nullptr);
    Segment* placeholder = Part("hand.seg")->firstChild;
    ASSERT_TRUE(placeholder && IsCopyPlaceholder(placeholder));
    Activate(character_);
    for (Segment* refused : {placeholder, Part("blade.seg")}) {
        seam_.boxes.clear();
        character_->SelectSegment(refused);
        Command(character_, CMD_CHAR_CUT);
        EXPECT_EQ(PasteBuffer(), nullptr);
        ASSERT_EQ(seam_.boxes.size(), 1u);
        EXPECT_NE(seam_.boxes[0].text.find("cut [ hand ]"), std::string::npos) << seam_.boxes[0].text;
    }
    CharacterCommand("shoulder.seg", CMD_CHAR_COPY);
    Segment* copied = PasteBuffer();
    ASSERT_NE(copied, nullptr);
    character_->SelectSegment(placeholder);
    seam_.boxes.clear();
    seam_.promptAnswers = {"elbow"};
    Command(character_, CMD_CHAR_PASTE);
    ASSERT_EQ(GetToolMode(), kFigureToolPaste);
    // A click with no segment in the view (panned far off the figure): the paste goes under the
    // current segment, the placeholder chosen.
    character_->SetView(0);
    character_->ZoomFigureToFit();
    character_->View().panX += 100000;
    character_->RefreshFigureView();
    const POINT nowhere = {character_->View().centerX, character_->View().centerY};
    Mouse(character_, WM_LBUTTONDOWN, nowhere, MK_LBUTTON);
    Mouse(character_, WM_LBUTTONUP, nowhere, 0);
    EXPECT_EQ(PasteBuffer(), copied);
    EXPECT_EQ(placeholder->firstChild, nullptr);
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_NE(seam_.boxes[0].text.find("[ prop ]"), std::string::npos) << seam_.boxes[0].text;

    seam_.boxes.clear();
    CharacterCommand(nullptr, CMD_CHAR_COPY);  // the placeholder, still the current segment
    ASSERT_NE(PasteBuffer(), nullptr);
    ASSERT_NE(PasteBuffer()->attachedRoot, nullptr);
    ASSERT_NO_FATAL_FAILURE(PasteUnder("forearm.seg"));
    EXPECT_EQ(PasteBuffer(), nullptr);
    Segment* second = nullptr;
    for (Segment* s = Part("forearm.seg")->firstChild; s; s = s->nextSibling)
        if (s->attachedRoot) second = s;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->copyIdentity, placeholder->copyIdentity);
    std::unique_ptr<Figure, FigureDeleter> arm = SaveCloseAndReadAgain();
    ASSERT_TRUE(arm);
    int props = 0;
    for (Figure* a = arm->firstAttached; a; a = a->nextAttached) ++props;
    EXPECT_EQ(props, 2);
}

}  // namespace
