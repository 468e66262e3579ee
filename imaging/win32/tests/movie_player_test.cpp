// The program's own movie players under Wine, driven by their commands: the movie window of the
// Play Animation commands (its buttons, slider and keys, the Windows menu's item, a movie written
// over while it shows it) and the preview square. Every picture either shows is compared with
// ffmpeg's decode of the same frame.
#include "imaging/win32/movie_player.h"

#include <gtest/gtest.h>
#include <vfw.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/windows/memory_bitmap.h"
#include "imaging/avi_file.h"
#include "imaging/image_cache.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_files.h"
#include "imaging/win32/movie_playback.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/movie_window.h"
#include "imaging/win32/movie_writer.h"
#include "resources/resource_ids.h"
#include "testing/ffmpeg_movies.h"
#include "testing/gui/damaged_movies.h"
#include "testing/gui/movie_window.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/refused_sizes.h"
#include "testing/temp_dir.h"
#include "testing/test_dib.h"

namespace {

constexpr int kMsgMovieDamaged = 13575, kMsgMovieKind = 13576, kMsgUnrecognizable = 269;

// A movie the program writes, `frames` frames of width x height at `rate` a second, `perFile`
// frames in each of its files (0: one file; the limit of a movie file lowered to that), each
// frame's pixels its own: red across, green down, blue the frame's number times `shade`. The
// frames as rows of red, green, blue from the top.
std::vector<std::string> WriteMovie(const std::string& movie, int width, int height, int frames, int rate,
                                    int perFile = 0, int shade = 20) {
    MovieFileCount count;
    count.frames = static_cast<std::uint32_t>(perFile);
    count.chunkBytes = static_cast<std::uint64_t>(perFile) *
                       MovieChunkBytes(static_cast<std::uint64_t>(TestDibStride(width)) * height);
    SetMovieFileLimitForTests(perFile > 0 ? MovieFileBytes(count) + kMovieFileMargin : 0);
    std::vector<std::string> shown;
    for (int frame = 1; frame <= frames; ++frame) {
        std::vector<uint8_t> dib = TestDib(width, height);
        std::string rgb;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = TestDibPixel(dib, x, y);
                p[2] = static_cast<uint8_t>(x * 255 / width);
                p[1] = static_cast<uint8_t>(y * 255 / height);
                p[0] = static_cast<uint8_t>(frame * shade);
                rgb += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            }
        EXPECT_EQ(AppendAviFrame(frame, 1, frames, 1, rate, movie,
                                 reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())),
                  1);
        shown.push_back(rgb);
    }
    SetMovieFileLimitForTests(0);
    return shown;
}

// The most a channel of two pictures differs.
int MostUnlike(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return most;
}

// The preview square's pixels at (x, y), width x height, as it draws them on a context of its
// window's size: rows of red, green, blue from the top.
std::string SquarePixels(HWND window, int x, int y, int width, int height) {
    RECT client{};
    GetClientRect(window, &client);
    MemoryBitmap bitmap(client.right, client.bottom);
    for (int i = 0; i < client.right * client.bottom; ++i) bitmap.Bits()[i] = 0x00FF00FFu;
    DrawMovieInWindowOn(bitmap.Dc());
    GdiFlush();
    std::string rgb;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) {
            const std::uint32_t p = bitmap.Bits()[row * client.right + column];
            rgb += {static_cast<char>(p >> 16 & 0xFF), static_cast<char>(p >> 8 & 0xFF),
                    static_cast<char>(p & 0xFF)};
        }
    return rgb;
}

struct MoviePlayerTest : ::testing::Test {
    RecordingSeam seam;
    HWND parent = nullptr, child = nullptr;
    void SetUp() override {
        InstallAviReader();
        MovieCompressorOptions() = CompressorOptions();
        parent = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
        child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 150, 100, parent, nullptr,
                                nullptr, nullptr);
    }
    void TearDown() override {
        StopMovie();
        CloseMovieWindows();
        SetPlaybackClockForTests(false);
        if (parent) DestroyWindow(parent);
        FreeAllImages();
    }
    // Play Animation... of the movie: the one movie window open (null, and a failure, where it
    // did not play in exactly one).
    HWND Play(const std::string& movie) {
        EXPECT_TRUE(PlayMovieOrSayWhyNot(movie, parent)) << movie;
        FinishMovieReadsForTests();
        return OnlyPlayer();
    }
    // The one movie window open (null, and a failure, where there is not exactly one).
    HWND OnlyPlayer() {
        const std::vector<HWND> players = MovieWindows();
        EXPECT_EQ(players.size(), 1u);
        return players.size() == 1 ? players[0] : nullptr;
    }
};

}  // namespace

