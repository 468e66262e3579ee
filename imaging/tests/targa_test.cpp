#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "foundation/windows/win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "foundation/util/checked_size.h"
#include "foundation/util/file_io.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"
#include "imaging/tests/picture_test_util.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

// A whole Targa written from rows of 4-byte pixels, returned as bytes.
std::string WriteTga(const std::string& path, int w, int h, int depth, bool rle,
                     const std::vector<uint32_t>& bgra, const float* key = nullptr, float aspect = 1.0f,
                     int alpha = kTgaStraightAlpha, const std::string& id = std::string()) {
    int f = TgaCreateFile(path, w, h, depth, rle, false, id);
    EXPECT_GE(f, 0);
    for (int y = 0; y < h; ++y) {
        if (rle)
            EXPECT_EQ(TgaWriteRow(f, w, depth, &bgra[static_cast<size_t>(y) * w]), 1);
        else
            EXPECT_EQ(TgaWriteRowAt(f, &bgra[static_cast<size_t>(y) * w], y, w, depth), 1);
    }
    EXPECT_EQ(TgaClose(f, key, aspect, depth, 0, alpha), 1);
    return ReadFileBytes(path);
}

uint32_t U32(const std::string& s, size_t at) { return Le32(reinterpret_cast<const uint8_t*>(s.data()) + at); }
uint16_t U16(const std::string& s, size_t at) { return Le16(reinterpret_cast<const uint8_t*>(s.data()) + at); }

int ReadBytes(const std::string& bytes, Image& image, int flags) {
    MemorySource source(bytes);
    return TgaRead(source, image, flags);
}

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// Item n of a developer block as DeveloperTga writes it: its points are n and -n, its raw
// values n + 1, n + 2 and n + 3 in file order.
void ExpectDeveloperItem(const DeveloperItem& item, uint32_t n, const std::string& where) {
    EXPECT_EQ(item.first[0], static_cast<float>(n)) << where;
    EXPECT_EQ(item.second[2], -static_cast<float>(n)) << where;
    EXPECT_EQ(item.raw[2], n + 1) << where;  // the raw values come last first
    EXPECT_EQ(item.raw[0], n + 3) << where;
}

// A 1 x 1 24-bit Targa whose developer block says `count` items and holds `items` of them,
// followed by an extension area when asked, then the footer.
std::string DeveloperTga(uint32_t count, uint32_t items, bool extension) {
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = 1;
    b[14] = 1;
    b[16] = 24;
    b[17] = 0x20;
    b += std::string("\x10\x20\x30", 3);
    const uint32_t developer = static_cast<uint32_t>(b.size());
    b += "TLEZ";
    Put32(b, 2);
    for (uint32_t v : {7u, 8u, 9u}) Put32(b, v);
    Put32(b, count);
    b.reserve(b.size() + static_cast<size_t>(items) * 36 + 600);
    for (uint32_t n = 0; n < items; ++n) {
        for (float f : {float(n), 0.5f, 0.25f, 0.0f, 1.0f, -float(n)}) {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            Put32(b, w);
        }
        for (uint32_t k = 1; k <= 3; ++k) Put32(b, n + k);
    }
    uint32_t area = 0;
    if (extension) {
        area = static_cast<uint32_t>(b.size());
        std::string e(495, '\x5A');  // bytes that read as items if the block ran into them
        e[0] = static_cast<char>(495 & 0xFF);
        e[1] = static_cast<char>(495 >> 8);
        e[494] = 2;
        b += e;
    }
    Put32(b, area);
    Put32(b, developer);
    b += std::string("TRUEVISION-XFILE.\0", 18);
    return b;
}

// A picture source of `size` bytes that holds `head` at its start, `tail` at its end and
// zeros between, without keeping them: a Targa of gigabytes costs nothing.
class SparseSource : public ImageSource {
public:
    SparseSource(std::string head, std::string tail, int64_t size)
        : head_(std::move(head)), tail_(std::move(tail)), size_(size) {}
    size_t Read(void* buffer, size_t n) override {
        auto* out = static_cast<char*>(buffer);
        size_t done = 0;
        for (; done < n && position_ < size_; ++done, ++position_) {
            const int64_t fromEnd = size_ - position_;
            out[done] = position_ < static_cast<int64_t>(head_.size()) ? head_[static_cast<size_t>(position_)]
                        : fromEnd <= static_cast<int64_t>(tail_.size())
                            ? tail_[tail_.size() - static_cast<size_t>(fromEnd)]
                            : '\0';
        }
        return done;
    }
    bool Seek(int64_t position) override {
        if (position < 0 || position > size_) return false;
        position_ = position;
        return true;
    }
    int64_t Tell() const override { return position_; }
    int64_t Size() const override { return size_; }

private:
    std::string head_, tail_;
    int64_t size_;
    int64_t position_ = 0;
};

// A 1 x 1 Targa whose developer block counts `count` items and whose file has room for all of
// them (zeros), read without a file: the block's items fill all but its first and last bytes.
SparseSource DeveloperTgaOfRoom(uint64_t count) {
    std::string head = DeveloperTga(static_cast<uint32_t>(count), 0, false);
    const std::string tail = head.substr(head.size() - 26);  // the footer
    head.resize(head.size() - 26);
    return SparseSource(head, tail, static_cast<int64_t>(head.size() + count * 36 + tail.size()));
}

}  // namespace

