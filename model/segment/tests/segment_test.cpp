#include "model/segment/segment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/patch/board_patch_list.h"
#include "testing/pool_watch.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/segment_file.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

void Adopt(Segment& seg, ModelBuilder& b) {
    seg.SetModelRecord(NewEmptyModelRecord());
    *seg.ModelSplines() = b.Release();
    ASSERT_TRUE(CopyModelToWorking(&seg));
}

TEST(Segment, PatchesAreFoundOnceUntilAnEditMarksThemStale) {
    RecordingSeam seam;
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3);
    Segment seg;
    seg.name = "C:\\models\\head.seg";
    Adopt(seg, b);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    EXPECT_EQ(seg.finderRuns, 1);
    EXPECT_EQ(seg.patchCount, 4);
    ASSERT_FALSE(seam.progress.empty());
    EXPECT_EQ(seam.progress.front(), "Finding Patches: head.seg");
    seg.flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    EXPECT_EQ(seg.finderRuns, 2);
    EXPECT_FALSE(seg.flags & SEG_PATCHES_STALE);
    // Stale with no array: the flag does not survive the search and throw its result away.
    FreePatchArray(&seg);
    seg.flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    EXPECT_EQ(seg.finderRuns, 3);
}

// Escape pressed before the search or while it runs (a net large enough to be asked about
// it): no part of the net is kept, and the next call searches again.
TEST(Segment, EscapeStopsTheSearchAndTheNextCallTriesAgain) {
    struct Case {
        int size;
        int firstEscape;  // the seam's answer that is the first Escape
    } cases[] = {{3, 1}, {150, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        struct EscapeFrom : RecordingSeam {
            int asked = 0, from = 1;
            bool AbortRequested() override { return ++asked >= from && abort; }
        } seam;
        seam.from = c.firstEscape;
        ModelBuilder b;
        ModelBuilder::Lattice(b, c.size);
        Segment seg;
        Adopt(seg, b);
        seam.abort = true;
        EXPECT_EQ(FindSegmentPatches(&seg, 1), 0);
        EXPECT_GE(seam.asked, c.firstEscape);
        EXPECT_EQ(seg.patchCount, 0);
        EXPECT_EQ(seg.patches.Count(), 0);
        seam.abort = false;
        EXPECT_EQ(FindSegmentPatches(&seg, 1), 1);
        EXPECT_EQ(seg.patchCount, (c.size - 1) * (c.size - 1));
    }
}

TEST(Segment, KindThreeItemMarksEveryPatchAndAlignsNormals) {
    RecordingSeam seam;
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3);
    Segment seg;
    Adopt(seg, b);
    seg.typedItems.push_back(3);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    for (int i = 0; i < seg.patchCount; ++i) EXPECT_TRUE(seg.patches[i].flags & PATCH_MAPPED);
    EXPECT_NE(std::find(seam.progress.begin(), seam.progress.end(), "Aligning Normals: "), seam.progress.end());
}

// A lattice of 2 x 2 quads and, apart from it, a single quad: two regions.
void TwoRegions(ModelBuilder& b) {
    ModelBuilder::Lattice(b, 3);
    b.AddSpline({Vec3(10, 0, 0), Vec3(11, 0, 0)});
    b.AddSpline({Vec3(11, 0, 0), Vec3(11, 1, 0)});
    b.AddSpline({Vec3(11, 1, 0), Vec3(10, 1, 0)});
    b.AddSpline({Vec3(10, 1, 0), Vec3(10, 0, 0)});
    b.AttachCoincident();
}

