// Building figures: new, named, file and attached segments, deleting one, the paste buffer,
// and skin joints that keep two models joined however the figure is posed.
#include "character/figure_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/figure_file.h"
#include "character/figure_tools.h"
#include "character/pose.h"
#include "character/skin_joints.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/util/file_io.h"
#include "model/io/skin_file.h"
#include "model/patch/tests/model_builder.h"
#include "testing/recording_seam.h"

namespace {

struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};
using FigurePtr = std::unique_ptr<Figure, FigureDeleter>;

struct PasteBufferScope {
    ~PasteBufferScope() { FreePasteBuffer(); }
};

class FigureEditTest : public ::testing::Test {
protected:
    FigurePtr NewFigure(const std::string& path) {
        auto* f = new Figure;
        f->path = path.c_str();
        InitFigureViewGuides(f);
        return FigurePtr(f);
    }
    RecordingSeam seam;
    TempDir dir;
    PasteBufferScope buffer;
};

TEST_F(FigureEditTest, NewSegmentsTakeTheirDefaultsAndTheFirstFreeGhostName) {
    FigurePtr f = NewFigure(dir.File("F/walker.fig"));
    Segment* root = CreateNewSegment(f.get(), nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(f->rootSegment, root);
    EXPECT_EQ(root->name, "ghost0");
    EXPECT_EQ(root->drawMode, 2);
    EXPECT_EQ(root->offset, Vec3(0, 0, 0));
    ASSERT_TRUE(root->ModelSplines());
    Segment* second = CreateNewSegment(f.get(), root);
    EXPECT_EQ(second->name, "ghost1");
    EXPECT_EQ(second->offset, Vec3(-100, 0, 0));
    EXPECT_EQ(root->firstChild, second);
    EXPECT_EQ(f->viewGuides->currentSegment, second);
    // ghost0 and ghost2 in use: the next is ghost1.
    second->name = "ghost2";
    EXPECT_EQ(CreateNewSegment(f.get(), second)->name, "ghost1");
    EXPECT_TRUE(f->figureFlags & kFigureChanged);
    const float defaults[4] = {0, 360, 0, 180};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(second->limits[i], defaults[i]);
}

TEST_F(FigureEditTest, AddSegmentByNameMakesItsFileInAFolderOfItsOwn) {
    FigurePtr f = NewFigure(dir.File("F/walker.fig"));
    Segment* root = CreateNewSegment(f.get(), nullptr);
    Segment* added = nullptr;
    ASSERT_EQ(AddSegmentByName(f.get(), root, "arm", &added), kSegmentAdded);
    ASSERT_TRUE(added);
    EXPECT_EQ(Slashed(added->name), Slashed(dir.File("F/arm/arm.seg")));
    EXPECT_EQ(added->firstChild, nullptr);
    EXPECT_EQ(root->firstChild, added);
    EXPECT_TRUE(added->flags & SEG_MODEL_CHANGED);
    ASSERT_EQ(AddSegmentByName(f.get(), root, "arm.xyz", &added), kSegmentAdded);
    EXPECT_EQ(Slashed(added->name), Slashed(dir.File("F/arm/arm.xyz")));
    // A folder typed with the name never takes the file out of the figure's folder.
    ASSERT_EQ(AddSegmentByName(f.get(), root, "..\\..\\leg", &added), kSegmentAdded);
    EXPECT_EQ(Slashed(added->name), Slashed(dir.File("F/leg/leg.seg")));

    // The same name again: "This Segment Is Already Used."
    EXPECT_EQ(AddSegmentByName(f.get(), root, "arm", &added), kSegmentNameUsed);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kMsgSegmentNameUsed});
    // A file of that name: overwrite? Cancel adds nothing.
    ASSERT_TRUE(PutFile(dir.File("F/head/head.seg"), "SCUL"));
    seam.boxAnswers = {-1};
    EXPECT_EQ(AddSegmentByName(f.get(), root, "head", &added), kSegmentNotAdded);
    EXPECT_EQ(seam.BoxIds().back(), kMsgFileExists);
    EXPECT_EQ(SegmentNames(f.get()).size(), 4u);

    // Saved, the figure's new segment files exist.
    f->figureFlags |= kFigureChanged;
    ASSERT_EQ(SaveFigure(f.get()), 1);
    EXPECT_TRUE(FileExists(String(dir.File("F/arm/arm.seg").c_str())));
    EXPECT_TRUE(FileExists(String(dir.File("F/leg/leg.seg").c_str())));
    FigurePtr again(LoadFigure(String(dir.File("F/walker.fig").c_str())));
    ASSERT_TRUE(again);
    EXPECT_EQ(SegmentNames(again.get()).size(), 4u);
    EXPECT_TRUE(seam.prompts.empty());
}

