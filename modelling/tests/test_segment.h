// A segment built in code for the modelling tests: its model from a ModelBuilder, its
// working copy and an edit state, with helpers to select and make points current.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/patch/tests/model_builder.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment.h"
#include "model/spline/spline_edit.h"

// A segment whose model is the builder's list, with its working copy and an edit state.
struct TestSegment {
    Segment segment;
    explicit TestSegment(ModelBuilder& b) {
        segment.SetModelRecord(NewEmptyModelRecord());
        segment.record->splines = b.Release();
        segment.highestNumber = static_cast<std::int32_t>(MaxCpNumber(segment.record->splines));
        EXPECT_TRUE(CopyModelToWorking(&segment));
        segment.editState = new EditState;
    }
    ~TestSegment() { ClearSelection(&segment.editState->selection); }
    SplineNode* Model() { return *segment.ModelSplines(); }
    ControlPoint* Partner(ControlPoint* cp) { return FindPartnerPoint(Model(), segment.workingSplines, cp); }
    void Select(ControlPoint* cp) { AddToSelection(&segment.editState->selection, cp, Partner(cp)); }
    void MakeCurrent(ControlPoint* cp, bool forward) {
        segment.editState->currentPoint = cp;
        segment.editState->currentPartner = Partner(cp);
        if (forward)
            segment.editState->flags |= EDIT_STEP_FORWARD;
        else
            segment.editState->flags &= ~EDIT_STEP_FORWARD;
    }
};

inline std::vector<int> SplineLengths(SplineNode* list) {
    std::vector<int> out;
    for (SplineNode* n = list; n; n = n->next) out.push_back(CountSplinePoints(n->first).count);
    return out;
}

inline std::vector<Vec3> Positions(SplineNode* list) {
    std::vector<Vec3> out;
    ForEachListPoint(list, [&](ControlPoint* cp) { out.push_back(cp->Position()); });
    return out;
}

inline void ExpectSamePositions(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_EQ(a[i].z, b[i].z) << i;
    }
}

// One open spline through the positions as a segment, with its points in order.
struct SplineSegment {
    ModelBuilder b;
    std::unique_ptr<TestSegment> t;
    std::vector<ControlPoint*> points;
    explicit SplineSegment(const std::vector<Vec3>& positions) {
        b.AddSpline(positions);
        b.AttachCoincident();
        t.reset(new TestSegment(b));
        ForEachListPoint(t->Model(), [&](ControlPoint* cp) { points.push_back(cp); });
    }
    Segment* S() { return &t->segment; }
    int Selected() {
        int n = 0;
        for (SelectionNode* s = S()->editState->selection; s; s = s->next) ++n;
        return n;
    }
};
