#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/win32/movie_player.h"

#include <digitalv.h>
#include "testing/recording_seam.h"

namespace {

struct Sent {
    UINT message;
    DWORD_PTR flags;
    std::string text;  // alias of an open
    RECT rect;
    HWND window;
    DWORD_PTR callback;
};
std::vector<Sent> sent;
UINT failOn = 0;

MCIERROR Record(MCIDEVICEID, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    Sent s = {message, flags, "", {}, nullptr, 0};
    if (message == MCI_OPEN) {
        auto* open = reinterpret_cast<MCI_DGV_OPEN_PARMSA*>(parameters);
        s.text = open->lpstrAlias;
        open->wDeviceID = 7;
    } else if (message == MCI_PUT) {
        s.rect = reinterpret_cast<MCI_DGV_PUT_PARMS*>(parameters)->rc;
    } else if (message == MCI_WINDOW) {
        s.window = reinterpret_cast<MCI_DGV_WINDOW_PARMSA*>(parameters)->hWnd;
    } else if (message == MCI_PLAY) {
        s.callback = reinterpret_cast<MCI_PLAY_PARMS*>(parameters)->dwCallback;
    }
    sent.push_back(s);
    return message == failOn ? MCIERR_DEVICE_NOT_READY : 0;
}

std::vector<UINT> Messages() {
    std::vector<UINT> m;
    for (const Sent& s : sent) m.push_back(s.message);
    return m;
}

struct MoviePlayerTest : ::testing::Test {
    RecordingSeam seam;
    HWND parent = nullptr, child = nullptr;
    void SetUp() override {
        sent.clear();
        failOn = 0;
        SetMciSendCommand(Record);
        parent = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
        child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 150, 100, parent, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        StopMovie();
        SetMciSendCommand(nullptr);
        DestroyWindow(parent);
    }
};

}  // namespace

TEST_F(MoviePlayerTest, PlaysInsideTheRectangleInsetByOnePixel) {
    ASSERT_EQ(PlayMovieInWindow("m.avi", 10, 10, 110, 90, child), 0u);
    EXPECT_EQ(Messages(), (std::vector<UINT>{MCI_OPEN, MCI_PUT, MCI_WINDOW, MCI_PLAY}));
    EXPECT_EQ(sent[0].text, "m.avi" + std::to_string(static_cast<int>(reinterpret_cast<INT_PTR>(child))));
    EXPECT_EQ(sent[1].rect.left, 11);
    EXPECT_EQ(sent[1].rect.top, 11);
    EXPECT_EQ(sent[1].rect.right, 98);
    EXPECT_EQ(sent[1].rect.bottom, 78);
    EXPECT_EQ(sent[2].window, child);
    EXPECT_EQ(sent[3].flags, static_cast<DWORD_PTR>(MCI_FROM | MCI_NOTIFY));
    EXPECT_EQ(sent[3].callback, reinterpret_cast<DWORD_PTR>(parent));
    EXPECT_TRUE(IsMoviePlaying());
    sent.clear();
    StopMovie();
    EXPECT_EQ(Messages(), (std::vector<UINT>{MCI_STOP, MCI_CLOSE}));
    EXPECT_FALSE(IsMoviePlaying());
    sent.clear();
    StopMovie();  // nothing plays: no command
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(MoviePlayerTest, FailuresShowTheirLocationAndReleaseTheDevice) {
    struct Case {
        UINT failing;
        const char* location;
        std::vector<UINT> messages;
    } cases[] = {
        {MCI_OPEN, "Location 3\n", {MCI_OPEN}},
        {MCI_PUT, "Location 4\n", {MCI_OPEN, MCI_PUT, MCI_CLOSE}},
        {MCI_WINDOW, "Location 5\n", {MCI_OPEN, MCI_PUT, MCI_WINDOW, MCI_CLOSE}},
        {MCI_PLAY, "Location 7\n", {MCI_OPEN, MCI_PUT, MCI_WINDOW, MCI_PLAY, MCI_CLOSE}},
    };
    for (const Case& c : cases) {
        sent.clear();
        seam.boxes.clear();
        failOn = c.failing;
        EXPECT_NE(PlayMovieInWindow("m.avi", 0, 0, 50, 50, child), 0u);
        EXPECT_EQ(Messages(), c.messages) << c.location;
        ASSERT_EQ(seam.boxes.size(), 1u) << c.location;
        EXPECT_EQ(seam.boxes[0].caption, "VFW Error");
        EXPECT_NE(seam.boxes[0].text.find(c.location), std::string::npos) << seam.boxes[0].text;
        EXPECT_FALSE(IsMoviePlaying());
        sent.clear();
        StopMovie();  // the device was already released: nothing left to close
        EXPECT_TRUE(sent.empty()) << c.location;
    }
    // A failed PUT from OpenMovie itself leaves the device open for the caller to close.
    failOn = MCI_PUT;
    sent.clear();
    EXPECT_NE(OpenMovie("m.avi", child, 0, 0, 10, 10, 0), 0u);
    failOn = 0;
    sent.clear();
    StopMovie();
    EXPECT_EQ(Messages(), std::vector<UINT>{MCI_CLOSE});
}
