// Decals placed by eye and glued onto patches, and the decal list as its dialog edits it:
// the sizes on screen, the glue mask, the picture coordinates each glued patch gets, and
// adding, duplicating, removing, clearing, replacing and moving decals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/image_cache.h"
#include "model/patch/patch_eval.h"
#include "model/patch/patch_finder.h"
#include "modelling/decal_list.h"
#include "modelling/decal_placement.h"
#include "modelling/tests/test_segment.h"
#include "testing/temp_dir.h"
#include "testing/test_pictures.h"

namespace {

TEST(DecalSize, DragsAndKeysKeepTheScaleWithinItsBounds) {
    DecalScaleDrag drag;
    drag.Begin(1.0f, 300);
    EXPECT_FLOAT_EQ(2.0f, drag.Follow(400));
    EXPECT_FLOAT_EQ(kDecalMinScale, drag.Follow(100));
    // The bound met is the new start: one pixel back already grows the decal.
    EXPECT_FLOAT_EQ(0.02f, drag.Follow(101));
    drag.Begin(99.5f, 0);
    EXPECT_FLOAT_EQ(kDecalMaxScale, drag.Follow(100));
    EXPECT_FLOAT_EQ(99.99f, drag.Follow(99));

    Decal decal;
    PlaceDecalFirstTime(&decal, 100, 50);
    EXPECT_EQ(1.0f, decal.scale);
    EXPECT_EQ(100, decal.screenWidth);
    EXPECT_EQ(50, decal.screenHeight);
    PlaceDecalFirstTime(&decal, 30, 30);  // placed already: kept
    EXPECT_EQ(100, decal.screenWidth);
    ResizeDecalBy(&decal, -1, 100, 50);
    EXPECT_FLOAT_EQ(0.99f, decal.scale);
    EXPECT_EQ(99, decal.screenWidth);
    EXPECT_EQ(49, decal.screenHeight);
    // However often "-" is pressed, the decal keeps a size to draw and a mask to make.
    for (int i = 0; i < 300; ++i) ResizeDecalBy(&decal, -1, 100, 50);
    EXPECT_FLOAT_EQ(kDecalMinScale, decal.scale);
    EXPECT_EQ(1, decal.screenWidth);
    EXPECT_EQ(1, decal.screenHeight);
}

TEST(DecalMask, RowsStartOnSixteenBitBoundaries) {
    const struct {
        int width, stride;
    } cases[] = {{1, 2}, {8, 2}, {16, 2}, {17, 4}, {20, 4}, {33, 6}};
    for (const auto& c : cases) EXPECT_EQ(c.stride, DecalMask::StrideFor(c.width)) << c.width;
    DecalMask mask;
    mask.width = 20;
    mask.height = 2;
    mask.bits = {0x80, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00, 0x00};
    EXPECT_TRUE(mask.Opaque(0, 0));
    EXPECT_FALSE(mask.Opaque(1, 0));
    EXPECT_TRUE(mask.Opaque(19, 0));
    EXPECT_TRUE(mask.Opaque(15, 1));
    EXPECT_FALSE(mask.Opaque(16, 1));
}

// A 3 x 3 lattice of places 10 apart: four patches side by side in the view plane.
struct Lattice {
    ModelBuilder builder;
    TestSegment* test;
    Lattice() {
        ModelBuilder::Lattice(builder, 3, 10.0f);
        test = new TestSegment(builder);
        test->segment.flags |= SEG_PATCHES_STALE;
        EXPECT_EQ(1, FindSegmentPatches(&test->segment, 0));
        EXPECT_EQ(4, test->segment.patchCount);
    }
    ~Lattice() { delete test; }
    Segment& segment() { return test->segment; }
};

GlueView TestView() {
    GlueView v;
    v.scale = 2;
    v.centerX = 100;
    v.centerY = 100;
    v.left = 0;
    v.top = 0;
    v.right = 199;
    v.bottom = 199;
    return v;
}

TEST(DecalGluing, ItemsHoldTheCornersAndSidesInPicturePixels) {
    Lattice l;
    Patch& patch = l.segment().patches[0];
    auto* decal = new Decal;
    l.segment().surfaceMap = decal;
    const GlueView view = TestView();
    DecalPatchItem* item = GlueDecalToPatch(view, &patch, 10, 10, 0.5f, decal);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(item, patch.mapItems);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<std::int32_t>(patch.cornerIds[k]), item->ids[k]);
    for (int k = 0; k < 4; ++k) {
        // Screen x = 100 + 2 px, y = 100 - 2 py; the picture starts at (10, 10) on screen
        // and has half a picture pixel per screen pixel.
        const float* p = patch.cornerPos[k];
        EXPECT_FLOAT_EQ((100 + 2 * p[0] - 10) * 0.5f, item->vectors[3 * k]) << k;
        EXPECT_FLOAT_EQ((100 - 2 * p[1] - 10) * 0.5f, item->vectors[3 * k + 1]) << k;
    }
    // Tangents: stretched by the view scale and the factor, y turned downwards.
    const PatchBoundary b = PatchBoundaryOf(patch);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(b.s[k].x, item->vectors[12 + 3 * k]) << k;
        EXPECT_FLOAT_EQ(-b.s[k].y, item->vectors[12 + 3 * k + 1]) << k;
        EXPECT_FLOAT_EQ(-b.e[k].y, item->vectors[24 + 3 * k + 1]) << k;
    }
    EXPECT_EQ(decal, item->owner);
}

