// Text to splines in a real TrueType font under Wine: Debian's Liberation Sans, whose
// glyphs' contours, bounding boxes, advances and kerning pairs were read from the font file
// itself (its glyf, hmtx and kern tables; 2048 units to the em).
#include "modelling/win32/glyph_outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "testing/recording_seam.h"

namespace {

constexpr float kScale = 0.0065f;  // height -13

std::unique_ptr<Segment> EmptySegment() {
    auto s = std::make_unique<Segment>();
    s->SetModelRecord(NewEmptyModelRecord());
    s->editState = new EditState;
    return s;
}

TextFont Liberation() {
    TextFont f;
    f.face = "Liberation Sans";
    return f;
}

struct Box {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
};
Box BoxOf(ControlPoint* first) {
    Box b;
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) {
        b.minX = std::min(b.minX, cp->vectors[0]);
        b.maxX = std::max(b.maxX, cp->vectors[0]);
        b.minY = std::min(b.minY, cp->vectors[1]);
        b.maxY = std::max(b.maxY, cp->vectors[1]);
    }
    return b;
}

TEST(GlyphOutlines, LiberationSansIsATrueTypeFamilyOf2048Units) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(-2048, DesignUnitHeight(dc, "Liberation Sans", -13));
    // Only an exact face name counts.
    EXPECT_EQ(-13, DesignUnitHeight(dc, "liberation sans", -13));
    EXPECT_EQ(-13, DesignUnitHeight(dc, "No Such Face", -13));
    DeleteDC(dc);
}

TEST(GlyphOutlines, LetterOGivesTwoClosedSplinesAroundItsBox) {
    RecordingSeam seam;
    auto s = EmptySegment();
    ASSERT_EQ(1, BuildTextSplines(s.get(), Liberation(), "O"));
    SplineNode* model = *s->ModelSplines();
    ASSERT_EQ(2, CountSplines(model));
    for (SplineNode* n = model; n; n = n->next) EXPECT_TRUE(CountSplinePoints(n->first).closed);
    // The outer contour spans the glyph's box (97, -20) to (1495, 1430); the inner lies
    // inside it. The curves are smooth where they meet gently.
    const Box outer = BoxOf(model->first), inner = BoxOf(model->next->first);
    EXPECT_NEAR(97 * kScale, outer.minX, 2 * kScale);
    EXPECT_NEAR(1495 * kScale, outer.maxX, 2 * kScale);
    EXPECT_NEAR(-20 * kScale, outer.minY, 2 * kScale);
    EXPECT_NEAR(1430 * kScale, outer.maxY, 2 * kScale);
    EXPECT_GT(inner.minX, outer.minX);
    EXPECT_LT(inner.maxY, outer.maxY);
    int smooth = 0, points = 0;
    ForEachListPoint(model, [&](ControlPoint* cp) {
        ++points;
        smooth += (cp->flags & CP_SMOOTH) ? 1 : 0;
    });
    EXPECT_GT(smooth, points / 2);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_TRUE(s->flags & SEG_MODEL_CHANGED);
}

TEST(GlyphOutlines, KXGivesOneSplineEachPlacedByTheAdvance) {
    RecordingSeam seam;
    auto s = EmptySegment();
    ASSERT_EQ(1, BuildTextSplines(s.get(), Liberation(), "KX"));
    SplineNode* model = *s->ModelSplines();
    ASSERT_EQ(2, CountSplines(model));
    // K's box starts at 168, X's at its own 46 after K's advance of 1366 (no pair for K-X).
    EXPECT_NEAR(168 * kScale, BoxOf(model->first).minX, 1.5f * kScale);
    EXPECT_NEAR((1366 + 46) * kScale, BoxOf(model->next->first).minX, 1.5f * kScale);
    EXPECT_NEAR(1409 * kScale, BoxOf(model->next->first).maxY, 1.5f * kScale);
}

TEST(GlyphOutlines, KerningPairMovesTheSecondLetterCloser) {
    RecordingSeam seam;
    auto s = EmptySegment();
    ASSERT_EQ(1, BuildTextSplines(s.get(), Liberation(), "AV"));
    SplineNode* model = *s->ModelSplines();
    ASSERT_EQ(3, CountSplines(model));  // A has two contours
    // V starts at its own 9 after A's advance of 1366 and the pair's -152.
    EXPECT_NEAR((1366 - 152 + 9) * kScale, BoxOf(model->next->next->first).minX, 1.5f * kScale);
}

TEST(GlyphOutlines, AFaceThatIsNoTrueTypeFamilyKeepsTheUsersHeight) {
    RecordingSeam seam;
    auto s = EmptySegment();
    TextFont f;
    f.face = "No Such Face";
    // The system gives some other font at 13 pixels: the splines come out tiny.
    BuildTextSplines(s.get(), f, "O");
    Box all;
    ForEachListPoint(*s->ModelSplines(), [&](ControlPoint* cp) { all.maxY = std::max(all.maxY, cp->vectors[1]); });
    EXPECT_LT(all.maxY, 20 * kScale);
}

}  // namespace
