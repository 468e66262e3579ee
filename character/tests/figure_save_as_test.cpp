// A figure saved as a new figure under the faults a user meets: a move into place refused
// (a scanner holding the file), the disk full, memory refused at any request (quietly, as
// window commands arm no recovery point, and with one armed). A Save As that reports failure
// leaves every file as it was and nothing it wrote; one that reports success wrote every file
// whole in the folder chosen, its decal and colour files naming the figure's own copies of
// their pictures and materials there. Nothing is written in the process's current folder.
// Also a renumbering Save As: decals and colours stay on their patches.
#include "character/figure_save_as.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "character/figure_file.h"
#include "character/pose.h"
#include "character/projection_map.h"
#include "character/tests/figure_fixtures.h"
#include "character/tests/strip_model.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image_cache.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "model/io/skin_file.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "testing/editor_forms.h"
#include "testing/failing_reads.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/test_pictures.h"

namespace {

namespace fs = std::filesystem;

struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};
using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

// Files written and read through the program's own opens, which take names in the code page.
bool Put(const std::string& path, const std::string& bytes) {
    if (!CreateDirectoryPath(String(path.c_str()))) return false;
    std::FILE* f = FileOpenStream(String(path.c_str()), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

std::string Bytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = FileOpenStream(String(path.c_str()), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Every file below a folder (leftovers of a save, ".~" names, among them) with its bytes.
using Files = std::map<std::string, std::string>;
Files FilesIn(const std::string& folder) {
    Files files;
    for (const std::string& name : FilesBelow(folder)) files[name] = Bytes(folder + name);
    return files;
}

// A path with "/" between its folders, once each (the native build joins "\\" to "/").
std::string Plain(const std::string& path) {
    std::string plain;
    for (char c : Slashed(path))
        if (c != '/' || plain.empty() || plain.back() != '/') plain += c;
    return plain;
}

// The names of the figure's segments below `folder`, or whole where they are elsewhere.
std::vector<std::string> NamesBelow(Figure* figure, const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : SegmentNames(figure)) {
        const std::string plain = Plain(name), root = Plain(folder);
        names.push_back(plain.rfind(root, 0) == 0 ? plain.substr(root.size()) : plain);
    }
    return names;
}

std::string Names(const Files& files) {
    std::string names;
    for (const auto& [name, bytes] : files) names += name + " (" + std::to_string(bytes.size()) + ")\n";
    return names;
}

// A decal file of one decal (one item on the patch of the corner ids `ids`) whose picture is
// `picture`, and a colour file of one material node (`material`) on the same patch.
std::string Decals(const std::string& picture, const std::string& ids) {
    return "SURF 5 0 1 0 0 0\n0\n1\n" + picture + "\n0 0 0\n0 0 1 1\n0 1 1 1 1 0\n1\n" + ids +
           "\n0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n1 1 0 0 0 0 0 0 0\n0 1 0 0 0 0 0 0 0\n";
}
std::string Colours(const std::string& material, const std::string& ids) {
    return "COLO 4 0 1 0 0 0\n0\n1\n1\n1\n" + material + "\n" + ids + "\n";
}

void WriteMaterial(const std::string& path) {
    BasicAttribute* plain = BasicAttribute::CreatePlain(String(path.c_str()));
    EXPECT_TRUE(CreateDirectoryPath(String(path.c_str())));
    EXPECT_EQ(WriteMaterialFile(plain), 1);
    DestroyMaterial(plain);
}

// The picture its decals name: in code page 932 a Japanese name whose second byte is "\".
std::string PictureName(const Japanese932Scope& japanese) {
    return japanese.Active() ? std::string(KX_HYO KX_SO ".tga") : std::string("gr\xFCn.tga");
}

// The figure the Save As copies, in `elsewhere`: body.seg and arm.seg below it, both read
// (so each is written anew at its new place); the arm's decal file names a picture larger
// than every other file of the save (..\lib\<picture>), which a projection map of the arm
// names too, and its colour file names the material the body's attributes name
// (..\lib\red.mat); the arm is skinned to the body, and the old figure has a preview. In the
// new folder stands an earlier figure of the name (Hero.fig, its attribute and skin files),
// which the user agreed to replace.
struct CopiedFigure {
    CopiedFigure(const TempDir& elsewhere, const TempDir& show, const std::string& picture) {
        CopyFigureFixtures(elsewhere, {"parts/body.seg", "parts/arm.seg"});
        EXPECT_TRUE(Put(elsewhere.File("lib/" + picture), SolidTestTarga(64, 64, TestRgb{0, 128, 255})));
        const std::string red = elsewhere.File("lib/red.mat");
        WriteMaterial(red);
        EXPECT_TRUE(Put(elsewhere.File("parts/arm.sur"), Decals("..\\lib\\" + picture, "1 2 2 1")));
        EXPECT_TRUE(Put(elsewhere.File("parts/arm.col"), Colours("..\\lib\\red.mat", "1 2 2 1")));
        EXPECT_TRUE(Put(elsewhere.File("old.pre"), "the old figure's preview"));
        figure.reset(new Figure(MakeSegment(elsewhere.File("parts/body.seg")),
                                String(elsewhere.File("old.fig").c_str())));
        Segment* arm = MakeSegment(elsewhere.File("parts/arm.seg"));
        AppendChildSegment(figure->rootSegment, arm);
        SetSegmentOwners(figure.get());
        figure->rootSegment->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
        EXPECT_TRUE(AddProjectionMap(figure.get(), arm, String(elsewhere.File("lib/" + picture).c_str())));
        arm->skins = new SkinRecord{nullptr, 2, 1, nullptr};
        EXPECT_EQ(UpdateSegmentBounds(figure->rootSegment), 1);
        for (const auto& [name, bytes] : kEarlier) EXPECT_TRUE(Put(show.File(name), bytes)) << name;
        path = figure->path.Text();
        names = SegmentNames(figure.get());
    }
    static const Files kEarlier;
    FigurePtr figure;
    std::string path;
    std::vector<std::string> names;
};

const Files CopiedFigure::kEarlier = {{"Hero/Hero.fig", "FIGU 6 the earlier figure\n"},
                                      {"Hero/Hero.att", "the earlier figure's attributes\n"},
                                      {"Hero/Hero.ski", "the earlier figure's skins\n"}};

// What one Save As did.
struct Outcome {
    bool saved = false;
    bool threw = false;  // left by the exception of memory refused
    std::vector<RecordingSeam::Box> boxes;
};

class FigureSaveAsFaults : public ::testing::Test {
protected:
    FigureSaveAsFaults() : cwd_(fs::current_path()) {
        // Nothing of a save may land in the process's current folder: an empty one, looked at
        // after every try.
        fs::current_path(current_.Path());
        SetSavesFlushedToDisk(false);
    }
    ~FigureSaveAsFaults() override {
        SetSavesFlushedToDisk(true);
        fs::current_path(cwd_);
        ClearMaterialList();
        FreeAllImages();
    }

    // The Save As typed "Hero" beside the scene, with `fault` set just before it and `clear`
    // run just after; every file of both folders and of the current folder held to what a
    // user relies on. `clean`, once known, is what the Save As without a fault writes.
    Outcome SaveAs(const std::function<void(const TempDir& show)>& fault, const std::function<void()>& clear,
                   bool armed = false, Files* written = nullptr) {
        Outcome outcome;
        {
            Japanese932Scope japanese;
            TempDir elsewhere, show;
            CopiedFigure copy(elsewhere, show, PictureName(japanese));
            elsewhere_ = elsewhere.Path();
            const Files elsewhereBefore = FilesIn(elsewhere.Path()), showBefore = FilesIn(show.Path());
            // As the window gives them.
            const String folder(show.Path().c_str()), typed("Hero");
            seam.boxes.clear();
            fault(show);
            try {
                std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
                outcome.saved = SaveFigureAsNamed(copy.figure.get(), folder, typed, false) == 1;
            } catch (const std::bad_alloc&) {
                outcome.threw = true;
            }
            clear();
            outcome.boxes = seam.boxes;
            EXPECT_FALSE(outcome.saved && outcome.threw);
            EXPECT_TRUE(fs::is_empty(current_.Path())) << "written in the current folder";
            EXPECT_EQ(FilesIn(elsewhere.Path()), elsewhereBefore) << "the figure's old files changed";
            const Files now = FilesIn(show.Path());
            if (written) *written = now;
            if (outcome.saved) {
                EXPECT_EQ(Plain(copy.figure->path.Text()), Plain(show.File("Hero/Hero.fig")));
                EXPECT_EQ(NamesBelow(copy.figure.get(), show.Path()),
                          (std::vector<std::string>{"Hero/body/body.seg", "Hero/arm/arm.seg"}));
                if (!clean.empty()) {
                    EXPECT_EQ(now, clean) << Names(now);
                }
            } else {
                EXPECT_EQ(now, showBefore) << "a failed Save As changed or left files:\n" << Names(now);
                EXPECT_EQ(copy.figure->path, String(copy.path.c_str()));
                EXPECT_EQ(SegmentNames(copy.figure.get()), copy.names);
                // Said, never silent.
                EXPECT_TRUE(outcome.threw || !outcome.boxes.empty());
            }
        }
        ClearMaterialList();
        FreeAllImages();
        return outcome;
    }

    // The Save As without a fault, its files checked: every picture and material the copied
    // decal and colour files name is the figure's own copy in the new folder.
    void SaveClean() {
        Files written;
        const Outcome outcome = SaveAs([](const TempDir&) {}, [] {}, false, &written);
        ASSERT_TRUE(outcome.saved);
        EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes.front().text;
        Japanese932Scope japanese;
        const std::string picture = PictureName(japanese);
        EXPECT_EQ(written["Hero/arm/arm.sur"], Decals("maps\\" + picture, "1 2 2 1"));
        EXPECT_EQ(written["Hero/arm/arm.col"], Colours("..\\Material\\red.mat", "1 2 2 1"));
        EXPECT_EQ(written["Hero/arm/maps/" + picture], SolidTestTarga(64, 64, TestRgb{0, 128, 255}));
        EXPECT_EQ(written["Hero/Material/red.mat"].rfind("MATE 2 ", 0), 0u);
        EXPECT_EQ(written["Hero/Hero.pre"], "the old figure's preview");
        for (const auto& [name, bytes] : CopiedFigure::kEarlier) EXPECT_NE(written[name], bytes) << name;
        clean = written;
    }

    RecordingSeam seam;
    Files clean;
    // The folder of the figure the Save As copies (the files it names), while SaveAs runs.
    std::string elsewhere_;

private:
    fs::path cwd_;
    TempDir current_;
};

// True while a refused move set with RefuseMoveIntoPlace still waits for its move: the save
// before made fewer moves.
bool MoveRefusalPending() {
    TempDir scratch;
    ReplacingFile file;
    if (!file.Open(String(scratch.File("probe").c_str()))) return false;
    std::fputs("probe", file.Stream());
    return !file.Commit();
}

// Each move of a finished file into its place refused in turn (the copies' and the save's
// own), as a scanner holding the file refuses it: every Save As that met one fails and leaves
// everything as it was; the first that met none is the save without a fault.
TEST_F(FigureSaveAsFaults, AMoveRefusedAtEachMoveInTurnFailsTheSaveAsAndChangesNothingJapanese) {
    SaveClean();
    int failed = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("move " + std::to_string(n) + " refused");
        bool pending = false;
        const Outcome outcome = SaveAs([n](const TempDir&) { RefuseMoveIntoPlace(n); },
                                       [&pending] {
                                           pending = MoveRefusalPending();
                                           RefuseMoveIntoPlace(0);
                                       });
        if (!outcome.saved) {
            ++failed;
            continue;
        }
        EXPECT_TRUE(pending) << "the Save As reported success with a move refused";
        break;
    }
    EXPECT_GT(failed, 5);
}

// The disk full at limits from nothing to past the largest file (natively a limit on the size
// a file may reach: each file's size and one byte less): a Save As succeeds exactly when every
// file fits, the large decal picture too. On Windows the faults are the earlier figure's files
// held open by another program, so none can be replaced.
TEST_F(FigureSaveAsFaults, TheDiskFullAtEachLimitFailsTheSaveAsUnlessEveryFileFitsJapanese) {
    SaveClean();
#ifdef _WIN32
    for (const auto& [name, bytes] : CopiedFigure::kEarlier) {
        SCOPED_TRACE(name + " held open");
        std::unique_ptr<FailingSave> held;
        const Outcome outcome =
            SaveAs([&](const TempDir& show) { held = std::make_unique<FailingSave>(show.File(name)); },
                   [&] { held.reset(); });
        EXPECT_FALSE(outcome.saved);
    }
#else
    std::set<long> limits = {0};
    long largest = 0;
    for (const auto& [name, bytes] : clean) {
        const long size = static_cast<long>(bytes.size());
        limits.insert(size);
        if (size > 0) limits.insert(size - 1);
        largest = std::max(largest, size);
    }
    limits.insert(largest + 1);
    for (const long limit : limits) {
        SCOPED_TRACE("files may hold " + std::to_string(limit) + " bytes");
        std::unique_ptr<FailingSave> full;
        const Outcome outcome =
            SaveAs([&](const TempDir&) { full = std::make_unique<FailingSave>(std::string(), limit); },
                   [&] { full.reset(); });
        EXPECT_EQ(outcome.saved, limit >= largest);
    }
#endif
}

// Memory refused at every tenth pool request of the Save As in turn, quietly (a name or a text
// then comes back empty, as in every window command) and with a recovery point armed: a Save
// As that met a refusal fails, says Low Memory once and asks nothing (a question would name a
// cut path), or leaves by the exception; the figure, its old files and the new folder are as
// they were, and nothing lands in the current folder. One that succeeds wrote what the Save As
// without a fault writes, every name whole.
TEST_F(FigureSaveAsFaults, MemoryRefusedAtAnyRequestFailsTheSaveAsWithLowMemoryAndChangesNothingJapanese) {
    SaveClean();
    long long requests = 0;
    SaveAs([](const TempDir&) { SetPoolFaults(PoolFaultMode::kCount); },
           [&] {
               requests = CountedPoolRequests();
               SetPoolFaults(PoolFaultMode::kOff);
           });
    ASSERT_GT(requests, 100);
#ifdef _WIN32
    // A Save As costs several times as much under Wine.
    const long long step = 41;
#else
    const long long step = 10;
#endif
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        int failed = 0, runs = 0;
        for (long long n = 1; n <= requests; n += step) {
            SCOPED_TRACE("request " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
            ++runs;
            const Outcome outcome = SaveAs([n](const TempDir&) { SetPoolFaults(PoolFaultMode::kNth, n); },
                                           [] { SetPoolFaults(PoolFaultMode::kOff); }, armed);
            if (outcome.saved) {
                EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes.front().text;
            } else {
                ++failed;
                if (outcome.threw) {
                    EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes.front().text;
                } else {
                    ASSERT_EQ(outcome.boxes.size(), 1u) << outcome.boxes.front().text;
                    EXPECT_EQ(outcome.boxes[0].textId, kLowMemoryMessageId) << outcome.boxes[0].text;
                }
            }
            if (HasFailure()) break;
        }
        EXPECT_GT(failed, runs / 2);
    }
}

// The plate (parts/plate.seg: one patch) with its points numbered 21 to 26; "" when the
// fixture is not as this expects.
std::string PlateNumbered21To26() {
    std::string plate = ReadFileBytes(FigureData("parts/plate.seg"));
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"1 0 1\n", "1 0 21\n"},
                                                                                  {"1 0 2\n", "1 0 22\n"},
                                                                                  {"1 0 3\n", "1 0 23\n"},
                                                                                  {"1 1 4\n1\n", "1 1 24\n21\n"},
                                                                                  {"1 0 5\n", "1 0 25\n"},
                                                                                  {"1 1 6\n3\n", "1 1 26\n23\n"}}) {
        const std::size_t at = plate.find(from);
        if (at == std::string::npos) return std::string();
        plate.replace(at, from.size(), to);
    }
    return plate;
}

