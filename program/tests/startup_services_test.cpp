// What start-up installs for the engine: a test per hook, each starting from none. And the
// movie writer's messages in the system's language.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/poll_clock.h"
#include "foundation/util/program_folder.h"
#include "program/app_startup.h"
#include "imaging/abort_poll.h"
#include "imaging/image_cache.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_writer.h"
#include "resources/program_strings.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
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

// A box's text as the user reads it (the program's texts are in the system's code page).
std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &wide[0],
                                      static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
}

// Run twice by CTest, the second time on a Japanese system (KX_EXPECT_JAPANESE=1): the movie
// writer tells the user what became of a movie in the system's language. A run stopped
// beside an older movie keeps its frames beside it; a finished movie that cannot take its
// name while another program holds the older one keeps its frames beside it too (it was
// deleted, and the box said it could not be written), and the box says why and where.
TEST(Language, MovieMessagesComeInTheSystemsLanguage) {
    const bool japanese = (GetSystemDefaultLangID() & 0xFF) == LANG_JAPANESE;
    RecordingSeam seam;
    seam.resourceTextsFirst = true;
    TempDir dir;
    MovieCompressorOptions() = CompressorOptions();
    const std::string movie = dir.File("walk.avi"), kept = dir.File("walk-stopped.avi"),
                      beside = dir.File("walk-new.avi");
    auto frame = [&](int n, int last) {
        std::vector<std::uint8_t> dib = Frame(static_cast<std::uint8_t>(n * 60));
        return AppendAviFrame(n, 1, last, 1, 10, movie, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()));
    };
    ASSERT_EQ(frame(1, 1), 1);  // an older movie of one frame
    ASSERT_TRUE(seam.boxes.empty());
    // Two frames of five, and the run stops.
    ASSERT_EQ(frame(1, 5), 1);
    ASSERT_EQ(frame(2, 5), 1);
    CloseAVI();
    {
        FailingSave player(movie);
        EXPECT_EQ(frame(1, 1), 1);
    }
    EXPECT_EQ(MovieLeft(), beside);
    ASSERT_EQ(seam.boxes.size(), 2u);
    const std::wstring wideMovie = Wide(movie), wideKept = Wide(kept), wideBeside = Wide(beside);
    // The second box: why (in the system's own words after the colon), then where.
    const std::wstring said = Wide(seam.boxes[1].text);
    const std::wstring why = said.substr(0, said.find(L": ") + 2),
                       where = said.substr(said.find(L"\n\n") + 2);
    if (japanese) {
        EXPECT_EQ(Wide(seam.boxes[0].text), L"レンダリングを中止しました。ここまでのフレーム (2) は [ " + wideKept +
                                                L" ] に残してあります。[ " + wideMovie + L" ] は元のままです。");
        EXPECT_EQ(why, L"[ " + wideMovie + L" ] を置き換えられませんでした: ");
        EXPECT_EQ(where, L"ムービーのフレーム (1) は代わりに [ " + wideBeside + L" ] に残してあります。[ " +
                             wideMovie + L" ] は元のままです。");
    } else {
        EXPECT_EQ(Wide(seam.boxes[0].text), L"The render was stopped: the frames rendered so far (2) are kept in [ " +
                                                wideKept + L" ]; [ " + wideMovie + L" ] is as it was.");
        EXPECT_EQ(why, L"[ " + wideMovie + L" ] could not be replaced: ");
        EXPECT_EQ(where, L"The movie's frames (1) are kept in [ " + wideBeside + L" ] instead; [ " +
                             wideMovie + L" ] is as it was.");
    }
    EXPECT_EQ(seam.boxes[0].kind, 0);
    EXPECT_EQ(seam.boxes[1].kind, 7);
}

// The file named at start is taken from the command line as the system holds it, after the
// program's own name, and turned into the code page only as it is: under 932 a file in a
// folder A¥B has no name there (a best fit would be A\B, another folder), so none is opened
// and a message names it, with "?" where the code page has no character.
TEST(Language, JapaneseFileNamedAtStartIsTakenWithoutBestFit) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    RegisterProgramStrings();
    const struct {
        const wchar_t* commandLine;
        const char* in932;  // the file opened (null: not held, said)
        const char* in1252;
        const char* shown;  // in the message
    } cases[] = {
        {L"\"C:\\kx\\KX3DPro.exe\" \"C:\\A\u00A5B\\walk.chr\"", nullptr, "C:\\A\xA5\x42\\walk.chr", "C:\\A?B\\walk.chr"},
        {L"KX3DPro.exe  C:\\\u30BD\\walk.chr", "C:\\\x83\x5C\\walk.chr", nullptr, "C:\\?\\walk.chr"},
        {L"\"C:\\My Programs\\KX3DPro.exe\" C:\\scenes\\walk.chr", "C:\\scenes\\walk.chr", "C:\\scenes\\walk.chr", ""},
        {L"\"C:\\My Programs\\KX3DPro.exe\"", "", "", ""},
    };
    for (const auto& c : cases) {
        const char* expected = codePage == 932 ? c.in932 : c.in1252;
        SCOPED_TRACE(c.shown);
        RecordingSeam seam;
        EXPECT_EQ(FileNamedAtStart(ArgumentsOf(c.commandLine)), expected ? expected : "");
        ASSERT_EQ(seam.boxes.size(), expected ? 0u : 1u);
        if (!expected) {
            EXPECT_NE(seam.boxes[0].text.find(std::string("[ ") + c.shown + " ]"), std::string::npos)
                << seam.boxes[0].text;
            EXPECT_EQ(seam.boxes[0].text.find("A\\B"), std::string::npos) << seam.boxes[0].text;
        }
    }
}

}  // namespace