TEST(TargaRead, FilesFromOtherToolsMatchTheirSources) {
    RecordingSeam seam;
    struct Case {
        const char* file;
        const char* source;
        const char* alpha;  // expected alpha, or null for 255
        int channels;
    } cases[] = {
        {"tga_type1.tga", "rgb.ppm", nullptr, 1},        {"tga_type9.tga", "rgb.ppm", nullptr, 1},
        {"tga_type2.tga", "rgb.ppm", nullptr, 3},        {"tga_type10.tga", "rgb.ppm", nullptr, 3},
        {"tga_type3.tga", "grey.pgm", nullptr, 1},       {"tga_type11.tga", "grey.pgm", nullptr, 1},
        {"tga_24_im.tga", "rgb.ppm", nullptr, 3},        {"tga_32_bottomup.tga", "rgb.ppm", "alpha.pgm", 4},
        {"tga_32_topdown.tga", "rgb.ppm", "alpha.pgm", 4}, {"tga_32_raw.tga", "rgb.ppm", "alpha.pgm", 4}, {"tga_16.tga", "tga_16.ppm", nullptr, 2},
        {"tga_15.tga", "tga_15.ppm", nullptr, 2},
    };
    for (const Case& c : cases)
        for (int flags : {0, int(kLoadPlainRows)}) {
            Pnm expected = ReadPnm(Fixture(c.source));
            ASSERT_GT(expected.width, 0) << c.source;
            if (c.alpha) {
                Pnm alpha = ReadPnm(Fixture(c.alpha));
                for (size_t i = 0; i < expected.rgba.size(); ++i)
                    expected.rgba[i] = (expected.rgba[i] & 0xFFFFFF) | (alpha.rgba[i] & 0xFF) << 24;
            }
            Image image;
            ASSERT_EQ(ReadPictureFile(Fixture(c.file), image, flags), 0) << c.file;
            EXPECT_EQ(image.channels, c.channels) << c.file;
            EXPECT_EQ(ComparePixels(image, expected, true), "") << c.file << " flags " << flags;
        }
}

TEST(TargaRead, SignatureTestsKeyColourAndPremultipliedAlpha) {
    std::string with15 = ReadFileBytes(Fixture("tga_15.tga"));
    MemorySource s15(with15);
    EXPECT_FALSE(IsTgaFile(s15));  // 15 bits is not a header depth on its own ...
    EXPECT_TRUE(IsTgaWithFooter(s15));  // ... but the footer vouches for it
    std::string plain = ReadFileBytes(Fixture("tga_type2.tga"));
    MemorySource s2(plain);
    EXPECT_TRUE(IsTgaFile(s2));
    EXPECT_FALSE(IsTgaWithFooter(s2));

    Image noFooter;
    EXPECT_EQ(ReadBytes(plain, noFooter, kLoadKeyColor | kLoadHeaderOnly), 0);
    EXPECT_EQ(noFooter.keyColor, 0xFFFFFFu);
    EXPECT_TRUE(noFooter.rows.empty());
    EXPECT_EQ(noFooter.width, 9);

    TempDir dir;
    // Pre-multiplied pixels come back straight: (red 64, alpha 128) reads as 127; alpha 0
    // is left as stored.
    std::vector<uint32_t> px = {0x80400000u, 0x00000030u};
    float key[3] = {10, 20, 300};
    std::string bytes = WriteTga(dir.File("p.tga"), 2, 1, 32, true, px, key, 1.0f, kTgaPremultipliedAlpha);
    Image image;
    ASSERT_EQ(ReadBytes(bytes, image, kLoadKeyColor), 0);
    EXPECT_EQ(GetImagePixel(image, 0, 0), 0x8000007Fu);
    EXPECT_EQ(GetImagePixel(image, 1, 0), 0x00300000u);
    EXPECT_FALSE(image.flags & kImagePremultiplied);
    EXPECT_EQ(image.keyColor, 0xFF140Au);  // red 10 in the low byte, blue capped at 255
}

TEST(TargaWrite, RunLengthPacketsAreByteExact) {
    TempDir dir;
    auto packets = [&](const std::vector<uint32_t>& row, int depth) {
        std::string b = WriteTga(dir.File("r.tga"), static_cast<int>(row.size()), 1, depth, true, row);
        return b.substr(18, b.size() - 18 - 495 - 26);
    };
    std::vector<uint32_t> same(129, 0x11223344u);
    std::string p = packets(same, 32);
    EXPECT_EQ(p, std::string("\xFF\x44\x33\x22\x11\x00\x44\x33\x22\x11", 10));
    std::vector<uint32_t> distinct(200);
    for (int i = 0; i < 200; ++i) distinct[i] = static_cast<uint32_t>(i) * 0x01010101u;
    p = packets(distinct, 32);
    ASSERT_EQ(p.size(), 3u + 800u);
    EXPECT_EQ(static_cast<uint8_t>(p[0]), 127);
    EXPECT_EQ(static_cast<uint8_t>(p[1 + 128 * 4]), 70);
    EXPECT_EQ(static_cast<uint8_t>(p[2 + 199 * 4]), 0);
    EXPECT_EQ(packets({1, 2}, 24), std::string("\x00\x01\x00\x00\x00\x02\x00\x00", 8));
    // Pixels that differ only in alpha are not a run even at 24 bits.
    EXPECT_EQ(packets({0x01000005u, 0x02000005u}, 24), std::string("\x00\x05\x00\x00\x00\x05\x00\x00", 8));
}

