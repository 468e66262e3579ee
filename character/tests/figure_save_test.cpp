// The figure's plain Save (the Character window's Save, the scene's save of a changed figure):
// memory refused at each of its pool requests in turn, quietly (window commands arm no
// recovery point, so a name comes back empty or cut) and with a recovery point armed, fails
// the save whole with every file as it was and the figure still unsaved, or saves every file
// right; the next Save with memory back writes them all. And a prop whose file two copies of
// it hold (a sword in each hand): each Save writes the file once, from the copy changed, never
// taking the program's own write for another program's; two copies changed differently ask
// which to keep.
#include "character/figure_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/figure_edit.h"
#include "character/figure_tools.h"
#include "character/projection_map.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image_cache.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "model/io/skin_file.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_list.h"
#include "testing/japanese_names.h"
#include "testing/pool_refusals.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/test_pictures.h"

namespace {

namespace fs = std::filesystem;

struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};
using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

using Files = std::map<std::string, std::string>;
Files FilesIn(const std::string& folder) {
    Files files;
    for (const std::string& name : FilesBelow(folder)) files[name] = ReadFileBytes(folder + name);
    return files;
}

std::string Names(const Files& files) {
    std::string names;
    for (const auto& [name, bytes] : files) names += name + " (" + std::to_string(bytes.size()) + ")\n";
    return names;
}

// The folder of the figure: in code page 932 a name whose second byte is "\".
std::string HeroName(const Japanese932Scope& japanese) {
    return japanese.Active() ? std::string(KX_HYO KX_SO) : std::string("H\xE9ro");
}

Segment* Find(Figure* figure, const std::string& end) {
    Segment* found = nullptr;
    std::pair<Segment**, const std::string*> search{&found, &end};
    ForEachFigureSegment(&search, figure, 0, nullptr, [](void* c, Segment* s, short, void*) {
        auto* what = static_cast<std::pair<Segment**, const std::string*>*>(c);
        const std::string name = Slashed(s->name);
        if (!*what->first && name.size() >= what->second->size() &&
            name.compare(name.size() - what->second->size(), what->second->size(), *what->second) == 0)
            *what->first = s;
    });
    return found;
}

// The marks a save clears, of every figure and segment of the tree, in walk order.
std::vector<int> Marks(Figure* figure) {
    std::vector<int> marks;
    std::vector<Figure*> figures{figure};
    for (std::size_t i = 0; i < figures.size(); ++i) {
        marks.push_back(figures[i]->figureFlags & (kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged));
        for (Figure* sub = figures[i]->firstAttached; sub; sub = sub->nextAttached) figures.push_back(sub);
    }
    ForEachFigureSegment(&marks, figure, 0, nullptr, [](void* m, Segment* s, short, void*) {
        static_cast<std::vector<int>*>(m)->push_back(s->flags & kSegmentMarksUnsaved);
    });
    return marks;
}

