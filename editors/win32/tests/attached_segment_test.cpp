// The Muscle and Spine windows opened from the Skeletal window on a segment of an attached
// figure (the blade of a prop the held figure holds twice): the window works in the action of
// the figure it was opened from, and each copy's blade, and the held figure's own segment of
// the blade's name, shows and keeps keys of its own. Its Save Action writes the whole action,
// the holding figure's keys in the action's own file and each copy's in its copy's keys file;
// its Save Muscle and Spine > Save write the copy's own file in the action's keys folder, never
// one beside the prop; Revert reads them all back; a scene saved with the window opens it again
// on the blade; and the Skeletal button turns it back into a window on the holding figure.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "editors/spine.h"
#include "editors/spine_edit.h"
#include "editors/win32/spine_window.h"
#include "editors/win32/tests/action_model_fixture.h"
#include "foundation/windows/dlg_message.h"
#include "resources/muscle_ids.h"
#include "resources/skeletal_ids.h"
#include "resources/spine_ids.h"
#include "skeletal/skeletal_channels.h"

namespace {

struct KindCase {
    const char* name;
    int button;          // the Skeletal window's button that opens the kind
    int box;             // the Info panel's box that keys what the kind edits
    int saveMotion;      // Save Muscle, Spine > Save
    int saveFrame;       // Save Frame...
    const char* frame;   // the frame it saves as "raise", beside the segment
    const char* folder;  // the folder of the kind's files beside a segment
    const char* file;    // the segment's file of the kind in it
};

const KindCase kKinds[] = {
    {"Muscle", IDC_SKEL_MODE_MUSCLE, IDC_MUS_POSITION_X, CMD_MUS_SAVE_MUSCLE, CMD_MUS_SAVE_FRAME,
     "Muscle/raise.muf", "muscle", "walk.mus"},
    {"Spine", IDC_SKEL_MODE_SPINE, IDC_SPINE_ROTATE_Z, CMD_SPINE_SAVE, CMD_SPINE_SAVE_FRAME,
     "Spine/raise.spf", "spine", "walk.spi"},
};

void PrintTo(const KindCase& kind, std::ostream* os) {
    *os << kind.name;
}

class AttachedSegmentTest : public ActionModelKindsTest, public ::testing::WithParamInterface<KindCase> {
protected:
    // The held figure, holding the prop figure ..\prop\prop.fig with its blade twice (a second
    // copy hung beside the first), copied into the show folder with its own segment named as the
    // prop's (show/held/blade.seg, the data's base.seg): the file the action's file names for
    // that segment is not the copy's, though its name is the one the copy's would have beside
    // the prop. Opened in a new scene, and "walk" begun from its Character window: the Skeletal
    // window on it.
    SkeletalWindow* OpenHeldAction() {
        const std::string data = std::string(KX_TEST_DATA) + "/../../../skeletal/tests/data/";
        const struct {
            const char *from, *to;
        } files[] = {{"held/held.fig", "held/held.fig"},
                     {"held/base.seg", "held/blade.seg"},
                     {"prop/prop.fig", "prop/prop.fig"},
                     {"prop/blade.seg", "prop/blade.seg"}};
        for (const auto& f : files) {
            const std::string to = dir_.File(std::string("show/") + f.to);
            std::string text = ReadFileBytes(data + f.from);
            if (const std::size_t at = text.find("\nbase.seg\n"); at != std::string::npos)
                text.replace(at + 1, 8, "blade.seg");
            if (std::string(f.to) == "held/held.fig") {
                // The prop's record, its last, gains a sibling: the second copy.
                const std::size_t last = text.rfind("\n0 0\n");
                EXPECT_EQ(last, text.size() - 5);
                text.replace(last + 1, 3, "1 0");
                text += "..\\prop\\prop.fig\n130\n0 -40 20\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";
            }
            EXPECT_TRUE(CreateDirectoryPath(String(to.c_str())) && WriteFileBytes(to, text)) << to;
        }
        EXPECT_EQ(OpenDirectionWindow(""), 0);
        EXPECT_EQ(OpenFigureFile(String(dir_.File("show/held/held.fig").c_str())), 1);
        Window* character = FindWindowOfKind(kKindCharacter);
        if (!character) return nullptr;
        seam_.promptAnswers.push_back("walk");
        SendMessageA(character->Handle(), WM_COMMAND, CMD_NEW_ACTION, 0);
        return static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
    }

