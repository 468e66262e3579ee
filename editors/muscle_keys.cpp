/*
 * Files muscle keys in a program-wide registry, by record and then by segment name, and applies
 * them to the posed copy of a model. Setting a key links the segment to its action's keys, finds
 * or inserts the point's entry and writes into one of that entry's two channel sets. Posing walks
 * the same entries and combines their values at a frame with the base model's points. Each link
 * counts as a user of the shared keys, so keys taken out of the registry wait on a side list until
 * their last link is dropped.
 */
#include "editors/muscle_keys.h"

#include <cstdio>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"

namespace {

// Channels 2 and 5 are percentages of the base magnitude, so 100 leaves it as it is; the others
// are added to the base, so 0 does.
const float kBiasDefaults[kBiasChannelCount] = {0, 0, 100, 0, 0, 100};
const float kMuscleDefaults[kTranslateChannelCount] = {0, 0, 0};

MuscleActionKeys* g_registry = nullptr;
// Keys taken out of the registry while links still used them.
MuscleSegmentKeys* g_keptAside = nullptr;

// The keys must already be out of the registry and the side list, and no link may point at them,
// since neither is checked here.
void FreeSegmentKeys(MuscleSegmentKeys* keys) {
    FreeMuscleChannels(&keys->entries);
    DeleteMotionRecord(keys);
}

// Frees keys no link uses; keeps the others aside until their last link lets go.
void RetireSegmentKeys(MuscleSegmentKeys* keys) {
    // The registry and the side list chain through the same next field, so keys can be in only one
    // of them. The caller unlinks them first, because the old next is lost here.
    keys->next = nullptr;
    if (keys->users <= 0) {
        FreeSegmentKeys(keys);
        return;
    }
    keys->removed = true;
    keys->next = g_keptAside;
    g_keptAside = keys;
}

// Keys still in the registry stay loaded at zero users, so a later segment of that name can share
// them. Only keys marked removed are freed when the count reaches zero.
void ReleaseKeysUser(MuscleSegmentKeys* keys) {
    if (!keys) return;
    --keys->users;
    if (keys->users > 0 || !keys->removed) return;
    for (MuscleSegmentKeys** p = &g_keptAside; *p; p = &(*p)->next)
        if (*p == keys) {
            *p = keys->next;
            break;
        }
    FreeSegmentKeys(keys);
}

// The set is named after its control point: point 12 gets a set called "12". Sixteen characters
// hold the longest 32-bit number, eleven characters with its sign, and the terminator.
ChannelSet* MakeMuscleSet(std::int32_t number, bool bias) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(number));
    return bias ? NewChannelSet(String(name), kBiasChannelCount, kBiasSetKind, kBiasDefaults)
                : NewChannelSet(String(name), kTranslateChannelCount, kMuscleSetKind, kMuscleDefaults);
}

// The entry of that number, inserted in ascending place with kind when missing.
MuscleEntry* FindOrInsertEntry(MuscleSegmentKeys* keys, std::int32_t number, std::uint8_t kind) {
    // p is the address of the link to change, so inserting at the head needs no case of its own.
    // With entries 3 and 7 and a new 5, it stops at the next field of 3, and 5 goes between them.
    // FindMuscleEntry relies on this order.
    MuscleEntry** p = &keys->entries;
    while (*p && (*p)->number < number) p = &(*p)->next;
    if (*p && (*p)->number == number) return *p;
    MuscleEntry* e = NewMotionRecord<MuscleEntry>();
    if (!e) return nullptr;
    e->kind = kind;
    e->number = number;
    e->next = *p;
    *p = e;
    return e;
}