// A figure with every kind of file a plain Save writes, in the folder <hero> of `show`:
// <hero>/<hero>.fig holding body.seg and plate.seg (parts of a folder with a code page 932
// name), its attribute file (a material, a projection map's picture) and skin file; plate.seg
// has decal, colour and group files; a sword (lib/sword.fig with blade.seg) hangs under the
// plate. Saved once: the older files. Then read as the program reads it and changed so that
// every one of those files is written anew: the body moved, the plate's attribute byte and
// skin, a point of the plate's model and its group's name, its decals and colours marked, and
// the sword's blade turned.
class PlainSave {
public:
    explicit PlainSave(const Japanese932Scope& japanese) : hero_(HeroName(japanese)) {
        const std::string parts = hero_ + "/" KX_SO "parts/";
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"parts/body.seg", parts + "body.seg"}, {"parts/plate.seg", parts + "plate.seg"},
                 {"parts/arm.seg", hero_ + "/lib/blade.seg"}})
            EXPECT_TRUE(PutFile(show_.File(to), ReadFileBytes(FigureData(from)))) << to;
        EXPECT_TRUE(PutFile(show_.File(parts + "red.tga"), SolidTestTarga(8, 8, TestRgb{255, 0, 0})));
        BasicAttribute* plain = BasicAttribute::CreatePlain(String(show_.File(parts + "red.mat").c_str()));
        EXPECT_EQ(WriteMaterialFile(plain), 1);
        DestroyMaterial(plain);
        EXPECT_TRUE(PutFile(show_.File(parts + "plate.sur"),
                            "SURF 5 0 1 0 0 0\n0\n1\nred.tga\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n1\n1 2 3 5\n"
                            "0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n"));
        EXPECT_TRUE(PutFile(show_.File(parts + "plate.col"), "COLO 4 0 1 0 0 0\n0\n1\n1\n1\nred.mat\n1 2 3 5\n"));
        EXPECT_TRUE(PutFile(show_.File(parts + "plate.grp"),
                            "GROU 1 0 1 0 0 0\n0\n1\n1.000000 2.000000 3.000000\nbrow\n2\n1\n2\n"));
        // The sword's own file.
        {
            FigurePtr sword(new Figure(MakeSegment(show_.File(hero_ + "/lib/blade.seg")),
                                       String(show_.File(hero_ + "/lib/sword.fig").c_str())));
            SetSegmentOwners(sword.get());
            sword->figureFlags = kFigureChanged;
            EXPECT_EQ(SaveFigure(sword.get()), 1);
        }
        FigurePtr figure(new Figure(MakeSegment(show_.File(parts + "body.seg")), String(Path().c_str())));
        Segment* plate = MakeSegment(show_.File(parts + "plate.seg"), Vec3(3, 0, 0));
        AppendChildSegment(figure->rootSegment, plate);
        SetSegmentOwners(figure.get());
        plate->attributes = FindOrLoadMaterial(String(show_.File(parts + "red.mat").c_str()), nullptr, 1.0f);
        EXPECT_TRUE(AddProjectionMap(figure.get(), plate, String(show_.File(parts + "red.tga").c_str())));
        plate->skins = new SkinRecord{nullptr, 2, 1, nullptr};
        EXPECT_EQ(AttachFigureFile(figure.get(), plate, String(show_.File(hero_ + "/lib/sword.fig").c_str())), 1);
        figure->figureFlags |= kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged;
        EXPECT_EQ(SaveFigure(figure.get()), 1);
        figure.reset();
        ClearMaterialList();
        FreeAllImages();
        older_ = FilesIn(show_.Path());
    }
    ~PlainSave() {
        figure_.reset();
        ClearMaterialList();
        FreeAllImages();
    }

    std::string Path() const { return show_.File(hero_ + "/" + hero_ + ".fig"); }
    const std::string& Folder() const { return show_.Path(); }
    const Files& Older() const { return older_; }
    Figure* figure() const { return figure_.get(); }

    // The older files back as they were, the figure read from them and changed; false when
    // it could not be had.
    bool Begin() {
        figure_.reset();
        ClearMaterialList();
        FreeAllImages();
        for (const std::string& name : FilesBelow(show_.Path())) FileDelete(String(show_.File(name).c_str()));
        for (const auto& [name, bytes] : older_)
            if (!PutFile(show_.File(name), bytes)) return false;
        // The files were put back by the test, not read by a document.
        ForgetFileStamps();
        figure_.reset(LoadFigure(String(Path().c_str())));
        if (!figure_ || !figure_->firstAttached) return false;
        Segment* body = Find(figure_.get(), "body.seg");
        Segment* plate = Find(figure_.get(), "plate.seg");
        Segment* blade = Find(figure_.get(), "blade.seg");
        if (!body || !plate || !blade || !plate->skins || LoadSegmentModel(plate) != 1 || !plate->groups) return false;
        body->offset.x += 1;
        MarkSegmentChanged(figure_.get(), body);
        plate->attributeByte ^= 1;
        plate->skins->second = 3;
        figure_->figureFlags |= kFigureAttributesChanged | kFigureSkinsChanged;
        (*plate->ModelSplines())->first->vectors[0] += 1;
        plate->groups->name += "s";
        plate->flags |= SEG_MODEL_CHANGED | SEG_GROUPS_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;
        blade->orientation.x += 15;
        MarkSegmentChanged(figure_.get(), blade);
        return true;
    }

private:
    TempDir show_;
    std::string hero_;
    Files older_;
    FigurePtr figure_;
};

// One plain Save of the changed figure with memory refused as `fault` sets, then one with
// memory back.
struct Outcome {
    bool saved = false, threw = false;
    std::vector<RecordingSeam::Box> boxes;
    Files files;       // after the save
    bool marksKept = false;
    bool savedAgain = false;
    Files filesAgain;  // after the next Save
    std::vector<RecordingSeam::Box> boxesAgain;
};

