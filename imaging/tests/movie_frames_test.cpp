#include "imaging/movie_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image_source.h"
#include "testing/ffmpeg_movies.h"
#include "testing/temp_dir.h"

namespace {

std::string U32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

}  // namespace

// Movies ffmpeg writes of plain rows, with its default sound of every kind beside them (MP3,
// AAC, PCM, AC-3), the picture starting 0.2 s after the sound and the sound after the picture,
// frames made more a second (-r 30 from 25) and fewer, 8, 16, 24 and 32 bits, rows from the
// bottom, odd widths and heights, and made over as other writers lay movies out (JUNK between
// frames and no index, JUNK among the stream headers, an index in another order than the file's
// and counting from the file's start): each passes the check, and every frame read where the
// check met it is ffmpeg's own decode of that position (the positions after an empty chunk the
// frame before it).
TEST(MovieFrames, EveryFrameOfFfmpegsPlainMoviesIsFfmpegsOwnDecode) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    for (const ffmpeg_movies::PlainKind& c : ffmpeg_movies::PlainKinds()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string movie = dir.File("movie.avi");
        ffmpeg_movies::Decode decode;
        ASSERT_TRUE(ffmpeg_movies::MakeKind(c, movie, &decode));
        MovieFrames frames;
        ASSERT_EQ(ListMovieFramesOfFile(movie, &frames), MovieFault::kSound);
        EXPECT_EQ(frames.layout.width, static_cast<std::uint32_t>(decode.width));
        EXPECT_EQ(frames.layout.height, static_cast<std::uint32_t>(decode.height));
        ASSERT_EQ(frames.frames.size(), static_cast<std::size_t>(decode.positions));
        ASSERT_TRUE(PlainMovieRows(frames));
        int empties = 0;
        for (const MovieFrame& f : frames.frames) empties += f.bytes == 0;
        EXPECT_EQ(empties > 0, c.empties) << empties << " empty chunks";
        FileSource source;
        ASSERT_TRUE(source.Open(movie));
        std::vector<std::uint8_t> bytes, rgb(static_cast<std::size_t>(decode.width) * decode.height * 3);
        for (int position = 0; position < decode.positions; ++position) {
            const long shown = ShownFrame(frames, position);
            ASSERT_GE(shown, 0) << position;
            ASSERT_TRUE(ReadMovieFrameBytes(source, frames, shown, &bytes)) << position;
            ASSERT_TRUE(PlainFrameToRgb(frames, bytes.data(), bytes.size(), rgb.data())) << position;
            EXPECT_TRUE(std::string(rgb.begin(), rgb.end()) == decode.At(position))
                << "position " << position;
        }
    }
}

// Movies of YUV rows ffmpeg writes (I420, its default for -c:v rawvideo of a video's pictures;
// YUY2; grey as Y800) are whole and pass the check; they are not plain rows this reader turns
// into pixels.
TEST(MovieFrames, FfmpegsYuvMoviesPassTheCheckAndAreNoPlainRows) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    for (const char* format : {"yuv420p", "yuyv422", "gray"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string movie = dir.File("movie.avi");
        ASSERT_TRUE(ffmpeg_movies::Make(
            std::string("-f lavfi -i testsrc=size=32x24:rate=25 -f lavfi -i "
                        "sine=frequency=440:sample_rate=44100 -t 0.4 -c:v rawvideo -pix_fmt ") +
                format,
            movie));
        MovieFrames frames;
        ASSERT_EQ(ListMovieFramesOfFile(movie, &frames), MovieFault::kSound);
        EXPECT_FALSE(PlainMovieRows(frames));
        EXPECT_GE(frames.frames.size(), 10u);
    }
}

