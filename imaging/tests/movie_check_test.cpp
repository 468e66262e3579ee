/*
 * Builds small AVI files in memory, changes one thing at a time in them, and compares the fault
 * and layout the movie check returns with values worked out by hand. Movie turns a set of Knobs
 * into file bytes: headers first, then the frame chunks, then an index derived from those chunks,
 * so an edit to the chunks carries through to the index while an edit to the index leaves the
 * chunks alone. Check hands the bytes to CheckMovie through a memory source. Further tests go
 * through real files and fixtures, list frames with ListMovieFrames, count reads, and push sizes
 * to the end of 32 bits.
 */
#include "imaging/movie_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/image_source.h"
#include "imaging/movie_frames.h"
#include "testing/temp_dir.h"

namespace {

// Low byte first, as RIFF stores its numbers: 0x0102 gives the bytes 02 01. The braces build a
// string of two characters, so a zero byte is kept and does not end it.
std::string U16(unsigned v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
// Two U16 halves, the low one first, so 0x80000000 becomes 00 00 00 80.
std::string U32(std::uint32_t v) {
    return U16(v & 0xFFFF) + U16(v >> 16);
}
// A chunk, padded to a whole word.
std::string Chunk(const std::string& id, const std::string& body) {
    // The size field counts the body alone, neither the 8 bytes of id and size nor the pad byte. A
    // body of 3 bytes says 3 and takes 8 + 3 + 1 = 12 bytes in the file, so the next chunk starts
    // on an even place.
    return id + U32(static_cast<std::uint32_t>(body.size())) + body + std::string(body.size() % 2, '\0');
}
std::string List(const std::string& type, const std::string& body) {
    // The type is part of the list's body and counts in its size: an empty list says 4 and takes
    // 12 bytes.
    return Chunk("LIST", type + body);
}

// One index entry before it is written out. Movie writes the four fields in this order with no
// check on the id's length, so a four-letter id makes 16 bytes and a longer one spoils the size of
// the whole index.
struct Entry {
    std::string id;
    // The offset points at the chunk's id, not at its data, and counts from the "movi" type or
    // from the file's start, as Knobs::absolute says. The length is the chunk's size without
    // header or pad.
    std::uint32_t flags, offset, length;
};

// What a hand-made movie holds; the defaults make a sound movie of three 4 x 2 frames of plain
// 24-bit rows, indexed, as the program's writer makes them.
struct Knobs {
    // Frame chunks made, whatever the headers claim. The counts in totalFrames and said are set
    // apart from it, so a test that changes this must change those too if the movie is to stay
    // sound.
    int frames = 3;
    // A negative height asks for rows from the top. It is written to both headers as its 32-bit
    // pattern, and Rows takes its absolute value.
    std::int32_t width = 4, height = 2;
    std::uint16_t bits = 24, planes = 1;
    // The header size written in the format, not a length that is applied: the fixed fields take
    // 40 bytes whatever it says, so a case can make the two disagree.
    std::uint32_t compression = 0, headerSize = 40, sizeImage = 0, coloursUsed = 0;
    // It lengthens the format chunk without touching headerSize or coloursUsed. A table of 16
    // colours at 4 bytes each is 64 bytes here; the masks of the bit field cases are 12.
    std::string colours;  // after the bitmap header
    // avihSize cuts or zero-fills the main header. The flag 0x10 says that the file has an index,
    // and clearing `index` leaves it set. 83333 microseconds a frame is a twelfth of a second, in
    // step with rate 12 and scale 1 below.
    std::uint32_t avihSize = 56, microSecPerFrame = 83333, flags = 0x10, totalFrames = 3, streams = 1;
    std::string type = "vids";
    // The stream header's numbers. `said` is the stream's length in frames, held beside the main
    // header's totalFrames; `suggested` is the buffer size it proposes.
    std::uint32_t scale = 1, rate = 12, start = 0, said = 3, sampleSize = 0, suggested = 0;
    std::string frameId = "00db";
    std::uint32_t frameBytes = 0;  // 0: the rows' size
    // `absolute` counts index offsets from the file's start instead of from "movi".
    bool index = true, absolute = false;
    // Runs before the index is made, so entries follow the places and sizes of the chunks as
    // edited.
    std::function<void(std::vector<std::string>&)> editMovie;  // the movie list's chunks
    // Runs on the finished entries just before they are written, so it can make the index disagree
    // with the chunks.
    std::function<void(std::vector<Entry>&)> editIndex;
    // Whole chunks, ready made: the first goes at the end of the stream list, the second at the
    // end of the header list after the stream, where further streams belong. The third follows the
    // form and is not counted in the form's size.
    std::string strlExtra, hdrlExtra, afterRiff;
    std::string strfOverride;  // a format chunk's whole body
    // False puts the format chunk ahead of the stream header.
    bool strhFirst = true;
};

// Bytes of one uncompressed frame, each row rounded up to 4 bytes. For 4 x 2 at 24 bits a row is
// (96 + 31) / 32 * 4 = 12 bytes and the frame 24, so its chunk takes 32 bytes with the header.
std::uint32_t Rows(const Knobs& k) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(k.width) * k.bits + 31) / 32 * 4;
    return stride * static_cast<std::uint32_t>(k.height < 0 ? -k.height : k.height);
}