class FigurePlainSave : public ::testing::Test {
protected:
    FigurePlainSave() : cwd_(fs::current_path()) {
        // Nothing of a save may land in the process's current folder.
        fs::current_path(current_.Path());
        SetSavesFlushedToDisk(false);
    }
    ~FigurePlainSave() override {
        SetSavesFlushedToDisk(true);
        fs::current_path(cwd_);
        ClearMaterialList();
        FreeAllImages();
    }

    Outcome Save(PlainSave& plain, PoolFaultMode mode, long long n, bool armed, long long* requests = nullptr) {
        Outcome outcome;
        EXPECT_TRUE(plain.Begin());
        if (::testing::Test::HasFailure()) return outcome;
        const std::vector<int> marks = Marks(plain.figure());
        seam.boxes.clear();
        SetPoolFaults(mode, n);
        try {
            std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
            outcome.saved = SaveFigure(plain.figure()) == 1;
        } catch (const std::bad_alloc&) {
            outcome.threw = true;
        }
        if (requests) *requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        outcome.boxes = seam.boxes;
        outcome.files = FilesIn(plain.Folder());
        outcome.marksKept = Marks(plain.figure()) == marks;
        EXPECT_TRUE(fs::is_empty(current_.Path())) << "written in the current folder";
        seam.boxes.clear();
        outcome.savedAgain = SaveFigure(plain.figure()) == 1;
        outcome.boxesAgain = seam.boxes;
        outcome.filesAgain = FilesIn(plain.Folder());
        return outcome;
    }

    // Every `parts`-th request of the save from `first` on refused in turn, quietly and with a
    // recovery point armed (under Wine, where a save costs several times as much, one in
    // thirteen of those).
    void Sweep(long long first, long long parts) {
        Japanese932Scope japanese;
        PlainSave plain(japanese);
        ASSERT_FALSE(HasFailure());
        long long requests = 0;
        const Outcome whole = Save(plain, PoolFaultMode::kCount, 0, false, &requests);
        ASSERT_TRUE(whole.saved);
        ASSERT_TRUE(whole.boxes.empty()) << whole.boxes.front().text;
        const Files clean = whole.files;
        // Every file written anew, and nothing else left.
        for (const auto& [name, bytes] : plain.Older()) EXPECT_EQ(clean.count(name), 1u) << name;
        EXPECT_EQ(clean.size(), plain.Older().size()) << Names(clean);
        int changed = 0;
        for (const auto& [name, bytes] : clean) changed += plain.Older().at(name) != bytes;
        EXPECT_GE(changed, 6) << Names(clean);
        ASSERT_GT(requests, 100);
#ifdef _WIN32
        const long long step = 13 * parts;
#else
        const long long step = parts;
#endif
        for (const bool armed : {false, true}) {
            SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
            int failed = 0;
            for (long long n = first; n <= requests && !HasFailure(); n += step) {
                SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
                const Outcome o = Save(plain, PoolFaultMode::kNth, n, armed);
                EXPECT_FALSE(o.saved && o.threw);
                if (o.saved) {
                    EXPECT_TRUE(o.boxes.empty()) << o.boxes.front().text;
                    EXPECT_EQ(o.files, clean) << Names(o.files);
                } else {
                    ++failed;
                    // Said once, Low Memory (left by the exception: said where it is caught).
                    EXPECT_TRUE(SaidLowMemoryOnly(o.boxes, o.threw));
                    EXPECT_EQ(o.files, plain.Older()) << "a failed save changed or left files:\n" << Names(o.files);
                    EXPECT_TRUE(o.marksKept) << "the figure's marks were cleared";
                }
                // The next Save with memory back writes every file right.
                EXPECT_TRUE(o.savedAgain);
                EXPECT_TRUE(o.boxesAgain.empty()) << o.boxesAgain.front().text;
                EXPECT_EQ(o.filesAgain, clean) << Names(o.filesAgain);
            }
            EXPECT_GT(failed, 0);
        }
    }

    RecordingSeam seam;

private:
    fs::path cwd_;
    TempDir current_;
};

}  // namespace