TEST(DecalGluing, OnlyPatchesUnderOpaquePixelsInsideTheViewAreGlued) {
    Lattice l;
    // Patch k is drawn in the column of pixels 20k .. 20k + 19; nothing below y = 50.
    const PatchAtPixel patchAt = [](int x, int y) { return y < 50 && x < 80 ? x / 20 + 1 : 0; };
    auto* decal = new Decal;
    l.segment().surfaceMap = decal;
    DecalMask mask;
    mask.width = 30;
    mask.height = 10;
    mask.bits.assign(static_cast<std::size_t>(mask.Stride() * mask.height), 0);
    // Opaque: columns 0-4 and 25-29 of every row; columns 5-24 see through.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 30; ++c)
            if (c < 5 || c >= 25) mask.bits[static_cast<std::size_t>(r * mask.Stride() + c / 8)] |= 0x80 >> (c % 8);
    // The decal lies over pixels 15 .. 44: its opaque columns over patch 1 (15-19) and
    // patch 3 (40-44), patch 2 seen through. While the view ends at 39, patch 3 is out.
    GlueView view = TestView();
    view.right = 39;
    EXPECT_EQ(1, GlueDecalInView(view, 15, 5, mask, l.segment().patches, 4, patchAt, 1.0f, decal));
    EXPECT_NE(nullptr, l.segment().patches[0].mapItems);
    EXPECT_EQ(nullptr, l.segment().patches[2].mapItems);
    view.right = 199;
    EXPECT_EQ(2, GlueDecalInView(view, 15, 5, mask, l.segment().patches, 4, patchAt, 1.0f, decal));
    EXPECT_NE(nullptr, l.segment().patches[0].mapItems->next);
    EXPECT_EQ(nullptr, l.segment().patches[1].mapItems);
    ASSERT_NE(nullptr, l.segment().patches[2].mapItems);
    EXPECT_EQ(nullptr, l.segment().patches[2].mapItems->next);  // glued once per pass
    EXPECT_EQ(nullptr, l.segment().patches[3].mapItems);
    // A mask shorter than its rows is no mask.
    mask.bits.resize(5);
    EXPECT_EQ(0, GlueDecalInView(view, 15, 5, mask, l.segment().patches, 4, patchAt, 1.0f, decal));
    // The items follow their patches through a rebuild of the patch array.
    l.segment().flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(1, FindSegmentPatches(&l.segment(), 0));
    int bound = 0;
    for (int i = 0; i < l.segment().patchCount; ++i)
        for (DecalPatchItem* it = l.segment().patches[i].mapItems; it; it = it->next) ++bound;
    EXPECT_EQ(3, bound);
}

