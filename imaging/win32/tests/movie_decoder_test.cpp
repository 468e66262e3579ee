// Compressed movies decoded in the decoder's worker: a damaged Cinepak movie read as a picture and
// frame by frame is read or refused and the program goes on; every way a worker can fail (a
// crash, a hang, its end, its pipe closed, an answer it was not asked for, memory refused)
// refuses the movie once with a box naming it; frames read by several threads at once are the
// frames read one by one; memory refused at any request of a compressed movie's read is the
// readers' answer.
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
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/util/messages.h"
#include "imaging/image_cache.h"
#include "imaging/image_source.h"
#include "imaging/movie_check.h"
#include "imaging/movie_frames.h"
#include "imaging/win32/kept_movie_checks.h"
#include "imaging/win32/movie_decoder.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/tests/picture_against_ffmpeg.h"
#include "testing/ffmpeg_movies.h"
#include "testing/gui/damaged_movies.h"
#include "testing/recording_seam.h"
#include "testing/refused_sizes.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kMsgDecoderFailed = 13583, kMsgNoDecoder = 13584;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int BoxesOf(const RecordingSeam& seam, int id) {
    int n = 0;
    for (int box : seam.BoxIds()) n += box == id;
    return n;
}

// The worker's time to answer for a test, put back as the test ends.
using DecoderTime = MovieDecoderSeams;

}  // namespace

// A Cinepak movie ffmpeg writes, then damaged inside its frames as a bad sector or a broken
// download damages one (bytes changed anywhere in a frame, a frame's own sizes and counts, 512
// bytes of zeros in each key frame), so its chunks, headers and index are still whole and the
// check passes it: read as a picture (a backdrop's frames, each read alone) and frame after frame
// (as a player reads it), each damaged movie is read or refused, a refused one with the box that
// names it once, and the process neither ends nor hangs: the decompressor that failed on it ran
// in its worker. The sound movie then still reads as ffmpeg decodes it.
TEST(MovieDecoder, ADamagedCinepakMovieIsReadOrRefusedAndTheProgramGoesOn) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(4000);
    TempDir dir;
    const std::string sound = dir.File("sound.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 1.2 -g 10 -c:v cinepak", sound));
    MovieFrames frames;
    ASSERT_EQ(ListMovieFramesOfFile(sound, &frames), MovieFault::kSound);
    const std::string bytes = ReadFileBytes(sound);
    const long count = static_cast<long>(frames.frames.size());
    ASSERT_GE(count, 25);
    unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (const char* given = std::getenv("KX_MOVIE_MUTATION_SEED")) seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    std::printf("damaged Cinepak movies: seed %u (KX_MOVIE_MUTATION_SEED=%u repeats them)\n", seed, seed);
    std::mt19937 random(seed);
    int read = 0, refused = 0, readsMade = 0;
    double longest = 0;
    for (int i = 0; i < 12; ++i) {
        const FrameDamage damage = static_cast<FrameDamage>(i % 3);
        const std::string m = DamagedInsideFrames(bytes, frames, damage, random);
        const std::string name = dir.File("damaged" + std::to_string(i) + ".avi");
        ASSERT_TRUE(WriteFileBytes(name, m));
        ASSERT_EQ(CheckMovieForSystem(name), MovieFault::kSound) << "damaged inside its frames only";
        seam.boxes.clear();
        bool anyRead = false;
        // As a backdrop: frames read alone, each from the key frame before it.
        for (int frame : {1, 7, 12, static_cast<int>(count)}) {
            FreeAllImages();
            const auto start = std::chrono::steady_clock::now();
            Image* image = GetImage(name, frame, 0);
            longest = std::max(longest, MillisecondsSince(start));
            ++readsMade;
            const int status = GetImageLoadStatus();
            EXPECT_TRUE(status == kImageOk || status == kImageNoFile) << "movie " << i << " frame " << frame << ": " << status;
            if (image) {
                anyRead = true;
                (void)GetImagePixel(*image, 159, 119);
            }
        }
        // As a player reads it: frame after frame.
        std::vector<uint8_t> rgb(160 * 120 * 3);
        for (int frame = 1; frame <= count; ++frame) {
            AviInfo info;
            const auto start = std::chrono::steady_clock::now();
            anyRead = ReadAviFrame(frame, name, rgb.data(), rgb.size(), &info) || anyRead;
            longest = std::max(longest, MillisecondsSince(start));
            ++readsMade;
        }
        const int boxes = BoxesOf(seam, kMsgDecoderFailed);
        EXPECT_LE(boxes, 1) << "said once for the movie";
        EXPECT_EQ(seam.boxes.size(), static_cast<std::size_t>(boxes)) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
        std::printf("  damaged %d (%s): %s\n", i,
                    damage == FrameDamage::kBytesInFrames  ? "bytes in frames"
                    : damage == FrameDamage::kFrameHeaders ? "frame headers"
                                                           : "bad sector",
                    boxes ? "refused" : anyRead ? "read" : "not read");
        if (boxes) {
            EXPECT_NE(seam.boxes[0].text.find(name), std::string::npos) << seam.boxes[0].text;
            EXPECT_NE(seam.boxes[0].text.find("cvid"), std::string::npos) << seam.boxes[0].text;
            ++refused;
        } else if (anyRead) {
            ++read;
        }
    }
    std::printf("damaged Cinepak movies: %d read, %d refused by their decompressor's worker; %d reads, the longest %.0f ms;"
                " %llu workers started\n",
                read, refused, readsMade, longest, static_cast<unsigned long long>(MovieDecodersStarted()));
    // A frame's own sizes and counts damaged make Wine's Cinepak decompressor fault every time:
    // the worker is what kept the process.
    EXPECT_GT(refused, 0);
    EXPECT_LE(MovieDecodersRunning(), 4);
    // The program goes on: the sound movie reads as ffmpeg decodes it.
    SetMovieDecoderTimeForTests(0);
    ffmpeg_movies::Decode decode;
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(sound, &decode));
    for (int p : {0, 9, 10, decode.positions - 1}) {
        FreeAllImages();
        EXPECT_LE(MostUnlike(sound, p + 1, decode.At(p)), 4) << "position " << p;
    }
    FreeAllImages();
}

