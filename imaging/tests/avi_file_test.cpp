#include "imaging/avi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/movie_check.h"
#include "testing/japanese_names.h"
#include "testing/temp_dir.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

std::string U32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::uint32_t At32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}
std::string Chunk(const std::string& id, const std::string& body) {
    return id + U32(static_cast<std::uint32_t>(body.size())) + body + std::string(body.size() % 2, '\0');
}

// A movie laid out as the system's writer under Wine lays it out (read from its files): the
// headers padded by a JUNK chunk so the frames begin at 2,048, the frames' chunks, the index,
// and 20 bytes after the RIFF form. Each frame is `width` x `height` plain 24-bit rows (each
// byte its frame's number and place), or `dataBytes` bytes where given; `junkAfter` puts a
// padding chunk after that frame (0: none). The headers say `said` frames (0: as many as
// there are); `indexed` false leaves the index out, as a writer that could not put it there.
struct Layout {
    int frames = 3;
    std::int32_t width = 4, height = 2;
    std::uint32_t dataBytes = 0;
    int junkAfter = 0;
    std::uint32_t said = 0;
    bool indexed = true;
    std::string streamName;  // the video stream's name ("strn"), none where empty
};
constexpr std::size_t kFramesStart = 2048;

std::uint32_t FrameBytes(const Layout& l) {
    return l.dataBytes ? l.dataBytes : static_cast<std::uint32_t>(((l.width * 3 + 3) / 4) * 4 * l.height);
}

std::string FrameData(const Layout& l, int n) {
    std::string data(FrameBytes(l), '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(n * 31 + i);
    return data;
}

std::string WineMovie(const Layout& l) {
    const std::uint32_t said = l.said ? l.said : static_cast<std::uint32_t>(l.frames);
    std::string avih;
    for (std::uint32_t v : {33333u, 0u, 0u, 0x10u, said, 0u, 1u, FrameBytes(l), std::uint32_t(l.width),
                            std::uint32_t(l.height), 0u, 0u, 0u, 0u})
        avih += U32(v);
    std::string strh = "vidsDIB " + U32(0) + U32(0) + U32(0);
    for (std::uint32_t v : {1u, 30u, 0u, said, FrameBytes(l), 0xFFFFFFFFu, 0u}) strh += U32(v);
    strh += std::string(8, '\0');
    std::string strf;
    for (std::uint32_t v : {40u, std::uint32_t(l.width), std::uint32_t(l.height)}) strf += U32(v);
    strf += std::string("\x01\x00\x18\x00", 4) + U32(0) + U32(FrameBytes(l)) + U32(0) + U32(0) + U32(0) + U32(0);
    const std::string strn = l.streamName.empty() ? std::string() : Chunk("strn", l.streamName + '\0');
    const std::string strl = Chunk("LIST", "strl" + Chunk("strh", strh) + Chunk("strf", strf) + strn);
    const std::string hdrl = Chunk("LIST", "hdrl" + Chunk("avih", avih) + strl);
    std::string head = "RIFF" + U32(0) + "AVI " + hdrl;
    head += Chunk("JUNK", std::string(kFramesStart - 12 - head.size() - 8, '\0'));
    const std::size_t movi = head.size();
    std::string frames, index;
    for (int n = 0; n < l.frames; ++n) {
        index += "00db" + U32(0x10) + U32(static_cast<std::uint32_t>(4 + frames.size())) + U32(FrameBytes(l));
        frames += Chunk("00db", FrameData(l, n));
        if (n + 1 == l.junkAfter) frames += Chunk("JUNK", std::string(10, '\0'));
    }
    std::string file = head + "LIST" + U32(static_cast<std::uint32_t>(4 + frames.size())) + "movi" + frames;
    (void)movi;
    if (l.indexed) file += Chunk("idx1", index);
    const std::uint32_t form = static_cast<std::uint32_t>(file.size() - 8);
    file.replace(4, 4, U32(form));
    return file + std::string(20, '\0');
}

struct Mended {
    MovieMend result;
    std::uint32_t kept;
};

Mended Mend(const std::string& path, std::uint32_t written) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    EXPECT_NE(file, nullptr);
    Mended m{MovieMend::kRefused, 0};
    if (!file) return m;
    m.result = KeepWholeFrames(file, written, &m.kept);
    std::fclose(file);
    return m;
}

}  // namespace

