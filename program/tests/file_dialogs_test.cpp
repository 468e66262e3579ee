// The open and save dialogs driven as a user would (dialog_driver.h): each step waits for
// its dialog and acts on it while the modal loop runs as in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/file_preview.h"
#include "testing/gui/damaged_movies.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/preview_picture.h"
#include "testing/gui/project_list_scope.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/logical_drives.h"
#include "foundation/windows/dialog_controls.h"
#include "imaging/image.h"
#include "imaging/movie_frames.h"
#include "imaging/targa.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_writer.h"
#include "imaging/win32/movie_playback.h"
#include "imaging/win32/movie_player.h"
#include "foundation/windows/memory_bitmap.h"
#include "testing/test_dib.h"
#include "resources/resource_ids.h"
#include "testing/ffmpeg_movies.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::string Windows(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

class FileDialogTest : public ::testing::Test {
protected:
    void TearDown() override {
        EnableAllWindows();
        Pump();
    }
};

}  // namespace

TEST_F(FileDialogTest, ProjectListJumpsAndTheLastFileIsRememberedPerKind) {
    SettingsFileScope settings;
    TempDir models;
    const std::string folder = Windows(models.Path());
    WriteFileBytes(folder + "\\scene.cho", "CHOR\n");
    ProjectListScope projects("Models:\t" + folder + "\n\n");

    std::string path, extension = "cho";
    std::vector<std::string> listed;
    std::string startName, projectDirectory;
    DriveDialogs({{"Open",
            [&](HWND d) {
                listed = DialogListItems(d, 206);
                startName = DialogText(d, 1152);
                SendDlgItemMessageA(d, 206, LB_SETCURSEL, 0, 0);
                DialogCommand(d, 206, LBN_SELCHANGE);
                projectDirectory = DialogText(d, 1152);
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 208))) << "Modify works on the selected project";
                SetEditBoxText(d, 1152, folder + "\\scene.cho");
                PostMessageA(d, WM_COMMAND, IDOK, 0);
            }}},
          [&] { EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, "CHO"), 1); });
    EXPECT_EQ(listed, (std::vector<std::string>{"Models:"}));
    EXPECT_EQ(startName, "*.cho") << "nothing remembered yet: the pattern of the kind";
    EXPECT_EQ(projectDirectory, folder);
    EXPECT_EQ(path, folder + "\\scene.cho");
    std::string remembered;
    GetProfileString("FILES", "LastCHOName", "", &remembered);
    EXPECT_EQ(remembered, path);

    // The next open of the same kind starts from the remembered file; Cancel keeps it.
    std::string again, second = "cho";
    DriveDialogs({{"Open", [&](HWND d) {
                startName = DialogText(d, 1152);
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            }}},
          [&] { EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &again, &second, "CHO"), 0); });
    EXPECT_EQ(startName, "scene.cho");
    GetProfileString("FILES", "LastCHOName", "", &remembered);
    EXPECT_EQ(remembered, path);
}

TEST_F(FileDialogTest, ModifyMakesRenamesAndDeletesProjects) {
    ProjectListScope projects("Models:\tC:\\models\n\n");
    TempDir extra;
    const std::string folder = Windows(extra.Path());
    char saved[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, saved);
    SetCurrentDirectoryA(folder.c_str());

    std::string name = "Models:";
    DriveDialogs({{"Modify Project", [](HWND d) { DialogCommand(d, 401); }},
           {"Enter New Project",
            [](HWND d) {
                SetEditBoxText(d, 211, "Extra");
                DialogCommand(d, 100);
            }}},
          [&] { EXPECT_EQ(ModifyProjectEntry(1, &name), 1); });
    EXPECT_EQ(name, "Extra:");
    EXPECT_NE(projects.ListText().find("Extra:\t" + folder + "\n"), std::string::npos) << projects.ListText();

    DriveDialogs({{"Modify Project", [](HWND d) { DialogCommand(d, IDOK); }},
           {"Modify This Project",
            [](HWND d) {
                EXPECT_EQ(DialogText(d, 211), "Extra:");
                SetEditBoxText(d, 211, "Renamed");
                DialogCommand(d, 100);
            }}},
          [&] { EXPECT_EQ(ModifyProjectEntry(1, &name), 1); });
    EXPECT_EQ(name, "Renamed:");
    EXPECT_EQ(projects.ListText().find("Extra:"), std::string::npos);
    EXPECT_NE(projects.ListText().find("Renamed:\t"), std::string::npos);

    DriveDialogs({{"Modify Project", [](HWND d) { DialogCommand(d, 402); }}}, [&] { EXPECT_EQ(ModifyProjectEntry(1, &name), 1); });
    EXPECT_EQ(name, "");
    EXPECT_EQ(projects.ListText().find("Renamed:"), std::string::npos);
    EXPECT_NE(projects.ListText().find("Models:\tC:\\models"), std::string::npos) << "the others stay";

    // Cancel changes nothing; an empty name shows no dialog.
    name = "Models:";
    DriveDialogs({{"Modify Project", [](HWND d) { DialogCommand(d, IDCANCEL); }}}, [&] { EXPECT_EQ(ModifyProjectEntry(1, &name), 0); });
    std::string empty;
    EXPECT_EQ(RunDlgModify(IDS_MODIFY_PROJECT, &empty, 1), 0);
    SetCurrentDirectoryA(saved);
}