TEST(TargaWrite, HeaderExtensionAndFooterBytes) {
    TempDir dir;
    std::vector<uint32_t> px(6, 0x80102030u);
    float key[3] = {255.9f, 128.0f, 1.5f};
    struct Case {
        int depth;
        bool rle;
        int alpha;
        uint8_t type, descriptor, attributes;
    } cases[] = {
        {24, true, kTgaStraightAlpha, 10, 0x20, 0},   {32, true, kTgaStraightAlpha, 10, 0x28, 3},
        {32, false, kTgaPremultipliedAlpha, 2, 0x28, 4}, {8, false, kTgaStraightAlpha, 3, 0x20, 0},
        {8, true, kTgaStraightAlpha, 11, 0x20, 0},
    };
    for (const Case& c : cases) {
        std::string b = WriteTga(dir.File("h.tga"), 3, 2, c.depth, c.rle, px, key, 1.337f, c.alpha);
        ASSERT_GT(b.size(), 18u + 495u + 26u);
        EXPECT_EQ(static_cast<uint8_t>(b[2]), c.type) << c.depth;
        EXPECT_EQ(U16(b, 12), 3);
        EXPECT_EQ(U16(b, 14), 2);
        EXPECT_EQ(static_cast<uint8_t>(b[16]), c.depth);
        EXPECT_EQ(static_cast<uint8_t>(b[17]), c.descriptor);
        size_t footer = b.size() - 26;
        size_t ext = U32(b, footer);
        EXPECT_EQ(ext + 495, footer) << "the extension area ends where the footer starts";
        EXPECT_EQ(U32(b, footer + 4), 0u);
        EXPECT_EQ(b.substr(footer + 8), std::string("TRUEVISION-XFILE.\0", 18));
        EXPECT_EQ(U16(b, ext), 495);
        EXPECT_EQ(b.substr(ext + 426, 41), std::string("Kestrovane") + std::string(31, '\0'));
        EXPECT_EQ(U16(b, ext + 467), 403);
        EXPECT_EQ(b[ext + 469], ' ');
        EXPECT_EQ(b.substr(ext + 470, 4), std::string("\x00\x01\x80\xFF", 4));
        EXPECT_EQ(U16(b, ext + 474), 133);
        EXPECT_EQ(U16(b, ext + 476), 100);
        EXPECT_EQ(static_cast<uint8_t>(b[ext + 494]), c.attributes);
        if (!c.rle) {
            EXPECT_EQ(ext, 18u + 6u * (c.depth / 8)) << "uncompressed pixels end where the extension starts";
        }
    }
}

