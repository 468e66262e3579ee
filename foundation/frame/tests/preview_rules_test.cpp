#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/frame/preview_rules.h"
#include "imaging/image.h"
#include "testing/japanese_names.h"

TEST(PreviewName, ExtensionReplacedOrAppended) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\figs\\hero.fig", "C:\\figs\\hero.pre"},
        {"C:\\figs\\hero", "C:\\figs\\hero.pre"},
        {"C:\\my.dir\\file", "C:\\my.dir\\file.pre"},  // a dot in a folder name is not an extension
        {"robot\\robot", "robot\\robot.pre"},
        {"a.b.tga", "a.b.pre"},
    };
    for (const auto& [document, preview] : cases) EXPECT_EQ(PreviewFileName(document), preview) << document;
}

TEST(PreviewFit, StretchOrFitByWidthOrHeight) {
    struct Case {
        int w, h, right, bottom;
        PreviewPlacement placed;
    };
    const Case cases[] = {
        {200, 100, 101, 101, {1, 25, 99, 50, true}},   // wider picture: fitted by width, centred vertically
        {100, 200, 101, 101, {25, 1, 50, 99, true}},   // taller picture: fitted by height
        {105, 100, 101, 101, {1, 1, 99, 99, false}},   // within 0.1: stretched over the inside
        {100, 100, 201, 101, {50, 1, 100, 99, true}},
        // A picture without rows or columns (a damaged file) and a square with no inside:
        // no division by 0 and no size below nothing.
        {200, 0, 101, 101, {1, 1, 99, 99, false}},
        {0, 100, 101, 101, {1, 1, 99, 99, false}},
        {200, 100, 101, 1, {1, 1, 99, 0, false}},
        {200, 100, 1, 1, {1, 1, 0, 0, false}},
    };
    for (const Case& c : cases) {
        const PreviewPlacement p = FitPreview(c.w, c.h, 0, 0, c.right, c.bottom);
        EXPECT_EQ(p.x, c.placed.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.placed.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.placed.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.placed.height) << c.w << "x" << c.h;
        EXPECT_EQ(p.clear, c.placed.clear) << c.w << "x" << c.h;
    }
}

namespace {
// A plain picture whose pixel (x, y) has red x + 1, green y + 1, blue 9 and alpha a.
std::unique_ptr<Image> Picture(int w, int h, int channels, std::uint8_t alpha = 255) {
    std::unique_ptr<Image> image(CreateImage(w, h, channels, nullptr));
    for (int y = 0; y < h; ++y) {
        std::vector<std::uint8_t> r(w), g(w, static_cast<std::uint8_t>(y + 1)), b(w, 9), a(w, alpha);
        for (int x = 0; x < w; ++x) r[x] = static_cast<std::uint8_t>(x + 1);
        StoreImageRow(*image, y, 0, r.data());
        StoreImageRow(*image, y, 1, g.data());
        StoreImageRow(*image, y, 2, b.data());
        if (channels == 4) StoreImageRow(*image, y, 3, a.data());
    }
    image->keyColor = 0x00CCBBAA;  // red AA, green BB, blue CC
    return image;
}
std::uint32_t Le32(const std::vector<std::uint8_t>& d, int at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}
bool g_stop = false;
bool Stop() { return g_stop; }
}  // namespace

TEST(DisplayDib, HeaderRowsAndPadding) {
    auto image = Picture(5, 2, 3);
    std::vector<std::uint8_t> dib;
    ASSERT_TRUE(BuildDisplayDib(*image, false, nullptr, &dib));
    ASSERT_EQ(dib.size(), 40u + 8 * 3 * 2);
    EXPECT_EQ(Le32(dib, 0), 40u);
    EXPECT_EQ(Le32(dib, 4), 8u) << "rows of 8 pixels";
    EXPECT_EQ(Le32(dib, 8), 2u);
    EXPECT_EQ(dib[12] | (dib[13] << 8), 1);
    EXPECT_EQ(dib[14] | (dib[15] << 8), 24);
    EXPECT_EQ(Le32(dib, 16), 0u);
    EXPECT_EQ(Le32(dib, 20), 48u);
    // First row in memory is the bottom row (y 1): blue, green, red.
    const std::vector<std::uint8_t> firstPixel(dib.begin() + 40, dib.begin() + 43);
    EXPECT_EQ(firstPixel, (std::vector<std::uint8_t>{9, 2, 1}));
    EXPECT_EQ(dib[40 + 24], 9);
    EXPECT_EQ(dib[40 + 24 + 1], 1) << "second row is the top row (green 1)";
    for (int i = 15; i < 24; ++i) EXPECT_EQ(dib[40 + i], 0) << "padding byte " << i;
}