// A model whose points are numbered 21 to 26, with a decal and a colour on its patch (corners
// 21, 22, 23 and 25). A renumbering Save As numbers its points from 1: its decal and colour
// files name the corners by their new numbers (1, 2, 3 and 5), so read back from the new
// folder the decal hangs on the patch where it hung and the colour colours it. So for a model
// whose files are copied into the new folder, one that stays where it is (the figure saved as
// itself), and one whose decals and colours are held in memory, unchanged or changed.
TEST(FigureSaveAsRenumbering, DecalsAndColoursStayOnTheirPatches) {
    enum Case { kCopied, kInPlace, kHeld, kHeldChanged };
    RecordingSeam seam;
    for (const Case c : {kCopied, kInPlace, kHeld, kHeldChanged}) {
        SCOPED_TRACE(c == kCopied    ? "copied"
                     : c == kInPlace ? "in place"
                     : c == kHeld    ? "held"
                                     : "held, changed");
        TempDir elsewhere, show;
        const std::string plate = PlateNumbered21To26();
        ASSERT_FALSE(plate.empty());
        const std::string folder = c == kInPlace ? show.File("Hero/plate/") : elsewhere.File("parts/");
        ASSERT_TRUE(Put(folder + "plate.seg", plate));
        ASSERT_TRUE(Put(folder + "red.tga", SolidTestTarga(8, 8, TestRgb{255, 0, 0})));
        WriteMaterial(folder + "skin.mat");
        ASSERT_TRUE(Put(folder + "plate.sur", Decals("red.tga", "21 22 23 25")));
        ASSERT_TRUE(Put(folder + "plate.col", Colours("skin.mat", "21 22 23 25")));
        const std::string figureFile = c == kInPlace ? show.File("Hero/Hero.fig") : elsewhere.File("old.fig");
        FigurePtr f(new Figure(MakeSegment(folder + "plate.seg"), String(figureFile.c_str())));
        SetSegmentOwners(f.get());
        Segment* s = f->rootSegment;
        ASSERT_EQ(UpdateSegmentBounds(s), 1);
        if (c == kHeld || c == kHeldChanged) {
            ASSERT_EQ(LoadSegmentCompanions(s), 1);
            ASSERT_TRUE(s->surfaceMap && s->colorMap);
            if (c == kHeldChanged) s->flags |= SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;
        }
        ASSERT_EQ(SaveFigureAs(f.get(), String(show.File("Hero/Hero.fig").c_str()), true), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        const std::string model = show.File("Hero/plate/plate.seg");
        EXPECT_EQ(Plain(s->name), Plain(model));
        std::vector<std::uint32_t> numbers;
        ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { numbers.push_back(cp->number); });
        EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
        // The files name the new numbers, in the order the items had.
        if (c != kHeldChanged) {
            EXPECT_EQ(Bytes(show.File("Hero/plate/plate.sur")).find("\n1 2 3 5\n") != std::string::npos, true)
                << Bytes(show.File("Hero/plate/plate.sur"));
            EXPECT_EQ(Bytes(show.File("Hero/plate/plate.col")).find("\n1 2 3 5\n") != std::string::npos, true)
                << Bytes(show.File("Hero/plate/plate.col"));
        }
        // What the segment holds hangs on its patch.
        if (c == kHeld || c == kHeldChanged) {
            ASSERT_EQ(FindSegmentPatches(s, 1), 1);
            ASSERT_EQ(s->patchCount, 1);
            EXPECT_NE(s->patches[0].mapItems, nullptr);
            EXPECT_NE(s->patches[0].colorNode, nullptr);
        }
        f.reset();
        ClearMaterialList();
        FreeAllImages();

        // Read back from the new folder.
        Segment back;
        back.name = model;
        ASSERT_EQ(LoadSegmentModel(&back), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        ASSERT_TRUE(back.surfaceMap && back.colorMap);
        ASSERT_EQ(FindSegmentPatches(&back, 1), 1);
        ASSERT_EQ(back.patchCount, 1);
        const Patch& patch = back.patches[0];
        ASSERT_NE(patch.mapItems, nullptr) << "the decal fell off its patch";
        EXPECT_EQ(patch.mapItems->owner, back.surfaceMap);
        EXPECT_EQ(patch.colorNode, back.colorMap) << "the colour fell off its patch";
        FreePatchArray(&back);
        FreePatchMapList(&back.surfaceMap);
        FreeColorMapList(&back.colorMap);
        ClearMaterialList();
        FreeAllImages();
    }
}

// The decal or colour file of a model a renumbering Save As converts (its corners take the
// model's new numbers) cannot be read: the system fails its reads from the first byte on, or
// part way, as a drive taken away fails them. Whether the file is copied into the folder
// chosen or converted where it stands (the figure saved as itself), the Save As fails, the
// file named as one that could not be read and the Save As said not done; nothing of the try
// is left in the folder chosen (its files as they were), and the figure keeps its name, its
// models' names and their numbers; the figure, which read its decals and colours as it opened,
// saves them again without a question (the Save As only copied the file). Once the file reads
// again, the same Save As saves. The figure's folder has a name of code page 932 whose second
// byte is "\".
TEST(FigureSaveAsRenumbering, ADecalOrColourFileWhoseReadFailsFailsTheSaveAsNamingItJapanese) {
    enum Place { kCopied, kInPlace };
    constexpr int kMsgUnreadableFile = 13482;
    constexpr int kMsgFigureNotSavedAs = 13487;
    RecordingSeam seam;
    Japanese932Scope japanese;
    const std::string hero = japanese.Active() ? std::string(KX_HYO KX_SO) : std::string("H\xE9ro");
    const std::string plate = PlateNumbered21To26();
    ASSERT_FALSE(plate.empty());
    for (const Place place : {kCopied, kInPlace})
        for (const char* ext : {".sur", ".col"})
            for (const bool partWay : {false, true}) {
                SCOPED_TRACE(std::string(place == kCopied ? "copied " : "in place ") + ext +
                             (partWay ? " failing part way" : " failing at the first byte"));
                TempDir elsewhere, show;
                const std::string folder = place == kInPlace ? show.File(hero + "/plate/") : elsewhere.File("parts/");
                ASSERT_TRUE(Put(folder + "plate.seg", plate));
                ASSERT_TRUE(Put(folder + "red.tga", SolidTestTarga(8, 8, TestRgb{255, 0, 0})));
                WriteMaterial(folder + "skin.mat");
                ASSERT_TRUE(Put(folder + "plate.sur", Decals("red.tga", "21 22 23 25")));
                ASSERT_TRUE(Put(folder + "plate.col", Colours("skin.mat", "21 22 23 25")));
                const std::string figureFile =
                    place == kInPlace ? show.File(hero + "/" + hero + ".fig") : elsewhere.File("old.fig");
                FigurePtr f(new Figure(MakeSegment(folder + "plate.seg"), String(figureFile.c_str())));
                SetSegmentOwners(f.get());
                Segment* s = f->rootSegment;
                ASSERT_EQ(UpdateSegmentBounds(s), 1);
                ASSERT_EQ(LoadSegmentCompanions(s), 1);
                const std::vector<std::string> names = SegmentNames(f.get());
                const Files before = FilesIn(show.Path());
                const std::string unreadable = folder + "plate" + ext;
                const String target(show.File(hero + "/" + hero + ".fig").c_str());
                seam.boxes.clear();
                {
                    FailingReads failing(unreadable, partWay ? Bytes(unreadable).size() / 2 : 0);
                    EXPECT_EQ(SaveFigureAs(f.get(), target, true), 0);
                    EXPECT_GE(failing.Opened(), 1) << "not read as a document is";
                }
                ASSERT_GE(seam.boxes.size(), 2u);
                // Named as a file that could not be read, then the Save As said not done.
                const std::string unreadText = Slashed(seam.boxes.front().text);
                const std::string said = ResString(kMsgUnreadableFile).Text();
                EXPECT_NE(unreadText.find(said.substr(said.find("%s") + 2)), std::string::npos) << unreadText;
                EXPECT_NE(unreadText.find(Slashed(unreadable)), std::string::npos) << unreadText;
                EXPECT_EQ(seam.boxes.back().text.rfind(ResStringFormat(kMsgFigureNotSavedAs, target.Text()).Text(), 0),
                          0u)
                    << seam.boxes.back().text;
                EXPECT_EQ(FilesIn(show.Path()), before) << "the failed Save As changed or left files";
                EXPECT_EQ(f->path, String(figureFile.c_str()));
                EXPECT_EQ(SegmentNames(f.get()), names);
                std::vector<std::uint32_t> numbers;
                if (s->record) ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { numbers.push_back(cp->number); });
                if (!numbers.empty()) {
                    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{21, 22, 23, 24, 25, 26}));
                }
                // The user changes the file's decals or colours and saves the figure: the file was
                // read as the figure opened, so no question says it could not be read.
                s->flags |= ext == std::string(".sur") ? SEG_SURFACE_MAP_CHANGED : SEG_COLOR_MAP_CHANGED;
                seam.boxes.clear();
                EXPECT_EQ(SaveFigure(f.get()), 1);
                EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
                // Readable again: the same Save As saves, the corners named by their new numbers.
                seam.boxes.clear();
                ASSERT_EQ(SaveFigureAs(f.get(), target, true), 1);
                EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
                EXPECT_NE(Bytes(show.File(hero + "/plate/plate" + ext)).find("\n1 2 3 5\n"), std::string::npos)
                    << Bytes(show.File(hero + "/plate/plate" + ext));
                f.reset();
                ClearMaterialList();
                FreeAllImages();
            }
}