// Render > Play Animation... of every kind of movie the picture reader reads: the program's own
// rendered movie (24 bits), ffmpeg's plain rows with MP3 and with AAC sound, ffmpeg's default raw
// pixel format, 8 bits from a GIF, and compressed frames of Microsoft Video 1. One window, its
// caption naming the movie and that it plays, the line about the sound where the movie has sound;
// at its first, middle and last frames (the Stop button, then the keys Home and Right), its
// picture is that frame as ffmpeg decodes it, pixel for pixel (a compressor's frames within what
// the two decoders' rounding leaves); so is the preview square's first frame. Nothing is said.
TEST_F(MoviePlayerTest, EveryKindItReadsIsShownAsFfmpegDecodesItAtEachFrame) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string picture = "-f lavfi -i testsrc=size=64x48:rate=25";
    const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=44100";
    const std::string gif = dir.File("colours.gif");
    ASSERT_TRUE(
        ffmpeg_movies::Make("-f lavfi -i testsrc=size=48x32:rate=10:duration=1 -vf "
                            "'split[a][b];[a]palettegen[p];[b][p]paletteuse'",
                            gif));
    const struct {
        const char* what;
        std::string arguments;  // ffmpeg's; none: the program's own movie
        bool sound;
        int tolerance;
    } kinds[] = {
        {"the program's own 24-bit movie", "", false, 0},
        {"plain rows, MP3 sound", picture + " " + sound + " -t 0.6 -c:v rawvideo -pix_fmt bgr24", true, 0},
        {"plain rows, AAC sound", picture + " " + sound + " -t 0.6 -c:v rawvideo -pix_fmt bgr24 -c:a aac",
         true, 0},
        {"ffmpeg's default raw pixel format", picture + " " + sound + " -t 0.6 -c:v rawvideo", true, 0},
        {"8 bits from a GIF",
         "-i " + ffmpeg_movies::Quoted(ffmpeg_movies::HostPath(gif)) + " -c:v rawvideo -pix_fmt pal8", false,
         0},
        {"Microsoft Video 1", picture + " -t 0.6 -g 5 -c:v msvideo1", false, 4},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string movie = dir.File("kind.avi");
        DeleteFileA(movie.c_str());
        if (k.arguments.empty())
            WriteMovie(movie, 40, 30, 9, 10);
        else
            ASSERT_TRUE(ffmpeg_movies::Make(k.arguments, movie));
        ffmpeg_movies::Decode decode;
        ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode));
        seam.boxes.clear();
        const HWND player = Play(movie);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(WindowText(player), "kind.avi (playing)");
        EXPECT_EQ(IsWindowVisible(GetDlgItem(player, kMovieSoundNote)) != 0, k.sound);
        for (int p : {0, decode.positions / 2, decode.positions - 1}) {
            GoToMovieFrame(player, p);
            EXPECT_EQ(MovieWindowCounter(player),
                      std::to_string(p + 1) + " / " + std::to_string(decode.positions));
            const std::string shown = MovieWindowFrame(player, decode.width, decode.height);
            if (k.tolerance == 0)
                EXPECT_EQ(FirstUnlike(shown, decode.At(p), decode.width), "") << "position " << p;
            else
                EXPECT_LE(MostUnlike(shown, decode.At(p)), k.tolerance) << "position " << p;
        }
        EXPECT_EQ(WindowText(player), "kind.avi (stopped)");
        DestroyWindow(player);
        // The preview square of exactly the movie's size inside its one-pixel frame.
        ASSERT_TRUE(PlayMovieInWindow(movie, 0, 0, decode.width + 2, decode.height + 2, child));
        FinishMovieReadsForTests();
        EXPECT_TRUE(IsMoviePlaying());
        EXPECT_LE(MostUnlike(SquarePixels(child, 1, 1, decode.width, decode.height), decode.At(0)),
                  k.tolerance);
        StopMovie();
        EXPECT_FALSE(IsMoviePlaying());
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    }
}

// Movies whose frames the picture reader cannot show (MJPEG and MPEG-4, which Wine has no
// decompressor for; YUV rows) are told with the backdrops' own message, naming the movie and its
// kind, each time they are asked for, once their read ended; no window stands on the screen (none
// while the movie is read, none after), nothing plays in the square, and the program goes on: the
// next movie plays.
TEST_F(MoviePlayerTest, KindsItCannotShowAreToldAsABackdropWouldBeAndNoWindowOpens) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string picture =
        "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440 -t 0.4 ";
    const struct {
        const char* what;
        std::string arguments;
        const char* kind;
    } kinds[] = {
        {"MJPEG", picture + "-c:v mjpeg", "MJPG"},
        {"MPEG-4, ffmpeg's default", picture, "FMP4"},
        {"YUV rows", picture + "-c:v rawvideo -pix_fmt yuv420p", "I420"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string movie = dir.File("unseen.avi");
        DeleteFileA(movie.c_str());
        ASSERT_TRUE(ffmpeg_movies::Make(k.arguments, movie));
        // As a backdrop.
        seam.boxes.clear();
        FreeAllImages();
        EXPECT_EQ(GetImage(movie, 1, 0), nullptr);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieKind});
        const std::string backdrops = seam.boxes[0].text;
        EXPECT_NE(backdrops.find(movie), std::string::npos) << backdrops;
        EXPECT_NE(backdrops.find(k.kind), std::string::npos) << backdrops;
        // Played, twice, and in the square: the same words each time.
        for (int time = 0; time < 2; ++time) {
            seam.boxes.clear();
            PlayMovieOrSayWhyNot(movie, parent);
            for (HWND opening : MovieWindows()) EXPECT_FALSE(IsWindowVisible(opening)) << "no window until it was read";
            FinishMovieReadsForTests();
            ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieKind});
            EXPECT_EQ(seam.boxes[0].text, backdrops);
            EXPECT_TRUE(MovieWindows().empty());
        }
        seam.boxes.clear();
        EXPECT_TRUE(PlayMovieInWindow(movie, 0, 0, 60, 40, child));
        FinishMovieReadsForTests();
        EXPECT_FALSE(IsMoviePlaying());
        EXPECT_EQ(MovieStoppedInSquare(), movie);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieKind});
        EXPECT_EQ(seam.boxes[0].text, backdrops);
    }
    // The program goes on.
    seam.boxes.clear();
    const std::string next = dir.File("next.avi");
    const std::vector<std::string> frames = WriteMovie(next, 16, 12, 3, 10);
    const HWND player = Play(next);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 16, 12), frames[0], 16), "");
    EXPECT_TRUE(seam.boxes.empty());
}

