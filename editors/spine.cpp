/*
 * Bends the points of a segment's working copy along a chain of joints taken from one spline of
 * its model, and keeps the keys that move those joints. Keys live in action records holding
 * segment entries, with one node per joint; a spine point's holder is the address of a node's set
 * slot, so bound segments share the sets. A chain is built, working-copy points are linked to
 * their nearest joints, the joints are evaluated at a frame, and only then is the bend applied.
 * Entries count their bound segments, so one removed from the cache lives until the last lets go.
 */
#include "editors/spine.h"

#include "editors/motion_files.h"

#include "character/pose.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"

namespace {

const float kSpineDefaults[kSpineChannelCount] = {0, 0, 0, 100, 100, 100, 0, 0, 0};
// Head of the list of action records. It owns them and, through them, their segment entries, nodes
// and channel sets.
SpineActionEntry* g_cache = nullptr;
// Entries taken out of the cache while segments were still bound to them. No name look-up searches
// this list; it holds them until ReleaseEntryUser unlinks and frees them.
SpineSegmentEntry* g_keptAside = nullptr;

// The entry must already be off its list and have no users, because bound spine points hold
// addresses inside its nodes.
void FreeEntry(SpineSegmentEntry* e) {
    while (SpineChannelNode* n = e->nodes) {
        e->nodes = n->next;
        FreeChannelSet(&n->set, ChannelPoolFree);
        DeleteMotionRecord(n);
    }
    DeleteMotionRecord(e);
}

// Takes over an entry the caller has just unlinked. The caller must read e->next beforehand: it is
// overwritten here, and the entry may be gone on return.
void RetireEntry(SpineSegmentEntry* e) {
    e->next = nullptr;
    if (e->users <= 0) {
        FreeEntry(e);
        return;
    }
    // Segments still hold slots in this entry's nodes, so it is only marked; the last
    // ReleaseEntryUser frees it.
    e->removed = true;
    e->next = g_keptAside;
    g_keptAside = e;
}

// Drops one segment's hold. An entry still in the cache survives with no users, which is how keys
// outlast the spines that used them; only a removed one is freed here.
void ReleaseEntryUser(SpineSegmentEntry* e) {
    if (!e) return;
    --e->users;
    if (e->users > 0 || !e->removed) return;
    for (SpineSegmentEntry** p = &g_keptAside; *p; p = &(*p)->next)
        if (*p == e) {
            *p = e->next;
            break;
        }
    FreeEntry(e);
}

// The cache's entry of the segment's record under the action (MotionKeysRecord), appended
// (with an ActionLink for the action when none) when missing.
SpineActionEntry* EnsureActionEntry(const Segment* segment, Action* action) {
    String record;
    if (!MotionKeysRecord(segment, action, &record)) return nullptr;
    if (SpineActionEntry* a = FindSpineActionEntry(record)) return a;
    SpineActionEntry* a = NewMotionRecord<SpineActionEntry>();
    if (!a) return nullptr;
    a->actionName = record;
    a->actionFile = action ? action->path : String("");
    // A name whose copy ran out of memory would file the keys under no action.
    const bool named = a->actionName.IsEmpty() == record.IsEmpty() &&
                       a->actionFile.IsEmpty() == (action && action->path.IsEmpty());
    // Everything that can fail is done before the record joins the list, so a failure only has to
    // delete the record itself.
    if (!named || (action && !FindActionLink(action->path) && !NewActionLink(action))) {
        DeleteMotionRecord(a);
        return nullptr;
    }
    SpineActionEntry** tail = &g_cache;
    while (*tail) tail = &(*tail)->next;
    *tail = a;
    return a;
}

// Points each spine point's holder at its node, appending empty nodes where the entry has
// fewer; the segment becomes a user of the entry. False when memory runs out.
bool BindPointsToNodes(SegmentMotion* motion, SpineSegmentEntry* entry, bool appendNodes) {
    // Walks points and nodes in step, with node as the address of the link to fill, so a new node
    // is appended by writing through it. With 4 points and 2 nodes, appending adds nodes 3 and 4;
    // without appending, points 3 and 4 keep the holder they had, null in a fresh chain.
    SpineChannelNode** node = &entry->nodes;
    for (SpinePoint* p = motion->spinePoints; p; p = p->next) {
        if (!*node) {
            if (!appendNodes) break;
            if (!(*node = NewMotionRecord<SpineChannelNode>())) return false;
        }
        p->holder = &(*node)->set;
        node = &(*node)->next;
    }
    // Binding again to the same entry must not count the segment twice, or the count would never
    // come back to zero.
    if (motion->spineEntry != entry) {
        ReleaseEntryUser(motion->spineEntry);
        motion->spineEntry = entry;
        ++entry->users;
    }
    return true;
}

}  // namespace

