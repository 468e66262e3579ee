#include "imaging/win32/movie_player.h"

#include <digitalv.h>
#include <gtest/gtest.h>
#include <vfw.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/avi_file.h"
#include "imaging/win32/avi_movie.h"
#include "testing/gui/movie_window.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/test_dib.h"

namespace {

struct Sent {
    UINT message;
    DWORD_PTR flags;
    std::string text;     // alias of an open
    std::string element;  // the file an open names
    RECT rect;
    HWND window;
    DWORD_PTR callback;
};
std::vector<Sent> sent;
UINT failOn = 0;
MCIERROR failCode = MCIERR_DEVICE_NOT_READY;

MCIERROR Record(MCIDEVICEID, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    Sent s = {message, flags, "", "", {}, nullptr, 0};
    if (message == MCI_OPEN) {
        auto* open = reinterpret_cast<MCI_DGV_OPEN_PARMSA*>(parameters);
        s.text = open->lpstrAlias;
        s.element = open->lpstrElementName;
        open->wDeviceID = 7;
    } else if (message == MCI_PUT) {
        s.rect = reinterpret_cast<MCI_DGV_PUT_PARMS*>(parameters)->rc;
    } else if (message == MCI_WINDOW) {
        s.window = reinterpret_cast<MCI_DGV_WINDOW_PARMSA*>(parameters)->hWnd;
    } else if (message == MCI_PLAY) {
        s.callback = reinterpret_cast<MCI_PLAY_PARMS*>(parameters)->dwCallback;
    }
    sent.push_back(s);
    return message == failOn ? failCode : 0;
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
        failCode = MCIERR_DEVICE_NOT_READY;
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

// A preview whose selection changes at once stops the movie it just started: under Wine the
// player then refuses the stop with a code it has no words for (5). The close that follows
// ends the playing anyway, so the stop's refusal is no news for the user; and an error the
// system has no words for is still said by its number, never as an empty box.
TEST_F(MoviePlayerTest, AStopRefusedJustAfterTheStartClosesTheMovieWithoutAnEmptyBox) {
    ASSERT_EQ(PlayMovieInWindow("m.avi", 0, 0, 50, 50, child), 0u);
    for (MCIERROR code : {MCIERROR(5), MCIERROR(MCIERR_DEVICE_NOT_READY)}) {
        if (code != 5) {
            ASSERT_EQ(PlayMovieInWindow("m.avi", 0, 0, 50, 50, child), 0u);
        }
        sent.clear();
        seam.boxes.clear();
        failOn = MCI_STOP;
        failCode = code;
        StopMovie();
        EXPECT_EQ(Messages(), (std::vector<UINT>{MCI_STOP, MCI_CLOSE})) << code;
        EXPECT_TRUE(seam.boxes.empty()) << code << ": " << (seam.boxes.empty() ? "" : seam.boxes[0].text);
        EXPECT_FALSE(IsMoviePlaying());
    }
    // An open refused with a code the system has no words for names the code.
    sent.clear();
    seam.boxes.clear();
    failOn = MCI_OPEN;
    failCode = 5;
    EXPECT_NE(PlayMovieInWindow("m.avi", 0, 0, 50, 50, child), 0u);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text.rfind("MCI error 5.\n", 0), 0u) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find("Location 3\n"), std::string::npos) << seam.boxes[0].text;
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

}  // namespace