// Work done before a failure stays: an entry may remain without a set, or the frame 1 key may be
// there without the key asked for. ApplyEntry skips a set that is null.
int SetMuscleKey(SegmentMotion* motion, short channel, ControlPoint* point, float value, float frame,
                 float restValue, Action* action, bool bias) {
    if (!motion || !point || channel < 0 || channel >= (bias ? kBiasChannelCount : kTranslateChannelCount))
        return 0;
    // Keys of another action than the one the segment holds go to that action's own.
    if ((!motion->muscleLinks || motion->muscleLinks->action != action) && !AttachMuscleKeys(motion, action))
        return 0;
    PlayAction(motion->segment, action);
    const std::int32_t number = std::int32_t(point->number);
    // This matters only when the entry is made here; an existing entry comes back with the kind it
    // had.
    const std::uint8_t kind = (bias && point->attachPrev) ? MUSCLE_BIAS_ONLY : MUSCLE_BIAS_TRANSLATE;
    MuscleEntry* e = FindOrInsertEntry(motion->muscleLinks->keys, number, kind);
    if (!e) return 0;
    // A kind-2 entry gains translate keys only when asked for them; it then carries both.
    if (!bias && e->kind == MUSCLE_BIAS_ONLY) e->kind = MUSCLE_BIAS_TRANSLATE;
    // slot is the address of the entry's own field, so a set made on the next line belongs to the
    // entry at once.
    ChannelSet** slot = bias ? &e->bias : &e->translate;
    if (!*slot && !(*slot = MakeMuscleSet(number, bias))) return 0;
    // A first key of 30 at frame 10 with a rest value of 0 writes 0 at frame 1 and then 30 at
    // frame 10. A key already at frame 1 is kept, and a key at frame 1 itself skips this step.
    if (frame > 1.0f && !HasKeyAtFrame(*slot, channel, 1) && !SetChannelKey(*slot, channel, 1.0f, restValue))
        return 0;
    return SetChannelKey(*slot, channel, frame, value) ? 1 : 0;
}

}  // namespace

const float* GetBiasDefaults() {
    return kBiasDefaults;
}
const float* GetMuscleDefaults() {
    return kMuscleDefaults;
}
MuscleActionKeys* GetMuscleRegistry() {
    return g_registry;
}

MuscleActionKeys* FindMuscleActionKeys(const String& actionName) {
    for (MuscleActionKeys* n = g_registry; n; n = n->next)
        if (SameActionFile(n->actionName, actionName)) return n;
    return nullptr;
}

// Registry node of the record (MotionKeysRecord) under the action, appended (with an
// ActionLink for the action when none) when missing.
static MuscleActionKeys* EnsureActionKeys(const String& record, Action* action) {
    if (MuscleActionKeys* n = FindMuscleActionKeys(record)) return n;
    MuscleActionKeys* n = NewMotionRecord<MuscleActionKeys>();
    if (!n) return nullptr;
    // The two names serve different searches: lookups and renames go by the record, removals by
    // the action's file, so that a removal reaches the nodes of its copies too.
    n->actionName = record;
    n->actionFile = action ? action->path : String("");
    // A name whose copy ran out of memory would file the keys under no action.
    const bool named = n->actionName.IsEmpty() == record.IsEmpty() &&
                       n->actionFile.IsEmpty() == (action && action->path.IsEmpty());
    // The action link is made last, once the names are known to be good, so a failure leaves
    // nothing behind but the unlisted node freed here.
    if (!named || (action && !FindActionLink(action->path) && !NewActionLink(action))) {
        DeleteMotionRecord(n);
        return nullptr;
    }
    MuscleActionKeys** tail = &g_registry;
    while (*tail) tail = &(*tail)->next;
    *tail = n;
    return n;
}

// A segment holds the muscle keys of one action: the one its figure is bound to. Linked to
// the keys it holds already, it keeps its link; linked to others, they replace what it
// held, so keys edited, saved or posed are always that action's own.
static MuscleLink* AppendLink(SegmentMotion* motion, MuscleSegmentKeys* keys, Action* action) {
    if (MuscleLink* held = motion->muscleLinks; held && held->keys == keys && !held->next) {
        held->action = action;
        return held;
    }
    // The new link is allocated before the old ones are dropped, so when memory runs out the
    // segment still holds the keys it had.
    MuscleLink* link = NewMotionRecord<MuscleLink>();
    if (!link) return nullptr;
    link->keys = keys;
    link->action = action;
    // Count the new user before dropping the old links. If an old link points at the same keys,
    // the count goes 1, 2, 1; the other way round it would touch 0, and keys marked removed would
    // be freed while about to be linked.
    ++keys->users;
    FreeMuscleData(motion);
    motion->muscleLinks = link;
    return link;
}