// Every way the worker can fail, as a stand-in for it fails (tests/fake_movie_decoder.cpp) on a
// movie of Microsoft Video 1 frames: a crash, a hang (no answer within its time), its end, its
// pipe closed while it lives on, rows shorter than the frame's, an answer past what any frame
// takes, an answer no worker gives, and a worker that never connects. Each refuses the movie
// with one box naming it and leaves no worker running; the movie's next frame is refused at once,
// with no worker started and no box; the same movie written again is tried again. Memory refused
// in the worker is the readers' out-of-memory answer, a frame its decompressor refuses is not
// read, neither said nor held against the movie; a worker program that is not there is said,
// naming it. The real worker then reads the movie.
TEST(MovieDecoder, EveryWayAWorkerFailsRefusesTheMovieOnceAndTheProgramGoesOn) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(1500);
    TempDir dir;
    const std::string made = dir.File("made.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", made));
    const std::string bytes = ReadFileBytes(made);
    struct Case {
        const char* mode;
        int status;      // the picture cache's answer
        bool said;       // the box naming the movie
        bool heldAgainst;  // the movie refused at once afterwards
    } cases[] = {
        {"crash", kImageNoFile, true, true},     {"hang", kImageNoFile, true, true},
        {"exit", kImageNoFile, true, true},      {"close", kImageNoFile, true, true},
        {"short", kImageNoFile, true, true},     {"huge", kImageNoFile, true, true},
        {"status", kImageNoFile, true, true},    {"noconnect", kImageNoFile, true, true},
        {"nomemory", kImageBadData, false, false}, {"refuse", kImageNoFile, false, false},
        {"answers", kImageOk, false, false},
    };
    SetMovieDecoderProgramForTests(KX_FAKE_MOVIE_DECODER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EndMovieDecoders();
        ASSERT_TRUE(SetEnvironmentVariableA("KX_FAKE_DECODER", c.mode));
        // (A worker has the program's own time to start, but one that never connects.)
        SetMovieDecoderTimeForTests(1500, std::strcmp(c.mode, "noconnect") == 0 ? 1500 : 0);
        const std::string movie = dir.File(std::string(c.mode) + ".avi");
        ASSERT_TRUE(WriteFileBytes(movie, bytes));
        seam.boxes.clear();
        FreeAllImages();
        const auto start = std::chrono::steady_clock::now();
        Image* image = GetImage(movie, 3, 0);
        std::printf("%s: answered in %.0f ms\n", c.mode, MillisecondsSince(start));
        EXPECT_EQ(GetImageLoadStatus(), c.status);
        EXPECT_EQ(image != nullptr, c.status == kImageOk);
        if (c.said) {
            ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgDecoderFailed});
            EXPECT_EQ(seam.boxes[0].text,
                      ResStringFormat(kMsgDecoderFailed, movie.c_str(), "MSVC, 16 bits").Text());
            EXPECT_EQ(MovieDecodersRunning(), 0) << "the worker that failed is ended";
        } else {
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        }
        // The next frame: at once, where the movie is held against; nothing said again.
        const std::uint64_t started = MovieDecodersStarted();
        seam.boxes.clear();
        FreeAllImages();
        GetImage(movie, 5, 0);
        if (c.heldAgainst) {
            EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
            EXPECT_EQ(MovieDecodersStarted(), started) << "no worker for a movie its decompressor failed on";
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        EXPECT_LE(MovieDecodersRunning(), 1);
    }
    // Written again (a new version of the file): tried again, with the real worker now.
    SetMovieDecoderProgramForTests("");
    SetMovieDecoderTimeForTests(0);
    EndMovieDecoders();
    const std::string crashed = dir.File("crash.avi");
    ASSERT_TRUE(WriteFileBytes(crashed, bytes + std::string(4, '\0')));  // zeros may pad a movie
    seam.boxes.clear();
    FreeAllImages();
    EXPECT_NE(GetImage(crashed, 3, 0), nullptr) << GetImageLoadStatus();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    // A worker program that is not there: said once, naming it; not held against the movie.
    const std::string none = dir.File("none\\KX3DDecode.exe");
    SetMovieDecoderProgramForTests(none);
    EndMovieDecoders();
    const std::string missing = dir.File("missing.avi");
    ASSERT_TRUE(WriteFileBytes(missing, bytes));
    for (int frame : {2, 4}) {
        FreeAllImages();
        EXPECT_EQ(GetImage(missing, frame, 0), nullptr);
        EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
    }
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgNoDecoder});
    EXPECT_NE(seam.boxes[0].text.find(missing), std::string::npos) << seam.boxes[0].text;
    EXPECT_NE(seam.boxes[0].text.find(none), std::string::npos) << seam.boxes[0].text;
    SetMovieDecoderProgramForTests("");
    FreeAllImages();
    EXPECT_NE(GetImage(missing, 2, 0), nullptr) << "read once the worker is there";
    FreeAllImages();
}

