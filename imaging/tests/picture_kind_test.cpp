// The kinds of picture the program reads, known by their extensions and by their content:
// what may be handed to another program as a picture is decided here.
#include "imaging/picture_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace {

const char* KindName(PictureKind kind) {
    switch (kind) {
        case PictureKind::kTarga:
            return "Targa";
        case PictureKind::kPcx:
            return "PCX";
        case PictureKind::kIlbm:
            return "ILBM";
        case PictureKind::kPict:
            return "PICT";
        case PictureKind::kNone:
            break;
    }
    return "none";
}

TEST(PictureKinds, ExtensionsNameTheKindsTheProgramReads) {
    const struct {
        const char* name;
        PictureKind kind;
    } cases[] = {
        {"wood.tga", PictureKind::kTarga},
        {"C:\\pictures\\WOOD.TGA", PictureKind::kTarga},
        {"a.pcx", PictureKind::kPcx},
        {"a.Pcc", PictureKind::kPcx},
        {"a.iff", PictureKind::kIlbm},
        {"a.lbm", PictureKind::kIlbm},
        {"a.bbm", PictureKind::kIlbm},
        {"a.ilbm", PictureKind::kIlbm},
        {"a.pic", PictureKind::kPict},
        {"a.pct", PictureKind::kPict},
        {"a.pict", PictureKind::kPict},
        {"page.hta.tga", PictureKind::kTarga},
        // A movie, a page of script, a batch file: no picture.
        {"spin.avi", PictureKind::kNone},
        {"x.hta", PictureKind::kNone},
        {"x.bat", PictureKind::kNone},
        {"x.tga.hta", PictureKind::kNone},
        // The extension is the file's own, whole: not a folder's, nor one with more after it.
        {"frames.tga\\x", PictureKind::kNone},
        {"frames.tga/x", PictureKind::kNone},
        {"holdout", PictureKind::kNone},
        {"x.tga ", PictureKind::kNone},
        {"x.tgax", PictureKind::kNone},
        {"x.", PictureKind::kNone},
        {"", PictureKind::kNone},
    };
    for (const auto& c : cases) EXPECT_STREQ(KindName(PictureKindOfName(c.name)), KindName(c.kind)) << c.name;
}

// Each reader's own fixture passes its own kind's test and no other's; a text, an empty file
// and a file that is not there pass none.
TEST(PictureKinds, ContentIsTestedAsTheKindsReaderTestsIt) {
    TempDir dir;
    const std::string data = std::string(KX_TEST_DATA) + "/";
    const struct {
        const char* file;
        PictureKind kind;
    } files[] = {
        {"tga_type2.tga", PictureKind::kTarga},   {"tga_type10.tga", PictureKind::kTarga},
        {"pcx_24.pcx", PictureKind::kPcx},        {"ilbm_cmap.iff", PictureKind::kIlbm},
        {"pict_direct.pict", PictureKind::kPict},
    };
    const PictureKind kinds[] = {PictureKind::kTarga, PictureKind::kPcx, PictureKind::kIlbm,
                                 PictureKind::kPict};
    for (const auto& f : files)
        for (const PictureKind kind : kinds)
            EXPECT_EQ(FileIsPictureOf(data + f.file, kind), kind == f.kind)
                << f.file << " as " << KindName(kind);
    ASSERT_TRUE(WriteFileBytes(dir.File("page.tga"), "<html><script>alert(1)</script></html>"));
    ASSERT_TRUE(WriteFileBytes(dir.File("empty.tga"), ""));
    for (const PictureKind kind : kinds) {
        EXPECT_FALSE(FileIsPictureOf(dir.File("page.tga"), kind)) << KindName(kind);
        EXPECT_FALSE(FileIsPictureOf(dir.File("empty.tga"), kind)) << KindName(kind);
        EXPECT_FALSE(FileIsPictureOf(dir.File("gone.tga"), kind)) << KindName(kind);
    }
    EXPECT_FALSE(FileIsPictureOf(data + "tga_type2.tga", PictureKind::kNone));
}

}  // namespace
