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
#include "imaging/movie_frames.h"
#include "imaging/win32/kept_movie_checks.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/movie_window.h"
#include "imaging/win32/movie_writer.h"
#include "imaging/win32/tests/picture_against_ffmpeg.h"
#include "testing/ffmpeg_movies.h"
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
    static std::vector<HWND> Players() { return MovieWindows(); }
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
            PlayMovieOrSayWhyNot(name, windows.parent);
            FinishMovieReadsForTests();
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgMovieDamaged});
            EXPECT_TRUE(Windows::Players().empty()) << "no movie window for a damaged movie";
            seam.boxes.clear();
            PlayMovieInWindow(name, 0, 0, 60, 40, windows.child);
            FinishMovieReadsForTests();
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
    EXPECT_TRUE(PlayMovieInWindow(name, 0, 0, 60, 40, windows.child));
    FinishMovieReadsForTests();
    EXPECT_TRUE(IsMoviePlaying());
    StopMovie();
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
        PlayMovieInWindow(name, 0, 0, 60, 40, windows.child);
        FinishMovieReadsForTests();
        if (IsMoviePlaying()) {
            ++played;
            step("stopped");
            StopMovie();
        }
        if (i % 16 == 0) {
            step("in the movie window");
            PlayMovieOrSayWhyNot(name, windows.parent);
            FinishMovieReadsForTests();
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
    EXPECT_TRUE(PlayMovieInWindow(name, 0, 0, 60, 40, windows.child));
    FinishMovieReadsForTests();
    EXPECT_TRUE(IsMoviePlaying());
    StopMovie();
    EXPECT_TRUE(PlayMovieOrSayWhyNot(name, windows.parent));
    FinishMovieReadsForTests();
    ASSERT_EQ(Windows::Players().size(), 1u);
    EXPECT_TRUE(IsWindowVisible(Windows::Players()[0]));
    windows.ClosePlayers();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

namespace {

// The pixels the picture cache reads of a movie's frame (counted from 1) against ffmpeg's decode
// of that position (rows of red, green, blue from the top); "" where they agree, else where not.
std::string PictureAgainst(const std::string& movie, int frame, const std::string& decoded) {
    Image* image = GetImage(movie, frame, 0);
    if (!image) return "not read: " + std::to_string(GetImageLoadStatus());
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * image->width + x) * 3;
            const uint32_t want = 0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(decoded[at + 2])) << 16 |
                                  static_cast<uint32_t>(static_cast<uint8_t>(decoded[at + 1])) << 8 |
                                  static_cast<uint8_t>(decoded[at]);
            if (GetImagePixel(*image, x, y) != want) return "first unlike at " + std::to_string(x) + "," + std::to_string(y);
        }
    return std::string();
}

int BoxesOf(const RecordingSeam& seam, int id) {
    int n = 0;
    for (int box : seam.BoxIds()) n += box == id;
    return n;
}

}  // namespace

int MostUnlike(const std::string& movie, int frame, const std::string& decoded) {
    Image* image = GetImage(movie, frame, 0);
    if (!image) return 256;
    int most = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint32_t got = GetImagePixel(*image, x, y);
            const std::size_t at = (static_cast<std::size_t>(y) * image->width + x) * 3;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(static_cast<int>(got >> (8 * c) & 0xFF) -
                                               static_cast<uint8_t>(decoded[at + c])));
        }
    return most;
}