TEST_F(FileDialogTest, ModifyRenamesAndDeletesFiles) {
    TempDir dir;
    const std::string file = Windows(dir.Path()) + "\\old.seg";
    WriteFileBytes(file, "SCUL\n");
    RecordingSeam seam;
    seam.promptAnswers.push_back(Windows(dir.Path()) + "\\new.seg");
    std::string name = file;
    DriveDialogs({{"Modify File",
            [](HWND d) {
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 401))) << "no New for files";
                DialogCommand(d, IDOK);
            }}},
          [&] { EXPECT_EQ(ModifyProjectEntry(3, &name), 1); });
    EXPECT_EQ(name, Windows(dir.Path()) + "\\new.seg");
    EXPECT_EQ(ReadFileBytes(name), "SCUL\n");
    DriveDialogs({{"Modify File", [](HWND d) { DialogCommand(d, 402); }}}, [&] { EXPECT_EQ(ModifyProjectEntry(3, &name), 1); });
    EXPECT_EQ(GetFileAttributesA((Windows(dir.Path()) + "\\new.seg").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Delete in Modify Directory removes the folder selected in the dialog's folder list (one of
// the current folder's), or the current folder itself, never a folder of the same name
// beside the current one.
TEST_F(FileDialogTest, ModifyDeletesTheSelectedDirectoryAndNoOther) {
    TempDir dir;
    const std::string root = Windows(dir.Path());
    for (const char* folder : {"\\cur", "\\cur\\sub", "\\sub", "\\other", "\\cur\\full", "\\cur\\full\\x"})
        ASSERT_TRUE(CreateDirectoryA((root + folder).c_str(), nullptr)) << folder;
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, before);
    auto exists = [&](const char* folder) { return GetFileAttributesA((root + folder).c_str()) != INVALID_FILE_ATTRIBUTES; };
    auto remove = [&](const char* selected) {
        std::string name = selected;
        int result = -1;
        DriveDialogs({{"Modify Directory", [](HWND d) { DialogCommand(d, 402); }}},
                     [&] { result = ModifyProjectEntry(2, &name); });
        EXPECT_TRUE(name.empty()) << selected;
        return result;
    };
    const struct {
        const char* cwd;
        const char* selected;
        int result;
        const char* gone;  // nullptr: nothing removed
    } cases[] = {
        {"\\cur", "sub", 1, "\\cur\\sub"},  // a folder of the current one; \\sub beside it stays
        {"\\cur", "full", 0, nullptr},        // not empty: nothing removed
        {"\\cur", "..", 0, nullptr},          // the parent entry is no folder to delete
        {"\\other", "other", 1, "\\other"},   // the current folder itself
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetCurrentDirectoryA((root + c.cwd).c_str())) << c.cwd;
        EXPECT_EQ(remove(c.selected), c.result) << c.selected;
        if (c.gone) {
            EXPECT_FALSE(exists(c.gone)) << c.selected;
        }
        for (const char* kept : {"\\cur", "\\sub", "\\cur\\full\\x"}) EXPECT_TRUE(exists(kept)) << c.selected << " " << kept;
    }
    SetCurrentDirectoryA(before);
}