const float* GetSpineDefaults() {
    return kSpineDefaults;
}
SpineActionEntry* GetSpineCache() {
    return g_cache;
}

// Looks up by the record, not by the action's own file, so the keys of an attached copy are found
// apart from those of the action itself.
SpineActionEntry* FindSpineActionEntry(const String& actionName) {
    for (SpineActionEntry* a = g_cache; a; a = a->next)
        if (SameActionFile(a->actionName, actionName)) return a;
    return nullptr;
}

SpineSegmentEntry* FindSpineSegmentEntry(SpineActionEntry* action, const char* segmentName) {
    for (SpineSegmentEntry* e = action ? action->segments : nullptr; e; e = e->next)
        if (SameSegmentName(e->segmentName.Text(), segmentName)) return e;
    return nullptr;
}

// Frees the points only; the channel sets belong to the cache nodes. Control points linked to this
// chain must be unlinked or linked again by the caller.
static void FreeSpinePointChain(SpinePoint** head) {
    while (SpinePoint* p = *head) {
        *head = p->next;
        DeleteMotionRecord(p);
    }
}

// Copies positions, so later changes to the spline do not move the joints' rest places. A null
// first gives an empty chain and still returns 1.
int BuildSpinePoints(ControlPoint* first, SpinePoint** head) {
    *head = nullptr;
    SpinePoint** tail = head;
    for (ControlPoint* cp = first; cp; cp = SplineWalkNext(cp)) {
        SpinePoint* p = NewMotionRecord<SpinePoint>();
        if (!p) {
            FreeSpinePointChain(head);
            return 0;
        }
        p->rest = cp->Position();
        *tail = p;
        tail = &p->next;
        // In a closed spline the last point leads back to first; without this stop the chain would
        // grow round the loop without end.
        if (cp->next == first) break;
    }
    return 1;
}

// Compares squared distances, so the starting 1e8 is the square of 10000 units. A joint 3 away in
// x and 4 in y scores 25. The strict comparison keeps the earlier joint on a tie.
SpinePoint* FindNearestSpinePoint(float x, float y, float z, SpinePoint* chain) {
    float best = 1e8f;
    SpinePoint* found = nullptr;
    for (SpinePoint* p = chain; p; p = p->next) {
        const float dx = x - p->rest.x, dy = y - p->rest.y, dz = z - p->rest.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            found = p;
        }
    }
    return found;
}

// Measures from the rest points, since the posed ones may already be bent and would then pick
// other joints. Both lists are walked in step and must have the same layout; the walk ends with
// the shorter one. An empty chain links the points to null.
void LinkControlPointsToSpine(SplineNode* rest, SplineNode* posed, SpinePoint* chain) {
    for (; rest && posed; rest = rest->next, posed = posed->next)
        for (ControlPoint *r = rest->first, *p = posed->first; r && p;
             r = SplineWalkNext(r), p = SplineWalkNext(p)) {
            p->spinePoint = FindNearestSpinePoint(r->vectors[0], r->vectors[1], r->vectors[2], chain);
            if (r->next == rest->first) break;
        }
}

void ClearSpineLinks(SplineNode* list) {
    ForEachListPoint(list, [](ControlPoint* cp) { cp->spinePoint = nullptr; });
}