// Glue To Selected: the patches whose four corners are selected get the decal, the picture
// stretched over the box their corners span in the view; a patch with a corner left out, or
// already covered by the decal, gets nothing.
TEST(DecalGluing, GlueToSelectedStretchesThePictureOverTheSelectedPatches) {
    Lattice l;
    auto* decal = new Decal;
    l.segment().surfaceMap = decal;
    const GlueView view = TestView();
    EXPECT_EQ(0, GlueDecalToSelectedPatches(&l.segment(), decal, view, 64, 32));
    // The lower row of places (y 0 and 10) over the whole width: the two lower patches.
    ForEachListPoint(l.test->Model(), [&](ControlPoint* cp) {
        if (cp->Position().y <= 10) l.test->Select(cp);
    });
    EXPECT_EQ(2, GlueDecalToSelectedPatches(&l.segment(), decal, view, 64, 32));
    int covered = 0;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < l.segment().patchCount; ++i) {
        const Patch& patch = l.segment().patches[i];
        bool lower = true;
        for (const float* corner : patch.cornerPos) lower = lower && corner[1] <= 10;
        const DecalPatchItem* item = patch.mapItems;
        EXPECT_EQ(lower, item != nullptr) << i;
        if (!item) continue;
        ++covered;
        EXPECT_EQ(decal, item->owner);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(static_cast<std::int32_t>(patch.cornerIds[k]), item->ids[k]);
            const float* c = patch.cornerPos[k];
            // 20 model units across (40 screen pixels, 64 picture pixels), 10 up (20 screen
            // pixels, 32 picture pixels, downwards from y = 10).
            EXPECT_FLOAT_EQ(c[0] * 64 / 20.0f, item->vectors[3 * k]) << i << " " << k;
            EXPECT_FLOAT_EQ((10 - c[1]) * 32 / 10.0f, item->vectors[3 * k + 1]) << i << " " << k;
            minX = std::min(minX, item->vectors[3 * k]), maxX = std::max(maxX, item->vectors[3 * k]);
            minY = std::min(minY, item->vectors[3 * k + 1]), maxY = std::max(maxY, item->vectors[3 * k + 1]);
        }
    }
    EXPECT_EQ(2, covered);
    EXPECT_FLOAT_EQ(0, minX);
    EXPECT_FLOAT_EQ(64, maxX);
    EXPECT_FLOAT_EQ(0, minY);
    EXPECT_FLOAT_EQ(32, maxY);
    // Glued once: the same selection again adds nothing.
    EXPECT_EQ(0, GlueDecalToSelectedPatches(&l.segment(), decal, view, 64, 32));
}

class DecalListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFileBytes(dir.File("a.tga"), SolidTestTarga(40, 20, TestRgb{255, 0, 0})));
        ASSERT_TRUE(WriteFileBytes(dir.File("b.tga"), SolidTestTarga(80, 10, TestRgb{0, 255, 0})));
        ASSERT_TRUE(WriteFileBytes(dir.File("bad.tga"), "not a picture"));
    }
    void TearDown() override { FreeAllImages(); }
    // Two items on the first two patches of the lattice, pending.
    void GlueTwo(Decal* d) {
        GlueView view = TestView();
        for (int i = 0; i < 2; ++i) ASSERT_NE(nullptr, GlueDecalToPatch(view, &l.segment().patches[i], 0, 0, 1, d));
    }
    std::vector<float> Vectors(const Decal* d) {
        UnbindPatchMaps(l.segment().surfaceMap, l.segment().patches);
        std::vector<float> out;
        for (const DecalPatchItem* it = d->pending; it; it = it->next) out.insert(out.end(), it->vectors, it->vectors + 36);
        BindPatchMaps(l.segment().surfaceMap, l.segment().patches);
        return out;
    }
    TempDir dir;
    Lattice l;
};

TEST_F(DecalListTest, AddGivesTheDefaultsAndInsertsAfterTheCurrentDecal) {
    Decal* a = AddDecal(&l.segment(), nullptr, dir.File("a.tga"));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, l.segment().surfaceMap);
    EXPECT_EQ(0, a->kind);
    EXPECT_EQ(1.0f, a->parameter);
    EXPECT_EQ(kDecalNotPlaced, a->scale);
    const std::int16_t defaults[6] = {0, 1, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(defaults[i], a->settings[i]) << i;
    ASSERT_NE(nullptr, a->image);
    EXPECT_EQ(40, a->image->width);
    EXPECT_TRUE(l.segment().flags & SEG_SURFACE_MAP_CHANGED);
    Decal* b = AddDecal(&l.segment(), a, dir.File("b.tga"));
    Decal* c = AddDecal(&l.segment(), a, dir.File("a.tga"));
    EXPECT_EQ(0, DecalIndex(&l.segment(), a));
    EXPECT_EQ(1, DecalIndex(&l.segment(), c));
    EXPECT_EQ(2, DecalIndex(&l.segment(), b));
    EXPECT_EQ(b, DecalAt(&l.segment(), 2));
    EXPECT_EQ(nullptr, DecalAt(&l.segment(), 3));
    // A file that is not a picture, or none at all, adds nothing.
    EXPECT_EQ(nullptr, AddDecal(&l.segment(), a, dir.File("bad.tga")));
    EXPECT_EQ(nullptr, AddDecal(&l.segment(), a, dir.File("missing.tga")));
    EXPECT_EQ(nullptr, DecalAt(&l.segment(), 3));
}