TEST(DisplayDib, AlphaZeroAndGhostTakeTheTransparentColour) {
    std::vector<std::uint8_t> dib;
    ASSERT_TRUE(BuildDisplayDib(*Picture(2, 2, 4, 0), false, nullptr, &dib));
    EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 40, dib.begin() + 43), (std::vector<std::uint8_t>{0xCC, 0xBB, 0xAA}));
    ASSERT_TRUE(BuildDisplayDib(*Picture(2, 2, 4, 1), false, nullptr, &dib));
    EXPECT_EQ(dib[40], 9) << "alpha 1 keeps its own colour";

    ASSERT_TRUE(BuildDisplayDib(*Picture(2, 2, 3), true, nullptr, &dib));
    // Bottom row y 1: x 0 odd (picture), x 1 even (transparent). Top row y 0: x 0 even.
    EXPECT_EQ(dib[40 + 2], 1);
    EXPECT_EQ(dib[40 + 3], 0xCC);
    const int top = 40 + 12;
    EXPECT_EQ(dib[top], 0xCC);
    EXPECT_EQ(dib[top + 5], 2);
}

TEST(DisplayDib, EscapeStopsOnlyThePlainConversion) {
    auto image = Picture(3, 3, 3);
    std::vector<std::uint8_t> dib;
    g_stop = true;
    EXPECT_FALSE(BuildDisplayDib(*image, false, Stop, &dib));
    EXPECT_TRUE(dib.empty());
    EXPECT_TRUE(BuildDisplayDib(*image, true, Stop, &dib));
    g_stop = false;
}

#include "foundation/frame/file_dialog_rules.h"

TEST(FileDialogText, FiltersTypesAndNames) {
    const std::string filter = "Video For Windows (avi)|*.avi|Targa Sequence (tga)|*.tga|MOT Sequence (mot)|*.mot|";
    EXPECT_EQ(MakeDialogFilter("A (a)|*.a|B|*.b|"), std::string("A (a)\0*.a\0B\0*.b\0", 16));
    EXPECT_EQ(MakeDialogFilter("A#*.a#"), std::string("A\0*.a\0", 6)) << "the last character is the separator";
    EXPECT_EQ(FilterIndexForExtension(filter, "TGA"), 2);
    EXPECT_EQ(FilterIndexForExtension(filter, "mot"), 3);
    EXPECT_EQ(FilterIndexForExtension(filter, "xyz"), 1);
    EXPECT_EQ(FilterExtension(filter, 2), "tga");
    EXPECT_EQ(FilterExtension(filter, 4), "");
    EXPECT_EQ(OkButtonText("Open"), "&Open");
    EXPECT_EQ(OkButtonText("Create"), "Create");
    EXPECT_EQ(ExtensionFromDescription("Segment Files (seg)"), "seg");
    EXPECT_EQ(ReplaceExtension("robot.fig", "seg"), "robot.seg");
    EXPECT_EQ(ReplaceExtension("C:\\my.dir\\robot", "seg"), "C:\\my.dir\\robot.seg");
    EXPECT_EQ(LastFileKey("FIG"), "LastFIGName");
}

// In code page 932 a type's description in Japanese may hold ポ, whose second byte is the
// separator "|", and a name 表, whose second byte is "\": neither separates anything.
TEST(FileDialogText, JapaneseDescriptionsAndNamesAreReadInWholeCharacters) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    const std::string filter = KX_PO " (pos)|*.pos|" KX_SOFA " (seg)|*.seg|";
    EXPECT_EQ(MakeDialogFilter(filter), std::string(KX_PO " (pos)\0*.pos\0" KX_SOFA " (seg)\0*.seg\0", 34));
    EXPECT_EQ(FilterIndexForExtension(filter, "SEG"), 2);
    EXPECT_EQ(FilterExtension(filter, 1), "pos");
    EXPECT_EQ(ReplaceExtension("C:\\x\\a." KX_HYO, "seg"), "C:\\x\\a.seg");
    EXPECT_EQ(ReplaceExtension("C:\\" KX_HYO "\\" KX_SOFA, "seg"), "C:\\" KX_HYO "\\" KX_SOFA ".seg");
    // A filter past 512 bytes keeps every type: thirty of 19 bytes, each "ソファ (seg)".
    std::string many, expected;
    for (int i = 0; i < 30; ++i) {
        many += KX_SOFA " (seg)|*.seg|";
        expected += std::string(KX_SOFA " (seg)\0*.seg\0", 19);
    }
    EXPECT_EQ(MakeDialogFilter(many), expected);
}
