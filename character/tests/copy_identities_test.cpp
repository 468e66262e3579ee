// The identity each copy of an attached figure keeps for life: drawn at random when it is
// attached (never a counter: none is given twice, in the figure, another figure or another run),
// kept through the figure's save and read (its identities file beside the figure file), Delete,
// cut and paste; a pasted copy of a copy, or a tree pasted into another figure, takes new ones.
// An identities file that does not describe its figure file (none there, another program wrote
// one of the two) gives no copy another's identity, and each copy the same in every read of
// the run. The files of the previous version (counted identities) read as they were.
#include "character/copy_identities.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/unique_identity.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "testing/failing_reads.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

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
    // "arm:Sword.fig=a ", in pre-order. Identities are told by letters, given in the order the
    // test first meets them: one letter is one identity, a letter not met before an identity no
    // copy had before in the test. (An identity of 0, or one below 2^32, a counter's, is "?".)
    std::string Identities(Figure* figure) {
        std::string out;
        const auto list = [&](Segment* first, const Segment* parent, const auto& self) -> void {
            for (Segment* s = first; s; s = s->nextSibling) {
                if (IsCopyPlaceholder(s))
                    out += String(parent ? parent->name.c_str() : "").BaseName().Text() + std::string(":") +
                           FileNameOf(s->name) + "=" + Letter(s->copyIdentity) + " ";
                self(s->firstChild, s, self);
            }
        };
        list(figure->rootSegment, nullptr, list);
        return out;
    }
    std::string Letter(std::uint64_t id) {
        if (id >> 32 == 0) return "?";
        const auto found = letters_.find(id);
        if (found != letters_.end()) return found->second;
        const std::string letter(1, char('a' + letters_.size()));
        letters_.emplace(id, letter);
        return letter;
    }
    // The letter the next identity not met before takes.
    std::string NextLetter() const { return std::string(1, char('a' + letters_.size())); }

    RecordingSeam seam;
    TempDir dir;
    PasteBufferScope buffer;
    std::string lib_;
    std::map<std::uint64_t, std::string> letters_;
};

// Attached in turn on the arm, on the thigh (before the arm in the tree) and again on the shin:
// each copy keeps the identity it was given, saved and read back (where the figure file now
// lists them in another order); the next copy attached takes one no copy had; the identities
// file written again is the same. Western and Japanese folder names.
TEST_F(CopyIdentitiesTest, EachCopyKeepsTheIdentityItWasAttachedWithThroughSaveAndReadWesternAndJapanese) {
    Japanese932Scope japanese;
    for (const bool inJapanese : {false, true}) {
        if (inJapanese && !japanese.Active()) continue;
        SCOPED_TRACE(inJapanese ? "Japanese" : "Western");
        letters_.clear();
        ASSERT_NO_FATAL_FAILURE(WriteFiles(inJapanese ? "lib" KX_SO : "lib"));
        std::string written;
        {
            FigurePtr f = Load();
            ASSERT_TRUE(f);
            for (const auto& [parent, prop] : {std::pair<const char*, const char*>{"arm.seg", "Sword"},
                                               {"thigh.seg", "Shield"},
                                               {"shin.seg", "Sword"}}) {
                Segment* added = nullptr;
                ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), parent), Prop(prop), &added), 1) << prop;
                // Told in the order they were attached.
                Identities(f.get());
            }
            EXPECT_EQ(Identities(f.get()), "shin:Sword.fig=c thigh:Shield.fig=b arm:Sword.fig=a ");
            ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
            written = ReadFileBytes(dir.File("Hero/Hero.cid"));
            // Version 2: the records and placeholders, each identity in 16 hexadecimal digits.
            EXPECT_EQ(written.rfind("CIDS 2 0 1 0 0 0\n7 3\n", 0), 0u) << written;
            for (Segment* s : {SegmentOfFile(f.get(), "shin.seg")->firstChild, SegmentOfFile(f.get(), "arm.seg")->firstChild})
                EXPECT_NE(written.find(" " + IdentityText(s->copyIdentity) + "\n"), std::string::npos) << written;
            EXPECT_EQ(written.substr(written.size() - 4), "END\n");
        }
        FigurePtr again = Load();
        ASSERT_TRUE(again);
        EXPECT_EQ(Identities(again.get()), "shin:Sword.fig=c thigh:Shield.fig=b arm:Sword.fig=a ");
        // The next attach takes an identity no copy had.
        ASSERT_EQ(AddSegmentFromFile(again.get(), again->rootSegment, Prop("Shield"), nullptr), 1);
        EXPECT_EQ(Identities(again.get()), "shin:Sword.fig=c thigh:Shield.fig=b arm:Sword.fig=a hip:Shield.fig=d ");
        again.reset();
        // Read again (the attach abandoned), a copy attached takes yet another: none is given
        // twice, as a counter read from the file would.
        FigurePtr abandoned = Load();
        ASSERT_EQ(AddSegmentFromFile(abandoned.get(), abandoned->rootSegment, Prop("Shield"), nullptr), 1);
        EXPECT_EQ(Identities(abandoned.get()), "shin:Sword.fig=c thigh:Shield.fig=b arm:Sword.fig=a hip:Shield.fig=e ");
        abandoned.reset();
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

