#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/numbered_name.h"
#include "imaging/targa.h"
#include "imaging/tests/picture_test_util.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out(PackedRowBound(row.size()));
    out.resize(PackRow(row.data(), out.data(), row.size()));
    return out;
}

std::vector<uint8_t> Repeat(size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); }

std::vector<uint8_t> Distinct(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(PackRow, PacksRunsAndLiteralsAndEveryByteReadsBack) {
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        std::vector<uint8_t> packed;  // empty: only the read-back is checked
    } cases[] = {
        {"two equal bytes at the start run", {5, 5, 1}, {0xFF, 5, 0, 1}},
        {"two equal bytes inside stay literal", {1, 5, 5, 2}, {3, 1, 5, 5, 2}},
        {"three equal bytes end a literal", {1, 2, 7, 7, 7}, {1, 1, 2, 0xFE, 7}},
        {"run of 128", Repeat(128, 9), {0x81, 9}},
        {"run of 129", Repeat(129, 9), {0x81, 9, 0, 9}},
        {"300 distinct bytes cut at 128", Distinct(300), {}},
        {"single byte", {42}, {0, 42}},
        {"mixed", Concat(Concat(Distinct(5), Repeat(200, 3)), Distinct(130)), {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packed = Pack(c.row);
        if (!c.packed.empty()) {
            EXPECT_EQ(packed, c.packed) << c.what;
        }
        EXPECT_LE(packed.size(), PackedRowBound(c.row.size())) << c.what;
        for (size_t n = 1; n <= c.row.size(); ++n)
            ASSERT_EQ(GetPackedRowByte(packed.data(), packed.size(), n), c.row[n - 1]) << c.what << " byte " << n;
        // Past the row (and for n = 0) nothing is read beyond the packed bytes.
        EXPECT_EQ(GetPackedRowByte(packed.data(), packed.size(), c.row.size() + 1), 0) << c.what;
        EXPECT_EQ(GetPackedRowByte(packed.data(), packed.size(), 0), 0) << c.what;
    }
    std::vector<uint8_t> p = Pack(Distinct(300));
    EXPECT_EQ(p[0], 127);
    EXPECT_EQ(p[129], 127);
    EXPECT_EQ(p[258], 43);
}

namespace {

Image MakeImage(int w, int h, int channels, bool plain, const std::vector<std::vector<uint8_t>>& channelRows) {
    Image image;
    image.width = static_cast<uint16_t>(w);
    image.height = static_cast<int16_t>(h);
    image.channels = static_cast<uint8_t>(channels);
    if (plain) image.flags |= kImagePlainRows;
    MakeRowTable(image);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < channels; ++c) StoreImageRow(image, y, c, channelRows[static_cast<size_t>(y) * channels + c].data());
    return image;
}

}  // namespace

TEST(ImagePixel, EveryLayoutGivesRgbaAlikeForPlainAndPackedRows) {
    struct Case {
        const char* what;
        int channels;
        std::vector<uint8_t> bytes;  // one pixel's channel bytes
        uint32_t rgba;
    } cases[] = {
        {"grey", 1, {77}, 0xFF4D4D4D},
        {"16-bit white", 2, {0xFF, 0x7F}, 0xFFFFFFFF},
        {"16-bit black", 2, {0x00, 0x00}, 0xFF000000},
        {"16-bit fields", 2, {0x22, 0x48}, 0xFF100F90},  // red 18, green 1, blue 2
        {"rgb", 3, {1, 2, 3}, 0xFF030201},
        {"rgba", 4, {1, 2, 3, 4}, 0x04030201},
    };
    for (const Case& c : cases)
        for (bool plain : {true, false}) {
            std::vector<std::vector<uint8_t>> rows;
            for (int ch = 0; ch < c.channels; ++ch) rows.push_back({9, c.bytes[ch], c.bytes[ch], 9});
            Image image = MakeImage(4, 1, c.channels, plain, rows);
            EXPECT_EQ(GetImagePixel(image, 1, 0), c.rgba) << c.what << (plain ? " plain" : " packed");
            std::vector<uint32_t> row(4);
            EXPECT_TRUE(GetImageRowPixels(image, 0, row.data()));
            EXPECT_EQ(row[2], c.rgba) << c.what;
        }
}

TEST(ImagePixel, SmallColourMapsRowlessRecordsAndOutsidePointsAreSafe) {
    // A colour map is always 256 entries: an index past the file's entries reads black.
    Image image = MakeImage(2, 1, 1, false, {{1, 200}});
    image.colorMap.assign(768, 0);
    image.colorMap[3] = 10;
    image.colorMap[4] = 20;
    image.colorMap[5] = 30;
    EXPECT_EQ(GetImagePixel(image, 0, 0), 0xFF1E140Au);
    EXPECT_EQ(GetImagePixel(image, 1, 0), 0xFF000000u);
    for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, 1}, {0, -1}}) EXPECT_EQ(GetImagePixel(image, x, y), 0u);

    Image rowless;
    rowless.width = 100;
    rowless.height = 100;
    rowless.channels = 3;
    rowless.flags = kImageMissing;
    EXPECT_EQ(GetImagePixel(rowless, 5, 5), 0u);
    std::vector<uint32_t> row(100, 7);
    EXPECT_FALSE(GetImageRowPixels(rowless, 5, row.data()));
    EXPECT_EQ(row[0], 0u);
}

