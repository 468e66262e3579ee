/*
 * Spells a string as closed splines in a segment. LayOutTextSplines walks the characters with a
 * pen position in font units, takes each advance and outline from the GlyphSource and has
 * ParseGlyphOutline turn the bytes into one flat list of flagged points. AppendGlyphSplines cuts
 * that list into contours by the flags, and AppendContour makes control points from the on-curve
 * points only; the off-curve ones live on just as gamma and magnitude. Points must be shifted and
 * scaled before they are appended, since tangent settings and positions are taken from them as
 * they are.
 */
#include "modelling/text_splines.h"

#include <cmath>
#include <cstring>

#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
// Points where the outline turns less than this stay smooth when a curve meets them.
constexpr float kSmoothAngle = 138.0f;
constexpr std::uint32_t kPolygonType = 24;  // TT_POLYGON_TYPE
constexpr std::uint16_t kPrimLine = 1;      // TT_PRIM_LINE
constexpr std::uint16_t kPrimQSpline = 2;   // TT_PRIM_QSPLINE

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Dword(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// A FIXED value: a 16-bit fraction, then the signed whole part.
float Fixed(const std::uint8_t* p) {
    // The fraction is added even to a negative whole part: the bytes 00 80 FF FF hold the fraction
    // 0.5 and the whole part -1, so the value is -0.5.
    return static_cast<float>(static_cast<std::int16_t>(Word(p + 2))) + static_cast<float>(Word(p)) / 65536.0f;
}
OutlinePoint PointFx(const std::uint8_t* p, std::uint8_t flags) { return OutlinePoint{Fixed(p), Fixed(p + 4), flags}; }

// Closes a contour begun at `start`: a last point repeating the start goes, and the last
// point is marked as such.
void EndContour(std::vector<OutlinePoint>* points, std::size_t start) {
    if (points->size() > start + 1) {
        const OutlinePoint& last = points->back();
        const OutlinePoint& first = (*points)[start];
        if (last.x == first.x && last.y == first.y) points->pop_back();
    }
    OutlinePoint& last = points->back();
    // An off-curve bit survives here. When a quadratic run ends on the start point, that repeat is
    // dropped and a control point becomes the last one: its flags go from 0x0A to 0x0C, and
    // Contour::Off still sees it.
    if (points->size() > start + 1) last.flags = static_cast<std::uint8_t>((last.flags & ~kOutlineOnCurve) | kOutlineLast);
}

double CrossZ(const Vec3& a, const Vec3& b) {
    return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}

double Length(const Vec3& v) { return std::sqrt(DotProduct(v, v)); }

// The angle between two directions in degrees; 0 when either has no length (coincident
// outline points give no direction).
float AngleBetween(const Vec3& u, const Vec3& v) {
    const double lu = Length(u), lv = Length(v);
    if (lu == 0 || lv == 0) return 0;
    double c = DotProduct(u, v) / (lu * lv);
    // Rounding can carry the quotient just past 1 or -1, where acos gives no number.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return static_cast<float>(std::acos(c)) * kDegreesPerRadian;
}

// One contour of a glyph, its neighbours wrapping around.
class Contour {
public:
    Contour(const std::vector<OutlinePoint>& points, std::size_t first, std::size_t last)
        : points_(points), first_(first), last_(last) {}
    std::size_t Next(std::size_t i) const { return i == last_ ? first_ : i + 1; }
    std::size_t Prev(std::size_t i) const { return i == first_ ? last_ : i - 1; }
    bool Off(std::size_t i) const { return (points_[i].flags & kOutlineOffCurve) != 0; }
    // Skips control points in outline order and gives back i itself when no other point is on the
    // curve.
    std::size_t NextOn(std::size_t i) const {
        std::size_t j = Next(i);
        while (Off(j) && j != i) j = Next(j);
        return j;
    }
    std::size_t PrevOn(std::size_t i) const {
        std::size_t j = Prev(i);
        while (Off(j) && j != i) j = Prev(j);
        return j;
    }
    Vec3 At(std::size_t i) const { return Vec3(points_[i].x, points_[i].y, 0); }
    std::size_t First() const { return first_; }
    std::size_t Last() const { return last_; }
    int OnCurveCount() const {
        int n = 0;
        for (std::size_t i = first_; i <= last_; ++i) n += Off(i) ? 0 : 1;
        return n;
    }

private:
    const std::vector<OutlinePoint>& points_;
    std::size_t first_, last_;
};

// The gamma of one peaked side whose neighbour c is a curve's control point: q is that
// side's on-curve neighbour, r the other one.
float SideGamma(const Vec3& p, const Vec3& c, const Vec3& q, const Vec3& r, bool nextSide) {
    // The sign tells on which side of the chord the control point lies, turned round by the way
    // the corner bends. With p (0, 0), q (10, 0), c (5, 5) and r (0, -10) the angle is 45 and g is
    // 59.85; z is -100, so the result is 59.85 for the next side and -59.85 for the previous one.
    float g = 1.33f * AngleBetween(c - p, q - p);
    if (CrossZ(q - p, c - p) < 0) g = -g;
    const double z = CrossZ(q - r, q - p);
    if (nextSide) return z > 0 ? -g : g;
    return z > 0 ? g : -g;
}

// The tangent settings of the control point made for on-curve point i.
void SetTangentSettings(const Contour& contour, std::size_t i, ControlPoint* cp) {
    const Vec3 p = contour.At(i);
    const Vec3 a = contour.At(contour.PrevOn(i));
    const Vec3 b = contour.At(contour.NextOn(i));
    const std::size_t before = contour.Prev(i), after = contour.Next(i);
    const bool prevOff = contour.Off(before), nextOff = contour.Off(after);
    const Vec3 cp1 = contour.At(before), cn = contour.At(after);
    cp->gammaIn = cp->gammaOut = 0;
    cp->magnitudeIn = cp->magnitudeOut = 1.0f;
    cp->alphaIn = cp->alphaOut = 0;
    // An outline running straight through p measures 180 here, so the limit of 138 allows a bend
    // of up to 42 degrees. A neighbour on the same spot as p measures 0 and makes the point
    // peaked.
    const float turn = AngleBetween(a - p, b - p);
    if (turn >= kSmoothAngle && (prevOff || nextOff)) {
        cp->flags |= CP_SMOOTH;
        // Each choice points from the next side back to the previous one, as a - b does, so the
        // angle is only the tangent's lean from that chord. A parallel tangent gives gamma 0, a
        // lean of 10 degrees gives 20 or -20.
        const Vec3 d = prevOff && nextOff ? cp1 - cn : prevOff ? cp1 - p : p - cn;
        float g = 2 * AngleBetween(d, a - b);
        if (CrossZ(a - b, d) < 0) g = -g;
        if (CrossZ(p - a, b - a) > 0) g = -g;
        cp->gammaIn = cp->gammaOut = g;
        return;
    }
    cp->flags &= ~CP_SMOOTH;
    // A neighbour on the same spot as the point gives no chord to measure against: that
    // side keeps magnitude 1.
    if (prevOff) {
        const double chord = Length(a - p);
        // A control point at a quarter of the chord's length gives magnitude 1; one 50 away on a
        // chord of 100 gives 2. The side toward the previous point fills the Out settings, the
        // side toward the next point the In settings.
        if (chord > 0) cp->magnitudeOut = static_cast<float>(4 * Length(cp1 - p) / chord);
        cp->gammaOut = SideGamma(p, cp1, a, b, false);
    }
    if (nextOff) {
        const double chord = Length(b - p);
        if (chord > 0) cp->magnitudeIn = static_cast<float>(4 * Length(cn - p) / chord);
        cp->gammaIn = SideGamma(p, cn, b, a, true);
    }
}

// One contour as a closed spline appended to the model and copied to the working splines.
bool AppendContour(Segment* segment, const Contour& contour) {
    const float* pivot = segment->Pivot();
    ControlPoint* first = nullptr;
    ControlPoint* last = nullptr;
    for (std::size_t i = contour.First(); i <= contour.Last(); ++i) {
        if (contour.Off(i)) continue;
        const Vec3 at = contour.At(i);
        ControlPoint* cp = InsertControlPoint(last, at);
        if (!cp) {
            if (first) FreeSpline(first);
            return false;
        }
        SetTangentSettings(contour, i, cp);
        if (pivot) cp->SetPosition(Vec3(at.x + pivot[0], at.y + pivot[1], at.z + pivot[2]));
        if (!first) first = cp;
        last = cp;
    }
    // Relies on the caller passing only contours with on-curve points, or both pointers would be
    // null. Tangents wait until the ring is closed, when every point has both neighbours linked.
    last->next = first;
    first->prev = last;
    last->flags |= CP_LOOP_END;
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) ComputeTangents(cp);

    SplineNode* node = NewSplineNode(first);
    if (!node) {
        FreeSpline(first);
        return false;
    }
    SplineNode** model = segment->ModelSplines();
    SplineNode** tail = SplineListTail(model);
    // Kept so that a failed copy can take the numbering back. The node hangs on the model's tail
    // while it is numbered and comes off again for the copy, so on failure it can be freed with
    // the model list as it was.
    const std::int32_t highest = segment->highestNumber;
    *tail = node;
    NumberControlPoints(*model, &segment->highestNumber);
    SplineNode* copy = nullptr;
    *tail = nullptr;
    const int copied = CopySplines(node, &copy);
    if (!copied) {
        segment->highestNumber = highest;
        FreeAttachedSplines(&node);
        return false;
    }
    *tail = node;
    *SplineListTail(&segment->workingSplines) = copy;
    return true;
}

}  // namespace

