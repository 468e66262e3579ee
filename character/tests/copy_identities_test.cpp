// The identity each copy of an attached figure keeps for life: given when it is attached, kept
// through the figure's save and read (its identities file beside the figure file), Delete,
// cut and paste; a pasted copy of a copy, or a tree pasted into another figure, takes new
// ones, and no number is given twice. An identities file that does not describe its figure
// file (another program wrote one of the two) gives no copy another's identity.
#include "character/copy_identities.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "testing/failing_reads.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

struct PasteBufferScope {
    ~PasteBufferScope() { FreePasteBuffer(); }
};

class CopyIdentitiesTest : public ::testing::Test {
protected:
    // The hero: hip, its children thigh (holding shin) and arm; each a model of its own. The
    // props: <lib>/Sword/Sword.fig (a blade) and <lib>/Shield/Shield.fig (a boss), where <lib>
    // may be a Japanese name whose last character's second byte is "\".
    void WriteFiles(const std::string& lib) {
        const std::string plate = ReadFileBytes(FigureData("parts/plate.seg"));
        ASSERT_FALSE(plate.empty());
        for (const char* part : {"hip", "thigh", "shin", "arm"})
            ASSERT_TRUE(PutFile(dir.File(std::string("Hero/") + part + ".seg"), plate));
        ASSERT_TRUE(PutFile(dir.File("Hero/Hero.fig"), FigureFileText(FigureRecordText("hip.seg", false, true) +
                                                                  FigureRecordText("thigh.seg", true, true) +
                                                                  FigureRecordText("shin.seg", false, false) +
                                                                  FigureRecordText("arm.seg", false, false))));
        // (In the hero's folder: its save writes them without a question.)
        lib_ = "Hero/" + lib;
        for (const auto& [name, part] : {std::pair<std::string, std::string>{"Sword", "blade.seg"}, {"Shield", "boss.seg"}}) {
            ASSERT_TRUE(PutFile(dir.File(lib_ + "/" + name + "/" + part), plate));
            ASSERT_TRUE(PutFile(dir.File(lib_ + "/" + name + "/" + name + ".fig"), FigureFileText(FigureRecordText(part, false, false))));
        }
    }
    FigurePtr Load() { return FigurePtr(LoadFigure(String(dir.File("Hero/Hero.fig").c_str()))); }
    String Prop(const char* name) const {
        return String(dir.File(lib_ + "/" + name + "/" + name + ".fig").c_str());
    }
    // Each placeholder's figure file name and identity, as the parent it hangs from names it:
    // "arm:Sword.fig=1 ", in pre-order.
    static std::string Identities(Figure* figure) {
        std::string out;
        struct Walk {
            static void List(Segment* first, const Segment* parent, std::string* out) {
                for (Segment* s = first; s; s = s->nextSibling) {
                    if (IsCopyPlaceholder(s))
                        *out += String(parent ? parent->name.c_str() : "").BaseName().Text() + std::string(":") +
                                FileNameOf(s->name) + "=" + std::to_string(s->copyIdentity) + " ";
                    List(s->firstChild, s, out);
                }
            }
        };
        Walk::List(figure->rootSegment, nullptr, &out);
        return out;
    }

    RecordingSeam seam;
    TempDir dir;
    PasteBufferScope buffer;
    std::string lib_;
};

