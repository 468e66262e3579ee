/*
 * Poses a figure's segment tree at one frame, puts the bone handles on it, and keeps the chains
 * those handles form in step with the tree. InitSkeletalEditState builds the links from the leaves
 * up and then runs ComputeSkeletonPose, which places a segment's handles after those of its
 * children. Where a bone runs straight on into its first child, the two links share a handle: the
 * parent's end is the child's start. Chain tops and chain flags follow from that layout, so
 * joining, splitting and locking must update them together.
 */
#include "skeletal/forward_kinematics.h"

#include <cmath>

#include "character/figure.h"
#include "character/pose.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"

namespace {

struct PoseContext {
    IKState* state;
    float frame;
    float actionScale;
    int mode;
};

bool EndLocked(const Segment* s) {
    return s->handleLink && s->handleLink->end && (s->handleLink->end->flags & HANDLE_LOCKED);
}

// A locked end handle above sets `forced`, which makes even anchored handles follow the pose
// during a drag. It holds for the first segment of the list and is handed down from there to first
// children.
void PoseSegmentList(const PoseContext& c, Segment* parent, Segment* first, const Transform& P, const Vec3& Sp,
                     bool forced) {
    for (Segment* s = first; s; s = s->nextSibling) {
        Transform L;
        EvaluateSegmentPose(s, c.frame, &L);
        Transform M, C;
        Vec3 scale;
        ComposeSegmentFrame(parent, s, P, Sp, L, c.actionScale, &M, &C, &scale);
        // Children go first: a link that continues into its child reads its end from the child's
        // start handle, which must already hold this pass's position.
        if (Segment* children = PosedChildren(s)) PoseSegmentList(c, s, children, C, scale, EndLocked(s) || forced);
        // Scale enters L just for this segment's own F. C was built from the unscaled rotation,
        // because the children inherit scale through Sp.
        ScaleTransformColumns(scale, &L);
        Transform F;
        MultiplyTransforms(M, L, &F);
        F.t = C.t;
        PlaceLinkHandles(c.state, F, s, forced, c.mode);
        forced = false;
    }
}

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return float(std::sqrt(DotProduct(d, d)));
}

// Reads channels 0 to 2 as x, y and z; a segment without skeletal channels adds nothing to its
// offset.
Vec3 ChildTranslate(const Segment* child, float frame) {
    ChannelSet* set = SkeletalChannelsOf(child);
    if (!set) return ZeroVector;
    return Vec3(GetChannelValue(set, 0, frame), GetChannelValue(set, 1, frame), GetChannelValue(set, 2, frame));
}

// Direction from a segment to its child, normalised.
Vec3 ChildDirection(const Segment* child, float frame) {
    Vec3 d = child->offset + ChildTranslate(child, frame);
    d.Normalize();
    return d;
}

// Takes a normalised direction and allows about 2.5 degrees off the y axis, up or down. A child at
// (0, -2, 0) gives y = -1 and continues; one at (0.1, -2, 0) gives about -0.9988 and does not.
bool Continues(const Vec3& d) { return std::fabs(d.y) >= 0.999f; }

// Sets the chain top of every handle of the chain that starts at link.
void SetChainTop(HandleLink* link, Segment* top) {
    for (HandleLink* l = link; l; l = l->nextInChain) {
        l->start->chainTop = top;
        l->end->chainTop = top;
        if (l->flags & LINK_CHAIN_END) break;
    }
}