namespace {
// A 101 x 101 top-down 32-bit DIB section to draw the square on.
struct Canvas {
    Canvas() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 101;
        info.bmiHeader.biHeight = -101;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The pixel as COLORREF (red in the low byte).
    COLORREF At(int x, int y) {
        GdiFlush();
        const std::uint32_t p = bits[y * 101 + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    std::uint32_t* bits = nullptr;
};
}  // namespace

TEST_F(FileDialogTest, PreviewPictureIsDrawnIntoTheSquare) {
    TempDir dir;
    const std::string document = Windows(dir.Path()) + "\\hero.fig";
    WriteFileBytes(document, "FIGURE\n");
    WritePicture(Windows(dir.Path()) + "\\hero.pre");
    ReleasePreview();
    Canvas canvas;
    const RECT square{0, 0, 101, 101};
    DrawPreviewOn(canvas.dc, square, nullptr, document, true);
    // A 2:1 picture in a square box: drawn at (1, 25), 99 x 50, the rest button face.
    EXPECT_EQ(canvas.At(10, 40), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(90, 40), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(50, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(canvas.At(50, 90), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(canvas.At(0, 50), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(canvas.At(100, 50), GetSysColor(COLOR_BTNHIGHLIGHT));

    // Previews off: frame and button face only.
    DrawPreviewOn(canvas.dc, square, nullptr, document, false);
    EXPECT_EQ(canvas.At(10, 40), GetSysColor(COLOR_BTNFACE));
    // A document without a preview and not a picture: button face.
    const std::string other = Windows(dir.Path()) + "\\plain.seg";
    WriteFileBytes(other, "SCUL\n");
    DrawPreviewOn(canvas.dc, square, nullptr, other, true);
    EXPECT_EQ(canvas.At(10, 40), GetSysColor(COLOR_BTNFACE));
    ReleasePreview();
}

// A damaged movie selected in the open dialog with the preview on is refused with one box
// naming it, however often the preview square is drawn again (the dialog repaints it often);
// chosen again after another file, it is said again, once. Nothing of it reaches the player.
TEST_F(FileDialogTest, ADamagedMovieInThePreviewIsSaidOncePerChoice) {
    RecordingSeam seam;
    SettingsFileScope settings;
    TempDir dir;
    const std::string folder = Windows(dir.Path());
    // A movie cut short: its form says more than the file holds.
    WriteFileBytes(folder + "\\cut.avi", std::string("RIFF\xE8\x03\0\0AVI LIST", 16) + std::string(40, '\0'));
    WriteFileBytes(folder + "\\notes.txt", "notes\n");
    std::string path = folder + "\\*.*", extension;
    int afterRedraws = -1;
    auto choose = [](HWND d, const char* name) {
        SendDlgItemMessageA(d, 1120, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        DialogCommand(d, 1120, LBN_SELCHANGE);
    };
    DriveDialogs({{"Open",
                   [&](HWND d) {
                       choose(d, "cut.avi");
                       // (Said once the square's read ended.)
                       FinishMovieReadsForTests();
                       for (int n = 0; n < 5; ++n) {
                           RedrawWindow(GetDlgItem(d, 13005), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                           FinishMovieReadsForTests();
                       }
                       afterRedraws = static_cast<int>(seam.boxes.size());
                       choose(d, "notes.txt");
                       choose(d, "cut.avi");
                       FinishMovieReadsForTests();
                       RedrawWindow(GetDlgItem(d, 13005), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                       FinishMovieReadsForTests();
                       PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                   }}},
                 [&] { EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, ""), 0); });
    EXPECT_EQ(afterRedraws, 1);
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{13575, 13575}));
    if (!seam.boxes.empty()) {
        EXPECT_NE(seam.boxes[0].text.find("cut.avi"), std::string::npos) << seam.boxes[0].text;
    }
    ReleasePreview();
}

// A sound movie selected in the open dialog with the preview on plays in the preview square
// from the frames the program reads: the square shows its frame, fitted inside its frame line,
// its frames in turn at the movie's rate (the playback clock stopped and moved by the test), and
// drawn again it shows the movie still; another file, or previews turned off, stop it, and Cancel
// leaves nothing playing. Nothing is said.
TEST_F(FileDialogTest, AMovieInThePreviewPlaysItsOwnFramesUntilAnotherFileIsChosen) {
    RecordingSeam seam;
    SettingsFileScope settings;
    TempDir dir;
    const std::string folder = Windows(dir.Path());
    MovieCompressorOptions() = CompressorOptions();
    // Three frames of 32 x 24, each a grey of its own, ten a second.
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<std::uint8_t> dib = TestDib(32, 24, static_cast<std::uint8_t>(0x40 * frame));
        ASSERT_EQ(AppendAviFrame(frame, 1, 3, 1, 10, folder + "\\spin.avi",
                                 reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())),
                  1);
    }
    WriteFileBytes(folder + "\\notes.txt", "notes\n");
    seam.boxes.clear();
    const std::uint64_t now = 6000000;
    SetPlaybackClockForTests(true, now);
    std::string path = folder + "\\*.*", extension;
    // The grey in the middle of the square as the movie is drawn there; -1 where it is no grey.
    std::vector<int> greys;
    std::vector<bool> playing;
    auto middle = [&](HWND d) {
        const HWND square = GetDlgItem(d, 13005);
        RECT r{};
        GetClientRect(square, &r);
        MemoryBitmap bitmap(r.right, r.bottom);
        DrawMovieInWindowOn(bitmap.Dc());
        GdiFlush();
        const std::uint32_t p = bitmap.Bits()[(r.bottom / 2) * r.right + r.right / 2];
        greys.push_back((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF) ? static_cast<int>(p & 0xFF) : -1);
        playing.push_back(IsMoviePlaying());
    };
    auto choose = [](HWND d, const char* name) {
        SendDlgItemMessageA(d, 1120, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        DialogCommand(d, 1120, LBN_SELCHANGE);
    };
    DriveDialogs({{"Open",
                   [&](HWND d) {
                       choose(d, "spin.avi");
                       // (Its frames are read on a thread of their own.)
                       FinishMovieReadsForTests();
                       middle(d);
                       SetPlaybackClockForTests(true, now + 100);
                       StepMovieInWindowForTests();
                       middle(d);
                       RedrawWindow(GetDlgItem(d, 13005), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                       middle(d);
                       choose(d, "notes.txt");
                       playing.push_back(IsMoviePlaying());
                       choose(d, "spin.avi");
                       playing.push_back(IsMoviePlaying());
                       DialogCommand(d, 212, BN_CLICKED);  // Show Preview off
                       playing.push_back(IsMoviePlaying());
                       DialogCommand(d, 212, BN_CLICKED);  // and on again
                       PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                   }}},
                 [&] { EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, ""), 0); });
    SetPlaybackClockForTests(false);
    EXPECT_EQ(greys, (std::vector<int>{0x40, 0x80, 0x80}));
    EXPECT_EQ(playing, (std::vector<bool>{true, true, true, false, true, false}));
    EXPECT_FALSE(IsMoviePlaying()) << "the dialog closed";
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    ReleasePreview();
}

// Cinepak movies ffmpeg wrote, damaged inside their frames as a bad sector or a broken download
// damages one (the movie's check passes them), selected in the open dialog with the preview on:
// each plays in the square or is refused once, with the message naming it (its decompressor failed
// in the decoder's worker), never "Unrecognizable File Format!"; the dialog goes on. A worker that
// hangs holds the dialog up in nothing: the selection returns at once, the dialog answers
// messages from another thread while the worker hangs, and Cancel then closes it at once, the read
// given up, nothing said and no worker left. Left to the worker's time to answer, the hang is said
// once as that time ends, and not again however often the square is drawn.
TEST_F(FileDialogTest, ADamagedCinepakMovieInThePreviewIsShownOrRefusedAndTheDialogNeverWaits) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int kMsgDecoderFailed = 13583, kMsgUnrecognizable = 269;
    RecordingSeam seam;
    SettingsFileScope settings;
    TempDir dir;
    const std::string folder = Windows(dir.Path());
    const std::string sound = folder + "\\sound.avi";
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 1.2 -g 10 -c:v cinepak", sound));
    MovieFrames frames;
    ASSERT_EQ(ListMovieFramesOfFile(sound, &frames), MovieFault::kSound);
    const std::string bytes = ReadFileBytes(sound);
    std::mt19937 random(108);  // the same damage every run
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteFileBytes(folder + "\\damaged" + std::to_string(i) + ".avi",
                                   DamagedInsideFrames(bytes, frames, static_cast<FrameDamage>(i), random)));
    WriteFileBytes(folder + "\\notes.txt", "notes\n");
    auto choose = [](HWND d, const std::string& name) {
        SendDlgItemMessageA(d, 1120, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
        DialogCommand(d, 1120, LBN_SELCHANGE);
    };
    std::string path = folder + "\\*.*", extension;
    int refused = 0;
    {
        const MovieDecoderSeams seams(3000);
        std::vector<std::vector<int>> said(3);
        std::vector<bool> playing(3);
        DriveDialogs({{"Open",
                       [&](HWND d) {
                           for (int i = 0; i < 3; ++i) {
                               seam.boxes.clear();
                               choose(d, "damaged" + std::to_string(i) + ".avi");
                               FinishMovieReadsForTests();
                               // It plays on, frame after frame, or was refused.
                               for (int step = 1; step <= 30 && IsMoviePlaying(); ++step) {
                                   SetPlaybackClockForTests(true, 1000000 + 40 * step);
                                   StepMovieInWindowForTests();
                               }
                               RedrawWindow(GetDlgItem(d, 13005), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                               FinishMovieReadsForTests();
                               said[i] = seam.BoxIds();
                               playing[i] = IsMoviePlaying();
                               choose(d, "notes.txt");
                           }
                           PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                       }}},
                     [&] {
                         SetPlaybackClockForTests(true, 1000000);
                         EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, ""), 0);
                     });
        SetPlaybackClockForTests(false);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("damaged movie " + std::to_string(i));
            EXPECT_EQ(std::count(said[i].begin(), said[i].end(), kMsgUnrecognizable), 0);
            if (said[i].empty()) {
                EXPECT_TRUE(playing[i]) << "shown";
            } else {
                EXPECT_EQ(said[i], std::vector<int>{kMsgDecoderFailed}) << "refused once";
                EXPECT_FALSE(playing[i]);
                ++refused;
            }
        }
    }
    // Its frames' own sizes and counts damaged: Wine's Cinepak decompressor faults on them.
    EXPECT_GT(refused, 0);