// A picture written with an image ID reads back its pixels as one written without, in either
// row form, also with its rows rewritten in place after a reopen; the ID reads back whole, and a
// picture without one (or too short for its field) gives none.
TEST(TargaWrite, AnImageIdIsKeptAndSkipped) {
    TempDir dir;
    const std::vector<uint32_t> bgra = {0xFF0000AAu, 0x8000BB00u, 0xFFCC0000u,
                                        0x00112233u, 0xFF445566u, 0xFF778899u};
    const std::string id = "KX3D Pro map 0123456789abcdef";
    for (const bool rle : {true, false}) {
        SCOPED_TRACE(rle ? "run-length" : "uncompressed");
        const std::string plain = WriteTga(dir.File("plain.tga"), 3, 2, 32, rle, bgra);
        const std::string marked =
            WriteTga(dir.File("marked.tga"), 3, 2, 32, rle, bgra, nullptr, 1.0f, kTgaStraightAlpha, id);
        ASSERT_EQ(marked.size(), plain.size() + id.size());
        EXPECT_EQ(static_cast<uint8_t>(marked[0]), id.size());
        std::string back;
        MemorySource markedSource(marked);
        ASSERT_TRUE(TgaImageId(markedSource, &back));
        EXPECT_EQ(back, id);
        MemorySource plainSource(plain);
        ASSERT_TRUE(TgaImageId(plainSource, &back));
        EXPECT_EQ(back, "");
        const std::string cutBytes = marked.substr(0, 18 + id.size() - 1);
        MemorySource cut(cutBytes);
        EXPECT_FALSE(TgaImageId(cut, &back));
        Image a, b;
        ASSERT_EQ(ReadBytes(plain, a, 0), 0);
        ASSERT_EQ(ReadBytes(marked, b, 0), 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(GetImagePixel(a, x, y), GetImagePixel(b, x, y)) << x << "," << y;
        FreeImageContents(a);
        FreeImageContents(b);
    }
    // Reopened, an uncompressed picture's rows are found after its ID.
    const std::string path = dir.File("marked.tga");
    const int f = TgaOpenFile(path);
    ASSERT_GE(f, 0);
    std::vector<uint32_t> row(3);
    ASSERT_EQ(TgaReadRowAt(f, row.data(), 1, 3, 32), 1);
    EXPECT_EQ(row, std::vector<uint32_t>(bgra.begin() + 3, bgra.end()));
    const std::vector<uint32_t> other = {0xFF010203u, 0xFF040506u, 0xFF070809u};
    ASSERT_EQ(TgaWriteRowAt(f, other.data(), 0, 3, 32), 1);
    ASSERT_EQ(TgaClose(f, nullptr, 1.0f, 32, 0, kTgaStraightAlpha), 1);
    Image image;
    ASSERT_EQ(ReadPictureFile(path, image, 0), 0);
    EXPECT_EQ(GetImagePixel(image, 1, 0), 0xFF060504u);
    EXPECT_EQ(GetImagePixel(image, 2, 1), 0xFF998877u);
    FreeImageContents(image);
    std::string back;
    const std::string reopenedBytes = ReadFileBytes(path);
    MemorySource reopened(reopenedBytes);
    ASSERT_TRUE(TgaImageId(reopened, &back));
    EXPECT_EQ(back, id);
    // An ID longer than its field holds is refused.
    EXPECT_EQ(TgaCreateFile(dir.File("long.tga"), 1, 1, 32, true, false, std::string(256, 'x')), -1);
}

TEST(TargaWrite, RowsWrittenOutOfOrderSurviveTheClose) {
    TempDir dir;
    std::string path = dir.File("o.tga");
    int f = TgaCreateFile(path, 4, 3, 32, false);
    std::vector<uint32_t> rows[3] = {std::vector<uint32_t>(4, 0xFF0000AAu), std::vector<uint32_t>(4, 0xFF00BB00u),
                                     std::vector<uint32_t>(4, 0xFFCC0000u)};
    for (int r : {2, 0, 1}) ASSERT_EQ(TgaWriteRowAt(f, rows[r].data(), r, 4, 32), 1);
    // Reading a row between writes does not disturb the file.
    std::vector<uint32_t> back(4);
    ASSERT_EQ(TgaReadRowAt(f, back.data(), 2, 4, 32), 1);
    EXPECT_EQ(back, rows[2]);
    ASSERT_EQ(TgaWriteRowAt(f, rows[0].data(), 0, 4, 32), 1);  // the file now stands after row 0
    ASSERT_EQ(TgaClose(f, nullptr, 1.0f, 32, 0, kTgaStraightAlpha), 1);
    Image image;
    ASSERT_EQ(ReadPictureFile(path, image, 0), 0);
    EXPECT_EQ(GetImagePixel(image, 3, 0), 0xFFAA0000u);
    EXPECT_EQ(GetImagePixel(image, 3, 2), 0xFF0000CCu);
    EXPECT_EQ(GetImagePixel(image, 0, 1), 0xFF00BB00u);
    // A handle of -1 is "no file": the row writers succeed without doing anything.
    EXPECT_EQ(TgaWriteRow(-1, 4, 32, rows[0].data()), 1);
    EXPECT_EQ(TgaWriteRowAt(-1, rows[0].data(), 0, 4, 32), 1);
    EXPECT_EQ(TgaSeekRow(-1, 4, 0, 32), 1);
    EXPECT_EQ(TgaCreateFile(dir.File("nodir/x.tga"), 4, 3, 24, true), -1);
    // An existing uncompressed picture reopens for its rows with the header kept.
    f = TgaOpenFile(path);
    ASSERT_GE(f, 0);
    ASSERT_EQ(TgaReadRowAt(f, back.data(), 1, 4, 32), 1);
    EXPECT_EQ(back, rows[1]);
    EXPECT_EQ(TgaClose(f, nullptr, 1.0f, 32, 0, kTgaStraightAlpha), 1);
}

#ifndef _WIN32
// Writers hold one of a few handles while a file is open. Every way a write can end without a
// picture (a row refused by a full disk, the close refused, the caller abandoning the file)
// gives the handle back and leaves the older picture: after many such failures, more than
// there are handles, pictures are still written.
TEST(TargaWrite, FailedWritesGiveTheirHandlesBack) {
    TempDir dir;
    const std::string path = dir.File("f.tga");
    const std::vector<uint32_t> old(4, 0xFF102030u);
    const std::string before = WriteTga(path, 2, 2, 24, true, old);
    // A row fails as soon as what came before it reaches the disk; a file closed at once
    // fails at its close.
    std::vector<uint32_t> wide(5000);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint32_t>(i * 2654435761u);
    enum class End { kRowRefused, kCloseRefused, kAbandoned };
    for (const End end : {End::kRowRefused, End::kCloseRefused, End::kAbandoned}) {
        SCOPED_TRACE(static_cast<int>(end));
        for (int round = 0; round < 40; ++round) {
            // The disk has no room left (none at all for a file closed at once).
            std::unique_ptr<FailingSave> full;
            if (end != End::kAbandoned) full = std::make_unique<FailingSave>(path, end == End::kRowRefused ? 4096 : 0);
            const int width = end == End::kRowRefused ? 5000 : 2;
            const int f = TgaCreateFile(path, width, 4, 24, true);
            ASSERT_GE(f, 0) << round;
            if (end == End::kRowRefused) {
                int written = 1;
                for (int row = 0; row < 4 && written; ++row) written = TgaWriteRow(f, width, 24, wide.data());
                EXPECT_EQ(written, 0);
                TgaAbandon(f);  // as the frame writer does; the handle is already back
            } else if (end == End::kCloseRefused) {
                EXPECT_EQ(TgaClose(f, nullptr, 1.0f, 24, 0, kTgaStraightAlpha), 0);
            } else {
                ASSERT_EQ(TgaWriteRow(f, width, 24, wide.data()), 1);
                TgaAbandon(f);
            }
            full.reset();
            EXPECT_EQ(ReadFileBytes(path), before) << round;
            EXPECT_TRUE(UnfinishedFiles(dir.Path()).empty()) << round;
        }
    }
    const std::vector<uint32_t> now(6, 0xFF405060u);
    WriteTga(path, 3, 2, 24, true, now);
    Image image;
    ASSERT_EQ(ReadPictureFile(path, image, 0), 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(GetImagePixel(image, 2, 1) & 0xFFFFFFu, 0x605040u);
}
#endif

// A picture written over a larger file of the same name (or over the leftover of an
// abandoned write) is the picture alone: nothing of the older file follows its footer.
TEST(TargaWrite, ASmallerPictureOverALargerFileLeavesNothingStale) {
    TempDir dir;
    const std::string path = dir.File("frame.tga"), fresh = dir.File("fresh.tga");
    const std::vector<uint32_t> large(64 * 64, 0xFF336699u), small(4, 0xFF102030u);
    for (const bool rle : {false, true}) {
        SCOPED_TRACE(rle);
        WriteTga(path, 64, 64, 24, rle, large);
        const int left = TgaCreateFile(path, 64, 64, 24, false);  // abandoned half way
        ASSERT_GE(left, 0);
        ASSERT_EQ(TgaWriteRowAt(left, large.data(), 63, 64, 24), 1);
        TgaAbandon(left);
        const std::string over = WriteTga(path, 2, 2, 24, rle, small);
        EXPECT_EQ(over, WriteTga(fresh, 2, 2, 24, rle, small));
        Image image;
        ASSERT_EQ(ReadPictureFile(path, image, 0), 0);
        EXPECT_EQ(image.width, 2);
    }
}

TEST(TargaWrite, DeveloperBlockRoundTrip) {
    TempDir dir;
    std::string path = dir.File("d.tga");
    int f = TgaCreateFile(path, 2, 1, 24, true);
    std::vector<uint32_t> px = {1, 2};
    ASSERT_EQ(TgaWriteRow(f, 2, 24, px.data()), 1);
    std::vector<DeveloperItem> items(2);
    items[0] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    items[1] = {{-1, 0, 0.5f}, {0, 0, 0}, {10, 11, 12}};
    const uint32_t values[3] = {100, 200, 300};
    const float shift[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 20, 30};  // scale 2, then move
    int32_t offset = TgaWriteDeveloperBlock(f, values, items, shift);
    ASSERT_GT(offset, 18);
    ASSERT_EQ(TgaClose(f, nullptr, 1.0f, 24, offset, kTgaStraightAlpha), 1);
    std::string b = ReadFileBytes(path);
    EXPECT_EQ(b.substr(offset, 4), "TLEZ");
    EXPECT_EQ(U32(b, b.size() - 22), static_cast<uint32_t>(offset));
    EXPECT_EQ(U32(b, b.size() - 26), static_cast<uint32_t>(offset) + 24 + 2 * 36);

    Image image;
    ASSERT_EQ(ReadBytes(b, image, 0), 0);
    EXPECT_EQ(image.developerValues[2], 300u);
    ASSERT_EQ(image.developerItems.size(), 2u);
    const DeveloperItem& last = image.developerItems[0];  // reverse file order
    EXPECT_EQ(last.first[0], 8.0f);
    EXPECT_EQ(last.first[2], 31.0f);
    EXPECT_EQ(last.raw[0], 12u);  // raw values reversed
    EXPECT_EQ(image.developerItems[1].second[1], 30.0f);
    // A truncated item is dropped; a foreign magic is ignored while the picture loads.
    std::string cut = b.substr(0, offset + 24 + 72) + b.substr(b.size() - 26);
    cut[offset + 20] = 3;  // a third item the file does not hold
    std::memcpy(&cut[cut.size() - 26], "\0\0\0\0", 4);  // no extension area
    Image one;
    ASSERT_EQ(ReadBytes(cut, one, 0), 0);
    EXPECT_EQ(one.developerItems.size(), 2u);
    std::string foreign = b;
    foreign[offset] = 'X';
    Image none;
    ASSERT_EQ(ReadBytes(foreign, none, 0), 0);
    EXPECT_TRUE(none.developerItems.empty());
    EXPECT_EQ(none.developerValues[0], 0u);
}

// A block of a million items is read whole, last item first, in one pass: putting each at
// the front of the list moved every item before it, so such a block took hours.
TEST(TargaRead, DeveloperBlockOfAMillionItemsReadsWhole) {
    const uint32_t kItems = 1000000;
    const std::string b = DeveloperTga(kItems, kItems, true);
    Image image;
    ASSERT_EQ(ReadBytes(b, image, 0), 0);
    ASSERT_EQ(image.developerItems.size(), kItems);
    EXPECT_EQ(image.developerValues[1], 8u);
    for (uint32_t n : {0u, 1u, 123457u, kItems - 1})
        ExpectDeveloperItem(image.developerItems[kItems - 1 - n], n, "item " + std::to_string(n));
    EXPECT_EQ(GetImagePixel(image, 0, 0), 0xFF102030u);
}

// The count comes from the file: only the items the file holds before its extension area
// and footer are read, the picture loads, and a count that wraps in 32 bits (119304648 x 36
// bytes is 32) is no different.
TEST(TargaRead, DeveloperCountsPastTheFileReadOnlyTheItemsItHolds) {
    struct Case {
        uint32_t count, items;
        bool extension;
        size_t read;
    } cases[] = {
        {3, 2, true, 2},           {3, 2, false, 2}, {0xFFFFFFFFu, 2, true, 2}, {119304648u, 2, true, 2},
        {0x80000000u, 0, true, 0}, {2, 2, true, 2},  {0, 2, true, 0},           {1, 2, true, 1},
    };
    for (const Case& c : cases) {
        const std::string where = "count " + std::to_string(c.count) + ", " + std::to_string(c.items) +
                                  " items" + (c.extension ? ", extension area" : "");
        Image image;
        ASSERT_EQ(ReadBytes(DeveloperTga(c.count, c.items, c.extension), image, kLoadKeyColor), 0) << where;
        EXPECT_EQ(image.developerValues[2], 9u) << where;
        ASSERT_EQ(image.developerItems.size(), c.read) << where;
        // The first item read is the first of the file (the last of the list): nothing the
        // list holds came from past the block.
        for (size_t i = 0; i < c.read; ++i)
            ExpectDeveloperItem(image.developerItems[c.read - 1 - i], static_cast<uint32_t>(i), where);
        if (c.extension) {
            EXPECT_EQ(image.keyColor, 0x5A5A5Au) << where;
        }
    }
}

// Memory refused for the items fails the read whole with 107, as refused memory for the rows
// does, and leaves nothing of the picture; the same file reads once memory is there.
TEST(TargaRead, MemoryRefusedForTheDeveloperBlockFailsTheReadWhole) {
    const std::string b = DeveloperTga(40000, 40000, true);
    for (int flags : {0, int(kLoadHeaderOnly)}) {
        Image image;
        SetLargeBlockFaults(PoolFaultMode::kNth, 1);
        const int code = ReadBytes(b, image, flags);
        const long long refused = LargeBlocksFailedOnPurpose();
        SetLargeBlockFaults(PoolFaultMode::kOff);
        EXPECT_EQ(code, kImageBadData) << flags;
        EXPECT_EQ(refused, 1) << flags;
        EXPECT_TRUE(image.rows.empty()) << flags;
        EXPECT_TRUE(image.developerItems.empty()) << flags;
        EXPECT_EQ(image.developerValues[0], 0u) << flags;
        ASSERT_EQ(ReadBytes(b, image, flags), 0) << flags;
        EXPECT_EQ(image.developerItems.size(), 40000u) << flags;
    }
}

// A developer block that counts more items than one vector of the 32-bit program holds
// (2 GB of 36-byte items, 59,652,323) and at most 4 GB of them, in a file with room for them
// all. The 32-bit program's reserve() threw std::length_error for them, which neither the
// reader nor the picture cache caught, and the program ended. Every build refuses them as
// memory refused (107) before it asks for any memory, and the picture keeps nothing; the most
// items a 32-bit vector holds are asked for (and here refused on purpose). In the 32-bit
// program the bound is that vector's own.
TEST(TargaRead, DeveloperCountsPastWhatA32BitVectorHoldsAreMemoryRefused) {
    const uint64_t kMostItems = kMaxContainerBytes / sizeof(DeveloperItem);
    ASSERT_EQ(kMostItems, 59652323u);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(DeveloperItems().max_size(), kMostItems) << "the 32-bit program's vector";
        std::printf("32-bit program: a vector of developer items holds %zu\n", DeveloperItems().max_size());
    }
    struct Case {
        uint64_t count;
        bool asked;
    } cases[] = {{kMostItems + 1, false}, {100000000, false}, {0xFFFFFFFFu / 36, false}, {kMostItems, true}};
    for (const Case& c : cases) {
        const std::string where = "count " + std::to_string(c.count);
        SparseSource source = DeveloperTgaOfRoom(c.count);
        Image image;
        SetLargeBlockFaults(PoolFaultMode::kNth, 1);  // the items, if asked for
        const int code = TgaRead(source, image, kLoadKeyColor);
        const long long asked = LargeBlocksFailedOnPurpose();
        SetLargeBlockFaults(PoolFaultMode::kOff);
        EXPECT_EQ(code, kImageBadData) << where;
        EXPECT_EQ(asked, c.asked ? 1 : 0) << where;
        EXPECT_TRUE(image.rows.empty()) << where;
        EXPECT_TRUE(image.developerItems.empty()) << where;
        EXPECT_EQ(image.developerValues[0], 0u) << where;
    }
}

TEST(TargaWrite, SavedImagesReadBackAndRewriteIdentically) {
    RecordingSeam seam;
    TempDir dir;
    struct Case {
        const char* fixture;
        int depth;
    } cases[] = {{"tga_type2.tga", 24}, {"tga_32_bottomup.tga", 32}, {"tga_type3.tga", 8},
                 {"tga_type1.tga", 24}, {"tga_16.tga", 24}};
    for (const Case& c : cases) {
        Image image;
        ASSERT_EQ(ReadPictureFile(Fixture(c.fixture), image, 0), 0);
        std::string first = dir.File("first.tga"), second = dir.File("second.tga");
        ASSERT_EQ(SaveImageAsTga(image, first, true), 1);
        std::string bytes = ReadFileBytes(first);
        EXPECT_EQ(static_cast<uint8_t>(bytes[16]), c.depth) << c.fixture;
        Image back;
        ASSERT_EQ(ReadPictureFile(first, back, 0), 0);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                ASSERT_EQ(GetImagePixel(back, x, y), GetImagePixel(image, x, y)) << c.fixture << " " << x << "," << y;
        ASSERT_EQ(SaveImageAsTga(back, second, true), 1);
        EXPECT_EQ(ReadFileBytes(second), bytes) << c.fixture;
    }
}

#ifndef _WIN32
namespace {

bool HaveTool(const char* tool) {
    std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// The host path of a test file (Wine maps Z: to the root).
std::string HostPath(const std::string& path) { return path.rfind("Z:", 0) == 0 ? path.substr(2) : path; }

}  // namespace
#endif

TEST(TargaWrite, OtherToolsReadWhatIsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "the tools run in the native test";
#else
    if (!HaveTool("convert") || !HaveTool("tgatoppm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
    TempDir dir;
    Pnm rgb = ReadPnm(Fixture("rgb.ppm"));
    std::vector<uint32_t> bgra(rgb.rgba.size());
    for (size_t i = 0; i < bgra.size(); ++i) {
        uint32_t p = rgb.rgba[i];
        bgra[i] = (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16 | 0xFF000000u;
    }
    struct Case {
        int depth;
        bool rle;
        const char* id;  // an image ID the tools skip
    } cases[] = {
        {24, true, ""}, {24, false, ""}, {32, true, ""}, {32, true, "a mark"}, {24, false, "a mark"}};
    for (const Case& c : cases) {
        std::string tga = dir.File("w.tga");
        WriteTga(tga, rgb.width, rgb.height, c.depth, c.rle, bgra, nullptr, 1.0f, kTgaStraightAlpha, c.id);
        // ImageMagick takes an image ID for the picture's comment, which a PPM would carry.
        for (const char* tool : {"convert %s +set comment -depth 8 ppm:%s", "tgatoppm %s > %s 2>/dev/null"}) {
            std::string out = dir.File("back.ppm");
            char command[1024];
            std::snprintf(command, sizeof command, tool, HostPath(tga).c_str(), HostPath(out).c_str());
            ASSERT_EQ(std::system(command), 0) << command;
            Pnm back = ReadPnm(out);
            ASSERT_EQ(back.width, rgb.width) << command;
            EXPECT_EQ(back.rgba, rgb.rgba) << command << " depth " << c.depth;
        }
    }
#endif
}

TEST(TargaRead, DamagedFilesGiveTheirCodesAndNoRows) {
    RecordingSeam seam;
    std::string good = ReadFileBytes(Fixture("tga_type10.tga"));
    auto with = [&](size_t at, uint8_t v) {
        std::string s = good;
        s[at] = static_cast<char>(v);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"shorter than a footer", good.substr(0, 20), kImageNoFile},
        {"truncated run-length data", good.substr(0, good.size() - 20), kImageBadData},
        {"unknown image type", with(2, 5), kImageBadData},
        {"depth 20", with(16, 20), kImageBadData},
        {"depth 64", with(16, 64), kImageBadData},
        {"zero width", with(12, 0), kImageBadData},
        {"height past 32767", with(15, 0x80), kImageBadData},
    };
    for (const Case& c : cases) {
        Image image;
        EXPECT_EQ(ReadBytes(c.bytes, image, 0), c.code) << c.what;
        EXPECT_TRUE(image.rows.empty()) << c.what;
    }
    seam.abort = true;
    Image image;
    EXPECT_EQ(ReadBytes(good, image, 0), kImageAborted);
    EXPECT_TRUE(image.rows.empty());
}

// What the disk holds of a file written only at its two ends, `size` bytes apart: a few
// kilobytes on a file system that leaves holes where nothing was written, the whole size
// on one that fills them; -1 when it cannot be told.
std::int64_t BytesHeldOfAFileWithAHole(const std::string& path, std::int64_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    bool ok = std::fputc('a', f) != EOF && FileStreamSeek(f, size - 1, SEEK_SET) == 0 && std::fputc('z', f) != EOF;
    ok = std::fclose(f) == 0 && ok;
    std::int64_t held = -1;
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILE_STANDARD_INFO info = {};
    if (ok && h != INVALID_HANDLE_VALUE && GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info))
        held = info.AllocationSize.QuadPart;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
#else
    struct stat st = {};
    if (ok && stat(path.c_str(), &st) == 0) held = static_cast<std::int64_t>(st.st_blocks) * 512;
#endif
    std::remove(path.c_str());
    return held;
}

// Uncompressed pictures past 2 GB (the ray tracer's temporary colour, shadow and depth
// pictures of a frame above about 23,000 pixels square) are written and read at their true
// offsets; past 4 GB, where the footer's 32-bit offsets end, the extension area is left
// unnamed and the pixels still read whole. Only a few rows are written, so where the file
// system leaves holes the file holds a few megabytes of the disk rather than gigabytes; on
// one that fills them the test runs only when the disk has the whole size and a gigabyte
// to spare, and is skipped otherwise. The file goes as soon as it was read.
TEST(TargaWrite, PicturesLargerThan2GBKeepEveryRowInItsPlace) {
    namespace fs = std::filesystem;
    TempDir dir;
    const struct {
        int width, height;
        bool extensionNamed;
    } cases[] = {{24000, 24000, true}, {40000, 30000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::int64_t pixels = std::int64_t(c.width) * c.height * 4, size = 18 + pixels + 495 + 26;
        std::error_code ec;
        const std::int64_t held = BytesHeldOfAFileWithAHole(dir.File("probe"), size);
        const bool holes = held >= 0 && held < (std::int64_t(64) << 20);
        const fs::space_info space = fs::space(dir.Path(), ec);
        const std::uintmax_t needed = std::uintmax_t(holes ? 0 : size) + (std::uintmax_t(1) << 30);
        if (ec || space.available < needed) {
            GTEST_SKIP() << "the disk holds " << space.available / (1 << 20) << " MB free: too little for a picture of "
                         << size / (1 << 20) << " MB" << (holes ? "" : " on a file system that fills holes");
        }
        const std::string path = dir.File("large.tga");
        // Rows at the start, on both sides of 2 GB and of 4 GB, and the last.
        std::vector<int> rows = {0, 1, c.height / 2, int((std::int64_t(1) << 31) / (std::int64_t(c.width) * 4)),
                                 int((std::int64_t(1) << 31) / (std::int64_t(c.width) * 4)) + 1, c.height - 1};
        if (pixels > (std::int64_t(1) << 32)) rows.push_back(int((std::int64_t(1) << 32) / (std::int64_t(c.width) * 4)));
        auto pattern = [&](int row) {
            std::vector<uint32_t> px(static_cast<size_t>(c.width));
            for (int x = 0; x < c.width; ++x) px[x] = uint32_t(row) * 2654435761u ^ uint32_t(x) * 40503u;
            return px;
        };
        int f = TgaCreateFile(path, c.width, c.height, 32, false);
        ASSERT_GE(f, 0);
        for (int row : rows) ASSERT_EQ(TgaWriteRowAt(f, pattern(row).data(), row, c.width, 32), 1) << row;
        // Read back through the writer's own handle, as the ray tracer reads its pictures.
        std::vector<uint32_t> back(static_cast<size_t>(c.width));
        for (int row : rows) {
            ASSERT_EQ(TgaReadRowAt(f, back.data(), row, c.width, 32), 1) << row;
            EXPECT_TRUE(back == pattern(row)) << row;
        }
        const float key[3] = {10, 20, 30};
        ASSERT_EQ(TgaClose(f, key, 1.0f, 32, 0, kTgaStraightAlpha), 1);
        EXPECT_EQ(std::int64_t(fs::file_size(path, ec)), size);
        {
            FileSource source;
            ASSERT_TRUE(source.Open(path));
            EXPECT_EQ(source.Size(), size);
            EXPECT_TRUE(IsTgaWithFooter(source));
            uint8_t footer[8];
            ASSERT_TRUE(source.ReadAt(size - 26, footer, 8));
            EXPECT_EQ(Le32(footer), c.extensionNamed ? uint32_t(18 + pixels) : 0u);
            Image image;
            ASSERT_EQ(TgaRead(source, image, kLoadHeaderOnly | kLoadKeyColor), kImageOk);
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.keyColor, c.extensionNamed ? 0x1E140Au : 0xFFFFFFu);
        }
        // Opened again, as a later pass of the frame opens its picture.
        f = TgaOpenFile(path);
        ASSERT_GE(f, 0);
        for (int row : rows) {
            ASSERT_EQ(TgaReadRowAt(f, back.data(), row, c.width, 32), 1) << row;
            EXPECT_TRUE(back == pattern(row)) << row;
        }
        ASSERT_EQ(TgaReadRowAt(f, back.data(), c.height - 2, c.width, 32), 1);
        EXPECT_TRUE(back == std::vector<uint32_t>(static_cast<size_t>(c.width), 0u)) << "a row never written";
        TgaAbandon(f);
        fs::remove(path, ec);
    }
}
