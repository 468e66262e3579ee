#include "imaging/win32/movie_writer.h"

#include <gtest/gtest.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "imaging/avi_file.h"
#include "imaging/image_cache.h"
#include "imaging/movie_check.h"
#include "imaging/win32/disk_names.h"
#include "imaging/win32/kept_movie_checks.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_files.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/movie_window.h"
#include "testing/ffmpeg_movies.h"
#include "testing/japanese_names.h"
#include "testing/other_run.h"
#include "testing/pool_refusals.h"
#include "testing/recording_seam.h"
#include "testing/refused_sizes.h"
#include "testing/temp_dir.h"
#include "testing/test_dib.h"

namespace {

const int kW = 12, kH = 6;

// A packed 24-bit bitmap whose pixels depend on the frame: header then bottom-up rows.
std::vector<uint8_t> Frame(int n) {
    std::vector<uint8_t> dib = TestDib(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = TestDibPixel(dib, x, y);
            p[0] = static_cast<uint8_t>(n * 40 + x);       // blue
            p[1] = static_cast<uint8_t>(y * 30);           // green
            p[2] = static_cast<uint8_t>(255 - n * 20 - x);  // red
        }
    return dib;
}

uint32_t Expected(int n, int x, int y) {
    return static_cast<uint32_t>((255 - n * 20 - x) & 0xFF) | static_cast<uint32_t>(y * 30) << 8 |
           static_cast<uint32_t>((n * 40 + x) & 0xFF) << 16 | 0xFF000000u;
}

const BITMAPINFOHEADER* Header(const std::vector<uint8_t>& dib) {
    return reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
}

// The stream format of a hand-made movie: its header's own size, depth and colour count as
// the file says them, and the colours the format holds after the header.
struct CraftedFormat {
    uint32_t headerSize = sizeof(BITMAPINFOHEADER);
    uint16_t bits = 24;
    uint32_t coloursUsed = 0;
    std::string colours;
};

// A hand-made movie of one frame whose stream says it is width x height; its one frame chunk
// holds only `bytes` bytes (each 0x40, or the bytes of `frame` where given), as a crafted or
// damaged file would.
std::string CraftedAvi(int32_t width, int32_t height, uint32_t bytes, const CraftedFormat& crafted = {},
                       const std::string& frame = std::string()) {
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // Chunks of an odd size are padded to a whole word.
    auto chunk = [&](const char* id, const std::string& body) {
        return std::string(id, 4) + u32(uint32_t(body.size())) + body + std::string(body.size() % 2, '\0');
    };
    auto list = [&](const char* type, const std::string& body) {
        return chunk("LIST", std::string(type, 4) + body);
    };
    std::string avih;
    for (uint32_t v :
         {83333u, 0u, 0u, 0x10u, 1u, 0u, 1u, bytes, uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u})
        avih += u32(v);
    std::string strh = "vidsDIB " + u32(0) + std::string(4, '\0');
    for (uint32_t v : {0u, 1u, 12u, 0u, 1u, bytes, 0xFFFFFFFFu, 0u}) strh += u32(v);
    strh += std::string(8, '\0');
    BITMAPINFOHEADER format{};
    format.biSize = crafted.headerSize;
    format.biWidth = width;
    format.biHeight = height;
    format.biPlanes = 1;
    format.biBitCount = crafted.bits;
    format.biClrUsed = crafted.coloursUsed;
    const std::string strf = std::string(reinterpret_cast<const char*>(&format), sizeof format) + crafted.colours;
    const std::string hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    const std::string movi = list("movi", chunk("00db", frame.empty() ? std::string(bytes, '\x40') : frame));
    const std::string idx1 = chunk("idx1", "00db" + u32(0x10) + u32(4) + u32(bytes));
    return chunk("RIFF", "AVI " + hdrl + movi + idx1);
}

}  // namespace

TEST(AviMovie, RenderedRangeBecomesAMovieThePictureCacheReads) {
    RecordingSeam seam;
    CreateDirectoryA(KX_AVI_PROBE_DIR, nullptr);
    std::string path = std::string(KX_AVI_PROBE_DIR) + "\\steps.avi";
    DeleteFileA(path.c_str());
    MovieCompressorOptions() = CompressorOptions();
    // Frames 1 to 9 in steps of 2: five frames at positions 0 to 4, closed after frame 9.
    for (int frame = 1, n = 0; frame <= 9; frame += 2, ++n) {
        std::vector<uint8_t> dib = Frame(n);
        ASSERT_EQ(AppendAviFrame(frame, 1, 9, 2, 12, path, Header(dib)), 1) << frame;
        EXPECT_EQ(IsAviOpen(), frame != 9);
    }
    EXPECT_TRUE(seam.boxes.empty());

    InstallAviReader();
    EXPECT_TRUE(IsAviFile(path));
    AviInfo info;
    ASSERT_TRUE(ReadAviInfo(1, path, &info));
    EXPECT_EQ(info.frameCount, 5);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.bytesPerPixel, 3);
    // Frames count from 1; frame 0 reads the first and a frame past the end the last.
    struct Case {
        int frame, picture;
    } cases[] = {{1, 0}, {2, 1}, {5, 4}, {3, 2}, {0, 0}, {40, 4}};
    for (const Case& c : cases) {
        Image* image = GetImage(path, c.frame, c.frame == 3 ? kLoadPlainRows : 0);
        ASSERT_NE(image, nullptr) << c.frame;
        EXPECT_EQ(image->frameCount, 5);
        EXPECT_EQ(image->channels, 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(GetImagePixel(*image, x, y), Expected(c.picture, x, y)) << c.frame << " at " << x << "," << y;
    }
    Image* header = GetImage(path, 2, kLoadHeaderOnly | kLoadKeyColor);
    ASSERT_NE(header, nullptr);
    std::vector<uint8_t> small(10);
    EXPECT_FALSE(ReadAviFrame(1, path, small.data(), small.size(), &info)) << "a frame never overruns its buffer";
    FreeAllImages();
}

TEST(AviMovie, NothingIsWrittenWithoutAnOpenMovieAndDecliningStopsIt) {
    RecordingSeam seam;
    TempDir dir;
    std::vector<uint8_t> dib = Frame(0);
    // The range did not start at its first frame: no movie, nothing written.
    EXPECT_EQ(AppendAviFrame(3, 1, 9, 2, 12, dir.File("late.avi"), Header(dib)), 0);
    EXPECT_EQ(GetFileAttributesA(dir.File("late.avi").c_str()), INVALID_FILE_ATTRIBUTES);
    // No handler: the uncompressed question; No gives 7777 and no movie.
    MovieCompressorOptions().handler = 0;
    seam.boxAnswers = {0};
    EXPECT_EQ(OpenAVI(dir.File("no.avi"), Header(dib), 12), 7777);
    EXPECT_FALSE(IsAviOpen());
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, "You are about to create an uncompressed all key-frame animation.\nIs this ok?");
    EXPECT_EQ(seam.boxes[0].caption, "VFW Error");
    EXPECT_EQ(AppendAviFrame(2, 1, 9, 1, 12, dir.File("no.avi"), Header(dib)), 0);
    // Yes makes an uncompressed movie.
    seam.boxAnswers = {1};
    EXPECT_EQ(AppendAviFrame(1, 1, 1, 1, 12, dir.File("yes.avi"), Header(dib)), 1);
    EXPECT_FALSE(IsAviOpen());
    AviInfo info;
    EXPECT_TRUE(ReadAviInfo(1, dir.File("yes.avi"), &info));
    EXPECT_EQ(info.frameCount, 1);
    // A frame of another size is refused rather than written short.
    MovieCompressorOptions() = CompressorOptions();
    ASSERT_EQ(OpenAVI(dir.File("size.avi"), Header(dib), 12), 0);
    std::vector<uint8_t> other = Frame(1);
    reinterpret_cast<BITMAPINFOHEADER*>(other.data())->biWidth = kW / 2;
    EXPECT_NE(WriteOneFrame(Header(other), 0), 0);
    EXPECT_FALSE(IsAviOpen());
    MovieCompressorOptions() = CompressorOptions();
}

// A movie is written beside its name and takes it when its last frame is written. A run
// stopped part way (the render window closing with the movie open) keeps the frames written
// as a whole, shorter movie: under the movie's name when nothing was there; beside an older
// movie, which stays as it was, as "<name>-stopped.avi" with a message saying so. A movie
// that fails part way keeps its whole frames the same way, and says why. Nothing else is
// left in the folder.
TEST(AviMovie, AStoppedOrFailedMovieNeverTakesTheOlderOnesPlace) {
    RecordingSeam seam;
    TempDir dir;
    MovieCompressorOptions() = CompressorOptions();
    auto write = [&](const std::string& path, int count, int last) {
        for (int frame = 1; frame <= count; ++frame) {
            std::vector<uint8_t> dib = Frame(frame);
            ASSERT_EQ(AppendAviFrame(frame, 1, last, 1, 12, path, Header(dib)), 1) << frame;
        }
    };
    auto frames = [](const std::string& path) {
        AviInfo info;
        return ReadAviInfo(1, path, &info) ? info.frameCount : -1L;
    };
    // Nothing there: the stopped run's two frames take the name.
    write(dir.File("fresh.avi"), 2, 5);
    EXPECT_TRUE(IsAviOpen());
    EXPECT_EQ(GetFileAttributesA(dir.File("fresh.avi").c_str()), INVALID_FILE_ATTRIBUTES) << "named before it was done";
    CloseAVI();
    EXPECT_FALSE(IsAviOpen());
    EXPECT_EQ(frames(dir.File("fresh.avi")), 2);
    EXPECT_TRUE(seam.boxes.empty());
    // An older movie of three frames stays; each stopped run is kept beside it.
    write(dir.File("walk.avi"), 3, 3);
    EXPECT_FALSE(IsAviOpen());
    const std::string older = ReadFileBytes(dir.File("walk.avi"));
    ASSERT_EQ(frames(dir.File("walk.avi")), 3);
    for (const char* kept : {"walk-stopped.avi", "walk-stopped2.avi"}) {
        seam.boxes.clear();
        write(dir.File("walk.avi"), 2, 5);
        CloseAVI();
        EXPECT_EQ(ReadFileBytes(dir.File("walk.avi")), older);
        EXPECT_EQ(frames(dir.File(kept)), 2) << kept;
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, "The render was stopped: the frames rendered so far (2) are kept in [ " +
                                          dir.File(kept) + " ]; [ " + dir.File("walk.avi") + " ] is as it was.");
        EXPECT_EQ(seam.boxes[0].kind, 0);
    }
    // A frame of another size fails the movie: the frame before it is kept beside the older
    // movie, which stays, and the box says why and where.
    seam.boxes.clear();
    write(dir.File("walk.avi"), 1, 5);
    std::vector<uint8_t> other = Frame(2);
    reinterpret_cast<BITMAPINFOHEADER*>(other.data())->biWidth = kW / 2;
    EXPECT_EQ(AppendAviFrame(2, 1, 5, 1, 12, dir.File("walk.avi"), Header(other)), 0);
    EXPECT_FALSE(IsAviOpen());
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, "Frame 2 of the movie could not be written: AVIStreamWrite error " +
                                      std::to_string(static_cast<long>(AVIERR_BADFORMAT)) +
                                      ".\n\nThe whole frames (1) are kept in [ " + dir.File("walk-stopped3.avi") +
                                      " ]; [ " + dir.File("walk.avi") + " ] is as it was.");
    EXPECT_EQ(frames(dir.File("walk-stopped3.avi")), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("walk.avi")), older);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(dir.File("*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        if (found.cFileName[0] != '.') names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fresh.avi", "walk-stopped.avi", "walk-stopped2.avi",
                                               "walk-stopped3.avi", "walk.avi"}));
}

namespace {

// Two frames of a range of five written to the movie, which stays open as a stopped run
// leaves it.
void WriteTwoOfFive(const std::string& path) {
    for (int frame = 1; frame <= 2; ++frame) {
        std::vector<uint8_t> dib = Frame(frame);
        ASSERT_EQ(AppendAviFrame(frame, 1, 5, 1, 12, path, Header(dib)), 1) << frame;
    }
    ASSERT_TRUE(IsAviOpen());
}

long FramesIn(const std::string& path) {
    AviInfo info;
    return ReadAviInfo(1, path, &info) ? info.frameCount : -1L;
}

constexpr int kMovieStoppedText = 13419, kMovieLostText = 13423, kMovieLostNothingThereText = 13424;

// The older movie of three frames at the name, as its bytes.
std::string WriteOlderMovie(const std::string& movie) {
    RecordingSeam quiet;
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<uint8_t> dib = Frame(frame);
        EXPECT_EQ(AppendAviFrame(frame, 1, 3, 1, 12, movie, Header(dib)), 1);
    }
    return ReadFileBytes(movie);
}

// The pool requests of a stopped movie's keeping that nothing refuses (the kept file goes
// again).
long long KeepingRequests(const std::string& movie, const std::string& kept) {
    RecordingSeam seam;
    WriteTwoOfFive(movie);
    SetPoolFaults(PoolFaultMode::kCount);
    CloseAVI();
    const long long requests = CountedPoolRequests();
    SetPoolFaults(PoolFaultMode::kOff);
    EXPECT_EQ(FramesIn(kept), 2);
    EXPECT_TRUE(DeleteFileA(kept.c_str()));
    return requests;
}

// What the keeping of "walk.avi", stopped after two frames, left in the folder (beside an
// older movie when olderBytes are given): the two frames under the movie's name with no box
// when nothing was there, or as "walk-stopped.avi" beside the older movie with a box saying
// where; or no file of them and a box saying they are lost, which says the movie is as it
// was only where one is. The older movie stays as it was; nothing else is in the folder, no
// movie is open, and MovieLeft names the kept file or nothing. The kept file goes again;
// true when there was one.
bool ExpectKeptOrToldLost(const TempDir& dir, const std::string& olderBytes, const RecordingSeam& seam) {
    const bool older = !olderBytes.empty();
    const std::string movie = dir.File("walk.avi"), aside = dir.File("walk-stopped.avi");
    const std::string kept = older ? aside : movie;
    EXPECT_FALSE(IsAviOpen());
    const bool isKept = GetFileAttributesA(kept.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::vector<std::string> expected;
    if (isKept) expected.push_back(older ? "walk-stopped.avi" : "walk.avi");
    if (older) expected.push_back("walk.avi");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(dir.Path()), expected);
    if (older) {
        EXPECT_TRUE(ReadFileBytes(movie) == olderBytes);
    }
    EXPECT_EQ(MovieLeft(), isKept ? kept : std::string());
    std::vector<int> boxes;
    if (isKept) {
        EXPECT_EQ(FramesIn(kept), 2);
        if (older) boxes.push_back(kMovieStoppedText);
    } else {
        boxes.push_back(older ? kMovieLostText : kMovieLostNothingThereText);
    }
    EXPECT_EQ(seam.BoxIds(), boxes);
    const std::string stopped = "The render was stopped: the frames rendered so far (2) ";
    if (seam.boxes.size() == 1 && isKept) {
        EXPECT_EQ(seam.boxes[0].text, stopped + "are kept in [ " + aside + " ]; [ " + movie + " ] is as it was.");
    } else if (seam.boxes.size() == 1) {
        EXPECT_EQ(seam.boxes[0].text, stopped + (older ? "could not be kept; [ " + movie + " ] is as it was."
                                                       : std::string("could not be kept.")));
        EXPECT_EQ(seam.boxes[0].kind, 7);
    }
    if (isKept) {
        EXPECT_TRUE(DeleteFileA(kept.c_str()));
    }
    return isKept;
}

}  // namespace

