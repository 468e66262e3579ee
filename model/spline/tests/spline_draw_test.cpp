#include "model/spline/spline_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/tests/spline_fixtures.h"

namespace {

// A spline through the given points.
ControlPoint* MakePath(const std::vector<Vec3>& points) {
    ControlPoint* first = nullptr;
    ControlPoint* last = nullptr;
    for (const Vec3& p : points) {
        last = InsertControlPoint(last, p);
        if (!first) first = last;
    }
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) ComputeTangents(cp);
    return first;
}

// A list of splines whose nodes live in the test (the list functions belong to the segment).
struct Model {
    std::deque<SplineNode> nodes;
    SplineNode* list = nullptr;
    ~Model() {
        for (SplineNode& n : nodes) FreeSpline(n.first);
    }
    ControlPoint* Add(const std::vector<Vec3>& points) {
        ControlPoint* first = MakePath(points);
        nodes.push_back(SplineNode{first, nullptr});
        if (nodes.size() > 1) nodes[nodes.size() - 2].next = &nodes.back();
        list = &nodes.front();
        return first;
    }
};

// The view transform of the test: a turn of 90 degrees about y, then a shift.
Transform TestViewTransform() {
    Transform t;
    t.m[0][0] = 0;
    t.m[0][2] = 1;
    t.m[2][0] = -1;
    t.m[2][2] = 0;
    t.t = Vec3(1, -2, -20);
    return t;
}

// Independent projection in double: view = R p + t, then the view's own mapping.
std::pair<double, double> Expected(const ViewGeometry& v, const Vec3& p) {
    const double x = p.z + 1, y = p.y - 2, z = -p.x - 20;
    const double f = v.perspective != 0 ? z / v.perspective : 1.0;
    return {(x / f + v.panX) * v.scale, (y / f + v.panY) * v.scale * v.aspect};
}

TEST(NearestPointInView, KnownModelParallelAndPerspective) {
    Model model;
    const std::vector<Vec3> a = {{0, 0, 0}, {1, 4, -3}, {2, -1, 5}, {-3, 2, 2}};
    const std::vector<Vec3> b = {{4, 4, 4}, {-2, -5, 1}, {0, 3, -6}};
    model.Add(a);
    model.Add(b);
    std::vector<Vec3> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::vector<ControlPoint*> points;
    ForEachListPoint(model.list, [&](ControlPoint* cp) { points.push_back(cp); });

    for (float perspective : {0.0f, 15.0f}) {
        ViewGeometry v;
        v.scale = 7.5f;
        v.aspect = 1.25f;
        v.panX = 0.5f;
        v.panY = -1.5f;
        v.perspective = perspective;
        const Transform view = TestViewTransform();
        // Picking at each point's own projection finds that point at distance ~0; picking
        // between points finds the nearest by the independent projection.
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto e = Expected(v, all[i]);
            NearestPoint n = NearestPointInView(v, view, model.list, nullptr, nullptr, static_cast<float>(e.first),
                                                static_cast<float>(e.second));
            EXPECT_EQ(points[i], n.point) << i;
            EXPECT_NEAR(0.0, n.distance, 1e-3);
        }
        for (float sx = -60; sx <= 60; sx += 17) {
            for (float sy = -60; sy <= 60; sy += 13) {
                double best = 1e300;
                std::size_t bestIndex = 0;
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const auto e = Expected(v, all[i]);
                    const double d = std::hypot(e.first - sx, e.second - sy);
                    if (d < best) best = d, bestIndex = i;
                }
                NearestPoint n = NearestPointInView(v, view, model.list, nullptr, nullptr, sx, sy);
                EXPECT_EQ(points[bestIndex], n.point) << sx << " " << sy;
                EXPECT_NEAR(best, n.distance, 1e-3 * (1 + best));
            }
        }
    }
}

