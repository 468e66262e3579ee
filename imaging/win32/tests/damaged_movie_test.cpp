// Damaged movies under the system's own readers: a movie cut short (a full disk) and random
// mutations of a sound one, each read as a picture and played, are read or refused with a box
// that names them, and the process goes on.
// clang-format off
#include "foundation/windows/win32.h"  // before the system's headers below
// clang-format on
#include <gtest/gtest.h>
#include <vfw.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/util/messages.h"
#include "imaging/image_cache.h"
#include "imaging/movie_check.h"
#include "imaging/win32/avi_movie.h"
#include "imaging/win32/movie_player.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/refused_sizes.h"
#include "testing/temp_dir.h"
#include "testing/test_dib.h"

namespace {

constexpr int kMsgMovieDamaged = 13575;
const int kW = 12, kH = 6;

// A movie of `frames` frames the program writes, each frame's pixels its own.
bool WriteMovie(const std::string& name, int frames) {
    MovieCompressorOptions() = CompressorOptions();
    for (int frame = 1; frame <= frames; ++frame) {
        std::vector<uint8_t> dib = TestDib(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = TestDibPixel(dib, x, y);
                p[0] = static_cast<uint8_t>(frame * 20);
                p[1] = static_cast<uint8_t>(x * 20);
                p[2] = static_cast<uint8_t>(y * 40);
            }
        if (AppendAviFrame(frame, 1, frames, 1, 12, name,
                           reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())) != 1)
            return false;
    }
    return true;
}

struct Windows {
    HWND parent = nullptr, child = nullptr;
    Windows() {
        parent = CreateWindowExA(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 150, 100, parent, nullptr, nullptr, nullptr);
    }
    ~Windows() {
        StopMovie();
        DestroyWindow(parent);
    }
    // The looping movie windows a play made (windows of their own, not children).
    static std::vector<HWND> Players() {
        std::vector<HWND> players;
        EnumThreadWindows(GetCurrentThreadId(), NotePlayer, reinterpret_cast<LPARAM>(&players));
        return players;
    }
    static BOOL CALLBACK NotePlayer(HWND w, LPARAM found) {
        char name[64] = "";
        GetClassNameA(w, name, sizeof name);
        if (lstrcmpiA(name, MCIWND_WINDOW_CLASS) == 0)
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
        return TRUE;
    }
    static void ClosePlayers() {
        for (HWND player : Players()) DestroyWindow(player);
    }
};

}  // namespace

// The full disk's movie: the headers say every frame, the file holds some. Read as a picture
// (a decal, a rotoscope: through the picture cache) it is refused with a box naming it, once
// for this version of the file however often the picture is drawn again; asked to play (the
// Play Animation commands, a file dialog's preview) it is refused naming it every time, and
// no system reader is handed it. The sound movie, written back, reads again. Japanese and
// accented names are named as they are.
TEST(DamagedMovie, AMovieCutShortIsRefusedNamingItAsAPictureAndToPlayJapaneseNamesToo) {
    RecordingSeam seam;
    const Japanese932Scope japanese;
    TempDir dir;
    InstallAviReader();
    Windows windows;
    const std::string name =
        dir.File(japanese.Active() ? KX_SO KX_YAMA KX_UDE "-walk.avi" : "\xC9t\xE9-walk.avi");
    ASSERT_TRUE(WriteMovie(name, 12));
    const std::string sound = ReadFileBytes(name);
    MovieLayout layout;
    ASSERT_EQ(CheckMovieFile(name, &layout), MovieFault::kSound) << "the program's own movie is sound";
    EXPECT_EQ(layout.framesSaid, 12u);
    EXPECT_EQ(layout.framesWhole, 12u);
    EXPECT_EQ(layout.width, unsigned(kW));
    EXPECT_EQ(layout.height, unsigned(kH));
    const std::size_t frameBytes = 8 + kW * kH * 3;
    const std::size_t movi = sound.find("movi"), index = sound.find("idx1");
    ASSERT_NE(index, std::string::npos);
    // The index's end: the system's writer pads the file with zeros past it, which no reader reads.
    const std::size_t indexEnd =
        index + 8 +
        (static_cast<unsigned char>(sound[index + 4]) | static_cast<unsigned char>(sound[index + 5]) << 8);
    const std::string said = ResStringFormat(kMsgMovieDamaged, name.c_str()).Text();
    const struct {
        const char* what;
        std::size_t length;
    } cuts[] = {
        {"within the headers", movi - 100},
        {"after three frames", movi + 4 + 3 * frameBytes},
        {"within the fifth frame", movi + 4 + 4 * frameBytes + 9},
        {"within the index", indexEnd - 24},
        {"one byte short of the index's end", indexEnd - 1},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.what);
        ASSERT_TRUE(WriteFileBytes(name, sound.substr(0, cut.length)));
        FreeAllImages();
        seam.boxes.clear();
        EXPECT_EQ(GetImage(name, 5, 0), nullptr);
        EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieDamaged});
        EXPECT_EQ(seam.boxes[0].text, said);
        EXPECT_EQ(seam.boxes[0].caption, "VFW Error");
        // Drawn again: no second box for the same file.
        EXPECT_EQ(GetImage(name, 6, kLoadHeaderOnly), nullptr);
        EXPECT_EQ(seam.boxes.size(), 1u);
        std::vector<uint8_t> rgb(kW * kH * 3);
        AviInfo info;
        EXPECT_FALSE(ReadAviFrame(3, name, rgb.data(), rgb.size(), &info));
        EXPECT_FALSE(ReadAviInfo(1, name, &info));
        // Played: refused naming it, each time it is asked for.
        for (int time = 0; time < 2; ++time) {
            seam.boxes.clear();
            EXPECT_FALSE(PlayMovieOrSayWhyNot(name, windows.parent));
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieDamaged});
            EXPECT_TRUE(Windows::Players().empty()) << "no movie window for a damaged movie";
            seam.boxes.clear();
            EXPECT_EQ(PlayMovieInWindow(name, 0, 0, 60, 40, windows.child),
                      static_cast<MCIERROR>(MCIERR_INVALID_FILE));
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieDamaged});
            EXPECT_FALSE(IsMoviePlaying());
        }
    }
    // The whole movie again: read and played, nothing said.
    ASSERT_TRUE(WriteFileBytes(name, sound));
    FreeAllImages();
    seam.boxes.clear();
    Image* image = GetImage(name, 5, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetImagePixel(*image, 3, 2), 0xFF000000u | 100u << 16 | 60u << 8 | 80u);
    EXPECT_EQ(PlayMovieInWindow(name, 0, 0, 60, 40, windows.child), 0u);
    EXPECT_EQ(CloseMovie(0), 0u);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