// The changed figure (its file, attribute and skin files, a model with its decal, colour and
// group files, an attached sword's file) saved as the disk fills: natively a disk that takes no
// file past a size, each limit from nothing to one byte short of each file's size. The Save
// fails saying so once, as a full disk naming the file it met (no trouble message of the
// figure's, its models' or its attribute and skin files'), every file as it was, the figure
// still to be saved; the next Save with room writes every file.
TEST_F(FigurePlainSave, ADiskThatFillsIsToldOnceAsAFullDiskJapanese) {
#ifdef _WIN32
    GTEST_SKIP() << "a disk that fills under Wine: kx_character_disk_full";
#else
    constexpr int kMsgDiskFull = 13596;
    Japanese932Scope japanese;
    PlainSave plain(japanese);
    ASSERT_FALSE(HasFailure());
    std::set<long> limits = {0, 1};
    for (const auto& [name, bytes] : plain.Older()) limits.insert(static_cast<long>(bytes.size()) - 1);
    const std::string words = ResString(kMsgDiskFull).Text();
    for (const long limit : limits) {
        if (limit < 0) continue;
        SCOPED_TRACE("files may hold " + std::to_string(limit) + " bytes");
        ASSERT_TRUE(plain.Begin());
        seam.boxes.clear();
        {
            FailingSave full(std::string(), limit);
            EXPECT_EQ(SaveFigure(plain.figure()), 0);
        }
        ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
        EXPECT_NE(seam.boxes[0].text.find(words.substr(words.find("%s") + 2)), std::string::npos)
            << seam.boxes[0].text;
        EXPECT_EQ(FilesIn(plain.Folder()), plain.Older());
        EXPECT_TRUE(IsFigureModified(plain.figure()));
    }
    seam.boxes.clear();
    EXPECT_EQ(SaveFigure(plain.figure()), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_FALSE(IsFigureModified(plain.figure()));
#endif
}

// The sweep runs in three parts, each a test of its own, so that they run side by side.
TEST_F(FigurePlainSave, MemoryRefusedAtEachRequestSavesEveryFileRightOrChangesNoneJapanese) { Sweep(1, 3); }
TEST_F(FigurePlainSave, MemoryRefusedAtEachRequestSavesEveryFileRightOrChangesNoneSecondPartJapanese) { Sweep(2, 3); }
TEST_F(FigurePlainSave, MemoryRefusedAtEachRequestSavesEveryFileRightOrChangesNoneThirdPartJapanese) { Sweep(3, 3); }

namespace {

constexpr int kMsgCopiesChangedApart = 13590;

// A figure holding two copies of one prop: <hero>/lib/sword.fig (its blade, blade.seg) hangs
// under the left hand and under the right hand of <hero>/<hero>.fig, both attached as the
// Character window attaches them.
struct TwoSwords {
    explicit TwoSwords(const Japanese932Scope& japanese) : hero(HeroName(japanese)) {
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"parts/body.seg", hero + "/hand_l.seg"}, {"parts/body.seg", hero + "/hand_r.seg"},
                 {"parts/arm.seg", hero + "/lib/blade.seg"}})
            EXPECT_TRUE(PutFile(show.File(to), ReadFileBytes(FigureData(from)))) << to;
        {
            FigurePtr sword(new Figure(MakeSegment(show.File(hero + "/lib/blade.seg")), String(Sword().c_str())));
            SetSegmentOwners(sword.get());
            sword->figureFlags = kFigureChanged;
            EXPECT_EQ(SaveFigure(sword.get()), 1);
        }
        figure.reset(new Figure(MakeSegment(show.File(hero + "/hand_l.seg")), String(Path().c_str())));
        figure->rootSegment->nextSibling = MakeSegment(show.File(hero + "/hand_r.seg"), Vec3(10, 0, 0));
        SetSegmentOwners(figure.get());
        figure->figureFlags |= kFigureChanged;
        for (Segment* hand : {figure->rootSegment, figure->rootSegment->nextSibling})
            EXPECT_EQ(AttachFigureFile(figure.get(), hand, String(Sword().c_str())), 1);
    }
    std::string Path() const { return show.File(hero + "/" + hero + ".fig"); }
    std::string Sword() const { return show.File(hero + "/lib/sword.fig"); }
    // A figure file <hero>/lib/<name>.fig beside the sword, of one segment, to hang on a copy.
    std::string Prop(const std::string& name) const {
        const std::string path = show.File(hero + "/lib/" + name + ".fig");
        EXPECT_TRUE(PutFile(show.File(hero + "/lib/" + name + ".seg"), ReadFileBytes(FigureData("parts/arm.seg"))));
        FigurePtr prop(new Figure(MakeSegment(show.File(hero + "/lib/" + name + ".seg")), String(path.c_str())));
        SetSegmentOwners(prop.get());
        prop->figureFlags = kFigureChanged;
        EXPECT_EQ(SaveFigure(prop.get()), 1);
        return path;
    }
    // Hangs the prop `name` on the blade of the copy in the left (0) or right (1) hand, as the
    // Character window's Add Segment of a figure file does.
    void Hang(int hand, const std::string& name) {
        const std::string prop = Prop(name);
        ASSERT_EQ(AddSegmentFromFile(figure.get(), Blade(hand), String(prop.c_str()), nullptr), 1);
    }
    // The blade of the copy in the left (0) or right (1) hand.
    Segment* Blade(int hand) const {
        Figure* copy = figure->firstAttached;
        for (int i = 0; i < hand && copy; ++i) copy = copy->nextAttached;
        return copy ? copy->rootSegment : nullptr;
    }
    // Turns a copy's blade as the Character window's rotate tool does.
    void Turn(int hand, float degrees) {
        Segment* blade = Blade(hand);
        ASSERT_NE(blade, nullptr);
        blade->orientation.x = degrees;
        MarkSegmentChanged(figure.get(), blade);
    }

    TempDir show;
    std::string hero;
    FigurePtr figure;
};

