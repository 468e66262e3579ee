// The skin file of a figure: writing, reading back, version 1 files and bad files.
#include "model/io/skin_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "testing/editor_forms.h"
#include "testing/failing_reads.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

std::string Data(const std::string& name) { return std::string(KX_TEST_DATA) + "/" + name; }

// A figure "fig.fig" in a folder, with segments arm (child hand) and leg.
class SkinFigureFixture {
public:
    explicit SkinFigureFixture(const std::string& folder) {
        figure.name = (folder + "fig.fig").c_str();
        arm.name = (folder + "arm/arm.seg").c_str();
        hand.name = (folder + "hand/hand.seg").c_str();
        leg.name = (folder + "leg/leg.seg").c_str();
        arm.firstChild = &hand;
        arm.nextSibling = &leg;
        figure.firstSegment = &arm;
    }
    ~SkinFigureFixture() {
        for (SkinSegment* s : {&arm, &hand, &leg}) FreeSkinList(&s->skins);
    }
    static void Set(SkinSegment* s, const Pairs& pairs) {
        FreeSkinList(&s->skins);
        SkinRecord** tail = &s->skins;
        for (auto [a, b] : pairs) {
            *tail = new SkinRecord{nullptr, a, b, nullptr};
            tail = &(*tail)->next;
        }
    }
    static Pairs Get(const SkinSegment& s) {
        Pairs pairs;
        for (SkinRecord* r = s.skins; r; r = r->next) pairs.emplace_back(r->first, r->second);
        return pairs;
    }
    std::string SkinPath() const { return SkinFileName(figure).Text(); }

    SkinFigure figure{};
    SkinSegment arm{}, hand{}, leg{};
};

// The arm's skins 1-2 and 3-4 and the leg's 7-8, written as the program writes them: the
// file's bytes ("" when the write failed).
std::string WrittenWithTwoSkins(SkinFigureFixture* a) {
    SkinFigureFixture::Set(&a->arm, {{1, 2}, {3, 4}});
    SkinFigureFixture::Set(&a->leg, {{7, 8}});
    a->figure.flags = kFigureSkinChanged;
    return WriteSkinFile(&a->figure) == 1 ? ReadFileBytes(a->SkinPath()) : std::string();
}

TEST(SkinFile, WritesEverySkinnedSegmentAndReadsBackByteIdentical) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture a(dir.Path());
    SkinFigureFixture::Set(&a.arm, {{1, 2}, {0, 9}, {3, 4}});  // pairs with a 0 are not written
    SkinFigureFixture::Set(&a.leg, {{7, 8}});
    a.arm.skins->items = new SkinItem{nullptr, NewControlPoint()};  // freed with the list
    a.figure.flags = kFigureSkinChanged;
    ASSERT_EQ(WriteSkinFile(&a.figure), 1);
    EXPECT_FALSE(a.figure.flags & kFigureSkinChanged);
    std::string first = ReadFileBytes(a.SkinPath());
    EXPECT_EQ(first,
              "SKIN 2 0 1 0 0 0\n0\n"
              "arm\\arm.seg\n2\n1 2\n3 4\n"
              "leg\\leg.seg\n1\n7 8\n");

    SkinFigureFixture b(dir.Path());
    EXPECT_EQ(ReadSkinFile(&b.figure), kSkinRead);
    EXPECT_EQ(SkinFigureFixture::Get(b.arm), (Pairs{{1, 2}, {3, 4}}));
    EXPECT_EQ(SkinFigureFixture::Get(b.hand), Pairs{});
    EXPECT_EQ(SkinFigureFixture::Get(b.leg), (Pairs{{7, 8}}));
    EXPECT_FALSE(b.figure.flags & kFigureSkinChanged);
    b.figure.flags = kFigureSkinChanged;
    ASSERT_EQ(WriteSkinFile(&b.figure), 1);
    EXPECT_EQ(ReadFileBytes(b.SkinPath()), first);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(SkinFile, ASegmentWithOnlyZeroPairsIsWrittenWithACountOfZero) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture f(dir.Path());
    SkinFigureFixture::Set(&f.hand, {{0, 5}, {6, 0}});
    f.figure.flags = kFigureSkinChanged;
    ASSERT_EQ(WriteSkinFile(&f.figure), 1);
    EXPECT_EQ(ReadFileBytes(f.SkinPath()), "SKIN 2 0 1 0 0 0\n0\nhand\\hand.seg\n0\n");
    SkinFigureFixture g(dir.Path());
    EXPECT_EQ(ReadSkinFile(&g.figure), kSkinRead);
    EXPECT_FALSE(TreeHasSkinList(g.figure.firstSegment));
}

