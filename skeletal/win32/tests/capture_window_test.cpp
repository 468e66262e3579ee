// The capture commands as the Skeletal window runs them, under Wine: the device chosen in
// the settings file, the capture file asked for with the program's open dialog, the frames
// shown in the window as they are keyed, a key in the window ending the capture, the
// UltraTrak server found where the settings file says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "skeletal/capture.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "skeletal/win32/capture_command.h"
#include "skeletal/win32/tests/loopback_server.h"
#include "skeletal/win32/ultratrak_link.h"
#include "testing/recording_seam.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

std::string Fixture(const std::string& name) {
    return ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name);
}

// The boxes shown, one a line.
std::string Boxes(const RecordingSeam& seam) {
    std::string text;
    for (const auto& b : seam.boxes) text += std::to_string(b.textId) + " " + b.text + "\n";
    return text;
}

std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

void ExpectOrient(const Segment* s, int channel, const Keys& expected, const char* what) {
    const Keys keys = KeysOf(s, channel);
    ASSERT_EQ(keys.size(), expected.size()) << what;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_FLOAT_EQ(keys[i].first, expected[i].first) << what << " key " << i;
        EXPECT_NEAR(keys[i].second, expected[i].second, 1e-2) << what << " key " << i;
    }
}

// A Polhemus file of n samples, each turning sensor 1-1 along +x.
std::string PolhemusSamples(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text +=
            "Sample 1 Length 60 Header 20 Record 40\n0111 1 0 0 0\nSample 1 Length 20 Header 20 Record 40\n";
    return text;
}

// The Skeletal window as far as a capture needs one: a window, its frame and what it is told.
class CaptureWindowTest : public ::testing::Test {
protected:
    CaptureWindowTest() : hero(dir) {
        CreateDirectoryPath(String(dir.File("Hero/Hero.ca2").c_str()));
        hero.arm->name = dir.File("Hero/Left Arm.seg");  // as the map fixture names it
        window = MakePanel(object, kKindCharacter);
        target.window = window;
        target.figure = hero.figure;
        target.action = &hero.action;
        target.currentFrame = [this] { return frame; };
        target.setCurrentFrame = [this](float f) {
            frame = f;
            shown.push_back(f);
            if (onFrame) onFrame(f);
        };
        target.redraw = [this] { ++redraws; };
        Pump();
    }
    ~CaptureWindowTest() override {
        DestroyAllRegistered();
        Pump();
        FreeActionLinkList();
    }
    // The settings file's SKELETAL section, read as the window reads it.
    void Settings(const std::string& lines) {
        WriteFileBytes(settings.Path(), "[SKELETAL]\r\n" + lines);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, SettingsFileName().c_str());
        target.settings = LoadCaptureSettings(30);
    }
    std::string CaptureFile(const std::string& name, const std::string& text) {
        WriteFileBytes(dir.File(name), text);
        return Backslashed(dir.File(name));
    }
    // Capture Sequence with the open dialog answered with `file` ("" cancels it).
    int Sequence(const std::string& caption, const std::string& file) {
        int result = -1;
        DriveDialogs({{caption,
                       [&](HWND d) {
                           if (file.empty()) {
                               PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                               return;
                           }
                           SetEditBoxText(d, 1152, file);
                           PostMessageA(d, WM_COMMAND, IDOK, 0);
                       }}},
                     [&] { result = CaptureSequenceFromWindow(target); });
        return result;
    }

    SettingsFileScope settings;
    TempDir dir;
    RecordingSeam seam;
    HeroFigure hero;
    // The Skeletal window; the window list owns it and deletes it with its window.
    RecordingWindow* object = new RecordingWindow;
    HWND window = nullptr;
    CaptureWindowTarget target;
    float frame = 1;
    std::vector<float> shown;
    std::function<void(float)> onFrame;
    int redraws = 0;
};

TEST_F(CaptureWindowTest, APolhemusFileChosenInTheOpenDialogKeysThePose) {
    Settings("CaptureDriver=PolhemusFile\r\nCaptureReduce=0\r\n");
    WriteFileBytes(dir.File("Hero/Hero.ca2"), Fixture("hero.ca2"));
    const std::string file = CaptureFile("two_samples.dat", Fixture("two_samples.dat"));
    EXPECT_EQ(Sequence("Open Polhemus Capture File", file), 1);
    EXPECT_TRUE(seam.boxes.empty()) << Boxes(seam);
    ExpectOrient(hero.thigh, SKEL_X_ORIENT, {{1, 0}, {2, 100}}, "thigh x");
    ExpectOrient(hero.thigh, SKEL_Y_ORIENT, {{1, 100}, {2, 0}}, "thigh y");
    ExpectOrient(hero.arm, SKEL_X_ORIENT, {{1, 100}, {2, 0}}, "arm x");
    ExpectOrient(hero.arm, SKEL_Y_ORIENT, {{1, 0}, {2, -100}}, "arm y");
    // The window showed each frame as it was keyed and stands after the last one.
    EXPECT_EQ(shown, std::vector<float>({2, 3}));
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(seam.progress, std::vector<std::string>({"Capturing Motion ...", ""}));
    // The open dialog offers the same file next time.
    std::string remembered;
    GetProfileString("FILES", "LastDATName", "", &remembered);
    EXPECT_EQ(remembered, file);

    // Cancelled, a Polhemus capture keys nothing and says nothing.
    EXPECT_EQ(Sequence("Open Polhemus Capture File", ""), 1);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), 2u);
}

