// Text to splines in a real TrueType font under Wine: Debian's Liberation Sans, whose
// glyphs' contours, bounding boxes, advances and kerning pairs were read from the font file
// itself (its glyf, hmtx and kern tables; 2048 units to the em).
#include "modelling/win32/glyph_outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "testing/japanese_names.h"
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

// The on-curve points of 日 and 本 in IPAGothic, the font the test prefix gives for MS Gothic,
// read from the font file itself (ipag.ttf: 2048 units to the em, both advances 2048). 日 is
// three contours of straight lines; 本 one contour whose four curves have one control point
// each, so no point of its splines lies between two control points.
using Contour = std::vector<std::pair<int, int>>;
const std::vector<Contour> kNichi = {
    {{1674, 1536}, {1674, -92}, {1518, -92}, {1518, 41}, {527, 41}, {527, -92}, {371, -92}, {371, 1536}},
    {{527, 1399}, {527, 874}, {1518, 874}, {1518, 1399}},
    {{527, 735}, {527, 178}, {1518, 178}, {1518, 735}},
};
const std::vector<Contour> kHon = {
    {{1145, 1108}, {1938, 336},  {1823, 192},  {1091, 987},  {1091, 397}, {1430, 397}, {1430, 264},
     {1096, 264},  {1096, -131}, {940, -131},  {940, 264},   {608, 264},  {608, 397},  {944, 397},
     {944, 971},   {242, 129},   {121, 254},   {891, 1108},  {154, 1108}, {154, 1249}, {940, 1249},
     {940, 1667},  {1096, 1667}, {1096, 1249}, {1895, 1249}, {1895, 1108}},
};

// Each spline's points in font units, taken back from the model's units.
std::vector<std::vector<std::pair<float, float>>> SplinesInFontUnits(SplineNode* model) {
    std::vector<std::vector<std::pair<float, float>>> out;
    for (SplineNode* n = model; n; n = n->next) {
        out.emplace_back();
        for (ControlPoint* cp = n->first; cp; cp = SplineWalkNext(cp))
            out.back().emplace_back(cp->vectors[0] / kScale, cp->vectors[1] / kScale);
    }
    return out;
}

// Text in code page 932 with MS Gothic, as the Japanese font dialog gives it: each character
// of two bytes is one glyph, 本 placed after 日's advance.
TEST(GlyphOutlines, JapaneseTextInMSGothicGivesEachCharactersOutline) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    RecordingSeam seam;
    TextFont gothic;
    gothic.face = "MS Gothic";
    gothic.charset = SHIFTJIS_CHARSET;
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(-2048, DesignUnitHeight(dc, "MS Gothic", -13));
    DeleteDC(dc);
    auto s = EmptySegment();
    ASSERT_EQ(1, BuildTextSplines(s.get(), gothic, "\x93\xFA\x96\x7B"));  // 日本
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    std::vector<Contour> expected = kNichi;
    for (const Contour& c : kHon) {
        expected.emplace_back();
        for (const auto& [x, y] : c) expected.back().emplace_back(x + 2048, y);
    }
    const auto splines = SplinesInFontUnits(*s->ModelSplines());
    ASSERT_EQ(expected.size(), splines.size());
    for (std::size_t i = 0; i < splines.size(); ++i) {
        // A closed spline may start at any point of its contour: matched point by point.
        ASSERT_EQ(expected[i].size(), splines[i].size()) << "spline " << i;
        for (const auto& [x, y] : expected[i]) {
            const bool found =
                std::any_of(splines[i].begin(), splines[i].end(), [&](const std::pair<float, float>& p) {
                    return std::fabs(p.first - x) <= 1.5f && std::fabs(p.second - y) <= 1.5f;
                });
            EXPECT_TRUE(found) << "spline " << i << " has no point at (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