// The window plays at the movie's own rate (the playback clock stood still and moved by the
// test, the window's timer message sent as the system sends it): a movie of twelve frames at 5 a
// second shows frame 4 after 0.999 s, 5 after 1 s, and after its last the first again; the Stop
// button holds it where it is however long after, the Play button goes on from there, the slider
// takes it to a frame it plays on from, and Space stops it. Each frame shown is the movie's.
TEST_F(MoviePlayerTest, ItPlaysAtTheMoviesRateAndLoopsAndItsButtonsSliderAndKeysHold) {
    TempDir dir;
    const std::string movie = dir.File("rate.avi");
    const std::vector<std::string> frames = WriteMovie(movie, 24, 16, 12, 5);
    std::uint64_t now = 1000000;
    SetPlaybackClockForTests(true, now);
    const HWND player = Play(movie);
    ASSERT_NE(player, nullptr);
    const auto at = [&](std::uint64_t milliseconds) {
        SetPlaybackClockForTests(true, now + milliseconds);
        TickMovieWindow(player);
        const std::string counter = MovieWindowCounter(player);
        const int shown = std::atoi(counter.c_str()) - 1;
        if (shown < 0 || shown >= 12) return -1;
        EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 24, 16), frames[static_cast<std::size_t>(shown)], 24),
                  "")
            << "frame " << shown;
        return shown;
    };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(999), 4);
    EXPECT_EQ(at(1000), 5);
    EXPECT_EQ(at(2399), 11);
    EXPECT_EQ(at(2400), 0) << "from its last frame to its first";
    EXPECT_EQ(at(2600), 1);
    ClickMovieButton(player, kMovieStopButton);
    EXPECT_EQ(WindowText(player), "rate.avi (stopped)");
    EXPECT_EQ(at(9000), 1) << "held where it stopped";
    now += 9000;
    ClickMovieButton(player, kMoviePlayButton);
    EXPECT_EQ(WindowText(player), "rate.avi (playing)");
    EXPECT_EQ(at(400), 3) << "on from where it stopped";
    // The slider taken to frame 7 (as its thumb lets go there): it plays on from 7.
    now += 400;
    SendMessageA(player, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7),
                 reinterpret_cast<LPARAM>(GetDlgItem(player, kMovieSlider)));
    EXPECT_EQ(at(0), 7);
    EXPECT_EQ(at(200), 8);
    SCROLLINFO slider{};
    slider.cbSize = sizeof slider;
    slider.fMask = SIF_POS | SIF_RANGE;
    ASSERT_TRUE(GetScrollInfo(GetDlgItem(player, kMovieSlider), SB_CTL, &slider));
    EXPECT_EQ(slider.nPos, 8);
    EXPECT_EQ(slider.nMax, 11);
    SendMessageA(player, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(WindowText(player), "rate.avi (stopped)");
    EXPECT_EQ(at(5000), 8);
    SendMessageA(player, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(at(5000), 11);
    EXPECT_TRUE(seam.boxes.empty());
}

// A movie the program rendered in several files (one file holds only so much) is one movie in
// one window: its frames counted over all its files, each frame shown as written, the caption
// naming the file the frame shown stands in. A next file asked for on its own plays alone. A
// file of it cut short by another program is no longer the movie's: it is said once (damaged,
// naming it), and the others play; one cut while the window shows the movie is said (naming it)
// as the window comes to it, and left out. Japanese names in code page 932, accented ones in 1252.
TEST_F(MoviePlayerTest, AJapaneseOrAccentedMovieInSeveralFilesIsOneMovieInOneWindow) {
    const Japanese932Scope japanese;
    // (The playing windows' timers move nothing on while the test pumps their messages.)
    SetPlaybackClockForTests(true, 2000000);
    TempDir dir;
    const std::string stem = dir.File(japanese.Active() ? KX_SO KX_YAMA "walk" : "w\xE9lk");
    const std::string movie = stem + ".avi", second = stem + "-2.avi", third = stem + "-3.avi";
    const std::vector<std::string> frames = WriteMovie(movie, 8, 4, 8, 30, 3);
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{13441});  // the box naming the three files
    seam.boxes.clear();
    ASSERT_EQ(MovieFilesOf(movie), (std::vector<std::string>{movie, second, third}));
    const auto nameOf = [](const std::string& path) { return std::string(LastSeparator(path.c_str()) + 1); };
    const auto cut = [](const std::string& file) {
        const HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        SetFilePointer(h, -40, nullptr, FILE_END);
        SetEndOfFile(h);
        CloseHandle(h);
    };

    HWND player = Play(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MovieWindowCounter(player), "1 / 8");
    for (int p = 0; p < 8; ++p) {
        GoToMovieFrame(player, p);
        const std::string file = p < 3 ? movie : p < 6 ? second : third;
        EXPECT_EQ(WindowText(player), nameOf(file) + " (stopped)") << p;
        EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 8, 4), frames[static_cast<std::size_t>(p)], 8), "")
            << p;
    }
    DestroyWindow(player);
    // A next file on its own.
    player = Play(second);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MovieWindowCounter(player), "1 / 3");
    EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 8, 4), frames[3], 8), "");
    DestroyWindow(player);
    EXPECT_TRUE(seam.boxes.empty());

    // The second file cut short by another program: no longer the movie's file (MovieFilesOf), said
    // once as damaged, naming it; the others play.
    cut(second);
    player = Play(movie);
    ASSERT_NE(player, nullptr);
    PumpMovieMessages();
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieDamaged});
    EXPECT_NE(seam.boxes[0].text.find(second), std::string::npos) << seam.boxes[0].text;
    seam.boxes.clear();
    PumpMovieMessages();
    EXPECT_TRUE(seam.boxes.empty()) << "said once";
    EXPECT_EQ(MovieWindowCounter(player), "1 / 5");
    GoToMovieFrame(player, 3);
    EXPECT_EQ(WindowText(player), nameOf(third) + " (stopped)");
    EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 8, 4), frames[6], 8), "");
    // The third cut while the window shows the movie: when the window comes to it, it is said
    // once the window's message is over, and left out.
    GoToMovieFrame(player, 0);
    cut(third);
    SendMessageA(player, WM_KEYDOWN, VK_END, 0);
    EXPECT_TRUE(seam.boxes.empty()) << "said once the window's message is over";
    PumpMovieMessages();
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieDamaged});
    EXPECT_NE(seam.boxes[0].text.find(third), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(MovieWindowCounter(player), "1 / 3");
    EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 8, 4), frames[0], 8), "");
}

namespace {

// A path of the code page for the wide calls, in the form that takes any length.
std::wstring Wide(const std::string& path) {
    const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 1), L'\0');
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], units);
    wide.resize(wide.size() - 1);
    return L"\\\\?\\" + wide;
}

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The frames a movie's AVIFile stream holds, opened by `name` (0 where it does not open).
long StreamFrames(const std::string& name) {
    AVIFileInit();
    PAVIFILE file = nullptr;
    long frames = 0;
    if (AVIFileOpenA(&file, name.c_str(), OF_READ, nullptr) == AVIERR_OK) {
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
            frames = AVIStreamLength(stream);
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    AVIFileExit();
    return frames;
}

}  // namespace