// Attached in turn on the arm, on the thigh (before the arm in the tree) and again on the shin:
// each copy keeps the identity it was given, saved and read back (where the figure file now
// lists them in another order), and the next number; the identities file written again is the
// same. Western and Japanese folder names.
TEST_F(CopyIdentitiesTest, EachCopyKeepsTheIdentityItWasAttachedWithThroughSaveAndReadWesternAndJapanese) {
    Japanese932Scope japanese;
    for (const bool inJapanese : {false, true}) {
        if (inJapanese && !japanese.Active()) continue;
        SCOPED_TRACE(inJapanese ? "Japanese" : "Western");
        ASSERT_NO_FATAL_FAILURE(WriteFiles(inJapanese ? "lib" KX_SO : "lib"));
        std::string written;
        {
            FigurePtr f = Load();
            ASSERT_TRUE(f);
            EXPECT_EQ(f->nextCopyIdentity, 1u);
            for (const auto& [parent, prop] : {std::pair<const char*, const char*>{"arm.seg", "Sword"},
                                               {"thigh.seg", "Shield"},
                                               {"shin.seg", "Sword"}}) {
                Segment* added = nullptr;
                ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), parent), Prop(prop), &added), 1) << prop;
            }
            EXPECT_EQ(Identities(f.get()), "shin:Sword.fig=3 thigh:Shield.fig=2 arm:Sword.fig=1 ");
            ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
            written = ReadFileBytes(dir.File("Hero/Hero.cid"));
            EXPECT_EQ(written.rfind("CIDS 1 0 1 0 0 0\n4\n7 3\n", 0), 0u) << written;
            EXPECT_EQ(written.substr(written.size() - 4), "END\n");
        }
        FigurePtr again = Load();
        ASSERT_TRUE(again);
        EXPECT_EQ(Identities(again.get()), "shin:Sword.fig=3 thigh:Shield.fig=2 arm:Sword.fig=1 ");
        EXPECT_EQ(again->nextCopyIdentity, 4u);
        EXPECT_FALSE(again->figureFlags & kFigureCopiesByPlace);
        // The next attach takes the next number.
        ASSERT_EQ(AddSegmentFromFile(again.get(), again->rootSegment, Prop("Shield"), nullptr), 1);
        EXPECT_EQ(Identities(again.get()), "shin:Sword.fig=3 thigh:Shield.fig=2 arm:Sword.fig=1 hip:Shield.fig=4 ");
        again.reset();
        // Saved again unchanged, the file is the same.
        FigurePtr third = Load();
        third->figureFlags |= kFigureChanged;
        ASSERT_EQ(SaveWithCopies(third.get(), seam), 1);
        EXPECT_EQ(ReadFileBytes(dir.File("Hero/Hero.cid")), written);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        third.reset();
        for (const char* f : {"Hero/Hero.cid", "Hero/Hero.fig"}) ASSERT_TRUE(FileDelete(String(dir.File(f).c_str())));
        ASSERT_NO_FATAL_FAILURE(WriteFiles(inJapanese ? "lib" KX_SO : "lib"));
    }
}