// A movie three folders deep, 150 Japanese characters or 240 accented letters: its path
// passes what the system's media files open (127 bytes on Windows, 259 under Wine), and the
// 291 bytes the alias was once cut to.
TEST_F(MoviePlayerTest, AMovieDeepInJapaneseFoldersOpensUnderItsWholeName) {
    const Japanese932Scope japanese;
    const struct {
        const char* what;
        std::string folder;
        bool japanese;  // a name of the Japanese system's code page, or of the Western one
    } cases[] = {
        {"Japanese", Repeat(KX_SO KX_YAMA KX_UDE KX_HYO KX_PO, 10), true},
        {"accented", Repeat("\xE9", 80), false},
    };
    TempDir dir;
    MovieCompressorOptions() = CompressorOptions();
    const std::string made = dir.File("five.avi");
    for (int frame = 1; frame <= 5; ++frame) {
        std::vector<uint8_t> dib = TestDib(8, 4);
        ASSERT_EQ(
            AppendAviFrame(frame, 1, 5, 1, 12, made, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())),
            1);
    }
    for (const auto& c : cases) {
        if (c.japanese != japanese.Active()) continue;
        // Made with the wide calls: the path passes what the code page's calls take.
        std::vector<std::string> folders;
        std::string path = dir.Path();
        for (int depth = 0; depth < 3; ++depth) {
            path += c.folder;
            folders.push_back(path);
            ASSERT_TRUE(CreateDirectoryW(Wide(path).c_str(), nullptr)) << c.what;
            path += "\\";
        }
        path += "m.avi";
        ASSERT_TRUE(CopyFileW(Wide(made).c_str(), Wide(path).c_str(), TRUE)) << c.what;
        const std::string alias = path + std::to_string(static_cast<int>(reinterpret_cast<INT_PTR>(child)));

        sent.clear();
        ASSERT_EQ(PlayMovieInWindow(path, 0, 0, 60, 40, child), 0u) << c.what;
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].text, alias) << c.what;
        EXPECT_LE(sent[0].element.size(), 127u) << c.what;
        StopMovie();

        // The system's own player: the device answers to the whole alias, and reads the
        // movie's five frames.
        SetMciSendCommand(nullptr);
        ASSERT_EQ(OpenMovie(path, child, 0, 0, 60, 40, 0), 0u) << c.what;
        const MCIDEVICEID device = mciGetDeviceIDA(alias.c_str());
        EXPECT_NE(device, 0u) << c.what;
        MCI_STATUS_PARMS status = {};
        status.dwItem = MCI_STATUS_LENGTH;
        EXPECT_EQ(mciSendCommandA(device, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM,
                                  reinterpret_cast<DWORD_PTR>(&status)),
                  0u);
        EXPECT_EQ(status.dwReturn, 5u) << c.what;
        EXPECT_EQ(CloseMovie(0), 0u) << c.what;
        // The looping playback window of the Play Movie commands.
        EXPECT_TRUE(PlayMovieWindowed(path, parent)) << c.what;
        if (HWND player = FindWindowExA(parent, nullptr, MCIWND_WINDOW_CLASS, nullptr)) DestroyWindow(player);
        SetMciSendCommand(Record);
        EXPECT_TRUE(seam.boxes.empty()) << c.what << ": " << (seam.boxes.empty() ? "" : seam.boxes[0].text);

        DeleteFileW(Wide(path).c_str());
        for (auto f = folders.rbegin(); f != folders.rend(); ++f) RemoveDirectoryW(Wide(*f).c_str());
    }
}