// Movies ffmpeg writes of plain rows, with its default sound of every kind beside them (MP3,
// AAC, PCM, AC-3: empty chunks where the picture's times skip), the picture starting 0.2 s after
// the sound and the sound after the picture, frames made more and fewer a second, 8, 16, 24 and
// 32 bits, rows from the bottom, odd sizes, and made over as other writers lay movies out (JUNK
// between frames and no index, JUNK among the stream headers, an index in another order than
// the file's, counting from the file's start): each passes the check, is read as a picture (first,
// middle and last frames, and those at and after each empty chunk) exactly as ffmpeg decodes it,
// plays in the Play Animation window and in a dialog's preview, and nothing is said. Japanese
// and accented names are read as they are.
TEST(FfmpegMovie, EveryKindOfPlainMovieIsReadAsFfmpegDecodesItAndPlays) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    Windows windows;
    const Japanese932Scope japanese;
    for (const ffmpeg_movies::PlainKind& c : ffmpeg_movies::PlainKinds()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string movie = dir.File(japanese.Active() ? KX_SOFA KX_HYO ".avi" : "caf\xE9.avi");
        ffmpeg_movies::Decode decode;
        ASSERT_TRUE(ffmpeg_movies::MakeKind(c, movie, &decode));
        seam.boxes.clear();
        ASSERT_EQ(CheckMovieForSystem(movie), MovieFault::kSound);
        MovieFrames frames;
        ASSERT_EQ(ListMovieFramesOfFile(movie, &frames), MovieFault::kSound);
        ASSERT_EQ(frames.frames.size(), static_cast<std::size_t>(decode.positions));
        std::vector<int> positions = {0, decode.positions / 2, decode.positions - 1};
        for (int p = 0; p < decode.positions; ++p)
            if (frames.frames[static_cast<std::size_t>(p)].bytes == 0)
                positions.insert(positions.end(), {p, std::min(p + 1, decode.positions - 1)});
        for (int p : positions) {
            FreeAllImages();
            EXPECT_EQ(PictureAgainst(movie, p + 1, decode.At(p)), "") << "position " << p;
        }
        // Played in the Play Animation window and in a preview square.
        EXPECT_TRUE(PlayMovieOrSayWhyNot(movie, windows.parent));
        FinishMovieReadsForTests();
        ASSERT_EQ(Windows::Players().size(), 1u);
        EXPECT_TRUE(IsWindowVisible(Windows::Players()[0]));
        Windows::ClosePlayers();
        EXPECT_TRUE(PlayMovieInWindow(movie, 0, 0, 60, 40, windows.child));
        FinishMovieReadsForTests();
        EXPECT_TRUE(IsMoviePlaying());
        StopMovie();
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        FreeAllImages();
    }
}

// Movies of YUV rows ffmpeg writes (I420, its default for -c:v rawvideo of a video's pictures,
// YUY2, grey as Y800) are whole: they pass the check. The picture reader cannot show them: as a
// picture it says so once, naming the movie and its kind, however often the picture is drawn
// again, and again once the file changed; asked to play, the same words each time, no window.
TEST(FfmpegMovie, AYuvMovieIsWholeAndThePictureReaderSaysItCannotShowIt) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    Windows windows;
    const struct {
        const char* format;
        const char* kind;
    } kinds[] = {{"yuv420p", "I420"}, {"yuyv422", "YUY2"}, {"gray", "Y800"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.format);
        TempDir dir;
        const std::string movie = dir.File("yuv.avi");
        ASSERT_TRUE(ffmpeg_movies::Make(std::string("-f lavfi -i testsrc=size=32x24:rate=25 -f lavfi -i "
                                                    "sine=frequency=440:sample_rate=44100 -t 0.4 -c:v rawvideo "
                                                    "-pix_fmt ") + k.format,
                                        movie));
        ASSERT_EQ(CheckMovieForSystem(movie), MovieFault::kSound);
        seam.boxes.clear();
        AviInfo info;
        ASSERT_TRUE(ReadAviInfo(1, movie, &info));
        EXPECT_EQ(info.width, 32);
        EXPECT_EQ(info.height, 24);
        for (int frame : {1, 2, 1, 5}) {
            FreeAllImages();
            EXPECT_EQ(GetImage(movie, frame, 0), nullptr);
            EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
        }
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{13576});
        EXPECT_NE(seam.boxes[0].text.find(movie), std::string::npos) << seam.boxes[0].text;
        EXPECT_NE(seam.boxes[0].text.find(k.kind), std::string::npos) << seam.boxes[0].text;
        // Asked to play: said as a picture is, never as damaged, and no window opens.
        const std::string said = seam.boxes[0].text;
        seam.boxes.clear();
        PlayMovieOrSayWhyNot(movie, windows.parent);
        FinishMovieReadsForTests();
        EXPECT_TRUE(Windows::Players().empty());
        EXPECT_EQ(BoxesOf(seam, kMsgMovieDamaged), 0);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{13576});
        EXPECT_EQ(seam.boxes[0].text, said);
        // Written again (the same movie, a new version of its file): said again, once.
        const std::string bytes = ReadFileBytes(movie);
        ASSERT_TRUE(WriteFileBytes(movie, bytes));
        seam.boxes.clear();
        for (int frame : {1, 2}) {
            FreeAllImages();
            GetImage(movie, frame, 0);
        }
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{13576});
    }
    FreeAllImages();
}