TEST(SkinFile, WritesOnlyWhenChangedAndRemovesAStaleFile) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture f(dir.Path());
    SkinFigureFixture::Set(&f.leg, {{7, 8}});
    ASSERT_EQ(WriteSkinFile(&f.figure), 1);
    EXPECT_FALSE(FileExists(f.SkinPath().c_str()));

    f.figure.flags = kFigureSkinChanged;
    ASSERT_EQ(WriteSkinFile(&f.figure), 1);
    ASSERT_TRUE(FileExists(f.SkinPath().c_str()));
    // Every skin removed: the old file would bring them back on the next read.
    FreeSkinList(&f.leg.skins);
    f.figure.flags = kFigureSkinChanged;
    ASSERT_EQ(WriteSkinFile(&f.figure), 1);
    EXPECT_FALSE(FileExists(f.SkinPath().c_str()));

    // A figure folder that cannot be made.
    ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
    SkinFigureFixture blocked(dir.File("plain/"));
    SkinFigureFixture::Set(&blocked.leg, {{7, 8}});
    blocked.figure.flags = kFigureSkinChanged;
    EXPECT_EQ(WriteSkinFile(&blocked.figure), 0);
    EXPECT_TRUE(blocked.figure.flags & kFigureSkinChanged);
}

TEST(SkinFile, ReadsVersionOneInTreeOrderAndMarksTheFigureForVersionTwo) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture f(dir.Path());
    ASSERT_TRUE(WriteFileBytes(f.SkinPath(), ReadFileBytes(Data("skin_v1.ski"))));
    EXPECT_EQ(ReadSkinFile(&f.figure), kSkinRead);
    EXPECT_EQ(SkinFigureFixture::Get(f.arm), (Pairs{{1, 2}, {3, 4}}));
    EXPECT_EQ(SkinFigureFixture::Get(f.hand), Pairs{});
    EXPECT_EQ(SkinFigureFixture::Get(f.leg), (Pairs{{7, 8}}));
    ASSERT_TRUE(f.figure.flags & kFigureSkinChanged);
    ASSERT_EQ(WriteSkinFile(&f.figure), 1);
    EXPECT_EQ(ReadFileBytes(f.SkinPath()).substr(0, 17), "SKIN 2 0 1 0 0 0\n");
}

TEST(SkinFile, SkipsBlocksOfSegmentsTheFigureNoLongerHas) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture f(dir.Path());
    ASSERT_TRUE(WriteFileBytes(f.SkinPath(), ReadFileBytes(Data("skin_v2_unknown.ski"))));
    EXPECT_EQ(ReadSkinFile(&f.figure), kSkinRead);
    EXPECT_EQ(SkinFigureFixture::Get(f.arm), Pairs{});
    EXPECT_EQ(SkinFigureFixture::Get(f.leg), (Pairs{{7, 8}}));
}