// A movie no name of which the media files' open takes is refused with a box that says why,
// never as a movie that is not there nor as "Unrecognizable File Format!": its short name is
// another file's too (Wine makes a short name of a hash of the long one, and
// walking-movie-2.avi and walking-movie-2210.avi are both WALK~JUM.AVI, which opens one of
// them), or its path passes the 127 bytes those opens take even by its short name (twelve
// folders deep). A movie that is not there, or a file that is no movie, is refused as before.
TEST_F(MoviePlayerTest, AMovieNoNameReachesIsRefusedSayingWhyInJapaneseFoldersToo) {
    const Japanese932Scope japanese;
    const std::string piece = japanese.Active() ? KX_SO KX_YAMA KX_UDE KX_HYO KX_PO : Repeat("\xE9", 5);
    TempDir dir;
    MovieCompressorOptions() = CompressorOptions();
    const std::string made = dir.File("five.avi");
    for (int frame = 1; frame <= 5; ++frame) {
        std::vector<uint8_t> dib = TestDib(8, 4);
        ASSERT_EQ(
            AppendAviFrame(frame, 1, 5, 1, 12, made, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())),
            1);
    }
    auto makeFolders = [&](const std::vector<std::string>& names) {
        std::string path = dir.Path();
        for (const std::string& name : names) {
            path += name + "\\";
            if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) return std::string();
        }
        return path;
    };
    auto shortName = [](const std::string& path) {
        wchar_t wide[MAX_PATH] = L"";
        GetShortPathNameW(Wide(path).c_str(), wide, MAX_PATH);
        std::wstring name = wide;
        if (name.compare(0, 4, L"\\\\?\\") == 0) name.erase(0, 4);
        char narrow[MAX_PATH * 3] = "";
        WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
        return std::string(narrow);
    };
    // Each of two movies whose short names are one: played by that name, or refused saying so.
    const std::string folder = makeFolders({Repeat(piece, 8), Repeat(piece, 8)});
    ASSERT_FALSE(folder.empty());
    const std::string first = folder + "walking-movie-2.avi", second = folder + "walking-movie-2210.avi";
    ASSERT_GT(first.size(), 127u);
    ASSERT_TRUE(CopyFileW(Wide(made).c_str(), Wide(first).c_str(), TRUE));
    ASSERT_TRUE(CopyFileW(Wide(made).c_str(), Wide(second).c_str(), TRUE));
    if (shortName(first) != shortName(second)) {
        std::printf("the two movies have short names of their own here: the shared name is not tried\n");
    } else {
        int refused = 0;
        for (const std::string& movie : {first, second}) {
            SCOPED_TRACE(movie);
            sent.clear();
            seam.boxes.clear();
            const MCIERROR code = OpenMovie(movie, child, 0, 0, 60, 40, 0);
            if (code == 0) {
                ASSERT_FALSE(sent.empty());
                EXPECT_EQ(sent[0].element, shortName(movie));
                EXPECT_TRUE(seam.boxes.empty());
                CloseMovie(0);
                continue;
            }
            ++refused;
            EXPECT_EQ(code, static_cast<MCIERROR>(MCIERR_FILE_NOT_FOUND));
            EXPECT_TRUE(sent.empty()) << "an open of another movie was asked for";
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].caption, "VFW Error");
            EXPECT_EQ(seam.boxes[0].text,
                      "The movie [ " + movie +
                          " ] cannot be opened: its path is longer than the 127 bytes the "
                          "system's media files take, and its short name [ " +
                          shortName(movie) +
                          " ] is another file's too. Move it to a folder with a shorter path.");
        }
        EXPECT_EQ(refused, 1) << "one of the two is reached by the name they share";
    }
    // Twelve folders deep: the short name passes what the opens take too.
    std::vector<std::string> deepNames;
    for (int i = 10; i < 22; ++i) deepNames.push_back("deep " + piece + std::to_string(i));
    const std::string deepFolder = makeFolders(deepNames);
    ASSERT_FALSE(deepFolder.empty());
    const std::string deep = deepFolder + "walk.avi";
    ASSERT_TRUE(CopyFileW(Wide(made).c_str(), Wide(deep).c_str(), TRUE));
    ASSERT_GT(shortName(deep).size(), 127u);
    const std::string tooLong =
        "The movie [ " + deep +
        " ] cannot be opened: its path is longer than the 127 bytes the system's media "
        "files take, even by its short name [ " +
        shortName(deep) + " ]. Move it to a folder with a shorter path.";
    sent.clear();
    seam.boxes.clear();
    EXPECT_NE(PlayMovieInWindow(deep, 0, 0, 60, 40, child), 0u);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, tooLong);
    // The Play Movie commands' player says the same; a movie not there, or a file that is no
    // movie, is "Unrecognizable File Format!" as before.
    ASSERT_TRUE(WriteFileBytes(dir.File("notes.avi"), "no movie"));
    constexpr int kTooLongEvenShort = 13429, kUnrecognizable = 269;  // "Unrecognizable File Format!"
    const struct {
        std::string movie;
        int box;
    } played[] = {
        {deep, kTooLongEvenShort},
        {dir.File("missing.avi"), kUnrecognizable},
        {dir.File("notes.avi"), kUnrecognizable},
    };
    for (const auto& p : played) {
        seam.boxes.clear();
        EXPECT_FALSE(PlayMovieOrSayWhyNot(p.movie, parent)) << p.movie;
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{p.box}) << p.movie;
        if (p.box == kTooLongEvenShort && !seam.boxes.empty()) {
            EXPECT_EQ(seam.boxes[0].text, tooLong);
        }
        EXPECT_EQ(FindWindowExA(parent, nullptr, MCIWND_WINDOW_CLASS, nullptr), nullptr);
    }
}

namespace {

// The looping movie windows of this thread (windows of their own, not children).
BOOL CALLBACK NotePlayer(HWND w, LPARAM found) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    if (lstrcmpiA(name, MCIWND_WINDOW_CLASS) == 0) reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
    return TRUE;
}
std::vector<HWND> Players() {
    std::vector<HWND> players;
    EnumThreadWindows(GetCurrentThreadId(), NotePlayer, reinterpret_cast<LPARAM>(&players));
    return players;
}