// Plain rows of every depth turned into pixels, against pixels written by hand: colours of 1,
// 4 and 8 bits (an index past the colours is black), 5-5-5 and bit fields of 5-6-5 (each field
// widened by repeating its bits), 24 and 32 bits, from the top and from the bottom; a frame
// short of its rows is refused.
TEST(MovieFrames, PlainRowsOfEveryDepthBecomeTheirPixels) {
    auto header = [](std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
                     std::uint32_t colours) {
        std::string h = U32(40) + U32(static_cast<std::uint32_t>(width)) +
                        U32(static_cast<std::uint32_t>(height)) + std::string{1, 0} +
                        std::string{static_cast<char>(bits), 0} + U32(compression) + U32(0) + U32(0) +
                        U32(0) + U32(colours) + U32(0);
        return h;
    };
    auto rgbOf = [](std::initializer_list<int> v) {
        std::string s;
        for (int c : v) s += static_cast<char>(c);
        return s;
    };
    struct Case {
        const char* what;
        std::string format, rows;
        std::string pixels;  // 2 x 2, red, green, blue from the top
    };
    const std::string palette = U32(0x000000FF) + U32(0x0000FF00) + U32(0x00FF0000);  // blue, green, red
    const std::vector<Case> cases = {
        {"8 bits through colours, from the bottom", header(2, 2, 8, 0, 3) + palette,
         std::string("\x00\x01\x00\x00", 4) + std::string("\x02\x07\x00\x00", 4),
         rgbOf({255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0})},
        {"4 bits, from the top", header(2, -2, 4, 0, 3) + palette,
         std::string("\x01\x00\x00\x00", 4) + std::string("\x20\x00\x00\x00", 4),
         rgbOf({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 255})},
        {"1 bit", header(2, -2, 1, 0, 2) + palette.substr(0, 8),
         std::string("\x80\x00\x00\x00", 4) + std::string("\x40\x00\x00\x00", 4),
         rgbOf({0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0})},
        {"5-5-5, from the top", header(2, -2, 16, 0, 0),
         U32(0x7C00 | (0x03E0u << 16)) + U32(0x001F | (0x4210u << 16)),
         rgbOf({255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 132, 132})},
        {"bit fields of 5-6-5", header(2, -2, 16, 3, 0) + U32(0xF800) + U32(0x07E0) + U32(0x001F),
         U32(0xF800 | (0x07E0u << 16)) + U32(0x001F | (0x0821u << 16)),
         rgbOf({255, 0, 0, 0, 255, 0, 0, 0, 255, 8, 4, 8})},
        {"24 bits, from the bottom", header(2, 2, 24, 0, 0),
         std::string("\x01\x02\x03\x04\x05\x06\x00\x00", 8) +
             std::string("\x07\x08\x09\x0A\x0B\x0C\x00\x00", 8),
         rgbOf({9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4})},
        {"32 bits", header(2, -2, 32, 0, 0),
         U32(0xFF112233) + U32(0x00445566) + U32(0x778899AA) + U32(0x00BBCCDD),
         rgbOf({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieFrames movie;
        movie.format.assign(c.format.begin(), c.format.end());
        ASSERT_TRUE(PlainMovieRows(movie));
        std::vector<std::uint8_t> rows(c.rows.begin(), c.rows.end()), rgb(12, 0xEE);
        ASSERT_TRUE(PlainFrameToRgb(movie, rows.data(), rows.size(), rgb.data()));
        EXPECT_EQ(std::string(rgb.begin(), rgb.end()), c.pixels);
        EXPECT_FALSE(PlainFrameToRgb(movie, rows.data(), rows.size() - 1, rgb.data())) << "short of its rows";
    }
    // Not plain rows: YUV, run lengths.
    MovieFrames yuv;
    const std::string i420 = header(2, 2, 12, 0x30323449, 0);
    yuv.format.assign(i420.begin(), i420.end());
    EXPECT_FALSE(PlainMovieRows(yuv));
}

// An empty chunk shows the frame before it; empty chunks before the first frame with bytes show
// that one; a compressor's frame is decoded from the last key frame at or before it.
TEST(MovieFrames, EmptyChunksShowTheFrameBeforeAndKeyFramesAreFoundBefore) {
    MovieFrames movie;
    for (std::uint32_t bytes : {0u, 0u, 5u, 0u, 7u, 0u, 0u}) movie.frames.push_back({16, bytes, false});
    movie.frames[2].key = true;
    movie.frames[4].key = false;
    const long shown[] = {2, 2, 2, 2, 4, 4, 4};
    for (long n = 0; n < 7; ++n) EXPECT_EQ(ShownFrame(movie, n), shown[n]) << n;
    EXPECT_EQ(ShownFrame(movie, 40), 4) << "past the end: the last";
    EXPECT_EQ(ShownFrame(movie, -3), 2);
    EXPECT_EQ(KeyFrameBefore(movie, 4), 2);
    EXPECT_EQ(KeyFrameBefore(movie, 1), 0);
    // An empty chunk a writer marks a key frame holds nothing to decode from.
    movie.frames[3].key = true;
    EXPECT_EQ(KeyFrameBefore(movie, 4), 2);
    MovieFrames none;
    none.frames.push_back({16, 0, true});
    EXPECT_EQ(ShownFrame(none, 0), -1);
}
