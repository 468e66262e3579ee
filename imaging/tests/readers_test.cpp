#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "imaging/ilbm.h"
#include "imaging/image_cache.h"
#include "imaging/image_source.h"
#include "imaging/pcx.h"
#include "imaging/pict.h"
#include "imaging/targa.h"
#include "imaging/tests/picture_test_util.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::string Be16s(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Be32s(unsigned v) { return Be16s(v >> 16) + Be16s(v & 0xFFFF); }
std::string Le16s(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// An IFF chunk, padded to even length.
std::string Chunk(const std::string& id, const std::string& data) {
    std::string c = id + Be32s(static_cast<unsigned>(data.size())) + data;
    if (data.size() & 1) c += '\0';
    return c;
}

std::string Bmhd(int w, int h, int planes, int compression, int transparent = 0, int masking = 0) {
    return Chunk("BMHD", Be16s(w) + Be16s(h) + std::string(4, '\0') + std::string(1, char(planes)) +
                             std::string(1, char(masking)) + std::string(1, char(compression)) + std::string(1, '\0') +
                             Be16s(transparent) + std::string("\x01\x01", 2) + Be16s(w) + Be16s(h));
}

// A 3 x 2 picture of two planes: indices 0 1 2 / 3 0 1 (plane lines of 2 bytes).
std::string Body2Planes() {
    std::string rows;
    // Row 0: indices 0,1,2 -> plane 0 bits 0 1 0, plane 1 bits 0 0 1.
    rows += std::string("\x40\x00", 2) + std::string("\x20\x00", 2);
    // Row 1: indices 3,0,1 -> plane 0 bits 1 0 1, plane 1 bits 1 0 0.
    rows += std::string("\xA0\x00", 2) + std::string("\x80\x00", 2);
    return rows;
}

std::string Cmap4() { return Chunk("CMAP", std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12)); }

std::string Form(const std::string& type, const std::string& chunks) { return Chunk("FORM", type + chunks); }

int Read(int (*reader)(ImageSource&, Image&, int), const std::string& bytes, Image& image, int flags = 0) {
    MemorySource source(bytes);
    return reader(source, image, flags);
}

}  // namespace

TEST(PictureReaders, NetpbmAndImageMagickFilesMatchTheirSources) {
    RecordingSeam seam;
    struct Case {
        const char* file;
        const char* source;
        int channels;
    } cases[] = {
        {"pcx_24.pcx", "rgb.ppm", 3},     {"pcx_8.pcx", "rgb.ppm", 1},          {"pcx_planar.pcx", "few.ppm", 1},
        {"ilbm_24.iff", "rgb.ppm", 3},    {"ilbm_24_raw.iff", "rgb.ppm", 3},    {"ilbm_cmap.iff", "few.ppm", 1},
        {"pict_8.pict", "rgb.ppm", 1},    {"pict_few.pict", "few.ppm", 1},      {"pict_direct.pict", "rgb.ppm", 3},
    };
    for (const Case& c : cases)
        for (int flags : {0, int(kLoadPlainRows)}) {
            Image image;
            ASSERT_EQ(ReadPictureFile(Fixture(c.file), image, flags), 0) << c.file;
            EXPECT_EQ(image.channels, c.channels) << c.file;
            EXPECT_EQ(ComparePixels(image, ReadPnm(Fixture(c.source))), "") << c.file;
            EXPECT_TRUE(HasAllRows(image)) << c.file;
        }
}