// A movie of `frames` frames of 8 x 4 the program writes at `rate` a second, `perFile` frames
// in each of its files (the limit of a movie file lowered to that), each frame a shade of its
// own (the frame's number times `shade`).
void WriteMovieInFiles(const std::string& movie, int frames, int perFile, int rate, int shade = 20) {
    MovieFileCount count;
    count.frames = static_cast<std::uint32_t>(perFile);
    count.chunkBytes = static_cast<std::uint64_t>(perFile) *
                       MovieChunkBytes(static_cast<std::uint64_t>(TestDibStride(8)) * 4);
    SetMovieFileLimitForTests(perFile > 0 ? MovieFileBytes(count) + kMovieFileMargin : 0);
    for (int frame = 1; frame <= frames; ++frame) {
        std::vector<uint8_t> dib = TestDib(8, 4, static_cast<uint8_t>(frame * shade));
        ASSERT_EQ(AppendAviFrame(frame, 1, frames, 1, rate, movie,
                                 reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())),
                  1);
    }
    SetMovieFileLimitForTests(0);
}

}  // namespace

// A movie the program rendered in several files (one file holds only so much) plays them all,
// in turn in one window, then from the first again, whether Render Frames and Play plays it or
// the user opens its first file; a file of it that another program changed since is no longer
// the movie's, and the others play. The first file alone, or another movie, plays on its own
// as it always did. Japanese names in code page 932, accented ones in 1252.
TEST_F(MoviePlayerTest, AJapaneseOrAccentedMovieInSeveralFilesPlaysThemInTurn) {
    const Japanese932Scope japanese;
    MovieCompressorOptions() = CompressorOptions();
    TempDir dir;
    const std::string stem = dir.File(japanese.Active() ? KX_SO KX_YAMA "walk" : "w\xE9lk");
    const std::string movie = stem + ".avi", second = stem + "-2.avi", third = stem + "-3.avi";
    WriteMovieInFiles(movie, 8, 3, 30);
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{13441});  // the box naming the three files
    seam.boxes.clear();
    EXPECT_EQ(MovieFilesOf(movie), (std::vector<std::string>{movie, second, third}));
    EXPECT_EQ(MovieFilesOf(second), std::vector<std::string>{second});
    SetMciSendCommand(nullptr);

    struct Case {
        const char* what;
        std::string played;
        std::vector<std::string> turns;  // the files seen playing, in order
        std::vector<int> boxes;
    };
    const std::vector<Case> cases = {
        {"the movie's first file", movie, {movie, second, third, movie}, {}},
        {"a next file on its own", second, {second}, {}},
        // Cut short by another program since: no longer the movie's, it is left out.
        {"the second file cut short", movie, {movie, third, movie}, {}},
    };
    for (const Case& c : cases) {
        seam.boxes.clear();
        if (std::string(c.what) == "the second file cut short") {
            // Its last bytes gone, as a disk that filled leaves a file.
            const HANDLE file =
                CreateFileA(second.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            SetFilePointer(file, -40, nullptr, FILE_END);
            SetEndOfFile(file);
            CloseHandle(file);
        }
        ASSERT_TRUE(PlayMovieOrSayWhyNot(c.played, parent)) << c.what;
        EXPECT_EQ(seam.BoxIds(), c.boxes) << c.what;
        if (!c.boxes.empty() && !seam.boxes.empty()) {
            EXPECT_NE(seam.boxes[0].text.find(second), std::string::npos) << seam.boxes[0].text;
        }
        const std::vector<HWND> players = Players();
        ASSERT_EQ(players.size(), 1u) << c.what;
        const HWND player = players[0];
        const std::vector<std::string> captions =
            CaptionsShown(player, c.turns.size() > 1 ? 8000 : 1000, c.turns.size());
        std::vector<int> order;
        for (const std::string& file : c.turns) order.push_back(CaptionOf(captions, file));
        std::vector<int> expected;
        for (std::size_t i = 0; i < c.turns.size(); ++i) expected.push_back(static_cast<int>(i));
        // (The first file again is the caption seen first: it names the same file.)
        if (c.turns.size() > 1) expected.back() = 0;
        EXPECT_EQ(order, expected) << c.what << ": " << ::testing::PrintToString(captions);
        if (c.turns.size() > 1) {
            EXPECT_GE(captions.size(), c.turns.size()) << ::testing::PrintToString(captions);
        }
        DestroyWindow(player);
    }
    SetMciSendCommand(Record);
}