// The blade's turn the sword's file holds, read as the program reads it.
float SavedTurn(const std::string& sword) {
    FigurePtr read(LoadFigure(String(sword.c_str())));
    return read && read->rootSegment ? read->rootSegment->orientation.x : -1.0f;
}

// The blade's place (its offset's y) the sword's file holds.
float SavedRise(const std::string& sword) {
    FigurePtr read(LoadFigure(String(sword.c_str())));
    return read && read->rootSegment ? read->rootSegment->offset.y : -1.0f;
}

// The figure files the props the sword's file hangs on its blade are read from, by name.
std::vector<std::string> SavedProps(const std::string& sword) {
    std::vector<std::string> props;
    FigurePtr read(LoadFigure(String(sword.c_str())));
    for (const Figure* sub = read ? read->firstAttached : nullptr; sub; sub = sub->nextAttached)
        props.push_back(sub->path.FileName().Text());
    return props;
}

std::vector<int> BoxIds(const std::vector<RecordingSeam::Box>& boxes) {
    std::vector<int> ids;
    for (const RecordingSeam::Box& box : boxes) ids.push_back(box.textId);
    return ids;
}

}  // namespace

// Saved right after the copies were attached (each marked changed as it came), saved again,
// then the copies turned in turn with a Save after each: no Save asks about another program,
// each writes the sword's file once (no save of one file twice), and what the file holds is the
// copy the user changed last. Read back, both copies are the sword as saved and the holder
// holds them where it did.
TEST(FigureCopiesSave, TwoCopiesOfOnePropAreSavedOnceEachTimeWithoutAskingJapanese) {
    RecordingSeam seam;
    Japanese932Scope japanese;
    TwoSwords swords(japanese);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_NE(swords.Blade(1), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "saved after the attach" : "saved again");
        EXPECT_EQ(SaveFigure(swords.figure.get()), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_FALSE(IsFigureModified(swords.figure.get()));
    }
    EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), 0.0f);
    for (const auto& [hand, degrees] : std::vector<std::pair<int, float>>{{0, 30}, {1, 60}, {0, 90}, {1, 120}}) {
        SCOPED_TRACE("the copy in hand " + std::to_string(hand) + " turned " + std::to_string(degrees));
        swords.Turn(hand, degrees);
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), degrees);
        EXPECT_TRUE(UnfinishedFiles(swords.show.Path() + swords.hero).empty());
    }
    // Read back: each copy is the sword as saved, under its hand.
    const std::string path = swords.Path();
    swords.figure.reset();
    FigurePtr back(LoadFigure(String(path.c_str())));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->firstAttached && back->firstAttached->nextAttached);
    for (Figure* copy = back->firstAttached; copy; copy = copy->nextAttached)
        EXPECT_FLOAT_EQ(copy->rootSegment->orientation.x, 120.0f);
    // (Each hangs from a placeholder among its hand's children.)
    ASSERT_TRUE(back->rootSegment->firstChild && back->rootSegment->nextSibling->firstChild);
    EXPECT_EQ(back->rootSegment->firstChild->attachedRoot, back->firstAttached->rootSegment);
    EXPECT_EQ(back->rootSegment->nextSibling->firstChild->attachedRoot, back->firstAttached->nextAttached->rootSegment);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    back.reset();
    ClearMaterialList();
}