TEST(CreateImage, CopiesTemplateAndExpandsToRgba) {
    RecordingSeam seam;
    Image source = MakeImage(3, 2, 2, false, {{0xFF, 0, 0x1F}, {0x7F, 0, 0}, {0, 0, 0}, {0, 0x7C, 0}});
    source.keyColor = 0x123456;
    source.flags |= kImagePremultiplied;
    source.developerValues[1] = 9;
    source.developerItems.resize(2);
    Image* rgba = ExpandImageToRgba(source);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->channels, 4);
    EXPECT_TRUE(rgba->flags & kImagePlainRows);
    EXPECT_TRUE(rgba->flags & kImagePremultiplied);
    EXPECT_EQ(rgba->keyColor, 0x123456u);
    EXPECT_EQ(rgba->developerValues[1], 9u);
    EXPECT_EQ(rgba->developerItems.size(), 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(GetImagePixel(*rgba, x, y), GetImagePixel(source, x, y)) << x << "," << y;
    delete rgba;

    seam.abort = true;  // Escape: nothing made, no message
    EXPECT_EQ(CreateImage(4, 4, 3, nullptr), nullptr);
    EXPECT_TRUE(seam.boxes.empty());
    seam.abort = false;
    uint64_t limit = ImageByteLimit();
    SetImageByteLimit(10);  // past the memory limit: string 597
    EXPECT_EQ(CreateImage(4, 4, 3, nullptr), nullptr);
    SetImageByteLimit(limit);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{597});
}

// The pixel-size check every reader makes before it allocates is taken in 64 bits and never
// passes what a 32-bit size_t holds, whatever limit is set, so the 32-bit program refuses
// exactly what the native tests see refused.
TEST(ImageLimit, SizesThatWrapAreRefusedOnEveryBuild) {
    const uint64_t kAll = ~uint64_t(0), kGigabyte = uint64_t(1) << 30;
    struct Case {
        const char* what;
        uint64_t limit, width, height, channels;
        bool fits;
    } cases[] = {
        {"a movie frame that is 50 bytes in 32 bits", kGigabyte, 46614, 30713, 3, false},
        {"the same with no limit set", kAll, 46614, 30713, 3, false},
        {"a product that wraps to 0 in 64 bits", kAll, uint64_t(1) << 32, uint64_t(1) << 32, 1, false},
        {"one that wraps to 1 in 64 bits", kAll, 0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 1, false},
        {"a gigabyte exactly", kGigabyte, 16384, 16384, 4, true},
        {"a row past it", kGigabyte, 16384, 16385, 4, false},
        {"the largest 32-bit size with no limit", kAll, 65535, 65537, 1, true},
        {"a small frame past a small limit", 215, 12, 6, 3, false},
        {"the same frame within it", 216, 12, 6, 3, true},
    };
    const uint64_t limit = ImageByteLimit();
    for (const Case& c : cases) {
        SetImageByteLimit(c.limit);
        EXPECT_EQ(ImageFitsLimit(c.width, c.height, c.channels), c.fits) << c.what;
    }
    SetImageByteLimit(limit);
}