// A worker that gives no answer within its time may only have been kept from running (a machine
// busy with other work): the frame is asked once more of a fresh worker, which answers, and the
// movie is read, nothing said and nothing held against it. (A worker silent twice refuses the
// movie: "hang" above.)
TEST(MovieDecoder, AWorkerSilentOnceIsAskedAgainAndTheMovieIsRead) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(1500, KX_FAKE_MOVIE_DECODER, "hangonce");
    const WorkerHangs hangs;
    TempDir dir;
    const std::string movie = dir.File("slow.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movie));
    const std::uint64_t started = MovieDecodersStarted();
    FreeAllImages();
    EXPECT_NE(GetImage(movie, 3, 0), nullptr) << GetImageLoadStatus();
    EXPECT_EQ(WaitForSingleObject(hangs.event, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the first worker was silent";
    EXPECT_EQ(MovieDecodersStarted(), started + 2) << "a fresh worker asked again";
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
    EXPECT_NE(GetImage(movie, 5, 0), nullptr) << "not held against the movie: " << GetImageLoadStatus();
    FreeAllImages();
}

// Two movies read frame by frame at once, as two players read them: each keeps a worker of its
// own (one taken back and forth would open each movie afresh and decode from its key frame at
// every frame), and every frame is ffmpeg's.
TEST(MovieDecoder, TwoMoviesReadInTurnEachKeepAWorker) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(0);
    TempDir dir;
    const std::string movies[2] = {dir.File("one.avi"), dir.File("two.avi")};
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movies[0]));
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc2=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movies[1]));
    ffmpeg_movies::Decode decoded[2];
    for (int m = 0; m < 2; ++m) ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movies[m], &decoded[m], 0));
    const std::uint64_t started = MovieDecodersStarted();
    for (int p = 0; p < 10; ++p)
        for (int m = 0; m < 2; ++m) {
            FreeAllImages();
            EXPECT_LE(MostUnlike(movies[m], p + 1, decoded[m].At(p)), 0) << movies[m] << " position " << p;
        }
    EXPECT_EQ(MovieDecodersStarted(), started + 2) << "a worker for each movie";
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

