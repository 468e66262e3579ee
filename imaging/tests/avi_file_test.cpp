#include "imaging/avi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/movie_check.h"
#include "testing/temp_dir.h"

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
    const std::string strl = Chunk("LIST", "strl" + Chunk("strh", strh) + Chunk("strf", strf));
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