// A file at the skin file's name that does not read as one is refused, saying why and naming
// it (another kind of file: 13540; cut short or damaged: 13541; a newer version's: 204), and
// none of its skins is kept. No file there is no refusal.
TEST(SkinFile, BadFilesAreRefusedSayingWhyAndKeepNoSkin) {
    struct Case {
        const char* text;  // null: no file
        int status;
        int box;  // 0: none
    };
    const Case cases[] = {
        {nullptr, kSkinMissing, 0},
        {"SKIP 2 0 1 0 0 0\n0\n", kSkinDamaged, 13540},
        {"SKIN 2 0 1 0 0\n0\n", kSkinDamaged, 13540},
        {"SKIN 2 0 1 0 0 0\n", kSkinBadRecord, 13541},
        {"SKIN 3 0 1 0 0 0\n0\narm\\arm.seg\n1\n1 2\n", kSkinNewer, 204},
        {"SKIN 2 0 1 0 0 0\n0\narm\\arm.seg\n3\n1 2\n3 x\n5 6\n", kSkinBadRecord, 13541},
        {"SKIN 2 0 1 0 0 0\n0\narm\\arm.seg\n3\n1 2\n", kSkinBadRecord, 13541},
        {"SKIN 2 0 1 0 0 0\n0\narm\\arm.seg\n", kSkinBadRecord, 13541},
        {"SKIN 2 0 1 0 0 0\n0\narm\\arm.seg\n1\n1 99999999999\n", kSkinBadRecord, 13541},
        {"SKIN 2 0 1 0 0 0\n0\narm\\arm.seg\n-1\n", kSkinBadRecord, 13541},
        {"SKIN 2 0 1 0 0 0\n0\narm\\arm.seg\n1\n1 2", kSkinBadRecord, 13541},  // its last line unended
        {"SKIN 1 0 1 0 0 0\n0\n1\n1 2\n", kSkinBadRecord, 13541},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        RecordingSeam seam;
        TempDir dir;
        SkinFigureFixture f(dir.Path());
        if (c.text) {
            ASSERT_TRUE(WriteFileBytes(f.SkinPath(), c.text));
        }
        EXPECT_EQ(ReadSkinFile(&f.figure), c.status);
        EXPECT_EQ(SkinRefused(c.status), c.box != 0);
        for (SkinSegment* s : {&f.arm, &f.hand, &f.leg}) EXPECT_EQ(SkinFigureFixture::Get(*s), Pairs{});
        if (!c.box) {
            EXPECT_TRUE(seam.boxes.empty());
            continue;
        }
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, c.box == 204 ? std::string(ResString(204).Text())
                                                   : ResStringFormat(c.box, f.SkinPath().c_str()).Text());
        if (c.text) {
            EXPECT_EQ(ReadFileBytes(f.SkinPath()), c.text);
        }
    }
}

// A skin file as an editor saved it (the byte-order mark, carriage returns alone, both) reads
// as written; cut short anywhere a cut shows (part way through a line; inside a block, whose
// count is not met) it is refused, naming it (13541), and keeps no skin. Cut where a block
// ends, it reads as a file written so.
TEST(SkinFile, AFileAnEditorSavedReadsAsWrittenAndOneCutShortIsRefused) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture a(dir.Path());
    const std::string written = WrittenWithTwoSkins(&a);
    ASSERT_FALSE(written.empty());
    for (const EditorForm& form : kEditorForms) {
        SCOPED_TRACE(form.what);
        const std::string edited = InEditorForm(written, form);
        SkinFigureFixture b(dir.Path());
        ASSERT_TRUE(WriteFileBytes(b.SkinPath(), edited));
        EXPECT_EQ(ReadSkinFile(&b.figure), kSkinRead);
        EXPECT_EQ(SkinFigureFixture::Get(b.arm), (Pairs{{1, 2}, {3, 4}}));
        EXPECT_EQ(SkinFigureFixture::Get(b.leg), (Pairs{{7, 8}}));
        b.figure.flags = kFigureSkinChanged;
        ASSERT_EQ(WriteSkinFile(&b.figure), 1);
        EXPECT_EQ(ReadFileBytes(b.SkinPath()), written);
    }
    EXPECT_TRUE(seam.boxes.empty());
    // Cut at every byte after its header.
    const std::size_t header = written.find('\n', written.find('\n') + 1) + 1;
    const std::size_t blockEnd = written.find("3 4\n") + 4;
    for (std::size_t n = header; n < written.size(); ++n) {
        SCOPED_TRACE("cut at byte " + std::to_string(n));
        SkinFigureFixture b(dir.Path());
        ASSERT_TRUE(WriteFileBytes(b.SkinPath(), written.substr(0, n)));
        seam.boxes.clear();
        const int status = ReadSkinFile(&b.figure);
        if (n == header || n == blockEnd) {
            EXPECT_EQ(status, kSkinRead);
            EXPECT_TRUE(seam.boxes.empty());
        } else {
            EXPECT_EQ(status, kSkinBadRecord);
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, b.SkinPath().c_str()).Text());
            for (SkinSegment* s : {&b.arm, &b.hand, &b.leg}) EXPECT_EQ(SkinFigureFixture::Get(*s), Pairs{});
        }
    }
}