// A stopped movie whose keeping is refused memory at each pool request in turn (that request
// alone, and every one from it on), with nothing at the movie's name and beside an older
// movie: no unfinished file is ever left in the folder (a later run would remove it without
// a word); the two frames are kept, under the movie's name or beside the older movie with a
// box saying where (they were gone, and a box said so, when a request of the keeping was
// refused: the keeping asks for none now). The older movie stays as it was. Refused with a
// recovery point armed or quietly, as in the program, where none is armed around Render
// Frames (a name comes back empty), no refusal files them as "walk-stopped.avi" beside a free
// name, and no box says a movie that is not there is as it was.
TEST(AviMovie, AStoppedMovieRefusedMemoryIsKeptAndToldOrToldLost) {
    MovieCompressorOptions() = CompressorOptions();
    ASSERT_FALSE(IsOutOfMemoryRecoveryArmed());
    for (const bool older : {false, true}) {
        TempDir dir;
        const std::string movie = dir.File("walk.avi");
        const std::string olderBytes = older ? WriteOlderMovie(movie) : std::string();
        // (The keeping asks the pools for nothing now: request 1 from on refuses all there are.)
        const long long requests = KeepingRequests(movie, dir.File(older ? "walk-stopped.avi" : "walk.avi"));
        for (const bool armed : {true, false}) {
            for (const PoolFaultMode mode : {PoolFaultMode::kNth, PoolFaultMode::kFromNth}) {
                for (long long n = 1; n <= requests + 1; ++n) {
                    SCOPED_TRACE(std::string(older ? "beside an older movie" : "nothing at its name") +
                                 (armed ? ", armed" : ", quietly") +
                                 (mode == PoolFaultMode::kNth ? ", refused at request " : ", refused from request ") +
                                 std::to_string(n) + " of " + std::to_string(requests));
                    RecordingSeam seam;
                    WriteTwoOfFive(movie);
                    if (armed) {
                        // A refusal passes on to the command once the frames are kept or told lost.
                        LeftByRefusal(mode, n, [] { CloseAVI(); });
                    } else {
                        SetPoolFaults(mode, n);
                        EXPECT_NO_THROW(CloseAVI());
                        SetPoolFaults(PoolFaultMode::kOff);
                    }
                    const bool kept = ExpectKeptOrToldLost(dir, olderBytes, seam);
                    EXPECT_TRUE(kept) << "a refusal lost the frames";
                }
            }
        }
    }
}

// A movie takes its name, finished or stopped, asking the system for no memory once its
// frames are written (the room of the name it is left under was had when it opened): a
// request of the name's size refused then loses no frame, says nothing, and MovieLeft names
// the movie to play.
TEST(AviMovie, AMovieTakesItsNameWithoutAskingTheSystemForMemory) {
    MovieCompressorOptions() = CompressorOptions();
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "stopped after two frames");
        RecordingSeam seam;
        TempDir dir;
        // A name of a length nothing else of the last frame or the stop asks for.
        const std::string name = "walk" + std::string(61, 'w') + ".avi";
        const std::string movie = dir.File(name);
        const int last = finished ? 3 : 5;
        for (int frame = 1; frame <= 2; ++frame) {
            std::vector<uint8_t> dib = Frame(frame);
            ASSERT_EQ(AppendAviFrame(frame, 1, last, 1, 12, movie, Header(dib)), 1) << frame;
        }
        std::vector<uint8_t> third = Frame(3);
        {
            const RefuseRequestsOfSize refused(movie.size() + 1, 1);
            if (finished) {
                EXPECT_EQ(AppendAviFrame(3, 1, last, 1, 12, movie, Header(third)), 1);
            } else {
                EXPECT_NO_THROW(CloseAVI());
            }
        }
        EXPECT_FALSE(IsAviOpen());
        EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{name});
        EXPECT_EQ(FramesIn(movie), finished ? 3 : 2);
        EXPECT_EQ(MovieLeft(), movie);
        EXPECT_TRUE(seam.boxes.empty());
    }
}

namespace {

// A recording seam whose boxes are noted with the system's requests let through: the record
// is the test's own, not what the movie's end asks for.
class RefusalsPassBoxes : public RecordingSeam {
public:
    short MessageBox(int textId, const std::string& text, int kind, const std::string& caption) override {
        const LetRequestsThrough own;
        return RecordingSeam::MessageBox(textId, text, kind, caption);
    }
};

// The first two frames of a movie of three frames (the third finishes it) or of five (the
// run is stopped after two).
void WriteTwoFrames(const std::string& movie, bool finished) {
    for (int frame = 1; frame <= 2; ++frame) {
        std::vector<uint8_t> dib = Frame(frame);
        ASSERT_EQ(AppendAviFrame(frame, 1, finished ? 3 : 5, 1, 12, movie, Header(dib)), 1) << frame;
    }
    ASSERT_TRUE(IsAviOpen());
}

// The end of that movie: its third and last frame written (what AppendAviFrame answers), or
// the run stopped (1).
int EndMovie(const std::string& movie, bool finished, const std::vector<uint8_t>& last) {
    if (finished) return AppendAviFrame(3, 1, 3, 1, 12, movie, Header(last));
    CloseAVI();
    return 1;
}

std::string Unfinished(const TempDir& dir) {
    for (const std::string& name : FilesBelow(dir.Path()))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) return dir.File(name);
    return std::string();
}

}  // namespace

// A movie's end (its last frame written, or the run stopped after two) refused memory at each
// system request in turn (that request alone, and every one from it on, on the thread) and at
// each pool request in turn (with a recovery point armed, and quietly, as in the program, where
// none is armed around Render Frames), with nothing at its name and over an older movie, in a
// Japanese folder in code page 932: the frames are kept, under the movie's name (a finished
// movie replaces the older one) or, stopped over an older movie, as "walk-stopped.avi" with a
// box saying where; no unfinished file is left, the older movie stays as it was where it is
// not replaced, and MovieLeft names the kept movie. A finished movie was deleted whole when the
// system refused the 42 bytes of a wide copy of its name in the look before its final move.
TEST(AviMovie, AJapaneseOrPlainMovieIsKeptWhateverMemoryItsEndIsRefused) {
    MovieCompressorOptions() = CompressorOptions();
    ASSERT_FALSE(IsOutOfMemoryRecoveryArmed());
    const Japanese932Scope japanese;
    const std::string stem = japanese.Active() ? KX_SO KX_YAMA "walk" : "walk";
    const std::vector<uint8_t> last = Frame(3);
    for (const bool finished : {true, false}) {
        for (const bool older : {false, true}) {
            TempDir dir;
            const std::string movie = dir.File(stem + ".avi");
            const std::string olderBytes = older ? WriteOlderMovie(movie) : std::string();
            const bool beside = older && !finished;
            const std::string kept = dir.File(beside ? stem + "-stopped.avi" : stem + ".avi");
            // What the end left, and the folder as it was before the run again.
            auto check = [&](const RecordingSeam& seam, int answered, bool thrown) {
                if (!thrown) {
                    EXPECT_EQ(answered, 1);
                }
                EXPECT_FALSE(IsAviOpen());
                std::vector<std::string> files{beside ? stem + "-stopped.avi" : stem + ".avi"};
                if (beside) files.push_back(stem + ".avi");
                std::sort(files.begin(), files.end());
                EXPECT_EQ(FilesBelow(dir.Path()), files);
                EXPECT_EQ(FramesIn(kept), finished ? 3 : 2);
                EXPECT_EQ(MovieLeft(), kept);
                EXPECT_EQ(seam.BoxIds(), beside ? std::vector<int>{kMovieStoppedText} : std::vector<int>{});
                if (beside) {
                    EXPECT_TRUE(ReadFileBytes(movie) == olderBytes);
                    EXPECT_TRUE(DeleteFileA(kept.c_str()));
                } else if (older) {
                    EXPECT_TRUE(WriteFileBytes(movie, olderBytes));
                } else {
                    EXPECT_TRUE(DeleteFileA(movie.c_str()));
                }
            };
            long systemRequests = 0;
            long long poolRequests = 0;
            {
                RefusalsPassBoxes seam;
                WriteTwoFrames(movie, finished);
                int answered = 0;
                {
                    const RefuseRequests counted(0, false);
                    SetPoolFaults(PoolFaultMode::kCount);
                    answered = EndMovie(movie, finished, last);
                    poolRequests = CountedPoolRequests();
                    SetPoolFaults(PoolFaultMode::kOff);
                    systemRequests = counted.Requests();
                }
                check(seam, answered, false);
            }
            const std::string what = std::string(finished ? "finished" : "stopped") +
                                     (older ? " over an older movie" : " with nothing at its name");
            for (long n = 1; n <= systemRequests + 1; ++n) {
                for (const bool from : {false, true}) {
                    SCOPED_TRACE(
                        what +
                        (from ? ", the system refusing from request " : ", the system refusing request ") +
                        std::to_string(n) + " of " + std::to_string(systemRequests));
                    RefusalsPassBoxes seam;
                    WriteTwoFrames(movie, finished);
                    int answered = 0;
                    bool thrown = false;
                    {
                        const RefuseRequests refused(n, from);
                        try {
                            answered = EndMovie(movie, finished, last);
                        } catch (...) {
                            thrown = true;
                        }
                    }
                    EXPECT_FALSE(thrown);
                    check(seam, answered, thrown);
                }
            }
            for (const bool armed : {true, false}) {
                for (const PoolFaultMode mode : {PoolFaultMode::kNth, PoolFaultMode::kFromNth}) {
                    for (long long n = 1; n <= poolRequests + 1; ++n) {
                        SCOPED_TRACE(what + (armed ? ", the pools armed" : ", the pools quiet") +
                                     (mode == PoolFaultMode::kNth ? ", refusing request "
                                                                  : ", refusing from request ") +
                                     std::to_string(n) + " of " + std::to_string(poolRequests));
                        RefusalsPassBoxes seam;
                        WriteTwoFrames(movie, finished);
                        int answered = 0;
                        bool thrown = false;
                        if (armed) {
                            thrown =
                                LeftByRefusal(mode, n, [&] { answered = EndMovie(movie, finished, last); });
                        } else {
                            SetPoolFaults(mode, n);
                            EXPECT_NO_THROW(answered = EndMovie(movie, finished, last));
                            SetPoolFaults(PoolFaultMode::kOff);
                        }
                        check(seam, answered, thrown);
                    }
                }
            }
        }
    }
}