// Compressed movies ffmpeg writes of kinds the system decodes (Microsoft Video 1, Cinepak), a key
// frame every fifth: each frame read alone is decoded from the key frame before it, through the
// system's decompressor, as ffmpeg decodes it within what the two decoders' rounding leaves
// (a frame decoded from the wrong key frame, or alone, is far off), and nothing is said.
TEST(FfmpegMovie, CompressedFramesAreDecodedByTheSystemFromTheKeyFrameBefore) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    for (const char* codec : {"msvideo1", "cinepak"}) {
        SCOPED_TRACE(codec);
        TempDir dir;
        const std::string movie = dir.File("squeezed.avi");
        ASSERT_TRUE(ffmpeg_movies::Make(std::string("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.6 -g 5 -c:v ") + codec,
                                        movie));
        ffmpeg_movies::Decode decode;
        ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode));
        ASSERT_EQ(CheckMovieForSystem(movie), MovieFault::kSound);
        for (int p : {0, 3, 4, 6, decode.positions - 1}) {
            FreeAllImages();
            const int most = MostUnlike(movie, p + 1, decode.At(p));
            std::printf("%s position %d: the most a channel differs from ffmpeg's decode: %d\n", codec, p, most);
            EXPECT_LE(most, 4) << "position " << p;
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    }
    FreeAllImages();
}

// An OpenDML movie past 1 GB as ffmpeg writes it (ffmpeg goes on in a further RIFF form past
// 1 GB): every frame is read from its forms, the further form's first and last frames as ffmpeg
// decodes them, and it plays. The movie (1.15 GB) is made in a temporary folder and removed
// after; its own ctest entry runs it (kx_imaging_opendml_movie).
TEST(FfmpegMovieLarge, DISABLED_AnOpenDmlMoviePast1GbReadsEveryFormsFramesAsFfmpegDecodesThem) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    Windows windows;
    TempDir dir;
    const std::string movie = dir.File("long.avi");
    const int frames = 1250;  // 1.15 GB of 640 x 480
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=640x480:rate=25 -frames:v " + std::to_string(frames) +
                                        " -c:v rawvideo -pix_fmt bgr24",
                                    movie));
    MovieLayout layout;
    ASSERT_EQ(CheckMovieFile(movie, &layout), MovieFault::kSound);
    ASSERT_EQ(layout.framesSaid, static_cast<std::uint32_t>(frames));
    ASSERT_LT(layout.framesWhole, layout.framesSaid) << "ffmpeg wrote one form";
    const int firstForm = static_cast<int>(layout.framesWhole);
    ffmpeg_movies::Decode decode;
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode, firstForm - 1));
    ASSERT_EQ(decode.positions, frames);
    for (int p : {firstForm - 1, firstForm, firstForm + 1, frames - 2, frames - 1}) {
        FreeAllImages();
        EXPECT_EQ(PictureAgainst(movie, p + 1, decode.At(p)), "") << "position " << p;
    }
    EXPECT_TRUE(PlayMovieInWindow(movie, 0, 0, 60, 40, windows.child));
    FinishMovieReadsForTests();
    EXPECT_TRUE(IsMoviePlaying());
    StopMovie();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