namespace {

// A broken random source: it says it filled the bytes, and gives the same ones every time.
// Past a bound of calls it gives others, so a draw that waits for it to change ends (counted).
long g_brokenCalls = 0;
bool SameBitsEveryTime(std::uint64_t* value) {
    *value = ++g_brokenCalls < 100000 ? 0x00c0ffee00c0ffeeull : 0x9e3779b97f4a7c15ull * std::uint64_t(g_brokenCalls);
    return true;
}

}  // namespace

// The system's random source broken (the same bits at every draw): copies attached in turn,
// and the figure read without its identities file, still each take an identity no other copy
// has, at once; saved and read back, each keeps its own. Before, the second attach waited for
// ever for the source to give another number (the program hung).
TEST_F(CopyIdentitiesTest, ABrokenRandomSourceStillGivesEachCopyItsOwnIdentityAtOnce) {
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    g_brokenCalls = 0;
    RandomSourceForTests(SameBitsEveryTime);
    {
        FigurePtr f = Load();
        ASSERT_TRUE(f);
        for (const char* parent : {"arm.seg", "thigh.seg", "shin.seg"}) {
            ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), parent), Prop("Sword"), nullptr), 1) << parent;
            Identities(f.get());
        }
        EXPECT_EQ(Identities(f.get()), "shin:Sword.fig=c thigh:Sword.fig=b arm:Sword.fig=a ");
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    }
    FigurePtr again = Load();
    ASSERT_TRUE(again);
    EXPECT_EQ(Identities(again.get()), "shin:Sword.fig=c thigh:Sword.fig=b arm:Sword.fig=a ");
    again.reset();
    // Without its identities file: three new ones.
    ASSERT_TRUE(FileDelete(String(dir.File("Hero/Hero.cid").c_str())));
    FigurePtr parted = Load();
    ASSERT_TRUE(parted);
    EXPECT_EQ(Identities(parted.get()), "shin:Sword.fig=d thigh:Sword.fig=e arm:Sword.fig=f ");
    RandomSourceForTests(nullptr);
    EXPECT_LT(g_brokenCalls, 100) << "a draw waited for the source to change";
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// Delete of the segment holding a copy (the copy now hangs from the segment above, before
// another copy of the same figure file), and cut and paste of a segment above a copy, as the
// Character window's commands do them: every copy keeps its identity, saved and read back. A
// copy of a placeholder pasted into another figure, and a tree cut from one figure and pasted
// into another, take new identities there; the tree's attached figure goes with it, listed by
// the figure it joins and no more by the one it left; and an identity once given is never given
// again, also after its copy was taken out and the figure saved.
TEST_F(CopyIdentitiesTest, DeleteCutAndPasteKeepEachCopysIdentityAndACopyOfACopyTakesANewOne) {
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    FigurePtr f = Load();
    ASSERT_TRUE(f);
    ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "arm.seg"), Prop("Sword"), nullptr), 1);
    Identities(f.get());
    ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "hip.seg"), Prop("Sword"), nullptr), 1);
    Identities(f.get());
    ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "shin.seg"), Prop("Shield"), nullptr), 1);
    EXPECT_EQ(Identities(f.get()), "shin:Shield.fig=c arm:Sword.fig=a hip:Sword.fig=b ");

    // The arm deleted: its sword hangs from the hip now, ahead of the hip's own.
    ASSERT_EQ(DeleteFigureSegment(f.get(), SegmentOfFile(f.get(), "arm.seg"), nullptr), kSegmentDeleted);
    EXPECT_EQ(Identities(f.get()), "shin:Shield.fig=c hip:Sword.fig=a hip:Sword.fig=b ");
    // The thigh (holding the shin and its shield) cut and pasted under the hip again.
    Segment* thigh = SegmentOfFile(f.get(), "thigh.seg");
    ASSERT_EQ(CutSegment(f.get(), thigh), 1);
    EXPECT_EQ(Identities(f.get()), "hip:Sword.fig=a hip:Sword.fig=b ");
    ASSERT_TRUE(NamePastedSegment(f.get()));
    ASSERT_EQ(PlacePastedSegment(f.get(), f->rootSegment), thigh);
    EXPECT_EQ(Identities(f.get()), "hip:Sword.fig=a hip:Sword.fig=b shin:Shield.fig=c ");
    ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    f.reset();

    FigurePtr read = Load();
    ASSERT_TRUE(read);
    EXPECT_EQ(Identities(read.get()), "hip:Sword.fig=a hip:Sword.fig=b shin:Shield.fig=c ");
    FigurePtr other(NewEmptyFigure(String(dir.File("Other/Other.fig").c_str())));
    ASSERT_TRUE(other);
    ASSERT_NE(CreateNewSegment(other.get(), nullptr), nullptr);
    ASSERT_EQ(AddSegmentFromFile(other.get(), other->rootSegment, Prop("Sword"), nullptr), 1);
    EXPECT_EQ(Identities(other.get()), "ghost0:Sword.fig=d ");
    // A copy of the shield's placeholder pasted into the other figure: a copy of its own there.
    ASSERT_EQ(CopySegment(read.get(), SegmentOfFile(read.get(), "shin.seg")->firstChild), 1);
    ASSERT_TRUE(NamePastedSegment(other.get()));
    ASSERT_NE(PlacePastedSegment(other.get(), other->rootSegment), nullptr);
    EXPECT_EQ(Identities(other.get()), "ghost0:Sword.fig=d ghost0:Shield.fig=e ");
    // The thigh cut (its shield with it) and the figure saved so; the thigh pasted into the
    // other figure takes an identity there no copy had, and the shield is the other's now.
    thigh = SegmentOfFile(read.get(), "thigh.seg");
    Figure* shield = read->firstAttached;
    while (shield && shield->rootSegment != thigh->firstChild->firstChild->attachedRoot) shield = shield->nextAttached;
    ASSERT_NE(shield, nullptr);
    ASSERT_EQ(CutSegment(read.get(), thigh), 1);
    for (Figure* a = read->firstAttached; a; a = a->nextAttached) EXPECT_NE(a, shield);
    ASSERT_EQ(SaveWithCopies(read.get(), seam), 1);
    ASSERT_TRUE(NamePastedSegment(other.get()));
    ASSERT_EQ(PlacePastedSegment(other.get(), other->rootSegment), thigh);
    EXPECT_EQ(Identities(other.get()), "ghost0:Sword.fig=d ghost0:Shield.fig=e shin:Shield.fig=f ");
    EXPECT_EQ(shield->holder, other.get());
    bool listed = false;
    for (Figure* a = other->firstAttached; a; a = a->nextAttached) listed = listed || a == shield;
    EXPECT_TRUE(listed);
    // The figure it was cut from goes: the other holds all it needs (the shield the copy of
    // the placeholder attached hangs first, under ghost0: the moved one hangs on the shin).
    read.reset();
    EXPECT_EQ(SegmentOfFile(other.get(), "shin.seg")->firstChild->attachedRoot, shield->rootSegment);
    EXPECT_EQ(FileNameOf(shield->rootSegment->name), "boss.seg");
    EXPECT_EQ(thigh->owner, other.get());
    // The shield's identity is never given again.
    FigurePtr saved = Load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(Identities(saved.get()), "hip:Sword.fig=a hip:Sword.fig=b ");
    ASSERT_EQ(AddSegmentFromFile(saved.get(), saved->rootSegment, Prop("Shield"), nullptr), 1);
    EXPECT_EQ(Identities(saved.get()), "hip:Sword.fig=a hip:Sword.fig=b hip:Shield.fig=g ");
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// A figure read with an identities file that does not describe its figure file: none (an
// earlier version's figure, one copied or renamed without it), a placeholder another program
// added, another figure file named. Each copy takes an identity no copy had (the same in every
// read of that figure file in the run: read twice, the same); saved, the figure reads back with
// those identities. A trailing blank line, a Ctrl-Z, line ends of "\r\n" or "\r" alone and an
// editor's byte-order mark are read as they are everywhere; the previous version's file (each
// identity counted out, in decimal, below the next number it kept) reads, each copy taking an
// identity of its own beside its number (every figure of that version counted 1, 2, ...). A file
// that is not whole (cut short at every length, a newer version's, another kind of file, an
// identity of 0, named twice or not in hexadecimal, a counted one past its next) refuses the
// figure, naming it, and is left as it is.
TEST_F(CopyIdentitiesTest, AFileThatDoesNotDescribeItsFigureFileGivesNoCopyAnothersIdentity) {
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    {
        FigurePtr f = Load();
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "arm.seg"), Prop("Sword"), nullptr), 1);
        Identities(f.get());
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "shin.seg"), Prop("Shield"), nullptr), 1);
        Identities(f.get());
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "thigh.seg"), Prop("Sword"), nullptr), 1);
        EXPECT_EQ(Identities(f.get()), "shin:Shield.fig=b thigh:Sword.fig=c arm:Sword.fig=a ");
        // The shin cut with its shield, and let go: the shield's identity is not given again.
        ASSERT_EQ(CutSegment(f.get(), SegmentOfFile(f.get(), "shin.seg")), 1);
        FreePasteBuffer();
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    }
    const std::string figure = ReadFileBytes(dir.File("Hero/Hero.fig"));
    const std::string good = ReadFileBytes(dir.File("Hero/Hero.cid"));
    ASSERT_EQ(good.rfind("CIDS 2 0 1 0 0 0\n", 0), 0u) << good;
    {
        FigurePtr f = Load();
        EXPECT_EQ(Identities(f.get()), "thigh:Sword.fig=c arm:Sword.fig=a ");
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
    // The previous version's file of the same copies: the thigh's sword counted 3, the arm's 1.
    const std::string thighId = IdentityText(SegmentOfFile(Load().get(), "thigh.seg")->firstChild->copyIdentity);
    const std::string armId = IdentityText(SegmentOfFile(Load().get(), "arm.seg")->firstChild->copyIdentity);
    const std::string counted =
        replaced(replaced(replaced(good, "CIDS 2 0 1 0 0 0\n", "CIDS 1 0 1 0 0 0\n4\n"), " " + thighId + "\n", " 3\n"),
                 " " + armId + "\n", " 1\n");
    ASSERT_EQ(counted.find(thighId), std::string::npos) << counted;
    const struct {
        const char* what;
        std::string cid, fig;  // "": as saved; "-": no identities file
        std::string identities;
        bool again;  // read again, the same identities
    } cases[] = {
        {"as saved", "", "", "thigh:Sword.fig=c arm:Sword.fig=a ", false},
        {"a trailing blank line and a Ctrl-Z", good + "\n\x1a", "", "thigh:Sword.fig=c arm:Sword.fig=a ", false},
        {"line ends of CR LF", crlf, "", "thigh:Sword.fig=c arm:Sword.fig=a ", false},
        {"line ends of CR alone", cr, "", "thigh:Sword.fig=c arm:Sword.fig=a ", false},
        {"an editor's byte-order mark", "\xEF\xBB\xBF" + good, "", "thigh:Sword.fig=c arm:Sword.fig=a ", false},
        {"its closing END without its line end", good.substr(0, good.size() - 1), "",
         "thigh:Sword.fig=c arm:Sword.fig=a ", false},
        {"the previous version's", counted, "", "thigh:Sword.fig=d arm:Sword.fig=e ", true},
        {"no identities file", "-", "", "thigh:Sword.fig=f arm:Sword.fig=g ", true},
        {"a placeholder added", "", replaced(figure, thighSword, addedBefore + thighSword),
         "thigh:Sword.fig=h thigh:Sword.fig=i arm:Sword.fig=j ", true},
        {"another figure file named", "", replaced(figure, thighSword, shieldRecord),
         "thigh:Shield.fig=k arm:Sword.fig=l ", true},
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
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        if (c.cid == counted) {
            // Each copy takes an identity of its own (every figure of that version counted 1, 2,
            // ...), and keeps the number that version gave it beside it: its actions name it so.
            EXPECT_EQ(CountedCopyIdentity(SegmentOfFile(f.get(), "thigh.seg")->firstChild->copyIdentity), 3u);
            EXPECT_EQ(CountedCopyIdentity(SegmentOfFile(f.get(), "arm.seg")->firstChild->copyIdentity), 1u);
        }
        if (c.again) {
            FigurePtr again = Load();
            EXPECT_EQ(Identities(again.get()), c.identities);
        }
        // Saved, it reads back with the identities it was given, as its own.
        std::vector<std::uint64_t> given;
        for (const char* parent : {"thigh.seg", "arm.seg"})
            for (Segment* p = SegmentOfFile(f.get(), parent)->firstChild; p; p = p->nextSibling)
                given.push_back(p->copyIdentity);
        f->figureFlags |= kFigureChanged;
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
        EXPECT_EQ(ReadFileBytes(dir.File("Hero/Hero.cid")).rfind("CIDS 2 0 1 0 0 0\n", 0), 0u);
        f.reset();
        FigurePtr again = Load();
        std::vector<std::uint64_t> read;
        for (const char* parent : {"thigh.seg", "arm.seg"})
            for (Segment* p = SegmentOfFile(again.get(), parent)->firstChild; p; p = p->nextSibling)
                read.push_back(p->copyIdentity);
        EXPECT_EQ(read, given);
    }
    // A file at the name that is not whole as this program writes one (another kind of file, a
    // newer version's, one cut short at any length) is never taken for no identities, nor for
    // new identities that a save would write over it: the figure is refused, naming it (the
    // newer version's with its own message), and the file is left as it is.
    ASSERT_TRUE(PutFile(dir.File("Hero/Hero.fig"), figure));
    std::vector<std::pair<std::string, std::string>> refused = {
        {"another kind of file", "FIGU 6 0 1 0 0 0\n"},
        {"a newer version", replaced(good, "CIDS 2", "CIDS 3")},
        {"an identity of 0", replaced(good, " " + thighId + "\n", " 0000000000000000\n")},
        {"an identity named twice", replaced(good, " " + thighId + "\n", " " + armId + "\n")},
        {"an identity not in hexadecimal", replaced(good, " " + thighId + "\n", " " + thighId.substr(0, 15) + "g\n")},
        {"an identity past 16 digits", replaced(good, " " + thighId + "\n", " 0" + thighId + "\n")},
        {"a counted identity past the next one", replaced(counted, "CIDS 1 0 1 0 0 0\n4\n", "CIDS 1 0 1 0 0 0\n2\n")},
    };
    // (All but its closing END's line end: END read whole says the file is whole, below.)
    for (std::size_t length = 0; length + 1 < good.size(); ++length)
        refused.emplace_back("cut at " + std::to_string(length), good.substr(0, length));
    for (const auto& [what, text] : refused) {
        SCOPED_TRACE(what);
        ASSERT_NE(text, good);
        ASSERT_FALSE(text.empty() && what.rfind("cut at", 0) != 0);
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

// A folder standing at the identities file's name is no such file: the figure gives its copies
// new identities, without a word. Its Save, which must write the file there, says it cannot, naming
// it, before it writes anything: the figure file is as it was, the folder stays.
TEST_F(CopyIdentitiesTest, AFolderAtTheIdentitiesFilesNameIsNoneAndTheSaveSaysItCannotWriteIt) {
    constexpr int kMsgFolderAtSavedFile = 13542;
    ASSERT_NO_FATAL_FAILURE(WriteFiles("lib"));
    {
        FigurePtr f = Load();
        ASSERT_EQ(AddSegmentFromFile(f.get(), SegmentOfFile(f.get(), "arm.seg"), Prop("Sword"), nullptr), 1);
        EXPECT_EQ(Identities(f.get()), "arm:Sword.fig=a ");
        ASSERT_EQ(SaveWithCopies(f.get(), seam), 1);
    }
    const std::string cid = dir.File("Hero/Hero.cid");
    ASSERT_TRUE(FileDelete(String(cid.c_str())));
    ASSERT_TRUE(CreateDirectoryPath(String((cid + "/").c_str())));
    const std::string figure = ReadFileBytes(dir.File("Hero/Hero.fig"));
    seam.boxes.clear();
    FigurePtr f = Load();
    ASSERT_TRUE(f);
    EXPECT_EQ(Identities(f.get()), "arm:Sword.fig=b ");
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