// Goes from the first joint to the last, each building on the transform and scale of those before
// it, so a key on one joint also carries the later ones. With all channels at their defaults every
// joint lands on its rest position and the bend changes nothing.
void EvaluateSpine(SpinePoint* chain, float frame) {
    Vec3 S(1, 1, 1);
    Transform M;
    const SpinePoint* previous = nullptr;
    for (SpinePoint* p = chain; p; p = p->next) {
        p->rotation = Vec3();
        Transform L;
        // A point not yet bound, or bound to a node without keys, is evaluated with no channel
        // set.
        EvaluateSegmentChannels(&p->translate, &p->scale, &p->rotation, p->holder ? *p->holder : nullptr, &L,
                                frame);
        // Scale multiplies up along the chain and includes this joint's own factor before its step
        // is placed.
        S = Vec3(S.x * p->scale.x, S.y * p->scale.y, S.z * p->scale.z);
        p->accumulatedScale = S;
        // The first joint is placed from the model's origin, later ones from the joint before.
        // With joints at y 0, 10 and 20 and a y factor of 2 on the second, the steps become 0, 20
        // and 20, so without turns the third lands at 40.
        const Vec3 step = previous ? p->rest - previous->rest : p->rest;
        L.t = Vec3(S.x * (p->translate.x + step.x), S.y * (p->translate.y + step.y),
                   S.z * (p->translate.z + step.z));
        MultiplyTransforms(M, L, &p->transform);
        M = p->transform;
        previous = p;
    }
}

// Moves the point from where it now stands, so a second call bends it again; the working copy must
// be back at its unbent shape before each bend.
void ApplySpineToControlPoint(ControlPoint* cp) {
    const SpinePoint* p = cp->spinePoint;
    if (!p) return;
    // The scale goes into a copy, because the joint's own transform is shared by its other points
    // and by PlaceOnSpine.
    Transform T = p->transform;
    // The transform works about the joint, so the point is first made relative to its rest place.
    // For a joint at rest (0,10,0), now at (0,20,0) with scale 2 and no turn, a point at (2,10,0)
    // becomes (2,0,0), then (4,0,0), then (4,20,0).
    cp->SetPosition(cp->Position() - p->rest);
    ScaleTransformColumns(p->accumulatedScale, &T);
    TransformControlPoint(T, cp);
}

// EvaluateSpine must have run for the wanted frame first; this only applies the transforms it left
// in the chain.
void ApplySpineToModel(SegmentMotion* motion) {
    if (!motion || !motion->spineSpline || !motion->segment) return;
    motion->deformed = true;
    ForEachListPoint(motion->segment->workingSplines, [](ControlPoint* cp) { ApplySpineToControlPoint(cp); });
}

void FreeSegmentSpine(SegmentMotion* motion) {
    if (!motion) return;
    // The links point into the chain, so they are cleared before it is freed. The entry is let go
    // last, once no spine point holds a slot in its nodes.
    if (motion->segment) ClearSpineLinks(motion->segment->workingSplines);
    FreeSpinePointChain(&motion->spinePoints);
    ReleaseEntryUser(motion->spineEntry);
    motion->spineEntry = nullptr;
    motion->spineSpline = nullptr;
}

// The spline should come from the model, since its positions become the joints' rest places. The
// new points have no holders yet: this first evaluation uses no keys, and binding is left to
// EnsureSpineEntry.
int MakeSpine(SegmentMotion* motion, SplineNode* spline, float frame) {
    if (!motion || !motion->segment || !spline || !motion->segment->ModelSplines()) return 0;
    FreeSegmentSpine(motion);
    if (!BuildSpinePoints(spline->first, &motion->spinePoints)) return 0;
    motion->spineSpline = spline;
    LinkControlPointsToSpine(*motion->segment->ModelSplines(), motion->segment->workingSplines,
                             motion->spinePoints);
    EvaluateSpine(motion->spinePoints, frame);
    return 1;
}

// Finds or appends the entry under the segment's record, then binds the points, adding nodes for
// joints that have none.
int EnsureSpineEntry(SegmentMotion* motion, Action* action) {
    if (!motion || !motion->segment) return 0;
    SpineActionEntry* a = EnsureActionEntry(motion->segment, action);
    if (!a) return 0;
    const char* name = motion->segment->name.c_str();
    SpineSegmentEntry* e = FindSpineSegmentEntry(a, name);
    if (!e) {
        if (!(e = NewMotionRecord<SpineSegmentEntry>())) return 0;
        e->segmentName = name;
        SpineSegmentEntry** tail = &a->segments;
        while (*tail) tail = &(*tail)->next;
        *tail = e;
    }
    return BindPointsToNodes(motion, e, true) ? 1 : 0;
}