TEST(NearestPointInView, SkipsHiddenChainAndBehindTheEye) {
    Model model;
    ControlPoint* a = model.Add({{0, 0, 0}, {10, 0, 0}});
    ControlPoint* b = model.Add({{0, 0, 0}, {0, 10, 0}});
    AttachPoint(a, b);  // a and b share a place
    ViewGeometry v;
    const Transform identity;
    // Tie at the same position: the first one met wins (equal z).
    EXPECT_EQ(a, NearestPointInView(v, identity, model.list, nullptr, nullptr, 0, 0).point);
    // The whole attach chain of the skipped point is passed over.
    NearestPoint n = NearestPointInView(v, identity, model.list, nullptr, b, 0, 0);
    EXPECT_TRUE(n.point == a->next || n.point == b->next);
    EXPECT_FLOAT_EQ(10.0f, n.distance);
    a->flags |= CP_HIDDEN;
    EXPECT_EQ(b, NearestPointInView(v, identity, model.list, nullptr, nullptr, 0, 0).point);
    a->flags &= static_cast<std::uint16_t>(~CP_HIDDEN);

    // Equal distance: the larger view z wins.
    a->next->SetPosition(Vec3(3, 0, -5));
    b->next->SetPosition(Vec3(3, 0, -2));
    EXPECT_EQ(b->next, NearestPointInView(v, identity, model.list, nullptr, a, 3, 0).point);

    // Perspective: points above the near plane are never picked.
    v.perspective = -1;
    a->SetPosition(Vec3(0, 0, -0.5f));
    b->SetPosition(Vec3(0, 0, -0.5f));
    n = NearestPointInView(v, identity, model.list, nullptr, nullptr, 0, 0);
    EXPECT_NE(a, n.point);
    EXPECT_NE(b, n.point);

    // Nothing to pick: no point.
    EXPECT_EQ(nullptr, NearestPointInView(v, identity, nullptr, nullptr, nullptr, 0, 0).point);
}

TEST(NearestPointInView, PartnerComesFromTheParallelList) {
    Model model, copy;
    model.Add({{0, 0, 0}, {5, 0, 0}, {9, 0, 0}});
    ControlPoint* twin = copy.Add({{0, 0, 0}, {5, 0, 0}, {9, 0, 0}});
    ViewGeometry v;
    NearestPoint n = NearestPointInView(v, Transform(), model.list, copy.list, nullptr, 5.2f, 0);
    EXPECT_EQ(model.list->first->next, n.point);
    EXPECT_EQ(twin->next, n.partner);
}

TEST(SegmentPiecePoints, EightPiecesFromNextBackToThePoint) {
    ControlPoint* first = MakePath({{0, 0, 0}, {4, 2, 0}, {8, 0, 1}});
    Transform t;
    t.t = Vec3(1, 1, 1);
    Vec3 pts[kSegmentPieces + 1];
    SegmentPiecePoints(t, first, pts);
    EXPECT_FLOAT_EQ(5, pts[0].x);  // next's position, moved
    EXPECT_NEAR(1, pts[kSegmentPieces].x, 1e-5);
    EXPECT_NEAR(1, pts[kSegmentPieces].y, 1e-5);
    // Every piece end lies on the cubic of the segment.
    for (int i = 0; i <= kSegmentPieces; ++i) {
        // The Hermite cubic from next (with its Out tangent) back to the point (its In tangent).
        Vec3 a, b, c, d;
        HermiteCoefficients(a, b, c, d, first->next->Position(), first->Position(), first->next->Out(), first->In());
        const float s = static_cast<float>(i) / kSegmentPieces;
        const Vec3 on = a * (s * s * s) + b * (s * s) + c * s + d;
        EXPECT_NEAR(on.x + 1, pts[i].x, 1e-4) << i;
        EXPECT_NEAR(on.y + 1, pts[i].y, 1e-4) << i;
    }
    FreeSpline(first);
}

TEST(EvalHermiteWithTangent, EndsAndMiddle) {
    const Vec3 p0(0, 0, 0), p1(4, 2, -1), t0(1, 3, 0), t1(-2, 0, 5);
    Vec3 p, d;
    EvalHermiteWithTangent(p0, p1, t0, t1, &p, &d, 0);
    EXPECT_FLOAT_EQ(0, p.x);
    EXPECT_FLOAT_EQ(3, d.y);
    EvalHermiteWithTangent(p0, p1, t0, t1, &p, &d, 1);
    EXPECT_NEAR(4, p.x, 1e-5);
    EXPECT_NEAR(-1, p.z, 1e-5);
    EXPECT_NEAR(-2, d.x, 1e-5);
    EXPECT_NEAR(5, d.z, 1e-5);
    // The tangent is the derivative of the point: a central difference agrees.
    Vec3 before, after, unused;
    EvalHermiteWithTangent(p0, p1, t0, t1, &before, &unused, 0.499f);
    EvalHermiteWithTangent(p0, p1, t0, t1, &after, &unused, 0.501f);
    EvalHermiteWithTangent(p0, p1, t0, t1, &p, &d, 0.5f);
    EXPECT_NEAR(d.x, (after.x - before.x) / 0.002f, 2e-2);
    EXPECT_NEAR(d.z, (after.z - before.z) / 0.002f, 2e-2);
}