namespace {

// The unfinished file of a movie's end, held open as another program holds it (a viewer, a
// virus scanner): opened with the sharing asked when the end is about to keep it, once.
HANDLE g_holder = INVALID_HANDLE_VALUE;
DWORD g_holderSharing = 0;
void HoldTheUnfinishedFile(const String& unfinished) {
    if (g_holder != INVALID_HANDLE_VALUE) return;
    g_holder = CreateFileA(unfinished.Text(), GENERIC_READ, g_holderSharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
}
void LetTheUnfinishedFileGo() {
    if (g_holder != INVALID_HANDLE_VALUE) CloseHandle(g_holder);
    g_holder = INVALID_HANDLE_VALUE;
}

constexpr DWORD kNotHeld = ~DWORD(0);

}  // namespace

// A finished or stopped movie whose name is taken at its end, or whose unfinished file another
// program holds open, in a Japanese folder in code page 932: its frames are never lost. A
// folder or the user's file put at the name during the run, or a read-only older movie there,
// stays as it was: the frames are kept beside it ("walk-new.avi" for a finished movie, which
// the box says why, "walk-stopped.avi" for a stopped one). A held file that lets itself be read
// is kept by a copy (at the movie's name where it is free), and the held file goes once it is
// let go; one that lets nothing at it is kept where it was written, read-only so that no
// clean-up takes it, and the box names it. MovieLeft names the kept movie that plays. The
// finished movie was deleted whole at a folder, replaced the read-only file under Wine, and a
// held one was said to be lost but stayed under its hidden name for a later start to remove.
TEST(AviMovie, AJapaneseOrPlainMovieIsKeptWhateverStandsAtItsNameOrHoldsIt) {
    MovieCompressorOptions() = CompressorOptions();
    const Japanese932Scope japanese;
    const std::string stem = japanese.Active() ? KX_SO KX_YAMA "walk" : "walk";
    enum During { kNothing, kFolder, kUsersFile };
    const char* const kHeldWhere = "";  // kept where it was written
    struct Case {
        const char* what;
        bool older, readOnly;  // an older movie at the name when the run starts, read-only
        During during;         // put at the name after the first frames
        DWORD holder;          // the unfinished file held open at the end with this sharing
        const char* keptFinished;
        std::string why;  // the finished movie's box begins so (the movie's path for "%s")
        const char* keptStopped;
    };
    const std::vector<Case> cases = {
        {"a folder put at its name", false, false, kFolder, kNotHeld, "-new.avi",
         "A folder stands at [ %s ].", "-stopped.avi"},
        {"a read-only older movie at its name", true, true, kNothing, kNotHeld, "-new.avi",
         "[ %s ] is read-only.", "-stopped.avi"},
        {"the user's file put at its name", false, false, kUsersFile, kNotHeld, "-new.avi",
         "A file was put at [ %s ] while the movie was rendered.", "-stopped.avi"},
        {"held open, shared for reading and writing", false, false, kNothing,
         FILE_SHARE_READ | FILE_SHARE_WRITE, ".avi", "", ".avi"},
        {"held open, shared for reading and writing, over an older movie", true, false, kNothing,
         FILE_SHARE_READ | FILE_SHARE_WRITE, "-new.avi",
         "The movie's file is open in another program, which does not let it be moved.", "-stopped.avi"},
        {"held open, shared with no one", false, false, kNothing, 0, kHeldWhere,
         "The movie's file is open in another program, which does not let it be moved.", kHeldWhere},
    };
    for (const Case& c : cases) {
        for (const bool finished : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (finished ? ", finished" : ", stopped"));
            TempDir dir;
            const std::string movie = dir.File(stem + ".avi");
            const std::string olderBytes = c.older ? WriteOlderMovie(movie) : std::string();
            if (c.readOnly) {
                ASSERT_TRUE(SetFileAttributesA(movie.c_str(), FILE_ATTRIBUTE_READONLY));
            }
            RecordingSeam seam;
            WriteTwoFrames(movie, finished);
            if (c.during == kFolder) {
                ASSERT_TRUE(CreateDirectoryA(movie.c_str(), nullptr));
            }
            if (c.during == kUsersFile) {
                ASSERT_TRUE(WriteFileBytes(movie, "the user's"));
            }
            const std::string unfinished = Unfinished(dir);
            ASSERT_FALSE(unfinished.empty());
            g_holderSharing = c.holder;
            if (c.holder != kNotHeld) BeforeWorkIsKeptForTests(HoldTheUnfinishedFile);
            const std::vector<uint8_t> last = Frame(3);
            EXPECT_EQ(EndMovie(movie, finished, last), 1);
            BeforeWorkIsKeptForTests(nullptr);
            EXPECT_FALSE(IsAviOpen());
            EXPECT_EQ(c.holder != kNotHeld, g_holder != INVALID_HANDLE_VALUE) << "the hook held the file";
            const char* tail = finished ? c.keptFinished : c.keptStopped;
            const bool where = tail == kHeldWhere;
            const std::string kept = where ? unfinished : dir.File(stem + tail);
            // The user's files as they were.
            if (c.older) {
                EXPECT_TRUE(ReadFileBytes(movie) == olderBytes || (kept == movie && finished));
                EXPECT_EQ((GetFileAttributesA(movie.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, c.readOnly);
            }
            if (c.during == kFolder) {
                EXPECT_NE(GetFileAttributesA(movie.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
            }
            if (c.during == kUsersFile) {
                EXPECT_EQ(ReadFileBytes(movie), "the user's");
            }
            // The box: none where the movie has its name, else where it is kept (and for a
            // finished movie why first).
            if (kept == movie) {
                EXPECT_TRUE(seam.boxes.empty());
            } else {
                ASSERT_EQ(seam.boxes.size(), 1u);
                std::string said;
                if (finished) {
                    char why[1024];
                    std::snprintf(why, sizeof why, c.why.c_str(), movie.c_str());
                    said = std::string(why) + "\n\nThe movie's frames (3) are kept in [ " + kept +
                           " ] instead; [ " + movie + " ] is as it was.";
                } else {
                    said = "The render was stopped: the frames rendered so far (2) are kept in [ " + kept +
                           " ]; [ " + movie + " ] is as it was.";
                }
                EXPECT_EQ(seam.boxes[0].text, said);
                EXPECT_EQ(seam.boxes[0].kind, finished ? 7 : 0);
            }
            EXPECT_EQ(MovieLeft(), where ? std::string() : kept);
            // While the file is held nothing else is in the folder but what the holder holds.
            std::vector<std::string> files{kept.substr(dir.Path().size())};
            if (kept != movie && (c.older || c.during == kUsersFile)) files.push_back(stem + ".avi");
            if (c.holder != kNotHeld && !where) files.push_back(unfinished.substr(dir.Path().size()));
            std::sort(files.begin(), files.end());
            EXPECT_EQ(FilesBelow(dir.Path()), files);
            LetTheUnfinishedFileGo();
            // Once let go, the held file goes with the next movie's end or start; one kept
            // where it was written stays, read-only.
            CloseAVI();
            files.erase(std::remove(files.begin(), files.end(), unfinished.substr(dir.Path().size())),
                        files.end());
            if (where) files.push_back(unfinished.substr(dir.Path().size()));
            std::sort(files.begin(), files.end());
            EXPECT_EQ(FilesBelow(dir.Path()), files);
            if (where) {
                EXPECT_NE(GetFileAttributesA(kept.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
                ASSERT_TRUE(CopyFileA(kept.c_str(), dir.File("check.avi").c_str(), TRUE));
                EXPECT_EQ(FramesIn(dir.File("check.avi")), finished ? 3 : 2);
            } else {
                EXPECT_EQ(FramesIn(kept), finished ? 3 : 2);
            }
        }
    }
}

// A movie whose path passes the 127 bytes the media files' own open takes is written (by its
// short name, which Video for Windows is given). Stopped beside an older movie whose name
// leaves no room for "-stopped", it is kept under the start of its name that fits, cut on
// whole characters (in code page 932 a character's second byte may be "\": ソ is 83 5C), in
// every form the disk keeps names (Wine keeps them in UTF-8 on a Unix disk, where ソ is three
// bytes), and the box says where. (The movies are read back by their short names too.)
TEST(AviMovie, AStoppedMovieOfALongJapaneseOrAccentedNameIsKeptUnderTheStartThatFits) {
    MovieCompressorOptions() = CompressorOptions();
    const Japanese932Scope japanese;
    // A character of the name, its bytes in UTF-8 on the disk, and how many the name holds:
    // as many as a name of 255 bytes there takes with ".avi".
    const std::string character = japanese.Active() ? KX_SO : "\xE9";  // ソ, or é in code page 1252
    const std::size_t utf8 = japanese.Active() ? 3 : 2;
    const std::size_t count = (255 - 4) / utf8;
    std::string stem;
    for (std::size_t i = 0; i < count; ++i) stem += character;
    RecordingSeam seam;
    TempDir dir;
    const std::string movie = dir.File(stem + ".avi");
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<uint8_t> dib = Frame(frame);
        ASSERT_EQ(AppendAviFrame(frame, 1, 3, 1, 12, movie, Header(dib)), 1);
    }
    ASSERT_EQ(FramesIn(MediaOpenName(movie)), 3);
    WriteTwoOfFive(movie);
    CloseAVI();
    // The start of the name that fits with "-stopped.avi", in whole characters.
    const std::size_t fits = std::min((255 - 12) / utf8, 259 - dir.Path().size() - 12);
    std::string start;
    for (std::size_t i = 0; i < fits; ++i) start += character;
    const std::string aside = start + "-stopped.avi";
    std::vector<std::string> expected{aside, stem + ".avi"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(dir.Path()), expected);
    EXPECT_EQ(FramesIn(MediaOpenName(dir.File(aside))), 2);
    EXPECT_EQ(FramesIn(MediaOpenName(movie)), 3);
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMovieStoppedText});
    EXPECT_EQ(seam.boxes[0].text, "The render was stopped: the frames rendered so far (2) are kept in [ " +
                                      dir.File(aside) + " ]; [ " + movie + " ] is as it was.");
}

namespace {

// The bytes of a movie file the system's writer makes of `frames` frames of kW x kH.
uint64_t MovieBytesOf(int frames) {
    MovieFileCount count;
    for (int n = 0; n < frames; ++n) {
        count.chunkBytes += MovieChunkBytes(((kW * 3 + 3) / 4) * 4 * kH);
        ++count.frames;
    }
    return MovieFileBytes(count);
}

// Every frame of the movie file at `path` is frame `first`, `first` + 1, ... as rendered (by
// the picture cache, as a rotoscope reads it); the file is sound and no longer than counted.
void ExpectFramesOf(const std::string& path, int first, int count) {
    SCOPED_TRACE(path);
    InstallAviReader();
    MovieLayout layout;
    ASSERT_EQ(CheckMovieFile(path, &layout), MovieFault::kSound);
    EXPECT_EQ(layout.framesWhole, static_cast<uint32_t>(count));
    EXPECT_EQ(layout.framesSaid, static_cast<uint32_t>(count));
    // (A file the end made sound again has no room the writer leaves after its index.)
    EXPECT_LE(layout.fileBytes, MovieBytesOf(count));
    EXPECT_GE(layout.fileBytes + 20, MovieBytesOf(count));
    EXPECT_EQ(FramesIn(MediaOpenName(path)), count);
    for (int n = 0; n < count; ++n) {
        Image* image = GetImage(MediaOpenName(path), n + 1, kLoadPlainRows);
        ASSERT_NE(image, nullptr) << n;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(GetImagePixel(*image, x, y), Expected(first + n, x, y)) << n << " at " << x << "," << y;
    }
    FreeAllImages();
}

// Frames 1 to `count` of a range of `last` written (Frame(`offset` + n) for frame n, so a
// render's frames may be its own).
void WriteFrames(const std::string& movie, int count, int last, int offset = 0) {
    for (int frame = 1; frame <= count; ++frame) {
        std::vector<uint8_t> dib = Frame(offset + frame);
        ASSERT_EQ(AppendAviFrame(frame, 1, last, 1, 12, movie, Header(dib)), 1) << frame;
    }
}

struct LimitScope {
    explicit LimitScope(uint64_t bytes) { SetMovieFileLimitForTests(bytes); }
    ~LimitScope() { SetMovieFileLimitForTests(0); }
};

}  // namespace

// A movie whose file would pass what one movie file holds goes on in a next file beside the
// first, counted by the bytes the system's writer puts in it (headers, chunks, padding, the
// index it writes at the end): at a limit (lowered for the test) that holds exactly four frames,
// each file holds four and is as long as counted, and every frame reads back as rendered, by
// ffprobe too (below). Finished, the first file takes the movie's name over the older movie and
// the next ones "walk-2.avi", "walk-3.avi" (a file standing at such a name stays, and the box
// says so: the next is kept as "walk-2-new.avi"); stopped over an older movie, the files are "walk-stopped.avi" and
// "walk-stopped-2.avi", and the older one is as it was. The box names each file and its frames.
// Japanese names in code page 932, accented ones in 1252.
TEST(AviMovie, AJapaneseOrAccentedMovieGoesOnInANextFileBeforeItsFilePassesWhatAFileHolds) {
    MovieCompressorOptions() = CompressorOptions();
    const Japanese932Scope japanese;
    const std::string stem = japanese.Active() ? KX_SO KX_YAMA "walk" : "w\xE9lk";
    const LimitScope limit(MovieBytesOf(4) + kMovieFileMargin);
    const std::string says = std::to_string(MovieBytesOf(4) + kMovieFileMargin);
    TempDir dir;
    const std::string movie = dir.File(stem + ".avi");
    const std::string olderBytes = WriteOlderMovie(movie);
    {
        // Finished: ten frames in three files; a file stands where the second would go.
        ASSERT_TRUE(WriteFileBytes(dir.File(stem + "-2.avi"), "the user's"));
        RecordingSeam seam;
        WriteFrames(movie, 10, 10);
        EXPECT_FALSE(IsAviOpen());
        EXPECT_EQ(ReadFileBytes(dir.File(stem + "-2.avi")), "the user's");
        ExpectFramesOf(movie, 1, 4);
        ExpectFramesOf(dir.File(stem + "-2-new.avi"), 5, 4);
        ExpectFramesOf(dir.File(stem + "-3.avi"), 9, 2);
        EXPECT_EQ(MovieLeft(), movie);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{13441});
        EXPECT_EQ(seam.boxes[0].text, "The movie's frames (10) are kept in 3 files, as one movie file holds at most " +
                                          says + " bytes:\n[ " + movie + " ]: frames 1 to 4\n[ " +
                                          dir.File(stem + "-2-new.avi") + " ]: frames 5 to 8\n[ " +
                                          dir.File(stem + "-3.avi") + " ]: frames 9 to 10\n[ " +
                                          dir.File(stem + "-2.avi") + " ] was left as it is: it is no file of this movie.");
        EXPECT_EQ(seam.boxes[0].kind, 0);
        std::vector<std::string> files{stem + ".avi", stem + "-2.avi", stem + "-2-new.avi", stem + "-3.avi"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesBelow(dir.Path()), files);
        for (const std::string& name : files) ASSERT_TRUE(DeleteFileA(dir.File(name).c_str()));
    }
    {
        // Exactly as many frames as a file holds: one file, no box.
        RecordingSeam seam;
        WriteFrames(movie, 4, 4);
        ExpectFramesOf(movie, 1, 4);
        EXPECT_TRUE(seam.boxes.empty());
        EXPECT_TRUE(WriteFileBytes(movie, olderBytes));
    }
    {
        // Stopped after six frames over the older movie.
        RecordingSeam seam;
        WriteFrames(movie, 6, 10);
        CloseAVI();
        EXPECT_TRUE(ReadFileBytes(movie) == olderBytes);
        ExpectFramesOf(dir.File(stem + "-stopped.avi"), 1, 4);
        ExpectFramesOf(dir.File(stem + "-stopped-2.avi"), 5, 2);
        EXPECT_EQ(MovieLeft(), dir.File(stem + "-stopped.avi"));
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{13442});
        EXPECT_EQ(seam.boxes[0].text,
                  "The render was stopped: the frames rendered so far (6) are kept in 2 files, as one movie file "
                  "holds at most " +
                      says + " bytes:\n[ " + dir.File(stem + "-stopped.avi") + " ]: frames 1 to 4\n[ " +
                      dir.File(stem + "-stopped-2.avi") + " ]: frames 5 to 6\n[ " + movie + " ] is as it was.");
        std::vector<std::string> files{stem + ".avi", stem + "-stopped.avi", stem + "-stopped-2.avi"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesBelow(dir.Path()), files);
    }
    // The files ffprobe reads after the test: a movie of two files, each at the limit or below.
    if (!japanese.Active()) {
        CreateDirectoryA(KX_AVI_PROBE_DIR, nullptr);
        const std::string probe = std::string(KX_AVI_PROBE_DIR) + "\\parts.avi";
        DeleteFileA(probe.c_str());
        DeleteFileA((std::string(KX_AVI_PROBE_DIR) + "\\parts-2.avi").c_str());
        RecordingSeam seam;
        WriteFrames(probe, 7, 7);
        ExpectFramesOf(probe, 1, 4);
        ExpectFramesOf(std::string(KX_AVI_PROBE_DIR) + "\\parts-2.avi", 5, 3);
    }
}

// The files a movie in several files plays are the ones the movie left, each as it left it
// (found by what the file is: marked as the movie's file of its place, listed by its first
// file with its length): its first file asked for by any name of it (another case of its
// letters, a Japanese name in a folder whose second byte is "\\") plays them all; another
// movie put in its first file's place since plays alone; a next file removed, replaced or cut
// short since is left out, and the rest play. Japanese names in code page 932, accented ones
// in 1252.
TEST(AviMovie, AJapaneseOrAccentedMoviesFilesArePlayedOnlyAsTheMovieLeftThem) {
    MovieCompressorOptions() = CompressorOptions();
    const Japanese932Scope japanese;
    TempDir dir;
    const std::string folder = dir.File(japanese.Active() ? KX_HYO : "d\xE9j\xE0");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string stem = folder + "\\" + (japanese.Active() ? KX_HYO "walk" : "w\xE9lk");
    const std::string movie = stem + ".avi", second = stem + "-2.avi", third = stem + "-3.avi";
    const std::string asked = stem + ".AVI";
    const std::string copy = dir.File("copy.avi");
    struct Case {
        const char* what;
        std::string asked;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"as it left them", movie, {movie, second, third}},
        {"asked for in capitals", asked, {asked, second, third}},
        {"another movie in its first file's place", movie, {movie}},
        {"its second file replaced", movie, {movie, third}},
        {"its second file removed", movie, {movie, third}},
        {"its second file cut short", movie, {movie, third}},
        {"its second file asked for", second, {second}},
    };
    for (const Case& c : cases) {
        {
            RecordingSeam seam;
            const LimitScope limit(MovieBytesOf(2) + kMovieFileMargin);
            WriteFrames(movie, 5, 5);
            ASSERT_EQ(seam.BoxIds(), std::vector<int>{13441}) << c.what;
        }
        const std::string what = c.what;
        if (what == "another movie in its first file's place") {
            // Of the same length: another render of as many frames, elsewhere, moved there.
            {
                RecordingSeam quiet;
                const LimitScope limit(MovieBytesOf(2) + kMovieFileMargin);
                WriteFrames(copy, 2, 2);
            }
            ASSERT_TRUE(MoveFileExA(copy.c_str(), movie.c_str(), MOVEFILE_REPLACE_EXISTING));
        } else if (what == "its second file replaced") {
            ASSERT_TRUE(CopyFileA(third.c_str(), second.c_str(), FALSE));
        } else if (what == "its second file removed") {
            ASSERT_TRUE(DeleteFileA(second.c_str()));
        } else if (what == "its second file cut short") {
            const HANDLE cut = CreateFileA(second.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(cut, INVALID_HANDLE_VALUE);
            SetFilePointer(cut, -40, nullptr, FILE_END);
            SetEndOfFile(cut);
            CloseHandle(cut);
        }
        EXPECT_EQ(MovieFilesOf(c.asked), c.files) << c.what;
        DeleteFileA(second.c_str());
        DeleteFileA(third.c_str());
    }
}

// A movie in several files rendered again to its name replaces the older movie's own files,
// found by what they are (each marked as a file of that movie at its place, and listed by its
// first file), and leaves none of them behind; a user's own file at a next file's name, or at a
// name that merely looks numbered, stays as it is, and the box says so for the one the movie
// would have taken. Three renders of two frames a file: six frames in three files; five, after
// the user put a file of their own at the second file's name (which goes to "-2-new"); three,
// in two files, the older third file removed with the end. After each render the folder holds
// that render's files and the user's alone, every frame reads back as that render drew it, and
// its first file plays them all. A render stopped over it leaves the movie and its files as
// they were; one finished in one file leaves that file alone. Japanese names in code page 932
// (second bytes "\\"), accented ones in 1252.
TEST(AviMovie, AJapaneseOrAccentedMovieRenderedAgainReplacesOnlyItsOwnFiles) {
    MovieCompressorOptions() = CompressorOptions();
    const Japanese932Scope japanese;
    const std::string stem = japanese.Active() ? KX_SO KX_HYO "walk" : "w\xE9lk";
    const LimitScope limit(MovieBytesOf(2) + kMovieFileMargin);
    const std::string says = std::to_string(MovieBytesOf(2) + kMovieFileMargin);
    TempDir dir;
    auto name = [&](const std::string& adds) { return stem + adds + ".avi"; };
    auto file = [&](const std::string& adds) { return dir.File(name(adds)); };
    const std::string movie = file("");
    // A user's file whose name only looks like a next file's.
    ASSERT_TRUE(WriteFileBytes(file("-4"), "the user's own -4"));
    struct Render {
        const char* what;
        int frames, offset;
        std::vector<std::pair<std::string, int>> files;  // each file's adds and its frames
        std::vector<std::string> leftAsItWas;            // the user's files the box names
    };
    const std::vector<Render> renders = {
        {"six frames", 6, 0, {{"", 2}, {"-2", 2}, {"-3", 2}}, {}},
        {"five frames, a user's file at the second's name", 5, 10, {{"", 2}, {"-2-new", 2}, {"-3", 1}}, {"-2"}},
        {"three frames", 3, 20, {{"", 2}, {"-2-new", 1}}, {"-2"}},
    };
    for (const Render& r : renders) {
        SCOPED_TRACE(r.what);
        if (r.offset == 10) {
            ASSERT_TRUE(DeleteFileA(file("-2").c_str()));
            ASSERT_TRUE(WriteFileBytes(file("-2"), "the user's own -2"));
        }
        RecordingSeam seam;
        WriteFrames(movie, r.frames, r.frames, r.offset);
        EXPECT_FALSE(IsAviOpen());
        std::vector<std::string> expected{name("-4")}, played;
        int first = r.offset + 1;
        std::string text = "The movie's frames (" + std::to_string(r.frames) + ") are kept in " +
                           std::to_string(r.files.size()) + " files, as one movie file holds at most " + says +
                           " bytes:";
        for (const auto& [adds, frames] : r.files) {
            ExpectFramesOf(file(adds), first, frames);
            text += "\n[ " + file(adds) + " ]: frames " + std::to_string(first - r.offset) + " to " +
                    std::to_string(first - r.offset + frames - 1);
            first += frames;
            expected.push_back(name(adds));
            played.push_back(file(adds));
        }
        for (const std::string& adds : r.leftAsItWas) {
            expected.push_back(name(adds));
            text += "\n[ " + file(adds) + " ] was left as it is: it is no file of this movie.";
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesBelow(dir.Path()), expected);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{13441});
        EXPECT_EQ(seam.boxes[0].text, text);
        EXPECT_EQ(MovieFilesOf(movie), played);
        EXPECT_EQ(ReadFileBytes(file("-4")), "the user's own -4");
        if (!r.leftAsItWas.empty()) {
            EXPECT_EQ(ReadFileBytes(file("-2")), "the user's own -2");
        }
    }
    // Stopped over it: the movie and its files stay as they were, the frames kept beside them.
    const std::string firstBytes = ReadFileBytes(movie), secondBytes = ReadFileBytes(file("-2-new"));
    RecordingSeam seam;
    WriteFrames(movie, 3, 6);
    CloseAVI();
    EXPECT_TRUE(ReadFileBytes(movie) == firstBytes);
    EXPECT_TRUE(ReadFileBytes(file("-2-new")) == secondBytes);
    ExpectFramesOf(file("-stopped"), 1, 2);
    ExpectFramesOf(file("-stopped-2"), 3, 1);
    EXPECT_EQ(MovieFilesOf(movie), (std::vector<std::string>{movie, file("-2-new")}));
    EXPECT_EQ(MovieFilesOf(file("-stopped")), (std::vector<std::string>{file("-stopped"), file("-stopped-2")}));
    std::vector<std::string> expected{name(""), name("-2"), name("-2-new"), name("-4"), name("-stopped"),
                                      name("-stopped-2")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(dir.Path()), expected);
    // Finished again in one file: the older movie's second file goes with it, without a box;
    // the stopped movie beside it is another movie, and stays.
    seam.boxes.clear();
    WriteFrames(movie, 2, 2, 30);
    ExpectFramesOf(movie, 31, 2);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(MovieFilesOf(movie), std::vector<std::string>{movie});
    expected = {name(""), name("-2"), name("-4"), name("-stopped"), name("-stopped-2")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(dir.Path()), expected);
}