TEST_F(FigureEditTest, SegmentAndFigureFilesAreAddedUnderTheCurrentSegment) {
    CopyFigureFixtures(dir, {"parts/body.seg", "parts/arm.seg", "walker6.fig"});
    FigurePtr f = NewFigure(dir.File("hero.fig"));
    Segment* root = nullptr;
    ASSERT_EQ(AddSegmentFromFile(f.get(), nullptr, dir.File("parts/body.seg").c_str(), &root), 1);
    ASSERT_TRUE(root && root->record && root->record->splines);
    EXPECT_EQ(f->rootSegment, root);
    // A file that is not there adds nothing, silently.
    Segment* none = nullptr;
    EXPECT_EQ(AddSegmentFromFile(f.get(), root, dir.File("parts/gone.seg").c_str(), &none), 0);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(root->firstChild, nullptr);

    // A figure file hangs under the segment as an attached figure behind a hidden placeholder.
    Segment* attachedRoot = nullptr;
    ASSERT_EQ(AddSegmentFromFile(f.get(), root, dir.File("walker6.fig").c_str(), &attachedRoot), 1);
    Segment* placeholder = root->firstChild;
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->drawMode & kSegmentHidden);
    ASSERT_TRUE(f->firstAttached);
    EXPECT_EQ(placeholder->attachedRoot, f->firstAttached->rootSegment);
    EXPECT_EQ(attachedRoot, f->firstAttached->rootSegment);
    EXPECT_EQ(attachedRoot->owner, f->firstAttached);
    std::vector<std::string> names = SegmentNames(f.get());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_NE(Slashed(names[2]).find("parts/body.seg"), std::string::npos);
    ASSERT_EQ(UpdateSegmentBounds(f->rootSegment), 1);
    // Attached segments are placed under the placeholder.
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), f->rootSegment, 1, false);
    EXPECT_EQ(attachedRoot->posePosition, placeholder->posePosition);

    // A figure file that is not there: "Figure Does Not Exist."
    EXPECT_EQ(AddSegmentFromFile(f.get(), root, dir.File("gone.fig").c_str(), &none), 0);
    EXPECT_EQ(seam.BoxIds().back(), kMsgFigureDoesNotExist);
}

TEST_F(FigureEditTest, DeletingASegmentKeepsItsChildrenInItsPlace) {
    FigurePtr f = NewFigure(dir.File("F/walker.fig"));
    Segment* root = CreateNewSegment(f.get(), nullptr);
    Segment* arm = CreateNewSegment(f.get(), root);
    Segment* hand = CreateNewSegment(f.get(), arm);
    Segment* leg = CreateNewSegment(f.get(), root);
    Segment* next = nullptr;
    f->figureFlags = 0;
    EXPECT_EQ(DeleteFigureSegment(f.get(), arm, &next), kSegmentDeleted);
    EXPECT_EQ(next, leg);
    EXPECT_EQ(root->firstChild, hand);
    EXPECT_EQ(hand->nextSibling, leg);
    EXPECT_EQ(f->figureFlags & 0x58, 0x58);
    EXPECT_EQ(DeleteFigureSegment(f.get(), leg, &next), kSegmentDeleted);
    EXPECT_EQ(next, root);
    EXPECT_EQ(DeleteFigureSegment(f.get(), nullptr, &next), kDeleteRefused);
    EXPECT_EQ(seam.BoxIds().back(), kMsgNoSegmentSelected);
    // A segment that stands for an attached figure is not the figure's to delete.
    Figure other;
    hand->owner = &other;
    EXPECT_EQ(DeleteFigureSegment(f.get(), hand, &next), kDeleteRefused);
    EXPECT_EQ(seam.BoxIds().back(), kMsgCantDeleteSubstitution);
    hand->owner = f.get();
}