// Movies deep in Japanese or accented folders, whose paths pass what the system's media files
// open (127 bytes) and the system's path limit: the window and the square read them by their
// whole names and show their frames. Two movies whose short names are one (Wine makes a short
// name of a hash of the long one: walking-movie-2.avi and walking-movie-2210.avi) each show their
// own frames. The name the writer hands the media files (MediaOpenName) reaches the very file
// or is none. A movie not there, or a file that is no movie, is "Unrecognizable File Format!".
TEST_F(MoviePlayerTest, MoviesDeepInJapaneseOrAccentedFoldersShowTheirOwnFrames) {
    const Japanese932Scope japanese;
    const std::string piece = japanese.Active() ? KX_SO KX_YAMA KX_UDE KX_HYO KX_PO : Repeat("\xE9", 5);
    TempDir dir;
    const std::string made = dir.File("five.avi"), other = dir.File("other.avi");
    const std::vector<std::string> five = WriteMovie(made, 8, 4, 5, 12);
    const std::vector<std::string> others = WriteMovie(other, 8, 4, 5, 12, 0, 45);
    const auto makeFolders = [&](const std::vector<std::string>& names) {
        std::string path = dir.Path();
        for (const std::string& name : names) {
            path += name + "\\";
            if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) return std::string();
        }
        return path;
    };
    const auto shows = [&](const std::string& movie, const std::string& first) {
        seam.boxes.clear();
        const HWND player = Play(movie);
        if (player) {
            EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 8, 4), first, 8), "") << movie;
            DestroyWindow(player);
        }
        EXPECT_TRUE(PlayMovieInWindow(movie, 0, 0, 10, 6, child)) << movie;
        FinishMovieReadsForTests();
        EXPECT_EQ(FirstUnlike(SquarePixels(child, 1, 1, 8, 4), first, 8), "") << movie;
        StopMovie();
        EXPECT_TRUE(seam.boxes.empty()) << movie << ": " << (seam.boxes.empty() ? "" : seam.boxes[0].text);
    };
    // Three folders of 150 Japanese characters or 240 accented letters.
    std::vector<std::string> deepNames(3, Repeat(piece, japanese.Active() ? 10 : 16));
    const std::string deepFolder = makeFolders(deepNames);
    ASSERT_FALSE(deepFolder.empty());
    const std::string deep = deepFolder + "m.avi";
    ASSERT_TRUE(CopyFileW(Wide(made).c_str(), Wide(deep).c_str(), TRUE));
    shows(deep, five[0]);
    // Two movies whose short names may be one.
    const std::string folder = makeFolders({Repeat(piece, 8), Repeat(piece, 8)});
    ASSERT_FALSE(folder.empty());
    const std::string first = folder + "walking-movie-2.avi", second = folder + "walking-movie-2210.avi";
    ASSERT_GT(first.size(), 127u);
    ASSERT_TRUE(CopyFileW(Wide(made).c_str(), Wide(first).c_str(), TRUE));
    ASSERT_TRUE(CopyFileW(Wide(other).c_str(), Wide(second).c_str(), TRUE));
    shows(first, five[0]);
    shows(second, others[0]);
    // What the writer hands the media files: a name that reaches that very file, or none.
    for (const auto& [movie, frames] : {std::pair<std::string, long>{first, 5}, {second, 5}, {deep, 5}}) {
        const std::string media = MediaOpenName(movie);
        if (media.empty()) continue;
        EXPECT_LE(media.size(), 127u) << movie;
        EXPECT_EQ(StreamFrames(media), frames) << movie;
    }
    // Not there, or no movie.
    ASSERT_TRUE(WriteFileBytes(dir.File("notes.avi"), "no movie"));
    for (const std::string& movie : {dir.File("missing.avi"), dir.File("notes.avi")}) {
        seam.boxes.clear();
        PlayMovieOrSayWhyNot(movie, parent);
        FinishMovieReadsForTests();
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgUnrecognizable}) << movie;
        EXPECT_TRUE(MovieWindows().empty());
    }
}

namespace {

// A frame window of the program's kind: a menu whose Windows menu holds Cascade, and a floating
// panel it owns, shown, as the Tools panel stands beside the frame.
struct Frame {
    HWND frame = nullptr, panel = nullptr;
    Frame() {
        HMENU menu = CreateMenu(), file = CreatePopupMenu(), windows = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 1990, "E&xit");
        AppendMenuA(windows, MF_STRING, CMD_CASCADE, "&Cascade");
        AppendMenuA(windows, MF_STRING, CMD_TILE, "&Tile");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(windows), "&Windows");
        frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                                nullptr, menu, nullptr, nullptr);
        panel = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "Tools", WS_POPUP | WS_CAPTION | WS_VISIBLE, 700,
                                0, 80, 200, frame, nullptr, nullptr, nullptr);
    }
    ~Frame() {
        if (frame) DestroyWindow(frame);
    }
    // The Windows menu's items: text, or "-" for a separator.
    std::vector<std::string> WindowsItems() const {
        HMENU windows = GetSubMenu(GetMenu(frame), 1);
        std::vector<std::string> items;
        for (int i = 0; i < GetMenuItemCount(windows); ++i) {
            char text[256] = "";
            if (GetMenuState(windows, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) {
                items.push_back("-");
                continue;
            }
            GetMenuStringA(windows, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
        }
        return items;
    }
    UINT ItemCommand(int position) const { return GetMenuItemID(GetSubMenu(GetMenu(frame), 1), position); }
};

}  // namespace

