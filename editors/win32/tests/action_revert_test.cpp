// An action changed in a Skeletal, Muscle or Spine window and not saved, then its scene
// about to go: Open of the saved scene, New, the last Direction window closed, or the action's
// window closed first and the scene opened again. The scene asks once; No leaves the saved
// files as they were and the action reads back as last saved (never the declined edit), Yes
// writes the edit and it reads back, Cancel changes nothing and keeps every window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "choreography/script_edit.h"
#include "choreography/win32/choreography_commands.h"
#include "editors/spine.h"
#include "editors/spine_edit.h"
#include "editors/win32/spine_window.h"
#include "editors/win32/tests/action_model_fixture.h"
#include "foundation/windows/dlg_message.h"
#include "model/spline/spline_list.h"
#include "resources/muscle_ids.h"
#include "resources/skeletal_ids.h"
#include "resources/spine_ids.h"
#include "skeletal/skeletal_channels.h"

namespace {

enum class Kind { kSkeletal, kMuscle, kSpine };
enum class SceneCommand { kOpen, kNew, kCloseScene, kCloseWindowThenOpen };
constexpr short kNo = 0, kYes = 1, kCancel = -1;

const char* KindName(Kind k) {
    return k == Kind::kSkeletal ? "Skeletal" : k == Kind::kMuscle ? "Muscle" : "Spine";
}
const char* CommandName(SceneCommand c) {
    switch (c) {
        case SceneCommand::kOpen: return "Open of the saved scene";
        case SceneCommand::kNew: return "New Choreography";
        case SceneCommand::kCloseScene: return "the last Direction window closed";
        default: return "the action's window closed, then the scene opened";
    }
}
const char* AnswerName(short a) { return a == kNo ? "No" : a == kYes ? "Yes" : "Cancel"; }

std::string WindowsPath(std::string path) {
    for (char& ch : path)
        if (ch == '/') ch = '\\';
    return path;
}

// The key at frame 10 of what each kind edits on the forearm: its roll, the translation of
// point 2 along X, the turn of the spine's middle joint about Z; NaN without one.
float KeyAtTen(Kind kind, const Segment* forearm) {
    if (!forearm) return NAN;
    Keys keys;
    if (kind == Kind::kSkeletal) {
        keys = KeysOf(SkeletalChannelsOf(forearm), SKEL_ROLL);
    } else if (kind == Kind::kMuscle) {
        const MuscleEntry* e = FindMuscleEntry(SegmentMotionOf(const_cast<Segment*>(forearm), false), 2);
        if (e) keys = KeysOf(e->translate, 0);
    } else {
        const SegmentMotion* m = SegmentMotionOf(const_cast<Segment*>(forearm), false);
        const SpinePoint* p = m && m->spinePoints ? m->spinePoints->next : nullptr;
        if (p && p->holder) keys = KeysOf(*p->holder, kSpineRotateX + 2);
    }
    for (const auto& [frame, value] : keys)
        if (frame == 10.0f) return value;
    return NAN;
}

class ActionRevertTest : public ActionModelKindsTest {
protected:

    // The window of the kind on the forearm at frame 10 with the edit made (value `value`).
    void Begin(Kind kind, float value) {
        SkeletalWindow* skeletal = OpenArmAction(
            dir_, seam, std::string(KX_TEST_DATA) + "/../../../skeletal/tests/data/arm/", nullptr, true);
        ASSERT_NE(skeletal, nullptr);
        forearm_ = skeletal->GetFigure()->rootSegment->firstChild;
        skeletal->SelectSegment(forearm_);
        child_ = skeletal->Handle();
        skeletal->GoToFrame(10);
        if (kind == Kind::kMuscle) {
            Command(skeletal, IDC_SKEL_MODE_MUSCLE);
            Pump();
            auto* w = dynamic_cast<MuscleWindow*>(FindWindowObject(child_));
            ASSERT_NE(w, nullptr);
            Front(w);
            const ControlPoint* cp = FindCpByNumber(forearm_->workingSplines, 2);
            ASSERT_NE(cp, nullptr);
            Click(w, FrontPixel(w, cp->vectors[0], cp->vectors[1]));
        } else if (kind == Kind::kSpine) {
            Command(skeletal, IDC_SKEL_MODE_SPINE);
            Pump();
            auto* w = dynamic_cast<SpineWindow*>(FindWindowObject(child_));
            ASSERT_NE(w, nullptr);
            Front(w);
            seam.boxAnswers = {1};  // the clicked point's spline becomes the spine
            Click(w, FrontPixel(w, 4, -20));
            ASSERT_NE(w->CurrentSpinePoint(), nullptr);
        }
        Edit(kind, value);
    }
    void Edit(Kind kind, float value) {
        Window* w = FindWindowObject(child_);
        ASSERT_NE(w, nullptr);
        const std::string text = std::to_string(int(value));
        const int box = kind == Kind::kSkeletal ? IDC_SKEL_ROLL : kind == Kind::kMuscle ? IDC_MUS_POSITION_X : IDC_SPINE_ROTATE_Z;
        HWND panel = kind == Kind::kSkeletal ? SkeletalInfoPanel() : GetPanelWindow(kInfoPanel);
        ASSERT_NE(panel, nullptr);
        SetEditBoxText(panel, box, text.c_str());
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(box, kEditValueChanged), 0);
        Pump();
        ASSERT_EQ(KeyAtTen(kind, forearm_), value);
    }