int EnsureSpineChannelSet(SpinePoint* point, SegmentMotion* motion, Action* action) {
    if (!point) return 0;
    if (!point->holder && !EnsureSpineEntry(motion, action)) return 0;
    if (!point->holder) return 0;
    PlayAction(motion->segment, action);
    // The new set is written into the cache node's slot, so other segments bound to the entry get
    // it too.
    if (!*point->holder &&
        !(*point->holder = NewChannelSet(SegmentFilePart(motion->segment->name.c_str()), kSpineChannelCount,
                                         kSpineSetKind, kSpineDefaults)))
        return 0;
    // Remembers which spline the keys were made on, so that BindSpineEntry can find it again for a
    // segment that has no spine yet.
    if (motion->spineEntry && motion->spineSpline && motion->spineSpline->first)
        motion->spineEntry->firstPointNumber = std::int32_t(motion->spineSpline->first->number);
    return 1;
}

int SetSpineKey(short channel, SpinePoint* point, float frame, float value, SegmentMotion* motion,
                Action* action) {
    if (!EnsureSpineChannelSet(point, motion, action)) return 0;
    return SetChannelKey(*point->holder, channel, frame, value) ? 1 : 0;
}

// Returns 1 when there are no keys, and caps the frame at 32767, the largest value the return type
// holds.
std::int16_t GetSpineKeysLastFrame(const SegmentMotion* motion) {
    int last = 1;
    for (const SpinePoint* p = motion ? motion->spinePoints : nullptr; p; p = p->next)
        if (p->holder && *p->holder && (*p->holder)->type == kChannelSetType &&
            LastKeyFrameOfSet(*p->holder) > last)
            last = LastKeyFrameOfSet(*p->holder);
    return std::int16_t(last < 32767 ? last : 32767);
}

int SpineHasKeys(const SpinePoint* chain) {
    for (const SpinePoint* p = chain; p; p = p->next)
        if (p->holder && *p->holder && (*p->holder)->type == kChannelSetType &&
            LastKeyFrameOfSet(*p->holder) != 0)
            return 1;
    return 0;
}

// The head moves on before each entry is retired, because RetireEntry overwrites next or frees the
// entry.
void FreeSpineSegmentEntries(SpineSegmentEntry** head) {
    while (SpineSegmentEntry* e = *head) {
        *head = e->next;
        RetireEntry(e);
    }
}

// Compares the action's own file, so the records of attached copies match too. In each record only
// the first entry of that name goes.
void RemoveSpineSegmentEntry(const String& actionName, const char* segmentName) {
    for (SpineActionEntry* a = g_cache; a; a = a->next) {
        if (!SameActionFile(a->actionFile, actionName)) continue;
        for (SpineSegmentEntry** p = &a->segments; *p; p = &(*p)->next)
            if (SameSegmentName((*p)->segmentName.Text(), segmentName)) {
                SpineSegmentEntry* e = *p;
                *p = e->next;
                RetireEntry(e);
                break;
            }
    }
}

// Matches the record, not the action's own file, so renaming in one figure's keys leaves those of
// its copies alone.
bool RenameSpineSegmentEntries(const String& record, const std::vector<std::pair<String, String>>& renames) {
    return RenameSegmentsOfKeys(
        g_cache, [&record](const auto& keys) { return SameActionFile(keys.actionName, record); }, renames);
}

void RemoveSpineActionEntries(const String& actionName) {
    for (SpineActionEntry* a = g_cache; a; a = a->next)
        if (SameActionFile(a->actionFile, actionName)) FreeSpineSegmentEntries(&a->segments);
}

// Entries still bound to a segment move to the kept-aside list here, so the holders of its spine
// points stay valid.
void FreeSpineDefinitions() {
    while (SpineActionEntry* a = g_cache) {
        g_cache = a->next;
        FreeSpineSegmentEntries(&a->segments);
        DeleteMotionRecord(a);
    }
}

int BindSpineEntry(SegmentMotion* motion, SpineSegmentEntry* entry) {
    if (!motion || !motion->segment || !entry || !motion->segment->ModelSplines()) return 0;
    SplineNode* rest = *motion->segment->ModelSplines();
    if (!motion->spineSpline) {
        SplineNode* found = nullptr;
        // An entry marked -1 compares as 4294967295, a number no ordinary first point carries, so
        // no spline is found and the segment gets no spine.
        for (SplineNode* n = rest; n && !found; n = n->next)
            if (n->first && n->first->number == std::uint32_t(entry->firstPointNumber)) found = n;
        if (!found) return 0;
        FreeSegmentSpine(motion);
        motion->spineSpline = found;
    }
    // The posed points still refer to the old chain at this moment. Linking below replaces those
    // references, and on failure FreeSegmentSpine clears them.
    FreeSpinePointChain(&motion->spinePoints);
    if (!BuildSpinePoints(motion->spineSpline->first, &motion->spinePoints)) {
        FreeSegmentSpine(motion);
        return 0;
    }
    // Nodes are not appended, so reading an entry leaves it unchanged; joints beyond its last node
    // stay unbound until one is keyed.
    BindPointsToNodes(motion, entry, false);
    LinkControlPointsToSpine(rest, motion->segment->workingSplines, motion->spinePoints);
    EvaluateSpine(motion->spinePoints, 1.0f);
    return 1;
}