// The decal or colour file a Save As copies into the folder chosen, or converts where it
// stands (the figure saved as itself), is one the model's own reading refuses: cut short
// between its lines (its read ends early, without an error) or inside its last line (no line
// end), another kind of file, or a newer version's. Renumbering or not, the Save As fails as that
// reading fails: the file named as that reading names it, then the Save As said not done;
// nothing of the try is left in the folder chosen, the file is as it was, and the figure keeps
// its name and its models' names. Once the file is whole again, in any form an editor saves it
// (an end of blank lines or a Ctrl-Z, a byte-order mark, UTF-16; one form per case, in turn),
// the same Save As saves.
TEST(FigureSaveAsRenumbering, ADecalOrColourFileItsReadingRefusesFailsTheSaveAsNamingItJapanese) {
    enum Place { kCopied, kInPlace };
    constexpr int kMsgFileOfOtherKind = 13540;
    constexpr int kMsgFileCutShort = 13541;
    constexpr int kMsgRequiresNewer = 204;
    constexpr int kMsgFigureNotSavedAs = 13487;
    RecordingSeam seam;
    Japanese932Scope japanese;
    const std::string hero = japanese.Active() ? std::string(KX_HYO KX_SO) : std::string("H\xE9ro");
    const std::string plate = PlateNumbered21To26();
    ASSERT_FALSE(plate.empty());
    const struct {
        const char* what;
        std::string (*damage)(const std::string& whole);
        int message;  // its text id, or the text's (shown with the file's name)
    } forms[] = {
        {"cut between its lines",
         [](const std::string& whole) { return whole.substr(0, whole.rfind("21 22 23 25\n")); },
         kMsgFileCutShort},
        {"cut inside its last line",
         [](const std::string& whole) { return whole.substr(0, whole.size() - 1); }, kMsgFileCutShort},
        {"another kind of file",
         [](const std::string&) { return std::string("not a decal or colour file\n"); }, kMsgFileOfOtherKind},
        {"a newer version's",
         [](const std::string& whole) { return whole.substr(0, 4) + " 9" + whole.substr(6); },
         kMsgRequiresNewer},
    };
    std::size_t edited = 0;  // the editor's form the next case's whole file takes
    for (const auto& form : forms)
        for (const Place place : {kCopied, kInPlace})
            for (const char* ext : {".sur", ".col"})
                for (const bool renumber : {true, false}) {
                    if (place == kInPlace && !renumber) continue;  // (nothing read: the file stays)
                    const EditorForm& editor = kEditorForms[edited++ % std::size(kEditorForms)];
                    SCOPED_TRACE(std::string(form.what) + (place == kCopied ? ", copied " : ", in place ") +
                                 ext + (renumber ? ", renumbered" : ""));
                    TempDir elsewhere, show;
                    const std::string folder =
                        place == kInPlace ? show.File(hero + "/plate/") : elsewhere.File("parts/");
                    ASSERT_TRUE(Put(folder + "plate.seg", plate));
                    ASSERT_TRUE(Put(folder + "red.tga", SolidTestTarga(8, 8, TestRgb{255, 0, 0})));
                    WriteMaterial(folder + "skin.mat");
                    const std::string whole = ext == std::string(".sur") ? Decals("red.tga", "21 22 23 25")
                                                                         : Colours("skin.mat", "21 22 23 25");
                    const std::string damaged = form.damage(whole);
                    const std::string file = folder + "plate" + ext;
                    ASSERT_TRUE(Put(folder + "plate.sur", Decals("red.tga", "21 22 23 25")));
                    ASSERT_TRUE(Put(folder + "plate.col", Colours("skin.mat", "21 22 23 25")));
                    ASSERT_TRUE(Put(file, damaged));
                    const std::string figureFile =
                        place == kInPlace ? show.File(hero + "/" + hero + ".fig") : elsewhere.File("old.fig");
                    FigurePtr f(new Figure(MakeSegment(folder + "plate.seg"), String(figureFile.c_str())));
                    SetSegmentOwners(f.get());
                    ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
                    const std::vector<std::string> names = SegmentNames(f.get());
                    const Files before = FilesIn(show.Path());
                    const String target(show.File(hero + "/" + hero + ".fig").c_str());
                    seam.boxes.clear();
                    EXPECT_EQ(SaveFigureAs(f.get(), target, renumber), 0);
                    ASSERT_GE(seam.boxes.size(), 2u);
                    if (form.message == kMsgRequiresNewer) {
                        EXPECT_EQ(seam.boxes.front().textId, kMsgRequiresNewer);
                    } else {
                        EXPECT_EQ(Slashed(seam.boxes.front().text),
                                  Slashed(ResStringFormat(form.message, file.c_str()).Text()));
                    }
                    EXPECT_EQ(seam.boxes.back().text.rfind(
                                  ResStringFormat(kMsgFigureNotSavedAs, target.Text()).Text(), 0),
                              0u)
                        << seam.boxes.back().text;
                    EXPECT_EQ(FilesIn(show.Path()), before) << "the failed Save As changed or left files";
                    EXPECT_EQ(Bytes(file), damaged);
                    EXPECT_EQ(f->path, String(figureFile.c_str()));
                    EXPECT_EQ(SegmentNames(f.get()), names);
                    // Whole again, as an editor saved it: the same Save As saves.
                    SCOPED_TRACE(std::string("whole again: ") + editor.what);
                    const bool holds = EditorFormHolds(whole, editor);
                    ASSERT_TRUE(Put(file, holds ? InEditorForm(whole, editor) : whole));
                    seam.boxes.clear();
                    ASSERT_EQ(SaveFigureAs(f.get(), target, renumber), 1);
                    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
                    f.reset();
                    ClearMaterialList();
                    FreeAllImages();
                }
}