// A file of the older movie that cannot go (another program holds it open, sharing nothing)
// stays, and the box names it and says why; the new movie is kept whole all the same. One the
// user changed since it was written (here cut short) is no longer the older movie's: it stays
// too, and is no file of the new movie.
TEST(AviMovie, AnOlderMoviesFileThatCannotGoStaysAndIsTold) {
    MovieCompressorOptions() = CompressorOptions();
    const LimitScope limit(MovieBytesOf(2) + kMovieFileMargin);
    TempDir dir;
    const std::string movie = dir.File("walk.avi"), second = dir.File("walk-2.avi"), third = dir.File("walk-3.avi"),
                      fourth = dir.File("walk-4.avi");
    {
        RecordingSeam seam;
        WriteFrames(movie, 8, 8, 0);
    }
    // The fourth file cut short by another program.
    const HANDLE cut = CreateFileA(fourth.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(cut, INVALID_HANDLE_VALUE);
    SetFilePointer(cut, -40, nullptr, FILE_END);
    SetEndOfFile(cut);
    CloseHandle(cut);
    const std::string fourthBytes = ReadFileBytes(fourth);
    // Three frames, the third file held open by another program from the second frame on.
    RecordingSeam seam;
    HANDLE held = INVALID_HANDLE_VALUE;
    for (int frame = 1; frame <= 3; ++frame) {
        if (frame == 2) held = CreateFileA(third.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        std::vector<uint8_t> dib = Frame(10 + frame);
        ASSERT_EQ(AppendAviFrame(frame, 1, 3, 1, 12, movie, Header(dib)), 1) << frame;
    }
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CloseHandle(held);
    ExpectFramesOf(movie, 11, 2);
    ExpectFramesOf(second, 13, 1);
    EXPECT_TRUE(ReadFileBytes(fourth) == fourthBytes);
    EXPECT_EQ(FilesBelow(dir.Path()), (std::vector<std::string>{"walk-2.avi", "walk-3.avi", "walk-4.avi", "walk.avi"}));
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{13441});
    const std::string& text = seam.boxes[0].text;
    const std::string told = "\n[ " + third + " ], a file of the movie rendered there before, could not be removed: ";
    EXPECT_NE(text.find(told), std::string::npos) << text;
    EXPECT_EQ(text.find(fourth), std::string::npos) << text;
    EXPECT_EQ(seam.boxes[0].kind, 7);
    EXPECT_EQ(MovieFilesOf(movie), (std::vector<std::string>{movie, second}));
}

// A system writer that holds frames back in a buffer of its own, so the file grows later than
// each frame's write (the disk shows nothing of the first frames): the movie is not taken for
// one the disk took short. Every frame is kept, finished and stopped, in one file or going on
// in a next one at the limit, and reads back as rendered.
TEST(AviMovie, AWriterThatHoldsFramesBackKeepsEveryFrame) {
    MovieCompressorOptions() = CompressorOptions();
    struct HeldBack {
        HeldBack() { HoldMovieBytesBackForTests(64 * 1024); }
        ~HeldBack() { HoldMovieBytesBackForTests(0); }
    } heldBack;
    TempDir dir;
    const std::string movie = dir.File("walk.avi");
    {
        RecordingSeam seam;
        WriteFrames(movie, 6, 6);
        EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
        ExpectFramesOf(movie, 1, 6);
    }
    {
        RecordingSeam seam;
        const LimitScope limit(MovieBytesOf(4) + kMovieFileMargin);
        WriteFrames(movie, 10, 10);
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{13441});
        ExpectFramesOf(movie, 1, 4);
        ExpectFramesOf(dir.File("walk-2.avi"), 5, 4);
        ExpectFramesOf(dir.File("walk-3.avi"), 9, 2);
    }
    {
        RecordingSeam seam;
        WriteFrames(movie, 3, 6);
        CloseAVI();
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{13419});
        ExpectFramesOf(dir.File("walk-stopped.avi"), 1, 3);
    }
}

// A frame the system's writer refuses ends the movie: every whole frame before it is kept, as
// a stopped run keeps them (at the movie's name where nothing stood, else beside the older
// movie, which stays), and the box says why and how many; the first frame refused keeps
// nothing and says so. In a second file of a movie the first stays whole too.
TEST(AviMovie, AFrameTheWriterRefusesKeepsEveryWholeFrameBeforeIt) {
    MovieCompressorOptions() = CompressorOptions();
    const std::string error = std::to_string(static_cast<long>(AVIERR_FILEWRITE));
    struct Case {
        const char* what;
        bool older;
        int refused;     // the frame whose write is refused
        uint64_t limit;  // 0: the format's
        std::vector<std::pair<std::string, int>> kept;  // files and their frames
        std::string where;  // the box's second paragraph; "%m" the movie, "%s" the first file
    };
    const std::vector<Case> cases = {
        {"nothing at the name", false, 4, 0, {{"walk.avi", 3}}, "The whole frames (3) are kept in [ %m ]."},
        {"over an older movie", true, 3, 0, {{"walk-stopped.avi", 2}},
         "The whole frames (2) are kept in [ %s ]; [ %m ] is as it was."},
        {"the first frame", false, 1, 0, {}, "No frame could be kept."},
        {"the first frame, over an older movie", true, 1, 0, {}, "No frame could be kept; [ %m ] is as it was."},
        {"in the second file", false, 6, MovieBytesOf(4) + kMovieFileMargin, {{"walk.avi", 4}, {"walk-2.avi", 1}},
         "The whole frames (5) are kept in 2 files:\n[ %m ]: frames 1 to 4\n[ %2 ]: frames 5 to 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string movie = dir.File("walk.avi");
        const std::string olderBytes = c.older ? WriteOlderMovie(movie) : std::string();
        const LimitScope limit(c.limit);
        RecordingSeam seam;
        FailMovieFrameWriteForTests(c.refused);
        for (int frame = 1; frame < c.refused; ++frame) {
            std::vector<uint8_t> dib = Frame(frame);
            ASSERT_EQ(AppendAviFrame(frame, 1, 8, 1, 12, movie, Header(dib)), 1) << frame;
        }
        std::vector<uint8_t> dib = Frame(c.refused);
        EXPECT_EQ(AppendAviFrame(c.refused, 1, 8, 1, 12, movie, Header(dib)), 0);
        FailMovieFrameWriteForTests(0);
        EXPECT_FALSE(IsAviOpen());
        if (c.older) {
            EXPECT_TRUE(ReadFileBytes(movie) == olderBytes);
        }
        std::vector<std::string> files;
        int first = 1;
        for (const auto& kept : c.kept) {
            ExpectFramesOf(dir.File(kept.first), first, kept.second);
            first += kept.second;
            files.push_back(kept.first);
        }
        if (c.older && (c.kept.empty() || c.kept[0].first != "walk.avi")) files.push_back("walk.avi");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesBelow(dir.Path()), files);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{13433});
        std::string where = c.where;
        for (const auto& [mark, name] : {std::pair<std::string, std::string>{"%m", movie},
                                         {"%s", dir.File("walk-stopped.avi")},
                                         {"%2", dir.File("walk-2.avi")}})
            for (std::size_t at; (at = where.find(mark)) != std::string::npos;) where.replace(at, 2, name);
        EXPECT_EQ(seam.boxes[0].text, "Frame " + std::to_string(c.refused) +
                                          " of the movie could not be written: AVIStreamWrite error " + error +
                                          ".\n\n" + where);
        EXPECT_EQ(seam.boxes[0].kind, 7);
        EXPECT_EQ(MovieLeft(), c.kept.empty() ? std::string() : dir.File(c.kept[0].first));
    }
}

// A run whose disk fills part way (run by kx_imaging_movie_disk_full under a file size limit,
// the signal a write past it sends ignored, as a disk that takes no larger file: the system's
// writer answers every write as done): the frame the disk took short ends the movie, the file
// is cut to its whole frames and given their index, every one of them reads back as rendered
// (and by ffprobe, after the test), and the box says how many there are.
TEST(AviMovieDiskFull, EveryWholeFrameIsKeptAndTheUserToldHowMany) {
    const char* limitText = std::getenv("KX_FILE_SIZE_LIMIT");
    if (!limitText) GTEST_SKIP() << "run under a file size limit by kx_imaging_movie_disk_full";
    const uint64_t fileLimit = std::strtoull(limitText, nullptr, 10);
    MovieCompressorOptions() = CompressorOptions();
    const int w = 640, h = 480;
    auto frameOf = [&](int n) {
        std::vector<uint8_t> dib = TestDib(w, h);
        for (int y = 0; y < h; y += 1)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = TestDibPixel(dib, x, y);
                p[0] = static_cast<uint8_t>(n * 7 + x);
                p[1] = static_cast<uint8_t>(y + n);
                p[2] = static_cast<uint8_t>(n * 13);
            }
        return dib;
    };
    // The first frame whose chunk ends past the limit: the frames before it are whole.
    const uint64_t chunk = MovieChunkBytes(uint64_t(w) * h * 3);
    const int whole = static_cast<int>((fileLimit - 2048) / chunk);
    CreateDirectoryA(KX_AVI_PROBE_DIR, nullptr);
    const std::string movie = std::string(KX_AVI_PROBE_DIR) + "\\full.avi";
    DeleteFileA(movie.c_str());
    RecordingSeam seam;
    int frame = 1;
    for (; frame <= whole + 5; ++frame) {
        std::vector<uint8_t> dib = frameOf(frame);
        if (!AppendAviFrame(frame, 1, whole + 5, 1, 25, movie, Header(dib))) break;
    }
    EXPECT_EQ(frame, whole + 1) << "the frame the disk took short ends the movie";
    EXPECT_FALSE(IsAviOpen());
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{13434});
    EXPECT_EQ(seam.boxes[0].text, "Frame " + std::to_string(whole + 1) +
                                      " of the movie did not reach the disk whole: the disk is full, or takes no "
                                      "larger file.\n\nThe whole frames (" +
                                      std::to_string(whole) + ") are kept in [ " + movie + " ].");
    MovieLayout layout;
    ASSERT_EQ(CheckMovieFile(movie, &layout), MovieFault::kSound);
    EXPECT_EQ(layout.framesWhole, static_cast<uint32_t>(whole));
    EXPECT_EQ(layout.framesSaid, static_cast<uint32_t>(whole));
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int n = 1; n <= whole; ++n) {
        AviInfo info;
        ASSERT_TRUE(ReadAviFrame(n, movie, rgb.data(), rgb.size(), &info)) << n;
        EXPECT_EQ(info.frameCount, whole);
        const std::vector<uint8_t> dib = frameOf(n);
        for (int y = 0; y < h; y += 37)
            for (int x = 0; x < w; x += 11) {
                const uint8_t* p = TestDibPixel(const_cast<std::vector<uint8_t>&>(dib), x, y);
                const uint8_t* q = rgb.data() + (size_t(y) * w + x) * 3;
                ASSERT_EQ(q[0], p[2]) << n;
                ASSERT_EQ(q[1], p[1]) << n;
                ASSERT_EQ(q[2], p[0]) << n;
            }
    }
}

