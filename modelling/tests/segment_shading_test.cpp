// A segment's patches drawn shaded through the preview, into a light's map while maps are
// built, and into the export writers; hidden corners, the plug-in's materials and Escape.
#include "modelling/segment_shading.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "materials/attribute.h"
#include "model/io/quad_source.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/segment.h"
#include "render/preview/preview_session.h"
#include "testing/recording_seam.h"

namespace {

// A 3 x 3 lattice 20 units apart: four flat patches from (0, 0) to (40, 40).
struct LatticeSegment {
    Segment seg;
    LatticeSegment() {
        ModelBuilder b;
        ModelBuilder::Lattice(b, 3, 20.0f);
        seg.SetModelRecord(NewEmptyModelRecord());
        *seg.ModelSplines() = b.Release();
        CopyModelToWorking(&seg);
    }
};

// A 100 x 80 parallel view, one pixel a unit, centred on (20, 20).
struct Session {
    PreviewSession preview;
    Session() {
        ViewGeometry v;
        SetViewRect(&v, 0, 0, 99, 79);
        v.panX = v.panY = -20;
        preview.SetView(v, Transform());
        preview.SetDetail(2, 1);
    }
    // Patch numbers seen in the picture.
    std::set<int> Numbers() {
        std::set<int> out;
        PreviewCanvas& c = preview.Canvas();
        for (int y = c.Top(); y <= c.Bottom(); ++y)
            for (int x = c.Left(); x <= c.Right(); ++x)
                if (c.PatchAt(x, y)) out.insert(c.PatchAt(x, y));
        return out;
    }
};

class Quads : public QuadSink {
public:
    std::vector<Vec3> corners;
    int AddQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) override {
        corners.insert(corners.end(), {a, b, c, d});
        return 1;
    }
};

class RecordingAssist : public SegmentShadingAssist {
public:
    int materials = 0, pushes = 0, pops = 0;
    SurfaceAttrValues surface;
    void SetMaterial(const SurfaceAttrValues& s) override {
        ++materials;
        surface = s;
    }
    void PushColour(const float*) override { ++pushes; }
    void PopMaterial() override { ++pops; }
};

TEST(SegmentShading, EveryVisiblePatchIsShadedWithItsNumber) {
    RecordingSeam seam;
    LatticeSegment s;
    Session session;
    Light sun;
    sun.direction = Vec3(0, 0, 1);
    sun.colour = Vec3(1, 1, 1);
    auto draw = [&] { return DrawSegmentModelAssisted(&session.preview, &s.seg, 0, Transform()) == kShadeDone; };
    ASSERT_EQ(1, session.preview.Draw(draw, &sun, false, false, 0));
    ASSERT_EQ(4, s.seg.patchCount);
    EXPECT_EQ((std::set<int>{1, 2, 3, 4}), session.Numbers());
    // The lattice covers the middle of the view: 40 x 40 units.
    const PreviewCanvas& c = session.preview.Canvas();
    EXPECT_NE(0u, c.Pixel(c.Left() + 50, c.Top() + 40) >> 24);
    EXPECT_EQ(0u, c.Pixel(c.Left() + 5, c.Top() + 5));

    // A hidden corner leaves out every patch that has it: the middle point is in all four.
    ControlPoint* middle = nullptr;
    for (SplineNode* n = s.seg.workingSplines; n; n = n->next)
        for (ControlPoint* cp = n->first; cp; cp = cp->next) {
            const Vec3 p = cp->Position();
            if (p.x == 20 && p.y == 20) middle = cp;
            if (cp->flags & CP_LOOP_END) break;
        }
    ASSERT_NE(nullptr, middle);
    while (middle->attachPrev) middle = middle->attachPrev;
    for (ControlPoint* cp = middle; cp; cp = cp->attachNext) cp->flags |= CP_HIDDEN;
    ASSERT_EQ(1, session.preview.Draw(draw, &sun, false, false, 0));
    EXPECT_TRUE(session.Numbers().empty());
}

TEST(SegmentShading, ExportsTakeThePiecesInSceneSpace) {
    RecordingSeam seam;
    LatticeSegment s;
    Quads quads;
    Transform moved;
    moved.t = Vec3(100, 0, 0);
    EXPECT_EQ(kShadeDone, DrawSegmentModelAssisted(nullptr, &s.seg, kShadeDxf, moved, nullptr, &quads));
    ASSERT_EQ(4u * 4u * 4u, quads.corners.size());  // detail 2: four pieces a patch
    for (const Vec3& p : quads.corners) {
        EXPECT_GE(p.x, 100.0f);
        EXPECT_LE(p.x, 140.0f);
    }
    // Without a sink an export stops at its first piece.
    EXPECT_EQ(kShadeStopped, DrawSegmentModelAssisted(nullptr, &s.seg, kShadeObj, moved));
}