TEST_F(FigureEditTest, CutCopyAndPasteThroughTheBuffer) {
    FigurePtr f = NewFigure(dir.File("F/walker.fig"));
    Segment* root = CreateNewSegment(f.get(), nullptr);
    Segment* arm = nullptr;
    ASSERT_EQ(AddSegmentByName(f.get(), root, "arm", &arm), kSegmentAdded);
    Segment* hand = CreateNewSegment(f.get(), arm);
    arm->offset = Vec3(5, 6, 7);
    arm->orientation = Vec3(10, 20, 30);
    arm->skins = new SkinRecord{nullptr, 1, 2, nullptr};
    {
        ModelBuilder b;
        b.AddSpline({Vec3(0, 0, 0), Vec3(0, -10, 0)});
        FreeSplines(arm->ModelSplines());
        *arm->ModelSplines() = b.Release();
    }

    // Copy leaves the figure as it was; the copy keeps the placement but not the place.
    ASSERT_EQ(CopySegment(f.get(), arm), 1);
    Segment* copy = PasteBuffer();
    ASSERT_TRUE(copy);
    EXPECT_EQ(SegmentNames(f.get()).size(), 3u);
    EXPECT_EQ(copy->offset, Vec3());
    EXPECT_EQ(copy->orientation, Vec3(10, 20, 30));
    ASSERT_TRUE(copy->record && copy->record->splines && copy->record != arm->record);
    EXPECT_NE(copy->record->splines, arm->record->splines);
    // Pasted where its name is used, the copy asks for a new one until it is free.
    seam.promptAnswers = {"arm", "arm2.tga"};
    ASSERT_TRUE(NamePastedSegment(f.get()));
    EXPECT_EQ(seam.prompts.size(), 2u);
    EXPECT_EQ(Slashed(copy->name), Slashed(dir.File("F/arm2/arm2.seg")));
    EXPECT_TRUE(copy->flags & SEG_MODEL_CHANGED);
    EXPECT_EQ(PlacePastedSegment(f.get(), hand), copy);
    EXPECT_EQ(hand->firstChild, copy);
    EXPECT_EQ(PasteBuffer(), nullptr);
    EXPECT_EQ(copy->owner, f.get());

    // Cut takes the segment with its subtree; its skin goes, its offset is cleared.
    ASSERT_EQ(CutSegment(f.get(), arm), 1);
    EXPECT_EQ(PasteBuffer(), arm);
    EXPECT_EQ(root->firstChild, nullptr);
    EXPECT_EQ(arm->firstChild, hand);
    EXPECT_EQ(arm->skins, nullptr);
    EXPECT_EQ(arm->offset, Vec3());
    EXPECT_EQ(f->viewGuides->currentSegment, nullptr);
    // Its name is free again in the figure: no question.
    seam.prompts.clear();
    ASSERT_TRUE(NamePastedSegment(f.get()));
    EXPECT_TRUE(seam.prompts.empty());
    EXPECT_EQ(PlacePastedSegment(f.get(), root), arm);
    EXPECT_EQ(root->firstChild, arm);

    // Cancel of the name stops the paste.
    ASSERT_EQ(CopySegment(f.get(), root), 1);
    seam.promptAnswers = {""};
    EXPECT_FALSE(NamePastedSegment(f.get()));
    EXPECT_TRUE(PasteBuffer());
}

// --- Skin joints ---------------------------------------------------------------------------------

struct SkinPair {
    FigurePtr figure;
    Segment *parent, *child;
    ControlPoint *parentEnd, *childStart;
};