// A worker's start the system refuses once (under Wine one in some hundreds fails, "Internal
// error") is tried once more: the movie is read as ffmpeg decodes it and nothing is said. Refused
// twice, the box says the worker could not be started, with the system's words; the movie is not
// held against, and reads at once when a start succeeds.
TEST(MovieDecoder, AWorkerStartTheSystemRefusesOnceIsTriedAgain) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(0);
    TempDir dir;
    const std::string movie = dir.File("started.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movie));
    ffmpeg_movies::Decode decode;
    ASSERT_TRUE(ffmpeg_movies::DecodeMovie(movie, &decode, 0));
    struct Refusals {
        ~Refusals() { RefuseMovieDecoderStartsForTests(0); }
    } refusals;
    RefuseMovieDecoderStartsForTests(1);
    FreeAllImages();
    EXPECT_LE(MostUnlike(movie, 4, decode.At(3)), 0) << GetImageLoadStatus();
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    EndMovieDecoders();
    RefuseMovieDecoderStartsForTests(2);
    FreeAllImages();
    EXPECT_EQ(GetImage(movie, 3, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgNoDecoder});
    char words[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_INTERNAL_ERROR, 0, words,
                   sizeof words, nullptr);
    std::string said(words);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    EXPECT_NE(seam.boxes[0].text.find(said), std::string::npos) << seam.boxes[0].text;
    FreeAllImages();
    EXPECT_LE(MostUnlike(movie, 2, decode.At(1)), 0) << "not held against the movie: " << GetImageLoadStatus();
    FreeAllImages();
}

// Memory refused in the worker for a frame of a run it answers at the run's end (a backdrop's
// frame decoded from its key frame): the read gets the readers' out-of-memory answer, and the
// worker's answers stay in step with the requests, so the next read of the movie reads it, nothing
// said and nothing held against it.
TEST(MovieDecoder, MemoryRefusedInTheWorkerPartWayThroughARunLeavesItsAnswersInStep) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(0);
    TempDir dir;
    const std::string movie = dir.File("refused.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movie));
    FreeAllImages();
    Image* whole = GetImage(movie, 4, 0);
    ASSERT_NE(whole, nullptr) << GetImageLoadStatus();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) pixels.push_back(GetImagePixel(*whole, x, y));
    // Frame 4 is decoded from the key frame: frames 1 to 3 handed over, frame 4 answered.
    for (const char* refused : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(std::string("decode ") + refused + " refused memory");
        EndMovieDecoders();
        seam.boxes.clear();
        ASSERT_TRUE(SetEnvironmentVariableA("KX_DECODER_REFUSE_DECODE", refused));
        FreeAllImages();
        EXPECT_EQ(GetImage(movie, 4, 0), nullptr);
        EXPECT_EQ(GetImageLoadStatus(), kImageBadData);
        ASSERT_TRUE(SetEnvironmentVariableA("KX_DECODER_REFUSE_DECODE", nullptr));
        for (int again = 0; again < 2; ++again) {
            FreeAllImages();
            Image* image = GetImage(movie, 4, 0);
            ASSERT_NE(image, nullptr) << "read " << again << ": " << GetImageLoadStatus();
            std::vector<uint32_t> now;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x) now.push_back(GetImagePixel(*image, x, y));
            EXPECT_TRUE(now == pixels) << "read " << again;
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    }
    FreeAllImages();
}

// Frames of one compressed movie read by several threads at once (the renderer's threads read a
// picture each), each a frame of its own in its own order, are the frames read one by one; the
// workers they share (at most four run) hand none of them another's frame.
TEST(MovieDecoder, FramesReadBySeveralThreadsAtOnceAreTheFramesReadOneByOne) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(0);
    TempDir dir;
    const std::string movie = dir.File("shared.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=64x48:rate=25 -t 0.8 -g 5 -c:v cinepak", movie));
    const int frames = 20;
    const std::size_t size = 64 * 48 * 3;
    std::vector<std::vector<uint8_t>> alone(frames + 1, std::vector<uint8_t>(size));
    for (int f = 1; f <= frames; ++f) {
        AviInfo info;
        ASSERT_TRUE(ReadAviFrame(f, movie, alone[f].data(), size, &info)) << f;
    }
    const int threads = 6;
    std::vector<std::vector<int>> unlike(threads);
    {
        std::vector<std::thread> readers;
        struct JoinAll {
            std::vector<std::thread>& t;
            ~JoinAll() {
                for (std::thread& r : t)
                    if (r.joinable()) r.join();
            }
        } join{readers};
        for (int t = 0; t < threads; ++t)
            readers.emplace_back([&, t] {
                std::vector<uint8_t> rgb(size);
                for (int i = 0; i < frames * 2; ++i) {
                    const int f = 1 + (i * (2 * t + 1) + t * 3) % frames;
                    AviInfo info;
                    if (!ReadAviFrame(f, movie, rgb.data(), size, &info) || rgb != alone[f]) unlike[t].push_back(f);
                }
            });
    }
    for (int t = 0; t < threads; ++t) EXPECT_TRUE(unlike[t].empty()) << "thread " << t << " first unlike frame " << unlike[t][0];
    EXPECT_LE(MovieDecodersRunning(), 4);
    EXPECT_TRUE(seam.boxes.empty());
}