namespace {

// The movie window's own play/stop button (the one a user clicks; the window's controls are
// its children, numbered from this).
constexpr int kPlayStopButton = 0x3200;

// What the movie window shows: the file it names in its caption (without the place and mode
// after it) and whether it plays.
struct Shown {
    std::string file;
    bool playing = false;
};
Shown ShownBy(HWND player) {
    char text[512] = "";
    GetWindowTextA(player, text, sizeof text);
    const std::string caption = text;
    Shown shown;
    shown.file = caption.substr(0, caption.find(" ("));
    shown.playing = caption.find("playing") != std::string::npos;
    return shown;
}

// Pumps messages for up to `milliseconds`, noting each file the players' captions named, in
// order (a file once for each time it came back), until `until` says enough.
template <typename Until>
void Watch(const std::vector<HWND>& players, int milliseconds, std::vector<std::vector<std::string>>* seen,
           Until until) {
    seen->resize(players.size());
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(milliseconds)) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        for (std::size_t i = 0; i < players.size(); ++i) {
            if (!IsWindow(players[i])) continue;
            const std::string file = ShownBy(players[i]).file;
            std::vector<std::string>& files = (*seen)[i];
            if (!file.empty() && (files.empty() || files.back() != file)) files.push_back(file);
        }
        if (until()) return;
        Sleep(10);
    }
}

}  // namespace

// A user who presses the movie window's stop button while a movie in several files plays sees
// it stay stopped where it stopped, also when they then take it to its end (its slider); play
// pressed again goes on, and at its end the next file plays. The same movie played in a
// second window at once takes its turns on its own, and plays on when the first window is
// closed while its timer runs; a file of it changed by another program since it was checked
// is never handed to the player; and a window still playing goes with the program's frame.
TEST_F(MoviePlayerTest, AUsersStopHoldsAJapaneseOrAccentedMovieInSeveralFilesWhereItStopped) {
    const Japanese932Scope japanese;
    MovieCompressorOptions() = CompressorOptions();
    TempDir dir;
    const std::string movie = dir.File(japanese.Active() ? KX_SO KX_YAMA "stop.avi" : "st\xF6p.avi");
    const std::string second = movie.substr(0, movie.size() - 4) + "-2.avi";
    // Two files of six frames, five a second.
    WriteMovieInFiles(movie, 12, 6, 5);
    ASSERT_EQ(MovieFilesOf(movie), (std::vector<std::string>{movie, second}));
    seam.boxes.clear();
    SetMciSendCommand(nullptr);

    ASSERT_TRUE(PlayMovieOrSayWhyNot(movie, parent));
    const std::vector<HWND> first = Players();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(PlayMovieOrSayWhyNot(movie, parent));
    std::vector<HWND> both = Players();
    ASSERT_EQ(both.size(), 2u);
    const HWND stopped = first[0], other = both[0] == stopped ? both[1] : both[0];
    const std::vector<HWND> players = {stopped, other};
    std::vector<std::vector<std::string>> seen;
    const auto playingFirst = [&] {
        const Shown shown = ShownBy(stopped);
        return shown.playing && shown.file == movie;
    };
    Watch(players, 5000, &seen, playingFirst);
    ASSERT_TRUE(playingFirst()) << ::testing::PrintToString(seen);

    const HWND button = GetDlgItem(stopped, kPlayStopButton);
    ASSERT_NE(button, nullptr);
    SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_FALSE(ShownBy(stopped).playing);
    // Stopped, it stays on its file past the time the rest of the movie takes; so does one
    // taken to its end by its slider.
    for (const char* how : {"stopped", "taken to its end"}) {
        if (std::string(how) != "stopped") SendMessageA(stopped, MCI_SEEK, 0, MCIWND_END);
        seen.clear();
        Watch(players, 2500, &seen, [] { return false; });
        EXPECT_EQ(seen[0], std::vector<std::string>{movie}) << how;
        EXPECT_FALSE(ShownBy(stopped).playing) << how;
        // The other window plays on, file after file.
        EXPECT_GE(seen[1].size(), 2u) << how << ": " << ::testing::PrintToString(seen[1]);
    }
    // Played again (the window's Play, as its menu gives it; under Wine its button steps through
    // pause and stop first): the movie goes on, with its next file.
    SendMessageA(stopped, MCI_PLAY, 0, 0);
    seen.clear();
    Watch(players, 5000, &seen, [&] { return ShownBy(stopped).file == second; });
    EXPECT_EQ(ShownBy(stopped).file, second) << ::testing::PrintToString(seen[0]);

    // Closed while its timer runs, as the user closes it: gone, and the other plays on.
    SendMessageA(stopped, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(stopped));
    seen.clear();
    Watch(players, 3000, &seen, [&] { return seen[1].size() >= 2; });
    EXPECT_GE(seen[1].size(), 2u) << ::testing::PrintToString(seen[1]);
    // Its second file cut short by another program while it plays (its index gone): the
    // player is never handed it again; the window plays on with the file that is still as it
    // was checked, and says nothing.
    Watch(players, 5000, &seen, [&] { return ShownBy(other).file == movie; });
    ASSERT_EQ(ShownBy(other).file, movie);
    const HANDLE file = CreateFileA(second.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, -40, nullptr, FILE_END);
    SetEndOfFile(file);
    CloseHandle(file);
    seen.clear();
    Watch(players, 3000, &seen, [] { return false; });
    EXPECT_EQ(seen[1], std::vector<std::string>{movie});
    EXPECT_TRUE(seam.boxes.empty());
    DestroyWindow(other);
    EXPECT_TRUE(Players().empty());

    // The program closed while the movie plays: its window goes with the program's frame, its
    // timer with it, and nothing is left to answer a message.
    ASSERT_TRUE(PlayMovieOrSayWhyNot(movie, parent));
    ASSERT_EQ(Players().size(), 1u);
    Watch(Players(), 500, &seen, [] { return false; });
    DestroyWindow(parent);
    parent = nullptr;
    EXPECT_TRUE(Players().empty());
    Watch({}, 500, &seen, [] { return false; });
    SetMciSendCommand(Record);
}