TEST(NumberedName, FrameNumbersReplaceTrailingDigits) {
    struct Case {
        const char* name;
        int frame;
        const char* result;
    } cases[] = {
        {"C:\\anim\\walk0001.tga", 12, "C:\\anim\\walk0012.tga"},
        {"shot.tga", 7, "shot7.tga"},
        {"walk1.tga", 123, "walk123.tga"},
        {"walk0001.tga", 0, "walk0001.tga"},
        {"render", 3, "render3."},
        {"C:\\a.b\\take07.tga", 123, "C:\\a.b\\take123.tga"},
        {"/tmp/dir/f99.pcx", 5, "/tmp/dir/f05.pcx"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeNumberedFileName(c.name, c.frame), c.result) << c.name;
    std::string longName(300, 'a');
    std::string cut = MakeNumberedFileName(longName + ".tga", 12);
    EXPECT_EQ(cut, std::string(253, 'a') + "12.tga");
    EXPECT_EQ(MakeShortNumberedFileName("C:\\x\\longwalk0001.tga", 12), "C:\\x\\longwa12.tga");
    EXPECT_EQ(MakeShortNumberedFileName("ab3cdefgh0001.tga", 1234), "ab3c1234.tga");
}

// In code page 932 a name is split at its last real separator (the second byte of ソ is
// "\") and cut between characters (腕 takes two bytes).
TEST(NumberedName, JapaneseNamesAreSplitAndCutOnWholeCharacters) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    struct Case {
        const char* name;
        int frame;
        const char* numbered;
        const char* shortNumbered;
    } const cases[] = {
        {"C:\\x\\" KX_SOFA KX_SOFA "0001.tga", 12, "C:\\x\\" KX_SOFA KX_SOFA "0012.tga",
         "C:\\x\\" KX_SOFA "12.tga"},
        {"C:\\x\\a" KX_UDE KX_UDE KX_UDE KX_UDE "0001.tga", 12,
         "C:\\x\\a" KX_UDE KX_UDE KX_UDE KX_UDE "0012.tga", "C:\\x\\a" KX_UDE KX_UDE "12.tga"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeNumberedFileName(c.name, c.frame), c.numbered) << c.name;
        EXPECT_EQ(MakeShortNumberedFileName(c.name, c.frame), c.shortNumbered) << c.name;
    }
}

namespace {

// Writes a small Targa of one colour; returns its path.
std::string WriteSolidTga(const TempDir& dir, const std::string& name, int w, int h, uint8_t red) {
    std::string path = dir.File(name);
    int f = TgaCreateFile(path, w, h, 24, true);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int x = 0; x < w; ++x) {
        row[4 * x + 2] = red;
        row[4 * x + 3] = 255;
    }
    for (int y = 0; y < h; ++y) TgaWriteRow(f, w, 24, row.data());
    TgaClose(f, nullptr, 1.0f, 24, 0, kTgaStraightAlpha);
    return path;
}

std::vector<std::string> logLines;
void RecordLog(const std::string& line) { logLines.push_back(line); }

struct CacheTest : ::testing::Test {
    RecordingSeam seam;
    TempDir dir;
    void SetUp() override {
        logLines.clear();
        SetImageLogSink(RecordLog);
    }
    void TearDown() override {
        FreeAllImages();
        SetImageLogSink(nullptr);
    }
};

}  // namespace

TEST_F(CacheTest, SequencesOpenTheNumberedFile) {
    WriteSolidTga(dir, "walk0001.tga", 2, 2, 1);
    WriteSolidTga(dir, "walk0012.tga", 3, 2, 12);
    WriteSolidTga(dir, "walk123.tga", 4, 2, 123);
    WriteSolidTga(dir, "logo.tga", 5, 2, 5);
    struct Case {
        std::string name;
        int frame;
        int width;
        uint16_t storedFrame;
    } cases[] = {
        {"walk0001.tga", 12, 3, 12},
        {"walk1.tga", 123, 4, 123},
        {"logo.tga", 5, 5, 65535},
        {"walk0001.tga", 0, 2, 0},
    };
    for (const Case& c : cases) {
        FreeAllImages();
        Image* image = GetImage(dir.File(c.name), c.frame, 0);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->width, c.width) << c.name;
        EXPECT_EQ(image->frame, c.storedFrame) << c.name;
        EXPECT_EQ(GetImageLoadStatus(), 0);
    }
    // The numbered file is absent: the frame on show stays, and is not taken for frame 40.
    FreeAllImages();
    Image* image = GetImage(dir.File("walk0001.tga"), 12, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetImage(dir.File("walk0001.tga"), 40, 0), image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->frame, 12);
    // ... and with no rows at all, the name as given is read, recorded as frame 0.
    FreeAllImages();
    image = GetImage(dir.File("walk0001.tga"), 40, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->frame, 0);
}