TEST(SegmentShading, PlugInGetsTheMaterialAndEachPatchColour) {
    RecordingSeam seam;
    LatticeSegment s;
    ASSERT_EQ(1, FindSegmentPatches(&s.seg, 0));
    const float red[3] = {1, 0, 0};
    s.seg.patches[1].color = red;
    s.seg.patches[1].flags |= PATCH_PLAIN_COLOR;
    Session session;
    Light sun;
    sun.direction = Vec3(0, 0, 1);
    sun.colour = Vec3(1, 1, 1);
    session.preview.Renderer().SetLights(&sun, nullptr);
    RecordingAssist assist;
    EXPECT_EQ(kShadeDone, DrawSegmentModelAssisted(&session.preview, &s.seg, 0, Transform(), &assist));
    EXPECT_EQ(1, assist.materials);
    EXPECT_EQ(1, assist.pushes);
    EXPECT_EQ(1, assist.pops);
    // A segment without a material is the program's plain grey on the plug-in too, not black.
    EXPECT_EQ(kPlainMaterialGrey, assist.surface.red);
    EXPECT_EQ(kPlainMaterialGrey, assist.surface.green);
    EXPECT_EQ(kPlainMaterialGrey, assist.surface.blue);
    // Patch 2 shows its own red.
    const PreviewCanvas& c = session.preview.Canvas();
    bool red2 = false;
    for (int y = c.Top(); y <= c.Bottom(); ++y)
        for (int x = c.Left(); x <= c.Right(); ++x)
            if (c.PatchAt(x, y) == 2) red2 = red2 || ((c.Pixel(x, y) >> 16) & 0xFF) > 0x80;
    EXPECT_TRUE(red2);

    // A scene or figure view hands the segment over with no entries of its own: the plug-in
    // that draws the session's polygons gets the materials, before the polygons they colour.
    struct PlugInPolygons : PolygonAssist {
        std::vector<char> calls;  // m material, u push, o pop, p polygon
        void DrawPolygon(const Vec3*, const Vec3*) override {
            if (calls.empty() || calls.back() != 'p') calls.push_back('p');
        }
        void SetMaterial(const SurfaceAttrValues&) override { calls.push_back('m'); }
        void PushColour(const float*) override { calls.push_back('u'); }
        void PopMaterial() override { calls.push_back('o'); }
    } polygons;
    session.preview.Renderer().assist = &polygons;
    EXPECT_EQ(kShadeDone, DrawSegmentModelAssisted(&session.preview, &s.seg, 0, Transform()));
    EXPECT_EQ((std::vector<char>{'m', 'p', 'u', 'p', 'o', 'p'}), polygons.calls);
    session.preview.Renderer().assist = nullptr;
}

TEST(SegmentShading, EscapeStopsBeforeDrawing) {
    RecordingSeam seam;
    LatticeSegment s;
    Session session;
    seam.abort = true;
    EXPECT_EQ(kShadeStopped, DrawSegmentModelAssisted(&session.preview, &s.seg, 0, Transform()));
    EXPECT_EQ(0, session.preview.Renderer().piecesGiven);
}

}  // namespace

#include "render/preview/ray_preview.h"

namespace {

// The photo preview traces the segment through the same view as the shaded preview: the
// same pixels are covered (within a pixel at the outline), in a parallel view with pan and
// in a perspective one, and a placement carries the patches with it.
TEST(RayPreview, CoversWhatTheShadedPreviewCovers) {
    RecordingSeam seam;
    LatticeSegment s;
    Light sun;
    sun.direction = Vec3(0, 0, 1);
    sun.colour = Vec3(1, 1, 1);
    for (float perspective : {0.0f, -150.0f}) {
        SCOPED_TRACE(perspective);
        ViewGeometry v;
        SetViewRect(&v, 0, 0, 99, 79);
        v.panX = v.panY = -20;
        v.scale = perspective != 0 ? 1.0f : 1.5f;
        v.perspective = perspective;
        Transform view;  // the lattice 100 units in front of the eye in perspective
        if (perspective != 0) view.t = Vec3(0, 0, -150);
        PreviewSession shaded;
        shaded.SetView(v, view);
        shaded.SetDetail(2, 1);
        ASSERT_EQ(1, shaded.Draw([&] { return DrawSegmentModelAssisted(&shaded, &s.seg, 0, Transform()) == 0; },
                                 &sun, false, false, 0));
        RayPreviewScene scene;
        ASSERT_EQ(0, scene.AddSegment(&s.seg, Transform()));
        PreviewCanvas traced;
        ASSERT_EQ(0, scene.Trace(v, view, &sun, false, false, 0, &traced));
        int covered = 0, far = 0;
        const PreviewCanvas& a = shaded.Canvas();
        for (int y = 1; y < 79; ++y)
            for (int x = 1; x < 99; ++x) {
                const bool inA = a.Pixel(x, y) >> 24, inB = (traced.Pixel(x, y) & 0xFFFFFF) != 0;
                covered += inB;
                if (inA == inB) continue;
                // A difference only at the outline: a neighbour agrees.
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = near || (((traced.Pixel(x + dx, y + dy) & 0xFFFFFF) != 0) == inA);
                far += !near;
            }
        EXPECT_GT(covered, 1000);
        EXPECT_EQ(0, far);
    }
    // Moved by a placement, the traced patches move along.
    RayPreviewScene moved;
    Transform placement;
    placement.t = Vec3(1000, 0, 0);
    ASSERT_EQ(0, moved.AddSegment(&s.seg, placement));
    ViewGeometry v;
    SetViewRect(&v, 0, 0, 99, 79);
    v.panX = v.panY = -20;
    PreviewCanvas traced;
    ASSERT_EQ(0, moved.Trace(v, Transform(), &sun, false, false, 0, &traced));
    EXPECT_EQ(0u, traced.Pixel(49, 39) & 0xFFFFFF);
}

}  // namespace
