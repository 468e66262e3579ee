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
#include <cstdio>
#include <filesystem>
#include <functional>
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
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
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
        std::string plate = ReadFileBytes(FigureData("parts/plate.seg"));
        for (const auto& [from, to] :
             std::vector<std::pair<std::string, std::string>>{{"1 0 1\n", "1 0 21\n"},
                                                              {"1 0 2\n", "1 0 22\n"},
                                                              {"1 0 3\n", "1 0 23\n"},
                                                              {"1 1 4\n1\n", "1 1 24\n21\n"},
                                                              {"1 0 5\n", "1 0 25\n"},
                                                              {"1 1 6\n3\n", "1 1 26\n23\n"}}) {
            ASSERT_NE(plate.find(from), std::string::npos) << from;
            plate.replace(plate.find(from), from.size(), to);
        }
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