// The figure saved as itself with its points numbered anew, on a disk that takes no file past
// a size (from nothing to one byte short of the decal file): the decal and colour files
// converted where they stand meet the full disk first, a small decal file as it is moved into
// place, one of many decals part way through its writing. The Save As fails saying so once, as
// a full disk naming the file (no trouble message of the figure's), and every file is as it was.
TEST(FigureSaveAsRenumbering, ADiskThatFillsWhileTheMapsAreRenumberedInPlaceIsToldOnceJapanese) {
#ifdef _WIN32
    GTEST_SKIP() << "a disk that fills under Wine: kx_character_disk_full";
#else
    for (const int count : {1, 400}) {
        SCOPED_TRACE(std::to_string(count) + " decals");
        constexpr int kMsgDiskFull = 13596;
        RecordingSeam seam;
        Japanese932Scope japanese;
        const std::string hero = japanese.Active() ? std::string(KX_HYO KX_SO) : std::string("H\xE9ro");
        const std::string plate = PlateNumbered21To26();
        ASSERT_FALSE(plate.empty());
        TempDir show;
        const std::string folder = show.File(hero + "/plate/");
        // (Each decal as Decals writes its one, after the same header.)
        std::string decals = Decals("red.tga", "21 22 23 25");
        const std::size_t items = decals.find("red.tga");
        const std::string one = decals.substr(items);
        decals = decals.substr(0, items - 2) + std::to_string(count) + "\n";
        for (int i = 0; i < count; ++i) decals += one;
        const std::string colours = Colours("skin.mat", "21 22 23 25");
        ASSERT_TRUE(Put(folder + "plate.seg", plate));
        ASSERT_TRUE(Put(folder + "red.tga", SolidTestTarga(8, 8, TestRgb{255, 0, 0})));
        WriteMaterial(folder + "skin.mat");
        ASSERT_TRUE(Put(folder + "plate.sur", decals));
        ASSERT_TRUE(Put(folder + "plate.col", colours));
        const std::string figureFile = show.File(hero + "/" + hero + ".fig");
        FigurePtr f(new Figure(MakeSegment(folder + "plate.seg"), String(figureFile.c_str())));
        SetSegmentOwners(f.get());
        ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
        const std::string words = ResString(kMsgDiskFull).Text();
        const Files before = FilesIn(show.Path());
        for (const long limit : {0L, 1L, static_cast<long>(std::min(decals.size(), colours.size())) - 1}) {
            SCOPED_TRACE("files may hold " + std::to_string(limit) + " bytes");
            seam.boxes.clear();
            {
                FailingSave full(std::string(), limit);
                EXPECT_EQ(SaveFigureAs(f.get(), String(figureFile.c_str()), true), 0);
            }
            ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
            EXPECT_NE(seam.boxes[0].text.find(words.substr(words.find("%s") + 2)), std::string::npos)
                << seam.boxes[0].text;
            EXPECT_NE(seam.boxes[0].text.find("plate."), std::string::npos) << seam.boxes[0].text;
            EXPECT_EQ(FilesIn(show.Path()), before);
        }
        f.reset();
        ClearMaterialList();
        FreeAllImages();
    }
#endif
}

}  // namespace