// A parent whose spline ends at (2, -10, 0) and a child 10 below it whose spline starts there.
SkinPair MakeSkinPair() {
    SkinPair p;
    p.parent = MakeSegment("upper.seg");
    p.figure.reset(new Figure(p.parent, "figure.fig"));
    p.child = MakeSegment("lower.seg", Vec3(0, -10, 0));
    AppendChildSegment(p.parent, p.child);
    SetSegmentOwners(p.figure.get());
    auto give = [](Segment* s, std::vector<Vec3> points, std::uint32_t firstNumber) {
        ModelBuilder b;
        std::vector<ControlPoint*> cps = b.AddSpline(points);
        for (size_t i = 0; i < cps.size(); ++i) cps[i]->number = firstNumber + std::uint32_t(i);
        ModelRecord* r = NewEmptyModelRecord();
        r->splines = b.Release();
        s->SetModelRecord(r);
        s->name = "";  // a model in memory only
    };
    give(p.parent, {Vec3(2, 0, 0), Vec3(2, -10, 0)}, 1);
    give(p.child, {Vec3(2, 0, 0), Vec3(2, -8, 0)}, 7);
    p.parentEnd = p.parent->record->splines->first->next;
    p.childStart = p.child->record->splines->first;
    p.parentEnd->alphaIn = 0.25f;
    return p;
}

TEST(SkinJoints, FindSkinPairsJoinsAnEndToAStart) {
    SkinPair p = MakeSkinPair();
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), p.figure->rootSegment, 1, false);
    SkinRecord* pairs = FindSkinPairs(p.parent, p.child);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(pairs->first, 2);  // the parent's end
    EXPECT_EQ(pairs->second, 7);  // the child's start
    EXPECT_EQ(pairs->next, nullptr);
    FreeSkinList(&pairs);
    // Apart by more than 3 units nothing pairs.
    p.child->offset = Vec3(0, -14, 0);
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), p.figure->rootSegment, 1, false);
    EXPECT_EQ(FindSkinPairs(p.parent, p.child), nullptr);
}

TEST(SkinJoints, APosedSkinnedFigureKeepsItsSkinStitched) {
    SkinPair p = MakeSkinPair();
    p.child->skins = new SkinRecord{nullptr, 2, 7, nullptr};
    p.child->skins->next = new SkinRecord{nullptr, 99, 7, nullptr};  // a point that is gone
    ASSERT_EQ(UpdateSegmentBounds(p.figure->rootSegment), 1);
    EXPECT_TRUE(SkinJointBuilt(p.child->skins));
    EXPECT_FALSE(SkinJointBuilt(p.child->skins->next));

    // The parent tilts 30 degrees about x; the child rolls a quarter turn and doubles in size.
    // The child's start leaves its place in the child's model so that, placed by the child's
    // turn and scale, it lands on the parent's end: in the parent's frame the end lies at
    // (2, -10, 0) and the child's pivot at (0, -10, 0), so Ry(90) x 2 x local = (2, 0, 0),
    // local = (0, 0, 1).
    p.parent->orientation = Vec3(30, 0, 0);
    p.child->orientation = Vec3(0, 0, 90);
    p.child->scale = Vec3(2, 2, 2);
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), p.figure->rootSegment, 1, false);
    const Vec3 local = p.childStart->Position();
    EXPECT_NEAR(local.x, 0, 1e-5);
    EXPECT_NEAR(local.y, 0, 1e-5);
    EXPECT_NEAR(local.z, 1, 1e-5);
    EXPECT_FLOAT_EQ(p.childStart->alphaIn, 0.25f);
    // Both in the figure: Rx(30) (2, -10, 0).
    const double c = std::cos(30 * 3.14159265358979 / 180), s = std::sin(30 * 3.14159265358979 / 180);
    const Vec3 expected(2, float(-10 * c), float(-10 * s));
    for (auto [segment, point] : {std::pair{p.parent, p.parentEnd}, std::pair{p.child, p.childStart}}) {
        Vec3 world = point->Position();
        TransformPoint(segment->modelTransform, &world);
        EXPECT_NEAR(world.x, expected.x, 1e-4);
        EXPECT_NEAR(world.y, expected.y, 1e-4);
        EXPECT_NEAR(world.z, expected.z, 1e-4);
    }
    EXPECT_TRUE(p.child->fileFlag & 0x40);

    // Remove Skin puts the model back as it was.
    RemoveSegmentSkin(p.child);
    EXPECT_EQ(p.child->skins, nullptr);
    EXPECT_EQ(p.childStart->Position(), Vec3(2, 0, 0));
    EXPECT_FALSE(p.child->fileFlag & 0x40);
}

}  // namespace