// Lays the file out from the inside outwards, since a list's size is known only once its body is.
// With the defaults the header list takes 200 bytes, the movie list 108 and the index 56, which
// with the form's 12 make a file of 376 bytes.
std::string Movie(const Knobs& k) {
    std::string avih;
    // The main header's fourteen numbers in file order, 56 bytes in all. The `u` on the zeros
    // keeps the braced list of one type, which the loop needs to deduce it.
    for (std::uint32_t v :
         {k.microSecPerFrame, 0u, 0u, k.flags, k.totalFrames, 0u, k.streams, 0u,
          static_cast<std::uint32_t>(k.width), static_cast<std::uint32_t>(k.height), 0u, 0u, 0u, 0u})
        avih += U32(v);
    // At 48 the last two numbers are cut off; at the default 56 nothing changes.
    avih.resize(k.avihSize, '\0');
    // The stream header comes to 56 bytes: 20 here, seven numbers, then 8 zero bytes.
    std::string strh = k.type + "DIB " + U32(0) + U32(0) + U32(0);
    for (std::uint32_t v : {k.scale, k.rate, k.start, k.said, k.suggested, 0xFFFFFFFFu, k.sampleSize})
        strh += U32(v);
    strh += std::string(8, '\0');
    std::string strf = U32(k.headerSize) + U32(static_cast<std::uint32_t>(k.width)) +
                       U32(static_cast<std::uint32_t>(k.height)) + U16(k.planes) + U16(k.bits) +
                       U32(k.compression) + U32(k.sizeImage) + U32(0) + U32(0) + U32(k.coloursUsed) + U32(0) +
                       k.colours;
    // The override replaces the whole format body, colours included; an empty string means no
    // override, so an empty format cannot be asked for this way.
    if (!k.strfOverride.empty()) strf = k.strfOverride;
    const std::string header = Chunk("strh", strh), format = Chunk("strf", strf);
    const std::string strl = List("strl", (k.strhFirst ? header + format : format + header) + k.strlExtra);
    const std::string hdrl = List("hdrl", Chunk("avih", avih) + strl + k.hdrlExtra);

    // Cases with no width or height, or with a huge width, set frameBytes, because Rows would give
    // them empty or very large frames.
    const std::uint32_t bytes = k.frameBytes ? k.frameBytes : Rows(k);
    std::vector<std::string> chunks;
    // Frames are filled with 0x40, 0x41, 0x42 and so on, so a test can tell from a data byte which
    // frame it has found.
    for (int f = 0; f < k.frames; ++f)
        chunks.push_back(Chunk(k.frameId, std::string(bytes, static_cast<char>(0x40 + f))));
    if (k.editMovie) k.editMovie(chunks);
    std::string moviBody = "movi";
    std::vector<Entry> entries;
    // 12 bytes of form header, the header list, then the 8 bytes of id and size before the type.
    // With the default 200-byte header list this is 220.
    const std::uint32_t moviAt = 12 + static_cast<std::uint32_t>(hdrl.size()) + 8;  // where "movi" is
    for (const std::string& c : chunks) {
        // The body already holds the 4 bytes of "movi", so the first chunk is at 4, and default
        // frames follow at 36 and 68; counted from the file's start they are at 224, 256 and 288.
        const std::uint32_t offset = static_cast<std::uint32_t>(moviBody.size());
        // Only ids that start with a digit are indexed, so padding, record lists and "ix00" chunks
        // get no entry unless editIndex adds one. The length is read back from the chunk's own
        // size field, low three bytes only, so a size a case has overwritten shows in the entry
        // too, as long as it is below 16 MB.
        if (c[0] >= '0' && c[0] <= '9')
            entries.push_back({c.substr(0, 4), 0x10, k.absolute ? moviAt + offset : offset,
                               static_cast<std::uint32_t>(static_cast<unsigned char>(c[4]) |
                                                          static_cast<unsigned char>(c[5]) << 8 |
                                                          static_cast<unsigned char>(c[6]) << 16)});
        moviBody += c;
    }
    if (k.editIndex) k.editIndex(entries);
    std::string index;
    for (const Entry& e : entries) index += e.id + U32(e.flags) + U32(e.offset) + U32(e.length);
    // The movie list goes through Chunk and not List because moviBody already begins with its
    // type. An index emptied by editIndex is still written, as an "idx1" chunk of size 0; only
    // `index` set to false leaves the chunk out.
    const std::string body = "AVI " + hdrl + Chunk("LIST", moviBody) + (k.index ? Chunk("idx1", index) : "");
    return Chunk("RIFF", body) + k.afterRiff;
}

// With no layout given the check runs with a null pointer, so callers that want only the fault
// also cover that path.
MovieFault Check(const std::string& bytes, MovieLayout* layout = nullptr) {
    MemorySource source(bytes);
    return CheckMovie(source, layout);
}

// A sound stream's list: 16-bit stereo at 11025 a second.
std::string SoundStream(std::uint32_t formatBytes = 16, std::uint16_t extra = 0) {
    std::string strh = "auds" + U32(0) + U32(0) + U32(0) + U32(0);
    for (std::uint32_t v : {1u, 11025u, 0u, 8u, 0u, 0xFFFFFFFFu, 4u}) strh += U32(v);
    strh += std::string(8, '\0');
    // The numbers agree with each other: 2 channels of 16 bits make blocks of 4 bytes, and 11025 *
    // 4 = 44100 bytes a second.
    std::string format = U16(1) + U16(2) + U32(11025) + U32(44100) + U16(4) + U16(16);
    if (formatBytes >= 18) format += U16(extra);
    format.resize(formatBytes, '\0');
    return List("strl", Chunk("strh", strh) + Chunk("strf", format));
}

// A text stream's list, as a movie of one holds it.
std::string TextStream() {
    Knobs text;
    text.type = "txts";
    const std::string movie = Movie(text);
    // The header list's own "LIST" is at 12, so a search from 20 finds the stream list inside it.
    // The stream is last in the header list, so the next "LIST" after it is the movie list, and
    // the text between the two is the whole stream list. Only the type is changed: its format is
    // still a bitmap header.
    const std::size_t at = movie.find("LIST", 20);
    return movie.substr(at, movie.find("LIST", at + 4) - at);
}

std::string Fixture(const std::string& name) {
    // KX_TEST_DATA is the folder of the test data, set by the build. Callers assert that the
    // result is not empty before using it.
    return ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name);
}

}  // namespace

