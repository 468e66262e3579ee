// The Material window's preview loop, driven as the window drives it, over a photo preview
// traced by four threads: edits of every kind (a Type change that deletes the node being
// traced, a slider, Scale, Global-Axis, Add, Remove) arrive while the threads trace rows.
// None of them runs before the trace has stopped and its threads are joined (under
// ThreadSanitizer a race fails the run, under AddressSanitizer a node read after the Type
// change freed it), and after each one the view is traced again whole: its picture is the
// picture of the edited material traced alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/abort_poll.h"
#include "materials/material_editor.h"
#include "materials/material_tree_edit.h"
#include "materials/segment/material_preview_loop.h"
#include "materials/segment/segment_materials.h"
#include "materials/tests/material_test_util.h"
#include "render/light.h"
#include "render/preview/preview_canvas.h"
#include "render/preview/ray_preview.h"
#include "render/preview/tests/photo_fixtures.h"
#include "render/render_scene.h"
#include "render/shading.h"
#include "resources/material_ids.h"
#include "testing/recording_seam.h"

namespace {

constexpr int kThreads = 4;

// The program's queue as the preview meets it: input that arrives waits in it. A poll made
// while a trace holds the input only notes it (the trace stops as for a click); any other
// poll dispatches it at once, as the platform does, so an edit that reached the queue while
// the threads traced would run under them if the trace held nothing.
struct Queue {
    std::vector<std::function<void()>> waiting;
    // The next input and whether it is to come while the render threads trace.
    std::function<void()> coming;
    int arrivedWhileThreadsTraced = 0;
    int ranUnderATrace = 0;