    // The forearm of the scene's figure as its first action gives it.
    static Segment* SceneForearm() {
        Figure* figure = SceneFigure(0);
        if (!figure || !figure->rootSegment) return nullptr;
        BindFigureToAction(figure, SceneActionByIndex(figure, 0));
        return figure->rootSegment->firstChild;
    }

    // Every file of the show folder with its bytes.
    std::map<std::string, std::string> ShowFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.File("show")))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFileBytes(entry.path().string());
        return files;
    }
    static int Windows(std::uint16_t kind) {
        int n = 0;
        for (WindowNode* node = *WindowListHead(); node; node = node->next)
            if (node->window && node->window->Kind() == kind) ++n;
        return n;
    }

    void Run(Kind kind, SceneCommand command, short answer) {
        const std::uint16_t windowKind = kind == Kind::kSkeletal ? kKindSkeletal
                                         : kind == Kind::kMuscle ? kKindMuscle
                                                                 : kKindSpine;
        Begin(kind, 30);
        if (HasFatalFailure()) return;
        // Saved with the scene: the action keeps the first edit.
        const std::string scene = WindowsPath(dir_.File("show/scene.cho"));
        GetChoreography().filePath = String(scene.c_str());
        ASSERT_EQ(SaveChoreographyCommand(), 1);
        // The second edit is not saved.
        Edit(kind, 50);
        if (HasFatalFailure()) return;
        const std::map<std::string, std::string> saved = ShowFiles();
        seam.boxes.clear();
        seam.boxAnswers = {answer};
        if (command == SceneCommand::kCloseWindowThenOpen) {
            // Closing the action's window asks nothing: its changes stay the scene's.
            FindWindowObject(child_)->OnClose();
            Pump();
            EXPECT_EQ(Windows(windowKind), 0);
            EXPECT_TRUE(seam.boxes.empty());
        }
        switch (command) {
            case SceneCommand::kOpen:
            case SceneCommand::kCloseWindowThenOpen:
                OpenDirectionWindow(scene);
                break;
            case SceneCommand::kNew: {
                const std::string named = WindowsPath(dir_.File("show/next.cho"));
                RunWithDialogs([] { NewChoreographyCommand(); },
                               [named](HWND dialog, const std::string&) {
                                   SetDlgItemTextA(dialog, 1152, named.c_str());
                                   ClickDialogButton(dialog, IDOK);
                               });
                break;
            }
            case SceneCommand::kCloseScene:
                FindWindowOfKind(kKindDirection)->OnClose();
                break;
        }
        Pump();
        // One question, about the scene.
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, "Choreography: [scene] Has Changed.\n\nDo You Want To Save Changes?");

        if (answer == kCancel) {
            EXPECT_EQ(ShowFiles(), saved) << "Cancel wrote something";
            EXPECT_EQ(Windows(kKindDirection), 1);
            if (command != SceneCommand::kCloseWindowThenOpen) {
                EXPECT_EQ(Windows(windowKind), 1);
            }
            EXPECT_EQ(std::string(GetChoreography().filePath.Text()), scene);
            EXPECT_EQ(KeyAtTen(kind, forearm_), 50.0f) << "Cancel lost the edit";
            return;
        }
        if (answer == kNo) {
            EXPECT_EQ(ShowFiles(), saved) << "No wrote something";
        } else {
            EXPECT_NE(ShowFiles(), saved) << "Yes saved nothing";
        }
        // The scene (opened again where it went) reads the action back.
        if (command == SceneCommand::kNew) {
            EXPECT_EQ(SceneFigure(0), nullptr) << "the new scene is empty";
            OpenDirectionWindow(scene);
            Pump();
            EXPECT_EQ(seam.boxes.size(), 1u) << "the new scene had nothing to ask about";
        }
        if (command == SceneCommand::kCloseScene) {
            EXPECT_EQ(Windows(kKindDirection), 0);
            // Declined edits close the windows that showed them; saved ones stay shown.
            EXPECT_EQ(Windows(windowKind), answer == kNo ? 0 : 1);
        }
        EXPECT_EQ(KeyAtTen(kind, SceneForearm()), answer == kNo ? 30.0f : 50.0f);
        // Nothing is left to ask about.
        EXPECT_FALSE(SceneActionsChanged(&GetChoreography()));
    }

    void Fresh() {
        // Whatever a row left unsaved goes before the next row's scene.
        GetChoreography().changed = false;
        KeepDeclinedChanges();
        DiscardChangedActions();
        TearDown();
        SetCurrentDirectoryA(dir_.File("").c_str());
        std::error_code ignored;
        std::filesystem::remove_all(dir_.File("show"), ignored);
        SetUp();
        seam.boxes.clear();
        seam.boxAnswers.clear();
        seam.promptAnswers.clear();
    }

    RecordingSeam seam;
};

TEST_F(ActionRevertTest, NoDiscardsTheUnsavedActionYesSavesItCancelKeepsEverything) {
    for (Kind kind : {Kind::kSkeletal, Kind::kMuscle, Kind::kSpine}) {
        for (SceneCommand command : {SceneCommand::kOpen, SceneCommand::kNew, SceneCommand::kCloseScene,
                                     SceneCommand::kCloseWindowThenOpen})
            for (short answer : {kNo, kYes, kCancel}) {
                SCOPED_TRACE(std::string(KindName(kind)) + " window, " + CommandName(command) + ", answered " +
                             AnswerName(answer));
                Fresh();
                Run(kind, command, answer);
            }
    }
    Fresh();
}

}  // namespace