// Movies the program writes and those ffmpeg writes (top-down rows, "dc" chunks, JUNK, an INFO
// list and a video properties chunk) are sound, and their layout is read from their headers.
TEST(MovieCheck, SoundMoviesOfThisProgramAndOfFfmpegPass) {
    MovieLayout layout;
    const std::string sound = Movie(Knobs());
    ASSERT_EQ(Check(sound, &layout), MovieFault::kSound);
    EXPECT_EQ(layout.fileBytes, sound.size());
    EXPECT_EQ(layout.framesSaid, 3u);
    EXPECT_EQ(layout.framesWhole, 3u);
    EXPECT_EQ(layout.width, 4u);
    EXPECT_EQ(layout.height, 2u);
    EXPECT_EQ(layout.bitCount, 24);
    EXPECT_EQ(layout.compression, 0u);
    EXPECT_EQ(layout.rate, 12u);
    EXPECT_EQ(layout.scale, 1u);
    EXPECT_EQ(layout.soundStreams, 0u);

    // The video stream's rate as its header gives it (29.97 a second), and the sound and other
    // streams beside it: two of sound and one of text, the video stream's among them counted.
    Knobs knobs;
    // 30000 / 1001 is about 29.97; the layout must hand back both terms and not a rounded
    // quotient.
    knobs.rate = 30000;
    knobs.scale = 1001;
    // One video stream from Movie and the three lists below; the stream count in the main header
    // must match the lists there.
    knobs.streams = 4;
    knobs.hdrlExtra = SoundStream() + SoundStream(18) + TextStream();
    ASSERT_EQ(Check(Movie(knobs), &layout), MovieFault::kSound);
    EXPECT_EQ(layout.rate, 30000u);
    EXPECT_EQ(layout.scale, 1001u);
    EXPECT_EQ(layout.soundStreams, 2u);

    // The five 12 x 6 frames the Windows build's movie test writes through the system's AVI
    // writer (its index, then zeros to pad the file).
    const std::string written = Fixture("program_steps.avi");
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(Check(written, &layout), MovieFault::kSound);
    EXPECT_EQ(layout.framesSaid, 5u);
    EXPECT_EQ(layout.framesWhole, 5u);
    EXPECT_EQ(layout.width, 12u);
    EXPECT_EQ(layout.height, 6u);

    const std::string ffmpeg = Fixture("ffmpeg_bgr24.avi");
    ASSERT_FALSE(ffmpeg.empty());
    ASSERT_EQ(Check(ffmpeg, &layout), MovieFault::kSound);
    EXPECT_EQ(layout.framesSaid, 3u);
    EXPECT_EQ(layout.framesWhole, 3u);
    EXPECT_EQ(layout.width, 5u);
    EXPECT_EQ(layout.height, 3u);
    EXPECT_EQ(layout.bitCount, 24);
    // The quotient is compared, not the two terms, since the same rate can be written as 10/1 or
    // as any multiple of it.
    EXPECT_EQ(static_cast<double>(layout.rate) / layout.scale, 10.0) << "ffprobe's rate, 10/1";

    // Through the file layer: the file as written, a name with nothing there, a folder.
    TempDir dir;
    const std::string file = dir.File("sound.avi");
    ASSERT_TRUE(WriteFileBytes(file, sound));
    EXPECT_EQ(CheckMovieFile(file, &layout), MovieFault::kSound);
    EXPECT_EQ(layout.framesWhole, 3u);
    EXPECT_EQ(CheckMovieFile(dir.File("none.avi"), &layout), MovieFault::kUnreadable);
    // The layout still held the sound movie's values from the call before, so a zero here shows
    // that a failed open clears it and does not leave old figures behind.
    EXPECT_EQ(layout.fileBytes, 0u);
    EXPECT_EQ(CheckMovieFile(dir.Path(), &layout), MovieFault::kUnreadable);
    EXPECT_EQ(CheckMovieFile("", nullptr), MovieFault::kUnreadable);

    // A first form the file holds past 2 GB (another tool's movie written in one form), which
    // the system's reader spins on without returning, is refused before it sees it. (A sparse
    // file: the disk keeps the zeros past the frames as nothing.)
    std::string big = sound;
    // Bytes 4 to 7 are the form's size. With its 8-byte header the form is then 0x80000000 bytes,
    // exactly the length the file is grown to below, so the form does not run past the file.
    big.replace(4, 4, U32(0x80000000u - 8));
    const std::string name = dir.File("big.avi");
    ASSERT_TRUE(WriteFileBytes(name, big));
    std::error_code error;
    // Grows the file to 2 GB after the small movie is written, so the test never holds that much
    // in memory.
    std::filesystem::resize_file(name, 0x80000000ull, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(CheckMovieFile(name, nullptr), MovieFault::kDamaged);
    std::filesystem::remove(name, error);
}

// What no RIFF AVI form starts is no movie; the rest short of sound is damaged.
TEST(MovieCheck, FilesThatAreNoMovieAreToldFromDamagedOnes) {
    EXPECT_EQ(Check(""), MovieFault::kNotMovie);
    EXPECT_EQ(Check("RIFF"), MovieFault::kNotMovie);
    std::string wave = Movie(Knobs());
    // Bytes 8 to 11 are the form's type. With the replacement just below at byte 0, this shows
    // that both the form's id and its type must match before a file counts as a movie.
    wave.replace(8, 4, "WAVE");
    EXPECT_EQ(Check(wave), MovieFault::kNotMovie);
    std::string rifx = Movie(Knobs());
    rifx.replace(0, 4, "RIFX");
    EXPECT_EQ(Check(rifx), MovieFault::kNotMovie);
    // The twelve bytes that name an AVI form are enough to make it a movie; with nothing inside,
    // the fault becomes damage.
    EXPECT_EQ(Check(std::string("RIFF") + U32(4) + "AVI "), MovieFault::kDamaged);
}

// A file cut short at any byte (a full disk) is damaged, and the frames before the cut are
// counted whole; so is the full disk's own shape: headers saying 400 frames, the form's size
// saying all of them, 22 frames there and no index.
TEST(MovieCheck, AMovieCutShortAnywhereIsDamagedAndItsWholeFramesCounted) {
    const std::string sound = Movie(Knobs());
    // Where the movie list's header starts, 8 bytes before its type: 212 with the defaults. The
    // first frame's chunk is 12 further on, at 224.
    const std::size_t moviAt = sound.find("movi") - 8;
    const std::size_t frameAt = moviAt + 12, chunkBytes = 8 + Rows(Knobs());
    // Starts at 12 because a shorter file does not yet name an AVI form and would be no movie
    // instead.
    for (std::size_t length = 12; length < sound.size(); ++length) {
        MovieLayout layout;
        ASSERT_EQ(Check(sound.substr(0, length), &layout), MovieFault::kDamaged) << length << " bytes";
        // A frame is whole once its header and its last data byte are there. Chunks take 32 bytes
        // from 224 on, so 255 bytes hold 0 whole frames and 256 hold 1. The cap of 3 is needed
        // because the 56 index bytes behind the frames would otherwise count as a fourth.
        const std::size_t whole =
            length < frameAt ? 0 : std::min<std::size_t>(3, (length - frameAt) / chunkBytes);
        EXPECT_EQ(layout.framesWhole, whole) << length << " bytes";
    }

    Knobs full;
    full.frames = 22;
    full.said = full.totalFrames = 400;
    full.index = false;
    std::string disk = Movie(full);
    // What the form would measure with the 378 missing frame chunks of 32 bytes and 400 index
    // entries of 16: 920 + 12096 + 6400 = 19416.
    const std::uint32_t promised =
        static_cast<std::uint32_t>(disk.size() - 8 + 378 * (8 + Rows(full)) + 16 * 400);
    disk.replace(4, 4, U32(promised));
    const std::size_t movi = disk.find("movi") - 8;
    // The movie list is made to promise all 400 frames as well: 4 + 400 * 32 = 12804 bytes, with
    // 22 frames behind it.
    disk.replace(movi + 4, 4, U32(4 + 400 * (8 + Rows(full))));
    MovieLayout layout;
    EXPECT_EQ(Check(disk, &layout), MovieFault::kDamaged);
    EXPECT_EQ(layout.framesSaid, 400u);
    EXPECT_EQ(layout.framesWhole, 22u);
}

// Each fault a reader of the system would meet, one at a time in an otherwise sound movie.
TEST(MovieCheck, EveryChunkSizeListAndIndexEntryIsHeldToTheFileAndHeaders) {
    // 24 bytes. The two cases built on it make frames of 23 and 27, both odd, so Chunk pads them
    // and the chunks after them stay aligned.
    const std::uint32_t rows = Rows(Knobs());
    // One row of the table: a change to default Knobs and the fault expected from it. Rows that
    // expect kSound mark where the check must not be too strict.
    struct Case {
        // Printed when the case fails, which is the only way to tell which row it was.
        const char* what;
        std::function<void(Knobs&)> edit;
        MovieFault fault;
    } cases[] = {
        // the frame counts
        {"a stream length past the index", [](Knobs& k) { k.said = 4; }, MovieFault::kDamaged},
        {"a stream length short of the index", [](Knobs& k) { k.said = 2; }, MovieFault::kDamaged},
        {"a total past the frames", [](Knobs& k) { k.totalFrames = 400; }, MovieFault::kDamaged},
        {"no frames at all", [](Knobs& k) { k.frames = 0, k.said = 0, k.totalFrames = 0; },
         MovieFault::kDamaged},
        // the index
        {"an entry of another size",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e[1].length += 2; }; },
         MovieFault::kDamaged},
        {"an entry two bytes off",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e[1].offset += 2; }; },
         MovieFault::kDamaged},
        {"an entry past the file",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e[2].offset = 0x7FFFFFF0u; }; },
         MovieFault::kDamaged},
        {"an entry of another chunk id",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e[1].id = "00dc"; }; },
         MovieFault::kDamaged},
        {"an entry of the stream one past the last",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e[1].id = "01db"; }; },
         MovieFault::kDamaged},
        // An index may list the chunks in another order than the file holds them (its order is
        // the frames' order): each entry is then held to its chunk where it says.
        {"entries out of order",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { std::swap(e[1], e[2]); }; },
         MovieFault::kSound},
        {"entries out of order, counted from the file's start",
         [](Knobs& k) {
             k.absolute = true;
             // Frames 1 and 3 trade entries, giving offsets 288, 256, 224.
             k.editIndex = [](std::vector<Entry>& e) { std::swap(e[0], e[2]); };
         },
         MovieFault::kSound},
        {"entries out of order, one two bytes off",
         [](Knobs& k) {
             k.editIndex = [](std::vector<Entry>& e) {
                 std::swap(e[1], e[2]);
                 // Offset 4 becomes 6, which lands inside the first chunk's id; the swap above
                 // keeps the index out of file order, so entries have to be looked up by place.
                 e[0].offset += 2;
             };
         },
         MovieFault::kDamaged},
        {"entries out of order, one of another size",
         [](Knobs& k) {
             k.editIndex = [](std::vector<Entry>& e) {
                 std::swap(e[0], e[2]);
                 // 24 becomes 22, while the chunk itself still says 24.
                 e[1].length -= 2;
             };
         },
         MovieFault::kDamaged},
        {"entries out of order, one past the file",
         [](Knobs& k) {
             k.editIndex = [](std::vector<Entry>& e) {
                 std::swap(e[1], e[2]);
                 // After the swap e[2] is the second frame's entry, not the third's.
                 e[2].offset = 0x7FFFFFF0u;
             };
         },
         MovieFault::kDamaged},
        {"entries out of order, one before the movie list",
         [](Knobs& k) {
             k.absolute = true;
             k.editIndex = [](std::vector<Entry>& e) {
                 std::swap(e[1], e[2]);
                 // Counted from the file's start, 12 is where the header list begins, well before
                 // "movi" at 220.
                 e[2].offset = 12;
             };
         },
         MovieFault::kDamaged},
        {"entries out of order, a frame left out",
         [](Knobs& k) {
             k.editIndex = [](std::vector<Entry>& e) {
                 std::swap(e[1], e[2]);
                 // Because of the swap the entry dropped is the second frame's, so the gap is in
                 // the middle of the file and not at its end.
                 e.pop_back();
             };
         },
         MovieFault::kDamaged},
        {"entries out of order, one naming padding",
         [](Knobs& k) {
             k.editMovie = [](std::vector<std::string>& c) {
                 // The body has four letters, so the chunk takes 12 bytes with no pad and the
                 // frames behind it move to 48 and 80.
                 c.insert(c.begin() + 1, Chunk("JUNK", "padd"));
             };
             k.editIndex = [](std::vector<Entry>& e) {
                 std::swap(e[1], e[2]);
                 // The entry is exact: 4 + 24 + 8 = 36 is where the padding chunk starts and 4 is
                 // its size. What it names is the fault, not where it points.
                 e.push_back({"JUNK", 0, e[0].offset + e[0].length + 8, 4});
             };
         },
         MovieFault::kDamaged},
        {"an entry twice",
         [](Knobs& k) {
             k.editIndex = [](std::vector<Entry>& e) { e.insert(e.begin() + 1, e[1]); };
             // Both counts are raised to match the four entries, so the counts alone cannot give
             // the repeated entry away.
             k.said = k.totalFrames = 4;
         },
         MovieFault::kDamaged},
        {"a frame the index leaves out",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e.erase(e.begin() + 1); }; },
         MovieFault::kDamaged},
        {"a last frame the index leaves out",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e.pop_back(); }; }, MovieFault::kDamaged},
        {"padding before the first frame, the index passing over it",
         [](Knobs& k) {
             // Three bytes and a pad take 12 with the header, so the first frame's entry says 16
             // instead of 4.
             k.editMovie = [](std::vector<std::string>& c) { c.insert(c.begin(), Chunk("JUNK", "pad")); };
         },
         MovieFault::kSound},
        {"a first frame the index leaves out",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e.erase(e.begin()); }; }, MovieFault::kDamaged},
        {"an index of a size no entries make",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e.back().id += "x"; }; },
         MovieFault::kDamaged},
        {"an entry of a record list",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) {
                            e.push_back({"rec ", 1, 4, 8});
                        }; },
         MovieFault::kDamaged},
        {"offsets from the file's start", [](Knobs& k) { k.absolute = true; }, MovieFault::kSound},
        {"no index, and none said", [](Knobs& k) { k.index = false, k.flags = 0; }, MovieFault::kSound},
        {"an index said, and none there", [](Knobs& k) { k.index = false; }, MovieFault::kDamaged},
        {"an index said, and an empty one there",
         [](Knobs& k) { k.editIndex = [](std::vector<Entry>& e) { e.clear(); }; }, MovieFault::kDamaged},
        {"an index the header does not say", [](Knobs& k) { k.flags = 0; }, MovieFault::kSound},
        {"an index not said, with an entry astray",
         [](Knobs& k) {
             k.flags = 0;
             // Clearing the flag does not excuse the index from being held to the chunks when
             // there is one.
             k.editIndex = [](std::vector<Entry>& e) { e[1].offset += 2; };
         },
         MovieFault::kDamaged},
        // the movie list
        {"padding the index passes over",
         [](Knobs& k) {
             k.editMovie = [](std::vector<std::string>& c) { c.insert(c.begin() + 1, Chunk("JUNK", "pad")); };
         },
         MovieFault::kSound},
        {"padding between frames, without an index",
         [](Knobs& k) {
             // The flag must go with the index: an index said and not there is a fault of its own.
             k.index = false, k.flags = 0;
             k.editMovie = [](std::vector<std::string>& c) {
                 // The inserts run from the back to the front, so each position still counts
                 // frames alone. The padding ends up before the third, second and first frame,
                 // with sizes 3, 2040 and 5, two of them odd and so padded.
                 c.insert(c.begin() + 2, Chunk("JUNK", "pad"));
                 c.insert(c.begin() + 1, Chunk("JUNK", std::string(2040, '\0')));
                 c.insert(c.begin(), Chunk("JUNK", "first"));
             };
         },
         MovieFault::kSound},
        {"an empty frame: the one before, again",
         [](Knobs& k) { k.editMovie = [](std::vector<std::string>& c) { c[1] = Chunk("00db", ""); }; },
         MovieFault::kSound},
        {"an empty frame, without an index",
         [](Knobs& k) {
             k.index = false, k.flags = 0;
             // An empty chunk is only its 8-byte header, so the walk must step on by 8 and still
             // count a frame.
             k.editMovie = [](std::vector<std::string>& c) { c[2] = Chunk("00db", ""); };
         },
         MovieFault::kSound},
        {"an empty compressed frame",
         [](Knobs& k) {
             k.frameId = "00dc", k.compression = 0x64697663;
             k.editMovie = [](std::vector<std::string>& c) { c[1] = Chunk("00dc", ""); };
         },
         MovieFault::kSound},
        {"a chunk the reader takes for the stream one past the last",
         [](Knobs& k) {
             // Read as hex digits by plain subtraction, '/' is -1 and 'H' is 17, so the id gives
             // -1 * 16 + 17 = 1, one past the only stream, 0. It does not start with a digit, so
             // Movie gives it no index entry.
             k.editMovie = [](std::vector<std::string>& c) { c.insert(c.begin() + 1, Chunk("/Hdb", "x")); };
         },
         MovieFault::kDamaged},
        {"a record list",
         [](Knobs& k) {
             k.editMovie = [](std::vector<std::string>& c) { c[1] = List("rec ", c[1]); };
             k.editIndex = [](std::vector<Entry>& e) { e.erase(e.begin() + 1); };
             k.said = k.totalFrames = 2;
         },
         MovieFault::kDamaged},
        {"a palette change",
         [](Knobs& k) {
             // The id starts with a digit, so Movie indexes this chunk like a frame.
             k.editMovie = [](std::vector<std::string>& c) { c.push_back(Chunk("00pc", "1234")); };
         },
         MovieFault::kDamaged},
        {"a frame of another stream", [](Knobs& k) { k.frameId = "01db"; }, MovieFault::kDamaged},
        {"compressed frames", [](Knobs& k) { k.frameId = "00dc"; }, MovieFault::kSound},
        {"a plain frame short of its rows", [rows](Knobs& k) { k.frameBytes = rows - 1; },
         MovieFault::kDamaged},
        {"a plain frame longer than its rows", [rows](Knobs& k) { k.frameBytes = rows + 3; },
         MovieFault::kDamaged},
        {"a chunk past its list",
         [](Knobs& k) {
             // Overwrites the size field of the last frame only. Its index entry takes the same
             // 0x1000, so entry and chunk agree, and it is the list's end that the chunk runs
             // past.
             k.editMovie = [](std::vector<std::string>& c) { c.back().replace(4, 4, U32(0x1000)); };
         },
         MovieFault::kDamaged},
        {"bytes after the form", [](Knobs& k) { k.afterRiff = "JUNK"; }, MovieFault::kDamaged},
        {"zeros after the form (the system's writer pads so)",
         [](Knobs& k) { k.afterRiff = std::string(20, '\0'); }, MovieFault::kSound},
        {"zeros and a byte after the form", [](Knobs& k) { k.afterRiff = std::string(600, '\0') + "x"; },
         MovieFault::kDamaged},
        // the main header
        {"a main header of 48 bytes", [](Knobs& k) { k.avihSize = 48; }, MovieFault::kDamaged},
        {"no time a frame", [](Knobs& k) { k.microSecPerFrame = 0; }, MovieFault::kDamaged},
        {"no streams", [](Knobs& k) { k.streams = 0; }, MovieFault::kDamaged},
        {"two streams said, one there", [](Knobs& k) { k.streams = 2; }, MovieFault::kDamaged},
        // the stream header
        {"a format before the stream header", [](Knobs& k) { k.strhFirst = false; }, MovieFault::kDamaged},
        {"no scale", [](Knobs& k) { k.scale = 0; }, MovieFault::kDamaged},
        {"no rate", [](Knobs& k) { k.rate = 0; }, MovieFault::kDamaged},
        {"a start past 0", [](Knobs& k) { k.start = 1; }, MovieFault::kDamaged},
        {"video of a sample size", [](Knobs& k) { k.sampleSize = 1; }, MovieFault::kDamaged},
        {"a text stream alone", [](Knobs& k) { k.type = "txts"; }, MovieFault::kDamaged},
        {"a buffer of 4 GB suggested", [](Knobs& k) { k.suggested = 0xFFFFFFFFu; }, MovieFault::kDamaged},
        {"a name that ends", [](Knobs& k) { k.strlExtra = Chunk("strn", std::string("walk\0", 5)); },
         MovieFault::kSound},
        {"a name that does not end", [](Knobs& k) { k.strlExtra = Chunk("strn", "walking"); },
         MovieFault::kDamaged},
        {"a second format", [](Knobs& k) { k.strlExtra = Chunk("strf", std::string(40, '\0')); },
         MovieFault::kDamaged},
        // the stream format
        {"a format of 20 bytes", [](Knobs& k) { k.strfOverride = std::string(20, '\x28'); },
         MovieFault::kDamaged},
        {"a header of 1 GB", [](Knobs& k) { k.headerSize = 0x40000000u; }, MovieFault::kDamaged},
        {"a header shorter than a header", [](Knobs& k) { k.headerSize = 12; }, MovieFault::kDamaged},
        {"no width", [](Knobs& k) { k.width = 0, k.frameBytes = 8; }, MovieFault::kDamaged},
        {"no height", [](Knobs& k) { k.height = 0, k.frameBytes = 8; }, MovieFault::kDamaged},
        {"a width past 32767", [](Knobs& k) { k.width = 46614, k.frameBytes = 64; }, MovieFault::kDamaged},
        {"two planes", [](Knobs& k) { k.planes = 2; }, MovieFault::kDamaged},
        {"4 bits a pixel with its 16 colours", [](Knobs& k) { k.bits = 4, k.colours = std::string(64, '\0'); },
         MovieFault::kSound},
        {"4 bits a pixel short of its colours", [](Knobs& k) { k.bits = 4, k.colours = std::string(60, '\0'); },
         MovieFault::kDamaged},
        {"1 bit a pixel with its 2 colours", [](Knobs& k) { k.bits = 1, k.colours = std::string(8, '\0'); },
         MovieFault::kSound},
        {"2 bits a pixel", [](Knobs& k) { k.bits = 2, k.colours = std::string(16, '\0'); }, MovieFault::kDamaged},
        {"bit fields", [](Knobs& k) { k.bits = 16, k.compression = 3, k.colours = std::string(12, '\0'); },
         MovieFault::kSound},
        {"bit fields without their masks", [](Knobs& k) { k.bits = 16, k.compression = 3; }, MovieFault::kDamaged},
        {"bit fields of 24 bits", [](Knobs& k) { k.compression = 3, k.colours = std::string(12, '\0'); },
         MovieFault::kDamaged},
        {"bit fields in a header of 44 bytes",
         [](Knobs& k) { k.bits = 16, k.compression = 3, k.headerSize = 44, k.colours = std::string(12, '\0'); },
         MovieFault::kDamaged},
        {"YUV rows (I420, 12 bits)", [](Knobs& k) { k.bits = 12, k.compression = 0x30323449; },
         MovieFault::kSound},
        {"grey rows (Y800) count no colours", [](Knobs& k) { k.bits = 8, k.compression = 0x30303859; },
         MovieFault::kSound},
        {"run lengths of 4 bits with their colours",
         [](Knobs& k) { k.bits = 4, k.compression = 2, k.colours = std::string(64, '\0'); }, MovieFault::kSound},
        {"run lengths of 8 bits at 24 bits", [](Knobs& k) { k.compression = 1; }, MovieFault::kDamaged},
        {"rows from the top", [](Knobs& k) { k.height = -2, k.sizeImage = 24; }, MovieFault::kSound},
        {"rows from the top, no image size", [](Knobs& k) { k.height = -2; }, MovieFault::kDamaged},
        {"compressed rows from the top",
         [](Knobs& k) { k.height = -2, k.sizeImage = 24, k.compression = 0x64697663; }, MovieFault::kDamaged},
        {"a compressor's code", [](Knobs& k) { k.compression = 0x64697663; }, MovieFault::kSound},
        {"8 bits without colours", [](Knobs& k) { k.bits = 8; }, MovieFault::kDamaged},
        {"8 bits counting 16 colours, holding 4",
         [](Knobs& k) { k.bits = 8, k.coloursUsed = 16, k.colours = std::string(16, '\0'); },
         MovieFault::kDamaged},
        {"8 bits with 256 colours", [](Knobs& k) { k.bits = 8, k.colours = std::string(1024, '\0'); },
         MovieFault::kSound},
        {"8 bits counting 300 colours",
         [](Knobs& k) { k.bits = 8, k.coloursUsed = 300, k.colours = std::string(1200, '\0'); },
         MovieFault::kDamaged},
        {"24 bits counting colours it does not hold", [](Knobs& k) { k.coloursUsed = 2; },
         MovieFault::kDamaged},
        {"24 bits with 2 colours", [](Knobs& k) { k.coloursUsed = 2, k.colours = std::string(8, '\0'); },
         MovieFault::kSound},
        {"bytes after the format", [](Knobs& k) { k.colours = std::string(1000, '\x7F'); },
         MovieFault::kSound},
        // a sound stream beside the pictures
        {"a sound stream",
         [](Knobs& k) {
             k.streams = 2;
             k.strlExtra.clear();
             k.hdrlExtra = SoundStream();
             k.editMovie = [](std::vector<std::string>& c) {
                 // Sound chunks carry stream number 01, the place of their list after the video's
                 // 00, and Movie indexes them among the frames. The counts in the headers stay at
                 // 3, since they count pictures.
                 c.insert(c.begin() + 1, Chunk("01wb", "abcd"));
                 c.push_back(Chunk("01wb", "efgh"));
             };
         },
         MovieFault::kSound},
        {"a sound format of 14 bytes",
         [](Knobs& k) {
             k.streams = 2;
             // Two bytes short of the 16 that the plain sound format needs.
             k.hdrlExtra = SoundStream(14);
         },
         MovieFault::kDamaged},
        {"a sound format counting more than it holds",
         [](Knobs& k) {
             k.streams = 2;
             k.hdrlExtra = SoundStream(18, 40);
         },
         MovieFault::kDamaged},
        {"sound of MP3 (a format of 30 bytes)",
         [](Knobs& k) {
             k.streams = 2;
             // The 12 extra bytes counted are there: 18 + 12 = 30.
             k.hdrlExtra = SoundStream(30, 12);
             k.editMovie = [](std::vector<std::string>& c) { c.insert(c.begin(), Chunk("01wb", "mp3")); };
         },
         MovieFault::kSound},
        {"two sound streams and a text stream",
         [](Knobs& k) {
             k.streams = 4;
             k.hdrlExtra = SoundStream() + SoundStream(18) + TextStream();
             k.editMovie = [](std::vector<std::string>& c) {
                 c.insert(c.begin() + 1, Chunk("01wb", "abcd"));
                 c.insert(c.begin() + 2, Chunk("02wb", "efgh"));
                 // Stream 3 is the text list, as numbers follow the order of the lists: video 0,
                 // sound 1 and 2, text 3.
                 c.push_back(Chunk("03tx", "words"));
             };
         },
         MovieFault::kSound},
        {"eleven streams",
         [](Knobs& k) {
             k.streams = 11;
             // Ten sound lists beside the video make eleven, and the header says eleven, so the
             // lists and the count agree.
             for (int n = 0; n < 10; ++n) k.hdrlExtra += SoundStream();
         },
         MovieFault::kDamaged},
        {"frames in the sound stream",
         [](Knobs& k) {
             k.streams = 2;
             k.hdrlExtra = SoundStream();
             // The number names the sound stream but the letters "db" name picture data, and the
             // two must agree.
             k.editMovie = [](std::vector<std::string>& c) { c.push_back(Chunk("01db", "abcd")); };
         },
         MovieFault::kDamaged},
        {"two video streams",
         [](Knobs& k) {
             k.streams = 2;
             Knobs other;
             const std::string movie = Movie(other);
             // Cuts the stream list out of a default movie the way TextStream does, which gives a
             // second complete "vids" stream.
             const std::size_t at = movie.find("LIST", 20);
             k.hdrlExtra = movie.substr(at, movie.find("LIST", at + 4) - at);
         },
         MovieFault::kDamaged},
    };
    for (const Case& c : cases) {
        // Fresh Knobs for each row, so a change never carries over to the next one.
        Knobs k;
        c.edit(k);
        MovieLayout layout;
        EXPECT_EQ(Check(Movie(k), &layout), c.fault) << c.what;
    }
}