// Random mutations of sound small movies (seeded; the seed is printed, and
// KX_MOVIE_MUTATION_SEED gives it again, KX_MOVIE_MUTATIONS another count): each is read as a
// picture through the picture cache and by ReadAviFrame, and played (opened, played and closed
// by the movie player; every 16th also in the looping movie window). Each is read or refused,
// a refused damaged one with the box that names it, and the process never ends.
TEST(DamagedMovie, MutatedMoviesAreReadOrRefusedAndNeverEndTheProgram) {
    RecordingSeam seam;
    TempDir dir;
    InstallAviReader();
    Windows windows;
    const std::string made = dir.File("sound.avi");
    ASSERT_TRUE(WriteMovie(made, 6));
    // Two sound movies take turns: the program's own, and ffmpeg's (rows from the top, "dc"
    // chunks, padding and properties chunks).
    struct Base {
        std::string bytes;
        std::size_t movi, index;
    };
    std::vector<Base> bases;
    for (const std::string& bytes :
         {ReadFileBytes(made), ReadFileBytes(std::string(KX_TEST_DATA) + "/ffmpeg_bgr24.avi")}) {
        ASSERT_NE(bytes.find("idx1"), std::string::npos);
        bases.push_back({bytes, bytes.find("movi"), bytes.find("idx1")});
    }
    unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (const char* given = std::getenv("KX_MOVIE_MUTATION_SEED"))
        seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    int count = 1600;
    if (const char* given = std::getenv("KX_MOVIE_MUTATIONS")) count = std::atoi(given);
    std::printf("movie mutations: %d, seed %u (KX_MOVIE_MUTATION_SEED=%u repeats them)\n", count, seed, seed);
    std::fflush(stdout);
    const bool trace = std::getenv("KX_MOVIE_MUTATION_TRACE") != nullptr;
    std::mt19937 random(seed);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // A place in the headers or the index (where one byte changes what the readers believe), or
    // anywhere.
    const Base* base = &bases[0];
    auto place = [&](const std::string& m) {
        const std::size_t movi = base->movi, index = base->index;
        switch (below(3)) {
            case 0:
                return below(movi + 16 < m.size() ? movi + 16 : m.size());
            case 1:
                return index < m.size() ? index + below(m.size() - index) : below(m.size());
            default:
                return below(m.size());
        }
    };
    const std::uint32_t values[] = {0,   1,          2,           3,           4,          16,
                                    255, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
    int read = 0, refusedDamaged = 0, refusedOther = 0, played = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        base = &bases[static_cast<std::size_t>(i) % bases.size()];
        std::string m = base->bytes;
        const int edits = 1 + static_cast<int>(below(3));
        for (int e = 0; e < edits && !m.empty(); ++e) {
            switch (below(5)) {
                case 0:  // a byte changed
                    m[place(m)] = static_cast<char>(random());
                    break;
                case 1:  // a word of the headers or index set to a telling value, or one off
                case 2: {
                    const std::size_t at = place(m) & ~std::size_t(3);
                    if (at + 4 > m.size()) break;
                    std::uint32_t v = values[below(sizeof values / sizeof values[0])];
                    if (below(2)) {
                        std::memcpy(&v, m.data() + at, 4);
                        v += below(2) ? 1 : -1;
                    }
                    std::memcpy(&m[at], &v, 4);
                    break;
                }
                case 3:  // cut short
                    m.resize(below(m.size()));
                    break;
                default:  // bytes taken out or put in
                    if (below(2))
                        m.erase(place(m), 1 + below(16));
                    else
                        m.insert(place(m), std::string(1 + below(16), static_cast<char>(random())));
                    break;
            }
        }
        const std::string name = dir.File("mutant" + std::to_string(i) + ".avi");
        ASSERT_TRUE(WriteFileBytes(name, m));
        // KX_MOVIE_MUTATION_TRACE names each mutant before it is read, to find one that ends
        // the process (its file stays behind in the test's folder).
        if (trace) std::fprintf(stderr, "mutant %d: %s\n", i, name.c_str());
        seam.boxes.clear();
        FreeAllImages();
        const int frame = 1 + static_cast<int>(below(8));
        auto step = [&](const char* what) {
            if (trace) std::fprintf(stderr, "  %s\n", what);
        };
        step("as a picture");
        Image* image = GetImage(name, frame, 0);
        const int status = GetImageLoadStatus();
        EXPECT_TRUE(status == kImageOk || status == kImageNoFile || status == kImageBadData)
            << "mutant " << i << ": " << status;
        if (image) (void)GetImagePixel(*image, kW - 1, kH - 1);
        std::vector<uint8_t> rgb(kW * kH * 3);
        AviInfo info;
        step("by ReadAviFrame");
        (void)ReadAviFrame(frame, name, rgb.data(), rgb.size(), &info);
        step("played");
        if (PlayMovieInWindow(name, 0, 0, 60, 40, windows.child) == 0) {
            ++played;
            step("stopped");
            StopMovie();
        }
        if (i % 16 == 0) {
            step("in the movie window");
            PlayMovieOrSayWhyNot(name, windows.parent);
            windows.ClosePlayers();
        }
        const std::vector<int> ids = seam.BoxIds();
        const bool damaged = std::find(ids.begin(), ids.end(), kMsgMovieDamaged) != ids.end();
        if (image)
            ++read;
        else if (damaged)
            ++refusedDamaged;
        else
            ++refusedOther;
        if (damaged) EXPECT_EQ(CheckMovieFile(name, nullptr), MovieFault::kDamaged) << "mutant " << i;
        DeleteFileA(name.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "movie mutations: %d read, %d refused as damaged, %d refused otherwise, %d played, in %.1f s\n", read,
        refusedDamaged, refusedOther, played, seconds);
    EXPECT_GT(read, 0);
    EXPECT_GT(refusedDamaged, 0);
    FreeAllImages();
}

// A movie ffmpeg writes (plain rows from the top, padded to whole words, and an image size
// that leaves the padding out) is sound: read as a picture, each frame's pixels as ffmpeg
// itself decodes them, and played.
TEST(DamagedMovie, AMovieFfmpegWroteIsReadAndPlayed) {
    RecordingSeam seam;
    TempDir dir;
    InstallAviReader();
    Windows windows;
    const std::string name = dir.File("ffmpeg.avi");
    ASSERT_TRUE(WriteFileBytes(name, ReadFileBytes(std::string(KX_TEST_DATA) + "/ffmpeg_bgr24.avi")));
    MovieLayout layout;
    ASSERT_EQ(CheckMovieFile(name, &layout), MovieFault::kSound);
    // (x, y) and the pixel as red, green, blue, of frames 1 to 3 (`ffmpeg -f rawvideo -pix_fmt rgb24`).
    const struct {
        int frame, x, y;
        uint32_t r, g, b;
    } pixels[] = {
        {1, 0, 2, 255, 0, 0},   {1, 4, 2, 204, 0, 255}, {1, 4, 0, 0, 0, 255},   {2, 0, 2, 255, 25, 0},
        {2, 4, 2, 229, 0, 255}, {3, 0, 2, 255, 51, 0},  {3, 2, 1, 255, 0, 255}, {3, 0, 0, 0, 0, 0},
    };
    for (const auto& p : pixels) {
        FreeAllImages();
        Image* image = GetImage(name, p.frame, 0);
        ASSERT_NE(image, nullptr) << "frame " << p.frame << ": " << GetImageLoadStatus();
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(GetImagePixel(*image, p.x, p.y), 0xFF000000u | p.b << 16 | p.g << 8 | p.r)
            << "frame " << p.frame << " at " << p.x << "," << p.y;
    }
    EXPECT_EQ(PlayMovieInWindow(name, 0, 0, 60, 40, windows.child), 0u);
    EXPECT_EQ(CloseMovie(0), 0u);
    EXPECT_TRUE(PlayMovieOrSayWhyNot(name, windows.parent));
    EXPECT_EQ(Windows::Players().size(), 1u);
    windows.ClosePlayers();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

// An OpenDML movie past 1 GB as ffmpeg writes it (made by hand, too large to keep:
// `ffmpeg -f lavfi -i testsrc=size=640x480:rate=30 -frames:v 1250 -c:v rawvideo -pix_fmt bgr24
// big.avi`, named in KX_OPENDML_MOVIE as Wine names it, "Z:\\tmp\\big.avi"): the system's reader
// reaches its first form's frames, and a frame past them reads the last of them rather than
// asking the reader for one it does not have; it plays.
TEST(DamagedMovie, AnOpenDmlMovieReadsItsFirstFormsFramesAndPlays) {
    const char* given = std::getenv("KX_OPENDML_MOVIE");
    if (!given) GTEST_SKIP() << "KX_OPENDML_MOVIE names no movie";
    RecordingSeam seam;
    InstallAviReader();
    Windows windows;
    MovieLayout layout;
    ASSERT_EQ(CheckMovieFile(given, &layout), MovieFault::kSound);
    std::printf("%u frames said, %u whole in the first form\n", layout.framesSaid, layout.framesWhole);
    ASSERT_LT(layout.framesWhole, layout.framesSaid);
    auto pixels = [&](int frame) {
        FreeAllImages();
        Image* image = GetImage(given, frame, 0);
        EXPECT_NE(image, nullptr) << frame << ": " << GetImageLoadStatus();
        std::vector<uint32_t> row;
        if (image)
            for (int x = 0; x < image->width; x += 7)
                row.push_back(GetImagePixel(*image, x, image->height / 2));
        return row;
    };
    const std::vector<uint32_t> first = pixels(1), last = pixels(static_cast<int>(layout.framesWhole));
    EXPECT_NE(first, last);
    EXPECT_EQ(pixels(static_cast<int>(layout.framesSaid)), last)
        << "a frame past the first form reads its last";
    EXPECT_EQ(PlayMovieInWindow(given, 0, 0, 60, 40, windows.child), 0u);
    EXPECT_EQ(CloseMovie(0), 0u);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

// Memory the system refuses at any request of a movie's read, a sound movie's or a damaged
// one's, gives the readers' out-of-memory answer (107) and leaves nothing behind; the check
// itself asks for none. Every request refused in turn, then none.
TEST(DamagedMovie, MemoryRefusedAtAnyRequestOfAMoviesReadIsTheReadersAnswer) {
    RecordingSeam seam;
    TempDir dir;
    InstallAviReader();
    const std::string sound = dir.File("sound.avi"), cut = dir.File("cut.avi");
    ASSERT_TRUE(WriteMovie(sound, 4));
    const std::string whole = ReadFileBytes(sound);
    ASSERT_TRUE(WriteFileBytes(cut, whole.substr(0, whole.size() / 2)));
    for (const std::string& name : {sound, cut}) {
        const bool damaged = name == cut;
        long requests = 0;
        {
            FreeAllImages();
            RefuseRequests count(0, false);
            GetImage(name, 2, 0);
            requests = count.Requests();
        }
        ASSERT_GT(requests, 0);
        for (long n = 1; n <= requests; ++n) {
            FreeAllImages();
            seam.boxes.clear();
            Image* image = nullptr;
            {
                RefuseRequests refuse(n, false);
                try {
                    image = GetImage(name, 2, 0);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << name << ": request " << n << " of " << requests
                                  << " left the picture cache";
                    continue;
                }
            }
            const int status = GetImageLoadStatus();
            if (status == kImageBadData) {
                EXPECT_EQ(image, nullptr) << name << ", request " << n;
                continue;
            }
            EXPECT_EQ(status, damaged ? kImageNoFile : kImageOk) << name << ", request " << n;
            EXPECT_EQ(image != nullptr, !damaged) << name << ", request " << n;
        }
        // The movie check alone: no request at all.
        MovieLayout layout;
        MovieFault fault = MovieFault::kUnreadable;
        bool refused = false;
        {
            RefuseRequests none(1, true);
            try {
                fault = CheckMovieFile(name, &layout);
            } catch (const std::bad_alloc&) {
                refused = true;
            }
        }
        EXPECT_FALSE(refused) << name << ": the check asked for memory";
        EXPECT_EQ(fault, damaged ? MovieFault::kDamaged : MovieFault::kSound);
    }
    FreeAllImages();
}