TEST(Segment, NormalsAreAlignedOnceAskedAndEscapeLeavesTheRestForTheNextRun) {
    RecordingSeam seam;
    ModelBuilder b;
    TwoRegions(b);
    Segment seg;
    seg.name = "C:\\models\\hand.seg";
    Adopt(seg, b);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    ASSERT_EQ(seg.patchCount, 5);
    // New patches ask for a run.
    EXPECT_TRUE(seg.flags & SEG_ALIGN_NORMALS);
    // Escape before the first region: nothing is marked, the request stays.
    seam.abort = true;
    EXPECT_FALSE(AlignNormals(&seg));
    EXPECT_TRUE(seg.flags & SEG_ALIGN_NORMALS);
    for (int i = 0; i < seg.patchCount; ++i) EXPECT_FALSE(seg.patches[i].flags & PATCH_ALIGN_DONE) << i;
    EXPECT_EQ("Aligning Normals: hand", seam.progress.back());
    seam.abort = false;
    EXPECT_TRUE(AlignNormals(&seg));
    EXPECT_FALSE(seg.flags & SEG_ALIGN_NORMALS);
    EXPECT_EQ("", seam.progress.back());
    for (int i = 0; i < seg.patchCount; ++i) EXPECT_TRUE(seg.patches[i].flags & PATCH_ALIGN_DONE) << i;
    // Without the request a run does nothing at all.
    const std::size_t shown = seam.progress.size();
    EXPECT_TRUE(AlignNormals(&seg));
    EXPECT_EQ(shown, seam.progress.size());
}

TEST(Segment, FlippedNormalsAtARegionsFirstCornerTurnTheWholeRegion) {
    RecordingSeam seam;
    std::vector<std::uint16_t> plain, flipped;
    std::vector<bool> apart;
    for (bool flip : {false, true}) {
        ModelBuilder b;
        TwoRegions(b);
        Segment seg;
        Adopt(seg, b);
        ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
        if (flip) {
            // Flip Normals marks the point; the patches found again seed from it.
            seg.patches[0].corners[0]->flags |= CP_FLIP_NORMALS;
            seg.flags |= SEG_PATCHES_STALE;
            ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
            EXPECT_TRUE(seg.patches[0].flags & PATCH_USER_REVERSED);
        }
        ASSERT_TRUE(AlignNormals(&seg));
        apart.clear();
        for (int i = 0; i < seg.patchCount; ++i) {
            (flip ? flipped : plain).push_back(seg.patches[i].flags & PATCH_REVERSED);
            apart.push_back(seg.patches[i].cornerPos[0][0] >= 10);
        }
        ASSERT_FALSE(apart[0]);
    }
    ASSERT_EQ(plain.size(), flipped.size());
    // The lattice turns over; the lone quad apart keeps its side.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (apart[i]) {
            EXPECT_EQ(plain[i], flipped[i]) << i;
        } else {
            EXPECT_NE(plain[i], flipped[i]) << i;
        }
    }
}

TEST(Segment, DecalItemsFollowTheirPatchThroughARebuild) {
    RecordingSeam seam;
    ModelBuilder b;
    ModelBuilder::Lattice(b, 3);
    Segment seg;
    Adopt(seg, b);
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    auto* decal = new Decal;
    decal->kind = 3;
    seg.surfaceMap = decal;
    auto* item = new DecalPatchItem{};
    item->owner = decal;
    // The item names the last patch's ids in another order.
    const Patch& target = seg.patches[3];
    for (int k = 0; k < 4; ++k) item->ids[k] = static_cast<std::int32_t>(target.cornerIds[3 - k]);
    decal->pending = item;
    seg.flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(FindSegmentPatches(&seg, 1), 1);
    EXPECT_EQ(decal->pending, nullptr);
    EXPECT_EQ(seg.patches[3].mapItems, item);
    EXPECT_TRUE(seg.patches[3].flags & PATCH_MAPPED);
    // Freeing the array hands the item back to its decal.
    FreePatchArray(&seg);
    EXPECT_EQ(decal->pending, item);
}