// OpenDML's further forms: their frames are counted against the headers, held to the file, and
// listed for the picture reader beside the first form's.
TEST(MovieCheck, OpenDmlFormsAreCountedAndHeldToTheFile) {
    const std::uint32_t rows = Rows(Knobs());
    // A further form at `at` in the file; its standard index (as ffmpeg writes one at the end of
    // the form's movie list, counting from a base) marks its first frame a key frame, and the
    // others frames decoded from the ones before.
    auto further = [&](int frames, bool index, std::size_t at = 0) {
        // `movi` grows by whole chunks while `entries` collects the standard index's records for
        // them, so the index can follow the frames in the same list.
        std::string movi = "movi", entries;
        // 8 bytes of form header, 4 of "AVIX" and 8 of list header come before "movi". Without an
        // `at` the base is 20 wherever the form ends up.
        const std::uint32_t base = static_cast<std::uint32_t>(at + 12 + 8);  // where "movi" is
        for (int f = 0; f < frames; ++f) {
            // Unlike an "idx1" entry, this offset points past the chunk's header to its data: 12
            // for the first frame, 44 for the second. The top bit of the size means that the frame
            // is no key frame, so the second entry holds 0x80000018 for 24 bytes.
            entries += U32(static_cast<std::uint32_t>(movi.size() + 8)) + U32(rows | (f > 0 ? 0x80000000u : 0));
            movi += Chunk("00db", std::string(rows, '\x33'));
        }
        // The index header is 24 bytes before its entries: 2 for the four-byte words in an entry,
        // the two type bytes, the entry count, the chunk id, the base as a 64-bit number in two
        // halves, and a reserved zero. The two type bytes need an explicit length because the
        // first is zero and would end a plain string.
        if (index)
            movi += Chunk("ix00", U16(2) + std::string("\0\x01", 2) + U32(static_cast<std::uint32_t>(frames)) +
                                      "00db" + U32(base) + U32(0) + U32(0) + entries);
        return Chunk("RIFF", "AVIX" + Chunk("LIST", movi));
    };
    auto openDml = [&](std::uint32_t total, const std::string& after, std::uint32_t firstFormTotal = 2) {
        Knobs k;
        k.frames = 2;
        // The main header counts the first form's frames, while the stream's length below counts
        // those of all forms.
        k.totalFrames = firstFormTotal;
        k.said = 4;
        // 4 bytes of total and 244 zeros make a body of 248. The total's value does not change the
        // movie's length.
        k.hdrlExtra = List("odml", Chunk("dmlh", U32(total) + std::string(244, '\0')));
        k.strlExtra = Chunk("indx", std::string(24, '\0'));
        // Its id starts with a letter, so Movie leaves it out of "idx1" and only the two frames
        // are indexed.
        k.editMovie = [](std::vector<std::string>& c) { c.push_back(Chunk("ix00", std::string(32, '\0'))); };
        k.afterRiff = after;
        return Movie(k);
    };
    // A further form starts right after the first, so this length is the place to pass as `at`. It
    // comes to 668 bytes.
    const std::size_t firstForm = openDml(4, "").size();
    MovieLayout layout;
    ASSERT_EQ(Check(openDml(4, further(2, true, firstForm)), &layout), MovieFault::kSound);
    EXPECT_EQ(layout.framesSaid, 4u);
    // Two, although the file holds four: framesWhole covers the first form, framesSaid the whole
    // movie.
    EXPECT_EQ(layout.framesWhole, 2u);
    // Every frame is listed where it stands, the further form's too (the first form's index
    // marks its frames key frames, the further form's standard index its first).
    {
        const std::string movie = openDml(4, further(2, true, firstForm));
        MemorySource source(movie);
        MovieFrames frames;
        ASSERT_EQ(ListMovieFrames(source, &frames), MovieFault::kSound);
        ASSERT_EQ(frames.frames.size(), 4u);
        // First data byte of each frame: Movie fills with 0x40 plus the frame's number, `further`
        // with 0x33.
        const char first[] = {'\x40', '\x41', '\x33', '\x33'};
        for (std::size_t n = 0; n < 4; ++n) {
            const MovieFrame& f = frames.frames[n];
            // `at` is the place of the data, so the chunk's id lies 8 bytes before it.
            EXPECT_EQ(movie.substr(static_cast<std::size_t>(f.at) - 8, 4), "00db") << n;
            EXPECT_EQ(f.bytes, rows) << n;
            EXPECT_EQ(movie[static_cast<std::size_t>(f.at)], first[n]) << n;
            // Frames 0 and 1 are marked by the 0x10 in their "idx1" entries, frame 2 by a clear
            // top bit in the standard index, and frame 3 has that bit set.
            EXPECT_EQ(f.key, n < 3) << n;
        }
        EXPECT_GT(frames.frames[2].at, static_cast<std::int64_t>(movie.find("AVIX")));
        // Without the standard index nothing marks the further form's frames.
        const std::string plain = openDml(4, further(2, false, firstForm));
        MemorySource unmarked(plain);
        ASSERT_EQ(ListMovieFrames(unmarked, &frames), MovieFault::kSound);
        EXPECT_FALSE(frames.frames[2].key);
    }
    // The four frames are spread over three forms, 2 + 1 + 1. Neither further form is given its
    // place, so the standard index here counts from 20 and not from its own list, and the check is
    // expected to pass it all the same.
    EXPECT_EQ(Check(openDml(4, further(1, true) + further(1, false)), &layout), MovieFault::kSound);
    // ffmpeg's main header counts the frame that opened the next form too (1,167 where its
    // first form of 640 x 480 frames holds 1,166); past the frames said it is damaged.
    EXPECT_EQ(Check(openDml(4, further(2, true), 3)), MovieFault::kSound);
    EXPECT_EQ(Check(openDml(4, further(2, true), 5)), MovieFault::kDamaged);
    EXPECT_EQ(Check(openDml(4, further(2, true), 1)), MovieFault::kDamaged);

    const std::string cut = openDml(4, further(2, true));
    // Ten bytes fewer leave the further form's size reaching past the end of the file.
    EXPECT_EQ(Check(cut.substr(0, cut.size() - 10), &layout), MovieFault::kDamaged);
    // The OpenDML total counts an MP3 sound's packets too, as ffmpeg writes it: the video
    // stream's length is the movie's count, and the total is only held not to say fewer.
    EXPECT_EQ(Check(openDml(5, further(2, true, firstForm))), MovieFault::kSound) << "a sound packet counted in";
    // A chunk takes at least 8 bytes, so the 804 bytes of this movie have room for at most 100.
    // The total may exceed the 4 frames by that many and no more: 104 passes and 105 does not.
    const std::uint32_t chunksAtMost = static_cast<std::uint32_t>(openDml(4, further(2, true, firstForm)).size() / 8);
    EXPECT_EQ(Check(openDml(4 + chunksAtMost, further(2, true, firstForm))), MovieFault::kSound)
        << "as many sound packets as the file has room for";
    EXPECT_EQ(Check(openDml(5 + chunksAtMost, further(2, true, firstForm))), MovieFault::kDamaged)
        << "more packets than the file has room for";
    EXPECT_EQ(Check(openDml(3, further(2, true))), MovieFault::kDamaged) << "the OpenDML total says fewer";
    EXPECT_EQ(Check(openDml(4, further(3, true))), MovieFault::kDamaged) << "more frames than said";
    std::string wrongForm = further(2, true);
    wrongForm.replace(8, 4, "AVI ");
    EXPECT_EQ(Check(openDml(4, wrongForm)), MovieFault::kDamaged) << "a second AVI form";
    Knobs plain;
    // Five is the true count, 3 frames and 2 in the further form, so what is missing is the header
    // list that announces further forms.
    plain.said = 5;
    plain.afterRiff = further(2, false);
    EXPECT_EQ(Check(Movie(plain)), MovieFault::kDamaged) << "further forms without the OpenDML header";
}