// Builds the links of a list and everything below it, children first. Returns false when
// memory runs out.
bool BuildList(IKState* state, Segment* parent, Segment* first, float frame) {
    for (Segment* s = first; s; s = s->nextSibling) {
        Segment* child = PosedChildren(s);
        // The recursion must come first, since the code below reads child->handleLink. After a
        // failure the partial network stays in the state's lists for the caller to free.
        if (child && !BuildList(state, s, child, frame)) return false;
        Handle* start = NewHandle(state);
        HandleLink* link = start ? NewHandleLink(state) : nullptr;
        if (!link) return false;
        link->segment = s;
        link->parent = parent;
        link->start = start;
        start->link = link;
        // Provisional: InitSkeletalEditState overwrites it once the chain tops are flagged.
        start->chainTop = s;
        s->handleLink = link;
        // The first child of a list continues or starts a chain; its siblings always head
        // chains of their own.
        for (Segment* other = child ? child->nextSibling : nullptr; other; other = other->nextSibling)
            other->handleLink->start->flags |= HANDLE_CHAIN_TOP;
        Vec3 d = child ? ChildDirection(child, frame) : Vec3(0, -1, 0);
        if (child && Continues(d)) {
            link->nextInChain = child->handleLink;
            link->end = child->handleLink->start;
        } else {
            if (child) {
                child->handleLink->start->flags |= HANDLE_CHAIN_TOP;
                // Set only where a child exists but heads its own chain. A leaf link ends its
                // chain by a null nextInChain alone, so walks test both.
                link->flags |= LINK_CHAIN_END;
            }
            Handle* end = NewHandle(state);
            if (!end) return false;
            end->link = link;
            end->chainTop = s;
            link->end = end;
        }
        if (child && d.y > 0) link->flags |= LINK_NEGATE;
    }
    return true;
}

}  // namespace

// Also overwrites the segment's pose fields, which ComposeSegmentFrame reads afterwards, so both
// must be run for the same frame.
void EvaluateSegmentPose(Segment* s, float frame, Transform* L) {
    s->poseAngles = s->orientation;
    EvaluateSegmentChannels(&s->poseTranslate, &s->poseScale, &s->poseAngles, SkeletalChannelsOf(s), L, frame);
    L->t = ZeroVector;
}

void ComposeSegmentFrame(const Segment* parent, Segment* s, const Transform& P, const Vec3& Sp, const Transform& L,
                         float actionScale, Transform* M, Transform* C, Vec3* scale) {
    *scale = VectorMultiply(VectorMultiply(s->scale, s->poseScale), Sp);
    Vec3 p = s->poseTranslate * actionScale;
    // p goes in as the scaled translation and comes back as the pivot, which then replaces
    // whatever translation the product gave C.
    ComputeSegmentMatrix(parent, s, Sp, P, M, &p);
    MultiplyTransforms(*M, L, C);
    C->t = p;
}

float PointDistance(const Vec3* a, const Vec3* b) { return Distance(*a, *b); }

// Without an x cog rotation the y bound farther from zero wins: -3 and 0.5 give (0, -3, 0), and a
// tie takes the upper bound.
Vec3 SegmentEndPoint(const Segment* s) {
    const float maxY = s->boundsMax[1], minY = s->boundsMin[1];
    if (s->cogRotation.x == 0.0f) {
        const float y = std::fabs(minY) > std::fabs(maxY) ? minY : maxY;
        return Vec3(0, y, 0);
    }
    // With a cog rotation the longest extent may lie on another axis, so all six bounds compete.
    const float values[6] = {maxY, minY, s->boundsMax[0], s->boundsMin[0], s->boundsMax[2], s->boundsMin[2]};
    const int axis[6] = {1, 1, 0, 0, 2, 2};
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::fabs(values[i]) > std::fabs(values[best])) best = i;
    Vec3 point;
    point[axis[best]] = values[best];
    Transform back;
    TransposeTransform(s->cogTransform, &back);
    TransformPoint(back, &point);
    const float magnitude = std::fabs(values[best]);
    // Turning the point back decides only the sign; the full extent is then laid along y. If x = 4
    // is the largest bound and turns back to a negative y, the end is (0, -4, 0).
    return Vec3(0, point.y > 0 ? magnitude : -magnitude, 0);
}

void PlaceLinkHandles(IKState*, const Transform& F, Segment* s, bool forced, int mode) {
    HandleLink* link = s->handleLink;
    if (!link) return;
    const Vec3 P0 = F.t;
    Handle* start = link->start;
    // In a drag an anchored start stays put unless forced, so from here on start->position may
    // differ from P0.
    if (mode == POSE_PLAIN || (mode == POSE_PIVOTS && (start->flags & HANDLE_CHAIN_TOP)) ||
        (mode == POSE_DRAG && (!(start->flags & HANDLE_ANCHORED) || forced)))
        start->position = P0;
    Handle* end = link->end;
    const bool endAnchored = (end->flags & HANDLE_ANCHORED) != 0;
    Vec3 E;
    // The end belongs to the child's link here and was placed with it, so it is read and not
    // moved.
    if (!(link->flags & LINK_CHAIN_END) && link->nextInChain) {
        E = end->position;
    } else {
        E = SegmentEndPoint(s);
        TransformPoint(F, &E);
        if (mode == POSE_PLAIN || (mode == POSE_DRAG && !endAnchored) || forced) end->position = E;
    }
    // A rigid link keeps its posed bone vector but hangs it from where the start handle really is,
    // even if the end is anchored.
    if (mode == POSE_DRAG && (link->flags & LINK_RIGID)) end->position = start->position + (E - P0);
    // Rest length follows the posed bone, except when only pivots move or a drag holds the end by
    // its anchor.
    if (mode != POSE_PIVOTS && !(mode == POSE_DRAG && endAnchored && !forced)) link->restLength = Distance(E, P0);
}