// A run whose disk fills within the room of the index after the last whole frame (run by
// kx_imaging_movie_index_full under a file size limit a few blocks short of the index, at
// several points within its room: KX_INDEX_ROOM bytes of room left where the last frame ends):
// every frame reaches the disk, and the index the system's writer puts there at the close is
// cut short. The movie is mended to the frames whose index fits, each write of the mending seen
// to reach the disk, and the frames the box names are the movie the check passes, every one
// as rendered (and by ffprobe, after the test).
TEST(AviMovieIndexFull, TheFramesTheBoxNamesAreKeptAndTheCheckPassesTheFile) {
    const char* limitText = std::getenv("KX_FILE_SIZE_LIMIT");
    const char* roomText = std::getenv("KX_INDEX_ROOM");
    if (!limitText || !roomText) GTEST_SKIP() << "run under a file size limit by kx_imaging_movie_index_full";
    const uint64_t fileLimit = std::strtoull(limitText, nullptr, 10), room = std::strtoull(roomText, nullptr, 10);
    MovieCompressorOptions() = CompressorOptions();
    const int w = 32, h = 24;
    auto frameOf = [&](int n) {
        std::vector<uint8_t> dib = TestDib(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = TestDibPixel(dib, x, y);
                p[0] = static_cast<uint8_t>(n + x);
                p[1] = static_cast<uint8_t>(n >> 8);
                p[2] = static_cast<uint8_t>(y * 7);
            }
        return dib;
    };
    const uint64_t chunk = MovieChunkBytes(uint64_t(w) * h * 3);
    const int frames = static_cast<int>((fileLimit - room - 2048) / chunk);
    ASSERT_GT(8 + 16 * uint64_t(frames) + 20, fileLimit - 2048 - frames * chunk) << "the index does not fit";
    // The most frames whose chunks and index fit.
    int whole = 0;
    while (2048 + (whole + 1) * (chunk + 16) + 8 <= fileLimit) ++whole;
    CreateDirectoryA(KX_AVI_PROBE_DIR, nullptr);
    const std::string movie = std::string(KX_AVI_PROBE_DIR) + "\\index-full-" + roomText + ".avi";
    DeleteFileA(movie.c_str());
    RecordingSeam seam;
    for (int frame = 1; frame <= frames; ++frame) {
        std::vector<uint8_t> dib = frameOf(frame);
        ASSERT_EQ(AppendAviFrame(frame, 1, frames, 1, 25, movie, Header(dib)), frame < frames ? 1 : 0) << frame;
    }
    EXPECT_FALSE(IsAviOpen());
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{13435});
    EXPECT_EQ(seam.boxes[0].text, "Only " + std::to_string(whole) + " of the movie's " + std::to_string(frames) +
                                      " frames reached the disk whole: the disk is full, or takes no larger file." +
                                      "\n\nThe whole frames (" + std::to_string(whole) + ") are kept in [ " + movie +
                                      " ].");
    EXPECT_EQ(MovieLeft(), movie);
    MovieLayout layout;
    ASSERT_EQ(CheckMovieFile(movie, &layout), MovieFault::kSound);
    EXPECT_EQ(layout.framesWhole, static_cast<uint32_t>(whole));
    EXPECT_EQ(layout.framesSaid, static_cast<uint32_t>(whole));
    EXPECT_LE(layout.fileBytes, fileLimit);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int n = 1; n <= whole; n += (n < whole - 3 ? 37 : 1)) {
        AviInfo info;
        ASSERT_TRUE(ReadAviFrame(n, movie, rgb.data(), rgb.size(), &info)) << n;
        EXPECT_EQ(info.frameCount, whole);
        std::vector<uint8_t> dib = frameOf(n);
        for (int y = 0; y < h; y += 5)
            for (int x = 0; x < w; x += 3) {
                const uint8_t* p = TestDibPixel(dib, x, y);
                const uint8_t* q = rgb.data() + (size_t(y) * w + x) * 3;
                ASSERT_EQ(q[0], p[2]) << n;
                ASSERT_EQ(q[1], p[1]) << n;
                ASSERT_EQ(q[2], p[0]) << n;
            }
    }
}

namespace {

// The movie name of `excess` bytes past the 255 a name holds on the disk, as Wine keeps names
// there (UTF-8): a plain start, then Japanese (ソ: 3 bytes there) or accented (é: 2) letters.
std::string NamePast(int excess, bool japanese) {
    const std::string letter = japanese ? KX_SO : "\xE9";
    const int letterBytes = japanese ? 3 : 2, letters = japanese ? 80 : 120;
    const int plain = 255 + excess - letters * letterBytes - 4;
    std::string name(static_cast<std::size_t>(plain), 'a');
    for (int i = 0; i < letters; ++i) name += letter;
    return name + ".avi";
}

}  // namespace

// A movie named past what the disk keeps of a name (1 to 60 bytes past 255, in its UTF-8 form
// under Wine, which keeps its files on a Unix disk: in code page 932 a Japanese name, in 1252
// an accented one) is refused before a frame is written, with a box naming it and saying how
// many of its characters the disk keeps: never cut short, so two names that begin alike are
// never one file. A name of exactly 255 bytes is written and keeps its ".avi".
TEST(AviMovie, AJapaneseOrAccentedMovieNamePastWhatTheDiskKeepsIsRefusedBeforeItsFirstFrame) {
    MovieCompressorOptions() = CompressorOptions();
    const Japanese932Scope japanese;
    TempDir dir;
    for (int excess = 1; excess <= 60; ++excess) {
        SCOPED_TRACE(excess);
        const std::string movie = dir.File(NamePast(excess, japanese.Active()));
        RecordingSeam seam;
        EXPECT_FALSE(MovieNameHolds(movie));
        std::vector<uint8_t> dib = Frame(1);
        EXPECT_EQ(AppendAviFrame(1, 1, 2, 1, 12, movie, Header(dib)), 0);
        EXPECT_FALSE(IsAviOpen());
        ASSERT_EQ(seam.BoxIds(), (std::vector<int>{13447, 13447}));
        // The characters of it the disk keeps: those whose UTF-8 bytes fit in 255.
        const int letterBytes = japanese.Active() ? 3 : 2, letters = japanese.Active() ? 80 : 120;
        const int plain = 255 + excess - letters * letterBytes - 4;
        int kept = 0;
        for (int bytes = 0, i = 0; i < plain + letters + 4; ++i, ++kept) {
            bytes += i >= plain && i < plain + letters ? letterBytes : 1;
            if (bytes > 255) break;
        }
        EXPECT_EQ(seam.boxes[0].text, "The movie [ " + movie + " ] cannot be written: the disk it goes on keeps only the first " +
                                          std::to_string(kept) +
                                          " characters of its name, and would cut it short. Give it a shorter name.");
        EXPECT_EQ(seam.boxes[0].caption, "VFW Error");
        EXPECT_TRUE(FilesBelow(dir.Path()).empty());
    }
    RecordingSeam seam;
    const std::string fits = dir.File(NamePast(0, japanese.Active()));
    EXPECT_TRUE(MovieNameHolds(fits));
    WriteFrames(fits, 2, 2);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{NamePast(0, japanese.Active())});
    EXPECT_EQ(FramesIn(MediaOpenName(fits)), 2);

    // The names made beside one of 255 bytes hold too: the start of its name cut on whole
    // letters to make room for "-2", "-stopped" and "-stopped-2", every file keeping its ".avi".
    const std::string letter = japanese.Active() ? KX_SO : "\xE9";
    const std::size_t letterBytes = japanese.Active() ? 3 : 2;  // in the disk's UTF-8
    auto beside = [&](const std::string& adds) {
        std::string stem = NamePast(0, japanese.Active());
        stem.resize(stem.size() - 4);
        std::size_t bytes = 255 - 4;
        while (bytes + adds.size() > 251) {
            stem.resize(stem.size() - letter.size());
            bytes -= letterBytes;
        }
        return stem + adds + ".avi";
    };
    const LimitScope limit(MovieBytesOf(2) + kMovieFileMargin);
    {
        // Finished over the movie there: in two files.
        RecordingSeam finished;
        WriteFrames(fits, 3, 3);
        ExpectFramesOf(fits, 1, 2);
        ExpectFramesOf(dir.File(beside("-2")), 3, 1);
        EXPECT_EQ(finished.BoxIds(), std::vector<int>{13441});
        EXPECT_EQ(MovieFilesOf(fits), (std::vector<std::string>{fits, dir.File(beside("-2"))}));
        ASSERT_TRUE(DeleteFileA(dir.File(beside("-2")).c_str()));
    }
    {
        // Stopped over it, in two files beside it.
        RecordingSeam stopped;
        WriteFrames(fits, 3, 5);
        CloseAVI();
        ExpectFramesOf(fits, 1, 2);
        ExpectFramesOf(dir.File(beside("-stopped")), 1, 2);
        ExpectFramesOf(dir.File(beside("-stopped-2")), 3, 1);
        EXPECT_EQ(stopped.BoxIds(), std::vector<int>{13442});
        std::vector<std::string> files{NamePast(0, japanese.Active()), beside("-stopped"),
                                       beside("-stopped-2")};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesBelow(dir.Path()), files);
        EXPECT_EQ(MovieFilesOf(dir.File(beside("-stopped"))),
                  (std::vector<std::string>{dir.File(beside("-stopped")), dir.File(beside("-stopped-2"))}));
    }
}

// A movie's name is held to what the disk it goes on keeps, counted as the system counts it:
// a Windows disk (NTFS, which says it keeps 255 characters of a name) keeps 255 UTF-16 units,
// whatever each takes in the code page, so a Japanese name of 100 or 251 characters and its
// ".avi" is kept there, and one of 252 is not; where the system keeps its files on a Unix disk
// (Wine), that disk keeps 255 bytes of the name in UTF-8, three a Japanese character, two an
// accented one. The disk the tests write on is such a one, as the system says: a Japanese or
// accented name of 100 characters is refused before the first frame, with a box naming it and
// how many of its characters the disk keeps (Wine would cut it short without a word, its
// extension too), and one of as many as the disk keeps is rendered and kept whole, its next
// file's name cut on whole letters to keep its "-2.avi". Code page 932 and 1252.
TEST(AviMovie, AJapaneseOrAccentedMovieNameIsHeldToWhatItsDiskKeepsCountedAsTheSystemCountsIt) {
    MovieCompressorOptions() = CompressorOptions();
    const Japanese932Scope japanese;
    const std::string letter = japanese.Active() ? KX_SO : "\xE9";
    const int letterBytes = japanese.Active() ? 3 : 2;  // in UTF-8
    auto named = [&](int letters) {
        std::string name;
        for (int i = 0; i < letters; ++i) name += letter;
        return name + ".avi";
    };
    // The characters of such a name a disk keeps, as the system counts them: each one UTF-16
    // unit, and on a Unix disk its UTF-8 bytes too.
    auto keptOf = [&](int letters, const DiskNames& disk) {
        int kept = 0;
        for (std::size_t units = 0, bytes = 0; kept < letters + 4; ++kept) {
            units += 1;
            bytes += kept < letters ? letterBytes : 1;
            if (units > disk.units || (disk.unixBytes && bytes > 255)) break;
        }
        return kept;
    };
    auto bytesOf = [&](int letters, int characters) {
        return static_cast<std::size_t>(std::min(letters, characters)) * letter.size() +
               static_cast<std::size_t>(std::max(0, characters - letters));
    };
    const DiskNames windows{255, false}, unix{255, true};
    for (const int letters : {100, 125, 130, 251, 252}) {
        for (const DiskNames* disk : {&windows, &unix}) {
            SCOPED_TRACE(std::to_string(letters) + (disk->unixBytes ? " on a Unix disk" : " on a Windows disk"));
            EXPECT_EQ(NameStartKept(named(letters).c_str(), *disk), bytesOf(letters, keptOf(letters, *disk)));
        }
    }
    // A Windows disk keeps a Japanese name of 100, 125 or 251 characters and its ".avi" whole.
    for (const int letters : {100, 125, 251})
        EXPECT_EQ(NameStartKept(named(letters).c_str(), windows), named(letters).size()) << letters;
    EXPECT_LT(NameStartKept(named(252).c_str(), windows), named(252).size());

    TempDir dir;
    const DiskNames here = DiskNamesOf(dir.Path() + "walk.avi");
    EXPECT_EQ(here.units, 255u);
    EXPECT_TRUE(here.unixBytes) << "the tests run under Wine, on a Unix disk";
    {
        // 100 Japanese characters (300 bytes there) or 130 accented ones (260 bytes).
        const int letters = japanese.Active() ? 100 : 130;
        const std::string movie = dir.File(named(letters));
        RecordingSeam seam;
        std::vector<uint8_t> dib = Frame(1);
        EXPECT_EQ(AppendAviFrame(1, 1, 2, 1, 12, movie, Header(dib)), 0);
        EXPECT_FALSE(IsAviOpen());
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{13447});
        EXPECT_EQ(seam.boxes[0].text, "The movie [ " + movie +
                                          " ] cannot be written: the disk it goes on keeps only the first " +
                                          std::to_string(keptOf(letters, unix)) +
                                          " characters of its name, and would cut it short. Give it a shorter name.");
        EXPECT_TRUE(FilesBelow(dir.Path()).empty());
    }
    // As many as the disk keeps, with its ".avi".
    const int most = (255 - 4) / letterBytes;
    const std::string movie = dir.File(named(most));
    RecordingSeam seam;
    const LimitScope limit(MovieBytesOf(2) + kMovieFileMargin);
    WriteFrames(movie, 3, 3);
    ExpectFramesOf(movie, 1, 2);
    // Its next file: the movie's name cut on whole letters to make room for "-2".
    int stem = most;
    while (static_cast<std::size_t>(stem) * letterBytes + 6 > 255) --stem;
    const std::string second = dir.File(named(stem).substr(0, static_cast<std::size_t>(stem) * letter.size()) + "-2.avi");
    ExpectFramesOf(second, 3, 1);
    EXPECT_EQ(MovieFilesOf(movie), (std::vector<std::string>{movie, second}));
    EXPECT_EQ(FilesBelow(dir.Path()).size(), 2u);
}

// A movie whose path passes what the system takes gets one box that says so, not a second
// "AVIFileOpen error".
TEST(AviMovie, AMoviePathPastTheSystemsLimitGetsOneBox) {
    MovieCompressorOptions() = CompressorOptions();
    TempDir dir;
    std::string folder = dir.Path();
    while (folder.size() < 200) {
        folder += std::string(30, 'd') + "\\";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    }
    const std::string movie = folder + std::string(60, 'm') + ".avi";
    RecordingSeam seam;
    std::vector<uint8_t> dib = Frame(1);
    EXPECT_EQ(AppendAviFrame(1, 1, 2, 1, 12, movie, Header(dib)), 0);
    EXPECT_FALSE(IsAviOpen());
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text.find("AVIFileOpen"), std::string::npos) << seam.boxes[0].text;
    EXPECT_TRUE(FilesBelow(folder).empty());
}

// A second instance of the program finishing a movie of the same name over an older movie,
// while this one renders it: each movie is kept. The other instance's replaces the older movie
// it saw; this one's end finds another file at the name than the older one it saw and keeps
// its frames beside it, with a box that says where and why. (The other instance is this test
// program again, started on the helper below.)
TEST(AviMovie, TwoInstancesFinishingMoviesOfOneNameKeepBoth) {
    MovieCompressorOptions() = CompressorOptions();
    TempDir dir;
    const std::string movie = dir.File("walk.avi");
    const std::string olderBytes = WriteOlderMovie(movie);
    RecordingSeam seam;
    WriteFrames(movie, 2, 3);
    // The other instance renders five frames to the same name and finishes.
    ASSERT_EQ(RunThisProgramAgain("AviMovieOtherInstance.*", "KX_OTHER_INSTANCE_MOVIE", movie), 0)
        << "the other instance's movie";
    ASSERT_EQ(FramesIn(movie), 5);
    // This instance finishes: its three frames are kept beside the other's movie.
    std::vector<uint8_t> last = Frame(3);
    EXPECT_EQ(AppendAviFrame(3, 1, 3, 1, 12, movie, Header(last)), 1);
    EXPECT_EQ(FramesIn(movie), 5);
    EXPECT_EQ(FramesIn(dir.File("walk-new.avi")), 3);
    EXPECT_EQ(MovieLeft(), dir.File("walk-new.avi"));
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{13425});
    EXPECT_EQ(seam.boxes[0].text, "A file was put at [ " + movie + " ] while the movie was rendered.\n\n" +
                                      "The movie's frames (3) are kept in [ " + dir.File("walk-new.avi") +
                                      " ] instead; [ " + movie + " ] is as it was.");
    EXPECT_EQ(FilesBelow(dir.Path()), (std::vector<std::string>{"walk-new.avi", "walk.avi"}));
}