// A Save As that fails at a move leaves no folder it made in the new place.
TEST_F(FigureSaveAsFaults, AFailedSaveAsLeavesNoFolderItMade) {
    for (int n = 1; n < 60; ++n) {
        int saved = 0;
        {
            Japanese932Scope japanese;
            TempDir elsewhere, show;
            CopiedFigure copy(elsewhere, show, PictureName(japanese));
            std::vector<std::string> before, left;
            for (const auto& e : fs::recursive_directory_iterator(show.Path()))
                if (e.is_directory()) before.push_back(e.path().string());
            RefuseMoveIntoPlace(n);
            saved = SaveFigureAsNamed(copy.figure.get(), String(show.Path().c_str()), String("Hero"), false);
            RefuseMoveIntoPlace(0);
            for (const auto& e : fs::recursive_directory_iterator(show.Path()))
                if (e.is_directory() &&
                    std::find(before.begin(), before.end(), e.path().string()) == before.end())
                    left.push_back(e.path().string().substr(show.Path().size()));
            std::string names;
            for (const std::string& l : left) names += l + " ";
            if (!saved) {
                EXPECT_TRUE(left.empty()) << "move " << n << " refused: the failed Save As left " << names;
            }
        }
        ClearMaterialList();
        FreeAllImages();
        if (saved) break;
    }
}