bool ParseGlyphOutline(const std::uint8_t* data, std::size_t size, std::vector<OutlinePoint>* points) {
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 16) return false;
        const std::uint32_t bytes = Dword(data + at);
        // The byte count includes this 16-byte header, so a count of exactly 16 is a contour with
        // a start point alone.
        if (Dword(data + at + 4) != kPolygonType || bytes < 16 || bytes > size - at) return false;
        const std::size_t end = at + bytes;
        const std::size_t start = points->size();
        points->push_back(PointFx(data + at + 8, kOutlineFirst));
        at += 16;
        while (at < end) {
            if (end - at < 4) return false;
            const std::uint16_t type = Word(data + at);
            const std::size_t n = Word(data + at + 2);
            // A count of 0 is refused because the quadratic branch reads point n - 1. With 24
            // bytes left, 4 go to the record's head and (24 - 4) / 8 = 2 points fit at most.
            if (n == 0 || (end - at - 4) / 8 < n) return false;
            const std::uint8_t* q = data + at + 4;
            if (type == kPrimQSpline) {
                // All but the last point of the run are control points. With controls (0, 0) and
                // (10, 4) and an end point, n is 3 and four points come out: (0, 0), (5, 2), (10,
                // 4) and the end.
                for (std::size_t i = 0; i + 1 < n; ++i) {
                    const OutlinePoint c = PointFx(q + 8 * i, kOutlineOnCurve | kOutlineOffCurve);
                    points->push_back(c);
                    if (i + 2 < n) {
                        const OutlinePoint d = PointFx(q + 8 * (i + 1), 0);
                        points->push_back(OutlinePoint{(c.x + d.x) / 2, (c.y + d.y) / 2, kOutlineOnCurve});
                    }
                }
                points->push_back(PointFx(q + 8 * (n - 1), kOutlineOnCurve));
            } else {
                // Lines; a cubic run (which TrueType outlines never hold) is taken as its points.
                for (std::size_t i = 0; i < n; ++i) points->push_back(PointFx(q + 8 * i, kOutlineOnCurve));
            }
            at += 4 + 8 * n;
        }
        EndContour(points, start);
    }
    return true;
}