// Both copies turned before one Save. Turned alike, the file is written once and nothing is
// asked. Turned differently, the Save asks which copy's changes the file keeps, naming the
// file and both hands (the copy on hand_l and the copy on hand_r): Yes keeps the first's, No
// the other's, and either way the next Save asks nothing more; Cancel saves nothing, every
// file as it was and both copies still to be saved.
TEST(FigureCopiesSave, TwoCopiesChangedDifferentlyAskWhichToKeepJapanese) {
    Japanese932Scope japanese;
    const struct {
        const char* what;
        float left, right;
        short answer;  // -2: no question
        float kept;
    } cases[] = {
        {"alike", 40, 40, -2, 40},
        {"apart, Yes", 10, 20, 1, 10},
        {"apart, No", 10, 20, 0, 20},
        {"apart, Cancel", 10, 20, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSeam seam;
        TwoSwords swords(japanese);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        const Files before = FilesIn(swords.show.Path());
        swords.Turn(0, c.left);
        swords.Turn(1, c.right);
        seam.boxes.clear();
        if (c.answer != -2) seam.boxAnswers = {c.answer};
        const int saved = SaveFigure(swords.figure.get());
        if (c.answer == -2) {
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        } else {
            ASSERT_EQ(BoxIds(seam.boxes), std::vector<int>{0}) << seam.boxes.front().text;
            const std::string text = Slashed(seam.boxes[0].text);
            const std::string expected = Slashed(ResStringFormat(kMsgCopiesChangedApart, swords.Sword().c_str(),
                                                                 "hand_l.seg", "hand_r.seg", "hand_l.seg",
                                                                 "hand_r.seg")
                                                     .Text());
            EXPECT_EQ(text, expected);
        }
        if (c.answer == -1) {
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(FilesIn(swords.show.Path()), before);
            EXPECT_TRUE(IsFigureModified(swords.figure->firstAttached));
            EXPECT_TRUE(IsFigureModified(swords.figure->firstAttached->nextAttached));
        } else {
            EXPECT_EQ(saved, 1);
            EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), c.kept);
            EXPECT_FALSE(IsFigureModified(swords.figure.get()));
            // Asked once: the next Save asks nothing.
            seam.boxes.clear();
            EXPECT_EQ(SaveFigure(swords.figure.get()), 1);
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        }
        swords.figure.reset();
        ClearMaterialList();
    }
}

namespace {

constexpr int kMsgCopyMissesSavedChanges = 13595;

// The question of a copy that does not hold what the sword's file holds, as the user reads it.
std::string MissesSavedChanges(const TwoSwords& swords, const char* place) {
    return Slashed(ResStringFormat(kMsgCopyMissesSavedChanges, swords.Sword().c_str(), place, place).Text());
}

}  // namespace

// Both copies turned differently and the Save answered: the copy turned down then shows the
// turn the file keeps, and the figure is saved. Moved again (its blade raised) and saved, the
// file keeps the turn the user chose with the new rise, asking nothing: the turned-down turn
// never reaches the file.
TEST(FigureCopiesSave, ACopyTurnedDownShowsTheVersionKeptAndItsNextSaveKeepsItJapanese) {
    Japanese932Scope japanese;
    const struct {
        const char* what;
        short answer;
        int turnedDown;
        float kept;
    } cases[] = {{"Yes: hand_l's kept", 1, 1, 10}, {"No: hand_r's kept", 0, 0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSeam seam;
        TwoSwords swords(japanese);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        swords.Turn(0, 10);
        swords.Turn(1, 20);
        seam.boxAnswers = {c.answer};
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        ASSERT_EQ(BoxIds(seam.boxes), std::vector<int>{0});
        EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), c.kept);
        EXPECT_FLOAT_EQ(swords.Blade(c.turnedDown)->orientation.x, c.kept) << "the copy turned down kept its turn";
        EXPECT_FALSE(IsFigureModified(swords.figure.get()));
        Segment* blade = swords.Blade(c.turnedDown);
        blade->offset.y = 5;
        MarkSegmentChanged(swords.figure.get(), blade);
        seam.boxes.clear();
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), c.kept);
        EXPECT_FLOAT_EQ(SavedRise(swords.Sword()), 5.0f);
        EXPECT_FLOAT_EQ(swords.Blade(1 - c.turnedDown)->offset.y, 5.0f);
        swords.figure.reset();
        ClearMaterialList();
    }
}

