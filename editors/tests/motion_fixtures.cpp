/*
 * Builds a small two-spline segment in memory, with the surroundings that muscle and spine tests
 * need. BuildMotionModel makes the model, a working copy is taken from it, and points of either
 * are looked up by number. The muscle, spine and action registries are shared state, so they are
 * emptied before and after a test. The rest makes bad file headers, checks the message shown for
 * them, and links one figure into another's lists for an object's lifetime.
 */
#include "editors/tests/motion_fixtures.h"

#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"

namespace {

// A null `after` begins a new spline; passing the previous point continues its spline.
ControlPoint* AddPoint(ControlPoint* after, Vec3 p, unsigned number) {
    ControlPoint* cp = InsertControlPoint(after, p);
    cp->number = number;
    cp->flags &= ~CP_SMOOTH;
    cp->alphaIn = cp->gammaIn = cp->alphaOut = cp->gammaOut = 0;
    cp->magnitudeIn = cp->magnitudeOut = 1;
    return cp;
}

}  // namespace

MotionSegment::MotionSegment(const std::string& path, float scale) {
    segment.name = path;
    BuildMotionModel(&segment, scale);
    ResetPose();
}

Segment* NewMotionModelSegment(const std::string& path) {
    auto* segment = new Segment;
    segment->name = path;
    BuildMotionModel(segment, 1.0f);
    CopyModelToWorking(segment);
    return segment;
}

void BuildMotionModel(Segment* segment, float scale) {
    segment->SetModelRecord(NewEmptyModelRecord());
    ControlPoint* p1 = AddPoint(nullptr, Vec3(0, 0, 0) * scale, 1);
    // Set after AddPoint, which clears this flag on the points it makes.
    p1->flags |= CP_SMOOTH;
    ControlPoint* p2 = AddPoint(p1, Vec3(10, 0, 0) * scale, 2);
    AddPoint(p2, Vec3(20, 0, 0) * scale, 3);
    ControlPoint* p4 = AddPoint(nullptr, Vec3(10, 5, 0) * scale, 4);
    ControlPoint* p5 = AddPoint(p4, Vec3(10, 0, 0) * scale, 5);
    AttachPoint(p2, p5);
    SplineNode* first = NewSplineNode(p1);
    first->next = NewSplineNode(p4);
    segment->record->splines = first;
    ComputeMeshBounds(first, segment->boundsMin, segment->boundsMax, false);
}

MotionSegment::~MotionSegment() {
    FreeMuscleData(&motion);
    FreeSegmentSpine(&motion);
}

ControlPoint* MotionSegment::Base(unsigned number) {
    return FindCpByNumber(*segment.ModelSplines(), number);
}
ControlPoint* MotionSegment::Posed(unsigned number) {
    return FindCpByNumber(segment.workingSplines, number);
}

// Links go back by position in the list, so the model must keep its points and their order between
// calls. The old posed points are freed: drop selections and pointers from Posed first.
void MotionSegment::ResetPose() {
    // Keep the spine links across the copy: they are the segment's, not the model's.
    std::vector<SpinePoint*> links;
    ForEachListPoint(segment.workingSplines, [&](ControlPoint* cp) { links.push_back(cp->spinePoint); });
    CopyModelToWorking(&segment);
    std::size_t i = 0;
    ForEachListPoint(segment.workingSplines, [&](ControlPoint* cp) {
        if (i < links.size()) cp->spinePoint = links[i++];
    });
}

MotionRegistries::MotionRegistries() {
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();
}

// MotionTest declares its registries first, so this runs last, after the segment has freed its
// muscle and spine data.
MotionRegistries::~MotionRegistries() {
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();
}

std::vector<BadFileCase> BadHeaderCases(const std::string& magic, short version, const std::string& rest) {
    const std::string v = std::to_string(version);
    // Version 3 gives a header that says 4; only this case sets `newer`.
    return {{"newer version", magic + " " + std::to_string(version + 1) + " 0 1 0 0 0\n" + rest, true},
            {"other magic", magic.substr(0, 3) + "X " + v + " 0 1 0 0 0\n" + rest, false},
            {"short header", magic + " " + v + " 0 1\n", false},
            {"empty", "", false}};
}

void ExpectRefusedSayingWhy(const std::vector<RecordingSeam::Box>& boxes, const BadFileCase& c,
                            const std::string& path) {
    const std::string what = c.what;
    // Cases are told apart by their text, so renaming one in BadHeaderCases changes the message
    // expected here.
    const bool otherKind = what == "other magic" || what == "short header" || what == "empty";
    // Stops when no box was shown, before boxes[0] is read.
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.newer ? std::string(ResString(204).Text())
                                     : ResStringFormat(otherKind ? 13540 : 13541, path.c_str()).Text())
        << c.what;
}

std::unique_ptr<Action> MakeAction(const TempDir& dir) {
    auto action = std::make_unique<Action>();
    action->path = (dir.Path() + "Action/walk.act").c_str();
    return action;
}

HungCopy::HungCopy(Figure* holder, Segment* parent, Figure* copy) : holder_(holder), parent_(parent), copy_(copy) {
    placeholder_.name = copy->path.Text();
    placeholder_.attachedRoot = copy->rootSegment;
    placeholder_.owner = copy;
    copy->holder = holder;
    // Walking the address of each link treats an empty list and a tail alike. The list then points
    // into this object, so `parent` must outlive it.
    Segment** at = &parent->firstChild;
    while (*at) at = &(*at)->nextSibling;
    *at = &placeholder_;
    Figure** link = &holder->firstAttached;
    while (*link) link = &(*link)->nextAttached;
    *link = copy;
}

HungCopy::~HungCopy() {
    for (Segment** at = &parent_->firstChild; *at; at = &(*at)->nextSibling)
        if (*at == &placeholder_) {
            *at = placeholder_.nextSibling;
            // With the placeholder last, *at is now null and the loop's step would go through it.
            break;
        }
    placeholder_.nextSibling = nullptr;
    for (Figure** link = &holder_->firstAttached; *link; link = &(*link)->nextAttached)
        if (*link == copy_) {
            *link = copy_->nextAttached;
            break;
        }
    copy_->nextAttached = nullptr;
    copy_->holder = nullptr;
}