// The other instance of the test above: renders five frames to the movie it is given.
TEST(AviMovieOtherInstance, FinishesAMovie) {
    const char* movie = std::getenv("KX_OTHER_INSTANCE_MOVIE");
    if (!movie) GTEST_SKIP() << "started by TwoInstancesFinishingMoviesOfOneNameKeepBoth";
    MovieCompressorOptions() = CompressorOptions();
    RecordingSeam seam;
    WriteFrames(movie, 5, 5);
    EXPECT_TRUE(seam.boxes.empty());
}

// Frames kept where they were written (another program holds their file and lets nothing at
// it) are never lost: a look at the file the system refuses is no "gone", and where the
// system refuses the read-only mark the next run to that name, in a later session of the
// program, leaves the file (a note beside it says it is kept); once the user removed the
// frames, the note goes with the next clean-up. (A whole movie a killed run left under its
// unfinished name has no note, and goes: the save crash test.)
TEST(AviMovie, FramesKeptWhereTheyWereWrittenStayWhateverTheLookOrTheMark) {
    MovieCompressorOptions() = CompressorOptions();
    for (const bool refuseLooks : {true, false}) {
        SCOPED_TRACE(refuseLooks ? "looks refused" : "the mark refused");
        TempDir dir;
        const std::string movie = dir.File("walk.avi");
        RecordingSeam seam;
        WriteTwoOfFive(movie);
        const std::string unfinished = Unfinished(dir);
        ASSERT_FALSE(unfinished.empty());
        g_holderSharing = 0;
        BeforeWorkIsKeptForTests(HoldTheUnfinishedFile);
        RefuseLooksAtWorkForTests(refuseLooks);
        RefuseReadOnlyMarksForTests(!refuseLooks);
        CloseAVI();
        RefuseLooksAtWorkForTests(false);
        RefuseReadOnlyMarksForTests(false);
        BeforeWorkIsKeptForTests(nullptr);
        LetTheUnfinishedFileGo();
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMovieStoppedText});
        EXPECT_NE(seam.boxes[0].text.find(unfinished), std::string::npos) << seam.boxes[0].text;
        const std::string kept = unfinished.substr(dir.Path().size());
        const std::string note = kept.substr(0, kept.size() - 4) + ".own";
        std::vector<std::string> files{kept};
        if (!refuseLooks) files.push_back(note);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesBelow(dir.Path()), files);
        // A later session renders to the same name: the kept frames stay.
        StartSaveSessionForTests();
        seam.boxes.clear();
        WriteFrames(movie, 3, 3);
        files.push_back("walk.avi");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesBelow(dir.Path()), files);
        SetFileAttributesA(unfinished.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(CopyFileA(unfinished.c_str(), dir.File("check.avi").c_str(), TRUE));
        EXPECT_EQ(FramesIn(dir.File("check.avi")), 2);
        // The user moves the frames away: the next render leaves nothing of them behind.
        ASSERT_TRUE(DeleteFileA(unfinished.c_str()));
        StartSaveSessionForTests();
        WriteFrames(movie, 3, 3);
        EXPECT_EQ(FilesBelow(dir.Path()), (std::vector<std::string>{"check.avi", "walk.avi"}));
    }
}

namespace {

// A 640 x 480 frame of its own for each number: every row differs, and so does every frame.
void FillFullFrame(std::vector<uint8_t>& dib, int n) {
    const BITMAPINFOHEADER* h = Header(dib);
    uint8_t* bits = dib.data() + h->biSize;
    const std::size_t bytes = dib.size() - h->biSize;
    for (std::size_t i = 0; i < bytes; i += 4) {
        const uint32_t v = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(n) * 40503u;
        std::memcpy(bits + i, &v, std::min<std::size_t>(4, bytes - i));
    }
}

// Every frame of the movie's files reads back as written: the frames of each file, as the
// system's reader hands them over, are frames first, first + 1, ... of the run.
void ExpectFullFrames(const std::vector<std::pair<std::string, long>>& files) {
    std::vector<uint8_t> dib = TestDib(640, 480);
    const std::size_t bytes = dib.size() - Header(dib)->biSize;
    std::vector<uint8_t> read(bytes);
    int n = 1;
    for (const auto& [file, frames] : files) {
        SCOPED_TRACE(file);
        MovieLayout layout;
        ASSERT_EQ(CheckMovieFile(file, &layout), MovieFault::kSound);
        EXPECT_EQ(layout.framesWhole, static_cast<uint32_t>(frames));
        EXPECT_LE(layout.fileBytes, kMovieFileLimit);
        AVIFileInit();
        PAVIFILE movie = nullptr;
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIFileOpenA(&movie, MediaOpenName(file).c_str(), OF_READ, nullptr), AVIERR_OK);
        ASSERT_EQ(AVIFileGetStream(movie, &stream, streamtypeVIDEO, 0), AVIERR_OK);
        EXPECT_EQ(AVIStreamLength(stream), frames);
        for (long f = 0; f < frames; ++f, ++n) {
            LONG got = 0;
            ASSERT_EQ(AVIStreamRead(stream, f, 1, read.data(), static_cast<LONG>(bytes), &got, nullptr), AVIERR_OK);
            FillFullFrame(dib, n);
            ASSERT_EQ(static_cast<std::size_t>(got), bytes) << f;
            ASSERT_TRUE(std::memcmp(read.data(), dib.data() + Header(dib)->biSize, bytes) == 0) << "frame " << n;
        }
        AVIStreamRelease(stream);
        AVIFileRelease(movie);
        AVIFileExit();
        // The program's own reader, at the file's first and last frames.
        AviInfo info;
        std::vector<uint8_t> rgb(640 * 480 * 3);
        EXPECT_TRUE(ReadAviFrame(1, file, rgb.data(), rgb.size(), &info));
        EXPECT_EQ(info.frameCount, frames);
        EXPECT_TRUE(ReadAviFrame(static_cast<int>(frames), file, rgb.data(), rgb.size(), &info));
    }
}

}  // namespace

// A 640 x 480 uncompressed movie of 2,400 frames (2.2 GB, past the 2 GB a movie file holds),
// finished and stopped at its 2,400th frame of 2,500: the first file takes 2,330 frames, as
// many as the count of its bytes keeps within the limit, the rest go on in "-2.avi", and every
// frame reads back as it was rendered; the box names both files. Off in the test program's
// own run (it writes 4.4 GB in turn): scripts/movie_limit.sh runs it, and ffprobe on what it
// leaves, as the suite's kx_imaging_movie_full_size.
TEST(AviMovieFullSize, DISABLED_TwoThousandFourHundredFramesReadBackFromTheFilesTheBoxNames) {
    MovieCompressorOptions() = CompressorOptions();
    CreateDirectoryA(KX_AVI_PROBE_DIR, nullptr);
    const std::string folder = std::string(KX_AVI_PROBE_DIR) + "\\";
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "finished" : "stopped");
        const std::string movie = folder + (finished ? "full_size.avi" : "full_size_stopped.avi");
        const std::string second = folder + (finished ? "full_size-2.avi" : "full_size_stopped-2.avi");
        DeleteFileA(movie.c_str());
        DeleteFileA(second.c_str());
        RecordingSeam seam;
        std::vector<uint8_t> dib = TestDib(640, 480);
        const int last = finished ? 2400 : 2500;
        for (int frame = 1; frame <= 2400; ++frame) {
            FillFullFrame(dib, frame);
            ASSERT_EQ(AppendAviFrame(frame, 1, last, 1, 30, movie, Header(dib)), 1) << frame;
        }
        if (!finished) CloseAVI();
        EXPECT_FALSE(IsAviOpen());
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{finished ? 13441 : 13442});
        EXPECT_NE(seam.boxes[0].text.find("[ " + movie + " ]: frames 1 to 2330\n[ " + second +
                                          " ]: frames 2331 to 2400"),
                  std::string::npos)
            << seam.boxes[0].text;
        ExpectFullFrames({{movie, 2330}, {second, 70}});
        // The finished movie stays for ffprobe (scripts/movie_limit.sh removes it).
        if (!finished) {
            DeleteFileA(movie.c_str());
            DeleteFileA(second.c_str());
        }
    }
}

namespace {

std::wstring WideName(const std::string& path) {
    const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(units > 0 ? static_cast<std::size_t>(units) : 1, L'\0');
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], units);
    wide.resize(units > 0 ? static_cast<std::size_t>(units - 1) : 0);
    return wide;
}

// A movie of three frames written in the folder: frame f shows Frame(f + first - 1).
std::string ThreeFrames(const TempDir& dir, const std::string& name, int first) {
    const std::string path = dir.File(name);
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<uint8_t> dib = Frame(frame + first - 1);
        if (AppendAviFrame(frame, 1, 3, 1, 12, path, Header(dib)) != 1) return std::string();
    }
    return path;
}

// Which movie of ThreeFrames the picture cache reads at the path, as a template reads its
// frames: the first picture's number when every frame is that movie's, -1 when a frame is
// another picture, 0 when the movie is refused (each frame refused as unreadable, 109).
int MovieReadAt(const std::string& path) {
    int read = -2;
    for (int frame = 1; frame <= 3; ++frame) {
        const Image* image = GetImage(path, frame, kLoadPlainRows);
        int now = -1;
        if (!image) {
            if (GetImageLoadStatus() == kImageNoFile) now = 0;
        } else {
            for (int candidate : {1, 4}) {
                bool all = true;
                for (int y = 0; y < kH && all; ++y)
                    for (int x = 0; x < kW && all; ++x)
                        all = GetImagePixel(*image, x, y) == Expected(frame + candidate - 1, x, y);
                if (all) now = candidate;
            }
        }
        if (read != -2 && now != read) return -1;
        read = now;
    }
    return read;
}

}  // namespace

namespace {

bool SetWritten(const std::string& path, const FILETIME& written) {
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != 0;
    CloseHandle(file);
    return set;
}

// The clock's time, `seconds` ago.
FILETIME SecondsAgo(unsigned seconds) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= seconds * 10000000ull;
    return FILETIME{t.LowPart, t.HighPart};
}
FILETIME AnHourAgo() { return SecondsAgo(3600); }

// How many times the movie readers checked a movie's file during `reads`.
std::uint64_t ChecksOf(const std::function<void()>& reads) {
    const std::uint64_t before = MovieChecksMade();
    reads();
    return MovieChecksMade() - before;
}

// The bytes written over the file's own, in place: the same file, the same length.
bool WriteInPlace(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// The movie with its index's first entry pointing past the file: as long, and damaged.
std::string WithIndexPastTheFile(std::string bytes) {
    const std::size_t index = bytes.rfind("idx1");
    if (index == std::string::npos || index + 20 > bytes.size()) return std::string();
    for (std::size_t i = index + 16; i < index + 20; ++i) bytes[i] = '\x7F';
    return bytes;
}

}  // namespace

// A movie read again and again (a backdrop or decal at every rendered frame) is walked once
// while its file stays the one checked, whatever its name's code page; one changed since in any
// way a writer changes it is checked again and a damaged one refused, at every read: written
// over in place at the same length, replaced by another file moved over it with the time the
// checked one had, or written over within the clock's tick (its write time the very one it had)
// while it was still fresh.
TEST(AviMovie, AJapaneseOrAccentedMovieIsCheckedAgainOnceItsFileChanged) {
    MovieCompressorOptions() = CompressorOptions();
    InstallAviReader();
    const Japanese932Scope japanese;
    TempDir dir;
    const std::string movie = ThreeFrames(dir, japanese.Active() ? KX_SOFA KX_HYO ".avi" : "caf\xE9.avi", 1);
    ASSERT_FALSE(movie.empty());
    const std::string sound = ReadFileBytes(movie), damaged = WithIndexPastTheFile(sound);
    ASSERT_EQ(damaged.size(), sound.size());
    std::vector<uint8_t> rgb(static_cast<size_t>(kW) * kH * 3);
    AviInfo info;
    auto read = [&](int frame) { return ReadAviFrame(frame, movie, rgb.data(), rgb.size(), &info); };

    // Just written: checked at every read; written over in place within the same tick, it is
    // refused.
    const FILETIME fresh = SecondsAgo(0);
    ASSERT_TRUE(SetWritten(movie, fresh));
    EXPECT_EQ(ChecksOf([&] {
                  EXPECT_TRUE(read(1));
                  EXPECT_TRUE(read(2));
              }),
              2u);
    ASSERT_TRUE(WriteInPlace(movie, damaged));
    ASSERT_TRUE(SetWritten(movie, fresh));
    EXPECT_FALSE(read(1)) << "a file written over within the clock's tick is checked again";

    // Settled (the system changed it a moment before: the clock stands 10 s on): walked once,
    // then read by its kept verdict, also through the picture cache.
    ASSERT_TRUE(WriteInPlace(movie, sound));
    const FILETIME settled = AnHourAgo();
    ASSERT_TRUE(SetWritten(movie, settled));
    SetMovieClockForTests(true, 10);
    EXPECT_EQ(ChecksOf([&] {
                  for (int frame : {1, 2, 3, 2}) EXPECT_TRUE(read(frame)) << frame;
                  EXPECT_EQ(MovieReadAt(movie), 1);
              }),
              1u);

    // Written over in place at the same length: its write time moved on.
    ASSERT_TRUE(WriteInPlace(movie, damaged));
    EXPECT_EQ(ChecksOf([&] {
                  EXPECT_FALSE(read(1));
                  EXPECT_FALSE(read(2)) << "a damaged movie is refused at every read";
              }),
              2u);

    // Another file of the same length moved over it, with the time the checked one had.
    ASSERT_TRUE(WriteInPlace(movie, sound));
    ASSERT_TRUE(SetWritten(movie, settled));
    const std::string other = dir.File("other.avi");
    ASSERT_TRUE(WriteFileBytes(other, damaged));
    ASSERT_TRUE(SetWritten(other, settled));
    ASSERT_TRUE(MoveFileExA(other.c_str(), movie.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ChecksOf([&] { EXPECT_FALSE(read(1)); }), 1u);
    SetMovieClockForTests(false);
}

namespace {

FILETIME FromNow(std::int64_t seconds) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += static_cast<std::uint64_t>(seconds * 10000000);
    return FILETIME{t.LowPart, t.HighPart};
}

FILETIME Written(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// The clock the kept verdicts settle by, standing still, for as long as the scope stands.
struct MovieClock {
    explicit MovieClock(std::int64_t seconds) { SetMovieClockForTests(true, seconds); }
    void Set(std::int64_t seconds) { SetMovieClockForTests(true, seconds); }
    ~MovieClock() { SetMovieClockForTests(false); }
};

}  // namespace

// Twelve backdrop movies read frame after frame, as a render reads its pictures: each file is
// checked once, however many movies there are. A movie whose write time is a day ahead of the
// clock settles as any other, and one whose file the system changed ahead of this clock (a disk
// of another machine) once the same look of it was seen a moment apart: checked at every read
// until then, once more then, never after. Where the disk keeps no change time (FAT) nothing
// tells a file written over in place, and the movie is checked at every read.
TEST(FfmpegMovie, EveryMovieASceneReadsIsCheckedOnceItHasSettled) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    TempDir dir;
    const std::string made = dir.File("made.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=16x12:rate=25 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=44100 -t 0.4 -c:v rawvideo -pix_fmt bgr24",
                                    made));
    std::vector<std::string> movies;
    for (char c = 'a'; c < 'a' + 12; ++c) {
        movies.push_back(dir.File(std::string("backdrop-") + c + ".avi"));
        ASSERT_TRUE(CopyFileA(made.c_str(), movies.back().c_str(), FALSE));
    }
    ASSERT_TRUE(SetWritten(movies[11], FromNow(86400)));  // a day ahead
    MovieClock clock(10);                                 // a moment after they were made
    auto render = [&](int frames) {
        for (int frame = 1; frame <= frames; ++frame)
            for (const std::string& movie : movies) ASSERT_NE(GetImage(movie, frame, 0), nullptr) << movie << frame;
    };
    EXPECT_EQ(ChecksOf([&] { render(6); }), 12u);
    EXPECT_EQ(ChecksOf([&] { render(6); }), 0u);

    // Changed ahead of this clock: checked at each read, until the same look is seen a moment
    // apart.
    const std::string ahead = dir.File("ahead.avi");
    ASSERT_TRUE(CopyFileA(made.c_str(), ahead.c_str(), FALSE));
    clock.Set(-86400);
    auto read = [&](int frames) {
        for (int frame = 1; frame <= frames; ++frame) ASSERT_NE(GetImage(ahead, frame, 0), nullptr) << frame;
    };
    EXPECT_EQ(ChecksOf([&] { read(3); }), 3u);
    clock.Set(-86400 + 5);
    EXPECT_EQ(ChecksOf([&] { read(3); }), 1u);
    EXPECT_EQ(ChecksOf([&] { read(3); }), 0u);

    // No change time kept: checked at every read, settled or not.
    clock.Set(10);
    SetMovieChangeTimesUnknownForTests(true);
    EXPECT_EQ(ChecksOf([&] { read(3); }), 3u);
    SetMovieChangeTimesUnknownForTests(false);
    EXPECT_TRUE(seam.boxes.empty());
    FreeAllImages();
}