// A null node counts as one without segments, so callers can pass the result of a lookup straight
// in.
static MuscleSegmentKeys* FindSegmentKeys(MuscleActionKeys* node, const char* segmentName) {
    for (MuscleSegmentKeys* k = node ? node->segments : nullptr; k; k = k->next)
        if (SameSegmentName(k->segmentName.Text(), segmentName)) return k;
    return nullptr;
}

MuscleLink* AttachMuscleKeys(SegmentMotion* motion, Action* action) {
    if (!motion || !motion->segment) return nullptr;
    String record;
    if (!MotionKeysRecord(motion->segment, action, &record)) return nullptr;
    MuscleActionKeys* node = EnsureActionKeys(record, action);
    if (!node) return nullptr;
    const char* segmentName = motion->segment->name.c_str();
    MuscleSegmentKeys* keys = FindSegmentKeys(node, segmentName);
    bool made = false;
    if (!keys) {
        if (!(keys = NewMotionRecord<MuscleSegmentKeys>())) return nullptr;
        keys->segmentName = segmentName;
        made = true;
    }
    // New keys join the registry only after the link exists, so on failure they can be deleted
    // without being unlinked. A registry node made above stays, without these keys.
    MuscleLink* link = AppendLink(motion, keys, action);
    if (!link) {
        if (made) DeleteMotionRecord(keys);
        return nullptr;
    }
    if (made) {
        MuscleSegmentKeys** tail = &node->segments;
        while (*tail) tail = &(*tail)->next;
        *tail = keys;
    }
    return link;
}

// Links the segment to keys read elsewhere, putting them into its record's registry node.
MuscleLink* AdoptMuscleKeys(SegmentMotion* motion, Action* action, MuscleSegmentKeys* keys) {
    // On success the keys belong to the registry; on a null return they are not freed here and
    // stay with the caller. Their next must be null, as they are put at the tail as they are. No
    // search for the same segment name is made, and lookups return the first match, so try
    // ShareMuscleKeys first.
    String record;
    if (!motion || !motion->segment || !MotionKeysRecord(motion->segment, action, &record)) return nullptr;
    const String name = action ? action->path : String("");
    if (name.IsEmpty() && !(action && action->path.IsEmpty())) return nullptr;  // no memory for the name
    // Noted before EnsureActionKeys runs, since afterwards both exist and the undo below could not
    // tell what this call had made.
    const bool hadNode = FindMuscleActionKeys(record) != nullptr;
    const bool hadLink = !action || FindActionLink(name);
    MuscleActionKeys* node = EnsureActionKeys(record, action);
    if (!node) return nullptr;
    MuscleLink* link = AppendLink(motion, keys, action);
    if (!link) {
        // Memory ran out: the registry and the loaded actions are as they were.
        if (!hadNode) {
            MuscleActionKeys** at = &g_registry;
            while (*at && *at != node) at = &(*at)->next;
            if (*at) *at = node->next;
            DeleteMotionRecord(node);
        }
        if (!hadLink) RemoveActionLink(name);
        return nullptr;
    }
    MuscleSegmentKeys** tail = &node->segments;
    while (*tail) tail = &(*tail)->next;
    *tail = keys;
    return link;
}

