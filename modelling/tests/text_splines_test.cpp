// Text to splines without a font: glyph outlines written here in the GGO_NATIVE form,
// parsed, turned into splines and laid out by a font stand-in with its own advances and
// kerning. The splines must follow the outlines they came from.
#include "modelling/text_splines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "model/spline/cubic_segment.h"
#include "modelling/tests/test_segment.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"

namespace {

constexpr double kPi = 3.14159265358979;

struct P {
    double x, y;
};

// A GGO_NATIVE buffer: polygon headers and their line and quadratic-spline records.
class OutlineBuffer {
public:
    void Polygon(P start) {
        Close();
        header_ = bytes_.size();
        Dword(0);
        Dword(24);
        Point(start);
        open_ = true;
    }
    void Lines(const std::vector<P>& points) { Curve(1, points); }
    void QSpline(const std::vector<P>& points) { Curve(2, points); }
    const std::vector<std::uint8_t>& Bytes() {
        Close();
        return bytes_;
    }

private:
    void Curve(std::uint16_t type, const std::vector<P>& points) {
        Word(type);
        Word(static_cast<std::uint16_t>(points.size()));
        for (const P& p : points) Point(p);
    }
    void Close() {
        if (!open_) return;
        const std::uint32_t n = static_cast<std::uint32_t>(bytes_.size() - header_);
        for (int i = 0; i < 4; ++i) bytes_[header_ + i] = static_cast<std::uint8_t>(n >> (8 * i));
        open_ = false;
    }
    void Word(std::uint16_t w) {
        bytes_.push_back(static_cast<std::uint8_t>(w));
        bytes_.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    void Dword(std::uint32_t d) {
        Word(static_cast<std::uint16_t>(d));
        Word(static_cast<std::uint16_t>(d >> 16));
    }
    void Fixed(double v) {
        const double whole = std::floor(v);
        Word(static_cast<std::uint16_t>(std::lround((v - whole) * 65536) & 0xFFFF));
        Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(whole)));
    }
    void Point(P p) {
        Fixed(p.x);
        Fixed(p.y);
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t header_ = 0;
    bool open_ = false;
};

// A circle of `arcs` quadratic arcs about (cx, cy), counter-clockwise or clockwise, starting
// on its +x side: the control points sit between the on-curve points, beyond the circle.
void Circle(OutlineBuffer* out, double cx, double cy, double r, int arcs, bool clockwise) {
    const double step = (clockwise ? -2 : 2) * kPi / arcs;
    const double outer = r / std::cos(kPi / arcs);
    out->Polygon({cx + r, cy});
    std::vector<P> run;
    for (int k = 0; k < arcs; ++k) run.push_back({cx + outer * std::cos((k + 0.5) * step), cy + outer * std::sin((k + 0.5) * step)});
    run.push_back({cx + r, cy});
    out->QSpline(run);
}

std::vector<OutlinePoint> Parse(OutlineBuffer& b) {
    std::vector<OutlinePoint> points;
    EXPECT_TRUE(ParseGlyphOutline(b.Bytes().data(), b.Bytes().size(), &points));
    return points;
}

Segment* NewEmptySegment() {
    auto* s = new Segment;
    s->SetModelRecord(NewEmptyModelRecord());
    s->editState = new EditState;
    return s;
}

// Largest distance of the curve between each pair of neighbouring control points (at a
// few places along it) from a circle about (cx, cy), relative to the radius.
double WorstCircleError(ControlPoint* first, double cx, double cy, double r) {
    double worst = 0;
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) {
        for (float t = 0.125f; t < 1; t += 0.125f) {
            Vec3 at;
            EvalCubicSegment(cp->Position(), cp->In(), cp->next->Out(), cp->next->Position(), t, at);
            worst = std::max(worst, std::fabs(std::hypot(at.x - cx, at.y - cy) - r) / r);
        }
    }
    return worst;
}