// An OpenDML movie past 1 GB with ffmpeg's default sound for AVI (MP3), as ffmpeg writes one
// converting a clip of about 46 s at 640 x 480 to uncompressed AVI: ffmpeg counts the sound's
// packets into the OpenDML header's total beside the frames, and the movie is judged by its
// video stream's own count: it passes the check, and its last frames (in its further form) read
// as ffmpeg decodes them. Run with the other OpenDML movies (kx_imaging_opendml_movie).
TEST(FfmpegMovieLarge, DISABLED_AnOpenDmlMovieWithMp3SoundIsJudgedByItsVideoStreamsOwnCount) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    TempDir dir;
    const std::string movie = dir.File("long.avi");
    const int frames = 1250;  // 1.15 GB of 640 x 480
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=640x480:rate=25 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=44100 -frames:v " +
                                        std::to_string(frames) + " -c:v rawvideo -pix_fmt bgr24 -c:a libmp3lame",
                                    movie));
    // The OpenDML header's total, read as the file holds it: more than the frames (the sound's
    // packets with them), which is what the check once held against the video's length.
    std::string head(64 * 1024, '\0');
    std::FILE* file = std::fopen(movie.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    head.resize(std::fread(&head[0], 1, head.size(), file));
    std::fclose(file);
    const std::size_t dmlh = head.find("dmlh");
    ASSERT_NE(dmlh, std::string::npos) << "ffmpeg wrote no OpenDML header";
    std::uint32_t total = 0;
    std::memcpy(&total, head.data() + dmlh + 8, 4);
    EXPECT_GT(total, static_cast<std::uint32_t>(frames)) << "ffmpeg counted the sound's packets into the total";
    MovieLayout layout;
    ASSERT_EQ(CheckMovieForSystem(movie), MovieFault::kSound);
    ASSERT_EQ(CheckMovieFile(movie, &layout), MovieFault::kSound);
    // (The sound starts before the picture: ffmpeg puts an empty chunk first, a frame more.)
    ASSERT_GE(layout.framesSaid, static_cast<std::uint32_t>(frames));
    ASSERT_LT(layout.framesWhole, layout.framesSaid) << "ffmpeg wrote one form";
    EXPECT_GT(total, layout.framesSaid);
    const int positions = static_cast<int>(layout.framesSaid);
    ffmpeg_movies::Decode decode;
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode, positions - 3));
    ASSERT_EQ(decode.positions, positions);
    for (int p : {positions - 3, positions - 2, positions - 1}) {
        FreeAllImages();
        EXPECT_EQ(PictureAgainst(movie, p + 1, decode.At(p)), "") << "position " << p;
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

// A compressed OpenDML movie past 1 GB as ffmpeg writes it (frames of Microsoft Video 1, a key
// frame at least every fifth, copied on until the movie passes 1 GB): the further form's frames
// are key frames where its standard index marks them, so each is decoded from the key frame of
// its own group, not from the first form's last (hundreds of frames back at every read), and
// reads as ffmpeg decodes it. Made in a temporary folder and removed after; run with the other
// OpenDML movie (kx_imaging_opendml_movie).
TEST(FfmpegMovieLarge, DISABLED_ACompressedOpenDmlMoviesFurtherFormIsDecodedFromItsOwnKeyFrames) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    TempDir dir;
    const std::string group = dir.File("group.avi"), movie = dir.File("long.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i nullsrc=size=640x480:rate=25,geq='random(1)*255:128:128' "
                                    "-frames:v 10 -g 5 -c:v msvideo1",
                                    group));
    const std::size_t groupBytes = ReadFileBytes(group).size();
    ASSERT_GT(groupBytes, 0u);
    const std::size_t loops = (std::size_t(1) << 30) / groupBytes + 20;
    ASSERT_TRUE(ffmpeg_movies::Make("-stream_loop " + std::to_string(loops) + " -i " +
                                        ffmpeg_movies::Quoted(ffmpeg_movies::HostPath(group)) + " -c copy",
                                    movie));
    MovieFrames frames;
    ASSERT_EQ(ListMovieFramesOfFile(movie, &frames), MovieFault::kSound);
    const long count = static_cast<long>(frames.frames.size()), firstForm = static_cast<long>(frames.layout.framesWhole);
    ASSERT_LT(firstForm, count) << "ffmpeg wrote one form";
    for (long n = firstForm; n < count; ++n) ASSERT_LT(n - KeyFrameBefore(frames, n), 5) << n;
    // (ffmpeg's decode of the last frames alone: each is 900 KB.)
    ffmpeg_movies::Decode decode;
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode, static_cast<int>(count - 8)));
    ASSERT_EQ(decode.positions, count);
    for (long p : {count - 8, count - 6, count - 1}) {
        FreeAllImages();
        EXPECT_LE(MostUnlike(movie, static_cast<int>(p) + 1, decode.At(static_cast<int>(p))), 4) << "position " << p;
    }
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
