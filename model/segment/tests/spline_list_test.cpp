/*
 * Exercises copying, numbering, freeing, reversing, joining, splitting and hiding on small
 * hand-built splines. A test adds splines through ModelBuilder, often chains the points that share
 * a place with AttachCoincident, runs the operation and then checks links and flags on the points
 * AddSpline returned. Comparing those pointers shows which points an edit kept and where it moved
 * them. ExpectConsistent is the shared check that an edit left the prev/next and attach links
 * paired. The order of the AddSpline calls matters, because the checks reach splines by their
 * place in the list.
 */
#include "model/spline/spline_list.h"

#include <gtest/gtest.h>

#include "model/patch/tests/model_builder.h"
#include "model/spline/spline_edit.h"

namespace {

Vec3 V(float x, float y, float z = 0) { return Vec3(x, y, z); }

// Every link of a list is consistent: prev/next pair up, chains pair up, walks end.
void ExpectConsistent(SplineNode* list) {
    // A null link passes by itself; a set link must be answered by the point it names. EXPECT does
    // not stop the walk, so one run reports further broken links too. A chain partner outside the
    // list is followed one step, which is enough to check its link back.
    ForEachListPoint(list, [](ControlPoint* cp) {
        EXPECT_TRUE(!cp->next || cp->next->prev == cp);
        EXPECT_TRUE(!cp->prev || cp->prev->next == cp);
        EXPECT_TRUE(!cp->attachNext || cp->attachNext->attachPrev == cp);
        EXPECT_TRUE(!cp->attachPrev || cp->attachPrev->attachNext == cp);
    });
}

// A closed triangle shares the place (1, 0) with the first point of an open spline. The chain
// s1[1], s2[0] has to reappear between the two copies, never across to the source points.
TEST(SplineList, CopyLinksCopiesToEachOtherEvenWithDuplicateNumbers) {
    ModelBuilder b;
    auto s1 = b.AddSpline({V(0, 0), V(1, 0), V(1, 1)}, true);
    auto s2 = b.AddSpline({V(1, 0), V(2, 0)});
    b.AttachCoincident();
    s1[0]->flags |= CP_SELECTED;
    // Duplicate numbers would mislead a copy that matched points by number.
    ForEachListPoint(b.List(), [](ControlPoint* cp) { cp->number = 7; });
    SplineNode* copy = nullptr;
    ASSERT_EQ(CopySplines(b.List(), &copy), 1);
    ExpectConsistent(copy);
    // With every number equal to 7, the copies can only be found by their place in the copied
    // list.
    ControlPoint* c1 = copy->first->next;      // copy of s1[1]
    ControlPoint* c2 = copy->next->first;      // copy of s2[0]
    EXPECT_EQ(c1->attachNext, c2);
    EXPECT_EQ(c2->attachPrev, c1);
    EXPECT_NE(c1, s1[1]);
    // The source point was flagged as selected, yet its copy must come out unselected.
    EXPECT_FALSE(copy->first->flags & CP_SELECTED);
    // The third copy ends the triangle: it carries the loop-end flag and the first copy's prev
    // leads back to it.
    EXPECT_TRUE(copy->first->next->next->flags & CP_LOOP_END);
    EXPECT_EQ(copy->first->prev, copy->first->next->next);
    EXPECT_EQ(CountSplinePoints(copy->first).count, 3);
    // The source chains are untouched.
    EXPECT_EQ(s1[1]->attachNext, s2[0]);
    FreeAttachedSplines(&copy);
    EXPECT_EQ(copy, nullptr);
    ExpectConsistent(b.List());
}

// A model's points numbered 1, 2, 3 ... once each are matched to their copies by number; a
// chain predecessor outside the list that carries a number of the list's is still no point
// of it, so its member's copy heads its chain.
TEST(SplineList, CopyOfANumberedListKeepsOutsidePredecessorsOut) {
    ModelBuilder b;
    auto s1 = b.AddSpline({V(0, 0), V(1, 0), V(2, 0)});
    auto s2 = b.AddSpline({V(2, 1), V(1, 0), V(0, 1)});
    auto s3 = b.AddSpline({V(5, 5), V(6, 5)});
    b.AttachCoincident();
    ModelBuilder outside;
    auto o = outside.AddSpline({V(5, 5), V(9, 9)});
    outside.AttachCoincident();
    // Makes o[0] the head of s3[0]'s chain without putting it in b's list. o[0] has number 1, and
    // so has s1[0], so a match by number alone would take the copy of s1[0] for the predecessor.
    // AttachPoint needs s3[0] to be in no chain yet, which holds because nothing else in b lies at
    // (5, 5).
    AttachPoint(o[0], s3[0]);
    ASSERT_EQ(s1[0]->number, 1u);
    ASSERT_EQ(o[0]->number, 1u);
    ASSERT_EQ(s1[1]->attachNext, s2[1]);
    SplineNode* copy = nullptr;
    ASSERT_EQ(CopySplines(b.List(), &copy), 1);
    ExpectConsistent(copy);
    ControlPoint* c10 = copy->first;
    ControlPoint* c11 = c10->next;
    ControlPoint* c21 = copy->next->first->next;
    ControlPoint* c30 = copy->next->next->first;
    EXPECT_EQ(c11->attachNext, c21);
    EXPECT_EQ(c21->attachPrev, c11);
    // Had number 1 been resolved to s1[0], c30 would hang behind c10; both sides of that false
    // link are checked.
    EXPECT_EQ(c30->attachPrev, nullptr);
    EXPECT_EQ(c10->attachNext, nullptr);
    EXPECT_EQ(c10->attachPrev, nullptr);
    EXPECT_EQ(s3[0]->attachPrev, o[0]);
    FreeAttachedSplines(&copy);
    // Cuts the link between the two models before either builder goes out of scope.
    DetachPoint(s3[0]);
}

// With n = 5, a first use of a number from 1 to n is kept, here 3 and 1. The unassigned point, the
// repeated 3 and the 9 are numbered upwards from n + 1 in list order, giving 6, 7 and 8, and n
// ends at 8. The unused numbers 2, 4 and 5 are not handed out.
TEST(SplineList, NumberingFillsGapsAndRepairsRepeats) {
    ModelBuilder b;
    auto pts = b.AddSpline({V(0, 0), V(1, 0), V(2, 0), V(3, 0), V(4, 0)});
    pts[0]->number = 3;
    pts[1]->number = kUnassignedNumber;
    pts[2]->number = 3;  // a repeat
    pts[3]->number = 9;  // beyond n
    pts[4]->number = 1;
    std::int32_t n = 5;
    NumberControlPoints(b.List(), &n);
    EXPECT_EQ(pts[0]->number, 3u);
    EXPECT_EQ(pts[1]->number, 6u);
    EXPECT_EQ(pts[2]->number, 7u);
    EXPECT_EQ(pts[3]->number, 8u);
    EXPECT_EQ(pts[4]->number, 1u);
    EXPECT_EQ(n, 8);
    // With n = 0 each old number lies beyond n, so the points are renumbered 1 to 5 in list order.
    n = 0;
    NumberControlPoints(b.List(), &n);
    EXPECT_EQ(pts[0]->number, 1u);
    EXPECT_EQ(pts[4]->number, 5u);
    EXPECT_EQ(MaxCpNumber(b.List()), 5u);
    EXPECT_EQ(FindCpByNumber(b.List(), 4), pts[3]);
    EXPECT_EQ(FindCpByNumber(nullptr, 4), nullptr);
    EXPECT_EQ(GetCpNumber(b.List(), pts[2]), 3u);
}

// Order 0, 1, 2, 3 becomes 3, 2, 1, 0, so the loop-end flag has to move from pts[3] to pts[0]
// while the ring's closing links stay paired.
TEST(SplineEdit, ReverseKeepsAClosedSplineClosed) {
    ModelBuilder b;
    auto pts = b.AddSpline({V(0, 0), V(1, 0), V(1, 1), V(0, 1)}, true);
    pts[1]->alphaIn = 10;
    pts[1]->gammaOut = 20;
    pts[1]->magnitudeOut = 2;
    ReverseSpline(b.List());
    ExpectConsistent(b.List());
    EXPECT_EQ(b.List()->first, pts[3]);
    EXPECT_TRUE(pts[0]->flags & CP_LOOP_END);
    EXPECT_FALSE(pts[3]->flags & CP_LOOP_END);
    EXPECT_EQ(pts[3]->prev, pts[0]);
    EXPECT_EQ(pts[0]->next, pts[3]);
    // Turning the direction swaps the In and Out sides. Angles change sign on the way (alphaIn 10
    // becomes alphaOut -10), magnitudes do not (2 stays 2).
    EXPECT_EQ(pts[1]->alphaOut, -10);
    EXPECT_EQ(pts[1]->gammaIn, -20);
    EXPECT_EQ(pts[1]->magnitudeIn, 2);
    EXPECT_EQ(CountSplinePoints(b.List()->first).count, 4);
}

TEST(SplineEdit, JoinOfTheTwoEndsOfOneSplineClosesIt) {
    ModelBuilder b;
    auto pts = b.AddSpline({V(0, 0), V(1, 0), V(1, 1)});
    // Both ends belong to one spline, so no point is dropped: the count stays 3 and the spline
    // becomes closed.
    EXPECT_TRUE(JoinSplines(&b.List(), pts[2], pts[0]));
    ExpectConsistent(b.List());
    EXPECT_EQ(CountSplinePoints(b.List()->first).count, 3);
    EXPECT_TRUE(CountSplinePoints(b.List()->first).closed);
    // A point that is not an end joins nothing.
    ModelBuilder c;
    auto a = c.AddSpline({V(0, 0), V(1, 0), V(2, 0)});
    auto d = c.AddSpline({V(5, 0), V(6, 0)});
    EXPECT_FALSE(JoinSplines(&c.List(), a[1], d[0]));
    EXPECT_EQ(CountSplines(c.List()), 2);
}

TEST(SplineEdit, JoinTwoSplinesDropsOneEnd) {
    ModelBuilder b;
    auto a = b.AddSpline({V(0, 0), V(1, 0)});
    auto c = b.AddSpline({V(5, 0), V(6, 0)});
    c[0]->alphaIn = 33;
    // a's end a[1] is kept and c's first point dropped: one spline 0, 1, 6.
    EXPECT_TRUE(JoinSplines(&b.List(), c[0], a[1]));
    ExpectConsistent(b.List());
    ASSERT_EQ(CountSplines(b.List()), 1);
    EXPECT_EQ(CountSplinePoints(b.List()->first).count, 3);
    EXPECT_EQ(a[1]->next, c[1]);
    EXPECT_EQ(a[1]->alphaIn, 33);
}

TEST(SplineEdit, SplitOpensOrCuts) {
    ModelBuilder b;
    auto ring = b.AddSpline({V(0, 0), V(1, 0), V(1, 1), V(0, 1)}, true);
    // Cutting a ring once only opens it: after the cut behind ring[1] the order is 2, 3, 0, 1,
    // still one spline of four points.
    ASSERT_EQ(SplitSplineAfter(&b.List(), ring[1]), 1);
    ExpectConsistent(b.List());
    EXPECT_EQ(b.List()->first, ring[2]);
    EXPECT_EQ(ring[1]->next, nullptr);
    EXPECT_FALSE(CountSplinePoints(b.List()->first).closed);
    EXPECT_EQ(CountSplinePoints(b.List()->first).count, 4);
    // The spline is open now, so this cut makes two: 2, 3 stays in front and 0, 1 follows it in
    // the list. A null point cuts nothing and returns 0.
    ASSERT_EQ(SplitSplineAfter(&b.List(), ring[3]), 1);
    ASSERT_EQ(CountSplines(b.List()), 2);
    EXPECT_EQ(b.List()->next->first, ring[0]);
    EXPECT_EQ(SplitSplineAfter(&b.List(), nullptr), 0);
}

TEST(SplineEdit, HideUnselectedKeepsWholePlacesVisible) {
    ModelBuilder b;
    auto s1 = b.AddSpline({V(0, 0), V(1, 0)});
    auto s2 = b.AddSpline({V(1, 0), V(1, 1)});
    b.AttachCoincident();
    SelectionNode* sel = nullptr;
    // Only s1[1] is selected, but s2[0] is chained to it at (1, 0), so both stay visible while the
    // far ends are hidden.
    ASSERT_TRUE(AddToSelection(&sel, s1[1], nullptr));
    HideUnselectedPoints(b.List(), nullptr, sel);
    EXPECT_TRUE(s1[0]->flags & CP_HIDDEN);
    EXPECT_FALSE(s1[1]->flags & CP_HIDDEN);
    EXPECT_FALSE(s2[0]->flags & CP_HIDDEN);
    EXPECT_TRUE(s2[1]->flags & CP_HIDDEN);
    ShowHiddenPoints(b.List(), nullptr);
    EXPECT_FALSE(s2[1]->flags & CP_HIDDEN);
    ClearSelection(&sel);
}

TEST(SplineEdit, ReverseHookOrderMirrorsParameters) {
    ModelBuilder b;
    auto s = b.AddSpline({V(0, 0), V(4, 0)});
    ControlPoint* h1 = NewHookControlPoint();
    ControlPoint* h2 = NewHookControlPoint();
    // NewHookControlPoint does not set the flag; without it the points would not be treated as
    // hooks.
    h1->flags = h2->flags = CP_HOOK;
    SetHookParameter(h1, 0.75f);
    SetHookParameter(h2, 0.25f);
    InsertHookByParameter(s[0], h1);
    InsertHookByParameter(s[0], h2);
    // The hooks went in as 0.75 and then 0.25, yet the chain runs by rising parameter: s[0], h2,
    // h1.
    EXPECT_EQ(s[0]->attachNext, h2);
    EXPECT_EQ(h2->attachNext, h1);
    ReverseHookOrder(s[0]);
    EXPECT_EQ(s[0]->attachNext, h1);
    // Each parameter t becomes 1 - t, so 0.75 turns into 0.25 and h1 now comes first. These values
    // are exact in binary, so comparing for equality works.
    EXPECT_EQ(HookParameter(h1), 0.25f);
    EXPECT_EQ(HookParameter(h2), 0.75f);
    EXPECT_EQ(h1->attachNext, h2);
    EXPECT_EQ(h2->attachPrev, h1);
    // The hooks are on no spline of the builder, so the test frees them itself, after unlinking
    // them so that s[0] keeps no pointer to them.
    DetachPoint(h1);
    DetachPoint(h2);
    FreeControlPoint(h1);
    FreeControlPoint(h2);
}

}  // namespace