class RecordingTarget : public SplineDrawTarget {
public:
    void Marker(const Vec3&, int style) override { styles.push_back(style); }
    void Segment(ControlPoint* from) override { segments.push_back(from); }
    std::vector<int> styles;
    std::vector<ControlPoint*> segments;
};

TEST(SelectionWalks, HiddenEndsAndSelectedNeighbours) {
    ControlPoint* p0 = MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    ControlPoint* p1 = p0->next;
    ControlPoint* p2 = p1->next;
    ControlPoint* p3 = p2->next;
    SelectionNode* selection = nullptr;
    ASSERT_TRUE(AddToSelection(&selection, p2, nullptr));

    RecordingTarget all;
    WalkSelectedPoints(selection, all);
    EXPECT_EQ(std::vector<int>{kMarkerXorGreen}, all.styles);
    EXPECT_EQ((std::set<ControlPoint*>{p2, p3, p1, p0}),
              std::set<ControlPoint*>(all.segments.begin(), all.segments.end()));

    // A hidden neighbour: no segment touching it.
    p3->flags |= CP_HIDDEN;
    RecordingTarget hidden;
    WalkSelectedPoints(selection, hidden);
    for (ControlPoint* s : hidden.segments) {
        EXPECT_NE(p3, s);
        EXPECT_NE(p3, s->next);
    }
    p3->flags &= static_cast<std::uint16_t>(~CP_HIDDEN);

    // Two neighbouring selected points: the segment between them is named once only.
    ASSERT_TRUE(AddToSelection(&selection, p1, nullptr));
    RecordingTarget pair;
    WalkSelectedPoints(selection, pair);
    int between = 0;
    for (ControlPoint* s : pair.segments) between += s == p1;
    EXPECT_EQ(1, between);

    // Before and after a move: three and four segments.
    RecordingTarget before, after;
    SegmentsBeforeMove(p2, before);
    SegmentsAfterMove(p2, after);
    EXPECT_EQ((std::vector<ControlPoint*>{p2, p3, p1}), before.segments);
    EXPECT_EQ((std::vector<ControlPoint*>{p2, p3, p1, p0}), after.segments);
    ClearSelection(&selection);
    FreeSpline(p0);
}

TEST(BitPlanes, RowsPaddedToWordsAndFailureFreesEarlierPlanes) {
    const std::pair<int, int> rows[] = {{0, 0}, {1, 2}, {16, 2}, {17, 4}, {33, 6}};
    for (auto [width, bytes] : rows) {
        BitPlanes planes;
        ASSERT_TRUE(AllocBitPlanes(&planes, static_cast<std::int16_t>(width), 4, 3));
        EXPECT_EQ(bytes, planes.bytesPerRow) << width;
        for (int i = 0; i < 3; ++i) EXPECT_NE(nullptr, planes.buffers[i]);
        FreeBitPlanes(&planes);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(nullptr, planes.buffers[i]);
    }
    BitPlanes none;
    EXPECT_TRUE(AllocBitPlanes(&none, 100, 10, 0));

    // Past the memory limit the later planes fail: nothing stays allocated.
    const std::size_t chunks = PoolB().ChunkCount();
    const long long limit = GetMemoryLimit();
    SetMemoryLimit(GetCountedTotal() + 300000);
    BitPlanes big;
    EXPECT_FALSE(AllocBitPlanes(&big, 2000, 500, 4));  // 250000 bytes a plane
    for (std::uint8_t* b : big.buffers) EXPECT_EQ(nullptr, b);
    SetMemoryLimit(limit);
    EXPECT_EQ(chunks, PoolB().ChunkCount());
}

}  // namespace