// Every movie window is named in the frame's Windows menu, oldest first, after a separator (an
// "&" of a name shown as it is), in the menu the frame puts up next too; its item brings it
// forward. A movie asked for again plays in the window that shows it. Closed while it has the
// keys, a movie window gives them back to the frame, never to the floating panel beside it; the
// frame closed takes every movie window with it.
TEST_F(MoviePlayerTest, EveryMovieWindowIsInTheWindowsMenuAndGivesTheKeysBackToTheFrame) {
    TempDir dir;
    const std::string first = dir.File("first.avi"), second = dir.File("b&w.avi");
    WriteMovie(first, 8, 4, 3, 10);
    WriteMovie(second, 8, 4, 3, 10);
    Frame f;
    ASSERT_TRUE(PlayMovieOrSayWhyNot(first, f.frame));
    ASSERT_TRUE(PlayMovieOrSayWhyNot(second, f.frame));
    FinishMovieReadsForTests();
    const std::vector<HWND> players = MovieWindows();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(GetWindow(players[0], GW_OWNER), f.frame);
    EXPECT_EQ(f.WindowsItems(), (std::vector<std::string>{"&Cascade", "&Tile", "-", "Movie [ first.avi ]",
                                                          "Movie [ b&&w.avi ]"}));
    EXPECT_EQ(GetActiveWindow(), players[1]);
    EXPECT_TRUE(ShowMovieWindowOfCommand(static_cast<int>(f.ItemCommand(3))));
    EXPECT_EQ(GetActiveWindow(), players[0]);
    EXPECT_FALSE(ShowMovieWindowOfCommand(CMD_CASCADE));
    // Asked for again: the same window plays it from its start.
    SendMessageA(players[1], WM_KEYDOWN, VK_END, 0);
    FinishMovieReadsForTests();
    EXPECT_EQ(MovieWindowCounter(players[1]), "3 / 3");
    ASSERT_TRUE(PlayMovieOrSayWhyNot(second, f.frame));
    FinishMovieReadsForTests();
    EXPECT_EQ(MovieWindows(), players);
    EXPECT_EQ(MovieWindowCounter(players[1]), "1 / 3");
    EXPECT_EQ(WindowText(players[1]), "b&w.avi (playing)");
    EXPECT_EQ(GetActiveWindow(), players[1]);
    // A new menu put up (another document window came in front): named there too, once.
    HMENU old = GetMenu(f.frame);
    HMENU menu = CreateMenu(), windows = CreatePopupMenu(), file = CreatePopupMenu();
    AppendMenuA(windows, MF_STRING, CMD_CASCADE, "&Cascade");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(windows), "&Windows");
    SetMenu(f.frame, menu);
    DestroyMenu(old);
    ListMovieWindowsInMenu(menu);
    ListMovieWindowsInMenu(menu);
    EXPECT_EQ(f.WindowsItems(),
              (std::vector<std::string>{"&Cascade", "-", "Movie [ first.avi ]", "Movie [ b&&w.avi ]"}));
    // Closed (its close box, Alt+F4) while it has the keys: the frame has them, not the panel.
    SendMessageA(players[1], WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(players[1]));
    EXPECT_EQ(GetActiveWindow(), f.frame);
    EXPECT_EQ(f.WindowsItems(), (std::vector<std::string>{"&Cascade", "-", "Movie [ first.avi ]"}));
    SendMessageA(players[0], WM_CLOSE, 0, 0);
    EXPECT_EQ(f.WindowsItems(), (std::vector<std::string>{"&Cascade"}));
    // A menu with no Windows menu (the frame's own while no document window is open): the movie
    // windows get one of their own before its last (Help), its item brings one forward, and it
    // goes with the last of them.
    old = GetMenu(f.frame);
    HMENU bare = CreateMenu(), bareFile = CreatePopupMenu(), help = CreatePopupMenu();
    AppendMenuA(bareFile, MF_STRING, 1990, "E&xit");
    AppendMenuA(help, MF_STRING, 1991, "&About");
    AppendMenuA(bare, MF_POPUP, reinterpret_cast<UINT_PTR>(bareFile), "&File");
    AppendMenuA(bare, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    SetMenu(f.frame, bare);
    DestroyMenu(old);
    const auto bar = [&] {
        std::vector<std::string> items;
        for (int i = 0; i < GetMenuItemCount(bare); ++i) {
            char text[256] = "";
            GetMenuStringA(bare, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
        }
        return items;
    };
    ASSERT_TRUE(PlayMovieOrSayWhyNot(first, f.frame));
    EXPECT_EQ(bar(), (std::vector<std::string>{"&File", "&Help"})) << "not listed until it stands";
    FinishMovieReadsForTests();
    ListMovieWindowsInMenu(bare);
    ASSERT_EQ(bar(), (std::vector<std::string>{"&File", "&Windows", "&Help"}));
    HMENU own = GetSubMenu(bare, 1);
    ASSERT_EQ(GetMenuItemCount(own), 1);
    char item[256] = "";
    GetMenuStringA(own, 0, item, sizeof item, MF_BYPOSITION);
    EXPECT_STREQ(item, "Movie [ first.avi ]");
    SetActiveWindow(f.frame);
    EXPECT_TRUE(ShowMovieWindowOfCommand(static_cast<int>(GetMenuItemID(own, 0))));
    ASSERT_EQ(MovieWindows().size(), 1u);
    EXPECT_EQ(GetActiveWindow(), MovieWindows()[0]);
    SendMessageA(MovieWindows()[0], WM_CLOSE, 0, 0);
    EXPECT_EQ(bar(), (std::vector<std::string>{"&File", "&Help"}));
    // The frame closed while a movie plays (or is still read) takes its window with it.
    ASSERT_TRUE(PlayMovieOrSayWhyNot(first, f.frame));
    DestroyWindow(f.frame);
    f.frame = nullptr;
    EXPECT_TRUE(MovieWindows().empty());
    PumpMovieMessages();
    EXPECT_TRUE(seam.boxes.empty());
}

// A movie written over (rendered again to its name) while a movie window shows it: while it is
// written the window reads nothing (it stops, its picture stays), the writer replaces the movie
// whole (no "-new" file beside it); once written the window shows the new movie, its size and
// frames, and plays on. One whose file is then gone says why and closes.
TEST_F(MoviePlayerTest, AMovieWrittenOverWhileItsWindowShowsItIsShownAsWritten) {
    TempDir dir;
    const std::string movie = dir.File("hop.avi");
    const std::vector<std::string> before = WriteMovie(movie, 16, 8, 6, 10);
    std::uint64_t now = 5000000;
    SetPlaybackClockForTests(true, now);
    const HWND player = Play(movie);
    ASSERT_NE(player, nullptr);
    SetPlaybackClockForTests(true, now += 200);
    TickMovieWindow(player);
    ASSERT_EQ(MovieWindowCounter(player), "3 / 6");
    std::vector<std::string> after;
    {
        const MovieWindowsLetGo letGo;
        EXPECT_EQ(WindowText(player), "hop.avi (stopped)");
        // Its Play, Stop and slider, which do nothing while it is written, are grayed.
        for (int control : {kMoviePlayButton, kMovieStopButton, kMovieSlider})
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(player, control))) << control;
        after = WriteMovie(movie, 24, 12, 4, 10, 0, 60);
        SetPlaybackClockForTests(true, now += 300);
        TickMovieWindow(player);
        PumpMovieMessages();
        EXPECT_EQ(MovieWindowCounter(player), "3 / 6") << "nothing read while it is written";
        EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 16, 8), before[2], 16), "");
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(dir.File("*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    EXPECT_EQ(files, std::vector<std::string>{"hop.avi"});
    PumpMovieMessages();
    EXPECT_EQ(MovieWindowCounter(player), "3 / 4");
    EXPECT_EQ(WindowText(player), "hop.avi (playing)");
    for (int control : {kMoviePlayButton, kMovieStopButton, kMovieSlider})
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(player, control))) << control;
    EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 24, 12), after[2], 24), "");
    SetPlaybackClockForTests(true, now += 100);
    TickMovieWindow(player);
    EXPECT_EQ(MovieWindowCounter(player), "4 / 4");
    // Written over with nothing left at its name.
    {
        const MovieWindowsLetGo letGo;
        ASSERT_TRUE(DeleteFileA(movie.c_str()));
    }
    PumpMovieMessages();
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgUnrecognizable});
    EXPECT_TRUE(MovieWindows().empty());
}