// Delete of the segment holding a copy (the copy now hangs from the segment above, before
// another copy of the same figure file), and cut and paste of a segment above a copy, as the
// Character window's commands do them: every copy keeps its identity, saved and read back. A
// copy of a placeholder pasted into another figure, and a tree cut from one figure and pasted
// into another, take that figure's next identities; and a number once given is never given
// again, also after its copy was taken out and the figure saved.
TEST_F(CopyIdentitiesTest, DeleteCutAndPasteKeepEachCopysIdentityAndACopyOfACopyTakesANewOne) {
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    FigurePtr f = Load();
    ASSERT_TRUE(f);
    ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "arm.seg"), Prop("Sword"), nullptr), 1);
    ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "hip.seg"), Prop("Sword"), nullptr), 1);
    ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "shin.seg"), Prop("Shield"), nullptr), 1);
    EXPECT_EQ(Identities(f.get()), "shin:Shield.fig=3 arm:Sword.fig=1 hip:Sword.fig=2 ");

    // The arm deleted: its sword hangs from the hip now, ahead of the hip's own.
    ASSERT_EQ(DeleteFigureSegment(f.get(), SegmentOfFile(f.get(), "arm.seg"), nullptr), kSegmentDeleted);
    EXPECT_EQ(Identities(f.get()), "shin:Shield.fig=3 hip:Sword.fig=1 hip:Sword.fig=2 ");
    // The thigh (holding the shin and its shield) cut and pasted under the hip again.
    Segment* thigh = SegmentOfFile(f.get(), "thigh.seg");
    ASSERT_EQ(CutSegment(f.get(), thigh), 1);
    EXPECT_EQ(Identities(f.get()), "hip:Sword.fig=1 hip:Sword.fig=2 ");
    ASSERT_TRUE(NamePastedSegment(f.get()));
    ASSERT_EQ(PlacePastedSegment(f.get(), f->rootSegment), thigh);
    EXPECT_EQ(Identities(f.get()), "hip:Sword.fig=1 hip:Sword.fig=2 shin:Shield.fig=3 ");
    ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    f.reset();

    FigurePtr read = Load();
    ASSERT_TRUE(read);
    EXPECT_EQ(Identities(read.get()), "hip:Sword.fig=1 hip:Sword.fig=2 shin:Shield.fig=3 ");
    FigurePtr other(NewEmptyFigure(String(dir.File("Other/Other.fig").c_str())));
    ASSERT_TRUE(other);
    ASSERT_NE(CreateNewSegment(other.get(), nullptr), nullptr);
    ASSERT_EQ(AddSegmentFromFile(other.get(), other->rootSegment, Prop("Sword"), nullptr), 1);
    // A copy of the shield's placeholder pasted into the other figure: a copy of its own there.
    ASSERT_EQ(CopySegment(read.get(), SegmentOfFile(read.get(), "shin.seg")->firstChild), 1);
    ASSERT_TRUE(NamePastedSegment(other.get()));
    ASSERT_NE(PlacePastedSegment(other.get(), other->rootSegment), nullptr);
    EXPECT_EQ(Identities(other.get()), "ghost0:Sword.fig=1 ghost0:Shield.fig=2 ");
    // The thigh cut (its shield with it) and the figure saved so; the thigh pasted into the
    // other figure takes that figure's next number.
    thigh = SegmentOfFile(read.get(), "thigh.seg");
    ASSERT_EQ(CutSegment(read.get(), thigh), 1);
    ASSERT_EQ(SaveWithCopies(read.get(), seam), 1);
    ASSERT_TRUE(NamePastedSegment(other.get()));
    ASSERT_EQ(PlacePastedSegment(other.get(), other->rootSegment), thigh);
    EXPECT_EQ(Identities(other.get()), "ghost0:Sword.fig=1 ghost0:Shield.fig=2 shin:Shield.fig=3 ");
    read.reset();
    // The shield's number is never given again.
    FigurePtr saved = Load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(Identities(saved.get()), "hip:Sword.fig=1 hip:Sword.fig=2 ");
    EXPECT_EQ(saved->nextCopyIdentity, 4u);
    ASSERT_EQ(AddSegmentFromFile(saved.get(), saved->rootSegment, Prop("Shield"), nullptr), 1);
    EXPECT_EQ(Identities(saved.get()), "hip:Sword.fig=1 hip:Sword.fig=2 hip:Shield.fig=4 ");
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// A figure read with an identities file that does not describe its figure file: none (an
// earlier version's figure: 1, 2, ... in the order of the tree), a placeholder another
// program added, another figure file named. Each copy takes an identity past every number the
// file gave (where it says which), marked as given by place until the figure is saved; saved,
// the figure reads back with those identities. A trailing blank line, a Ctrl-Z, line ends of
// "\r\n" or "\r" alone and an editor's byte-order mark are read as they are everywhere. A file
// that is not whole (cut short at every length, a newer version's, another kind of file, an
// identity past its next one) refuses the figure, naming it, and is left as it is.
TEST_F(CopyIdentitiesTest, AFileThatDoesNotDescribeItsFigureFileGivesNoCopyAnothersIdentity) {
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    {
        FigurePtr f = Load();
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "arm.seg"), Prop("Sword"), nullptr), 1);
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "shin.seg"), Prop("Shield"), nullptr), 1);
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "thigh.seg"), Prop("Sword"), nullptr), 1);
        // The shin cut with its shield, and let go: the shield's number is not given again.
        ASSERT_EQ(CutSegment(f.get(), SegmentOfFile(f.get(), "shin.seg")), 1);
        FreePasteBuffer();
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    }
    const std::string figure = ReadFileBytes(dir.File("Hero/Hero.fig"));
    const std::string good = ReadFileBytes(dir.File("Hero/Hero.cid"));
    ASSERT_EQ(good.rfind("CIDS 1 0 1 0 0 0\n4\n", 0), 0u) << good;
    {
        FigurePtr f = Load();
        EXPECT_EQ(Identities(f.get()), "thigh:Sword.fig=3 arm:Sword.fig=1 ");
    }
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    std::string crlf;
    for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // The thigh's sword's record (the first of the figure file's that names Sword.fig): eight
    // lines, the last "0 0" (no sibling after it, no children).
    const std::size_t sword = figure.find("Sword.fig\n");
    ASSERT_NE(sword, std::string::npos) << figure;
    const std::size_t recordStart = figure.rfind('\n', sword) + 1;
    std::size_t recordEnd = recordStart;
    for (int line = 0; line < 8; ++line) recordEnd = figure.find('\n', recordEnd) + 1;
    const std::string thighSword = figure.substr(recordStart, recordEnd - recordStart);
    ASSERT_EQ(thighSword.substr(thighSword.size() - 4), "0 0\n") << thighSword;
    const std::string addedBefore = thighSword.substr(0, thighSword.size() - 4) + "1 0\n";
    std::string shieldRecord = thighSword;
    for (int i = 0; i < 2; ++i) shieldRecord.replace(shieldRecord.find("Sword"), 5, "Shield");
    std::string cr;
    for (char ch : good) cr += ch == '\n' ? '\r' : ch;
    const struct {
        const char* what;
        std::string cid, fig;  // "": as saved; "-": no identities file
        std::string identities;
        bool byPlace;
    } cases[] = {
        {"as saved", "", "", "thigh:Sword.fig=3 arm:Sword.fig=1 ", false},
        {"a trailing blank line and a Ctrl-Z", good + "\n\x1a", "", "thigh:Sword.fig=3 arm:Sword.fig=1 ", false},
        {"line ends of CR LF", crlf, "", "thigh:Sword.fig=3 arm:Sword.fig=1 ", false},
        {"line ends of CR alone", cr, "", "thigh:Sword.fig=3 arm:Sword.fig=1 ", false},
        {"an editor's byte-order mark", "\xEF\xBB\xBF" + good, "", "thigh:Sword.fig=3 arm:Sword.fig=1 ", false},
        {"its closing END without its line end", good.substr(0, good.size() - 1), "",
         "thigh:Sword.fig=3 arm:Sword.fig=1 ", false},
        {"no identities file", "-", "", "thigh:Sword.fig=1 arm:Sword.fig=2 ", false},
        {"a placeholder added", "", replaced(figure, thighSword, addedBefore + thighSword),
         "thigh:Sword.fig=4 thigh:Sword.fig=5 arm:Sword.fig=6 ", true},
        {"another figure file named", "", replaced(figure, thighSword, shieldRecord),
         "thigh:Shield.fig=4 arm:Sword.fig=5 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seam.boxes.clear();
        if (c.cid == "-") {
            ASSERT_TRUE(FileDelete(String(dir.File("Hero/Hero.cid").c_str())));
        } else {
            ASSERT_TRUE(PutFile(dir.File("Hero/Hero.cid"), c.cid.empty() ? good : c.cid));
        }
        ASSERT_TRUE(PutFile(dir.File("Hero/Hero.fig"), c.fig.empty() ? figure : c.fig));
        FigurePtr f = Load();
        ASSERT_TRUE(f);
        EXPECT_EQ(Identities(f.get()), c.identities);
        EXPECT_EQ((f->figureFlags & kFigureCopiesByPlace) != 0, c.byPlace);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        // Saved, it reads back with the identities it was given, as its own.
        const std::string given = Identities(f.get());
        f->figureFlags |= kFigureChanged;
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
        EXPECT_FALSE(f->figureFlags & kFigureCopiesByPlace);
        f.reset();
        FigurePtr again = Load();
        EXPECT_EQ(Identities(again.get()), given);
        EXPECT_FALSE(again->figureFlags & kFigureCopiesByPlace);
    }
    // A file at the name that is not whole as this program writes one (another kind of file, a
    // newer version's, one cut short at any length) is never taken for no identities, nor for
    // identities by place that a save would write over it: the figure is refused, naming it
    // (the newer version's with its own message), and the file is left as it is.
    ASSERT_TRUE(PutFile(dir.File("Hero/Hero.fig"), figure));
    std::vector<std::pair<std::string, std::string>> refused = {
        {"another kind of file", "FIGU 6 0 1 0 0 0\n"},
        {"a newer version", replaced(good, "CIDS 1", "CIDS 2")},
        {"an identity past the next one", replaced(good, "CIDS 1 0 1 0 0 0\n4\n", "CIDS 1 0 1 0 0 0\n2\n")},
    };
    // (All but its closing END's line end: END read whole says the file is whole, below.)
    for (std::size_t length = 0; length + 1 < good.size(); ++length)
        refused.emplace_back("cut at " + std::to_string(length), good.substr(0, length));
    for (const auto& [what, text] : refused) {
        SCOPED_TRACE(what);
        ASSERT_NE(text, good);
        seam.boxes.clear();
        ASSERT_TRUE(PutFile(dir.File("Hero/Hero.cid"), text));
        EXPECT_FALSE(Load());
        ASSERT_EQ(seam.boxes.size(), 1u);
        if (what == "a newer version") {
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{204});
        } else {
            EXPECT_NE(seam.boxes[0].text.find("Hero.cid"), std::string::npos) << seam.boxes[0].text;
        }
        EXPECT_EQ(ReadFileBytes(dir.File("Hero/Hero.cid")), text);
    }
}