bool AppendGlyphSplines(Segment* segment, const std::vector<OutlinePoint>& points) {
    if (!segment->ModelSplines()) return false;
    std::size_t first = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].flags & kOutlineFirst) first = i;
        // A contour of one point has no last flag, so the end of the list or the next first flag
        // must end it too. The test for the list's end has to stay ahead of the look at points[i +
        // 1].
        const bool last = (points[i].flags & kOutlineLast) || i + 1 == points.size() ||
                          (points[i + 1].flags & kOutlineFirst);
        if (!last) continue;
        const Contour contour(points, first, i);
        // A contour with a single point on the curve would close a spline onto itself.
        if (contour.OnCurveCount() >= 2 && !AppendContour(segment, contour)) return false;
        first = i + 1;
    }
    return true;
}

int FindKerning(const std::vector<KerningPair>& pairs, unsigned first, unsigned second) {
    for (const KerningPair& k : pairs)
        if (k.first == first && k.second == second) return k.amount;
    return 0;
}

std::vector<unsigned> TextCharacters(const std::string& text) {
    std::vector<unsigned> characters;
    for (const char* c = text.c_str(); *c;) {
        const char* next = NextChar(c);
        unsigned value = 0;
        // Without the cast a char from 0x80 up could be negative, and its sign bits would
        // overwrite the lead byte.
        for (const char* b = c; b < next; ++b) value = (value << 8) | static_cast<unsigned char>(*b);
        characters.push_back(value);
        c = next;
    }
    return characters;
}

int LayOutTextSplines(Segment* segment, const std::string& text, GlyphSource& font,
                      const std::vector<KerningPair>& kerning, int height) {
    const int before = segment->ModelSplines() ? CountSplines(*segment->ModelSplines()) : 0;
    const float scale = TextScale(height);
    long x = 0;
    unsigned previous = 0;
    for (const unsigned c : TextCharacters(text)) {
        // The previous character moves on before any skip, so a space or an unreadable glyph still
        // counts as the left half of the next pair: in "A V" the V is looked up after the space.
        const unsigned before_char = previous;
        previous = c;
        int advance = 0;
        if (!font.Advance(c, &advance)) {
            MessageBoxRes(kMsgCantConvertFont, 0);
            continue;
        }
        if (c == ' ') {
            x += advance;
            continue;
        }
        std::vector<std::uint8_t> data;
        if (!font.Outline(c, &data)) {
            MessageBoxRes(kMsgCantConvertFont, 0);
            continue;
        }
        std::vector<OutlinePoint> points;
        if (!ParseGlyphOutline(data.data(), data.size(), &points)) {
            MessageBoxRes(kMsgCantConvertFont, 0);
            continue;
        }
        // The amount stays in x, so it shifts this glyph and those after it. With x at 1000, a
        // pair of -50 and a height of -13, a point at 200 lands at (200 + 950) * 0.0065 = 7.475.
        if (!kerning.empty() && x != 0) x += FindKerning(kerning, before_char, c);
        for (OutlinePoint& p : points) {
            p.x = (p.x + static_cast<float>(x)) * scale;
            p.y *= scale;
        }
        // The advance is added even after a failure here, so the glyphs that follow keep their
        // places.
        if (!AppendGlyphSplines(segment, points)) MessageBoxRes(kMsgTextLowMemory, 0);
        x += advance;
    }
    segment->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE;
    const int after = segment->ModelSplines() ? CountSplines(*segment->ModelSplines()) : 0;
    return after - before;
}