// The preview square: the movie fitted inside the square's one-pixel frame (a movie of the
// inside's shape fills it, the frame's line left alone), looping from its last frame to its
// first at its rate, drawn again over the square's own painting; stopped, nothing plays, and a
// stop with nothing playing is nothing. A damaged movie, a file that is no movie: refused, once
// its read ended, with a box that says so, and nothing plays.
TEST_F(MoviePlayerTest, ThePreviewSquareShowsTheMovieInsideItsFrameAndLoops) {
    TempDir dir;
    const std::string movie = dir.File("square.avi");
    const std::vector<std::string> frames = WriteMovie(movie, 40, 30, 4, 10);
    std::uint64_t now = 7000000;
    SetPlaybackClockForTests(true, now);
    ASSERT_TRUE(PlayMovieInWindow(movie, 10, 10, 52, 42, child));
    FinishMovieReadsForTests();
    EXPECT_TRUE(IsMoviePlaying());
    EXPECT_EQ(FirstUnlike(SquarePixels(child, 11, 11, 40, 30), frames[0], 40), "");
    const std::string magenta = {'\xFF', '\0', '\xFF'};
    EXPECT_EQ(SquarePixels(child, 10, 10, 1, 1), magenta) << "the frame's line is left alone";
    EXPECT_EQ(SquarePixels(child, 51, 41, 1, 1), magenta);
    for (const auto& [milliseconds, frame] : {std::pair<int, int>{300, 3}, {400, 0}, {500, 1}}) {
        SetPlaybackClockForTests(true, now + static_cast<std::uint64_t>(milliseconds));
        StepMovieInWindowForTests();
        EXPECT_EQ(
            FirstUnlike(SquarePixels(child, 11, 11, 40, 30), frames[static_cast<std::size_t>(frame)], 40), "")
            << milliseconds << " ms";
    }
    StopMovie();
    EXPECT_FALSE(IsMoviePlaying());
    StopMovie();
    EXPECT_FALSE(IsMoviePlaying());
    // A square of another shape: the movie fills its width, across its middle.
    ASSERT_TRUE(PlayMovieInWindow(movie, 0, 0, 82, 92, child));
    FinishMovieReadsForTests();
    const std::string shown = SquarePixels(child, 1, 1, 80, 90);
    EXPECT_EQ(shown.substr(0, 3), std::string({static_cast<char>(GetRValue(GetSysColor(COLOR_BTNFACE))),
                                               static_cast<char>(GetGValue(GetSysColor(COLOR_BTNFACE))),
                                               static_cast<char>(GetBValue(GetSysColor(COLOR_BTNFACE)))}));
    const std::size_t middle = (45u * 80u + 40u) * 3u;
    EXPECT_EQ(shown.substr(middle, 3), frames[0].substr((15u * 40u + 20u) * 3u, 3));
    StopMovie();
    EXPECT_TRUE(seam.boxes.empty());
    // Refused.
    const std::string whole = ReadFileBytes(movie);
    ASSERT_TRUE(WriteFileBytes(dir.File("cut.avi"), whole.substr(0, whole.size() - 40)));
    ASSERT_TRUE(WriteFileBytes(dir.File("notes.avi"), "no movie"));
    for (const auto& [name, box] :
         {std::pair<std::string, int>{"cut.avi", kMsgMovieDamaged}, {"notes.avi", 269}}) {
        seam.boxes.clear();
        EXPECT_TRUE(PlayMovieInWindow(dir.File(name), 0, 0, 60, 40, child)) << name;
        FinishMovieReadsForTests();
        EXPECT_FALSE(IsMoviePlaying());
        EXPECT_EQ(MovieStoppedInSquare(), dir.File(name));
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{box}) << name;
    }
}

