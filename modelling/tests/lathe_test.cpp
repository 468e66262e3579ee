// The lathe on profiles built in code: the rings and cross sections it makes, where their
// points lie, how they are attached and numbered, the patches they span, and the segment
// file written afterwards.
#include "modelling/lathe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "model/segment/segment_file.h"
#include "model/spline/cubic_segment.h"
#include "modelling/tests/test_segment.h"
#include "testing/temp_dir.h"

namespace {

std::string Data(const char* name) { return std::string(KX_TEST_DATA) + "/" + name; }

// Positions of one spline, up to its loop end.
std::vector<Vec3> SplinePositions(ControlPoint* first) {
    std::vector<Vec3> out;
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) out.push_back(cp->Position());
    return out;
}

SplineNode* NthSpline(SplineNode* list, int n) {
    while (list && n-- > 0) list = list->next;
    return list;
}

// The three-point profile of the golden file: radii 2, 3 and 2 about a pivot at x = 1, the
// middle point peaked with its own settings.
struct ProfileSegment {
    ModelBuilder builder;
    std::vector<ControlPoint*> profile;
    TestSegment* test = nullptr;
    explicit ProfileSegment(bool closed = false) {
        profile = builder.AddSpline({Vec3(3, 0, 0), Vec3(4, 2, 0), Vec3(3, 4, 0)}, closed);
        profile[1]->flags &= ~CP_SMOOTH;
        profile[1]->alphaIn = 10;
        profile[1]->gammaOut = -20;
        profile[1]->magnitudeOut = 1.5f;
        builder.AttachCoincident();
        test = new TestSegment(builder);
        test->segment.Pivot()[0] = 1;
        test->MakeCurrent(profile[1], true);
    }
    ~ProfileSegment() { delete test; }
    Segment& segment() { return test->segment; }
};

TEST(Lathe, ThreePointProfileMakesThreeRingsAndEightSectionsAndGoes) {
    ProfileSegment s;
    const std::int32_t highestBefore = s.segment().highestNumber;
    ASSERT_EQ(kLatheDone, LatheSelected(&s.segment(), 8));

    // Three closed rings of eight points, then eight open three-point cross sections.
    SplineNode* model = s.test->Model();
    ASSERT_EQ(SplineLengths(model), (std::vector<int>{8, 8, 8, 3, 3, 3, 3, 3, 3, 3, 3}));
    for (int i = 0; i < 11; ++i) EXPECT_EQ(i < 3, CountSplinePoints(NthSpline(model, i)->first).closed) << i;

    // Ring i lies at the profile point's height on a circle about the pivot's axis,
    // starting on its +X side.
    const float radii[3] = {2, 3, 2}, heights[3] = {0, 2, 4};
    for (int i = 0; i < 3; ++i) {
        const std::vector<Vec3> ring = SplinePositions(NthSpline(model, i)->first);
        for (int j = 0; j < 8; ++j) {
            const double a = j * 3.14159265358979 / 4;
            EXPECT_NEAR(1 + radii[i] * std::cos(a), ring[j].x, 1e-5) << i << "," << j;
            EXPECT_EQ(heights[i], ring[j].y);
            EXPECT_NEAR(radii[i] * std::sin(a), ring[j].z, 1e-5) << i << "," << j;
        }
    }
    // Section k runs through the k-th point of every ring, each point attached to it, and
    // carries the profile point's settings; ring points keep the defaults.
    for (int k = 0; k < 8; ++k) {
        ControlPoint* cp = NthSpline(model, 3 + k)->first;
        for (int i = 0; i < 3; ++i, cp = cp->next) {
            ControlPoint* ringPoint = NthSpline(model, i)->first;
            for (int j = 0; j < k; ++j) ringPoint = ringPoint->next;
            EXPECT_EQ(ringPoint->Position().x, cp->Position().x);
            EXPECT_EQ(ringPoint, cp->attachPrev) << k << "," << i;
            EXPECT_EQ(i != 1, (cp->flags & CP_SMOOTH) != 0);
            EXPECT_EQ(i == 1 ? 10.0f : 0.0f, cp->alphaIn);
            EXPECT_EQ(i == 1 ? -20.0f : 0.0f, cp->gammaOut);
            EXPECT_EQ(i == 1 ? 1.5f : 1.0f, cp->magnitudeOut);
            EXPECT_TRUE(ringPoint->flags & CP_SMOOTH);
            EXPECT_EQ(0.0f, ringPoint->alphaIn);
            EXPECT_EQ(1.0f, ringPoint->magnitudeOut);
        }
    }
    // Numbered after the highest number; the profile's points are gone from both lists,
    // with the current point and the selection, and the working copy matches.
    std::vector<std::uint32_t> numbers;
    ForEachListPoint(model, [&](ControlPoint* cp) { numbers.push_back(cp->number); });
    ASSERT_EQ(48u, numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(highestBefore) + 1 + i, numbers[i]);
    EXPECT_EQ(highestBefore + 48, s.segment().highestNumber);
    EXPECT_EQ(nullptr, s.segment().editState->currentPoint);
    EXPECT_EQ(nullptr, s.segment().editState->selection);
    ExpectSamePositions(Positions(model), Positions(s.segment().workingSplines));
    EXPECT_EQ(SplineLengths(model), SplineLengths(s.segment().workingSplines));

    // Two bands of eight four-sided patches between the three rings.
    s.segment().flags |= SEG_PATCHES_STALE;
    ASSERT_EQ(1, FindSegmentPatches(&s.segment(), 0));
    EXPECT_EQ(16, s.segment().patchCount);
    FreePatchArray(&s.segment());

    // The segment file written afterwards is the golden one, and reads back the same.
    TempDir dir;
    ASSERT_EQ(1, WriteModelFile(&s.segment(), dir.File("vase.seg"), model));
    EXPECT_EQ(ReadFileBytes(Data("lathe_vase.seg")), ReadFileBytes(dir.File("vase.seg")));
}