TEST(Segment, RecordsAreReleasedByTheirLastSegment) {
    int before = CountModelRecords();
    {
        Segment a, b;
        a.SetModelRecord(NewEmptyModelRecord());
        EXPECT_EQ(a.record->shareCount, 1);
        EXPECT_EQ(a.Pivot()[0], 0.0f);
        b.SetModelRecord(NewEmptyModelRecord());  // two empty-named records, each its own
        EXPECT_EQ(CountModelRecords(), before + 2);
        ++a.record->shareCount;
        Segment* c = new Segment;
        c->record = a.record;  // shares a's record
        RenderObjectDelete(c);
        EXPECT_EQ(a.record->shareCount, 1);
        EXPECT_EQ(CountModelRecords(), before + 2);
    }
    EXPECT_EQ(CountModelRecords(), before);
}

TEST(Segment, BoundsOfAnEmptyModelAreTheDefaultBox) {
    float mn[3], mx[3];
    ComputeMeshBounds(nullptr, mn, mx, false);
    EXPECT_EQ(mn[0], -10);
    EXPECT_EQ(mx[2], 10);
    ModelBuilder b;
    auto pts = b.AddSpline({Vec3(1, 2, 3), Vec3(-1, 5, 0), Vec3(4, 0, -2)}, true);
    pts[2]->flags |= CP_HIDDEN;
    ComputeMeshBounds(b.List(), mn, mx, false);
    EXPECT_EQ(mn[0], -1);
    EXPECT_EQ(mx[0], 4);
    EXPECT_EQ(mn[2], -2);
    ComputeMeshBounds(b.List(), mn, mx, true);
    EXPECT_EQ(mx[0], 1);
    EXPECT_EQ(mn[2], 0);
}

}  // namespace

namespace {

TEST(Segment, BoardSummariesFollowThePatchArrayWhileTheBoardPlugInIsBound) {
    RecordingSeam seam;
    const PoolAWatch pool;
    {
        ModelBuilder b;
        ModelBuilder::Lattice(b, 3, 2.0f);
        Segment seg;
        Adopt(seg, b);
        // Any other plug-in: the patches carry no summaries.
        SetBoardListDriverName("opengl.gas");
        ASSERT_EQ(FindSegmentPatches(&seg, 0), 1);
        ASSERT_EQ(seg.patchCount, 4);
        for (int i = 0; i < seg.patchCount; ++i) EXPECT_EQ(nullptr, seg.patches[i].extra);

        // The board plug-in: each patch found gets its centre, the mean of its corners.
        SetBoardListDriverName("BoardAssist.gas");
        seg.flags |= SEG_PATCHES_STALE;
        ASSERT_EQ(FindSegmentPatches(&seg, 0), 1);
        for (int i = 0; i < seg.patchCount; ++i) {
            const Patch& p = seg.patches[i];
            auto* summary = static_cast<const BoardPatchSummary*>(p.extra);
            ASSERT_NE(nullptr, summary) << i;
            for (int axis = 0; axis < 3; ++axis) {
                float mean = 0;
                for (const float* corner : p.cornerPos) mean += corner[axis] / 4;
                EXPECT_FLOAT_EQ(mean, summary->centre[axis]) << i;
            }
            EXPECT_EQ(nullptr, summary->surfaceMap);  // no baking service installed
        }
        // The board list points at these patches: rebuilding them empties it.
        BoardPatchServices services;
        services.countPatches = [](const Choreography*) { return 4; };
        SetBoardPatchServices(services);
        AddBoardPatch(nullptr, &seg.patches[0], 1.0f, &seg);
        ASSERT_EQ(1, GetBoardPatchCount());
        seg.flags |= SEG_PATCHES_STALE;
        ASSERT_EQ(FindSegmentPatches(&seg, 0), 1);
        EXPECT_EQ(nullptr, GetBoardPatchList());
        EXPECT_EQ(0, GetBoardPatchCount());
    }
    // The summaries went with their patches.
    EXPECT_TRUE(pool.Restored());
    SetBoardListDriverName("None");
    SetBoardPatchServices(BoardPatchServices{});
}

}  // namespace
