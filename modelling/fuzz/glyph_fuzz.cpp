// Fuzz target of glyph outlines (the GGO_NATIVE form a font gives through the system): the
// input is parsed as a glyph's outline and turned into splines of an empty segment as the
// text command does; every point made must have finite settings and position, and every
// spline must close.
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/segment/edit_state.h"
#include "modelling/text_splines.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    std::vector<OutlinePoint> points;
    ParseGlyphOutline(data, size, &points);
    for (OutlinePoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        p.x *= 0.0065f;
        p.y *= 0.0065f;
    }
    Segment segment;
    segment.SetModelRecord(NewEmptyModelRecord());
    segment.editState = new EditState;
    AppendGlyphSplines(&segment, points);
    for (SplineNode* n = *segment.ModelSplines(); n; n = n->next) {
        fuzz::Expect(CountSplinePoints(n->first).closed, "every glyph spline is closed");
        for (ControlPoint* cp = n->first; cp; cp = SplineWalkNext(cp)) {
            for (float v : {cp->gammaIn, cp->gammaOut, cp->magnitudeIn, cp->magnitudeOut})
                fuzz::Expect(std::isfinite(v), "tangent settings are numbers");
            for (int i = 0; i < 9; ++i) fuzz::Expect(std::isfinite(cp->vectors[i]), "positions and tangents are numbers");
        }
    }
}

}  // namespace

KX_FUZZ_TARGET(Body)