// The check reads in step with the file: four times the frames, about four times the reads and
// bytes (the index and the movie list side by side, each through its own window).
TEST(MovieCheck, ReadsGrowInStepWithTheMovie) {
    // A memory source that keeps count of the read calls and of the bytes they returned, and
    // otherwise behaves as its base.
    class Counting : public MemorySource {
    public:
        using MemorySource::MemorySource;
        size_t Read(void* buffer, size_t n) override {
            ++reads;
            const size_t got = MemorySource::Read(buffer, n);
            // Counts what was delivered and not what was asked for, so a large window at the end
            // of the file adds only its real bytes.
            bytes += got;
            return got;
        }
        std::uint64_t reads = 0, bytes = 0;
    };
    auto measure = [](int frames, std::uint64_t* reads, std::uint64_t* bytes) {
        Knobs k;
        // Rows of 48 bytes, 384 a frame, so frame data far outweighs the headers.
        k.width = 16, k.height = 8;
        k.frames = frames;
        k.said = k.totalFrames = static_cast<std::uint32_t>(frames);
        const std::string movie = Movie(k);
        Counting source(movie);
        ASSERT_EQ(CheckMovie(source, nullptr), MovieFault::kSound);
        *reads = source.reads;
        *bytes = source.bytes;
    };
    std::uint64_t reads1, bytes1, reads4, bytes4;
    measure(2000, &reads1, &bytes1);
    measure(8000, &reads4, &bytes4);
    // Four times the frames may cost up to 4.5 times the reads. A walk that started again from the
    // front for each frame would cost about 16 times as many.
    EXPECT_LE(reads4, reads1 * 9 / 2) << reads1 << " and " << reads4 << " reads";
    EXPECT_LE(bytes4, bytes1 * 9 / 2) << bytes1 << " and " << bytes4 << " bytes";
}