    // The Skeletal window in the MDI child, the segment picked, turned into the kind's window
    // by its button; point 2 of the segment clicked in the front view where it is posed, moved
    // `moved` along X (for the Spine window its spline becomes the spine, or its joint is picked
    // where it is one) and what the kind edits keyed at `value` (none for a value below 0).
    ActionModelWindow* OpenOn(const KindCase& kind, Segment* segment, int value, float moved = 0) {
        auto* skeletal = dynamic_cast<SkeletalWindow*>(FindWindowObject(child_));
        if (!skeletal) return nullptr;
        skeletal->SelectSegment(segment);
        Command(skeletal, kind.button);
        Pump();
        auto* w = dynamic_cast<ActionModelWindow*>(FindWindowObject(child_));
        if (!w || w->Document() != segment) return nullptr;
        Front(w);
        seam_.boxAnswers = {1};
        Click(w, FrontPixel(w, 4 + moved, -20));
        seam_.boxAnswers.clear();
        if (value >= 0) Edit(GetPanelWindow(kInfoPanel), kind.box, value);
        return w;
    }

    // What the Info panel's box of the kind shows.
    static std::string Shown(const KindCase& kind) {
        char text[64] = {};
        GetEditBoxText(GetPanelWindow(kInfoPanel), kind.box, text);
        return text;
    }

    // A value typed into a box of the window in the MDI child.
    void Edit(HWND panel, int box, int value) {
        Window* w = FindWindowObject(child_);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(panel, nullptr);
        SetEditBoxText(panel, box, std::to_string(value).c_str());
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(box, kEditValueChanged), 0);
        Pump();
    }

    // The key at frame 10 of what the kind edits on the blade (the translation of point 2
    // along X, the turn of the spine's middle joint about Z); NaN without one.
    static float MotionKeyAtTen(const KindCase& kind, Segment* blade) {
        SegmentMotion* m = SegmentMotionOf(blade, false);
        Keys keys;
        if (kind.button == IDC_SKEL_MODE_MUSCLE) {
            if (const MuscleEntry* e = FindMuscleEntry(m, 2)) keys = KeysOf(e->translate, 0);
        } else {
            const SpinePoint* p = m && m->spinePoints ? m->spinePoints->next : nullptr;
            if (p && p->holder) keys = KeysOf(*p->holder, kSpineRotateX + 2);
        }
        for (const auto& [frame, value] : keys)
            if (frame == 10.0f) return value;
        return NAN;
    }
    static float RollAtTen(const Segment* s) {
        for (const auto& [frame, value] : KeysOf(SkeletalChannelsOf(s), SKEL_ROLL))
            if (frame == 10.0f) return value;
        return NAN;
    }