TEST(SkinFile, ABadRecordIsNotedInTheErrorLog) {
    RecordingSeam seam;
    TempDir dir;
    SetLogFileName(dir.File("ERROR.LOG").c_str());
    EnableLog();
    SkinFigureFixture f(dir.Path());
    ASSERT_TRUE(WriteFileBytes(f.SkinPath(), "SKIN 2 0 1 0 0 0\n0\narm\\arm.seg\n2\n1 2\n"));
    EXPECT_EQ(ReadSkinFile(&f.figure), kSkinBadRecord);
    DisableLog();
    SetLogFileName(String());
    std::string log = ReadFileBytes(dir.File("ERROR.LOG"));
    EXPECT_EQ(log.rfind("Can't Read Skin File: [" + f.SkinPath() + "]", 0), 0u) << log;
}

TEST(SkinFile, ReadsNothingIntoAFigureThatHasSkins) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture f(dir.Path());
    ASSERT_TRUE(WriteFileBytes(f.SkinPath(), ReadFileBytes(Data("skin_v1.ski"))));
    SkinFigureFixture::Set(&f.hand, {{5, 5}});
    EXPECT_TRUE(TreeHasSkinList(f.figure.firstSegment));
    EXPECT_EQ(ReadSkinFile(&f.figure), kSkinRead);
    EXPECT_EQ(SkinFigureFixture::Get(f.arm), Pairs{});
    EXPECT_EQ(SkinFigureFixture::Get(f.hand), (Pairs{{5, 5}}));
    EXPECT_FALSE(f.figure.flags & kFigureSkinChanged);
}

}  // namespace

namespace {

// A skin file whose reads the system fails (a drive taken away, a share that went away), a
// version 1 file's blocks (one for each segment in tree order, named by none) and a version 2
// file's: at its first read, where a file this small is read whole, and natively after its
// first block too. It is refused saying which file could not be read, and no skins are taken,
// neither none (a missing file) nor those of the blocks before the failure.
TEST(SkinFile, AFileWhoseReadsTheSystemFailsIsRefusedWhole) {
    RecordingSeam seam;
    TempDir dir;
    SkinFigureFixture a(dir.Path());
    // Version 2 as the program writes it.
    const std::string written = WrittenWithTwoSkins(&a);
    ASSERT_FALSE(written.empty());
    for (SkinSegment* s : {&a.arm, &a.hand, &a.leg}) FreeSkinList(&s->skins);
    const struct {
        const char* what;
        std::string text;
        std::string firstBlock;  // the file up to the end of its first block
    } cases[] = {
        {"version 1", "SKIN 1 0 1 0 0 0\n0\n2\n1 2\n3 4\n1\n5 6\n1\n7 8\n",
         "SKIN 1 0 1 0 0 0\n0\n2\n1 2\n3 4\n"},
        {"version 2", written, written.substr(0, written.find("3 4\n") + 4)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileBytes(a.SkinPath(), c.text));
        std::vector<std::size_t> goods = {0};
#ifndef _WIN32
        goods.push_back(c.firstBlock.size());
        goods.push_back(c.firstBlock.size() + 1);  // inside the next block's first line
#endif
        for (const std::size_t good : goods) {
            SCOPED_TRACE(std::string(c.what) + ", the reads failing from byte " + std::to_string(good));
            seam.boxes.clear();
            {
                FailingReads failing(a.SkinPath(), good);
                ASSERT_TRUE(failing.Ready());
                EXPECT_EQ(ReadSkinFile(&a.figure), kSkinDamaged);
            }
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, a.SkinPath().c_str()).Text());
            for (SkinSegment* s : {&a.arm, &a.hand, &a.leg}) {
                EXPECT_TRUE(SkinFigureFixture::Get(*s).empty()) << s->name;
                FreeSkinList(&s->skins);
            }
            EXPECT_EQ(ReadFileBytes(a.SkinPath()), c.text);
        }
        // Read whole once the reads go through.
        seam.boxes.clear();
        EXPECT_EQ(ReadSkinFile(&a.figure), kSkinRead);
        EXPECT_EQ(SkinFigureFixture::Get(a.arm), (Pairs{{1, 2}, {3, 4}}));
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        for (SkinSegment* s : {&a.arm, &a.hand, &a.leg}) FreeSkinList(&s->skins);
    }
}

}  // namespace