// On success the cache owns the entry; on 0 it stays with the caller. At the head it is found
// before an older entry of the same name.
int AdoptSpineSegmentEntry(const SegmentMotion* motion, Action* action, SpineSegmentEntry* entry) {
    SpineActionEntry* a = motion ? EnsureActionEntry(motion->segment, action) : nullptr;
    if (!a) return 0;
    entry->next = a->segments;
    a->segments = entry;
    return 1;
}

// 32000 serves as "nothing found yet", so a key at that frame or later is not reported.
int NextSpineKeyFrame(const SegmentMotion* motion, int frame) {
    int best = 32000;
    for (const SpinePoint* p = motion ? motion->spinePoints : nullptr; p; p = p->next)
        if (p->holder && *p->holder && (*p->holder)->type == kChannelSetType) {
            const int next = FindNextKeyFrame(*p->holder, frame);
            if (next < best) best = next;
        }
    return best == 32000 ? 0 : best;
}

// Starts below zero so that a key at frame 0 still counts. The answer for "none" is 32000 here but
// 0 in NextSpineKeyFrame, so callers must test each differently.
int PrevSpineKeyFrame(const SegmentMotion* motion, int frame) {
    int best = -1;
    for (const SpinePoint* p = motion ? motion->spinePoints : nullptr; p; p = p->next)
        if (p->holder && *p->holder && (*p->holder)->type == kChannelSetType) {
            const int prev = FindPrevKeyFrame(*p->holder, frame);
            if (prev > best) best = prev;
        }
    return best < 0 ? 32000 : best;
}

// --- Posing a figure along its spines ------------------------------------------------------

namespace {

SegmentMotion* SpineOf(const Segment* segment) {
    SegmentMotion* m = SegmentMotionOf(const_cast<Segment*>(segment), false);
    return m && m->spinePoints ? m : nullptr;
}

}  // namespace

// Uses the joints as last evaluated, so the parent's spine must be evaluated at the frame before
// its children are placed. The outputs are written only when a joint is found.
bool PlaceOnSpine(const Segment* parent, const Segment* child, Vec3* offset, Transform* turn, Vec3* scale) {
    SegmentMotion* m = parent ? SpineOf(parent) : nullptr;
    if (!m || !child) return false;
    // The child hangs at C x offset in the parent's model, where the spine bends the model
    // about its nearest point; back in the parent's frame through C^T.
    const Transform& C = parent->cogTransform;
    Vec3 at = child->offset;
    TransformPoint(C, &at);
    const SpinePoint* p = FindNearestSpinePoint(at.x, at.y, at.z, m->spinePoints);
    if (!p) return false;
    // The same bend as ApplySpineToControlPoint, so the child moves with the model points around
    // it. With C the identity, a child at (0,12,0) on a joint at rest (0,10,0), now at (0,15,0)
    // unturned and unscaled, goes to (0,17,0).
    Transform bend = p->transform;
    ScaleTransformColumns(p->accumulatedScale, &bend);
    Vec3 bent = at - p->rest;
    TransformPoint(bend, &bent);
    Transform Ct;
    TransposeTransform(C, &Ct);
    // The transpose undoes only the turn in C, so any translation is cleared.
    Ct.t = Vec3();
    TransformPoint(Ct, &bent);
    *offset = bent;
    // The turn of the spine point, seen in the parent's frame: C^T T C.
    Transform spin = p->transform;
    // Only the turn is wanted here: the joint's movement is already in the offset, and its scale
    // is returned separately.
    spin.t = Vec3();
    Transform inner;
    MultiplyTransforms(spin, C, &inner);
    MultiplyTransforms(Ct, inner, turn);
    turn->t = Vec3();
    *scale = p->accumulatedScale;
    return true;
}