// Memory refused at any request of a compressed movie's read (the program's: the frame's bytes,
// the worker's answer, the worker's own record, its start) gives the readers' out-of-memory answer
// and leaves no worker half way through a request: every request refused in turn, then none, and
// the frame reads as before.
TEST(MovieDecoder, MemoryRefusedAtAnyRequestOfACompressedMoviesReadIsTheReadersAnswer) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    const DecoderTime time(0);
    TempDir dir;
    const std::string movie = dir.File("squeezed.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=32x24:rate=25 -t 0.4 -g 5 -c:v msvideo1", movie));
    // The movie's check is kept from its first read on (its file settled): each read below asks
    // for what the frame's decode asks for.
    struct Clock {
        Clock() { SetMovieClockForTests(true, 10); }
        ~Clock() { SetMovieClockForTests(false); }
    } clock;
    FreeAllImages();
    Image* first = GetImage(movie, 4, 0);
    ASSERT_NE(first, nullptr);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) pixels.push_back(GetImagePixel(*first, x, y));
    for (const bool sameWorker : {true, false}) {
        SCOPED_TRACE(sameWorker ? "the worker kept" : "a worker started");
        long requests = 0;
        {
            if (!sameWorker) EndMovieDecoders();
            FreeAllImages();
            RefuseRequests count(0, false);
            GetImage(movie, 4, 0);
            requests = count.Requests();
        }
        ASSERT_GT(requests, 0);
        // (A worker's start takes a tenth of a second or more: with a worker started, every request
        // up to and around the start and the movie's opening is refused in turn, and every third
        // after.)
        for (long n = 1; n <= requests; n += sameWorker || n < 40 ? 1 : 3) {
            if (!sameWorker) EndMovieDecoders();
            FreeAllImages();
            {
                RefuseRequests refuse(n, false);
                try {
                    GetImage(movie, 4, 0);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "request " << n << " of " << requests << " left the picture cache";
                    continue;
                }
            }
            const int status = GetImageLoadStatus();
            EXPECT_TRUE(status == kImageOk || status == kImageBadData) << "request " << n << ": " << status;
            FreeAllImages();
            Image* again = GetImage(movie, 4, 0);
            ASSERT_NE(again, nullptr) << "request " << n << ": " << GetImageLoadStatus();
            std::vector<uint32_t> now;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x) now.push_back(GetImagePixel(*again, x, y));
            EXPECT_TRUE(now == pixels) << "request " << n;
        }
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    FreeAllImages();
}

namespace {

// The frame `n` (from 0) decoded in the program's own process, as the reader decoded compressed
// frames before its worker: from the key frame before it, every time.
bool DecodeInProcess(const MovieFrames& movie, ImageSource& source, long n, std::vector<uint8_t>* bits) {
    std::vector<uint8_t> in(movie.format);
    auto* inHeader = reinterpret_cast<BITMAPINFOHEADER*>(in.data());
    HIC hic = ICLocate(ICTYPE_VIDEO, 0, inHeader, nullptr, ICMODE_DECOMPRESS);
    if (!hic) return false;
    std::vector<uint8_t> outFormat(static_cast<std::size_t>(ICDecompressGetFormatSize(hic, inHeader)) + 1024);
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(outFormat.data());
    bool ok = ICDecompressGetFormat(hic, inHeader, out) == ICERR_OK && ICDecompressBegin(hic, inHeader, out) == ICERR_OK;
    out->biSizeImage = static_cast<DWORD>((out->biWidth * out->biBitCount + 31) / 32 * 4 * std::abs(out->biHeight));
    bits->assign(out->biSizeImage, 0);
    std::vector<uint8_t> bytes;
    for (long at = KeyFrameBefore(movie, n); ok && at <= n; ++at) {
        const MovieFrame& f = movie.frames[static_cast<std::size_t>(at)];
        if (f.bytes == 0) continue;
        ok = ReadMovieFrameBytes(source, movie, at, &bytes);
        inHeader->biSizeImage = f.bytes;
        ok = ok && ICDecompress(hic, f.key ? 0 : ICDECOMPRESS_NOTKEYFRAME, inHeader, bytes.data(), out, bits->data()) ==
                       ICERR_OK;
    }
    ICDecompressEnd(hic);
    ICClose(hic);
    return ok;
}

}  // namespace