// The bytes counted for a movie of the writer are its file's length, frame after frame: at a
// limit that takes exactly n frames (with the margin), n fit and the n + 1st does not; an
// odd-sized frame's chunk is padded to a whole word.
TEST(AviFile, TheBytesCountedAreTheFilesLengthAndAFileStopsAtItsLimit) {
    struct Case {
        int frames;
        std::int32_t width, height;
        std::uint32_t dataBytes;
    } cases[] = {{1, 4, 2, 0}, {3, 4, 2, 0}, {7, 13, 5, 0}, {5, 1, 1, 7}, {40, 64, 48, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        Layout l;
        l.frames = c.frames;
        l.width = c.width;
        l.height = c.height;
        l.dataBytes = c.dataBytes;
        MovieFileCount count;
        for (int n = 0; n < c.frames; ++n) {
            count.chunkBytes += MovieChunkBytes(FrameBytes(l));
            ++count.frames;
        }
        EXPECT_EQ(MovieFileBytes(count), WineMovie(l).size());
        count = MovieFileCount();
        const std::uint64_t limit = WineMovie(l).size() + kMovieFileMargin;
        for (int n = 0; n < c.frames; ++n) {
            ASSERT_TRUE(MovieFrameFits(count, FrameBytes(l), limit)) << n;
            count.chunkBytes += MovieChunkBytes(FrameBytes(l));
            ++count.frames;
        }
        EXPECT_FALSE(MovieFrameFits(count, FrameBytes(l), limit));
        EXPECT_FALSE(MovieFrameFits(count, FrameBytes(l), limit - 1 + MovieChunkBytes(FrameBytes(l)) + 16));
        EXPECT_TRUE(MovieFrameFits(count, FrameBytes(l), limit + MovieChunkBytes(FrameBytes(l)) + 16));
    }
    // A limit no larger than the margin holds nothing; the format's own holds 2,330 frames of
    // 640 x 480 (a frame of 921,600 bytes), and no more.
    EXPECT_FALSE(MovieFrameFits(MovieFileCount(), 1, kMovieFileMargin));
    MovieFileCount big;
    for (int n = 0; n < 2330; ++n) {
        ASSERT_TRUE(MovieFrameFits(big, 921600, kMovieFileLimit)) << n;
        big.chunkBytes += MovieChunkBytes(921600);
        ++big.frames;
    }
    EXPECT_FALSE(MovieFrameFits(big, 921600, kMovieFileLimit));
    EXPECT_LE(MovieFileBytes(big), kMovieFileLimit);
}

// A movie the disk took short (the writer's headers say every frame, the index is missing or
// lists frames past the cut) is cut to its whole frames and indexed: every reader takes it as
// the shorter movie it holds, frames as they were written. Frames kept are at most those the
// program wrote. A file with no whole frame, or no movie at all, is left as it is.
TEST(AviFile, AMovieTheDiskTookShortKeepsItsWholeFrames) {
    struct Case {
        const char* what;
        Layout layout;
        std::size_t cutAt;       // the file's length as the disk took it (0: whole)
        std::uint32_t written;   // frames the program wrote
        MovieMend result;
        std::uint32_t kept;
    };
    Layout five;
    five.frames = 5;
    five.indexed = false;
    const std::size_t chunk = 8 + FrameBytes(five);
    Layout odd = five;
    odd.dataBytes = 7;
    Layout junk = five;
    junk.junkAfter = 1;
    Layout whole;
    whole.frames = 4;
    const std::vector<Case> cases = {
        {"cut in the third frame", five, kFramesStart + 2 * chunk + 5, 5, MovieMend::kMended, 2},
        {"cut after the third frame", five, kFramesStart + 3 * chunk, 5, MovieMend::kMended, 3},
        {"cut in a frame's head", five, kFramesStart + chunk + 3, 5, MovieMend::kMended, 1},
        {"odd frames cut in the padding", odd, kFramesStart + 2 * 16 + 15, 5, MovieMend::kMended, 2},
        {"a padding chunk between the frames", junk, kFramesStart + 2 * chunk + 18 + 4, 5, MovieMend::kMended, 2},
        {"whole, with fewer frames written than it holds", whole, 0, 2, MovieMend::kMended, 2},
        {"no whole frame", five, kFramesStart + chunk - 1, 5, MovieMend::kNoWholeFrame, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("walk.avi");
        std::string bytes = WineMovie(c.layout);
        if (c.cutAt) bytes.resize(c.cutAt);
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        MovieLayout before;
        if (c.cutAt) {
            EXPECT_NE(CheckMovieFile(path, &before), MovieFault::kSound);
        }
        const Mended m = Mend(path, c.written);
        EXPECT_EQ(m.result, c.result);
        EXPECT_EQ(m.kept, c.kept);
        const std::string after = ReadFileBytes(path);
        if (c.result != MovieMend::kMended) {
            EXPECT_TRUE(after == bytes) << "left as it was";
            continue;
        }
        // (Frames of an odd size are no plain frames of the stream's format: the check of a
        // movie refuses them, so the index is read here alone.)
        if (!c.layout.dataBytes) {
            MovieLayout layout;
            ASSERT_EQ(CheckMovieFile(path, &layout), MovieFault::kSound);
            EXPECT_EQ(layout.framesSaid, c.kept);
            EXPECT_EQ(layout.framesWhole, c.kept);
            EXPECT_EQ(layout.fileBytes, after.size());
        }
        EXPECT_EQ(At32(after, 4), after.size() - 8) << "the RIFF form is the whole file";
        // Every kept frame is as it was written, where its index entry says.
        const std::size_t index = after.size() - 8 - 16 * c.kept;
        ASSERT_EQ(after.substr(index, 4), "idx1");
        for (std::uint32_t n = 0; n < c.kept; ++n) {
            const std::size_t entry = index + 8 + 16 * n;
            EXPECT_EQ(after.substr(entry, 4), "00db");
            const std::size_t at = kFramesStart - 4 + At32(after, entry + 8);
            ASSERT_EQ(after.substr(at, 4), "00db") << n;
            EXPECT_EQ(At32(after, entry + 12), FrameBytes(c.layout));
            EXPECT_TRUE(after.substr(at + 8, FrameBytes(c.layout)) == FrameData(c.layout, static_cast<int>(n))) << n;
        }
        // Mended again, it stays as it is.
        const Mended again = Mend(path, c.kept);
        EXPECT_EQ(again.kept, c.kept);
        EXPECT_TRUE(ReadFileBytes(path) == after);
    }
    // Not a movie: left as it is.
    TempDir dir;
    const std::string text = dir.File("notes.avi");
    ASSERT_TRUE(WriteFileBytes(text, std::string(3000, 'x')));
    EXPECT_EQ(Mend(text, 3).result, MovieMend::kNotMovie);
    EXPECT_EQ(ReadFileBytes(text), std::string(3000, 'x'));
}

#ifndef _WIN32
// A disk that fills within the room of the index after the last whole frame: the system's
// writer put every frame whole, and its index, written at the close, was cut short where the
// disk took no more. Under a real limit of the file's size (RLIMIT_FSIZE, the signal a write
// past it sends ignored, as a full disk answers), set a few blocks and a few bytes short of
// the index at several points within its room, the movie is mended to the frames whose index
// fits: each write of the mending is seen to reach the file, so none is told as mended with
// its index cut, and the check passes the file with the frames the mending says.
TEST(AviFile, AnIndexTheDiskCutShortKeepsTheFramesWhoseIndexFits) {
    Layout l;
    l.frames = 600;
    l.width = 8;
    l.height = 4;
    const std::uint64_t chunk = 8 + FrameBytes(l);
    const std::uint64_t framesEnd = kFramesStart + l.frames * chunk, index = 8 + 16 * l.frames;
    for (const std::uint64_t room : std::vector<std::uint64_t>{1, 8, 100, 1024, 4096, 8192, index - 1}) {
        SCOPED_TRACE(std::to_string(room) + " bytes of room for an index of " + std::to_string(index));
        const std::uint64_t limit = framesEnd + room;
        TempDir dir;
        const std::string path = dir.File("full.avi");
        std::string bytes = WineMovie(l);
        bytes.resize(limit);  // the index as far as the disk took it
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            Mended m{MovieMend::kRefused, 0};
            if (setrlimit(RLIMIT_FSIZE, &size) == 0) m = Mend(path, static_cast<std::uint32_t>(l.frames));
            const bool sent = write(pipeEnds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
            _exit(sent ? 0 : 1);
        }
        close(pipeEnds[1]);
        Mended m{MovieMend::kRefused, 0};
        const bool got = read(pipeEnds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The most frames whose chunks and index lie within the limit.
        std::uint32_t fits = 0;
        while (kFramesStart + (fits + 1) * (chunk + 16) + 8 <= limit) ++fits;
        EXPECT_EQ(m.result, MovieMend::kMended);
        EXPECT_EQ(m.kept, fits);
        MovieLayout layout;
        ASSERT_EQ(CheckMovieFile(path, &layout), MovieFault::kSound);
        EXPECT_EQ(layout.framesWhole, fits);
        EXPECT_EQ(layout.framesSaid, fits);
        EXPECT_LE(layout.fileBytes, limit);
        const std::string after = ReadFileBytes(path);
        for (std::uint32_t n = 0; n < fits; n += 97)
            EXPECT_TRUE(after.substr(kFramesStart + 8 + n * chunk, FrameBytes(l)) == FrameData(l, static_cast<int>(n)))
                << n;
    }
}
#endif

// Each file of a movie the program writes says what it is in its stream's name: the movie and
// its place (hexadecimal digits, a place from 1 in at most ten digits, nothing else); another
// name, or a name past the bytes read, marks nothing. The padding before the frames is where
// the first file lists the others.
TEST(AviFile, AMovieFileSaysWhichMovieItBelongsToAndItsPlace) {
    char name[kMoviePartNameRoom];
    // An even count of digits: the name and its ending zero fill whole words.
    MoviePartName({0x0123456789abcdefull, 2}, name);
    EXPECT_STREQ(name, "KX3D movie 0123456789abcdef part 02");
    MoviePartName({0x0123456789abcdefull, 123}, name);
    EXPECT_STREQ(name, "KX3D movie 0123456789abcdef part 0123");
    MoviePartName({~0ull, 4000000000u}, name);
    EXPECT_STREQ(name, "KX3D movie ffffffffffffffff part 4000000000");
    struct Case {
        const char* what;
        std::string streamName;
        bool marked;
        MoviePartMark mark;
    };
    const std::vector<Case> cases = {
        {"the first file", "KX3D movie 0123456789abcdef part 01", true, {0x0123456789abcdefull, 1}},
        {"the twelfth", "KX3D movie 00000000000000ff part 12", true, {0xff, 12}},
        {"a place of one digit", "KX3D movie 00000000000000ff part 3", true, {0xff, 3}},
        {"no name", "", false, {}},
        {"another program's name", "Video", false, {}},
        {"digits in capitals", "KX3D movie 0123456789ABCDEF part 1", false, {}},
        {"a short movie", "KX3D movie 0123 part 1", false, {}},
        {"place 0", "KX3D movie 0123456789abcdef part 00", false, {}},
        {"something after the place", "KX3D movie 0123456789abcdef part 1 of 3", false, {}},
        {"a place past what it holds", "KX3D movie 0123456789abcdef part 4294967296", false, {}},
        {"a place of too many digits", "KX3D movie 0123456789abcdef part 00000000001", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l;
        l.streamName = c.streamName;
        const std::string bytes = WineMovie(l);
        MovieMarks marks;
        ASSERT_TRUE(ReadMovieMarks(reinterpret_cast<const unsigned char*>(bytes.data()), kFramesStart, &marks));
        EXPECT_EQ(marks.marked, c.marked);
        if (c.marked) {
            EXPECT_TRUE(marks.mark == c.mark);
        }
        // The padding chunk before the frames.
        const std::size_t junk = bytes.find("JUNK");
        ASSERT_NE(junk, std::string::npos);
        EXPECT_EQ(marks.listAt, junk + 8);
        EXPECT_EQ(marks.listRoom, kFramesStart - 12 - junk - 8);
        // The name must lie within the bytes read.
        const std::size_t strn = bytes.find("strn");
        if (strn != std::string::npos) {
            EXPECT_TRUE(ReadMovieMarks(reinterpret_cast<const unsigned char*>(bytes.data()), strn + 12, &marks));
            EXPECT_FALSE(marks.marked);
        }
    }
    const std::string text(3000, 'x');
    MovieMarks marks;
    EXPECT_FALSE(ReadMovieMarks(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &marks));
}

// The first file's list of the movie's other files reads back as written, names in code page
// 932 whose second byte is "\\" included, each kept by the bytes it does not share with the
// first file's name as it was written (so a first file renamed since still lists them); a list
// of another movie or code page, damaged anywhere, or naming a file outside the first one's
// folder or a name cut in half is no list; one the room does not hold is not written.
TEST(AviFile, AMoviesFirstFileListsItsOtherFilesJapaneseNamesToo) {
    const Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "names of code page 932";
    const std::uint64_t movie = 0x0123456789abcdefull;
    const char* first = KX_SO KX_HYO "walk.avi";
    const MovieFileListed files[] = {{2, 2000000000ull, KX_SO KX_HYO "walk-2.avi"},
                                     {3, 5000000000ull, KX_SO KX_HYO "walk-3-new.avi"},
                                     {5, 99, KX_SO "\x95\x5D" "walk-5.avi"},
                                     {6, 0, "other.avi"}};
    unsigned char list[2048];
    const std::size_t bytes = MakeMovieFileList(list, sizeof list, movie, 932, first, files, 4);
    ASSERT_GT(bytes, 0u);
    // Each name takes only what it does not share with the first's, on whole characters.
    EXPECT_EQ(bytes, 38u + 12u + 4u * 16u + 6u + 10u + 12u + 9u + 4u);
    std::vector<MovieFileNamed> read;
    std::string firstRead;
    ASSERT_TRUE(ReadMovieFileList(list, bytes, movie, 932, &read, &firstRead));
    EXPECT_EQ(firstRead, first) << "the first file's own name, which a copy under another name does not have";
    ASSERT_EQ(read.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read[i].part, files[i].part);
        EXPECT_EQ(read[i].bytes, files[i].bytes);
        EXPECT_EQ(read[i].name, files[i].name);
    }
    // No file after the first; the room left after the list is no part of it.
    std::vector<MovieFileNamed> none;
    ASSERT_GT(MakeMovieFileList(list, sizeof list, movie, 932, first, files, 0), 0u);
    EXPECT_TRUE(ReadMovieFileList(list, sizeof list, movie, 932, &none));
    EXPECT_TRUE(none.empty());
    // What is no list.
    MakeMovieFileList(list, sizeof list, movie, 932, first, files, 4);
    EXPECT_FALSE(ReadMovieFileList(list, bytes, movie + 1, 932, &read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(ReadMovieFileList(list, bytes, movie, 1252, &read));
    EXPECT_FALSE(ReadMovieFileList(list, bytes - 1, movie, 932, &read));
    for (std::size_t at = 0; at < bytes; at += 5) {
        unsigned char damaged[2048];
        std::memcpy(damaged, list, bytes);
        damaged[at] ^= 0x20;
        EXPECT_FALSE(ReadMovieFileList(damaged, bytes, movie, 932, &read)) << at;
    }
    struct Bad {
        const char* what;
        const char* first;
        const char* name;
    };
    const Bad bads[] = {
        {"the folder above", first, ".."},
        {"no name", first, ""},
        {"a name in a folder", first, "sub\\walk-2.avi"},
        {"a name on a drive", first, "C:walk-2.avi"},
        {"a name ending in half a character", first, "walk-2.avi\x83"},
    };
    for (const Bad& bad : bads) {
        const MovieFileListed one[] = {{2, 1, bad.name}};
        const std::size_t n = MakeMovieFileList(list, sizeof list, movie, 932, bad.first, one, 1);
        ASSERT_GT(n, 0u) << bad.what;
        EXPECT_FALSE(ReadMovieFileList(list, n, movie, 932, &read)) << bad.what;
    }
    // A place before the second.
    const MovieFileListed early[] = {{1, 1, "walk-1.avi"}};
    const std::size_t n = MakeMovieFileList(list, sizeof list, movie, 932, first, early, 1);
    EXPECT_FALSE(ReadMovieFileList(list, n, movie, 932, &read));
    // Room for the list's head, the first name and two of the files, not for all four.
    EXPECT_EQ(MakeMovieFileList(list, 38 + 12 + 2 * 16 + 16 + 4, movie, 932, first, files, 4), 0u);
}

// The main header's time a frame is set from the stream's rate (the system's writer under Wine
// puts 30,000,000 there at 30 a second): only that word of a movie's headers changes; a file
// whose headers are no movie's is left as it is.
TEST(AviFile, TheMainHeadersTimeAFrameIsSetFromTheStreamsRate) {
    EXPECT_EQ(MovieMicrosecondsPerFrame(30), 33333u);
    EXPECT_EQ(MovieMicrosecondsPerFrame(25), 40000u);
    EXPECT_EQ(MovieMicrosecondsPerFrame(24), 41667u);
    EXPECT_EQ(MovieMicrosecondsPerFrame(30000, 1001), 33367u);
    EXPECT_EQ(MovieMicrosecondsPerFrame(1), 1000000u);
    EXPECT_EQ(MovieMicrosecondsPerFrame(0), 0u);
    TempDir dir;
    const std::string path = dir.File("rate.avi");
    std::string movie = WineMovie(Layout());
    movie.replace(32, 4, U32(30000000));
    const struct {
        const char* what;
        std::string bytes;
        bool set;
    } cases[] = {
        {"a movie as Wine's writer left it", movie, true},
        {"not a movie", "RIFF" + U32(4) + "WAVE" + movie.substr(12), false},
        {"headers of another shape", movie.substr(0, 28) + U32(40) + movie.substr(32), false},
        {"cut within the main header", movie.substr(0, 34), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(SetMovieFrameTime(file, 33333), c.set);
        std::fclose(file);
        const std::string now = ReadFileBytes(path);
        ASSERT_EQ(now.size(), c.bytes.size());
        if (c.set) {
            EXPECT_EQ(At32(now, 32), 33333u);
            EXPECT_EQ(now.substr(0, 32) + now.substr(36), c.bytes.substr(0, 32) + c.bytes.substr(36));
            EXPECT_EQ(CheckMovieFile(path, nullptr), MovieFault::kSound);
        } else {
            EXPECT_EQ(now, c.bytes);
        }
    }
}
