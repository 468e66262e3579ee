// What start-up installs for the engine: a test per hook, each starting from none.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/poll_clock.h"
#include "program/app_startup.h"
#include "imaging/abort_poll.h"
#include "imaging/image_cache.h"
#include "imaging/win32/avi_movie.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/test_dib.h"

namespace {

// A 4 x 2 frame, bottom-up rows of blue, green, red, packed behind its header.
std::vector<std::uint8_t> Frame(std::uint8_t red) {
    const int width = 4, height = 2;
    std::vector<std::uint8_t> dib = TestDib(width, height);
    for (int i = 0; i < width * height; ++i) dib[sizeof(BITMAPINFOHEADER) + i * 3 + 2] = red;
    return dib;
}

TEST(StartupServices, AnAviIsAPictureAndEscapeStopsLongWork) {
    RecordingSeam seam;
    TempDir dir;
    const std::string movie = dir.File("clip.avi");
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<std::uint8_t> dib = Frame(static_cast<std::uint8_t>(frame * 60));
        ASSERT_EQ(AppendAviFrame(frame, 1, 3, 1, 10, movie,
                                 reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())),
                  1);
    }
    // Without the program's services an AVI cannot be read as a picture (109) and the
    // queue is never asked about Escape.
    SetMovieFrameLoader(nullptr);
    SetAbortPoller(nullptr);
    PurgeImageCache();
    EXPECT_EQ(nullptr, GetImage(movie, 2, 0));
    EXPECT_EQ(109, GetImageLoadStatus());

    InstallPlatformServices();
    PurgeImageCache();
    Image* picture = GetImage(movie, 2, 0);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(3, picture->frameCount);
    EXPECT_EQ(120u, GetImagePixel(*picture, 1, 1) & 0xFFu);  // red of frame 2

    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    SetAbortWatch(0);
    EXPECT_EQ(0, PollAbort());
    Sleep(static_cast<DWORD>(PollClock::kPollInterval.count()) + 5);  // the queue is asked again
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(1, PollAbort());
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    PurgeImageCache();
}

}  // namespace