// Links the segment to keys already in the registry for its name under its record; null
// when none.
MuscleLink* ShareMuscleKeys(SegmentMotion* motion, Action* action) {
    // Adds nothing to the registry. Null also covers a link that could not be allocated, and
    // motion and its segment must not be null.
    String record;
    if (!MotionKeysRecord(motion->segment, action, &record)) return nullptr;
    MuscleSegmentKeys* keys = FindSegmentKeys(FindMuscleActionKeys(record), motion->segment->name.c_str());
    return keys ? AppendLink(motion, keys, action) : nullptr;
}

int SetBiasKey(SegmentMotion* motion, short channel, ControlPoint* point, float value, float frame,
               float restValue, Action* action) {
    return SetMuscleKey(motion, channel, point, value, frame, restValue, action, true);
}

int SetTranslateKey(SegmentMotion* motion, short channel, ControlPoint* point, float value, float frame,
                    float restValue, Action* action) {
    return SetMuscleKey(motion, channel, point, value, frame, restValue, action, false);
}

MuscleEntry* FindMuscleEntry(SegmentMotion* motion, std::int32_t number) {
    if (!motion || !motion->muscleLinks) return nullptr;
    // Entries ascend by number, so the search ends at the first larger one: looking for 5 among 3
    // and 7 stops at 7.
    for (MuscleEntry* e = motion->muscleLinks->keys->entries; e && e->number <= number; e = e->next)
        if (e->number == number) return e;
    return nullptr;
}

namespace {

// Every result is computed from base and stored in posed, so applying another frame replaces the
// earlier values instead of adding to them.
void ApplyEntry(const MuscleEntry* e, ControlPoint* base, ControlPoint* posed, float frame) {
    if (e->bias && e->bias->type == kChannelSetType) {
        float v[kBiasChannelCount];
        // On a smooth point the outgoing side mirrors the incoming one, so channels 3 to 5 are not
        // evaluated.
        for (short i = 0; i < kBiasChannelCount; ++i)
            v[i] = (i < 3 || !(base->flags & CP_SMOOTH)) ? GetChannelValue(e->bias, i, frame) : 0.0f;
        posed->alphaIn = base->alphaIn + v[0];
        posed->gammaIn = base->gammaIn + v[1];
        // A base magnitude of 2 with a key value of 150 gives 150 * 2 * 0.01 = 3.
        posed->magnitudeIn = v[2] * base->magnitudeIn * 0.01f;
        if (base->flags & CP_SMOOTH) {
            posed->alphaOut = posed->alphaIn;
            posed->gammaOut = posed->gammaIn;
            posed->magnitudeOut = posed->magnitudeIn;
        } else {
            posed->alphaOut = base->alphaOut + v[3];
            posed->gammaOut = base->gammaOut + v[4];
            posed->magnitudeOut = v[5] * base->magnitudeOut * 0.01f;
        }
    }
    if (e->kind == MUSCLE_BIAS_TRANSLATE && e->translate && e->translate->type == kChannelSetType) {
        const Vec3 p = base->Position() + Vec3(GetChannelValue(e->translate, 0, frame),
                                               GetChannelValue(e->translate, 1, frame),
                                               GetChannelValue(e->translate, 2, frame));
        posed->SetPosition(p);
        // Points attached after this one take the same position, so the chain stays together. The
        // walk ends at null, on returning to the start, or after 100000 steps if the chain loops
        // without passing the start.
        int guard = 0;
        for (ControlPoint* a = posed->attachNext; a && a != posed && guard < 100000;
             a = a->attachNext, ++guard)
            a->SetPosition(p);
    }
}

}  // namespace