TEST_F(DecalListTest, DuplicateSharesThePictureAndCopiesTheItems) {
    Decal* a = AddDecal(&l.segment(), nullptr, dir.File("a.tga"));
    GlueTwo(a);
    a->kind = 9;
    Decal* copy = DuplicateDecal(&l.segment(), a);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(copy, a->next);
    EXPECT_EQ(a->image, copy->image);
    EXPECT_EQ(9, copy->kind);
    EXPECT_EQ(Vectors(a), Vectors(copy));
    EXPECT_EQ(4u * 18, Vectors(copy).size());
    // Both are bound: each of the two patches carries an item of each.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(nullptr, l.segment().patches[i].mapItems);
        EXPECT_NE(nullptr, l.segment().patches[i].mapItems->next);
    }
    // The cached picture is one: marking it temporary marks both.
    a->image->flags |= kImageTemporary;
    EXPECT_TRUE(copy->image->flags & kImageTemporary);
}

TEST_F(DecalListTest, RemoveTakesTheItemsOffThePatchesAndGivesTheSuccessor) {
    Decal* a = AddDecal(&l.segment(), nullptr, dir.File("a.tga"));
    Decal* b = AddDecal(&l.segment(), a, dir.File("b.tga"));
    GlueTwo(a);
    EXPECT_EQ(b, RemoveDecal(&l.segment(), a));
    EXPECT_EQ(b, l.segment().surfaceMap);
    for (int i = 0; i < l.segment().patchCount; ++i) EXPECT_EQ(nullptr, l.segment().patches[i].mapItems) << i;
    EXPECT_EQ(nullptr, RemoveDecal(&l.segment(), b));
    EXPECT_EQ(nullptr, l.segment().surfaceMap);
}

TEST_F(DecalListTest, ClearKeepsTheDecalWithoutItems) {
    Decal* a = AddDecal(&l.segment(), nullptr, dir.File("a.tga"));
    GlueTwo(a);
    ClearDecalItems(&l.segment(), a);
    EXPECT_EQ(a, l.segment().surfaceMap);
    EXPECT_TRUE(Vectors(a).empty());
}

TEST_F(DecalListTest, ReplaceScalesTheItemsToTheNewPictureOrLeavesThemWhole) {
    Decal* a = AddDecal(&l.segment(), nullptr, dir.File("a.tga"));
    GlueTwo(a);
    const std::vector<float> before = Vectors(a);
    // A picture that cannot be read changes nothing at all.
    EXPECT_FALSE(ReplaceDecalImage(&l.segment(), a, dir.File("bad.tga")));
    EXPECT_FALSE(ReplaceDecalImage(&l.segment(), a, dir.File("missing.tga")));
    EXPECT_EQ(before, Vectors(a));
    EXPECT_EQ(40, a->image->width);
    // 40 x 20 to 80 x 10: x doubles, y halves, z stays.
    ASSERT_TRUE(ReplaceDecalImage(&l.segment(), a, dir.File("b.tga")));
    EXPECT_EQ(80, a->image->width);
    const std::vector<float> after = Vectors(a);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); i += 3) {
        EXPECT_FLOAT_EQ(before[i] * 2, after[i]) << i;
        EXPECT_FLOAT_EQ(before[i + 1] / 2, after[i + 1]) << i;
        EXPECT_FLOAT_EQ(before[i + 2], after[i + 2]) << i;
    }
}

TEST_F(DecalListTest, UpAndDownSwapNeighboursAndStopAtTheEnds) {
    Decal* a = AddDecal(&l.segment(), nullptr, dir.File("a.tga"));
    Decal* b = AddDecal(&l.segment(), a, dir.File("b.tga"));
    Decal* c = AddDecal(&l.segment(), b, dir.File("a.tga"));
    EXPECT_FALSE(MoveDecal(&l.segment(), a, true));
    EXPECT_FALSE(MoveDecal(&l.segment(), c, false));
    EXPECT_TRUE(MoveDecal(&l.segment(), c, true));
    EXPECT_EQ((std::vector<int>{0, 2, 1}),
              (std::vector<int>{DecalIndex(&l.segment(), a), DecalIndex(&l.segment(), b), DecalIndex(&l.segment(), c)}));
    EXPECT_TRUE(MoveDecal(&l.segment(), a, false));
    EXPECT_EQ(c, l.segment().surfaceMap);
    EXPECT_EQ(a, c->next);
    EXPECT_EQ(b, a->next);
}