namespace {

// The strip (parts/strip.seg): two patches side by side, its points numbered out of their
// order (3 to 14: numbered anew from 1, most take a number another point had), under
// a name of code page 932 whose second byte is "\" (in a figure elsewhere). A decal hangs on
// the left patch and a colour on the right one, both held in memory (their files beside the
// model name the patches' corners by those numbers), and its working copy is bent (every
// point 5 higher) as a pose leaves it.
struct StripFigure {
    StripFigure(const TempDir& elsewhere, const Japanese932Scope& japanese) {
        const std::string stem = japanese.Active() ? std::string(KX_HYO KX_SO "strip") : std::string("strip\xE9");
        model = elsewhere.File("parts/" + stem + ".seg");
        EXPECT_TRUE(Put(model, ReadFileBytes(FigureData("parts/strip.seg"))));
        EXPECT_TRUE(Put(elsewhere.File("parts/red.tga"), SolidTestTarga(8, 8, TestRgb{255, 0, 0})));
        WriteMaterial(elsewhere.File("parts/skin.mat"));
        // The patches' corner ids as the program finds them.
        std::string left, right;
        EXPECT_TRUE(StripPatchIds(model, &left, &right));
        EXPECT_TRUE(Put(elsewhere.File("parts/" + stem + ".sur"), Decals("red.tga", left)));
        EXPECT_TRUE(Put(elsewhere.File("parts/" + stem + ".col"), Colours("skin.mat", right)));
        figure.reset(new Figure(MakeSegment(model), String(elsewhere.File("old.fig").c_str())));
        SetSegmentOwners(figure.get());
        Segment* s = figure->rootSegment;
        EXPECT_EQ(UpdateSegmentBounds(s), 1);
        EXPECT_EQ(LoadSegmentCompanions(s), 1);
        EXPECT_TRUE(s->surfaceMap && s->colorMap);
        EXPECT_EQ(FindSegmentPatches(s, 1), 1);
        ForEachListPoint(s->workingSplines, [](ControlPoint* cp) {
            Vec3 p = cp->Position();
            p.y += 5;
            cp->SetPosition(p);
        });
        UpdateSplines(s->workingSplines);
        s->flags |= SEG_POSE_BENT | SEG_PATCHES_STALE;
    }
    Segment* Model() const { return figure->rootSegment; }
    std::string model;
    FigurePtr figure;
};

// Read afresh from its file: the decal hangs on the left patch, the colour on the right one.
::testing::AssertionResult DecalLeftColourRight(const std::string& model) {
    Segment back;
    back.name = model;
    if (LoadSegmentModel(&back) != 1) return ::testing::AssertionFailure() << model << " does not read";
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (!back.surfaceMap || !back.colorMap || FindSegmentPatches(&back, 1) != 1 || back.patchCount != 2) {
        result = ::testing::AssertionFailure() << "no decals, colours or patches";
    } else {
        for (int i = 0; i < back.patches.Count(); ++i) {
            const Patch& p = back.patches[i];
            float leftmost = 1e9f;
            for (const float* c : p.cornerPos) leftmost = std::min(leftmost, c[0]);
            const bool left = leftmost < 20;
            if ((p.mapItems != nullptr) != left) result = ::testing::AssertionFailure() << "the decal left its patch";
            if ((p.colorNode != nullptr) == left) result = ::testing::AssertionFailure() << "the colour left its patch";
        }
    }
    FreePatchArray(&back);
    FreePatchMapList(&back.surfaceMap);
    FreeColorMapList(&back.colorMap);
    return result;
}

}  // namespace