// The movie window offers no Open... of its own, and a file it is asked to open any other way
// (as its Open... would ask: a message naming a file, or naming none for its open dialog)
// reaches the player only as a movie the check passes: a damaged one is refused with one box
// naming it and the window keeps its movie, the open dialog is not shown; a sound one opens,
// and where a movie of several files was playing there, its next file does not follow it.
TEST_F(MoviePlayerTest, AFileOpenedInTheMovieWindowItselfIsCheckedFirst) {
    MovieCompressorOptions() = CompressorOptions();
    TempDir dir;
    const std::string movie = dir.File("turns.avi"), second = dir.File("turns-2.avi");
    WriteMovieInFiles(movie, 6, 3, 10);
    ASSERT_EQ(MovieFilesOf(movie), (std::vector<std::string>{movie, second}));
    const std::string other = dir.File("other.avi"), damaged = dir.File("damaged.avi");
    WriteMovieInFiles(other, 3, 0, 10, 60);
    const std::string whole = ReadFileBytes(other);
    ASSERT_TRUE(WriteFileBytes(damaged, whole.substr(0, whole.size() - 40)));
    SetMciSendCommand(nullptr);
    seam.boxes.clear();

    ASSERT_TRUE(PlayMovieOrSayWhyNot(movie, parent));
    const std::vector<HWND> players = Players();
    ASSERT_EQ(players.size(), 1u);
    const HWND player = players[0];
    EXPECT_NE(GetWindowLongA(player, GWL_STYLE) & MCIWNDF_NOOPEN, 0) << "the window offers no Open...";
    EXPECT_NE(SendMessageA(player, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(damaged.c_str())), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{13575});
    if (!seam.boxes.empty()) {
        EXPECT_NE(seam.boxes[0].text.find(damaged), std::string::npos) << seam.boxes[0].text;
    }
    EXPECT_EQ(ShownBy(player).file, movie);
    seam.boxes.clear();
    EXPECT_NE(SendMessageA(player, MCIWNDM_OPENA, 0, static_cast<LPARAM>(-1)), 0) << "no open dialog";
    EXPECT_EQ(ShownBy(player).file, movie);

    EXPECT_EQ(SendMessageA(player, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(other.c_str())), 0);
    SendMessageA(player, MCI_PLAY, 0, 0);
    std::vector<std::vector<std::string>> seen;
    Watch(players, 2500, &seen, [] { return false; });
    EXPECT_EQ(seen[0], std::vector<std::string>{other}) << "the movie's next file does not follow";
    EXPECT_TRUE(seam.boxes.empty());
    DestroyWindow(player);
    SetMciSendCommand(Record);
}