int ComputeSkeletonPose(IKState* state, Figure* figure, float frame, int mode) {
    Segment* R = figure ? figure->rootSegment : nullptr;
    if (!R) return 1;
    PoseContext c{state, frame, figure->actionScale, mode};
    Transform L;
    EvaluateSegmentPose(R, frame, &L);
    // The root has no parent to compose with, so its frame is built here. The action scale applies
    // to the keyed translation, not to the offset.
    const Vec3 p = R->poseTranslate * c.actionScale + R->offset;
    const Vec3 s = VectorMultiply(R->scale, R->poseScale);
    Transform M;
    MultiplyTransforms(R->cogTransform, L, &M);
    M.t = p;
    const bool forced = EndLocked(R);
    if (Segment* children = PosedChildren(R)) PoseSegmentList(c, R, children, M, s, forced);
    ScaleTransformColumns(s, &L);
    Transform F;
    MultiplyTransforms(R->cogTransform, L, &F);
    F.t = p;
    PlaceLinkHandles(state, F, R, forced, mode);
    return 1;
}

int InitSkeletalEditState(IKState* state, Figure* figure, float frame) {
    FreeSkeletalEditState(state);
    InitIKSettings(state);
    Segment* root = figure ? figure->rootSegment : nullptr;
    if (!root) return 1;
    // Only the first root segment is posed, so only its tree gets handles.
    Segment* rest = root->nextSibling;
    // Cutting the sibling link keeps BuildList inside this tree; it is restored before the result
    // is tested, so a failure leaves the figure whole.
    root->nextSibling = nullptr;
    const bool built = BuildList(state, nullptr, root, frame);
    root->nextSibling = rest;
    if (!built) {
        FreeSkeletalEditState(state);
        return 0;
    }
    root->handleLink->start->flags |= HANDLE_CHAIN_TOP;
    // The root was flagged just above because no parent does it; now every chain head passes its
    // segment down to its own handles.
    for (HandleLink* l = state->links; l; l = l->next)
        if (l->start->flags & HANDLE_CHAIN_TOP) SetChainTop(l, l->segment);
    ComputeSkeletonPose(state, figure, frame, POSE_PLAIN);
    return 1;
}

void FreeSkeletalEditState(IKState* state) {
    state->dragging = 0;
    // The segments must still exist here, and their links are cleared before the pool takes the
    // memory back.
    for (HandleLink* l = state->links; l; l = l->next)
        if (l->segment) l->segment->handleLink = nullptr;
    FreeHandleNetwork(state);
}