TEST(Lathe, ClosedProfileGivesClosedSectionsAndAxisPointsCoincide) {
    ModelBuilder b;
    auto profile = b.AddSpline({Vec3(0, 0, 0), Vec3(2, 1, 0), Vec3(0, 2, 0)}, true);
    b.AttachCoincident();
    TestSegment t(b);
    t.MakeCurrent(profile[2], false);
    ASSERT_EQ(kLatheDone, LatheSelected(&t.segment, 4));
    ASSERT_EQ(SplineLengths(t.Model()), (std::vector<int>{4, 4, 4, 3, 3, 3, 3}));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(CountSplinePoints(NthSpline(t.Model(), 3 + k)->first).closed) << k;
    // The points on the axis make rings whose points all coincide.
    for (const Vec3& p : SplinePositions(NthSpline(t.Model(), 0)->first)) {
        EXPECT_EQ(0.0f, p.x);
        EXPECT_EQ(0.0f, p.z);
    }
}

TEST(Lathe, RefusesWithoutCurrentPointAndTakesUnusableCountsAsTheNearestUsable) {
    {
        ProfileSegment s;
        s.segment().editState->currentPoint = nullptr;
        EXPECT_EQ(kLatheNoCurrentPoint, LatheSelected(&s.segment(), 8));
        EXPECT_EQ(SplineLengths(s.test->Model()), (std::vector<int>{3}));
    }
    // A count of none, or below none, would divide a turn by nothing and close rings that
    // have no points: the lathe makes the fewest sections that span a surface instead.
    const struct {
        int asked, made;
    } cases[] = {{0, 3}, {-4, 3}, {1, 3}, {2, 3}, {3, 3}, {360, 360}, {32767, 360}};
    for (const auto& c : cases) {
        ProfileSegment s;
        ASSERT_EQ(kLatheDone, LatheSelected(&s.segment(), c.asked)) << c.asked;
        EXPECT_EQ(3 + c.made, CountSplines(s.test->Model())) << c.asked;
        EXPECT_EQ(c.made, CountSplinePoints(s.test->Model()->first).count) << c.asked;
    }
    EXPECT_EQ(nullptr, MakeLatheRing(Vec3(1, 0, 0), 0, 6.2831855f, Vec3()));
}

TEST(Lathe, RunningOutOfMemoryLeavesTheProfileAndSelectionAsTheyWere) {
    ModelBuilder b;
    std::vector<Vec3> positions;
    for (int i = 0; i < 40; ++i) positions.push_back(Vec3(2 + (i % 3), static_cast<float>(i), 0));
    auto profile = b.AddSpline(positions);
    b.AttachCoincident();
    TestSegment t(b);
    t.MakeCurrent(profile[5], true);
    t.Select(profile[5]);
    const std::int32_t highest = t.segment.highestNumber;
    // Room for a little more than the rings of a few profile points.
    const long long limit = GetMemoryLimit();
    SetMemoryLimit(GetCountedTotal() + 2 * 32768LL);
    const int result = LatheSelected(&t.segment, 360);
    SetMemoryLimit(limit);
    EXPECT_EQ(kLatheFailed, result);
    EXPECT_EQ(SplineLengths(t.Model()), (std::vector<int>{40}));
    EXPECT_EQ(SplineLengths(t.segment.workingSplines), (std::vector<int>{40}));
    EXPECT_EQ(profile[5], t.segment.editState->currentPoint);
    ASSERT_NE(nullptr, t.segment.editState->selection);
    EXPECT_EQ(profile[5], t.segment.editState->selection->point);
    EXPECT_EQ(highest, t.segment.highestNumber);
    EXPECT_EQ(nullptr, profile[5]->attachNext);
}

}  // namespace