// A settled movie written over in place by a damaged one of the same length, its write time set
// back to the very one it had (a restore that keeps times): the same file, length and write time
// as the one checked, but the system's change time moved on, so it is checked again and refused
// with a box naming it, as a picture and to play, and the program goes on (the damage here,
// a header that promises more frames than the index lists, ended the process in Wine's reader).
TEST(FfmpegMovie, ASettledMovieWrittenOverInPlaceWithItsTimeSetBackIsCheckedAgain) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const HWND parent = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                        nullptr, nullptr);
    const HWND child =
        CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 150, 100, parent, nullptr, nullptr, nullptr);
    TempDir dir;
    const std::string movie = dir.File("settled.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=16x12:rate=25 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=44100 -t 0.4 -c:v rawvideo -pix_fmt bgr24",
                                    movie));
    const std::string sound = ReadFileBytes(movie);
    std::string damaged = sound;
    const std::size_t avih = damaged.find("avih");
    ASSERT_NE(avih, std::string::npos);
    damaged[avih + 8 + 16] = static_cast<char>(damaged[avih + 8 + 16] + 40);  // frames the index does not list
    const std::size_t strh = damaged.find("vids");
    damaged[strh + 32] = static_cast<char>(damaged[strh + 32] + 40);
    ASSERT_EQ(damaged.size(), sound.size());
    const FILETIME written = Written(movie);
    MovieClock clock(10);
    EXPECT_EQ(ChecksOf([&] {
                  for (int frame : {1, 2, 3}) {
                      FreeAllImages();
                      EXPECT_NE(GetImage(movie, frame, 0), nullptr);
                  }
              }),
              1u);
    FileSeen checked, rewritten;
    ASSERT_TRUE(SeeFile(movie.c_str(), &checked));
    ASSERT_TRUE(WriteInPlace(movie, damaged));
    ASSERT_TRUE(SetWritten(movie, written));
    ASSERT_TRUE(SeeFile(movie.c_str(), &rewritten));
    ASSERT_TRUE(rewritten == checked) << "the same file, length and write time";
    seam.boxes.clear();
    FreeAllImages();
    EXPECT_EQ(GetImage(movie, 2, 0), nullptr);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{13575});
    seam.boxes.clear();
    PlayMovieOrSayWhyNot(movie, parent);
    FinishMovieReadsForTests();
    EXPECT_TRUE(MovieWindows().empty());
    PlayMovieInWindow(movie, 0, 0, 60, 40, child);
    FinishMovieReadsForTests();
    EXPECT_FALSE(IsMoviePlaying());
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{13575, 13575}));
    // Put back as it was: read again.
    ASSERT_TRUE(WriteInPlace(movie, sound));
    FreeAllImages();
    EXPECT_NE(GetImage(movie, 2, 0), nullptr);
    FreeAllImages();
    StopMovie();
    DestroyWindow(parent);
}

namespace {

// A long movie of plain rows written straight to the file, as the program's writer lays it out.
bool WriteLongMovie(const std::string& path, std::uint32_t frames, std::uint32_t width, std::uint32_t height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto put32 = [f](std::uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto id = [f](const char* name) { std::fwrite(name, 1, 4, f); };
    const std::uint32_t rows = (width * 24 + 31) / 32 * 4 * height, chunk = 8 + rows;
    const std::uint32_t hdrl = 4 + (8 + 56) + (8 + 4 + (8 + 56) + (8 + 40)), movi = 4 + frames * chunk;
    id("RIFF"), put32(4 + (8 + hdrl) + (8 + movi) + (8 + 16 * frames)), id("AVI ");
    id("LIST"), put32(hdrl), id("hdrl"), id("avih"), put32(56);
    for (std::uint32_t v : {83333u, 0u, 0u, 0x10u, frames, 0u, 1u, 0u, width, height, 0u, 0u, 0u, 0u}) put32(v);
    id("LIST"), put32(4 + (8 + 56) + (8 + 40)), id("strl"), id("strh"), put32(56), id("vids"), id("DIB ");
    for (std::uint32_t v : {0u, 0u, 0u, 1u, 12u, 0u, frames, rows, 0xFFFFFFFFu, 0u, 0u, 0u}) put32(v);
    id("strf"), put32(40), put32(40), put32(width), put32(height), put32(1u | 24u << 16);
    for (int i = 0; i < 6; ++i) put32(0);
    id("LIST"), put32(movi), id("movi");
    std::vector<unsigned char> pixels(rows, 0x40);
    for (std::uint32_t n = 0; n < frames; ++n) id("00db"), put32(rows), std::fwrite(pixels.data(), 1, rows, f);
    id("idx1"), put32(16 * frames);
    for (std::uint32_t n = 0; n < frames; ++n) id("00db"), put32(0x10), put32(4 + n * chunk), put32(rows);
    const bool good = std::fflush(f) == 0 && !std::ferror(f);
    return std::fclose(f) == 0 && good;
}

double Milliseconds(const std::function<void()>& what) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    what();
    QueryPerformanceCounter(&end);
    return 1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

// What a rendered frame with a movie backdrop waits for: one frame of a long movie read as a
// picture is read, its file checked at the read (a fresh file) beside its verdict kept (a
// settled one), and the check alone; the median of 7 reads of the middle frame, in ms. Frames
// of 32 x 24, or of the size KX_MOVIE_READ_SIZE gives ("640x480": 2,330 frames, 2.1 GB, the
// most one movie file holds, in the movie probe folder, removed afterwards). Run by hand (docs/development.md, Benchmarks).
TEST(AviMovieReadTime, DISABLED_OneFrameOfALongMovieWithAndWithoutItsCheck) {
    unsigned width = 32, height = 24;
    if (const char* size = std::getenv("KX_MOVIE_READ_SIZE")) std::sscanf(size, "%ux%u", &width, &height);
    CreateDirectoryA(KX_AVI_PROBE_DIR, nullptr);
    const std::string movie = std::string(KX_AVI_PROBE_DIR) + "\\read_time.avi";
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (std::uint32_t frames : {300u, 2400u}) {
        // No more frames than one movie file of the program holds (2,330 of 640 x 480).
        const std::uint64_t chunk = 8 + std::uint64_t((width * 24 + 31) / 32 * 4) * height;
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, (kMovieFileLimit - 4096) / (chunk + 16)));
        ASSERT_TRUE(WriteLongMovie(movie, frames, width, height));
        auto median = [&](const std::function<void()>& what) {
            std::vector<double> times;
            for (int i = 0; i < 7; ++i) times.push_back(Milliseconds(what));
            std::sort(times.begin(), times.end());
            return times[3];
        };
        AviInfo info;
        const int middle = static_cast<int>(frames / 2);
        MovieLayout layout;
        const double check = median([&] { EXPECT_EQ(CheckMovieFile(movie, &layout), MovieFault::kSound); });
        const double checked = median([&] { EXPECT_TRUE(ReadAviFrame(middle, movie, rgb.data(), rgb.size(), &info)); });
        SetMovieClockForTests(true, 10);  // a moment after it was written: settled
        ASSERT_TRUE(ReadAviFrame(middle, movie, rgb.data(), rgb.size(), &info));
        const std::uint64_t before = MovieChecksMade();
        const double kept = median([&] { EXPECT_TRUE(ReadAviFrame(middle, movie, rgb.data(), rgb.size(), &info)); });
        EXPECT_EQ(MovieChecksMade(), before);
        SetMovieClockForTests(false);
        std::printf("%u frames of %u x %u: frame read %.2f ms checked, %.2f ms kept; the check alone %.2f ms\n", frames,
                    width, height, checked, kept, check);
    }
    DeleteFileA(movie.c_str());
}

// A movie whose full path passes the 127 bytes the media files' own open takes (a folder in
// Japanese or with accents soon does), or whose own name passes what Video for Windows names
// its streams after, is read as a template or a decal reads its frames: every frame's pixels and
// the movie's length. The reader reads the file itself, by its own name, so one whose path has
// no short name within those bytes (twelve folders deep) is read too, and two movies whose short
// names are one (Wine makes a short name from a hash of the long one, and walking-movie-2.avi
// and walking-movie-2210.avi are both WALK~JUM.AVI) are each read as themselves. (Handed to the
// system by its long name, a movie's name of 60 characters made Wine's open fail, or end the
// program with an access violation, in code page 932.) The system's writer takes no such path:
// a movie is not written there.
TEST(AviMovie, AMovieDeepInJapaneseOrAccentedFoldersIsReadByItsShortName) {
    RecordingSeam seam;
    MovieCompressorOptions() = CompressorOptions();
    InstallAviReader();
    const Japanese932Scope japanese;
    // A piece of a folder's name: its characters, and its bytes in the code page and in UTF-8
    // (as Wine keeps names on a Unix disk, at most 255 bytes a name).
    const std::string piece = japanese.Active() ? KX_SO KX_YAMA KX_UDE KX_HYO KX_PO : "\xE9";
    const std::size_t pieceUtf8 = japanese.Active() ? 15 : 2;
    TempDir dir;
    const std::string movie = ThreeFrames(dir, "walk.avi", 1), other = ThreeFrames(dir, "other.avi", 4);
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(MovieReadAt(movie), 1);
    ASSERT_EQ(MovieReadAt(other), 4);
    FreeAllImages();

    // The folders below the test's folder, made with the wide calls; the path with "\" at its end.
    auto makeFolders = [&](const std::vector<std::string>& names) {
        std::string path = dir.Path();
        for (const std::string& name : names) {
            path += name + "\\";
            if (!CreateDirectoryW(WideName(path).c_str(), nullptr)) return std::string();
        }
        return path;
    };
    // A movie's name of 60 characters: Video for Windows names the movie's streams after it
    // ("<name> video #0", at most 63 characters), which under Wine such a name overran.
    std::string pieces;
    while (WideName(pieces).size() < 56) pieces += piece;
    const std::string longName = pieces + ".avi", longLetters = std::string(56, 'w') + ".avi";
    // Folders of pieces after a letter of their own that take the path of the file `name` past
    // `bytes` bytes, each folder's name within what the disk takes.
    auto pastBytes = [&](char letter, std::size_t bytes, int folders, const std::string& name) {
        std::vector<std::string> names(static_cast<std::size_t>(folders), std::string(1, letter));
        std::size_t total = dir.Path().size() + static_cast<std::size_t>(folders) * 2 + name.size();
        for (std::size_t i = 0; total <= bytes; i = (i + 1) % names.size(), total += piece.size()) {
            names[i] += piece;
            if ((names[i].size() - 1) / piece.size() * pieceUtf8 > 254) return std::vector<std::string>{""};
        }
        return names;
    };
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        std::string name;
        std::size_t pastBytes;  // the path passes
        int read;               // the movie read (1), or refused (0)
        bool written;           // a movie may be written there
    };
    std::vector<Case> cases = {
        {"a path past 127 bytes", pastBytes('a', 127, 1, "walk.avi"), "walk.avi", 127, 1, true},
        {"a path past 127 bytes, the movie's name of 60 characters", pastBytes('b', 127, 1, longName), longName, 127,
         1, true},
        {"a path past 255 bytes", pastBytes('c', 255, 2, longName), longName, 255, 1, true},
        {"a name of 60 letters in the test's folder", {}, longLetters, 0, 1, true},
        {"twelve folders deep: a short path past 127 bytes", {}, "walk.avi", 127, 1, false},
    };
    for (int i = 10; i < 22; ++i) cases.back().folders.push_back("deep " + piece + std::to_string(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = makeFolders(c.folders);
        ASSERT_FALSE(folder.empty());
        const std::string path = folder + c.name;
        ASSERT_GT(path.size(), c.pastBytes);
        ASSERT_LE(WideName(path).size(), 259u) << "a path every call of the code page reaches";
        ASSERT_TRUE(CopyFileW(WideName(movie).c_str(), WideName(path).c_str(), TRUE));
        EXPECT_TRUE(IsAviFile(path));
        EXPECT_EQ(MovieReadAt(path), c.read);
        AviInfo info;
        EXPECT_EQ(ReadAviInfo(1, path, &info), c.read == 1);
        Image* header = GetImage(path, 0, kLoadHeaderOnly | kLoadKeyColor);
        if (c.read == 1) {
            EXPECT_EQ(info.frameCount, 3);
            EXPECT_TRUE(header && header->frameCount == 3 && header->width == kW);
            std::vector<uint8_t> rgb(kW * kH * 3);
            EXPECT_TRUE(ReadAviFrame(2, path, rgb.data(), rgb.size(), &info));
            EXPECT_EQ(rgb[0], (255 - 2 * 20) & 0xFF);  // frame 2's top left pixel, red
        } else {
            EXPECT_EQ(header, nullptr);
            EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
        }
        if (!c.written) {
            // The writer's open is refused as one the system refused, and its unfinished file
            // goes.
            std::vector<uint8_t> dib = Frame(1);
            EXPECT_EQ(AppendAviFrame(1, 1, 3, 1, 12, folder + "made.avi", Header(dib)), 0);
            EXPECT_FALSE(IsAviOpen());
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, "AVIFileOpen error " + std::to_string(AVIERR_FILEOPEN) + ".");
            seam.boxes.clear();
            WIN32_FIND_DATAW found;
            const HANDLE search = FindFirstFileW(WideName(folder + "*.*").c_str(), &found);
            std::vector<std::wstring> names;
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
                } while (FindNextFileW(search, &found));
                FindClose(search);
            }
            EXPECT_EQ(names, std::vector<std::wstring>{L"walk.avi"});
        }
        FreeAllImages();
    }

    // Two movies whose short names are one: each read as itself, never as the other movie.
    const std::vector<std::string> longFolder = pastBytes('d', 127, 1, "walking-movie-2.avi");
    const std::string folder = makeFolders(longFolder);
    ASSERT_FALSE(folder.empty());
    const std::string first = folder + "walking-movie-2.avi", second = folder + "walking-movie-2210.avi";
    ASSERT_TRUE(CopyFileW(WideName(other).c_str(), WideName(first).c_str(), TRUE));
    ASSERT_TRUE(CopyFileW(WideName(movie).c_str(), WideName(second).c_str(), TRUE));
    wchar_t shortFirst[MAX_PATH] = L"", shortSecond[MAX_PATH] = L"";
    GetShortPathNameW(WideName(first).c_str(), shortFirst, MAX_PATH);
    GetShortPathNameW(WideName(second).c_str(), shortSecond, MAX_PATH);
    if (std::wstring(shortFirst) != shortSecond) {
        std::printf("the two movies have short names of their own here: the shared name is not tried\n");
    } else {
        EXPECT_EQ(MovieReadAt(first), 4);
        EXPECT_EQ(MovieReadAt(second), 1);
        FreeAllImages();
    }
    EXPECT_TRUE(seam.boxes.empty());
    FreeAllImages();
}