void UpdateSegmentHandle(IKState* state, Segment* s, float frame) {
    HandleLink* link = s->handleLink;
    HandleLink* parentLink = link && link->parent ? link->parent->handleLink : nullptr;
    // Only the first posed child can continue its parent's chain; its siblings keep their own.
    if (!parentLink || PosedChildren(link->parent) != s) return;
    const Vec3 d = ChildDirection(s, frame);
    if (Continues(d) && (link->start->flags & HANDLE_CHAIN_TOP)) {
        // Join: the parent's chain runs on through this segment.
        link->start->flags &= static_cast<std::uint16_t>(~HANDLE_CHAIN_TOP);
        Handle* oldEnd = parentLink->end;
        parentLink->flags &= static_cast<std::uint16_t>(~LINK_CHAIN_END);
        parentLink->end = link->start;
        parentLink->nextInChain = link;
        Segment* top = parentLink->start->chainTop;
        // The old end goes only after the parent's link points to the shared handle, as
        // RemoveHandle does not repair links.
        RemoveHandle(state, oldEnd);
        if (top && top->handleLink) {
            SetChainTop(top->handleLink, top);
            UpdateAnchoredBelow(top->handleLink);
        }
    } else if (!Continues(d) && !(link->start->flags & HANDLE_CHAIN_TOP)) {
        // Split: this segment heads a chain of its own.
        Handle* end = NewHandle(state);
        // Nothing has been changed yet, so when memory runs out the chain stays joined and intact.
        if (!end) return;
        link->start->flags |= HANDLE_CHAIN_TOP;
        parentLink->flags |= LINK_CHAIN_END;
        parentLink->nextInChain = nullptr;
        parentLink->end = end;
        end->link = parentLink;
        end->chainTop = parentLink->start->chainTop;
        end->position = parentLink->start->position;
        Vec3 e = SegmentEndPoint(link->parent);
        TransformPoint(link->parent->modelTransform, &e);
        end->position = e;
        SetChainTop(link, s);
    }
    if (d.y > 0) parentLink->flags |= LINK_NEGATE;
    else parentLink->flags &= static_cast<std::uint16_t>(~LINK_NEGATE);
}

// The anchor is tested before the lock, so an end that is both counts. Ends that are free, locked,
// anchored in that order give 0, because the walk stops at the second.
int UpdateAnchoredBelow(HandleLink* link) {
    if (!link) return 0;
    int result = 0;
    for (HandleLink* l = link; l; l = l->nextInChain) {
        if (l->end->flags & HANDLE_ANCHORED) result = 1;
        if (l->end->flags & HANDLE_LOCKED) break;
        if (l->flags & LINK_CHAIN_END) break;
    }
    if (result) link->flags |= LINK_ANCHORED_BELOW;
    else link->flags &= static_cast<std::uint16_t>(~LINK_ANCHORED_BELOW);
    return result;
}

namespace {

void SetLock(Handle* h, bool lock) {
    HandleLink* next = h->link ? h->link->nextInChain : nullptr;
    // A handle can be locked only if another link follows its own in the chain. One already in the
    // wanted state is left alone, which lets the lock-all and unlock-all passes run over mixed
    // handles.
    if (!next || ((h->flags & HANDLE_LOCKED) != 0) == lock) return;
    const bool locked = (h->flags & HANDLE_LOCKED) != 0;
    // In a chain of three links, locking the second link's start makes the third segment the top
    // of the third link's end; unlocking gives that end the handle's own chain top again.
    Segment* top = locked ? h->chainTop : next->segment;
    // Unlocking carries the flag upwards here; only locking recounts it below.
    if (locked && (next->flags & LINK_ANCHORED_BELOW) && h->link->end->chainTop &&
        h->link->end->chainTop->handleLink)
        h->link->end->chainTop->handleLink->flags |= LINK_ANCHORED_BELOW;
    for (HandleLink* l = next; l; l = l->nextInChain) {
        l->end->chainTop = top;
        if (l->end->flags & HANDLE_LOCKED) break;
        if (l->flags & LINK_CHAIN_END) break;
    }
    // Flipped before the recount, so that the walk from the chain top already stops at this
    // handle.
    h->flags ^= HANDLE_LOCKED;
    if (h->flags & HANDLE_LOCKED) {
        if (h->chainTop) UpdateAnchoredBelow(h->chainTop->handleLink);
        UpdateAnchoredBelow(next);
    }
}

}  // namespace

void ToggleHandleLock(IKState*, Handle* handle) {
    if (handle) SetLock(handle, !(handle->flags & HANDLE_LOCKED));
}

void ToggleHandleAnchor(IKState*, Handle* handle) {
    if (!handle) return;
    handle->flags ^= HANDLE_ANCHORED;
    if (handle->chainTop) UpdateAnchoredBelow(handle->chainTop->handleLink);
}

void LockAllHandles(IKState* state) {
    for (Handle* h = state->handles; h; h = h->next) SetLock(h, true);
}

void UnlockAllHandles(IKState* state) {
    for (Handle* h = state->handles; h; h = h->next) SetLock(h, false);
}

void ClearSelectedHandle(IKState* state) {
    if (!state->current) return;
    state->current->flags &= static_cast<std::uint16_t>(~(HANDLE_CURRENT | HANDLE_KEEP_SELECTED));
    state->current = nullptr;
}
