// The Material window's hold on the scene: whatever way a figure or segment is destroyed
// (a figure with its attached figures, one segment deleted from a figure), the notices reach
// the selection before the memory goes, the chosen figure and segment are forgotten, and the
// window hears that its boxes listed it. Run under AddressSanitizer, a use of a freed figure
// or segment anywhere on these paths fails the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "character/figure.h"
#include "character/figure_edit.h"
#include "materials/segment/material_selection.h"
#include "model/segment/segment.h"

namespace {

MaterialSelection* g_selection = nullptr;
int g_shownGone = 0;  // notices about something the window showed

// A carrier figure (root R with children A and B) with an attached figure (root S), and
// another figure U (root V).
struct Scene {
    Figure* carrier = nullptr;
    Figure* attached = nullptr;
    Figure* other = nullptr;
    Segment *r = nullptr, *a = nullptr, *b = nullptr, *s = nullptr, *v = nullptr;

    static Segment* Named(const char* name) {
        auto* segment = new Segment;
        segment->name = name;
        return segment;
    }
    Scene() {
        r = Named("r.seg");
        a = Named("a.seg");
        b = Named("b.seg");
        r->firstChild = a;
        a->nextSibling = b;
        carrier = new Figure(r, "carrier.fig");
        s = Named("s.seg");
        attached = new Figure(s, "attached.fig");
        carrier->firstAttached = attached;
        v = Named("v.seg");
        other = new Figure(v, "other.fig");
    }
    ~Scene() {
        DestroyFigure(carrier);
        DestroyFigure(other);
    }
};

class MaterialSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_selection = &selection_;
        g_shownGone = 0;
        SetFigureGoneNotice([](const Figure* f) { g_shownGone += g_selection->FigureGone(f) ? 1 : 0; });
    }
    void TearDown() override {
        SetFigureGoneNotice(nullptr);
        g_selection = nullptr;
    }
    MaterialSelection selection_;
    SegmentGoneCall segmentsGone_{[](void*, const Segment* s) { g_shownGone += g_selection->SegmentGone(s) ? 1 : 0; },
                                  nullptr};
};

TEST_F(MaterialSelectionTest, DestroyedFiguresAndSegmentsAreLetGoOf) {
    struct Case {
        const char* what;
        std::function<void(Scene&, MaterialSelection&)> choose;
        std::function<void(Scene&)> destroy;  // leaves the scene's own pointers right
        bool figureKept, segmentKept, shown;
    };
    const Case cases[] = {
        {"the chosen figure destroyed, its segment chosen",
         [](Scene& sc, MaterialSelection& m) {
             m.figure = sc.carrier;
             m.segment = sc.a;
             m.listedFigures = {sc.carrier, sc.other};
             m.listedSegments = {sc.r, sc.a, sc.b};
         },
         [](Scene& sc) {
             DestroyFigure(sc.carrier);
             sc.carrier = nullptr;
         },
         false, false, true},
        {"a segment of an attached figure chosen, its carrier destroyed",
         [](Scene& sc, MaterialSelection& m) { m.segment = sc.s; },
         [](Scene& sc) {
             DestroyFigure(sc.carrier);
             sc.carrier = nullptr;
         },
         false, false, true},
        {"a listed figure destroyed, another chosen",
         [](Scene& sc, MaterialSelection& m) {
             m.figure = sc.other;
             m.segment = sc.v;
             m.listedFigures = {sc.carrier, sc.other};
             m.listedSegments = {sc.v};
         },
         [](Scene& sc) {
             DestroyFigure(sc.carrier);
             sc.carrier = nullptr;
         },
         true, true, true},
        {"a figure the window never showed destroyed",
         [](Scene& sc, MaterialSelection& m) {
             m.figure = sc.carrier;
             m.segment = sc.r;
             m.listedFigures = {sc.carrier};
             m.listedSegments = {sc.r, sc.a, sc.b};
         },
         [](Scene& sc) {
             DestroyFigure(sc.other);
             sc.other = nullptr;
         },
         true, true, false},
        {"a listed segment deleted from the chosen figure",
         [](Scene& sc, MaterialSelection& m) {
             m.figure = sc.carrier;
             m.segment = sc.r;
             m.listedSegments = {sc.r, sc.a, sc.b};
         },
         [](Scene& sc) { ASSERT_EQ(kSegmentDeleted, DeleteFigureSegment(sc.carrier, sc.b, nullptr)); },
         true, true, true},
        {"the chosen segment deleted from its figure",
         [](Scene& sc, MaterialSelection& m) {
             m.figure = sc.carrier;
             m.segment = sc.a;
         },
         [](Scene& sc) { ASSERT_EQ(kSegmentDeleted, DeleteFigureSegment(sc.carrier, sc.a, nullptr)); },
         true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        selection_ = MaterialSelection();
        c.choose(scene, selection_);
        Figure* const figure = selection_.figure;
        Segment* const segment = selection_.segment;
        g_shownGone = 0;
        c.destroy(scene);
        EXPECT_EQ(c.figureKept ? figure : nullptr, selection_.figure);
        EXPECT_EQ(c.segmentKept ? segment : nullptr, selection_.segment);
        EXPECT_EQ(c.shown, g_shownGone > 0);
    }
}

TEST_F(MaterialSelectionTest, AChosenFigureTheSceneNoLongerHoldsIsForgotten) {
    Scene scene;
    selection_.figure = scene.carrier;
    EXPECT_EQ(scene.carrier, selection_.FigureInScene({scene.other, scene.carrier}));
    EXPECT_EQ(nullptr, selection_.FigureInScene({scene.other}));
    EXPECT_EQ(nullptr, selection_.figure);
}

}  // namespace
