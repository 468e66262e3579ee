// The shape makers in the Sculpture window under Wine's null driver: the flattened view of a
// fixture segment drawn where its unrolled positions fall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/app/program_settings.h"
#include "foundation/app/tests/test_windows.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/input_state.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "modelling/flatten.h"
#include "modelling/sculpture_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

constexpr float kPi = 3.14159265f;

class ShapesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetSculptureSettings().flags = 0x04;
        SetToolMode(kToolEdit);
    }
    void TearDown() override {
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window->Kind() == kKindSculpture)
                if (Segment* s = static_cast<SculptureWindow*>(n->window)->Document()) s->flags = 0;
        DestroyAllRegistered();
        Pump();
    }
    SculptureWindow* Open(const std::string& fixture) {
        path_ = dir_.File(fixture);
        EXPECT_TRUE(WriteFileBytes(path_, ReadFileBytes(std::string(KX_TEST_DATA) + "/" + fixture)));
        if (!OpenSegmentWindow(path_)) return nullptr;
        return static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    }
    static POINT FrontPixel(SculptureWindow* w, float x, float y) {
        const ViewGeometry& v = w->View();
        POINT p;
        p.x = v.centerX + static_cast<int>(std::trunc((x + v.panX) * v.scale));
        p.y = v.centerY - static_cast<int>(std::trunc((y + v.panY) * v.scale * v.aspect));
        return p;
    }
    static bool Inside(SculptureWindow* w, POINT p) {
        const ViewGeometry& v = w->View();
        return p.x - 2 >= v.left && p.x + 2 <= v.right && p.y - 2 >= v.top && p.y + 2 <= v.bottom;
    }
    static std::vector<Vec3> Positions(SplineNode* list) {
        std::vector<Vec3> out;
        ForEachListPoint(list, [&](ControlPoint* cp) { out.push_back(cp->Position()); });
        return out;
    }

    RecordingSeam seam_;
    TempDir dir_;
    std::string path_;
};

TEST_F(ShapesWindowTest, FlattenedViewDrawsTheUnrolledPointsAndKeepsTheModel) {
    SculptureWindow* w = Open("flatten_ring.seg");
    ASSERT_NE(nullptr, w);
    Segment* s = w->Document();
    ASSERT_TRUE(s->editState);
    // Zoomed out enough to hold a half turn each side of the middle.
    SculptViewState view = w->ViewState();
    view.scale /= 3;
    view.offsetX = view.offsetY = 0;
    w->ApplyViewState(view);
    s->editState->flags |= EDIT_FLATTENED;
    ASSERT_EQ(1, w->Redraw(0));
    // Every point lies 2 from the origin: unrolled at that radius, the front view shows x
    // as the arc from +z and y as it was (worked out by hand).
    const float shown[][2] = {{0, 0}, {kPi, 0}, {-kPi, 0}, {kPi, 2}, {2 * 0.6435011f, 0}};
    int checked = 0;
    for (const auto& pt : shown) {
        const POINT p = FrontPixel(w, pt[0], pt[1]);
        if (!Inside(w, p)) continue;
        ++checked;
        EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(p.x - 1, p.y - 1)) << pt[0] << "," << pt[1];
        EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(p.x + 1, p.y + 1)) << pt[0] << "," << pt[1];
    }
    EXPECT_EQ(5, checked);
    // The model's own place of the +x point, (2, 0), shows nothing in the flattened view.
    const POINT model = FrontPixel(w, 2, 0);
    EXPECT_NE(0x0000FFu, w->Frame().GetFrameBufferPixel(model.x - 1, model.y - 1));
    // The working splines are the model again after the drawing.
    const std::vector<Vec3> work = Positions(s->workingSplines), kept = Positions(*s->ModelSplines());
    ASSERT_EQ(kept.size(), work.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].x, work[i].x) << i;
    EXPECT_FALSE(s->editState->flags & EDIT_UNROLLED);
    // Unflattened, the +x point is back where the model has it.
    s->editState->flags &= ~EDIT_FLATTENED;
    ASSERT_EQ(1, w->Redraw(0));
    EXPECT_EQ(0x0000FFu, w->Frame().GetFrameBufferPixel(model.x - 1, model.y - 1));
}

}  // namespace