    void Run(const KindCase& kind) {
        SkeletalWindow* skeletal = OpenHeldAction();
        ASSERT_NE(skeletal, nullptr);
        child_ = skeletal->Handle();
        Figure* held = skeletal->GetFigure();
        ASSERT_TRUE(held && held->rootSegment && held->firstAttached && held->firstAttached->rootSegment);
        ASSERT_TRUE(held->firstAttached->nextAttached && held->firstAttached->nextAttached->rootSegment);
        Segment* own = held->rootSegment;
        Segment* blade = held->firstAttached->rootSegment;
        Segment* second = held->firstAttached->nextAttached->rootSegment;
        ASSERT_EQ(blade->owner, held->firstAttached);  // the prop's own segment
        // The holding figure's segment rolled 40 degrees at frame 10, and keyed at 5 in the
        // kind's window (so the action's file names its file of the kind); back in the Skeletal
        // window, the blade keyed at 30 in the kind's window, and the second copy's blade at 60.
        // The three segments have one name: each keeps its own keys, and the first blade's window
        // shows its own again.
        skeletal->GoToFrame(10);
        skeletal->SelectSegment(own);
        Edit(SkeletalInfoPanel(), IDC_SKEL_ROLL, 40);
        ASSERT_EQ(RollAtTen(own), 40.0f);
        ActionModelWindow* w = OpenOn(kind, own, 5);
        ASSERT_NE(w, nullptr);
        Command(w, IDC_SKEL_MODE_SKELETAL);
        Pump();
        w = OpenOn(kind, blade, 30);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(MotionKeyAtTen(kind, blade), 30.0f);
        Command(w, IDC_SKEL_MODE_SKELETAL);
        Pump();
        w = OpenOn(kind, second, 60);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(MotionKeyAtTen(kind, second), 60.0f);
        EXPECT_EQ(MotionKeyAtTen(kind, blade), 30.0f);
        EXPECT_EQ(MotionKeyAtTen(kind, own), 5.0f);
        Command(w, IDC_SKEL_MODE_SKELETAL);
        Pump();
        w = OpenOn(kind, blade, -1, kind.button == IDC_SKEL_MODE_MUSCLE ? 30 : 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Shown(kind), "30.00");

        const std::string act = dir_.File("show/held/Action/walk.act");
        const std::string copy = dir_.File("show/held/Action/walk.keys/1.act");
        const std::string folder = std::string(kind.folder) + "/";
        const std::string ownMotion = dir_.File("show/held/" + folder + kind.file);
        const std::string motion = dir_.File("show/held/Action/walk.keys/1/" + folder + kind.file);
        const std::string secondMotion = dir_.File("show/held/Action/walk.keys/2/" + folder + kind.file);
        const std::string besideProp = dir_.File("show/prop/" + folder);

        // Save Action from the blade's window: the holding figure's keys stay in the action's
        // own file, its segment's file beside it; the blade's go to its copy's keys file and its
        // own file in the copy's folder, nothing beside the prop. (Save Action and Revert
        // Action are one command in both kinds' menus.)
        static_assert(CMD_MUS_SAVE_ACTION == CMD_SPINE_SAVE_ACTION && CMD_MUS_REVERT == CMD_SPINE_REVERT);
        seam_.boxes.clear();
        Command(w, CMD_MUS_SAVE_ACTION);
        EXPECT_EQ(RollKeyedAtTen(act), 40) << "the holding figure's keys were lost:\n" << ReadFileBytes(act);
        EXPECT_EQ(ReadFileBytes(act).find("prop"), std::string::npos) << ReadFileBytes(act);
        EXPECT_NE(ReadFileBytes(copy).find("blade.seg"), std::string::npos) << copy;
        EXPECT_TRUE(FileExists(String(ownMotion.c_str()))) << ownMotion;
        EXPECT_TRUE(FileExists(String(motion.c_str()))) << motion;
        EXPECT_TRUE(FileExists(String(secondMotion.c_str()))) << secondMotion;
        if (kind.button == IDC_SKEL_MODE_MUSCLE) {
            EXPECT_EQ(SavedKeys(motion, 2, 0), (Keys{{1, 0}, {10, 30}}));
            EXPECT_EQ(SavedKeys(secondMotion, 2, 0), (Keys{{1, 0}, {10, 60}}));
            EXPECT_EQ(SavedKeys(ownMotion, 2, 0), (Keys{{1, 0}, {10, 5}}));
        }
        EXPECT_FALSE(DirectoryExists(String(besideProp.c_str())));

        // Save Muscle / Spine > Save of the blade: the copy's file, never one beside the prop
        // (the action's file names a file of that name for the holding figure's segment); the
        // action's file keeps the holding figure's keys.
        Edit(GetPanelWindow(kInfoPanel), kind.box, 50);
        Command(w, kind.saveMotion);
        EXPECT_EQ(RollKeyedAtTen(act), 40) << ReadFileBytes(act);
        if (kind.button == IDC_SKEL_MODE_MUSCLE) {
            // Read from a copy: the keys written before are loaded under the file's name.
            const std::string again = dir_.File("again.mus");
            ASSERT_TRUE(WriteFileBytes(again, ReadFileBytes(motion)));
            EXPECT_EQ(SavedKeys(again, 2, 0), (Keys{{1, 0}, {10, 50}}));
        }
        EXPECT_FALSE(DirectoryExists(String(besideProp.c_str())));
        EXPECT_TRUE(seam_.boxes.empty()) << seam_.boxes.front().text;

        // An edit not saved, then Revert from the window: both figures read back what was saved.
        Edit(GetPanelWindow(kInfoPanel), kind.box, 70);
        seam_.boxAnswers = {1};
        Command(w, CMD_MUS_REVERT);
        EXPECT_EQ(MotionKeyAtTen(kind, blade), 50.0f);
        EXPECT_EQ(MotionKeyAtTen(kind, second), 60.0f);
        EXPECT_EQ(MotionKeyAtTen(kind, own), 5.0f);
        EXPECT_EQ(RollAtTen(own), 40.0f);

        // A frame goes beside the segment, in the prop's own folder, as it went before: the
        // segment's figure's folder is not asked about.
        seam_.boxes.clear();
        Click(w, FrontPixel(w, 4, -20));  // point 2 picked again (Revert let the selection go)
        seam_.promptAnswers = {"raise"};
        Command(w, kind.saveFrame);
        EXPECT_TRUE(FileExists(String(dir_.File(std::string("show/prop/") + kind.frame).c_str())));
        EXPECT_TRUE(seam_.boxes.empty()) << seam_.boxes.front().text;

        // The scene saved with the window's state opens it again on the blade of the scene's
        // figure, in that figure's action, the blade's keys read back.
        const std::string cho = dir_.File("show/scene.cho");
        ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho.c_str())), 1);
        seam_.boxAnswers = {0};  // the scene opened over the changed one: not saved again
        ASSERT_EQ(OpenDirectionWindow(cho), 0);
        Pump();
        held = SceneFigure(0);
        ASSERT_TRUE(held && held->firstAttached && held->firstAttached->rootSegment);
        ASSERT_TRUE(held->firstAttached->nextAttached && held->firstAttached->nextAttached->rootSegment);
        blade = held->firstAttached->rootSegment;
        w = dynamic_cast<ActionModelWindow*>(
            FindWindowOfKind(kind.button == IDC_SKEL_MODE_MUSCLE ? kKindMuscle : kKindSpine));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Document(), blade);
        EXPECT_EQ(w->GetFigure(), held);
        EXPECT_EQ(MotionKeyAtTen(kind, blade), 50.0f);
        EXPECT_EQ(MotionKeyAtTen(kind, held->firstAttached->nextAttached->rootSegment), 60.0f);
        EXPECT_EQ(MotionKeyAtTen(kind, held->rootSegment), 5.0f);

        // The Skeletal button: a Skeletal window on the holding figure, the blade picked.
        child_ = w->Handle();
        Command(w, IDC_SKEL_MODE_SKELETAL);
        Pump();
        auto* back = dynamic_cast<SkeletalWindow*>(FindWindowObject(child_));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetFigure(), held);
        EXPECT_EQ(back->CurrentSegment(), blade);
    }

    RecordingSeam seam_;
};

TEST_P(AttachedSegmentTest, IsEditedAndSavedInTheHoldingFiguresAction) {
    Run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Windows, AttachedSegmentTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