#include "foundation/util/memory_pool.h"

namespace {

// Freeing one of two lists that share attach chains: FreeAttachedSplines unlinks its points
// from the chains, so the other list keeps consistent chains.
TEST(SplineList, FreeAttachedSplinesLeavesOtherListsConsistent) {
    ModelBuilder keep;
    auto kept = keep.AddSpline({V(0, 0), V(1, 0)});
    ModelBuilder gone;
    auto lost = gone.AddSpline({V(1, 0), V(2, 0)});
    AttachPoint(kept[1], lost[0]);
    SplineNode* list = gone.Release();
    FreeAttachedSplines(&list);
    EXPECT_EQ(kept[1]->attachNext, nullptr);
    ExpectConsistent(keep.List());
}

// A copy that runs out of memory part way leaves nothing behind (the sanitizer's leak
// check sees every point freed) and reports 0.
TEST(SplineList, CopyThatRunsOutOfMemoryReturnsNothing) {
    ModelBuilder b;
    std::vector<Vec3> row;
    for (int i = 0; i < 600; ++i) row.push_back(V(float(i), 0));
    b.AddSpline(row);
    b.AddSpline(row);
    b.AttachCoincident();
    const long long saved = GetMemoryLimit();
    int failures = 0;
    for (int chunks = 0; chunks < 6; ++chunks) {
        // The headroom is counted from what is in use at this moment, from 0 up to 5 * 32768 =
        // 163840 bytes. The copy needs 1200 points, whose blocks of nine floats alone take 1200 *
        // 36 = 43200 bytes, so memory can run out at different stages.
        SetMemoryLimit(GetCountedTotal() + chunks * 32768LL);
        SplineNode* copy = nullptr;
        int result = CopySplines(b.List(), &copy);
        // The normal limit returns before the checks, so that they and the freeing do not run
        // under the tight one.
        SetMemoryLimit(saved);
        if (!result) {
            ++failures;
            EXPECT_EQ(copy, nullptr);
        } else {
            ExpectConsistent(copy);
            FreeAttachedSplines(&copy);
        }
    }
    // A pass may succeed, but at least one must fail, or the clean-up path was never tried.
    EXPECT_GT(failures, 0);
    ExpectConsistent(b.List());
}

}  // namespace