    // A worker that hangs (its stand-in), with a time to answer far past the test's.
    {
        const MovieDecoderSeams slow(120000, KX_FAKE_MOVIE_DECODER, "hang");
        const WorkerHangs hangs;
        seam.boxes.clear();
        std::atomic<bool> answered{false};
        std::thread asker;
        struct Join {
            std::thread& t;
            ~Join() {
                if (t.joinable()) t.join();
            }
        } join{asker};
        bool hung = false, playing = false;
        const auto asked = std::chrono::steady_clock::now();
        DriveDialogs({{"Open",
                       [&](HWND d) {
                           choose(d, "sound.avi");
                           hung = hangs.Wait();
                           playing = IsMoviePlaying();
                           // Asked from another thread while the worker hangs, answered by the
                           // dialog's own loop; then Cancel.
                           asker = std::thread([&answered, d] {
                               DWORD_PTR result = 0;
                               answered = SendMessageTimeoutA(d, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result) != 0;
                               PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                           });
                       }}},
                     [&] { EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, ""), 0); });
        asker.join();
        EXPECT_TRUE(hung) << "the worker held the square's read up";
        EXPECT_TRUE(playing) << "the square waits for its read, the dialog does not";
        EXPECT_TRUE(answered) << "the dialog answered while the worker hung";
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 60.0)
            << "closed without waiting for the worker";
        EXPECT_FALSE(IsMoviePlaying());
        EXPECT_EQ(MovieDecodersRunning(), 0) << "the worker that held it up is ended";
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    }
    {
        const MovieDecoderSeams slow(1500, KX_FAKE_MOVIE_DECODER, "hang");
        seam.boxes.clear();
        DriveDialogs({{"Open",
                       [&](HWND d) {
                           choose(d, "sound.avi");
                           FinishMovieReadsForTests();
                           for (int n = 0; n < 3; ++n) {
                               RedrawWindow(GetDlgItem(d, 13005), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                               FinishMovieReadsForTests();
                           }
                           PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                       }}},
                     [&] { EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, ""), 0); });
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgDecoderFailed}) << "said once its time to answer ended";
        EXPECT_NE(seam.boxes[0].text.find("sound.avi"), std::string::npos) << seam.boxes[0].text;
    }
    ReleasePreview();
}