// A ring hung on the left copy's blade and saved: the file holds the ring, and the right copy,
// which cannot take it, holds another version. A bracelet then hung on the right copy's blade
// and saved: its version would drop the ring, so the Save asks, naming the file and the right
// hand, and nothing else (no question about another program). No keeps the ring, the right
// copy stays changed and the next Save asks again; Yes writes the bracelet over it; Cancel
// saves nothing. A copy that kept its own changes though the user kept the other's (the left
// ring against a right turn, Yes to the left) stays changed too, and its next Save asks.
TEST(FigureCopiesSave, ASaveFromOneCopyNeverDropsWhatAnotherWroteUnaskedJapanese) {
    Japanese932Scope japanese;
    const struct {
        const char* what;
        std::vector<short> answers;  // to the bracelet's saves, in turn
        std::vector<std::string> kept;
    } cases[] = {
        {"No, then No", {0, 0}, {"ring.fig"}},
        {"No, then Yes", {0, 1}, {"bracelet.fig"}},
        {"Yes", {1}, {"bracelet.fig"}},
        {"Cancel", {-1}, {"ring.fig"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSeam seam;
        TwoSwords swords(japanese);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        swords.Hang(0, "ring");
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_EQ(SavedProps(swords.Sword()), std::vector<std::string>{"ring.fig"});
        EXPECT_FALSE(IsFigureModified(swords.figure.get()));
        swords.Hang(1, "bracelet");
        ASSERT_FALSE(::testing::Test::HasFailure());
        for (std::size_t n = 0; n < c.answers.size(); ++n) {
            SCOPED_TRACE("save " + std::to_string(n + 1));
            seam.boxes.clear();
            seam.boxAnswers = {c.answers[n]};
            const Files before = FilesIn(swords.show.Path());
            const int saved = SaveFigure(swords.figure.get());
            ASSERT_EQ(BoxIds(seam.boxes), std::vector<int>{0});
            EXPECT_EQ(Slashed(seam.boxes[0].text), MissesSavedChanges(swords, "hand_r.seg"));
            EXPECT_EQ(saved, c.answers[n] == -1 ? 0 : 1);
            if (c.answers[n] != 1) {
                EXPECT_TRUE(IsFigureModified(swords.figure.get()));
                EXPECT_EQ(SavedProps(swords.Sword()), std::vector<std::string>{"ring.fig"});
                if (c.answers[n] == -1) {
                    EXPECT_EQ(FilesIn(swords.show.Path()), before);
                }
            }
        }
        EXPECT_EQ(SavedProps(swords.Sword()), c.kept);
        if (c.kept.front() == "bracelet.fig") {
            // Written over the ring as the user chose; the left copy keeps its ring, unchanged.
            EXPECT_FALSE(IsFigureModified(swords.figure.get()));
            seam.boxes.clear();
            EXPECT_EQ(SaveFigure(swords.figure.get()), 1);
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            EXPECT_EQ(SavedProps(swords.Sword()), c.kept);
        }
        swords.figure.reset();
        ClearMaterialList();
    }
    // The ring against a turn of the other copy, the ring kept: the turned copy stays changed.
    RecordingSeam seam;
    TwoSwords swords(japanese);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    swords.Hang(0, "ring");
    swords.Turn(1, 45);
    seam.boxAnswers = {1};
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    ASSERT_EQ(BoxIds(seam.boxes), std::vector<int>{0});
    EXPECT_EQ(SavedProps(swords.Sword()), std::vector<std::string>{"ring.fig"});
    EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), 0.0f);
    EXPECT_TRUE(IsFigureModified(swords.figure->firstAttached->nextAttached));
    seam.boxes.clear();
    seam.boxAnswers = {0};
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    ASSERT_EQ(BoxIds(seam.boxes), std::vector<int>{0});
    EXPECT_EQ(Slashed(seam.boxes[0].text), MissesSavedChanges(swords, "hand_r.seg"));
    EXPECT_EQ(SavedProps(swords.Sword()), std::vector<std::string>{"ring.fig"});
    EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), 0.0f);
    swords.figure.reset();
    ClearMaterialList();
}

namespace {

// The x of the first point of a copy's model, as the copy holds it.
float FirstPointX(Segment* s) {
    SplineNode** model = s ? s->ModelSplines() : nullptr;
    return model && *model && (*model)->first ? (*model)->first->vectors[0] : -999.0f;
}

// Moves the first point of a copy's model, as the Sculpture window's move does.
void MoveFirstPoint(Segment* s, float x) {
    (*s->ModelSplines())->first->vectors[0] = x;
    s->flags |= SEG_MODEL_CHANGED;
}

}  // namespace

