/*
 * Builds a spline list point by point, then welds points at equal positions into attach chains;
 * splines are added first, since welding covers just what the list holds at that moment.
 */
#include "model/patch/tests/model_builder.h"

#include <map>
#include <tuple>

#include "model/spline/spline_edit.h"

ModelBuilder::~ModelBuilder() { FreeAttachedSplines(&list_); }

SplineNode* ModelBuilder::Release() {
    SplineNode* l = list_;
    // Without this the destructor would free the nodes the caller now owns.
    list_ = nullptr;
    return l;
}

// An empty position list still appends a node, with a null first point.
std::vector<ControlPoint*> ModelBuilder::AddSpline(const std::vector<Vec3>& positions, bool closed) {
    std::vector<ControlPoint*> points;
    ControlPoint* last = nullptr;
    for (const Vec3& p : positions) {
        last = InsertControlPoint(last, p);
        points.push_back(last);
    }
    // A single point stays open, as closing it would link it to itself.
    if (closed && points.size() > 1) {
        points.back()->next = points.front();
        points.front()->prev = points.back();
        points.back()->flags |= CP_LOOP_END;
    }
    *SplineListTail(&list_) = NewSplineNode(points.empty() ? nullptr : points.front());
    return points;
}

void ModelBuilder::AttachCoincident() {
    std::map<std::tuple<float, float, float>, ControlPoint*> places;
    ForEachListPoint(list_, [&](ControlPoint* cp) {
        // Float keys compare exactly, so positions one ulp apart stay separate; the first point
        // met at a place becomes the one later points attach to, and points already in a chain are
        // skipped.
        auto key = std::make_tuple(cp->vectors[0], cp->vectors[1], cp->vectors[2]);
        auto at = places.find(key);
        if (at == places.end())
            places.emplace(key, cp);
        else if (!cp->attachPrev && !cp->attachNext)
            AttachPoint(at->second, cp);
    });
    std::int32_t n = 0;
    NumberControlPoints(list_, &n);
    UpdateSplines(list_);
}

// For n = 3 this adds six splines with 18 points on 9 places, so each place ends up with a row
// point and a column point.
void ModelBuilder::Lattice(ModelBuilder& b, int n, float spacing) {
    for (int row = 0; row < n; ++row) {
        std::vector<Vec3> p;
        for (int col = 0; col < n; ++col) p.push_back(Vec3(col * spacing, row * spacing, 0));
        b.AddSpline(p);
    }
    for (int col = 0; col < n; ++col) {
        std::vector<Vec3> p;
        for (int row = 0; row < n; ++row) p.push_back(Vec3(col * spacing, row * spacing, 0));
        b.AddSpline(p);
    }
    b.AttachCoincident();
}