namespace {

// The hook rides at 0.25 on s[0] -> s[1]. Reversed, that stretch is s[1] -> s[0], so the hook must
// move to s[1]'s chain with 1 - 0.25 = 0.75.
TEST(SplineEdit, ReversingASplineMovesItsHooksToTheNewSegmentStart) {
    ModelBuilder b;
    auto s = b.AddSpline({V(0, 0), V(4, 0), V(8, 0)});
    ControlPoint* h = NewHookControlPoint();
    h->flags = CP_HOOK;
    SetHookParameter(h, 0.25f);
    InsertHookByParameter(s[0], h);
    auto other = b.AddSpline({V(1, 1)});  // the hook's own spline holds the hook
    // Links the hook into a spline of its own in b's list, so the test does not free it
    // separately.
    other[0]->next = h;
    h->prev = other[0];
    ReverseSpline(b.List());
    ExpectConsistent(b.List());
    EXPECT_EQ(b.List()->first, s[2]);
    EXPECT_EQ(s[0]->attachNext, nullptr);
    EXPECT_EQ(s[1]->attachNext, h);  // the segment 4 -> 0 now starts at the middle point
    EXPECT_EQ(h->attachPrev, s[1]);
    EXPECT_EQ(HookParameter(h), 0.75f);
    EXPECT_EQ(FindHookSegmentStart(h), s[1]);
}

TEST(SplineEdit, JoinOfTwoAttachedEndsMergesTheirPlaces) {
    ModelBuilder b;
    auto a = b.AddSpline({V(0, 0), V(1, 0)});
    auto c = b.AddSpline({V(3, 0), V(2, 0)});
    auto x = b.AddSpline({V(1, 0), V(1, 5)});  // attached at a's end
    auto y = b.AddSpline({V(2, 0), V(2, 5)});  // attached at c's end
    b.AttachCoincident();
    // a[1] and c[1] both have chains: a[1] leaves its chain, whose rest follows c[1]'s chain.
    ASSERT_TRUE(JoinSplines(&b.List(), a[1], c[1]));
    ExpectConsistent(b.List());
    EXPECT_EQ(CountSplines(b.List()), 3);
    // One spline 0 -> ... -> 3 through the kept point.
    ControlPoint* head = AttachChainHead(c[1]);
    int members = 0;
    bool hasX = false, hasY = false;
    for (ControlPoint* m = head; m; m = m->attachNext) {
        ++members;
        hasX |= m == x[0];
        hasY |= m == y[0];
    }
    // The members are c[1], y[0] and x[0]. A count of 4 would mean the dropped a[1] was still
    // linked, and 2 that one place was lost.
    EXPECT_EQ(members, 3);
    EXPECT_TRUE(hasX);
    EXPECT_TRUE(hasY);
}

}  // namespace