// A compressed movie whose decoder's worker fails (tests/fake_movie_decoder.cpp stands in for it),
// played in the movie window and in the preview square: a worker that crashes on the first frame
// refuses the movie with the decoder's own message naming it (never "Unrecognizable File
// Format!"), once, with no window; a worker program that is not there is said as such; one that
// crashes on a later frame, while the window plays, is said once as the window comes to it, and
// the window closes. A worker that hangs keeps nothing waiting: the window (not yet on the screen)
// and the square answer at once, the frame's thread goes on, and either closed meanwhile gives the
// read up at once, with nothing said and no worker left running; left to its time to answer, the
// hang is said once as that time ends. The program goes on: the real worker then plays the movie.
TEST_F(MoviePlayerTest, ACompressedMovieWhoseWorkerFailsIsToldOnceAndNothingWaitsOnIt) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int kMsgDecoderFailed = 13583, kMsgNoDecoder = 13584;
    TempDir dir;
    const std::string movie = dir.File("msvc.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movie));
    const std::string decoderFailed = ResStringFormat(kMsgDecoderFailed, movie.c_str(), "MSVC, 16 bits").Text();
    // Each case a new version of the movie's file: a movie its decompressor failed on is refused at
    // once afterwards, without a worker.
    const std::string bytes = ReadFileBytes(movie);
    int version = 0;
    const auto anew = [&] { ASSERT_TRUE(WriteFileBytes(movie, bytes + std::string(4 * ++version, '\0'))); };
    {
        SCOPED_TRACE("a worker that crashes on the first frame");
        const MovieDecoderSeams seams(3000, KX_FAKE_MOVIE_DECODER, "crash");
        anew();
        seam.boxes.clear();
        EXPECT_TRUE(PlayMovieOrSayWhyNot(movie, parent));
        FinishMovieReadsForTests();
        EXPECT_TRUE(MovieWindows().empty());
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgDecoderFailed});
        EXPECT_EQ(seam.boxes[0].text, decoderFailed);
        anew();
        seam.boxes.clear();
        EXPECT_TRUE(PlayMovieInWindow(movie, 0, 0, 60, 40, child));
        FinishMovieReadsForTests();
        EXPECT_FALSE(IsMoviePlaying());
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgDecoderFailed});
        EXPECT_EQ(MovieDecodersRunning(), 0);
    }
    {
        SCOPED_TRACE("no worker program");
        const std::string none = dir.File("none\\KX3DDecode.exe");
        const MovieDecoderSeams seams(3000, none.c_str());
        anew();
        seam.boxes.clear();
        PlayMovieOrSayWhyNot(movie, parent);
        FinishMovieReadsForTests();
        EXPECT_TRUE(MovieWindows().empty());
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgNoDecoder});
        EXPECT_NE(seam.boxes[0].text.find(none), std::string::npos) << seam.boxes[0].text;
    }
    {
        SCOPED_TRACE("a worker that crashes on a later frame");
        const MovieDecoderSeams seams(3000, KX_FAKE_MOVIE_DECODER, "crash");
        SetEnvironmentVariableA("KX_FAKE_DECODER_AFTER", "3");
        anew();
        seam.boxes.clear();
        const HWND player = Play(movie);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(MovieWindowCounter(player), "1 / 10");
        EXPECT_TRUE(seam.boxes.empty());
        GoToMovieFrame(player, 6);
        PumpMovieMessages();
        SetEnvironmentVariableA("KX_FAKE_DECODER_AFTER", nullptr);
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgDecoderFailed}) << "said once";
        EXPECT_TRUE(MovieWindows().empty()) << "no file of it left to show";
    }
    {
        SCOPED_TRACE("a worker that hangs, closed meanwhile");
        const MovieDecoderSeams seams(120000, KX_FAKE_MOVIE_DECODER, "hang");
        const WorkerHangs hangs;
        anew();
        seam.boxes.clear();
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(PlayMovieOrSayWhyNot(movie, parent));
        ASSERT_EQ(MovieWindows().size(), 1u);
        const HWND opening = MovieWindows()[0];
        EXPECT_FALSE(IsWindowVisible(opening));
        ASSERT_TRUE(hangs.Wait()) << "the worker holds the window's read up";
        // The window's thread goes on meanwhile: its messages are answered.
        EXPECT_EQ(SendMessageA(opening, WM_GETTEXTLENGTH, 0, 0), 0);
        DestroyWindow(opening);
        // Given up at once, long before the worker's time to answer ends.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 60.0);
        EXPECT_TRUE(MovieWindows().empty());
        EXPECT_EQ(MovieDecodersRunning(), 0) << "the worker that held it up is ended";
        ResetEvent(hangs.event);
        EXPECT_TRUE(PlayMovieInWindow(movie, 0, 0, 60, 40, child));
        ASSERT_TRUE(hangs.Wait()) << "the worker holds the square's read up";
        EXPECT_TRUE(IsMoviePlaying());
        StopMovie();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 60.0);
        EXPECT_EQ(MovieDecodersRunning(), 0);
        PumpMovieMessages();
        EXPECT_TRUE(seam.boxes.empty()) << "a read given up says nothing";
    }
    {
        SCOPED_TRACE("a worker that hangs, left to its time to answer");
        const MovieDecoderSeams seams(1500, KX_FAKE_MOVIE_DECODER, "hang");
        anew();
        seam.boxes.clear();
        PlayMovieOrSayWhyNot(movie, parent);
        PumpMovieMessages();
        EXPECT_TRUE(MovieWindows().empty());
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgDecoderFailed});
    }
    // The real worker: the movie plays.
    anew();
    seam.boxes.clear();
    const HWND player = Play(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MovieWindowCounter(player), "1 / 10");
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
}

namespace {

// Memory refused on a reader's thread: the n-th request of each read (0: none, only counted).
std::atomic<long> g_refuseReadAt{0};
std::atomic<long> g_readRequests{0};

void RefusingRead(void (*read)(void*), void* data) {
    RefuseRequests refuse(g_refuseReadAt.load(), false);
    read(data);
    g_readRequests = std::max(g_readRequests.load(), refuse.Requests());
}

struct ReadsRefused {
    ReadsRefused() { SetMovieReadsAroundForTests(RefusingRead); }
    ~ReadsRefused() {
        SetMovieReadsAroundForTests(nullptr);
        g_refuseReadAt = 0;
    }
};

}  // namespace