// A folder standing at the identities file's name is no such file: the figure reads its copies
// by place, without a word. Its Save, which must write the file there, says it cannot, naming
// it, before it writes anything: the figure file is as it was, the folder stays.
TEST_F(CopyIdentitiesTest, AFolderAtTheIdentitiesFilesNameIsNoneAndTheSaveSaysItCannotWriteIt) {
    constexpr int kMsgFolderAtSavedFile = 13542;
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    {
        FigurePtr f = Load();
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "arm.seg"), Prop("Sword"), nullptr), 1);
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    }
    const std::string cid = dir.File("Hero/Hero.cid");
    ASSERT_TRUE(FileDelete(String(cid.c_str())));
    ASSERT_TRUE(CreateDirectoryPath(String((cid + "/").c_str())));
    const std::string figure = ReadFileBytes(dir.File("Hero/Hero.fig"));
    seam.boxes.clear();
    FigurePtr f = Load();
    ASSERT_TRUE(f);
    EXPECT_EQ(Identities(f.get()), "arm:Sword.fig=1 ");
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    f->figureFlags |= kFigureChanged;
    EXPECT_EQ(SaveWithCopies(f.get(), seam), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(kMsgFolderAtSavedFile, String(cid.c_str()).Text()).Text());
    EXPECT_EQ(ReadFileBytes(dir.File("Hero/Hero.fig")), figure);
    EXPECT_TRUE(DirectoryExists(String(cid.c_str())));
}

// An identities file the system fails a read of (the first included) refuses the figure,
// naming the file; the figure is not read with identities by place over it.
TEST_F(CopyIdentitiesTest, AnIdentitiesFileWhoseReadFailsRefusesTheFigureNamingIt) {
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    {
        FigurePtr f = Load();
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "arm.seg"), Prop("Sword"), nullptr), 1);
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    }
    const std::string cid = dir.File("Hero/Hero.cid");
    for (const std::size_t good : {std::size_t(0), std::size_t(20)}) {
        SCOPED_TRACE("reads fail from byte " + std::to_string(good));
        seam.boxes.clear();
        FailingReads failing(cid, good);
        EXPECT_FALSE(Load());
        ASSERT_FALSE(seam.boxes.empty());
        EXPECT_NE(seam.boxes[0].text.find("Hero.cid"), std::string::npos) << seam.boxes[0].text;
    }
}

}  // namespace