void ApplyMuscleKeys(SegmentMotion* motion, float frame) {
    if (!motion || !motion->muscleLinks || !motion->segment) return;
    SplineNode** baseList = motion->segment->ModelSplines();
    if (!baseList) return;
    for (MuscleLink* link = motion->muscleLinks; link; link = link->next) {
        // Only an exact 0 is replaced.
        if (frame == 0.0f) frame = motion->segment->actionDefaultFrame;
        for (const MuscleEntry* e = link->keys->entries; e; e = e->next) {
            bool found = false;
            SplineNode* bn = *baseList;
            // Both spline lists are walked in step, so the working copy must have the model's
            // splines and points in the same order. The number is matched on the model's point,
            // and the point at the same place in the copy is changed. An entry whose number is not
            // found has no effect.
            SplineNode* pn = motion->segment->workingSplines;
            for (; bn && pn && !found; bn = bn->next, pn = pn->next) {
                ControlPoint* b = bn->first;
                ControlPoint* p = pn->first;
                for (; b && p; b = SplineWalkNext(b), p = SplineWalkNext(p))
                    if (b->number == std::uint32_t(e->number)) {
                        ApplyEntry(e, b, p, frame);
                        found = true;
                        break;
                    }
            }
        }
    }
}

std::int16_t GetMuscleKeysLastFrame(const SegmentMotion* motion) {
    int last = 1;
    if (motion && motion->muscleLinks)
        for (const MuscleEntry* e = motion->muscleLinks->keys->entries; e; e = e->next) {
            if (LastKeyFrameOfSet(e->bias) > last) last = LastKeyFrameOfSet(e->bias);
            if (LastKeyFrameOfSet(e->translate) > last) last = LastKeyFrameOfSet(e->translate);
        }
    return std::int16_t(last);
}

void FreeMuscleChannels(MuscleEntry** head) {
    for (MuscleEntry* e = *head; e;) {
        // Read before the entry is deleted below.
        MuscleEntry* next = e->next;
        ReleaseChannelSet(&e->bias, ChannelPoolFree);
        ReleaseChannelSet(&e->translate, ChannelPoolFree);
        DeleteMotionRecord(e);
        e = next;
    }
    *head = nullptr;
}

void RemoveMuscleSegmentKeys(const String& actionName, const char* segmentName) {
    // Several nodes can carry the same action file, one for each record, so the search goes on
    // after a match; the break below leaves only the inner loop. A node stays listed even when its
    // last segment goes.
    for (MuscleActionKeys* n = g_registry; n; n = n->next) {
        if (!SameActionFile(n->actionFile, actionName)) continue;
        for (MuscleSegmentKeys** p = &n->segments; *p; p = &(*p)->next)
            if (SameSegmentName((*p)->segmentName.Text(), segmentName)) {
                MuscleSegmentKeys* keys = *p;
                *p = keys->next;
                RetireSegmentKeys(keys);
                break;
            }
    }
}

// Matches the record and not the action's file, so keys filed under other records of the same
// action keep their names.
bool RenameMuscleSegmentKeys(const String& record, const std::vector<std::pair<String, String>>& renames) {
    return RenameSegmentsOfKeys(
        g_registry, [&record](const auto& keys) { return SameActionFile(keys.actionName, record); }, renames);
}

// The emptied nodes stay in the registry, and EnsureActionKeys finds and fills them again.
void RemoveMuscleActionKeys(const String& actionName) {
    for (MuscleActionKeys* n = g_registry; n; n = n->next) {
        if (!SameActionFile(n->actionFile, actionName)) continue;
        while (MuscleSegmentKeys* k = n->segments) {
            // The head moves on first, because RetireSegmentKeys overwrites k->next.
            n->segments = k->next;
            RetireSegmentKeys(k);
        }
    }
}

// Segments linked at this point keep working: their keys move to the side list, and only the nodes
// and unused keys are freed here.
void FreeMuscleDefinitions() {
    while (MuscleActionKeys* n = g_registry) {
        g_registry = n->next;
        while (MuscleSegmentKeys* k = n->segments) {
            n->segments = k->next;
            RetireSegmentKeys(k);
        }
        DeleteMotionRecord(n);
    }
}

// A link owns a share in the count, not the keys, so keys still in the registry outlive it.
void FreeMuscleData(SegmentMotion* motion) {
    if (!motion) return;
    while (MuscleLink* l = motion->muscleLinks) {
        motion->muscleLinks = l->next;
        ReleaseKeysUser(l->keys);
        DeleteMotionRecord(l);
    }
}