TEST_F(FileDialogTest, SaveAddsTheChosenTypesExtensionAndRemembersIt) {
    SettingsFileScope settings;
    TempDir dir;
    const std::string folder = Windows(dir.Path());
    std::string path, extension = "tga";
    int typeIndex = -1;
    DriveDialogs({{"Save Renderings As",
            [&](HWND d) {
                typeIndex = static_cast<int>(SendDlgItemMessageA(d, 1136, CB_GETCURSEL, 0, 0));
                SetEditBoxText(d, 1152, folder + "\\walk");
                PostMessageA(d, WM_COMMAND, IDOK, 0);
            }}},
          [&] {
              EXPECT_EQ(SaveFileDialog(IDS_SAVE_RENDERINGS, IDS_RENDER_FILTER, &path, &extension, "ANM", IDS_OPEN), 1);
          });
    EXPECT_EQ(typeIndex, 1) << "the type of the default extension is selected";
    EXPECT_EQ(path, folder + "\\walk.tga");
    std::string remembered;
    GetProfileString("FILES", "LastANMName", "", &remembered);
    EXPECT_EQ(remembered, path);
}

// A name typed without an extension gets the chosen type's: the dialog asked about the name
// as typed, so a file already at the name with the extension is asked about before the save
// goes on; No leaves the file as it is and chooses nothing.
TEST_F(FileDialogTest, SaveAsksBeforeTheNameWithTheTypesExtensionReplacesAFile) {
    for (const short answer : {0, 1}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        SettingsFileScope settings;
        TempDir dir;
        const std::string folder = Windows(dir.Path());
        ASSERT_TRUE(WriteFileBytes(dir.File("walk.tga"), "the user's picture"));
        RecordingSeam seam;
        seam.boxAnswers = {answer};
        std::string path, extension = "tga";
        int chosen = -1;
        DriveDialogs({{"Save Renderings As",
                [&](HWND d) {
                    SetEditBoxText(d, 1152, folder + "\\walk");
                    PostMessageA(d, WM_COMMAND, IDOK, 0);
                }}},
              [&] {
                  chosen =
                      SaveFileDialog(IDS_SAVE_RENDERINGS, IDS_RENDER_FILTER, &path, &extension, "ANM", IDS_OPEN);
              });
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
        EXPECT_EQ(chosen, answer);
        if (answer) {
            EXPECT_EQ(path, folder + "\\walk.tga");
        }
        EXPECT_EQ(ReadFileBytes(dir.File("walk.tga")), "the user's picture");
    }
}

#include "choreography/choreography.h"
#include "foundation/frame/settings_dialogs.h"
#include "staging/win32/render_settings_dialog.h"

// Render Settings' "<< Browse": the save dialog names the output; a name whose extension
// differs from the chosen type's asks which is meant, naming the name typed and the type chosen
// and what each answer does: Yes renders the type chosen under the name with its extension, No
// renders the type the name's extension says under the name as typed (an extension of no type:
// the type chosen, under the name as typed), Cancel goes back to the save dialog with the name
// as typed, chosen again or cancelled there. Cancelling the save dialog keeps the output.
struct BrowseCase {
    const char* what;
    int type;                   // the type chosen in the dialog (0 AVI ... 4 QTM), -1 as offered
    const char* typed;          // the name typed, in the test's folder
    bool confirm;               // OK, else Cancel
    std::vector<short> answers; // to the question boxes
    const char* output;         // the output after the settings' OK
    std::int16_t format;
    std::string question;       // the question asked, "" for none
};