    void TakeAll() {
        std::vector<std::function<void()>> now;
        now.swap(waiting);
        for (auto& input : now) {
            if (IsTraceInputHeld() || ParallelTraceRunning()) ++ranUnderATrace;
            input();
        }
    }
};
Queue* g_queue = nullptr;

int PollQueue(AbortFlags& flags) {
    Queue& q = *g_queue;
    if (q.coming && ParallelTraceRunning()) {
        q.waiting.push_back(std::move(q.coming));
        q.coming = nullptr;
        ++q.arrivedWhileThreadsTraced;
    }
    if (flags.watch && flags.aborted) {
        flags.watch = 0;
        return 1;
    }
    if (q.waiting.empty()) return 0;
    flags.click = 1;
    if (!IsTraceInputHeld()) q.TakeAll();
    return 1;
}

// The sheet seen from in front, tilted and turned, placed off the scene's origin so that
// its own axes are not the scene's (Global-Axis shows).
struct View {
    ViewGeometry geometry;
    Transform sceneToView, placement;
    View() {
        SetViewRect(&geometry, 0, 0, 239, 179);
        geometry.scale = 2.0f;
        MakeTransformXZY(&sceneToView, Vec3(0, 0, 0), Vec3(-25, 0, 10));
        MakeTransformXZY(&placement, Vec3(7, -5, 0), Vec3(0, 0, 35));
    }
};

// The sheet traced into a picture on `threads` threads, lit by a sun; the scan loop's code in
// *code.
std::vector<std::uint32_t> Trace(Segment* sheet, const View& v, int threads, int* code) {
    RayPreviewScene scene;
    scene.SetThreads(threads);
    EXPECT_EQ(0, scene.AddSegment(sheet, v.placement));
    Light sun;
    sun.type = kLightSun;
    sun.direction = Vec3(0.3f, 0.4f, 0.85f).Normalized();
    sun.colour = Vec3(0.9f, 0.9f, 0.9f);
    RenderContext shading;
    shading.lights = &sun;
    shading.ambient = 0.2f;
    PreviewCanvas canvas;
    *code = scene.Trace(v.geometry, v.sceneToView, shading, false, false, 0, &canvas);
    std::vector<std::uint32_t> pixels;
    for (int y = canvas.Top(); y <= canvas.Bottom(); ++y)
        for (int x = canvas.Left(); x <= canvas.Right(); ++x) pixels.push_back(canvas.Pixel(x, y));
    return pixels;
}

class MaterialPreviewLoopTest : public MaterialTest {};

TEST_F(MaterialPreviewLoopTest, EditsArrivingWhileThreadsTraceWaitForThemAndAreTracedWhole) {
    RecordingSeam seam;
    preview_test::WavySheet wavy(9);
    Segment& sheet = wavy.segment;
    // A checker of red and blue, referenced by the sheet.
    Attribute* checker = MakeNode(kAttrChecker);
    checker->AppendChild(MakeColor(230, 40, 30));
    checker->AppendChild(MakeColor(30, 60, 220));
    checker->name = "checker.mat";
    AttrRef* ref = AcquireMaterial(checker);
    ASSERT_NE(nullptr, ref);
    sheet.attributes = ref;
    AttrRef* added = nullptr;

    struct Edit {
        const char* name;
        std::function<void()> make;
        bool changesPicture;
    };
    const std::vector<Edit> edits = {
        {"slider: the checker's x scale",
         [&] {
             float shown = 0;
             EXPECT_TRUE(ApplyEditorSlider(ref->material->attribute, IDC_MAT_X_SCALE_BAR, kScrollThumbPosition, 3,
                                           100, false, 1.0f, &shown));
             EXPECT_EQ(3.0f, shown);
         },
         true},
        {"Scale: 50 percent", [&] { EXPECT_EQ("50.0", SetRefScale(ref, 50)); }, true},
        {"Global-Axis", [&] { ToggleGlobalAxis(ref); }, true},
        {"Type: the checker becomes a gradient",
         [&] { EXPECT_NE(nullptr, ChangeNodeType(ref->material->attribute, kAttrGradient, 1.0f)); }, true},
        {"Add: a red material after the gradient",
         [&] {
             added = AddSegmentMaterial(&sheet, ref, String(KX_TEST_DATA "/red.mat"), 1.0f);
             ASSERT_NE(nullptr, added);
         },
         true},
        {"Remove: the red material", [&] { EXPECT_TRUE(RemoveSegmentMaterial(&sheet, added)); }, true},
    };

    const View view;
    Queue queue;
    g_queue = &queue;
    const AbortPoller platform = SetAbortPoller(PollQueue);
    SetAbortWatch(1);

    std::size_t next = 0;  // the edit to come
    bool edited = false, stop = false;
    int traces = 0, retries = 0;
    std::vector<std::uint32_t> shown, before;
    std::vector<std::string> checked;

    MaterialPreviewSteps steps;
    steps.redraw = [&] {
        int code = 0;
        std::vector<std::uint32_t> picture = Trace(&sheet, view, kThreads, &code);
        ++traces;
        EXPECT_TRUE(code == 0 || code == 110) << code;
        if (code == 0) shown = std::move(picture);
        return true;
    };
    steps.stopAsked = [&] { return stop; };
    steps.takeEdited = [&] {
        const bool e = edited;
        edited = false;
        return e;
    };
    steps.takeInput = [&] { queue.TakeAll(); };
    steps.waitForInput = [&] {
        // The view has been traced whole since the last edit: it shows the materials as they
        // are, the picture a trace of them alone gives.
        int code = 0;
        const std::vector<std::uint32_t> alone = Trace(&sheet, view, 1, &code);
        ASSERT_EQ(0, code);
        if (queue.coming) {
            // The trace ended before the threads were polled: the edit comes with the next.
            ASSERT_LT(++retries, 20) << "the threads were never polled while they traced";
        } else if (next > 0) {
            const Edit& e = edits[next - 1];
            EXPECT_TRUE(shown == alone) << e.name;
            if (e.changesPicture) {
                EXPECT_FALSE(shown == before) << e.name << " left the picture as it was";
            }
            checked.push_back(e.name);
        }
        before = shown;
        if (!queue.coming) {
            if (next == edits.size()) {
                stop = true;
                return;
            }
            // The next edit arrives while the threads trace the view drawn again now (as
            // after the frame box moved, say).
            queue.coming = [&, index = next] {
                edits[index].make();
                edited = true;
            };
            ++next;
        }
        edited = true;
    };
    RunMaterialPreviewLoop(steps);

    SetAbortWatch(0);
    SetAbortPoller(platform);
    g_queue = nullptr;
    EXPECT_EQ(edits.size(), checked.size());
    EXPECT_EQ(static_cast<int>(edits.size()), queue.arrivedWhileThreadsTraced);
    EXPECT_EQ(0, queue.ranUnderATrace);
    // Each edit stopped a trace: the first, then one stopped and one whole for each edit
    // (and one for each retry).
    EXPECT_EQ(1 + 2 * static_cast<int>(edits.size()) + retries, traces);
    FreeAttrRefList(&sheet.attributes);
}

}  // namespace