TEST(DecalValues, TypedValuesAreHeldToTheTypesOwnRangeAndShowingChangesNothing) {
    const struct {
        int type;
        long typed, stored;
    } cases[] = {
        {0, 250, 100},    {10, 250, 250},  {10, -5, 0},     {17, 101, 100},     {1, -40000, -32000},
        {3, 500, 500},    {19, 32001, 32000},
        // Types no combo entry offers (read from files) keep the widest range.
        {12, 250, 250},   {12, -32000, -32000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.stored, ClampDecalPercent(c.type, c.typed)) << c.type << " " << c.typed;
    EXPECT_EQ(0, DecalTypeIndex(0));
    EXPECT_EQ(8, DecalTypeIndex(3));
    EXPECT_EQ(9, DecalTypeIndex(19));
    EXPECT_EQ(-1, DecalTypeIndex(12));
    // A Normal decal read from a file at 250 percent is shown as it is and stays so.
    Decal d;
    d.kind = 0;
    d.parameter = 2.5f;
    EXPECT_EQ(250, DecalPercent(d));
    EXPECT_EQ(2.5f, d.parameter);
}

TEST(DecalValues, ChangingToOrFromAMovingTypeRebuildsThePatches) {
    Segment s;
    Decal d;
    SetDecalType(&s, &d, 9);
    EXPECT_FALSE(s.flags & SEG_PATCHES_STALE);
    SetDecalType(&s, &d, 3);
    EXPECT_TRUE(s.flags & SEG_PATCHES_STALE);
    s.flags = 0;
    SetDecalType(&s, &d, 19);
    EXPECT_FALSE(s.flags & SEG_PATCHES_STALE);
    SetDecalType(&s, &d, 0);
    EXPECT_TRUE(s.flags & SEG_PATCHES_STALE);
}

// What the Edit button may hand to another program: only a picture that was read, of a kind
// the program reads by its extension and by its content; for one that was not read, the
// name the document gives comes back for the message.
TEST(DecalEdit, OnlyAPictureThatWasReadOfAKindTheProgramReadsIsHandedOver) {
    TempDir dir;
    const std::string targa = SolidTestTarga(4, 4, TestRgb{1, 2, 3});
    ASSERT_TRUE(WriteFileBytes(dir.File("wood.tga"), targa));
    ASSERT_TRUE(WriteFileBytes(dir.File("page.hta"), targa));
    ASSERT_TRUE(WriteFileBytes(dir.File("text.tga"), "<html></html>"));
    ASSERT_TRUE(WriteFileBytes(dir.File("spin.avi"), std::string("RIFF\0\0\0\0AVI LIST", 16)));
    const struct {
        const char* what;
        std::string read;  // the file the picture was read from ("": none was)
        std::uint8_t flags;
        DecalEditCheck check;
        std::string path;
    } cases[] = {
        {"a Targa", dir.File("wood.tga"), kImageLoaded, kDecalEditPicture, dir.File("wood.tga")},
        {"not read", "", 0, kDecalEditNotRead, "x.hta"},
        {"read, then missing", dir.File("wood.tga"), kImageMissing, kDecalEditNotRead, "x.hta"},
        {"a device", dir.File("nul.tga"), kImageLoaded, kDecalEditRefused, dir.File("nul.tga")},
        {"a picture named as a page of script", dir.File("page.hta"), kImageLoaded, kDecalEditNotPicture,
         dir.File("page.hta")},
        {"a movie", dir.File("spin.avi"), kImageLoaded, kDecalEditNotPicture, dir.File("spin.avi")},
        {"a Targa name on a page of script", dir.File("text.tga"), kImageLoaded, kDecalEditNotItsKind,
         dir.File("text.tga")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        image.fileName = c.read;
        image.flags = c.flags;
        image.width = 4;
        image.height = 4;
        Decal decal;
        decal.imagePath = "x.hta";
        decal.image = c.read.empty() ? nullptr : &image;
        std::string path;
        EXPECT_EQ(DecalPictureToEdit(decal, &path), c.check);
        EXPECT_EQ(path, c.path);
    }
}

}  // namespace