namespace {

std::string TypeQuestion(const std::string& typed, const std::string& own, const std::string& chosenType,
                         const std::string& asChosen, const std::string& ownType) {
    std::string text = "The name typed, [ " + typed + " ], ends in ." + own;
    text += ownType.empty() ? ", which is no type of rendering; the type chosen is " + chosenType + "."
                            : ", while the type chosen is " + chosenType + ".";
    text += "\n\nYes renders the type chosen, " + chosenType + ", as [ " + asChosen + " ].\n";
    text += ownType.empty() ? "No renders the type chosen under the name as typed, [ " + typed + " ]."
                            : "No renders the type the name says, " + ownType + ", as [ " + typed + " ].";
    return text + "\nCancel goes back to the save dialog with the name as typed.";
}

}  // namespace

TEST_F(FileDialogTest, RenderBrowseNamesTheOutputInTheSaveDialog) {
    const std::string kTarga = "Targa Sequence (tga)", kAvi = "Video For Windows (avi)", kMot = "MOT Sequence (mot)";
    const std::string aviAsTarga = TypeQuestion("run.avi", "avi", kTarga, "run.tga", kAvi);
    const std::string targaAsMot = TypeQuestion("walk.tga", "tga", kMot, "walk.mot", kTarga);
    const std::string otherAsTarga = TypeQuestion("walk.xyz", "xyz", kTarga, "walk.tga", "");
    const BrowseCase cases[] = {
        {"another name of the same type", -1, "run.avi", true, {}, "run.avi", kFormatAvi, ""},
        {"AVI puts its own extension on the name", 0, "run.tga", true, {}, "run.avi", kFormatAvi, ""},
        {"a Targa sequence", 1, "frames", true, {}, "frames.tga", kFormatTga, ""},
        {"a movie's name with Targa chosen, Yes: Targa", 1, "run.avi", true, {1}, "run.tga", kFormatTga, aviAsTarga},
        {"a movie's name with Targa chosen, No: the movie", 1, "run.avi", true, {0}, "run.avi", kFormatAvi, aviAsTarga},
        {"a Targa name with MOT chosen, Yes: MOT", 3, "walk.tga", true, {1}, "walk.mot", kFormatMot, targaAsMot},
        {"a Targa name with MOT chosen, No: Targa", 3, "walk.tga", true, {0}, "walk.tga", kFormatTga, targaAsMot},
        {"an extension of no type, Yes", 1, "walk.xyz", true, {1}, "walk.tga", kFormatTga, otherAsTarga},
        {"an extension of no type, No: the name as typed", 1, "walk.xyz", true, {0}, "walk.xyz", kFormatTga,
         otherAsTarga},
        {"the save dialog cancelled", 1, "run.tga", false, {}, "walk.avi", kFormatAvi, ""},
    };
    Choreography& c = GetChoreography();
    const Choreography saved = c;
    for (const BrowseCase& t : cases) {
        SCOPED_TRACE(t.what);
        SettingsFileScope settings;
        TempDir dir;
        const std::string folder = Windows(dir.Path());
        c.outputFile = folder + "\\walk.avi";
        c.renderFormat = kFormatAvi;
        RecordingSeam seam;
        seam.boxAnswers.assign(t.answers.begin(), t.answers.end());
        HWND render =
            CreateDialogParamA(GetInstance(), "DlgRenderSettings", GetFrameWindow(), RenderSettingsDlgProc, 0);
        ASSERT_NE(render, nullptr);
        DriveDialogs({{"Save Renderings As",
                [&](HWND d) {
                    if (t.type >= 0) {
                        SendDlgItemMessageA(d, 1136, CB_SETCURSEL, t.type, 0);
                        DialogCommand(d, 1136, CBN_SELCHANGE);
                    }
                    SetEditBoxText(d, 1152, folder + "\\" + t.typed);
                    PostMessageA(d, WM_COMMAND, t.confirm ? IDOK : IDCANCEL, 0);
                }}},
              [&] { DialogCommand(render, IDC_RS_BROWSE); });
        if (t.question.empty()) {
            EXPECT_TRUE(seam.boxes.empty());
        } else {
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, t.question);
            EXPECT_EQ(seam.boxes[0].kind, 4) << "Yes, No and Cancel";
        }
        char shown[MAX_PATH] = {};
        GetDlgItemTextA(render, IDC_RS_FILE_NAME, shown, MAX_PATH);
        EXPECT_EQ(std::string(shown), t.output) << "the field shows the output's file name";
        EXPECT_TRUE(IsWindowEnabled(render));
        DialogCommand(render, IDOK);
        EXPECT_EQ(c.outputFile, folder + "\\" + t.output);
        EXPECT_EQ(c.renderFormat, t.format);
        DestroyWindow(render);
    }
    c = saved;
}

#include "foundation/windows/resource_text.h"
#include "foundation/windows/win32_seam.h"

