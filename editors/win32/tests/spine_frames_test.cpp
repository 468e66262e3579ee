// The Spine window's frame commands under Wine: the "Open Spine Frame" dialog lists the
// segment's spine frames (not the copy buffer "paste"), keys the chosen one at the frame,
// says so when it cannot; Save Frame asks for the name and refuses one leaving the folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/spine_edit.h"
#include "editors/spine_frame.h"
#include "editors/tests/motion_fixtures.h"
#include "editors/win32/spine_frames.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/file_io.h"
#include "resources/material_ids.h"
#include "resources/spine_ids.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

// Gives each test the fixture's arm with a spine, a bend on its first joint and three frame files,
// so a test can tell from the first joint's X-Rotate keys which file was keyed, and where.
class SpineFramesTest : public MotionTest {
protected:
    void SetUp() override {
        // Order matters: the spine must exist before a joint can be keyed, and the key at frame 4
        // must be set before the frames are written. "Wave" then holds the 40 of frame 4 and "bow"
        // the 0 of frame 1.
        ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(1), 1), 1);
        ASSERT_EQ(SetSpineKey(kSpineRotateX, arm.motion.spinePoints, 4, 40, &arm.motion, action.get()), 1);
        ASSERT_EQ(WriteSpineFrame("Wave.spf", &arm.motion, 4), 1);
        ASSERT_EQ(WriteSpineFrame("bow.SPF", &arm.motion, 1), 1);
        ASSERT_EQ(WriteSpineFrame("paste", &arm.motion, 4), 1);
    }
    void TearDown() override {
        DestroyAllRegistered();
        Pump();
    }
    // Reads the first joint only, and needs the spine made in SetUp: neither pointer is checked
    // for null.
    Keys RotateKeys() { return KeysOf(*arm.motion.spinePoints->holder, kSpineRotateX); }
};

TEST_F(SpineFramesTest, OpenFrameListsChoosesAndKeys) {
    struct Case {
        // Both cases run on the same motion, so the cancel goes first; the OK case leaves its key
        // at 12 behind. Row 1 is "Wave", whose 40 turns up at frame 12, where "bow" would have
        // given 0.
        const char* what;
        int button;     // IDOK or IDCANCEL
        int select;     // list item chosen before the button
        bool keyed;
        Keys after;     // X-Rotate keys afterwards
    } cases[] = {
        {"cancel keys nothing", IDCANCEL, 1, false, {{1, 0}, {4, 40}}},
        {"the second frame at 12", IDOK, 1, true, {{1, 0}, {4, 40}, {12, 40}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> listed;
        bool keyed = false;
        // The first callback runs the command, which waits in its dialog; the second is handed
        // that dialog and must press a button to let the command return.
        const std::vector<std::string> captions = RunWithDialogs(
            [&] { keyed = OpenSpineFrameCommand(&arm.motion, 12, action.get()); },
            [&](HWND dialog, const std::string&) {
                const int n = int(SendDlgItemMessageA(dialog, IDC_ADD_LIST, LB_GETCOUNT, 0, 0));
                for (int i = 0; i < n; ++i) {
                    // LB_GETTEXT takes no buffer size, so the listed names must stay under 64
                    // characters.
                    char text[64] = {};
                    SendDlgItemMessageA(dialog, IDC_ADD_LIST, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
                    listed.push_back(text);
                }
                char label[64] = {};
                GetDlgItemTextA(dialog, IDC_ADD_LABEL, label, sizeof label);
                // The label goes in after the names, so one comparison covers the rows, their
                // order and the label.
                listed.push_back(label);
                // Selected in the cancel case too, which shows that Cancel drops a choice already
                // made.
                SendDlgItemMessageA(dialog, IDC_ADD_LIST, LB_SETCURSEL, WPARAM(c.select), 0);
                ClickDialogButton(dialog, c.button);
            });
        EXPECT_EQ(captions, std::vector<std::string>{"Open Spine Frame"}) << c.what;
        // The order ignores case: by character codes "Wave" would come before "bow".
        EXPECT_EQ(listed, (std::vector<std::string>{"bow", "Wave", "&Available Spine Frames:"})) << c.what;
        EXPECT_EQ(keyed, c.keyed) << c.what;
        EXPECT_EQ(RotateKeys(), c.after) << c.what;
        EXPECT_TRUE(seam.BoxIds().empty()) << c.what;
    }
}

// A frame whose last line was cut (a copy broken off) keys nothing and is said once, naming it.
TEST_F(SpineFramesTest, AFrameCutInsideItsLastLineIsRefusedNamingItOnce) {
    const std::string whole = ReadFileBytes(dir.File("Spine/Wave.spf"));
    // Cut inside the last line of keys (its values parted by blanks).
    const std::size_t blank = whole.rfind(' ');
    // Both checks guard the subtraction below: an unsigned wrap would make substr return the whole
    // text, leaving the file uncut.
    ASSERT_TRUE(blank != std::string::npos && blank > 3);
    const std::string path = dir.File("Spine/cut.spf");
    // With the last blank at offset 100, bytes 0 to 96 are kept: the last value goes, and the
    // three characters before the blank with it.
    ASSERT_TRUE(WriteFileBytes(path, whole.substr(0, blank - 3)));
    RunWithDialogs([&] { EXPECT_FALSE(OpenSpineFrameCommand(&arm.motion, 9, action.get())); },
                   [&](HWND dialog, const std::string&) {
                       // The rows are now bow, cut, Wave.
                       SendDlgItemMessageA(dialog, IDC_ADD_LIST, LB_SETCURSEL, 1, 0);  // "cut"
                       ClickDialogButton(dialog, IDOK);
                   });
    // Asserted, not expected, because the lines below index the first box.
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("cut.spf"), std::string::npos) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("cut short"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(RotateKeys(), (Keys{{1, 0}, {4, 40}}));
}

TEST_F(SpineFramesTest, BrokenFramesAndRefusedNamesSaySo) {
    // The second line has words where the reader needs a number. The name sorts ahead of "bow",
    // hence row 0 below.
    ASSERT_TRUE(WriteFileBytes(dir.File("Spine/bad.spf"), "SPIF 1 0 1 0 0 0\nnot a size\n"));
    RunWithDialogs([&] { EXPECT_FALSE(OpenSpineFrameCommand(&arm.motion, 9, action.get())); },
                   [&](HWND dialog, const std::string&) {
                       SendDlgItemMessageA(dialog, IDC_ADD_LIST, LB_SETCURSEL, 0, 0);  // "bad"
                       ClickDialogButton(dialog, IDOK);
                   });
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{IDS_SPINE_OPEN_FRAME_FAILED});
    EXPECT_EQ(RotateKeys(), (Keys{{1, 0}, {4, 40}}));

    // The seam gathers boxes across commands, so the last refusal must go before the whole list is
    // compared again.
    seam.boxes.clear();
    seam.promptAnswers = {"..\\..\\escape"};
    // The result is the same for a refusal and a save; the box and the file tell them apart.
    EXPECT_TRUE(SaveSpineFrameCommand(&arm.motion, 4));  // refused, not failed
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{IDS_FRAME_NAME_REFUSED});
    EXPECT_FALSE(FileExists(String(dir.File("escape.spf").c_str())));

    seam.boxes.clear();
    // Typed without an extension; the command adds ".spf" and the Spine folder.
    seam.promptAnswers = {"raised"};
    EXPECT_TRUE(SaveSpineFrameCommand(&arm.motion, 4));
    EXPECT_TRUE(FileExists(String(dir.File("Spine/raised.spf").c_str())));
    EXPECT_TRUE(seam.BoxIds().empty());
}

}  // namespace