// What a user waits for: a backdrop's frame of a 640 x 480 Cinepak movie (a key frame every 12)
// read alone, the first with its worker's start, and a played movie's frames one after the other;
// against the same frames decoded in the program's own process from the key frame before each, as
// the reader decoded them before its worker. Printed, not held to a figure (docs/development.md,
// Benchmarks, keeps what it measured here).
TEST(MovieDecoderTime, DISABLED_WhatAUserWaitsForAFrameInTheWorkerAndInTheProcess) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    RecordingSeam seam;
    InstallAviReader();
    TempDir dir;
    const std::string movie = dir.File("long.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=640x480:rate=25 -t 2 -g 12 -c:v cinepak", movie));
    MovieFrames frames;
    ASSERT_EQ(ListMovieFramesOfFile(movie, &frames), MovieFault::kSound);
    const int count = static_cast<int>(frames.frames.size());
    std::vector<uint8_t> rgb(640 * 480 * 3);
    AviInfo info;
    // The movie's check kept (its file settled), as a backdrop's and a played movie's are.
    struct Clock {
        Clock() { SetMovieClockForTests(true, 10); }
        ~Clock() { SetMovieClockForTests(false); }
    } clock;
    ASSERT_TRUE(ReadAviInfo(1, movie, &info));
    EndMovieDecoders();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReadAviFrame(12, movie, rgb.data(), rgb.size(), &info));
    const double firstWithStart = MillisecondsSince(start);
    // A backdrop: frames far apart, each from its key frame (the 11th after a key frame: the most work).
    start = std::chrono::steady_clock::now();
    int backdrops = 0;
    for (int f = 24; f <= count; f += 12, ++backdrops) ASSERT_TRUE(ReadAviFrame(f, movie, rgb.data(), rgb.size(), &info));
    const double backdrop = MillisecondsSince(start) / backdrops;
    start = std::chrono::steady_clock::now();
    for (int f = 1; f <= count; ++f) ASSERT_TRUE(ReadAviFrame(f, movie, rgb.data(), rgb.size(), &info));
    const double played = MillisecondsSince(start) / count;
    FileSource source;
    ASSERT_TRUE(OpenMovieSource(movie, &source));
    std::vector<uint8_t> bits;
    start = std::chrono::steady_clock::now();
    for (int f = 23; f < count; f += 12) ASSERT_TRUE(DecodeInProcess(frames, source, f, &bits));
    const double backdropBefore = MillisecondsSince(start) / backdrops;
    start = std::chrono::steady_clock::now();
    for (int f = 0; f < count; ++f) ASSERT_TRUE(DecodeInProcess(frames, source, f, &bits));
    const double playedBefore = MillisecondsSince(start) / count;
    // The worker's part alone: a frame decoded and its rows handed back.
    auto shared = std::make_shared<const MovieFrames>(frames);
    std::vector<uint8_t> format;
    start = std::chrono::steady_clock::now();
    for (int f = 0; f < count; ++f) ASSERT_EQ(DecodeMovieFrame(shared, source, f, &format, &bits), DecodeFault::kNone);
    std::printf("  the worker's part of a played frame: %.1f ms\n", MillisecondsSince(start) / count);
    std::printf("640 x 480 Cinepak, %d frames, a key frame every 12:\n"
                "  the first frame with the worker's start: %.1f ms\n"
                "  a backdrop's frame (the 12th of its group): %.1f ms in the worker, %.1f ms in the process\n"
                "  a played frame, one after the other: %.1f ms in the worker, %.1f ms in the process (from its key frame)\n",
                count, firstWithStart, backdrop, backdropBefore, played, playedBefore);
}