TEST_F(CaptureWindowTest, AnActiFileAtTheWindowsFrame) {
    Settings("CaptureDriver=ActiFile\r\nCaptureRate=0\r\nCaptureReduce=0\r\n");
    WriteFileBytes(dir.File("Hero/Hero.ca3"), Fixture("hero.ca3"));
    const std::string file = CaptureFile("two_frames.akt", Fixture("two_frames.akt"));
    frame = 10;
    EXPECT_EQ(Sequence("Open Acti Capture File", file), 1);
    EXPECT_TRUE(seam.boxes.empty());
    // 15 samples a second at 30 frames a second, each keyed (a step of 0) from frame 10 on;
    // frame 1 keeps the rest pose.
    EXPECT_EQ(shown, std::vector<float>({12, 14}));
    ExpectOrient(hero.thigh, SKEL_X_ORIENT, {{1, 0}, {10, 100}, {12, 0}}, "thigh x");
    ExpectOrient(hero.thigh, SKEL_Y_ORIENT, {{1, -100}, {10, 0}, {12, -100}}, "thigh y");
    ExpectOrient(hero.hip, SKEL_X_TRANSLATE, {{1, 0}, {10, 5}, {12, 0}}, "hip x");
}

TEST_F(CaptureWindowTest, FailuresSayWhy) {
    // No map beside the figure: its name (the window adds "Motion Capture Failed").
    Settings("CaptureDriver=PolhemusFile\r\n");
    EXPECT_EQ(CaptureSequenceFromWindow(target), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("Can't Open Capture Map: "), std::string::npos) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("Hero.ca2"), std::string::npos) << seam.boxes[0].text;

    // A device the program does not know.
    seam.boxes.clear();
    Settings("CaptureDriver=Tracker9\r\n");
    EXPECT_EQ(CaptureSequenceFromWindow(target), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, "Unknown Capture Device: Tracker9");

    // Single frames: only a device that captures them, and FastTrak has no device here.
    seam.boxes.clear();
    Settings("CaptureDriver=PolhemusFile\r\n");
    EXPECT_EQ(CaptureFrameFromWindow(target), 1);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({583}));
    seam.boxes.clear();
    Settings("CaptureDriver=FastTrak\r\n");
    EXPECT_EQ(CaptureFrameFromWindow(target), 0);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_FALSE(IsCapturing());
    EXPECT_FALSE(EndCaptureByKey()) << "no capture runs: the key is the window's";
    EXPECT_TRUE(KeysOf(hero.thigh, SKEL_X_ORIENT).empty());
}

TEST_F(CaptureWindowTest, AKeyInTheWindowOrEscapeEndsTheCapture) {
    Settings("CaptureDriver=PolhemusFile\r\nCaptureReduce=0\r\n");
    WriteFileBytes(dir.File("Hero/Hero.ca2"), "quaternion 1-1 n n thigh.seg\n");
    const std::string file = CaptureFile("long.dat", PolhemusSamples(90));
    struct Case {
        const char* what;
        bool toWindow;
        WPARAM key;
    } cases[] = {{"a letter in the window", true, 'A'}, {"Escape in the frame", false, VK_ESCAPE}};
    for (const Case& c : cases) {
        FreeActionLinkList();
        ClearFigureActionState(hero.figure);
        frame = 1;
        // The key comes while the second frame is shown: the capture ends once it is keyed.
        onFrame = [&](float f) {
            if (f == 2) PostMessageA(c.toWindow ? window : GetFrameWindow(), WM_KEYDOWN, c.key, 0);
        };
        EXPECT_EQ(Sequence("Open Polhemus Capture File", file), 1) << c.what;
        EXPECT_EQ(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), 2u) << c.what;
        EXPECT_TRUE(object->keys.empty()) << c.what << ": the key ended the capture, nothing else";
        EXPECT_FALSE(IsCapturing());
    }
    // A key elsewhere goes where it was sent and the capture runs to the end.
    FreeActionLinkList();
    ClearFigureActionState(hero.figure);
    frame = 1;
    auto* other = new RecordingWindow;  // owned by the window list, as the first
    HWND otherWindow = MakePanel(other, kKindCharacter);
    onFrame = [&](float f) {
        if (f == 2) PostMessageA(otherWindow, WM_KEYDOWN, 'A', 0);
    };
    EXPECT_EQ(Sequence("Open Polhemus Capture File", file), 1);
    EXPECT_EQ(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), 90u) << "90 samples at 30 a second, a key a frame";
    EXPECT_EQ(other->keys, std::vector<int>({'A'}));
}

TEST_F(CaptureWindowTest, TheUltraTrakServerWhereTheSettingsFileSaysItIs) {
    Winsock winsock;
    const int port = FreePort();
    const std::string turn = "0111 1 0 0 0";
    std::vector<std::string> datagrams(10, UltraTrakDatagram({turn}));
    LoopbackServer server(port, datagrams);
    Settings(
        "CaptureDriver=UltraTrak\r\nCaptureRate=0\r\nCaptureReduce=0\r\nUltraTrakAddress=127.0.0.1\r\n"
        "UltraTrakPort=" +
        std::to_string(port) + "\r\nUltraTrakServerPort=" + std::to_string(server.Port()) + "\r\n");
    WriteFileBytes(dir.File("Hero/Hero.ca2"), "quaternion 1-1 n n thigh.seg\n");
    // The fourth frame shown: a key in the window ends the capture.
    int frames = 0;
    target.redraw = [&] {
        if (++frames == 4) PostMessageA(window, WM_KEYDOWN, VK_SPACE, 0);
    };
    EXPECT_EQ(CaptureSequenceFromWindow(target), 1);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(server.Received(), std::vector<std::string>({"[RUN]\n", "[STOP]\n"}));
    // A step of 0 keys every datagram at the same frame.
    ExpectOrient(hero.thigh, SKEL_X_ORIENT, {{1, 100}}, "thigh");
    EXPECT_GE(frames, 4);
}

}  // namespace