TEST(PictureReaders, HandMadeLayoutsReadAsTheFormatsSay) {
    RecordingSeam seam;
    // ILBM: a sound form inside a CAT is skipped; odd chunks are padded; the key colour is
    // the CMAP entry of the transparent index, or white past the map.
    std::string ilbm = Bmhd(3, 2, 2, 0, 2) + Chunk("ANNO", "odd") + Cmap4() + Chunk("BODY", Body2Planes());
    std::string cat = Chunk("CAT ", "ILBM" + Form("8SVX", Chunk("VHDR", std::string(20, '\0'))) + Form("ILBM", ilbm));
    Image image;
    ASSERT_EQ(Read(IlbmRead, cat, image, kLoadKeyColor), 0);
    EXPECT_EQ(image.keyColor, 0x00FF00u);
    EXPECT_EQ(GetImagePixel(image, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(GetImagePixel(image, 0, 1), 0xFFFF0000u);
    Image white;
    ASSERT_EQ(Read(IlbmRead, Form("ILBM", Bmhd(3, 2, 2, 0, 200) + Cmap4() + Chunk("BODY", Body2Planes())), white, kLoadKeyColor), 0);
    EXPECT_EQ(white.keyColor, 0xFFFFFFu);
    // A LIST with a PROP that gives the header and colours to the form after it.
    std::string list = Chunk("LIST", "ILBM" + Chunk("PROP", "ILBM" + Bmhd(3, 2, 2, 0) + Cmap4()) +
                                         Form("ILBM", Chunk("BODY", Body2Planes())));
    Image fromList;
    ASSERT_EQ(Read(IlbmRead, list, fromList), 0);
    EXPECT_EQ(GetImagePixel(fromList, 1, 0), 0xFF0000FFu);
    // ByteRun1: -128 is nothing, -1 repeats twice, 1 copies two bytes; a mask plane is dropped.
    std::string packed = std::string("\x80\xFF\x40\x80\x01\x20\x00", 7) + std::string("\xFF\x00", 2) +
                         std::string("\x01\xA0\x00\x01\x80\x00", 6) + std::string("\x01\x00\x00", 3);
    Image masked;
    ASSERT_EQ(Read(IlbmRead, Form("ILBM", Bmhd(3, 2, 2, 1, 0, 1) + Cmap4() + Chunk("BODY", packed)), masked), 0);
    EXPECT_EQ(GetImagePixel(masked, 0, 0), 0xFF000000u);
    EXPECT_EQ(GetImagePixel(masked, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(GetImagePixel(masked, 0, 1), 0xFFFF0000u);
    // PCX: a 0xC0 byte (count 0) consumes its data byte and gives nothing; an 8-bit
    // picture without the end palette uses the header's colours.
    std::string header(128, '\0');
    header[0] = 10;
    header[3] = 8;
    header.replace(8, 2, Le16s(2));  // xmax 2 -> width 3
    header[65] = 1;
    header.replace(66, 2, Le16s(4));
    header[16 + 3] = 9;  // header colour 1 is (9, 0, 0)
    std::string pcx = header + std::string("\xC0\x07\x01\xC3\x00", 5) + std::string("\x01\x01\x01\x01", 4);
    Image pcxImage;
    ASSERT_EQ(Read(PcxRead, pcx, pcxImage), 0);
    EXPECT_EQ(pcxImage.height, 1);
    EXPECT_EQ(GetImagePixel(pcxImage, 0, 0), 0xFF000009u);
    EXPECT_EQ(GetImagePixel(pcxImage, 1, 0), 0xFF000000u);
}

namespace {

// A PICT of one 8-bit PackBitsRect (rows of `width` bytes) with the given opcodes before it.
std::string Pict(int width, int height, const std::string& before, const std::string& rowData, int resolution = 0,
                 bool end = true, int rowBytes = -1) {
    if (rowBytes < 0) rowBytes = width;
    std::string p(512, '\0');
    p += Be16s(0) + Be16s(0) + Be16s(0) + Be16s(height) + Be16s(width);
    p += Be16s(0x0011) + Be16s(0x02FF) + Be16s(0x0C00) + Be16s(0xFFFE) + Be16s(0) + Be32s(resolution << 16) +
         Be32s(resolution << 16) + std::string(12, '\0');
    p += before;
    p += Be16s(0x0098) + Be16s(0x8000 | rowBytes) + Be16s(0) + Be16s(0) + Be16s(height) + Be16s(width);
    p += Be16s(0) + Be16s(0) + Be32s(0) + Be32s(72 << 16) + Be32s(72 << 16) + Be16s(0) + Be16s(8) + Be16s(1) + Be16s(8) +
         Be32s(0) + Be32s(0) + Be32s(0);
    p += Be32s(0) + Be16s(0) + Be16s(1);                            // colour table of two entries
    p += Be16s(0) + Be16s(0xFF00) + Be16s(0) + Be16s(0);            // 0: red
    p += Be16s(1) + Be16s(0) + Be16s(0) + Be16s(0xFF00);            // 1: blue
    p += std::string(16, '\0') + Be16s(0);                          // rectangles and mode
    p += rowData;
    if (p.size() & 1) p += '\0';
    p += Be16s(0x00A0) + Be16s(7);  // a comment after the pixels
    if (end) p += Be16s(0x00FF);
    return p;
}

}  // namespace

TEST(PictureReaders, PictOpcodesResolutionAndBackground) {
    RecordingSeam seam;
    // Rows of 8 bytes: a packed row with its 8-bit count: literal 0,1 then a run of six 1s.
    std::string row = std::string("\x05\x01\x00\x01\xFB\x01", 6);
    std::string rows = row + row;
    std::string skipped = Be16s(0x001B) + Be16s(0x1200) + Be16s(0x3400) + Be16s(0x5600) +  // background
                          Be16s(0x0001) + Be16s(10) + std::string(8, '\0') +               // clip region
                          Be16s(0x0031) + std::string(8, '\0') + Be16s(0x00A1) + Be16s(1) + Be16s(3) + "abc" + '\0' +
                          Be16s(0x0C01) + std::string(24 + 2 * 12 - 24, '\0') + Be16s(0x8123) + Be32s(2) + "xy" +
                          Be16s(0x8001);
    Image image;
    ASSERT_EQ(Read(PictRead, Pict(8, 2, skipped, rows), image, kLoadKeyColor), 0);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.keyColor, 0x563412u);
    EXPECT_EQ(GetImagePixel(image, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(GetImagePixel(image, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(GetImagePixel(image, 7, 0), 0xFFFF0000u);
    Image plain;
    ASSERT_EQ(Read(PictRead, Pict(8, 2, "", rows), plain, kLoadKeyColor), 0);
    EXPECT_EQ(plain.keyColor, 0xFFFFFFu);
    // 144 dots per inch doubles the frame; the pixel map is placed at the top left.
    Image doubled;
    ASSERT_EQ(Read(PictRead, Pict(8, 2, "", rows, 144), doubled, 0), 0);
    EXPECT_EQ(doubled.width, 16);
    EXPECT_EQ(doubled.height, 4);
    EXPECT_EQ(GetImagePixel(doubled, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(GetImagePixel(doubled, 12, 3), 0xFF0000FFu);
    // An oversized PackBits count is cut at the row's end.
    std::string big = std::string("\x0A\x7F\x01", 3) + std::string(8, '\x01');
    Image cut;
    ASSERT_EQ(Read(PictRead, Pict(8, 1, "", big.substr(0, 1) + big.substr(1)), cut, 0), 0);
    EXPECT_EQ(GetImagePixel(cut, 7, 0), 0xFFFF0000u);
}

TEST(PictureReaders, PictSixteenBitDirectPixelsUnpackByWords) {
    RecordingSeam seam;
    // DirectBitsRect, 8 x 2 pixels of 16 bits, word PackBits: a run of eight white words,
    // then eight literal words.
    std::string p(512, '\0');
    p += Be16s(0) + Be16s(0) + Be16s(0) + Be16s(2) + Be16s(8);
    p += Be16s(0x0011) + Be16s(0x02FF) + Be16s(0x0C00) + std::string(24, '\0');
    p += Be16s(0x009A) + Be32s(0xFF) + Be16s(0x8000 | 16) + Be16s(0) + Be16s(0) + Be16s(2) + Be16s(8);
    p += Be16s(0) + Be16s(3) + Be32s(0) + Be32s(72 << 16) + Be32s(72 << 16) + Be16s(16) + Be16s(16) + Be16s(3) +
         Be16s(5) + Be32s(0) + Be32s(0) + Be32s(0);
    p += std::string(16, '\0') + Be16s(0);
    p += std::string("\x03\xF9\x7F\xFF", 4);
    std::string literal = "\x07";
    for (unsigned w : {0x001Fu, 0x03E0u, 0x7C00u, 0u, 0x4210u, 0x0001u, 0x7FFFu, 0x2108u}) literal += Be16s(w);
    p += std::string(1, static_cast<char>(literal.size())) + literal;
    if (p.size() & 1) p += '\0';
    p += Be16s(0x00FF);
    Image image;
    ASSERT_EQ(Read(PictRead, p, image), 0);
    EXPECT_EQ(image.channels, 2);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetImagePixel(image, x, 0), 0xFFFFFFFFu) << x;
    uint32_t expected[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u,
                            0xFF808080u, 0xFF0F0000u, 0xFFFFFFFFu, 0xFF404040u};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetImagePixel(image, x, 1), expected[x]) << x;
}

TEST(PictureReaders, MalformedFilesGiveTheirCodesWithoutRows) {
    RecordingSeam seam;
    std::string pcx = ReadFileBytes(Fixture("pcx_24.pcx"));
    std::string ilbm = Form("ILBM", Bmhd(3, 2, 2, 0) + Cmap4() + Chunk("BODY", Body2Planes()));
    std::string row = std::string("\x05\x01\x00\x01\xFB\x01", 6);
    std::string pict = Pict(8, 2, "", row + row);
    auto set = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
    using Reader = int (*)(ImageSource&, Image&, int);
    struct Case {
        const char* what;
        Reader reader;
        std::string bytes;
        int code;
    } cases[] = {
        {"pcx: not PCX", PcxRead, set(pcx, 0, "\x0B"), kImageBadData},
        {"pcx: short header", PcxRead, pcx.substr(0, 100), kImageBadData},
        {"pcx: truncated lines", PcxRead, pcx.substr(0, 140), kImageNoFile},
        {"pcx: xmax < xmin", PcxRead, set(pcx, 8, Le16s(0xFFF0)), kImageBadData},
        {"pcx: bytes per line < width", PcxRead, set(pcx, 66, Le16s(4)), kImageBadData},
        {"pcx: 4 bits in 2 planes", PcxRead, set(set(pcx, 3, "\x04"), 65, "\x02"), kImageBadData},
        {"ilbm: shorter than 8 bytes", IlbmRead, "FORM", kImageBadData},
        {"ilbm: not a group", IlbmRead, Chunk("ILBM", "xxxx"), kImageBadData},
        {"ilbm: size past the file", IlbmRead, set(ilbm, 4, Be32s(5000)), kImageBadData},
        {"ilbm: BODY before BMHD", IlbmRead, Form("ILBM", Chunk("BODY", Body2Planes()) + Bmhd(3, 2, 2, 0)), kImageBadData},
        {"ilbm: compression 2", IlbmRead, Form("ILBM", Bmhd(3, 2, 2, 2) + Chunk("BODY", Body2Planes())), kImageBadData},
        {"ilbm: 12 planes", IlbmRead, Form("ILBM", Bmhd(3, 2, 12, 0) + Chunk("BODY", std::string(48, '\0'))), kImageBadData},
        {"ilbm: hold-and-modify", IlbmRead, Form("ILBM", Bmhd(3, 2, 6, 0) + Chunk("CAMG", Be32s(0x800)) + Chunk("BODY", std::string(24, '\0'))), kImageBadData},
        {"ilbm: short BODY", IlbmRead, Form("ILBM", Bmhd(3, 2, 2, 0) + Chunk("BODY", Body2Planes().substr(0, 5))), kImageBadData},
        {"ilbm: ByteRun1 past the line", IlbmRead, Form("ILBM", Bmhd(3, 1, 1, 1) + Chunk("BODY", "\x05" + std::string(6, 'a'))), kImageBadData},
        {"ilbm: PROP inside CAT", IlbmRead, Chunk("CAT ", "ILBM" + Chunk("PROP", "ILBM" + Bmhd(3, 2, 2, 0))), kImageBadData},
        {"ilbm: empty LIST", IlbmRead, Chunk("LIST", "ILBM"), kImageBadData},
        {"ilbm: FORM without BODY", IlbmRead, Form("ILBM", Bmhd(3, 2, 2, 0)), kImageBadData},
        {"ilbm: zero width", IlbmRead, Form("ILBM", Bmhd(0, 2, 2, 0) + Chunk("BODY", "")), kImageBadData},
        {"pict: shorter than 522 bytes", PictRead, pict.substr(0, 521), kImageNoFile},
        {"pict: no end opcode", PictRead, pict.substr(0, pict.size() - 2), kImageNoFile},
        {"pict: right < left", PictRead, set(pict, 520, Be16s(0xFFF0)), kImageBadData},
        {"pict: truncated rows", PictRead, pict.substr(0, pict.size() - 12), kImageNoFile},
        {"pict: drawing only", PictRead, pict.substr(0, 552) + Be16s(0x00FF), kImageBadData},
        {"pict: huge skip", PictRead, pict.substr(0, 552) + Be16s(0x00D0) + Be32s(0xFFFFFFF0) + Be16s(0x00FF), kImageNoFile},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_EQ(Read(c.reader, c.bytes, image), c.code) << c.what;
        EXPECT_TRUE(image.rows.empty()) << c.what;
    }
    seam.abort = true;
    for (Reader reader : {PcxRead, IlbmRead, PictRead}) {
        Image image;
        std::string bytes = reader == PcxRead ? pcx : reader == IlbmRead ? ilbm : pict;
        EXPECT_EQ(Read(reader, bytes, image), kImageAborted);
        EXPECT_TRUE(image.rows.empty());
    }
}

namespace {

// What a read may meet on its way: memory refused by the system or a container
// (std::bad_alloc; std::length_error, a container asked past what it holds, as the 32-bit
// program's vectors are past 2 GB), the pools' refusal, or something else.
enum class Thrown { kBadAlloc, kLengthError, kPools, kOther };

[[noreturn]] void Throw(Thrown kind) {
    switch (kind) {
        case Thrown::kBadAlloc:
            throw std::bad_alloc();
        case Thrown::kLengthError:
            throw std::length_error("vector::reserve");
        case Thrown::kPools:
            throw OutOfMemory();
        case Thrown::kOther:
            break;
    }
    throw std::runtime_error("not memory");
}

// A fixture's bytes whose `at`-th read throws (none when `at` is 0); counts its reads.
class ThrowingSource : public MemorySource {
public:
    ThrowingSource(const std::string& bytes, long at, Thrown kind) : MemorySource(bytes), at_(at), kind_(kind) {}
    size_t Read(void* buffer, size_t n) override {
        if (++reads_ == at_) Throw(kind_);
        return MemorySource::Read(buffer, n);
    }
    long Reads() const { return reads_; }

private:
    long at_;
    Thrown kind_;
    long reads_ = 0;
};

// What a read gave: its code, or what left it.
std::string Outcome(const std::function<int()>& read) {
    try {
        return "answers " + std::to_string(read());
    } catch (const OutOfMemory&) {
        return "leaves as the pools' refusal";
    } catch (const std::bad_alloc&) {
        return "leaves as std::bad_alloc";
    } catch (const std::length_error&) {
        return "leaves as std::length_error";
    } catch (const std::exception&) {
        return "leaves as something else";
    }
}

Thrown g_movieThrows = Thrown::kOther;
int ThrowingMovieLoader(Image&, int, int) { Throw(g_movieThrows); }

}  // namespace

// Every picture reader, and the picture cache around them, answers memory refused on the way
// as it runs out of memory (107, nothing kept), whether the system refused it (std::bad_alloc)
// or a container would not hold what was asked (std::length_error, which the 32-bit program
// meets past 2 GB and the 64-bit one never does: it left the readers and ended the program).
// The pools' refusal goes on to its recovery point from the cache; anything else is not
// memory and passes on as it is. Refusals come at the reader's second and last read (the
// first, of the header, is before any memory is asked for).
TEST(PictureReaders, EveryReaderAnswersLengthErrorAsItAnswersBadAlloc) {
    RecordingSeam seam;
    using Reader = int (*)(ImageSource&, Image&, int);
    const struct {
        const char* name;
        Reader reader;
        const char* fixture;
    } readers[] = {{"Targa", TgaRead, "tga_type10.tga"},
                   {"Targa with a developer block", TgaRead, "tga_developer.tga"},
                   {"PCX", PcxRead, "pcx_8.pcx"},
                   {"ILBM", IlbmRead, "ilbm_cmap.iff"},
                   {"PICT", PictRead, "pict_8.pict"}};
    for (const auto& r : readers) {
        const std::string bytes = ReadFileBytes(Fixture(r.fixture));
        long reads = 0;
        {
            ThrowingSource clean(bytes, 0, Thrown::kOther);
            Image image;
            ASSERT_EQ(r.reader(clean, image, 0), kImageOk) << r.name;
            reads = clean.Reads();
        }
        for (long at : {2L, reads}) {
            std::string outcome[4];
            for (Thrown kind : {Thrown::kBadAlloc, Thrown::kLengthError, Thrown::kPools, Thrown::kOther}) {
                Image image;
                ThrowingSource source(bytes, at, kind);
                outcome[static_cast<int>(kind)] = Outcome([&] { return r.reader(source, image, 0); });
                if (kind != Thrown::kOther) {
                    EXPECT_TRUE(image.rows.empty()) << r.name << ", read " << at;
                    EXPECT_TRUE(image.developerItems.empty()) << r.name << ", read " << at;
                }
            }
            const std::string where = std::string(r.name) + ", refused at read " + std::to_string(at);
            EXPECT_EQ(outcome[0], "answers 107") << where;
            EXPECT_EQ(outcome[1], outcome[0]) << where;
            EXPECT_EQ(outcome[2], outcome[0]) << where;
            EXPECT_EQ(outcome[3], "leaves as something else") << where;
        }
    }

    // The picture cache: a movie frame refused memory.
    TempDir dir;
    const std::string movie = dir.File("movie.avi");
    WriteFileBytes(movie, std::string("RIFF\0\0\0\0AVI LIST", 16));
    SetMovieFrameLoader(ThrowingMovieLoader);
    std::string outcome[4];
    for (Thrown kind : {Thrown::kBadAlloc, Thrown::kLengthError, Thrown::kPools, Thrown::kOther}) {
        g_movieThrows = kind;
        outcome[static_cast<int>(kind)] = Outcome([&] {
            Image* image = GetImage(movie, 1, 0);
            return image ? 0 : static_cast<int>(GetImageLoadStatus());
        });
        for (Image* kept = FirstCachedImage(); kept; kept = kept->next)
            EXPECT_TRUE(kept->rows.empty()) << "the cache kept rows of a refused frame";
    }
    SetMovieFrameLoader(nullptr);
    FreeAllImages();
    EXPECT_EQ(outcome[0], "answers 107");
    EXPECT_EQ(outcome[1], outcome[0]);
    EXPECT_EQ(outcome[2], "leaves as the pools' refusal");
    EXPECT_EQ(outcome[3], "leaves as something else");
}