// Memory refused at each request of Play Animation... and of the preview square, on the program's
// own thread once the reader started (a command's answer: Low Memory) and on the reader's thread:
// the window stands showing the movie's first frame, or none is left (never one unseen), and only
// Low Memory is said; the square shows the frame or stops; every reader's thread is joined with
// its window. Nothing refused, the movie plays.
TEST_F(MoviePlayerTest, MemoryRefusedAtAnyRequestOfAPlayLeavesAWholeWindowOrNone) {
    constexpr int kMsgLowMemory = 3;
    // (The playing window and square stay at the first frame however long a busy machine takes
    // between their timers' looks.)
    SetPlaybackClockForTests(true, 3000000);
    TempDir dir;
    const std::string movie = dir.File("spare.avi");
    const std::vector<std::string> frames = WriteMovie(movie, 16, 12, 4, 10);
    const auto check = [&](const std::string& what) {
        PumpMovieMessages();
        const std::vector<HWND> players = MovieWindows();
        EXPECT_LE(players.size(), 1u) << what;
        for (HWND player : players) {
            EXPECT_TRUE(IsWindowVisible(player)) << what << ": no window left unseen";
            EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 16, 12), frames[0], 16), "") << what;
        }
        for (int box : seam.BoxIds()) EXPECT_EQ(box, kMsgLowMemory) << what;
        if (players.empty()) EXPECT_FALSE(seam.boxes.empty()) << what << ": said why not";
        CloseMovieWindows();
        if (IsMoviePlaying()) EXPECT_EQ(FirstUnlike(SquarePixels(child, 1, 1, 16, 12), frames[0], 16), "") << what;
        StopMovie();
        seam.boxes.clear();
    };
    // On the program's thread: every request of the play, its window's and the square's first read
    // taken, refused in turn.
    long requests = 0;
    {
        RefuseRequests count(0, false);
        PlayMovieOrSayWhyNot(movie, parent);
        PlayMovieInWindow(movie, 0, 0, 18, 14, child);
        FinishMovieReadsForTests();
        requests = count.Requests();
    }
    check("counted");
    ASSERT_GT(requests, 0);
    for (long n = 1; n <= requests; ++n) {
        {
            RefuseRequests refuse(n, false);
            try {
                PlayMovieOrSayWhyNot(movie, parent);
                PlayMovieInWindow(movie, 0, 0, 18, 14, child);
            } catch (const std::bad_alloc&) {
                // (The command's answer: Low Memory, as the frame's commands say it.)
                LetRequestsThrough through;
                seam.boxes.push_back({kMsgLowMemory, "", 0, ""});
            }
            try {
                FinishMovieReadsForTests();
            } catch (const std::bad_alloc&) {
                // (The square's look, as its timer takes it: Low Memory.)
                LetRequestsThrough through;
                seam.boxes.push_back({kMsgLowMemory, "", 0, ""});
            }
        }
        check("the program's request " + std::to_string(n) + " of " + std::to_string(requests));
    }
    // On the reader's thread: every request of a read refused in turn.
    const ReadsRefused around;
    g_readRequests = 0;
    PlayMovieOrSayWhyNot(movie, parent);
    FinishMovieReadsForTests();
    check("a read counted");
    const long reads = g_readRequests.load();
    ASSERT_GT(reads, 0);
    for (long n = 1; n <= reads; ++n) {
        g_refuseReadAt = n;
        PlayMovieOrSayWhyNot(movie, parent);
        PlayMovieInWindow(movie, 0, 0, 18, 14, child);
        FinishMovieReadsForTests();
        check("the reader's request " + std::to_string(n) + " of " + std::to_string(reads));
    }
    g_refuseReadAt = 0;
    const HWND player = Play(movie);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 16, 12), frames[0], 16), "");
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
}

// A split movie's first file copied in its folder under another name (as a file manager's copy,
// "walk - Copy.avi"): the copy carries the movie's mark and its list of files, yet Play of the
// copy plays the copy's own frames only, never the original's next files.
TEST_F(MoviePlayerTest, PlayOfACopyOfASplitMoviesFirstFilePlaysTheCopyAlone) {
    const Japanese932Scope japanese;
    SetPlaybackClockForTests(true, 2000000);
    TempDir dir;
    const std::string stem = dir.File(japanese.Active() ? KX_SO KX_YAMA "walk" : "w\xE9lk");
    const std::string movie = stem + ".avi", copy = stem + " - Copy.avi";
    const std::vector<std::string> frames = WriteMovie(movie, 8, 4, 8, 30, 3);
    seam.boxes.clear();
    ASSERT_TRUE(CopyFileA(movie.c_str(), copy.c_str(), TRUE));
    const HWND player = Play(copy);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MovieWindowCounter(player), "1 / 3");
    GoToMovieFrame(player, 2);
    EXPECT_EQ(FirstUnlike(MovieWindowFrame(player, 8, 4), frames[2], 8), "");
    EXPECT_EQ(WindowText(player), std::string(LastSeparator(copy.c_str()) + 1) + " (stopped)");
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
}

// A movie about to be written (a render over it) while its window's read waits on a compressed
// frame's worker that hangs: the window lets the movie go at once (the worker ended, not waited
// for), and once written it shows the movie again; nothing is said.
TEST_F(MoviePlayerTest, AMovieWrittenOverWhileItsWindowWaitsOnAHungWorkerIsLetGoAtOnce) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    SetPlaybackClockForTests(true, 2000000);
    TempDir dir;
    const std::string movie = dir.File("msvc.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movie));
    HWND player = nullptr;
    {
        const MovieDecoderSeams seams(120000, KX_FAKE_MOVIE_DECODER, "hang");
        const WorkerHangs hangs;
        SetEnvironmentVariableA("KX_FAKE_DECODER_AFTER", "3");
        player = Play(movie);
        ASSERT_NE(player, nullptr);
        SendMessageA(player, WM_KEYDOWN, VK_END, 0);
        ASSERT_TRUE(hangs.Wait()) << "the worker holds the window's read up";
        const auto asked = std::chrono::steady_clock::now();
        {
            const MovieWindowsLetGo letGo;
            // Given up at once, long before the worker's time to answer ends.
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 60.0);
            EXPECT_EQ(MovieDecodersRunning(), 0) << "the worker that held it up is ended";
        }
        SetEnvironmentVariableA("KX_FAKE_DECODER_AFTER", nullptr);
    }
    PumpMovieMessages();
    ASSERT_TRUE(IsWindow(player));
    EXPECT_EQ(MovieWindowCounter(player), "1 / 10");
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
}

// A movie whose name is at the disk's limit, every "&" of it doubled in its Windows menu item
// (shown as it is, not taken for the item's key): the item names it whole.
TEST_F(MoviePlayerTest, TheWindowsMenuNamesAMovieAtTheNamesLimitWhole) {
    TempDir dir;
    const std::string name = std::string(250, '&') + ".avi";
    const std::string movie = dir.File(name), written = dir.File("short.avi");
    // (Written under a short name and renamed, as a user names a file.)
    WriteMovie(written, 8, 4, 3, 10);
    ASSERT_TRUE(MoveFileA(written.c_str(), movie.c_str()));
    HMENU menu = CreateMenu(), windows = CreatePopupMenu();
    AppendMenuA(windows, MF_STRING, CMD_CASCADE, "&Cascade");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(windows), "&Windows");
    ASSERT_NE(Play(movie), nullptr);
    ListMovieWindowsInMenu(menu);
    ASSERT_EQ(GetMenuItemCount(windows), 3);
    const int length = GetMenuStringA(windows, 2, nullptr, 0, MF_BYPOSITION);
    std::string item(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    GetMenuStringA(windows, 2, &item[0], static_cast<int>(item.size()), MF_BYPOSITION);
    item.resize(static_cast<std::size_t>(std::max(length, 0)));
    EXPECT_EQ(item, "Movie [ " + std::string(500, '&') + ".avi ]");
    DestroyMenu(menu);
}