TEST(AviMovie, CompressorSettingsRoundTripThroughTheProfile) {
    TempDir dir;
    std::string ini = dir.File("KX3D.ini");
    LoadCompressorOptions(ini);  // no file: the defaults
    EXPECT_EQ(MovieCompressorOptions().handler, 541215044u);
    EXPECT_EQ(MovieCompressorOptions().keyFrames, 15);
    EXPECT_EQ(MovieCompressorOptions().quality, 7500);
    MovieCompressorOptions() = {mmioFOURCC('c', 'v', 'i', 'd'), 5, 9000, 1234, 8};
    SaveCompressorOptions(ini);
    MovieCompressorOptions() = CompressorOptions();
    LoadCompressorOptions(ini);
    EXPECT_EQ(MovieCompressorOptions().handler, mmioFOURCC('c', 'v', 'i', 'd'));
    EXPECT_EQ(MovieCompressorOptions().keyFrames, 5);
    EXPECT_EQ(MovieCompressorOptions().quality, 9000);
    EXPECT_EQ(MovieCompressorOptions().bytesPerSecond, 1234);
    EXPECT_EQ(MovieCompressorOptions().flags, 8);
    EXPECT_NE(ReadFileBytes(ini).find("Handler=1684633187"), std::string::npos);
    MovieCompressorOptions() = CompressorOptions();
}

TEST(AviMovie, WineCompressorsWriteReadableMovies) {
    RecordingSeam seam;
    TempDir dir;
    int written = 0;
    for (const char* name : {"mrle", "msvc", "cvid"}) {
        DWORD code = mmioFOURCC(name[0], name[1], name[2], name[3]);
        HIC ic = ICOpen(ICTYPE_VIDEO, code, ICMODE_QUERY);
        std::printf("compressor %s: %s\n", name, ic ? "present" : "absent");
        if (!ic) continue;
        ICClose(ic);
        seam.boxes.clear();
        MovieCompressorOptions() = CompressorOptions();
        MovieCompressorOptions().handler = code;
        std::string path = dir.File(std::string(name) + ".avi");
        bool ok = true;
        for (int frame = 1; frame <= 3; ++frame) {
            std::vector<uint8_t> dib = Frame(frame);
            ok = ok && AppendAviFrame(frame, 1, 3, 1, 10, path, Header(dib)) == 1;
        }
        EXPECT_FALSE(IsAviOpen());
        if (!ok) {  // a codec that refuses 24-bit frames says so in a box
            ASSERT_FALSE(seam.boxes.empty()) << name;
            std::printf("compressor %s: %s\n", name, seam.boxes.back().text.c_str());
            continue;
        }
        AviInfo info;
        EXPECT_TRUE(ReadAviInfo(1, path, &info)) << name;
        EXPECT_EQ(info.frameCount, 3) << name;
        ++written;
        std::printf("compressor %s: movie of %ld frames\n", name, info.frameCount);
    }
    MovieCompressorOptions() = CompressorOptions();
    std::printf("compressed movies written: %d\n", written);
}

// A frame past the picture size limit is refused (107, as the picture readers refuse one)
// before the system is asked to decompress it and before anything is allocated for it. A
// frame of 46614 x 30713 passes the reader's own width and height checks; its 3 bytes a
// pixel are 50 bytes in 32 bits, and the 64-bit program asked for 4.3 GB and read the rows
// past the file's few bytes. A frame kept as plain rows that holds fewer bytes than its rows
// is unreadable (109): its rows were read past what the file gave.
TEST(AviMovie, CraftedFramesAreRefusedBeforeAnythingIsReadPastThem) {
    RecordingSeam seam;
    TempDir dir;
    InstallAviReader();
    // A frame whose chunk holds fewer bytes than its rows (of a size past the picture limit, or
    // of any size) is a damaged movie: refused before the system's reader is handed it, with
    // the box that names it.
    constexpr int kMsgMovieDamaged = 13575;
    struct Case {
        int32_t width, height;
        uint32_t bytes;
        int status;
    } cases[] = {
        {46614, 30713, 64, kImageNoFile},  {46614, -30713, 64, kImageNoFile},  // top-down
        {64, 48, 64, kImageNoFile},        {64, 48, 64 * 3 * 48 - 1, kImageNoFile},
        {64, 48, 64 * 3 * 48, kImageOk},
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                                  std::to_string(c.bytes) + " bytes";
        const std::string crafted = dir.File("crafted" + std::to_string(&c - cases) + ".avi");
        {
            const std::string bytes = CraftedAvi(c.width, c.height, c.bytes);
            std::FILE* f = std::fopen(crafted.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        seam.boxes.clear();
        AviInfo info;
        ASSERT_EQ(ReadAviInfo(1, crafted, &info), c.status == kImageOk)
            << where << ": the movie's size and length are read as they are";
        if (c.status == kImageOk) {
            EXPECT_EQ(info.width, c.width) << where;
            EXPECT_EQ(info.height, c.height < 0 ? -c.height : c.height) << where;
        }
        Image* image = GetImage(crafted, 1, 0);
        EXPECT_EQ(GetImageLoadStatus(), c.status) << where;
        EXPECT_EQ(seam.BoxIds(), c.status == kImageOk ? std::vector<int>() : std::vector<int>{kMsgMovieDamaged})
            << where;
        std::vector<uint8_t> buffer(64 * 48 * 3);
        EXPECT_EQ(ReadAviFrame(1, crafted, buffer.data(), buffer.size(), &info), c.status == kImageOk)
            << where;
        if (c.status != kImageOk) {
            EXPECT_EQ(image, nullptr) << where;
            continue;
        }
        ASSERT_NE(image, nullptr) << where;
        for (int y : {0, 47})
            for (int x : {0, 63})
                EXPECT_EQ(GetImagePixel(*image, x, y), 0xFF404040u) << where << " at " << x << "," << y;
    }
    seam.boxes.clear();

    // A frame the program wrote, 12 x 6 x 3 = 216 bytes, past a limit of 215 and within 216.
    MovieCompressorOptions() = CompressorOptions();
    const std::string written = dir.File("small.avi");
    std::vector<uint8_t> dib = Frame(1);
    ASSERT_EQ(AppendAviFrame(1, 1, 1, 1, 12, written, Header(dib)), 1);
    const uint64_t limit = ImageByteLimit();
    SetImageByteLimit(kW * kH * 3 - 1);
    EXPECT_EQ(GetImage(written, 1, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageBadData);
    SetImageByteLimit(kW * kH * 3);
    Image* image = GetImage(written, 1, 0);
    SetImageByteLimit(limit);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetImagePixel(*image, 3, 2), Expected(1, 3, 2));
    EXPECT_TRUE(seam.boxes.empty());
    FreeAllImages();
}

// A frame comes back from the system as a packed bitmap whose header is the file's. A header
// that said it was 1 GB long made the reader take its colours and rows from far past the
// frame (an access violation); an 8-bit format that counts no colours and holds none made it
// take the frame's first 1024 bytes as colours and its last rows from past the frame, and the
// picture cache kept that picture as good. Such movies are damaged: refused as unreadable (109)
// with the box that names them, and the cache keeps nothing of them. Frames whose colours are where their header says play:
// an 8-bit one through its colours, a 24-bit one whose header counts colours before its rows.
TEST(AviMovie, FramesWhoseHeaderPointsPastTheirBytesAreRefused) {
    RecordingSeam seam;
    TempDir dir;
    InstallAviReader();
    // Colour i is red i, green 255 - i, blue i / 2.
    auto colours = [](int count) {
        std::string table;
        for (int i = 0; i < count; ++i)
            table += {static_cast<char>(i / 2), static_cast<char>(255 - i), static_cast<char>(i), '\0'};
        return table;
    };
    const uint32_t grey = 0xFF404040u, colour40 = 0xFF000000u | 0x20u << 16 | 0xBFu << 8 | 0x40u;
    const uint32_t rows8 = 64 * 48, rows24 = 64 * 3 * 48;
    struct Case {
        const char* what;
        CraftedFormat format;
        uint32_t bytes;
        int status;
        uint32_t pixel;
    } cases[] = {
        {"a header of 1 GB", {0x40000000u, 24, 0, ""}, rows24, kImageNoFile, 0},
        {"a header of 4 GB less 1", {0xFFFFFFFFu, 24, 0, ""}, rows24, kImageNoFile, 0},
        {"a header shorter than a header", {12, 24, 0, ""}, rows24, kImageNoFile, 0},
        {"an 8-bit format without colours", {40, 8, 0, ""}, rows8, kImageNoFile, 0},
        {"an 8-bit format counting 16 colours, holding 4", {40, 8, 16, colours(4)}, rows8, kImageNoFile, 0},
        {"an 8-bit format counting a billion colours", {40, 8, 0x40000000u, colours(256)}, rows8, kImageNoFile, 0},
        {"a 24-bit format counting colours it does not hold", {40, 24, 2, ""}, rows24, kImageNoFile, 0},
        {"an 8-bit format with its 256 colours", {40, 8, 0, colours(256)}, rows8, kImageOk, colour40},
        {"an 8-bit format with 65 colours", {40, 8, 65, colours(65)}, rows8, kImageOk, colour40},
        {"a 24-bit format with 2 colours before its rows", {40, 24, 2, colours(2)}, rows24, kImageOk, grey},
        {"a plain 24-bit format", {}, rows24, kImageOk, grey},
    };
    constexpr int kMsgMovieDamaged = 13575;
    for (const Case& c : cases) {
        const std::string crafted = dir.File("header" + std::to_string(&c - cases) + ".avi");
        {
            const std::string bytes = CraftedAvi(64, 48, c.bytes, c.format);
            std::FILE* f = std::fopen(crafted.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        seam.boxes.clear();
        Image* image = GetImage(crafted, 1, 0);
        EXPECT_EQ(GetImageLoadStatus(), c.status) << c.what;
        // Each refused format is a damaged movie's, refused with the box that names it before
        // the system's reader is handed it.
        EXPECT_EQ(seam.BoxIds(), c.status == kImageOk ? std::vector<int>() : std::vector<int>{kMsgMovieDamaged})
            << c.what;
        std::vector<uint8_t> buffer(64 * 48 * 3);
        AviInfo info;
        EXPECT_EQ(ReadAviFrame(1, crafted, buffer.data(), buffer.size(), &info), c.status == kImageOk) << c.what;
        if (c.status != kImageOk) {
            EXPECT_EQ(image, nullptr) << c.what;
            for (Image* kept = FirstCachedImage(); kept; kept = kept->next)
                EXPECT_NE(kept->fileName, crafted) << c.what << ": the picture cache kept the refused frame";
            continue;
        }
        ASSERT_NE(image, nullptr) << c.what;
        for (int y : {0, 47})
            for (int x : {0, 63}) EXPECT_EQ(GetImagePixel(*image, x, y), c.pixel) << c.what << " at " << x << "," << y;
    }
    EXPECT_TRUE(seam.boxes.empty()) << "the last, sound movie is read without a word";
    FreeAllImages();
}

// A plain frame's rows begin where its stream's whole format ends: a format may hold bytes
// after its header and colours (a crafted file, or one whose writer padded it), and the rows
// were taken from the colours' end, so every pixel was those bytes and the rows shifted, and
// the picture cache kept that picture as good. Each frame below shows its own pixels, every one
// of them, 24-bit and 8-bit, with 0 to 1000 bytes after the format's header and colours.
TEST(AviMovie, APlainFrameIsReadFromWhereItsWholeFormatEnds) {
    RecordingSeam seam;
    TempDir dir;
    InstallAviReader();
    const int w = 64, h = 48;
    // Colour i is red 255 - i, green i, blue i / 3; an 8-bit pixel's index, and a 24-bit
    // pixel's bytes, come from its place.
    std::string colours;
    for (int i = 0; i < 256; ++i)
        colours += {static_cast<char>(i / 3), static_cast<char>(i), static_cast<char>(255 - i), '\0'};
    auto index = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13) & 0xFF); };
    auto rows = [&](int bits) {
        std::string frame;
        const int stride = (w * bits / 8 + 3) / 4 * 4;
        for (int r = 0; r < h; ++r) {  // bottom-up
            const int y = h - 1 - r;
            std::string row(static_cast<std::size_t>(stride), '\0');
            for (int x = 0; x < w; ++x) {
                if (bits == 8) {
                    row[x] = static_cast<char>(index(x, y));
                } else {
                    row[3 * x] = static_cast<char>(x * 3);          // blue
                    row[3 * x + 1] = static_cast<char>(y * 5);      // green
                    row[3 * x + 2] = static_cast<char>(x + y * 2);  // red
                }
            }
            frame += row;
        }
        return frame;
    };
    auto expected = [&](int bits, int x, int y) {
        if (bits == 8) {
            const int i = index(x, y);
            return 0xFF000000u | static_cast<uint32_t>(i / 3) << 16 | static_cast<uint32_t>(i) << 8 |
                   static_cast<uint32_t>(255 - i);
        }
        return 0xFF000000u | static_cast<uint32_t>((x * 3) & 0xFF) << 16 |
               static_cast<uint32_t>((y * 5) & 0xFF) << 8 | static_cast<uint32_t>((x + y * 2) & 0xFF);
    };
    for (const int bits : {24, 8}) {
        for (const std::size_t after : {std::size_t(0), std::size_t(4), std::size_t(16), std::size_t(1000)}) {
            const std::string what =
                std::to_string(bits) + "-bit, " + std::to_string(after) + " bytes after the format";
            CraftedFormat format;
            format.bits = static_cast<uint16_t>(bits);
            format.colours = (bits == 8 ? colours : std::string()) + std::string(after, '\x7F');
            const std::string frame = rows(bits);
            const std::string crafted =
                dir.File("after" + std::to_string(bits) + "-" + std::to_string(after) + ".avi");
            ASSERT_TRUE(WriteFileBytes(crafted,
                                       CraftedAvi(w, h, static_cast<uint32_t>(frame.size()), format, frame)));
            Image* image = GetImage(crafted, 1, kLoadPlainRows);
            ASSERT_NE(image, nullptr) << what << ": " << GetImageLoadStatus();
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (GetImagePixel(*image, x, y) != expected(bits, x, y) && wrong++ == 0)
                        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex
                                      << GetImagePixel(*image, x, y) << ", not " << expected(bits, x, y);
            EXPECT_EQ(wrong, 0) << what;
            std::vector<uint8_t> rgb(w * h * 3);
            AviInfo info;
            ASSERT_TRUE(ReadAviFrame(1, crafted, rgb.data(), rgb.size(), &info)) << what;
            const uint32_t corner = expected(bits, w - 1, 0);
            EXPECT_EQ(rgb[(w - 1) * 3], corner & 0xFF) << what << ": the top right pixel's red";
        }
    }
    EXPECT_TRUE(seam.boxes.empty());
    FreeAllImages();
}