// A renumbering Save As refused memory at each of its pool requests in turn, quietly (as every
// window command, the Character window's Save As among them) and with a recovery point armed:
// after each Save As that failed the model's numbers, its working copy (bent as it was), its
// decal items and colour entries are as before, and found again its patches carry the decal
// and the colour where they did; nothing of the try is left in the folder chosen. The first
// Save As that met no refusal saves: numbered anew, saved again plainly and read afresh, the
// decal and the colour are still on their patches.
TEST(FigureSaveAsRenumbering, MemoryRefusedAtEachRequestLeavesTheModelItsWorkingCopyDecalsAndColoursJapanese) {
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        RecordingSeam seam;
        Japanese932Scope japanese;
        TempDir elsewhere, show;
        StripFigure strip(elsewhere, japanese);
        ASSERT_FALSE(::testing::Test::HasFailure());
        Segment* s = strip.Model();
        const std::string before = StripState(s);
        const String target(show.File("Hero/Hero.fig").c_str());
        int failed = 0;
        for (long long n = 1;; ++n) {
            SCOPED_TRACE("request " + std::to_string(n) + " refused");
            seam.boxes.clear();
            bool saved = false, threw = false;
            SetPoolFaults(PoolFaultMode::kNth, n);
            try {
                std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
                saved = SaveFigureAs(strip.figure.get(), target, true) == 1;
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            const long long refused = FailedOnPurpose();
            SetPoolFaults(PoolFaultMode::kOff);
            if (saved) {
                EXPECT_EQ(refused, 0) << "saved with a request refused";
                break;
            }
            ++failed;
            EXPECT_EQ(refused, 1);
            EXPECT_EQ(StripState(s), before);
            EXPECT_EQ(Plain(s->name), Plain(strip.model));
            const std::vector<std::string> left = FilesBelow(show.Path());
            EXPECT_TRUE(left.empty()) << left.front();
            if (!threw) {
                ASSERT_FALSE(seam.boxes.empty());
                EXPECT_EQ(seam.boxes.back().textId, kLowMemoryMessageId) << seam.boxes.back().text;
            }
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(failed, 100);
        // Numbered anew from 1, the decal and the colour written with the new numbers.
        std::vector<std::uint32_t> numbers;
        ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { numbers.push_back(cp->number); });
        EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        const std::string model = s->name;
        EXPECT_TRUE(DecalLeftColourRight(model));
        // Saved again plainly (its decals and colours written from what it holds) and read afresh.
        s->flags |= SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;
        EXPECT_EQ(SaveFigure(strip.figure.get()), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_TRUE(DecalLeftColourRight(model));
        strip.figure.reset();
        ClearMaterialList();
        FreeAllImages();
    }
}

namespace {

// The folders below a folder, as the test sees them.
std::set<std::string> FoldersBelow(const std::string& folder) {
    std::set<std::string> folders;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_directory()) folders.insert(e.path().string().substr(folder.size()));
    return folders;
}

}  // namespace

// Memory that stays refused from the n-th pool request of a Save As on, for one n in three
// (one in seven under Wine, where a Save As costs several times as much), quietly and with a
// recovery point armed: a Save As that failed leaves nothing of its try in the folder chosen, no file
// and no folder, though every look at the files it made would now need memory it cannot
// have; quietly it says Low Memory, once.
TEST_F(FigureSaveAsFaults, MemoryRefusedFromAnyRequestOnLeavesNothingInTheFolderChosenJapanese) {
    SaveClean();
    long long requests = 0;
    SaveAs([](const TempDir&) { SetPoolFaults(PoolFaultMode::kCount); },
           [&] {
               requests = CountedPoolRequests();
               SetPoolFaults(PoolFaultMode::kOff);
           });
    ASSERT_GT(requests, 100);
#ifdef _WIN32
    const long long step = 7;
#else
    const long long step = 3;
#endif
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        int failed = 0;
        for (long long n = 1; n <= requests; n += step) {
            SCOPED_TRACE("every request from " + std::to_string(n) + " of " + std::to_string(requests) + " refused");
            std::string chosen;
            std::set<std::string> before, after;
            const Outcome outcome = SaveAs(
                [&](const TempDir& show) {
                    chosen = show.Path();
                    before = FoldersBelow(chosen);
                    SetPoolFaults(PoolFaultMode::kFromNth, n);
                },
                [&] {
                    SetPoolFaults(PoolFaultMode::kOff);
                    after = FoldersBelow(chosen);
                },
                armed);
            if (outcome.saved) continue;
            ++failed;
            EXPECT_EQ(after, before) << "a failed Save As left a folder";
            if (!outcome.threw) {
                ASSERT_EQ(outcome.boxes.size(), 1u) << outcome.boxes.front().text;
                EXPECT_EQ(outcome.boxes[0].textId, kLowMemoryMessageId) << outcome.boxes[0].text;
            }
            if (HasFailure()) break;
        }
        EXPECT_GT(failed, int(requests / step) / 2);
    }
}

// A copy the Save As makes that fails fails the Save As, which changes nothing and says so in
// one message. On Windows the decal's picture held open by another program that shares nothing:
// the figure not saved, the file that could not be copied and where to, why in the system's own
// words, and the way out. Natively the disk full below the size of that picture: said as every
// save says a full disk (13596), naming the picture's copy in the figure's own maps folder.
TEST_F(FigureSaveAsFaults, ACopyThatFailsSaysWhyAndTheWayOutJapanese) {
    SaveClean();
    Japanese932Scope japanese;
    const std::string picture = PictureName(japanese);
#ifdef _WIN32
    const int why = 32;  // ERROR_SHARING_VIOLATION
    std::unique_ptr<HeldFile> held;
    const Outcome outcome = SaveAs(
        [&](const TempDir&) {
            held = std::make_unique<HeldFile>(elsewhere_ + "/lib/" + picture);
            EXPECT_TRUE(held->Held());
        },
        [&] { held.reset(); });
#else
    std::unique_ptr<FailingSave> full;
    const long size = static_cast<long>(clean["Hero/arm/maps/" + picture].size());
    const Outcome outcome =
        SaveAs([&](const TempDir&) { full = std::make_unique<FailingSave>(std::string(), size - 1); },
               [&] { full.reset(); });
#endif
    ASSERT_FALSE(outcome.saved);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    const std::string text = outcome.boxes[0].text;
#ifdef _WIN32
    EXPECT_EQ(text.rfind("The figure was not saved as [ ", 0), 0u) << text;
    const std::string because = "could not be copied to [ ";
    const std::size_t at = text.find(because);
    ASSERT_NE(at, std::string::npos) << text;
    // The picture, from where the figure names it to the figure's own maps folder.
    const std::size_t from = text.rfind("[ ", at);
    EXPECT_NE(text.substr(from, at - from).find(picture + " ]"), std::string::npos) << text;
    EXPECT_NE(text.find("maps", at), std::string::npos) << text;
    EXPECT_NE(text.find(" ]: " + std::string(SystemErrorText(why).Text()) + "\n\n", at), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - ResString(13494).Length()), ResString(13494).Text()) << text;
#else
    const std::string words = ResString(13596).Text();
    EXPECT_EQ(text.rfind("[ ", 0), 0u) << text;
    EXPECT_NE(text.find("maps"), std::string::npos) << text;
    EXPECT_NE(text.find(picture + " ]" + words.substr(words.find("%s") + 4)), std::string::npos) << text;
#endif
}