TEST_F(CacheTest, OneEntryPerNameHeaderOnlyAndMissingFiles) {
    std::string path = WriteSolidTga(dir, "pic.tga", 3, 2, 9);
    Image* header = GetImage(path, 0, kLoadHeaderOnly | kLoadKeyColor);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->rows.empty());
    EXPECT_EQ(header->width, 3);
    EXPECT_TRUE(seam.progress.empty());  // header-only loads show no status text
    Image* full = GetImage(path, 0, 0);
    EXPECT_EQ(full, header);
    EXPECT_TRUE(HasAllRows(*full));
    EXPECT_EQ(GetImagePixel(*full, 2, 1), 0xFF000009u);
    EXPECT_EQ(seam.progress, (std::vector<std::string>{"Loading [pic.tga]", ""}));
    // The same name in another case is the same entry, answered without the disk.
    std::remove(path.c_str());
    std::string upper = path.substr(0, path.size() - 7) + "PIC.TGA";
    EXPECT_EQ(GetImage(upper, 0, 0), full);
    EXPECT_EQ(FirstCachedImage(), full);
    EXPECT_EQ(full->next, nullptr);

    // An absent file: none, 109, one log line per attempt, nothing cached.
    EXPECT_EQ(GetImage(dir.File("none.tga"), 0, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
    EXPECT_EQ(logLines, std::vector<std::string>{"Can't find image file: [" + dir.File("none.tga") + "]\n"});
    EXPECT_EQ(full->next, nullptr);
    // A cached picture whose file went: flagged missing, 100 x 100, then from the cache.
    PurgeImageCache();
    EXPECT_EQ(GetImage(path, 0, 0), nullptr);
    EXPECT_TRUE(full->flags & kImageMissing);
    EXPECT_EQ(full->width, 100);
    EXPECT_EQ(GetImage(path, 0, 0), full);
    EXPECT_EQ(GetImagePixel(*full, 1, 1), 0u);
    EXPECT_EQ(logLines.size(), 2u);

    EXPECT_EQ(GetImage("", 0, 0), nullptr);
    EXPECT_EQ(GetImage(path, 65535, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
}

// Pictures whose names differ only in a character's second byte (山 and 屍 are 8E 52 and
// 8E 72: "R" and "r" to a fold by bytes) are two entries, and the status line names each
// picture whole (表 ends in the byte of "\").
TEST_F(CacheTest, JapaneseNamesAreAnEntryEachAndShownWhole) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    struct Case {
        const char* name;
        uint8_t red;
    } const cases[] = {
        {KX_YAMA ".tga", 1},
        {KX_SHIKABANE ".tga", 2},
        {KX_HYO ".tga", 3},
        {KX_SOFA KX_UDE ".tga", 4},
    };
    std::vector<Image*> entries;
    for (const Case& c : cases) {
        seam.progress.clear();
        Image* image = GetImage(WriteSolidTga(dir, c.name, 2, 2, c.red), 0, 0);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(GetImagePixel(*image, 0, 0), 0xFF000000u | c.red) << c.name;
        EXPECT_EQ(seam.progress, (std::vector<std::string>{std::string("Loading [") + c.name + "]", ""}));
        for (const Image* other : entries) EXPECT_NE(image, other) << c.name;
        entries.push_back(image);
    }
}

TEST_F(CacheTest, PurgeKeepsKeptAndCompleteCurrentImages) {
    Image* a = GetImage(WriteSolidTga(dir, "a.tga", 2, 2, 1), 0, 0);
    Image* b = GetImage(WriteSolidTga(dir, "b.tga", 2, 2, 2), 0, 0);
    Image* c = GetImage(WriteSolidTga(dir, "c.tga", 2, 2, 3), 0, 0);
    ASSERT_TRUE(a && b && c);
    a->flags |= kImageKept;
    SetCurrentImage(b);
    c->flags |= kImageTemporary;
    PurgeImageCache();
    EXPECT_TRUE(HasAllRows(*a));
    EXPECT_TRUE(HasAllRows(*b));
    EXPECT_FALSE(HasAllRows(*c));
    b->rows[1].clear();  // a current image with a row missing goes too
    PurgeImageCache();
    EXPECT_TRUE(b->rows.empty());
    // The next request loads the rows again.
    EXPECT_EQ(GetImage(dir.File("c.tga"), 0, 0), c);
    EXPECT_TRUE(HasAllRows(*c));
    a->flags |= kImageTemporary;
    DropTemporaryImages();
    EXPECT_FALSE(HasAllRows(*a));
    EXPECT_FALSE(HasAllRows(*c));
    EXPECT_EQ(FirstCachedImage(), a);
}

// When the scene is discarded the cache lets go of its pictures: every record stays where it
// is (decals, maps and the clipboard point at it), its rows go, and its next request reads
// the file as it is on disk then: changed, put in place or removed since, for full and
// header-only requests alike; kept and current pictures too. Until then the cache answers
// as it read them.
TEST_F(CacheTest, ForgottenFilesAreReadAgainIntoTheirOwnRecords) {
    const std::string changed = WriteSolidTga(dir, "changed.tga", 2, 2, 1);
    const std::string header = WriteSolidTga(dir, "header.tga", 2, 2, 2);
    const std::string kept = WriteSolidTga(dir, "kept.tga", 2, 2, 3);
    const std::string appears = WriteSolidTga(dir, "appears.tga", 2, 2, 4);
    const std::string goes = WriteSolidTga(dir, "goes.tga", 2, 2, 5);
    Image* const c = GetImage(changed, 0, 0);
    Image* const h = GetImage(header, 0, kLoadHeaderOnly | kLoadKeyColor);
    Image* const k = GetImage(kept, 0, 0);
    Image* const a = GetImage(appears, 0, 0);
    Image* const g = GetImage(goes, 0, 0);
    ASSERT_TRUE(c && h && k && a && g);
    k->flags |= kImageKept;
    SetCurrentImage(k);
    // A picture whose file went while its rows were purged is answered missing from then on.
    std::remove(appears.c_str());
    PurgeImageCache();
    EXPECT_EQ(GetImage(appears, 0, 0), nullptr);
    ASSERT_TRUE(a->flags & kImageMissing);
    ASSERT_EQ(GetImage(changed, 0, 0), c);

    WriteSolidTga(dir, "changed.tga", 3, 2, 11);
    WriteSolidTga(dir, "header.tga", 4, 2, 12);
    WriteSolidTga(dir, "kept.tga", 2, 3, 13);
    WriteSolidTga(dir, "appears.tga", 2, 2, 14);
    std::remove(goes.c_str());
    EXPECT_EQ(GetImage(changed, 0, 0), c);
    EXPECT_EQ(GetImagePixel(*c, 0, 0), 0xFF000001u);
    EXPECT_EQ(GetImage(header, 0, kLoadHeaderOnly), h);
    EXPECT_EQ(h->width, 2);
    EXPECT_EQ(GetImage(appears, 0, 0), a);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
    EXPECT_TRUE(a->rows.empty());

    ForgetImageFiles();
    const std::vector<Image*> listed = {c, h, k, a, g};
    std::vector<Image*> walked;
    for (Image* i = FirstCachedImage(); i; i = i->next) {
        walked.push_back(i);
        EXPECT_TRUE(i->rows.empty()) << i->fileName;
    }
    EXPECT_EQ(walked, listed);

    struct Case {
        const std::string& path;
        Image* record;
        int flags;
        int width, height;
        std::uint32_t pixel;  // 0: no rows expected
    } cases[] = {
        {changed, c, 0, 3, 2, 0xFF00000Bu},
        {header, h, kLoadHeaderOnly | kLoadKeyColor, 4, 2, 0},
        {kept, k, 0, 2, 3, 0xFF00000Du},
        {appears, a, 0, 2, 2, 0xFF00000Eu},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.path);
        EXPECT_EQ(GetImage(t.path, 0, t.flags), t.record);
        EXPECT_EQ(GetImageLoadStatus(), 0);
        EXPECT_EQ(t.record->width, t.width);
        EXPECT_EQ(t.record->height, t.height);
        EXPECT_FALSE(t.record->flags & kImageMissing);
        if (t.pixel)
            EXPECT_EQ(GetImagePixel(*t.record, 1, 1), t.pixel);
        else
            EXPECT_TRUE(t.record->rows.empty());
    }
    EXPECT_EQ(GetImage(header, 0, 0), h);
    EXPECT_EQ(GetImagePixel(*h, 3, 1), 0xFF00000Cu);
    // Gone from the disk: none, and the record, still listed, is flagged missing.
    EXPECT_EQ(GetImage(goes, 0, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
    EXPECT_TRUE(g->flags & kImageMissing);
    // Read once: the next request is answered from the cache again.
    std::remove(changed.c_str());
    EXPECT_EQ(GetImage(changed, 0, 0), c);
    EXPECT_EQ(GetImagePixel(*c, 2, 1), 0xFF00000Bu);
}

TEST_F(CacheTest, DamagedAndUnknownFilesFailWithTheirCodes) {
    WriteFileBytes(dir.File("text.tga"), "just some text, not a picture at all");
    EXPECT_EQ(GetImage(dir.File("text.tga"), 0, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
    std::string good = ReadFileBytes(Fixture("tga_type2.tga"));
    WriteFileBytes(dir.File("cut.tga"), good.substr(0, good.size() - 30));
    EXPECT_EQ(GetImage(dir.File("cut.tga"), 0, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageBadData);
    EXPECT_EQ(logLines.back(), "Can't Allocate Image: [" + dir.File("cut.tga") + "]\n");
    EXPECT_EQ(FirstCachedImage(), nullptr);
    // Escape during decoding: 110 and no log line.
    seam.abort = true;
    size_t lines = logLines.size();
    EXPECT_EQ(GetImage(Fixture("tga_type2.tga"), 0, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageAborted);
    EXPECT_EQ(logLines.size(), lines);
    // Movies without a platform reader, and QuickTime files, are not pictures.
    WriteFileBytes(dir.File("m.avi"), std::string("RIFF\0\0\0\0AVI LIST", 16));
    WriteFileBytes(dir.File("m.mov"), std::string("\0\0\0\x10mdat", 8));
    seam.abort = false;
    EXPECT_TRUE(IsAviFile(dir.File("m.avi")));
    EXPECT_TRUE(IsQuickTimeFile(dir.File("m.mov")));
    EXPECT_EQ(GetImage(dir.File("m.avi"), 1, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
    EXPECT_EQ(GetImage(dir.File("m.mov"), 0, 0), nullptr);
    EXPECT_EQ(GetImageLoadStatus(), kImageNoFile);
}

namespace {

int RefusingMovieReader(Image&, int, int) {
    throw std::bad_alloc();
}
int TooLargeMovieReader(Image&, int, int) {
    return kImageBadData;
}

}  // namespace

// The movie reader answers with the picture readers' codes, and memory the system refuses on
// the way through the cache (a reader's buffers, a frame) fails the load with 107 as the
// readers' own refused memory does: nothing leaves the cache as an exception, and no record
// stays behind.
TEST_F(CacheTest, MemoryRefusedOnTheWayFailsTheLoadWith107) {
    WriteFileBytes(dir.File("m.avi"), std::string("RIFF\0\0\0\0AVI LIST", 16));
    for (MovieFrameLoader reader : {RefusingMovieReader, TooLargeMovieReader}) {
        SetMovieFrameLoader(reader);
        EXPECT_EQ(GetImage(dir.File("m.avi"), 1, 0), nullptr);
        EXPECT_EQ(GetImageLoadStatus(), kImageBadData);
        EXPECT_EQ(FirstCachedImage(), nullptr);
    }
    SetMovieFrameLoader(nullptr);
    EXPECT_TRUE(seam.boxes.empty());
}