// Three copies of the sword (a second one on the right hand), each turned differently: the
// Save asks once for each other copy, naming the two on the right hand apart (hand_r.seg (1)
// and (2)), the user keeps hand_l's twice, and every copy then shows
// the turn the file keeps; nothing is left to save. The third copy turned again and saved: its
// new turn is written, asking nothing, and every copy shows it.
TEST(FigureCopiesSave, ThreeCopiesTurnedApartKeepTheAnswerAndShowItJapanese) {
    Japanese932Scope japanese;
    RecordingSeam seam;
    TwoSwords swords(japanese);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_EQ(AttachFigureFile(swords.figure.get(), swords.figure->rootSegment->nextSibling,
                               String(swords.Sword().c_str())),
              1);
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ASSERT_NE(swords.Blade(2), nullptr);
    swords.Turn(0, 10);
    swords.Turn(1, 20);
    swords.Turn(2, 30);
    seam.boxAnswers = {1, 1};
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    ASSERT_EQ(BoxIds(seam.boxes), (std::vector<int>{0, 0}));
    // Each question names the copy it asks about apart from the other on the same hand.
    for (int n = 0; n < 2; ++n) {
        const std::string right = n == 0 ? "hand_r.seg (1)" : "hand_r.seg (2)";
        EXPECT_EQ(Slashed(seam.boxes[n].text),
                  Slashed(ResStringFormat(kMsgCopiesChangedApart, swords.Sword().c_str(), "hand_l.seg",
                                          right.c_str(), "hand_l.seg", right.c_str())
                              .Text()));
    }
    EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), 10.0f);
    for (int copy = 0; copy < 3; ++copy) EXPECT_FLOAT_EQ(swords.Blade(copy)->orientation.x, 10.0f) << copy;
    EXPECT_FALSE(IsFigureModified(swords.figure.get()));
    seam.boxes.clear();
    swords.Turn(2, 50);
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_FLOAT_EQ(SavedTurn(swords.Sword()), 50.0f);
    for (int copy = 0; copy < 3; ++copy) EXPECT_FLOAT_EQ(swords.Blade(copy)->orientation.x, 50.0f) << copy;
    swords.figure.reset();
    ClearMaterialList();
}

// The blade's model moved apart in the two copies, the Save answered "keep hand_l's": the
// model file holds hand_l's, and the copy turned down (whose model no placement can give)
// stays changed. Its next Save asks before it writes over the file; No keeps the file, and
// asks again the Save after; Yes writes it.
TEST(FigureCopiesSave, AModelTurnedDownStaysChangedAndItsNextSaveAsksJapanese) {
    Japanese932Scope japanese;
    RecordingSeam seam;
    TwoSwords swords(japanese);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    for (int copy = 0; copy < 2; ++copy) ASSERT_EQ(LoadSegmentModel(swords.Blade(copy)), 1);
    MoveFirstPoint(swords.Blade(0), 11);
    MoveFirstPoint(swords.Blade(1), 22);
    seam.boxAnswers = {1};
    ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
    EXPECT_EQ(BoxIds(seam.boxes), std::vector<int>{0});
    const std::string blade = swords.show.File(swords.hero + "/lib/blade.seg");
    const auto saved = [&] {
        FigurePtr read(new Figure(MakeSegment(blade), String(swords.Sword().c_str())));
        return LoadSegmentModel(read->rootSegment) == 1 ? FirstPointX(read->rootSegment) : -1.0f;
    };
    EXPECT_FLOAT_EQ(saved(), 11.0f);
    EXPECT_TRUE(IsFigureModified(swords.figure.get()));
    EXPECT_TRUE(swords.Blade(1)->flags & SEG_MODEL_CHANGED);
    const std::string asked = Slashed(ResStringFormat(kMsgCopyMissesSavedChanges, blade.c_str(), "hand_r.seg",
                                                      "hand_r.seg")
                                          .Text());
    for (const short answer : {0, 0, 1}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        seam.boxes.clear();
        seam.boxAnswers = {answer};
        ASSERT_EQ(SaveFigure(swords.figure.get()), 1);
        ASSERT_EQ(BoxIds(seam.boxes), std::vector<int>{0});
        EXPECT_EQ(Slashed(seam.boxes[0].text), asked);
        EXPECT_FLOAT_EQ(saved(), answer ? 22.0f : 11.0f);
        EXPECT_EQ(IsFigureModified(swords.figure.get()), answer == 0);
    }
    swords.figure.reset();
    ClearMaterialList();
}