namespace {

// Clicks the button `id` of the program's message box `box` where the box shows one; false where
// it shows none (a box of Yes and No has no Cancel).
bool ClickBoxButton(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (!button || !IsWindowVisible(button)) return false;
    PostMessageA(button, BM_CLICK, 0, 0);
    return true;
}

}  // namespace

// Cancel to the question goes back to the save dialog with the name as typed and the type chosen;
// chosen again there, the question is asked again, and its answer holds; the save dialog
// cancelled then keeps the output as it was. The question is the program's own box, answered by
// its buttons as a user answers it: it offers Yes, No and Cancel.
TEST_F(FileDialogTest, RenderBrowseCancelToTheTypeQuestionGoesBackToTheNameAsTyped) {
    Choreography& c = GetChoreography();
    const Choreography saved = c;
    const std::string title = ResourceText(IDS_PROGRAM_TITLE);
    Win32Seam win32;
    UserSeam* previous = InstallSeam(&win32);
    for (const bool chooseAgain : {true, false}) {
        SCOPED_TRACE(chooseAgain ? "chosen again" : "the save dialog cancelled the second time");
        SettingsFileScope settings;
        TempDir dir;
        const std::string folder = Windows(dir.Path());
        c.outputFile = folder + "\\walk.avi";
        c.renderFormat = kFormatAvi;
        HWND render =
            CreateDialogParamA(GetInstance(), "DlgRenderSettings", GetFrameWindow(), RenderSettingsDlgProc, 0);
        ASSERT_NE(render, nullptr);
        std::string typedAgain, question;
        int typeAgain = -1;
        bool cancelShown = false;
        std::vector<DialogStep> steps = {
            {"Save Renderings As",
             [&](HWND d) {
                 SendDlgItemMessageA(d, 1136, CB_SETCURSEL, 1, 0);
                 DialogCommand(d, 1136, CBN_SELCHANGE);
                 SetEditBoxText(d, 1152, folder + "\\run.avi");
                 PostMessageA(d, WM_COMMAND, IDOK, 0);
             }},
            {title,
             [&](HWND box) {
                 question = DialogText(box, 0xFFFF);
                 cancelShown = ClickBoxButton(box, IDCANCEL);
                 if (!cancelShown) ClickBoxButton(box, IDNO);  // (the test goes on: no box is left up)
             }},
            {"Save Renderings As",
             [&](HWND d) {
                 typedAgain = DialogText(d, 1152);
                 typeAgain = static_cast<int>(SendDlgItemMessageA(d, 1136, CB_GETCURSEL, 0, 0));
                 PostMessageA(d, WM_COMMAND, chooseAgain ? IDOK : IDCANCEL, 0);
             }}};
        if (chooseAgain) steps.push_back({title, [](HWND box) { EXPECT_TRUE(ClickBoxButton(box, IDNO)); }});
        DriveDialogs(steps, [&] { DialogCommand(render, IDC_RS_BROWSE); });
        EXPECT_TRUE(cancelShown) << "the question offers Cancel";
        EXPECT_NE(question.find("Cancel goes back to the save dialog"), std::string::npos) << question;
        EXPECT_EQ(typedAgain, "run.avi") << "the name as typed";
        EXPECT_EQ(typeAgain, 1) << "the type chosen";
        DialogCommand(render, IDOK);
        EXPECT_EQ(c.outputFile, folder + (chooseAgain ? "\\run.avi" : "\\walk.avi"));
        EXPECT_EQ(c.renderFormat, kFormatAvi);
        DestroyWindow(render);
    }
    InstallSeam(previous);
    c = saved;
}

#include "foundation/windows/win32_seam.h"

TEST_F(FileDialogTest, UnknownProjectNameAsksForItsDirectory) {
    SettingsFileScope settings;
    ProjectListScope projects("Models:\tC:\\models\n\n");
    TempDir extra;
    const std::string folder = Windows(extra.Path());
    char saved[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, saved);
    SetCurrentDirectoryA(folder.c_str());
    SetDirectoryChooser(ChooseDirectory);
    std::string path, extension = "cho";
    std::vector<std::string> listed;
    std::string edit;
    DriveDialogs({{"Open",
            [](HWND d) {
                SetEditBoxText(d, 1152, "Extra:");
                PostMessageA(d, WM_COMMAND, IDOK, 0);
            }},
           {"Unrecognized Project: Extra:",
            [](HWND d) {
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 211))) << "the name is already given";
                DialogCommand(d, 100);
            }},
           {"Open",
            [&](HWND d) {
                listed = DialogListItems(d, 206);
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            }}},
          [&] { EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, ""), 0); });
    SetDirectoryChooser(nullptr);
    SetCurrentDirectoryA(saved);
    EXPECT_EQ(listed, (std::vector<std::string>{"Extra:", "Models:"}));
    EXPECT_NE(projects.ListText().find("Extra:\t" + folder + "\n"), std::string::npos) << projects.ListText();
}

#include "foundation/windows/win32_seam.h"