TEST(GlyphOutline, LinesAndQuadraticRunsParseWithImpliedPointsAndOneClosingPoint) {
    OutlineBuffer b;
    // A square whose lines come back to the start: the repeated start is dropped.
    b.Polygon({0, 0});
    b.Lines({{10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // A bowl: one quadratic run of three control points between two on-curve ends, and a
    // last line ending off the start.
    b.Polygon({20, 0});
    b.QSpline({{25, -4.5}, {30, -5}, {35, -4.25}, {40, 0}});
    b.Lines({{30, 0.5}});
    const std::vector<OutlinePoint> points = Parse(b);
    const struct {
        float x, y;
        std::uint8_t flags;
    } expected[] = {
        {0, 0, 0x01}, {10, 0, 0x02}, {10, 10, 0x02}, {0, 10, 0x04},
        {20, 0, 0x01}, {25, -4.5f, 0x0A}, {27.5f, -4.75f, 0x02}, {30, -5, 0x0A}, {32.5f, -4.625f, 0x02},
        {35, -4.25f, 0x0A}, {40, 0, 0x02}, {30, 0.5f, 0x04},
    };
    ASSERT_EQ(std::size(expected), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_FLOAT_EQ(expected[i].x, points[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, points[i].y) << i;
        EXPECT_EQ(expected[i].flags, points[i].flags) << i;
    }
    // A buffer cut inside a record is refused.
    std::vector<OutlinePoint> cut;
    EXPECT_FALSE(ParseGlyphOutline(b.Bytes().data(), b.Bytes().size() - 3, &cut));
    EXPECT_FALSE(ParseGlyphOutline(b.Bytes().data(), 10, &cut));
}

TEST(GlyphSplines, RingOfCurvesGivesTwoClosedSmoothSplinesThatFollowTheOutline) {
    // An "O": an outer circle counter-clockwise and an inner one clockwise, 16 arcs each.
    OutlineBuffer b;
    Circle(&b, 500, 600, 400, 16, false);
    Circle(&b, 500, 600, 250, 16, true);
    std::unique_ptr<Segment> s(NewEmptySegment());
    ASSERT_TRUE(AppendGlyphSplines(s.get(), Parse(b)));
    SplineNode* model = *s->ModelSplines();
    ASSERT_EQ(2, CountSplines(model));
    for (SplineNode* n = model; n; n = n->next) {
        const SplineCount c = CountSplinePoints(n->first);
        EXPECT_TRUE(c.closed);
        EXPECT_EQ(16, c.count);
        for (ControlPoint* cp = n->first; cp; cp = SplineWalkNext(cp)) EXPECT_TRUE(cp->flags & CP_SMOOTH);
    }
    EXPECT_LT(WorstCircleError(model->first, 500, 600, 400), 0.004);
    EXPECT_LT(WorstCircleError(model->next->first, 500, 600, 250), 0.004);
    // Numbered from 1, copied into the working splines.
    EXPECT_EQ(32, s->highestNumber);
    ExpectSamePositions(Positions(model), Positions(s->workingSplines));
}

TEST(GlyphSplines, SharpCornersArePeakedAndWideArcsBendTheirSides) {
    // Eight arcs turn 45 degrees at each on-curve point: too sharp to smooth, so each side
    // is bent and stretched towards its curve's control point instead.
    for (bool clockwise : {false, true}) {
        OutlineBuffer b;
        Circle(&b, 0, 0, 300, 8, clockwise);
        b.Polygon({-50, -50});
        b.Lines({{50, -50}, {50, 50}, {-50, 50}});
        std::unique_ptr<Segment> s(NewEmptySegment());
        ASSERT_TRUE(AppendGlyphSplines(s.get(), Parse(b)));
        SplineNode* model = *s->ModelSplines();
        ASSERT_EQ(2, CountSplines(model));
        for (ControlPoint* cp = model->first; cp; cp = SplineWalkNext(cp)) {
            EXPECT_FALSE(cp->flags & CP_SMOOTH);
            EXPECT_NE(1.0f, cp->magnitudeIn);
            EXPECT_NE(0.0f, cp->gammaIn);
        }
        EXPECT_LT(WorstCircleError(model->first, 0, 0, 300), 0.015) << clockwise;
        // The square's corners are peaked with straight sides.
        for (ControlPoint* cp = model->next->first; cp; cp = SplineWalkNext(cp)) {
            EXPECT_FALSE(cp->flags & CP_SMOOTH);
            EXPECT_EQ(1.0f, cp->magnitudeIn);
            EXPECT_EQ(0.0f, cp->gammaIn);
            EXPECT_EQ(1.0f, cp->magnitudeOut);
            EXPECT_EQ(0.0f, cp->gammaOut);
        }
    }
}

TEST(GlyphSplines, LineRunningIntoACurveStaysStraightAndTheCurveFollowsItsQuadratic) {
    // A "D" lying on its back: a straight top from (0, 200) runs into a wide bowl at
    // (100, 200), whose quadratic control points are (400, 200) and (400, 0).
    OutlineBuffer b;
    b.Polygon({0, 0});
    b.Lines({{0, 200}, {100, 200}});
    b.QSpline({{400, 200}, {400, 0}, {100, 0}});
    b.Lines({{0, 0}});
    std::unique_ptr<Segment> s(NewEmptySegment());
    ASSERT_TRUE(AppendGlyphSplines(s.get(), Parse(b)));
    SplineNode* model = *s->ModelSplines();
    ASSERT_EQ(1, CountSplines(model));
    ASSERT_EQ(5, CountSplinePoints(model->first).count);
    ControlPoint* top = model->first->next;   // (0, 200)
    ControlPoint* joint = top->next;          // (100, 200)
    ASSERT_EQ(100.0f, joint->vectors[0]);
    EXPECT_TRUE(joint->flags & CP_SMOOTH);
    EXPECT_FALSE(top->flags & CP_SMOOTH);
    double worstTop = 0, worstBowl = 0;
    for (float t = 0.125f; t < 1; t += 0.125f) {
        Vec3 at;
        EvalCubicSegment(top->Position(), top->In(), joint->Out(), joint->Position(), t, at);
        worstTop = std::max(worstTop, std::fabs(at.y - 200.0));
        // The bowl's first half against its quadratic from (100, 200) over (400, 200) to
        // (400, 100), compared at the nearest place on it.
        EvalCubicSegment(joint->Position(), joint->In(), joint->next->Out(), joint->next->Position(), t, at);
        double nearest = 1e30;
        for (int k = 0; k <= 200; ++k) {
            const double u = k / 200.0;
            const double qx = (1 - u) * (1 - u) * 100 + 2 * u * (1 - u) * 400 + u * u * 400;
            const double qy = (1 - u) * (1 - u) * 200 + 2 * u * (1 - u) * 200 + u * u * 100;
            nearest = std::min(nearest, std::hypot(at.x - qx, at.y - qy));
        }
        worstBowl = std::max(worstBowl, nearest);
    }
    EXPECT_LT(worstTop, 2.0);
    EXPECT_LT(worstBowl, 16.0);
}

TEST(GlyphSplines, CoincidentOutlinePointsGiveFiniteSettings) {
    // Real fonts repeat points: an on-curve point twice, beside a curve's control point.
    OutlineBuffer b;
    b.Polygon({0, 0});
    b.Lines({{0, 0}, {100, 0}});
    b.QSpline({{100, 100}, {0, 100}});
    b.Lines({{0, 100}});
    std::unique_ptr<Segment> s(NewEmptySegment());
    ASSERT_TRUE(AppendGlyphSplines(s.get(), Parse(b)));
    ForEachListPoint(*s->ModelSplines(), [](ControlPoint* cp) {
        for (float v : {cp->alphaIn, cp->gammaIn, cp->magnitudeIn, cp->alphaOut, cp->gammaOut, cp->magnitudeOut})
            EXPECT_TRUE(std::isfinite(v));
        for (int i = 0; i < 9; ++i) EXPECT_TRUE(std::isfinite(cp->vectors[i]));
    });
    // A contour of a single point makes no spline.
    OutlineBuffer dot;
    dot.Polygon({5, 5});
    dot.Lines({{5, 5}});
    std::unique_ptr<Segment> t(NewEmptySegment());
    ASSERT_TRUE(AppendGlyphSplines(t.get(), Parse(dot)));
    EXPECT_EQ(0, CountSplines(*t->ModelSplines()));
}

// A font of squares: each glyph a square of its advance less 10, with optional failures.
class SquareFont : public GlyphSource {
public:
    std::map<unsigned, int> advances{{'A', 100}, {'V', 80}, {' ', 50}, {'B', 60}};
    unsigned failOutline = 0;
    std::vector<unsigned> outlined;  // the characters whose outlines were asked for
    bool Advance(unsigned c, int* advance) override {
        const auto at = advances.find(c);
        if (at == advances.end()) return false;
        *advance = at->second;
        return true;
    }
    bool Outline(unsigned c, std::vector<std::uint8_t>* data) override {
        outlined.push_back(c);
        if (c == failOutline) return false;
        OutlineBuffer b;
        const double w = advances[c] - 10;
        b.Polygon({0, 0});
        b.Lines({{w, 0}, {w, w}, {0, w}});
        *data = b.Bytes();
        return true;
    }
};

// The smallest x of each spline.
std::vector<float> Lefts(Segment* s) {
    std::vector<float> out;
    for (SplineNode* n = *s->ModelSplines(); n; n = n->next) {
        float left = 1e30f;
        for (ControlPoint* cp = n->first; cp; cp = SplineWalkNext(cp)) left = std::min(left, cp->vectors[0]);
        out.push_back(left);
    }
    return out;
}

TEST(TextLayout, GlyphsFollowTheirAdvancesAndKerningScaledByTheHeight) {
    RecordingSeam seam;
    SquareFont font;
    const std::vector<KerningPair> kerning = {{'A', 'V', -15}, {'V', 'A', -7}, {' ', 'A', -30}};
    const float scale = 0.0065f;  // height -13
    const struct {
        const char* text;
        std::vector<float> lefts;
    } cases[] = {
        // A-V kerned closer; V-A too.
        {"AVA", {0, (100 - 15) * scale, (100 - 15 + 80 - 7) * scale}},
        // No kerning while x is still 0: the first glyph after leading spaces is kerned
        // only once x has moved.
        {"VA", {0, (80 - 7) * scale}},
        {" A", {(50 - 30) * scale}},
        {"A B", {0, (100 + 50) * scale}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Segment> s(NewEmptySegment());
        const int added = LayOutTextSplines(s.get(), c.text, font, kerning, -13);
        EXPECT_EQ(static_cast<int>(c.lefts.size()), added) << c.text;
        const std::vector<float> lefts = Lefts(s.get());
        ASSERT_EQ(c.lefts.size(), lefts.size()) << c.text;
        for (std::size_t i = 0; i < lefts.size(); ++i) EXPECT_NEAR(c.lefts[i], lefts[i], 1e-5) << c.text << " " << i;
    }
    // The height scales every coordinate: -26 doubles the size.
    std::unique_ptr<Segment> big(NewEmptySegment());
    LayOutTextSplines(big.get(), "B", font, {}, -26);
    float top = 0;
    ForEachListPoint(*big->ModelSplines(), [&](ControlPoint* cp) { top = std::max(top, cp->vectors[1]); });
    EXPECT_FLOAT_EQ(50 * 0.013f, top);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(TextLayout, UnreadableGlyphsAreSkippedWithAMessageAndSpacesAddNothing) {
    RecordingSeam seam;
    SquareFont font;
    font.failOutline = 'V';
    std::unique_ptr<Segment> s(NewEmptySegment());
    // 'Q' has no metrics, 'V' no outline: both are skipped, their advances not added.
    EXPECT_EQ(2, LayOutTextSplines(s.get(), "AQVA", font, {}, -13));
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{kMsgCantConvertFont, kMsgCantConvertFont}));
    const std::vector<float> lefts = Lefts(s.get());
    ASSERT_EQ(2u, lefts.size());
    EXPECT_NEAR(100 * 0.0065f, lefts[1], 1e-5);

    // Spaces only: nothing added, yet the model counts as changed.
    std::unique_ptr<Segment> spaces(NewEmptySegment());
    EXPECT_EQ(0, LayOutTextSplines(spaces.get(), "   ", font, {}, -13));
    EXPECT_TRUE(spaces->flags & SEG_MODEL_CHANGED);
    // Splines go after the pivot and after the model's highest number.
    ModelBuilder b;
    b.AddSpline({Vec3(0, 0, 0), Vec3(1, 0, 0)});
    b.AttachCoincident();
    TestSegment t(b);
    t.segment.Pivot()[0] = 10;
    t.segment.Pivot()[2] = -2;
    EXPECT_EQ(1, LayOutTextSplines(&t.segment, "B", font, {}, -13));
    SplineNode* glyph = t.Model()->next;
    ASSERT_NE(nullptr, glyph);
    EXPECT_FLOAT_EQ(10, glyph->first->vectors[0]);
    EXPECT_FLOAT_EQ(-2, glyph->first->vectors[2]);
    EXPECT_EQ(3u, glyph->first->number);
}

// Text in code page 932: each character of two bytes reaches the font as one value, lead byte
// high, and kerning pairs are looked up by whole characters. Second bytes that are ASCII
// ("\\" in ソ, "R" in 山, "{" in 本) are no characters of their own, and a lead byte the
// text ends on is no glyph.
TEST(TextLayout, JapaneseCharactersReachTheFontWholeAndAreKernedByWholeCharacters) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    constexpr unsigned kNichi = 0x93FA, kHon = 0x967B, kSo = 0x835C, kYama = 0x8E52;
    const std::vector<KerningPair> kerning = {{kNichi, kHon, -20},
                                              {kSo, 'A', -15},
                                              {'A', kYama, -5},
                                              // Pairs a byte-by-byte reading would meet.
                                              {'\\', 'A', -90},
                                              {'R', 'A', -90},
                                              {0xFA, 0x96, -90}};
    const float scale = 0.0065f;
    const struct {
        const char* text;
        std::vector<unsigned> outlined;
        std::vector<float> lefts;
        std::vector<int> messages;
    } cases[] = {
        {"\x93\xFA\x96\x7B", {kNichi, kHon}, {0, (200 - 20) * scale}, {}},                          // 日本
        {KX_SO "A", {kSo, 'A'}, {0, (120 - 15) * scale}, {}},                                       // ソA
        {"A" KX_YAMA "A", {'A', kYama, 'A'}, {0, (100 - 5) * scale, (100 - 5 + 150) * scale}, {}},  // A山A
        {"A\x93", {'A'}, {0}, {kMsgCantConvertFont}},  // half of 日
    };
    for (const auto& c : cases) {
        RecordingSeam seam;
        SquareFont font;
        font.advances[kNichi] = 200;
        font.advances[kHon] = 190;
        font.advances[kSo] = 120;
        font.advances[kYama] = 150;
        std::unique_ptr<Segment> s(NewEmptySegment());
        EXPECT_EQ(static_cast<int>(c.lefts.size()), LayOutTextSplines(s.get(), c.text, font, kerning, -13))
            << c.text;
        EXPECT_EQ(c.outlined, font.outlined) << c.text;
        const std::vector<float> lefts = Lefts(s.get());
        ASSERT_EQ(c.lefts.size(), lefts.size()) << c.text;
        for (std::size_t i = 0; i < lefts.size(); ++i)
            EXPECT_NEAR(c.lefts[i], lefts[i], 1e-5) << c.text << " " << i;
        EXPECT_EQ(c.messages, seam.BoxIds()) << c.text;
    }
}

}  // namespace
