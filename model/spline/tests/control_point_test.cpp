/*
 * Exercises control points through two kinds of link: next and prev along a spline, attachNext and
 * attachPrev between splines that meet. The link cases build a spline from x values, apply one
 * change through its holder and read the x values back, while the attach tests share a fixture of
 * three crossing splines. Later tests compare a hook with the cubic segment that carries it and
 * run selection commands on a point together with its partner in a parallel copy. The tests free
 * their points by hand, so the order of detaching, unlinking and freeing matters.
 */
#include "model/spline/control_point.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "model/spline/cubic_segment.h"
#include "model/spline/selection.h"
#include "model/spline/tests/spline_fixtures.h"

namespace {

// One table row: a start spline, a change and the state expected afterwards. A refused change
// repeats its start values as the expected ones, which proves that the refusal left the spline
// alone.
struct LinkCase {
    const char* name;
    std::vector<float> xs;
    bool closed;
    // Changes the spline held in *holder; returns false when the change was refused.
    std::function<bool(ControlPoint** holder)> change;
    bool accepted;
    std::vector<float> expectXs;
    bool expectClosed;
};

// Follows next without looking at the loop end, so on an open spline i must stay below the point
// count. On a closed one it wraps: At(first, 4) of four points is first again.
ControlPoint* At(ControlPoint* first, int i) {
    while (i-- > 0) first = first->next;
    return first;
}

TEST(SplineLinks, MutationsKeepLinksConsistent) {
    // A lone point that is on none of the tested splines. The last case captures its pointer, so
    // it has to live until the loop is done.
    ControlPoint* stranger = InsertControlPoint(nullptr, Vec3(99, 0, 0));
    // The closed removals pin down where a loop stops being one: four points less one stay closed,
    // three less one become the open pair {1, 3}.
    const std::vector<LinkCase> cases = {
        {"insert after the loop end", {1, 2, 3, 4}, true,
         [](ControlPoint** h) { return InsertControlPoint(At(*h, 3), Vec3(5, 0, 0)) != nullptr; }, true,
         {1, 2, 3, 4, 5}, true},
        {"insert in the middle of an open spline", {1, 2, 3}, false,
         [](ControlPoint** h) { return InsertControlPoint(*h, Vec3(1.5f, 0, 0)) != nullptr; }, true,
         {1, 1.5f, 2, 3}, false},
        {"prepend on a closed spline", {1, 2, 3}, true,
         [](ControlPoint** h) { return PrependControlPoint(h, *h, Vec3(0, 0, 0)) != nullptr; }, true,
         {0, 1, 2, 3}, true},
        {"prepend on an open spline", {1, 2}, false,
         [](ControlPoint** h) { return PrependControlPoint(h, *h, Vec3(0, 0, 0)) != nullptr; }, true,
         {0, 1, 2}, false},
        {"remove the last point of a closed spline", {1, 2, 3, 4}, true,
         [](ControlPoint** h) { return RemoveControlPoint(h, At(*h, 3)); }, true, {1, 2, 3}, true},
        {"remove from a closed spline of three", {1, 2, 3}, true,
         [](ControlPoint** h) { return RemoveControlPoint(h, At(*h, 1)); }, true, {1, 3}, false},
        {"remove the first point of a closed spline", {1, 2, 3, 4}, true,
         [](ControlPoint** h) { return RemoveControlPoint(h, *h); }, true, {2, 3, 4}, true},
        {"remove the first point of an open spline", {1, 2, 3}, false,
         [](ControlPoint** h) { return RemoveControlPoint(h, *h); }, true, {2, 3}, false},
        {"remove from a closed spline of two", {1, 2}, true,
         [](ControlPoint** h) { return RemoveControlPoint(h, *h); }, true, {2}, false},
        {"remove the only point", {1}, false, [](ControlPoint** h) { return RemoveControlPoint(h, *h); }, true,
         {}, false},
        {"remove the only point of a closed spline", {1}, true,
         [](ControlPoint** h) { return RemoveControlPoint(h, *h); }, true, {}, false},
        {"remove a point of another spline", {1, 2, 3}, true,
         [stranger](ControlPoint** h) { return RemoveControlPoint(h, stranger); }, false, {1, 2, 3}, true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ControlPoint* holder = MakeSpline(c.xs, c.closed);
        // The change gets the holder's address because prepending or removing the first point
        // moves the head: after removing the first of {1, 2, 3, 4} the holder must lead to 2.
        EXPECT_EQ(c.change(&holder), c.accepted);
        bool closed = false;
        EXPECT_EQ(CheckedXs(holder, &closed), c.expectXs);
        EXPECT_EQ(closed, c.expectClosed);
        FreeSpline(holder);
    }
    FreeControlPoint(stranger);
}

TEST(SplineLinks, NewPointSettings) {
    ControlPoint* lone = InsertControlPoint(nullptr, Vec3(1, 2, 3));
    EXPECT_EQ(lone->flags, CP_SMOOTH);
    EXPECT_EQ(lone->number, kUnassignedNumber);
    EXPECT_EQ(lone->Position(), Vec3(1, 2, 3));
    EXPECT_EQ(Settings(lone), (std::array<float, 6>{0, 0, 1, 0, 0, 1}));

    // Six values that differ from the defaults and from one another, so a swapped In and Out or a
    // field that was not passed on shows in the comparison below.
    lone->alphaIn = 10;
    lone->gammaIn = 20;
    lone->magnitudeIn = 1.5f;
    lone->alphaOut = 30;
    lone->gammaOut = 40;
    lone->magnitudeOut = 2.5f;
    ControlPoint* after = InsertControlPoint(lone, Vec3(4, 0, 0));
    EXPECT_EQ(after->flags & CP_SMOOTH, CP_SMOOTH);
    EXPECT_EQ(Settings(after), Settings(lone));

    // The two-coordinate variant starts peaked and takes its memory from the caller.
    static int allocations;
    // A static local needs no capture, so the lambda still converts to a plain function pointer.
    // The separate assignment resets the counter when the test is repeated in one process.
    allocations = 0;
    auto count = [](std::size_t size) -> void* {
        ++allocations;
        return std::calloc(1, size);
    };
    ControlPoint* key = InsertControlPointWith(after, 7, 8, count, std::free);
    // One allocation for the record and one for its vector block, which is why the two are freed
    // separately below.
    EXPECT_EQ(allocations, 2);
    EXPECT_EQ(key->flags, 0);
    EXPECT_EQ(key->prev, after);
    EXPECT_EQ(after->next, key);
    EXPECT_EQ(key->vectors[0], 7);
    EXPECT_EQ(key->vectors[1], 8);
    // The 30 was set on lone, passed to after by the first insertion and from there to key.
    EXPECT_EQ(key->alphaOut, 30);
    // key's memory came from this test's calloc and goes back through std::free, so it is cut off
    // first; otherwise FreeSpline(lone) would walk into the freed record.
    after->next = nullptr;
    std::free(key->vectors);
    std::free(key);
    FreeSpline(lone);

    // Out of memory for the block: the record is handed back too.
    static int frees;
    frees = 0;
    static int calls;
    calls = 0;
    // Call 1 succeeds and call 2 is refused, so the insertion fails while it holds exactly one
    // allocation.
    auto failSecond = [](std::size_t size) -> void* { return ++calls == 2 ? nullptr : std::calloc(1, size); };
    auto countFree = [](void* p) {
        ++frees;
        std::free(p);
    };
    EXPECT_EQ(InsertControlPointWith(nullptr, 1, 1, failSecond, countFree), nullptr);
    EXPECT_EQ(frees, 1);
}

TEST(SplineLinks, CountSplinePoints) {
    struct Case {
        int points;
        bool closed;
    };
    for (const Case c : {Case{5, true}, Case{5, false}, Case{1, true}, Case{0, false}}) {
        std::vector<float> xs;
        for (int i = 0; i < c.points; ++i) xs.push_back(static_cast<float>(i));
        ControlPoint* first = MakeSpline(xs, c.closed);
        const SplineCount n = CountSplinePoints(first);
        EXPECT_EQ(n.count, c.points);
        EXPECT_EQ(n.closed, c.closed && c.points > 0);
        FreeSpline(first);
    }
}

// Three splines crossing at one place, their middle points in one attach chain.
struct Crossing {
    // The destructor frees what stands here, so a test that frees an entry itself must set it to
    // null.
    ControlPoint* splines[3];
    ControlPoint* member[3];
    Crossing() {
        for (int i = 0; i < 3; ++i) {
            splines[i] = MakeSpline({0, 1, 2}, false);
            member[i] = splines[i]->next;
            // The tests expect the chain order 0, 1, 2, so attaching member[2] to member[0] has to
            // place it behind member[1].
            if (i > 0) AttachPoint(member[0], member[i]);
        }
    }
    ~Crossing() {
        for (ControlPoint* s : splines) FreeSpline(s);
    }
    // Starts from the second point of spline 0, so that spline must still have its middle point.
    // The back link is checked at each step, so a chain mended in one direction only fails.
    std::vector<ControlPoint*> Chain() {
        std::vector<ControlPoint*> chain;
        for (ControlPoint* m = AttachChainHead(splines[0]->next); m; m = m->attachNext) {
            if (!chain.empty()) {
                EXPECT_EQ(m->attachPrev, chain.back());
            }
            chain.push_back(m);
        }
        return chain;
    }
};

TEST(AttachChain, RemovingAMemberRelinksItsNeighbours) {
    for (int removed = 0; removed < 3; ++removed) {
        SCOPED_TRACE(removed);
        Crossing x;
        ControlPoint* gone = x.member[removed];
        ASSERT_TRUE(RemoveControlPoint(&x.splines[removed], gone));
        std::vector<ControlPoint*> expected;
        for (int i = 0; i < 3; ++i)
            if (i != removed) expected.push_back(x.member[i]);
        ControlPoint* any = expected[0];
        // With member 0 removed, member 1 must be its own head, which holds only if its attachPrev
        // was cleared.
        EXPECT_EQ(AttachChainHead(any), expected[0]);
        std::vector<ControlPoint*> chain;
        // Walked by hand because Crossing::Chain starts at splines[0]->next, which is no longer a
        // chain member when member 0 was removed.
        for (ControlPoint* m = expected[0]; m; m = m->attachNext) chain.push_back(m);
        EXPECT_EQ(chain, expected);
    }
}

TEST(AttachChain, FreeingASplineLeavesNoLinkToIt) {
    Crossing x;
    FreeSpline(x.splines[1]);  // ASan reports any later touch of the freed middle point
    x.splines[1] = nullptr;
    EXPECT_EQ(x.Chain(), (std::vector<ControlPoint*>{x.member[0], x.member[2]}));
    UpdateTangentsAround(x.member[2]);
}

TEST(AttachChain, ChainsThatLoopDoNotHang) {
    Crossing x;
    // Corrupt the chain into a loop both ways: every walk over it must still end.
    x.member[2]->attachNext = x.member[0];
    x.member[0]->attachPrev = x.member[2];
    x.member[1]->flags |= CP_TANGENT_PLANE;
    ControlPoint* head = AttachChainHead(x.member[1]);
    // A ring has no true head, so the check asks only that the walk ends on some point.
    EXPECT_NE(head, nullptr);
    UpdateTangentsAround(x.member[1]);
    UpdateHooks(x.member[1]);
    UpdateHookNeighbourTangents(x.member[1]);
    EXPECT_NE(FindHookSegmentStart(x.member[0]), nullptr);
    SelectionNode* list = nullptr;
    AddToSelection(&list, x.member[0], nullptr);
    ResetBias(list);
    ClearSelection(&list);
    // Takes the ring apart while the three points are still alive, before the fixture's destructor
    // frees their splines through these links.
    for (ControlPoint* m : x.member) m->attachNext = m->attachPrev = nullptr;
}

TEST(Hooks, HookRidesOnItsSegment) {
    ControlPoint* carrier = MakeSpline({0, 10}, false);
    carrier->SetPosition(Vec3(0, 0, 0));
    carrier->next->SetPosition(Vec3(10, 5, -2));
    UpdateTangentsAround(carrier);
    // Set after the tangent update, which would otherwise replace it. A segment runs from the
    // start's position over its In and the next point's Out to the next position, as in the
    // evaluation below.
    carrier->SetIn(Vec3(-6, 3, 0));  // a bent segment
    ControlPoint* hook = NewHookControlPoint();
    ASSERT_NE(hook, nullptr);
    hook->flags = CP_HOOK;
    AttachPoint(carrier, hook);
    // A second hook in the chain is skipped when looking for the carrying segment.
    ControlPoint* hook2 = NewHookControlPoint();
    hook2->flags = CP_HOOK;
    AttachPoint(carrier, hook2);
    EXPECT_EQ(FindHookSegmentStart(hook2), carrier);
    // Both ends of the segment and one place inside it.
    for (float t : {0.0f, 0.37f, 1.0f}) {
        SetHookParameter(hook, t);
        UpdateHooks(carrier);
        Vec3 expected;
        EvalCubicSegment(carrier->Position(), carrier->In(), carrier->next->Out(), carrier->next->Position(), t,
                         expected);
        // The comparison is exact, so UpdateHooks has to produce the same floats as
        // EvalCubicSegment for the same inputs.
        EXPECT_EQ(hook->Position(), expected) << t;
    }
    // The carrier's end point without a next carries nothing.
    EXPECT_EQ(FindHookSegmentStart(carrier->next), nullptr);
    // The hooks hang on the carrier's attach chain and not on its next links, so they are detached
    // and freed on their own before the spline goes.
    DetachPoint(hook);
    DetachPoint(hook2);
    FreeControlPoint(hook);
    FreeControlPoint(hook2);
    FreeSpline(carrier);
}

TEST(Selection, CommandsOnPointsAndPartners) {
    ControlPoint* model = MakeSpline({0, 1, 2, 3}, true);
    ControlPoint* copy = MakeSpline({0, 1, 2, 3}, true);
    SelectionNode* list = nullptr;
    ResetSelectedAlpha(list);  // an empty list changes nothing
    EXPECT_EQ(list, nullptr);

    ASSERT_TRUE(AddToSelection(&list, model->next, copy->next));
    // Adding a listed point again succeeds, and the null partner does not displace the first one:
    // the commands below still reach copy->next.
    ASSERT_TRUE(AddToSelection(&list, model->next, nullptr));  // already listed
    EXPECT_TRUE(ListContains(list, model->next));
    EXPECT_FALSE(ListContains(list, copy->next));
    EXPECT_TRUE(IsSelected(copy->next));

    ControlPoint* p = model->next;
    ControlPoint* q = copy->next;
    p->alphaOut = 5;
    p->gammaOut = 6;
    p->magnitudeOut = 0.5f;
    PeakSelected(list);
    EXPECT_FALSE(p->flags & CP_SMOOTH);
    EXPECT_FALSE(q->flags & CP_SMOOTH);
    SmoothSelected(list);
    EXPECT_TRUE(p->flags & CP_SMOOTH);
    EXPECT_TRUE(q->flags & CP_SMOOTH);
    EXPECT_EQ(Settings(p), (std::array<float, 6>{5, 6, 0.5f, 5, 6, 0.5f}));
    // The partner's In comes from the model point's Out (5, 6, 0.5) and not from its own, which
    // stays at 0, 0, 1.
    EXPECT_EQ(Settings(q), (std::array<float, 6>{5, 6, 0.5f, 0, 0, 1}));

    // Reset the bias of point and partner alike, so the edit copy matches the model.
    q->gammaOut = 7;
    q->magnitudeOut = 3;
    ResetBias(list);
    for (ControlPoint* cp : {p, q}) EXPECT_EQ(Settings(cp), (std::array<float, 6>{0, 0, 1, 0, 0, 1}));
    // Puts one magnitude and one gamma off their defaults, to show that each reset leaves the
    // other kind of setting alone.
    q->magnitudeOut = 3;
    p->gammaIn = 4;
    ResetSelectedMagnitude(list);
    EXPECT_EQ(q->magnitudeOut, 1);
    EXPECT_EQ(p->gammaIn, 4);
    ResetSelectedGamma(list);
    EXPECT_EQ(p->gammaIn, 0);

    ClearSelection(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_FALSE(IsSelected(p));
    EXPECT_FALSE(IsSelected(q));

    // Toggling a spline stops after a walk-stop point as after the loop end.
    model->next->next->flags |= CP_WALK_STOP;
    // The walk takes the stop point itself and then ends, so three of the four points are
    // selected.
    ToggleSplineSelection(&list, model);
    EXPECT_TRUE(IsSelected(model));
    EXPECT_TRUE(IsSelected(model->next));
    EXPECT_TRUE(IsSelected(model->next->next));
    EXPECT_FALSE(IsSelected(model->next->next->next));
    model->next->next->flags &= ~CP_WALK_STOP;
    ToggleSplineSelection(&list, model);  // the first three leave, the last one joins
    EXPECT_FALSE(IsSelected(model));
    EXPECT_TRUE(IsSelected(model->next->next->next));
    // The remaining node holds the fourth point and has no successor, so the three that left took
    // their nodes out of the list as well as losing their flags.
    EXPECT_EQ(list->point, model->next->next->next);
    EXPECT_EQ(list->next, nullptr);
    ClearSelection(&list);
    FreeSpline(model);
    FreeSpline(copy);
}

}  // namespace