namespace {

// A figure whose files stand where it saves them (its Save As names its own file): the
// figure in Hero (a folder named in code page 932), its body and arm models in folders of
// their own below it, each saved once, then both models changed (a point moved) so that a
// save replaces every file.
struct FigureInPlace {
    FigureInPlace(const TempDir& dir, const Japanese932Scope& japanese) {
        const std::string folder = japanese.Active() ? std::string("Hero" KX_SOFA) : std::string("H\xE9ro");
        path = dir.File(folder + "/" + folder + ".fig");
        for (const char* part : {"body", "arm"})
            EXPECT_TRUE(Put(dir.File(folder + "/" + part + "/" + part + ".seg"),
                            ReadFileBytes(FigureData(std::string("parts/") + part + ".seg"))));
        figure.reset(new Figure(MakeSegment(dir.File(folder + "/body/body.seg")), String(path.c_str())));
        AppendChildSegment(figure->rootSegment, MakeSegment(dir.File(folder + "/arm/arm.seg")));
        SetSegmentOwners(figure.get());
        EXPECT_EQ(UpdateSegmentBounds(figure->rootSegment), 1);
        EXPECT_EQ(SaveFigureAs(figure.get(), String(path.c_str()), false), 1);
        for (Segment* s : {figure->rootSegment, figure->rootSegment->firstChild}) {
            ControlPoint* cp = (*s->ModelSplines())->first;
            Vec3 p = cp->Position();
            p.x += 1;
            cp->SetPosition(p);
            s->flags |= SEG_MODEL_CHANGED;
        }
        figure->figureFlags |= kFigureChanged;
    }
    std::string path;
    FigurePtr figure;
};

// The box that tells of a file left new: "[ <target> ] could not be put back: it holds the new
// file. The older file is kept as [ <target>.older ]." for the file at `name` below dir.
std::string NotPutBack(const TempDir& dir, const std::string& name) {
    const std::string target = ResolvedFileName(String(dir.File(name).c_str())).Text();
    return "[ " + target + " ] could not be put back: it holds the new file. The older file is kept as [ " + target +
           ".older ].";
}

}  // namespace

// A figure saved as itself after its models changed, each pool request refused in turn
// (quietly and with a recovery point armed), with the first putting back of an older file
// refused as another program holding the file refuses it: a refusal between the moves puts
// back every file but the last that moved, which holds its new file while its older one is
// kept beside it as "<name>.older". The user is told which file and where its older copy is,
// after the save ended (quietly after its Low Memory), where the box is seen. Every other
// file is as it was.
TEST(FigureSaveAsHalfWay, AFileThatCouldNotBePutBackIsToldAfterTheSaveEndedJapanese) {
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        int halfWay = 0;
        for (long long n = 1;; ++n) {
            SCOPED_TRACE("request " + std::to_string(n) + " refused");
            RecordingSeam seam;
            Japanese932Scope japanese;
            TempDir dir;
            FigureInPlace hero(dir, japanese);
            const Files before = FilesIn(dir.Path());
            ASSERT_EQ(before.size(), 4u) << Names(before);
            const String target(hero.path.c_str());
            seam.boxes.clear();
            bool saved = false, threw = false;
            RefusePutBack(1);
            SetPoolFaults(PoolFaultMode::kNth, n);
            try {
                std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
                saved = SaveFigureAs(hero.figure.get(), target, false) == 1;
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            const long long refused = FailedOnPurpose();
            SetPoolFaults(PoolFaultMode::kOff);
            RefusePutBack(0);
            hero.figure.reset();
            ClearMaterialList();
            if (saved) {
                EXPECT_EQ(refused, 0);
                break;
            }
            // A file left new has its older one kept beside it.
            const Files now = FilesIn(dir.Path());
            std::vector<std::string> newer;
            for (const auto& [name, bytes] : now)
                if (name.size() > 6 && name.compare(name.size() - 6, 6, ".older") == 0)
                    newer.push_back(name.substr(0, name.size() - 6));
            std::vector<RecordingSeam::Box> expected;
            if (!threw) expected.push_back({kLowMemoryMessageId, "", 0, ""});
            if (newer.empty()) {
                EXPECT_EQ(now, before) << Names(now);
            } else {
                ++halfWay;
                ASSERT_EQ(newer.size(), 1u) << Names(now);
                Files expectedFiles = before;
                expectedFiles[newer[0]] = now.at(newer[0]);
                expectedFiles[newer[0] + ".older"] = before.at(newer[0]);
                EXPECT_EQ(now, expectedFiles) << Names(now);
                expected.push_back({0, NotPutBack(dir, newer[0]), 0, ""});
            }
            ASSERT_EQ(seam.boxes.size(), expected.size()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(seam.boxes[i].textId, expected[i].textId) << seam.boxes[i].text;
                if (!expected[i].text.empty()) {
                    EXPECT_EQ(seam.boxes[i].text, expected[i].text);
                }
            }
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(halfWay, 0) << "no refusal fell between the moves";
    }
}

#ifndef _WIN32
// A figure whose material has unsaved edits, saved as another figure while the disk is full
// before the first bytes of the figure's own copy of that material (natively a file-size limit:
// every write fails with EFBIG; the copy of the material is the save's first write, its only
// segment a ghost with no file): the Save As fails in one message, the one every save gives a
// full disk, naming the copy it could not write; the material keeps its name and its edits, and
// nothing is left in the folder chosen. A copy that fails for another cause says which file,
// why in the system's words and the way out (AModelHeldByAnotherProgram...).
TEST(FigureSaveAsMaterial, AnEditedMaterialWhoseCopyCannotBeWrittenSaysWhy) {
    RecordingSeam seam;
    SetSavesFlushedToDisk(false);
    {
        TempDir elsewhere, show;
        const std::string red = elsewhere.File("lib/red.mat");
        WriteMaterial(red);
        auto* ghost = new Segment;
        ghost->name = "ghost0";
        FigurePtr figure(new Figure(ghost, String(elsewhere.File("old.fig").c_str())));
        SetSegmentOwners(figure.get());
        ghost->attributes = FindOrLoadMaterial(String(red.c_str()), nullptr, 1.0f);
        ASSERT_TRUE(ghost->attributes && ghost->attributes->material);
        Attribute* material = ghost->attributes->material->attribute;
        material->flags |= kAttrModified;
        int saved;
        {
            const FailingSave full(std::string(), 10);
            saved = SaveFigureAsNamed(figure.get(), String(show.Path().c_str()), String("Hero"), false);
        }
        EXPECT_EQ(saved, 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        const std::string text = seam.boxes[0].text;
        // (The native build joins "\\" to the folder's "/".)
        const auto plain = [](const std::string& path) {
            std::string out;
            for (char c : Slashed(path))
                if (c != '/' || out.empty() || out.back() != '/') out += c;
            return out;
        };
        const std::string copy = show.Path() + "Hero/Material/red.mat";
        EXPECT_EQ(plain(text), plain(ResStringFormat(13596, copy.c_str()).Text()));
        EXPECT_EQ(material->name, String(red.c_str()));
        EXPECT_TRUE(material->flags & kAttrModified);
        EXPECT_TRUE(fs::is_empty(show.Path())) << "the failed Save As left files or folders";
        figure.reset();
        ClearMaterialList();
    }
    SetSavesFlushedToDisk(true);
}
#endif