TEST_F(FileDialogTest, LocateThisFileAsksWithTheOpenDialogNamedAfterTheMissingFile) {
    TempDir dir;
    const std::string moved = Windows(dir.Path()) + "\\arm.seg";
    WriteFileBytes(moved, "SCUL 4 0 1 0 0 0\n");
    Win32Seam win32;
    UserSeam* previous = InstallSeam(&win32);
    SetFileLocator(LocateFileDialog);
    std::string path;
    bool located = false;
    std::string startName = "x";
    DriveDialogs({{"Locate this File: (arm.seg) ",
            [&](HWND d) {
                startName = DialogText(d, 1152);
                SetEditBoxText(d, 1152, moved);
                PostMessageA(d, WM_COMMAND, IDOK, 0);
            }},
           {"Locate this File: (leg.seg) ", [&](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }}},
          [&] {
              located = Seam().LocateFile("Locate this File: (arm.seg) ", "C:\\gone\\arm.seg", &path);
              std::string other;
              EXPECT_FALSE(Seam().LocateFile("Locate this File: (leg.seg) ", "C:\\gone\\leg.seg", &other));
          });
    SetFileLocator(nullptr);
    InstallSeam(previous);
    EXPECT_TRUE(located);
    EXPECT_EQ(startName.find("arm"), std::string::npos) << "the dialog starts without the old name: " << startName;
    EXPECT_EQ(path, moved);
}

#include "foundation/windows/resource_text.h"
#include "testing/japanese_names.h"

namespace {

class JapaneseFileDialogTest : public FileDialogTest {};

// The whole text of a dialog's control, however long.
std::string WholeText(HWND dialog, int id) {
    char text[1200] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string Repeat(const char* text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

// On a Japanese system a path of 300 bytes is well inside the system's limit of 259
// characters: the open, save and folder dialogs give it back whole, and a starting name of
// 130 characters is offered whole. The folders' names hold ソ and 表, whose second byte is
// "\".
TEST_F(JapaneseFileDialogTest, PathsPast255BytesComeBackWhole) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    SettingsFileScope settings;
    TempDir dir;
    const std::string outer = Windows(dir.Path()) + "\\" + Repeat(KX_SOFA, 20);
    const std::string folder = outer + "\\" + Repeat(KX_HYO, 60);
    ASSERT_TRUE(CreateDirectoryA(outer.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string model = folder + "\\" + Repeat(KX_UDE, 10) + ".seg";
    ASSERT_TRUE(WriteFileBytes(model, "SCUL\n"));
    ASSERT_GT(model.size(), 280u);
    const std::string open = ResourceText(IDS_OPEN);

    // Open: the file typed in the name box.
    std::string path, extension = "seg";
    DriveDialogs({{open,
                   [&](HWND d) {
                       SetEditBoxText(d, 1152, model);
                       PostMessageA(d, WM_COMMAND, IDOK, 0);
                   }}},
                 [&] {
                     EXPECT_EQ(1, OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path,
                                                 &extension, "SEG"));
                 });
    EXPECT_EQ(model, path);

    // The next open of the kind starts from that file, or from the pattern where the settings
    // could not keep so long a value: never from a name cut short.
    std::string startName;
    path.clear();
    DriveDialogs({{open,
                   [&](HWND d) {
                       startName = WholeText(d, 1152);
                       PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                   }}},
                 [&] {
                     EXPECT_EQ(0, OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path,
                                                 &extension, "SEG"));
                 });
    EXPECT_TRUE(startName == Repeat(KX_UDE, 10) + ".seg" || startName == "*.seg") << startName;

    // Save: a name without extension gets the kind's, in the folder typed.
    const std::string saveTitle = ResourceText(IDS_SAVE_RENDERINGS);
    path.clear();
    DriveDialogs({{saveTitle,
                   [&](HWND d) {
                       SetEditBoxText(d, 1152, folder + "\\" + KX_UDE KX_UDE);
                       PostMessageA(d, WM_COMMAND, IDOK, 0);
                   }}},
                 [&] {
                     EXPECT_EQ(1, SaveFileDialog(IDS_SAVE_RENDERINGS, IDS_ALL_FILES_FILTER, &path, &extension,
                                                 "", IDS_OPEN));
                 });
    EXPECT_EQ(folder + "\\" KX_UDE KX_UDE ".seg", path);

    // A starting name of 130 characters (260 bytes) is offered whole.
    const std::string longName = Repeat(KX_UDE, 130);
    path = Windows(dir.Path()) + "\\" + longName;
    DriveDialogs({{open,
                   [&](HWND d) {
                       startName = WholeText(d, 1152);
                       PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                   }}},
                 [&] {
                     EXPECT_EQ(0, OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path,
                                                 &extension, ""));
                 });
    EXPECT_EQ(longName, startName);

    // The folder chooser gives the folder it stands in.
    std::string chosen = folder;
    const std::string title = "Folder";
    DriveDialogs({{title, [](HWND d) { DialogCommand(d, 100); }}},
                 [&] { EXPECT_TRUE(ChooseDirectory(title, &chosen)); });
    EXPECT_EQ(folder, chosen);
}