// Sizes and counts at the ends of their range never wrap the check's walk: a chunk, list or form
// that says 4 GB less a byte (odd, so its pad would pass 4 GB), an index entry whose place and
// length wrap 32 bits or lie past the movie list, frame counts of 4 G less one, and further
// forms that say as much; each is damaged, with the whole frames before it counted, and the
// walk ends.
TEST(MovieCheck, SizesAndCountsAtTheEndOfTheirRangeAreDamagedAndNeverWrapTheWalk) {
    const std::uint32_t rows = Rows(Knobs());
    // The size after the `nth` chunk id `id` in `movie`, set to `size`.
    auto resize = [](std::string movie, const std::string& id, std::uint32_t size, int nth = 0) {
        // The string is taken by value, so the caller's movie stays unspoiled for the next row.
        // Expectations are used because an assertion returns without a value, which this lambda
        // cannot do.
        std::size_t at = movie.find(id);
        for (int n = 0; n < nth && at != std::string::npos; ++n) at = movie.find(id, at + 1);
        EXPECT_NE(at, std::string::npos) << id;
        if (at != std::string::npos) movie.replace(at + 4, 4, U32(size));
        return movie;
    };
    // A list's size sits before its type: the nth "LIST" or "RIFF" that holds `type`.
    auto resizeList = [](std::string movie, const std::string& type, std::uint32_t size) {
        const std::size_t at = movie.find(type);
        EXPECT_NE(at, std::string::npos) << type;
        // The type follows the size directly, so the size is the four bytes before it.
        if (at != std::string::npos) movie.replace(at - 4, 4, U32(size));
        return movie;
    };
    const std::string sound = Movie(Knobs());
    // Odd, so it also takes a pad byte: in 32 bits 0xFFFFFFFF + 1 + 8 wraps round to 8, and a walk
    // adding it that way would step on by only a header. Less 15 it is 0xFFFFFFF0, a whole number
    // of 16-byte entries, so the index's size is then wrong only for reaching past the file.
    const std::uint32_t most = 0xFFFFFFFFu;
    Knobs dml;
    dml.frames = 2, dml.totalFrames = 2, dml.said = 4;
    dml.hdrlExtra = List("odml", Chunk("dmlh", U32(4) + std::string(244, '\0')));
    std::string avix = "movi";
    for (int f = 0; f < 2; ++f) avix += Chunk("00db", std::string(rows, '\x33'));
    dml.afterRiff = Chunk("RIFF", "AVIX" + Chunk("LIST", avix));
    const std::string openDml = Movie(dml);
    // Must hold before any size is changed, or the damage found in the rows built from it would
    // prove nothing.
    ASSERT_EQ(Check(openDml), MovieFault::kSound);

    struct Case {
        const char* what;
        std::string movie;
        // Frames before the spoiled place are counted: a second frame of 4 GB leaves 1, a spoiled
        // index still leaves 3, and a spoiled header leaves 0.
        std::uint32_t whole;  // frames counted whole
    };
    const std::vector<Case> cases = {
        {"a form of 4 GB", resize(sound, "RIFF", most), 3},
        {"a header list of 4 GB", resizeList(sound, "hdrl", most), 0},
        {"a stream list of 4 GB", resizeList(sound, "strl", most), 0},
        {"a main header of 4 GB", resize(sound, "avih", most), 0},
        {"a format of 4 GB", resize(sound, "strf", most), 0},
        {"a movie list of 4 GB", resizeList(sound, "movi", most), 0},
        {"a frame of 4 GB", resize(sound, "00db", most, 1), 1},
        {"a last frame of 4 GB", resize(sound, "00db", most, 2), 2},
        {"an index of 4 GB", resize(sound, "idx1", most), 3},
        {"an index of 4 GB less 15", resize(sound, "idx1", most - 15), 3},
        {"an entry whose place wraps", Movie([] {
             Knobs k;
             // In 32 bits 0xFFFFFFF0 + 8 + 24 comes to 16, which would look like a place inside
             // the movie list.
             k.editIndex = [](std::vector<Entry>& e) { e[1].offset = 0xFFFFFFF0u; };
             return k;
         }()),
         3},
        {"an entry whose length wraps", Movie([] {
             Knobs k;
             // Offset 68 + 8 + 0xFFFFFFFF wraps to 75, which is less than where the frame's data
             // starts.
             k.editIndex = [](std::vector<Entry>& e) { e[2].length = 0xFFFFFFFFu; };
             return k;
         }()),
         3},
        {"an entry past the movie list, at the index", Movie([rows] {
             Knobs k;
             k.editIndex = [rows](std::vector<Entry>& e) {
                 // 68 + 8 + 24 = 100 from "movi" is the first byte after the movie list, where the
                 // "idx1" chunk itself starts.
                 e.push_back({"00db", 0x10, e[2].offset + 8 + rows, 8});
             };
             return k;
         }()),
         3},
        {"a stream of 4 G less one frames", Movie([] {
             Knobs k;
             k.said = 0xFFFFFFFFu;
             return k;
         }()),
         3},
        {"a total of 4 G less one frames", Movie([] {
             Knobs k;
             k.totalFrames = 0xFFFFFFFFu;
             return k;
         }()),
         3},
        {"a further form of 4 GB", resize(openDml, "RIFF", most, 1), 2},
        {"a further form's movie list of 4 GB",
         [&] {
             std::string movie = openDml;
             // The search for "movi" starts at "AVIX", since the first form has one of its own
             // earlier in the file.
             movie.replace(movie.find("movi", movie.find("AVIX")) - 4, 4, U32(most));
             return movie;
         }(),
         2},
        {"a further form's frame of 4 GB",
         [&] {
             std::string movie = openDml;
             // The first frame chunk after "AVIX"; its size field follows the id.
             movie.replace(movie.find("00db", movie.find("AVIX")) + 4, 4, U32(most));
             return movie;
         }(),
         2},
    };
    for (const Case& c : cases) {
        MovieLayout layout;
        EXPECT_EQ(Check(c.movie, &layout), MovieFault::kDamaged) << c.what;
        EXPECT_EQ(layout.framesWhole, c.whole) << c.what;
    }
    // The OpenDML total at the end of its range, past what the file has chunks for.
    std::string counts = openDml;
    // The id and size take 8 bytes, so the total is the first number of the "dmlh" body.
    counts.replace(counts.find("dmlh") + 8, 4, U32(most));
    EXPECT_EQ(Check(counts), MovieFault::kDamaged) << "an OpenDML total of 4 G less one";
}
