/*
 * Works out where a scene's objects stand, and which action frame a figure shows, at a given
 * frame. Distance along the path links the parts: GetPathFractionAtFrame gives the share reached,
 * EvaluatePathAt multiplies it by GetPathLength, and GetPathPointAtDistance walks the segments
 * that far. Figure placement, lights, bending and strides build on these. Fixed frames wait in
 * KeyNode lists that refer to control points by address, until AttachPendingChannels turns them
 * into Ease keys. Lengths are measured afresh on each call, so edited paths are followed at once,
 * at the cost of walking every segment again.
 */
#include "choreography/scene_evaluation.h"

#include "choreography/dynamics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/channel/channel_eval.h"
#include "foundation/util/messages.h"
#include "model/spline/cubic_segment.h"

namespace {

// The length sum and the search for a point share this count; with different counts, a distance
// taken from one would land elsewhere on the path in the other.
constexpr int kChords = 30;
constexpr int kMsgFrameFixed = 207;  // "Frame Is Already Fixed"
constexpr float kRadiansToDegrees = 57.29578f;

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return float(std::sqrt(DotProduct(d, d)));
}

struct Cubic {
    Vec3 a, b, c, d;  // a s^3 + b s^2 + c s + d
    // Horner form of the cubic; s runs from 0 at the segment's start to 1 at its end.
    Vec3 At(float s) const { return ((a * s + b) * s + c) * s + d; }
    // The derivative 3a s^2 + 2b s + c. It is not a unit vector, so code that needs only a heading
    // must normalise it.
    Vec3 Slope(float s) const { return (a * (3 * s) + b * 2) * s + c; }
};

// The segment cp -> next. Its tangents are kept for the walk from next back to cp (next's
// Out, cp's In), so the forward walk takes them reversed.
Cubic SegmentCubic(const ControlPoint* cp) {
    Cubic k;
    HermiteCoefficients(k.a, k.b, k.c, k.d, cp->Position(), cp->next->Position(), cp->In() * -1.0f,
                        cp->next->Out() * -1.0f);
    return k;
}

// Point and direction within the segment at a distance from its start; the end point and
// the end slope when the chords do not reach it.
void SegmentPointAtDistance(const ControlPoint* cp, float distance, Vec3* position, Vec3* direction) {
    const Cubic k = SegmentCubic(cp);
    Vec3 previous = k.At(0);
    float walked = 0;
    for (int i = 1; i <= kChords; ++i) {
        const float s = float(i) / kChords;
        const Vec3 here = k.At(s);
        const float chord = Distance(here, previous);
        // The chord that crosses the distance is split in proportion. With chords of 10 and a
        // distance of 25, the third chord crosses it with 20 walked, so t = (2 + 0.5) / 30. The
        // test for a chord above 0 keeps the division defined where samples coincide.
        if (walked + chord > distance && chord > 0) {
            const float t = (float(i - 1) + (distance - walked) / chord) / kChords;
            *position = k.At(t);
            *direction = k.Slope(t);
            return;
        }
        walked += chord;
        previous = here;
    }
    *position = k.At(1);
    *direction = k.Slope(1);
}

// The turn that heads a figure's front (+z) along the direction.
Transform RotationFromDirection(const Vec3& direction) {
    Vec3 angles = DirectionToAngles(Vec3(direction.x, direction.y, -direction.z));
    angles.z = 180.0f - angles.z;
    Transform r;
    MakeTransformYXY(&r, Vec3(), angles);
    return r;
}

// Also guards against a null set and a set with fewer channels. LastKeyFrame dereferences both
// without checking, so it may be called only after this returned true.
bool HasKeys(const ChannelSet* set, short i) { return set && i < set->count && set->channels[i].first; }

// Keys store their frame less one in vectors[0], hence the + 1: a last key stored at 39 means
// frame 40. The walk ends at the key flagged CP_LOOP_END, and the guard bounds a ring that lacks
// the flag.
float LastKeyFrame(const ChannelSet* set, short i) {
    const ControlPoint* key = set->channels[i].first;
    float last = 1;
    for (int guard = 0; key && guard < 1000000; ++guard) {
        last = key->vectors[0] + 1.0f;
        if (key->flags & CP_LOOP_END) break;
        key = key->next;
    }
    return last;
}

// Past its last Ease key, or past the scene's end, a figure stays where it got to.
float HeldPathFrame(const Choreography* c, const ChannelSet* set, float frame) {
    // With the last Ease key on frame 40, frame 60 is evaluated as 40. Without Ease keys the
    // scene's length is the limit.
    const float last = HasKeys(set, kFigEase) ? LastKeyFrame(set, kFigEase) : float(c->length);
    return frame > last ? last : frame;
}

// The result applies b first and then a, which is why b's translation is carried through a.
// Swapping the arguments changes the placement.
Transform Multiply(const Transform& a, const Transform& b) {
    Transform out;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            out.m[r][col] = a.m[r][0] * b.m[0][col] + a.m[r][1] * b.m[1][col] + a.m[r][2] * b.m[2][col];
    out.t = b.t;
    TransformPoint(a, &out.t);
    return out;
}

// The first key of each channel stays where it is. A later key is scaled by its real frame: stored
// 10 is frame 11, which a factor of 2 takes to frame 22, stored as 21.
void StretchKeys(ChannelSet* set, float factor) {
    if (!set) return;
    for (int i = 0; i < set->count; ++i) {
        ControlPoint* key = set->channels[i].first;
        if (!key) continue;
        // The flag is tested before stepping on, so the loop-end key is still moved but the walk
        // does not go round to the first key again.
        for (int guard = 0; !(key->flags & CP_LOOP_END) && key->next && guard < 1000000; ++guard) {
            key = key->next;
            key->vectors[0] = (key->vectors[0] + 1.0f) * factor - 1.0f;
        }
        // Done once per channel, after its last key has moved, because the tangents have to fit
        // the new spacing.
        UpdateChannelTangents(set, short(i));
    }
}

// The casts drop the fraction: a wait of 5 stretched by 1.5 becomes 7, not 7.5. Repeated
// stretching can therefore shorten a script a little each time.
void StretchScript(ScriptEntry* script, float factor) {
    for (ScriptEntry* track = script; track; track = track->nextTrack)
        for (ScriptEntry* e = track; e; e = e->next) {
            e->wait = std::int16_t(float(e->wait) * factor);
            e->length = std::int16_t(float(e->length) * factor);
            e->hold = std::int16_t(float(e->hold) * factor);
        }
}

// Frames are rounded to hundredths, so 10 stretched by 0.3333 becomes 3.33. Frame 1 is the scene's
// start and stays, matching the first keys that StretchKeys leaves alone.
void StretchKeyList(KeyNode* list, float factor) {
    for (; list; list = list->next)
        if (list->frame != 1.0f) list->frame = std::floor(list->frame * factor * 100.0f + 0.5f) / 100.0f;
}

void StretchFigures(FigureNode* f, float factor) {
    for (; f; f = f->next) {
        StretchKeys(f->set, factor);
        StretchScript(f->script, factor);
        StretchKeyList(f->keys, factor);
        StretchKeyList(f->targetKeys, factor);
        // Attached figures carry scripts and keys of their own, so the whole tree below each
        // figure is stretched.
        StretchFigures(f->firstAttached, factor);
    }
}

void RemovePointFromFigures(FigureNode* f, const ControlPoint* point) {
    for (; f; f = f->next) {
        RemoveKeyByPoint(&f->keys, point);
        RemoveKeyByPoint(&f->targetKeys, point);
        RemovePointFromFigures(f->firstAttached, point);
    }
}

}  // namespace

// --- Path geometry -----------------------------------------------------------------------

float GetSegmentArcLength(const ControlPoint* cp) {
    // The last point of an open path starts no segment, and SegmentCubic would read through its
    // null next.
    if (!cp->next) return 0;
    const Cubic k = SegmentCubic(cp);
    Vec3 previous = k.At(0);
    float sum = 0;
    for (int i = 1; i <= kChords; ++i) {
        const Vec3 here = k.At(float(i) / kChords);
        sum += Distance(here, previous);
        previous = here;
    }
    return sum;
}

float GetPathLength(const ControlPoint* first) {
    if (!first || !first->next) return 1.0f;
    float sum = 0;
    for (const ControlPoint* cp = first; cp && cp->next; cp = SplineWalkNext(cp)) sum += GetSegmentArcLength(cp);
    return sum;
}

// Returns the length up to the end of the segment that holds the point, not the distance asked
// for. With segments of 100 and 50, a distance of 120 lies 20 into the second segment and 150 is
// returned.
float GetPathPointAtDistance(const ControlPoint* first, float distance, Vec3* position, Vec3* direction) {
    if (!first->next) {
        *position = first->Position();
        // A single point has no heading, so direction is left as the caller had it.
        return 0;
    }
    float walked = 0;
    const ControlPoint* cp = first;
    for (; cp && cp->next; cp = SplineWalkNext(cp)) {
        const float length = GetSegmentArcLength(cp);
        // The comparison is strict, so a distance that falls exactly on a joint is taken as the
        // start of the following segment.
        if (walked + length > distance) {
            SegmentPointAtDistance(cp, distance - walked, position, direction);
            return walked + length;
        }
        walked += length;
        // The segment leaving the loop-end point is the last of the path. Its far end is where a
        // distance beyond the path comes to rest.
        if (cp->flags & CP_LOOP_END) {
            cp = cp->next;
            break;
        }
    }
    if (!cp) cp = first;
    *position = cp->Position();
    *direction = cp->Out() * -1.0f;
    return walked;
}

// Ease is a percentage and is not clamped, so keys may hold values outside 0 to 100. Without keys
// the travel is even: frame 16 of 31 gives 15 / 30 = 0.5.
float GetPathFractionAtFrame(ChannelSet* set, float frame, int length) {
    std::int32_t keyed = 0;
    const float ease = GetChannelValueKeyed(set, 0, frame, &keyed);
    if (keyed) return ease * 0.01f;
    // A scene of one frame has nowhere to go: its objects stay at the start of their paths.
    if (length <= 1) return 0;
    const float fraction = (frame - 1.0f) / float(length - 1);
    return fraction > 1.0f ? 1.0f : fraction;
}

float EvaluatePathAt(Vec3* position, Vec3* direction, float frame, int length, ChannelSet* set) {
    // Position and direction are not written here, so callers must have given them a usable value
    // beforehand.
    if (!set || set->type != kChannelSetType) return 0;
    // One point places the object on that point, and no path puts it at the origin. The negative
    // return tells ComputeFigurePlacement that there is no direction of travel to turn it by.
    if (!set->path || !set->path->spline || !set->path->spline->next) {
        *position = (set->path && set->path->spline) ? set->path->spline->Position() : Vec3();
        *direction = Vec3(0, 0, -1);
        return -1.0f;
    }
    const ControlPoint* first = set->path->spline;
    const float distance = GetPathLength(first) * GetPathFractionAtFrame(set, frame, length);
    GetPathPointAtDistance(first, distance, position, direction);
    return distance;
}

// --- Scripts -----------------------------------------------------------------------------

ScriptEntry* EntryInForce(ScriptEntry* track, float frame, float* remaining) {
    ScriptEntry* entry = track;
    float r = frame;
    while (entry && entry->next && r - float(entry->Span()) > 0) {
        r -= float(entry->Span());
        entry = entry->next;
    }
    *remaining = r;
    return entry;
}

float EntryActionFrame(const ScriptEntry* entry, float remaining) {
    const float r = remaining - float(entry->wait);
    // During the wait the start frame is shown.
    if (r < 1.0f) return entry->start;
    // After the length the end frame is held. A length of 0 also leaves here, since r is at least
    // 1, so the division below has a positive divisor.
    if (float(entry->length) < r) return entry->end;
    int range = entry->end - entry->start + 1;
    // With overlap the end frame is left out of the range: frames 1 to 10 over a length of 9 reach
    // 1 + 8 x 9 / 9 = 9 on the last frame. Without it, a length of 10 reaches 10.
    if (entry->flags & kEntryOverlap) --range;
    if (range <= 0) range = 1;
    return float(entry->start) + (r - 1.0f) * float(range) / float(entry->length);
}

// Works in two passes, because a change on one track reloads the entries of all tracks, and that
// is known only after every track has been looked at. A figure that has just gained or lost its
// script counts as changed too.
bool ApplyScriptAtFrame(FigureNode* figure, float frame, ActionLoader loader, void* context) {
    bool changed = (figure->current && !figure->script) || (!figure->current && figure->script);
    if (!figure->script) figure->current = nullptr;
    for (ScriptEntry* track = figure->script; track; track = track->nextTrack) {
        float remaining;
        ScriptEntry* entry = EntryInForce(track, frame, &remaining);
        if (track == figure->script) figure->current = entry;
        if (track->inForce != entry) changed = true;
        // The head entry of each track remembers which entry was in force, for the comparison at
        // the next call and for the second pass.
        track->inForce = entry;
        // Holds the frame within the entry only until the second pass, which takes localFrame from
        // it and then overwrites it with the action frame.
        entry->actionFrame = remaining;
    }
    for (ScriptEntry* track = figure->script; track; track = track->nextTrack) {
        ScriptEntry* entry = track->inForce;
        if (changed) {
            // Clearing the whole track first leaves the flag on one entry per track, the one in
            // force.
            for (ScriptEntry* e = track; e; e = e->next) e->flags &= ~kEntryLoaded;
            entry->flags |= kEntryLoaded;
            if (loader) loader(context, figure, entry);
        }
        entry->localFrame = entry->actionFrame - float(entry->wait);
        entry->actionFrame = EntryActionFrame(entry, entry->actionFrame);
    }
    if (changed) figure->state |= kStateRepose;
    return changed;
}

int GetScriptEntryIndex(const ScriptEntry* script, const ScriptEntry* entry) {
    int index = 0;
    for (const ScriptEntry* track = script; track; track = track->nextTrack)
        for (const ScriptEntry* e = track; e; e = e->next, ++index)
            if (e == entry) return index;
    return -1;
}

ScriptEntry* GetScriptEntryByIndex(ScriptEntry* script, int index) {
    int i = 0;
    for (ScriptEntry* track = script; track; track = track->nextTrack)
        for (ScriptEntry* e = track; e; e = e->next, ++i)
            if (i == index) return e;
    return script;
}

// --- Figures and lights --------------------------------------------------------------

void ComputeFigurePlacement(const Transform& parent, const Choreography* c, const FigureNode* figure, float frame,
                            Transform* out, Vec3* scale, bool rendering, bool useDynamics) {
    *out = parent;
    ChannelSet* set = figure->set;
    if (!set) {
        *scale = Vec3(1, 1, 1);
        return;
    }
    *scale = Vec3(GetChannelValue(set, kFigXScale, frame), GetChannelValue(set, kFigYScale, frame),
                  GetChannelValue(set, kFigZScale, frame)) *
             0.01f;
    // Over its simulated ranges a figure moves by its dynamics keys instead of its path.
    if (useDynamics && DynamicsPlacement(figure->dynamics, frame, out)) return;
    if (set->type != kChannelSetType) return;
    Vec3 position, direction;
    Transform path;
    // The high bit of drawMode is not part of the mode number.
    const int mode = figure->drawMode & 0x7F;
    // A figure bent along its path (in the modes that draw its splines, 0 among them, or
    // rendered) takes its turns from the bend; one drawn as vectors or curves, or rendered,
    // not from the parent either. Bound and mode 5 place it whole, turned as the path heads.
    const bool bent = BendsAlongPath(figure, rendering);
    const bool parentLeftOut = figure->tracking == kTrackBend && (rendering || mode == 1 || mode == 3);
    if (figure->tracking == kTrackTarget) {
        EvaluatePathAt(&position, &direction, frame, c->length, set);
        Vec3 target, ignored;
        // The frame's path position of the figure's own target is used, or that of the camera
        // target when it has none.
        EvaluatePathAt(&target, &ignored, frame, c->length, set->target ? set->target : c->cameraTarget);
        // Its front (+z) toward the target.
        path = RotationFromDirection(position - target);
    } else {
        const float distance = EvaluatePathAt(&position, &direction, HeldPathFrame(c, set, frame), c->length, set);
        // Heading the way it travels: its front (+z) along the path.
        const bool heading = figure->tracking == kTrackNormal || (figure->tracking == kTrackBend && !bent);
        if (distance >= 0 && heading) path = RotationFromDirection(direction * -1.0f);
    }
    // Assigned after the turn, because the assignments of path above replace the whole transform,
    // translation included.
    path.t = position;
    Transform own;
    MakeTransformXZY(&own, Vec3(),
                     Vec3(GetChannelValue(set, kFigSwivel, frame), GetChannelValue(set, kFigTilt, frame),
                          GetChannelValue(set, kFigRoll, frame)));
    const Transform placed = parentLeftOut ? path : Multiply(parent, path);
    *out = Multiply(placed, own);
}

bool BendsAlongPath(const FigureNode* figure, bool rendering) {
    const int mode = figure->drawMode & 0x7F;
    return figure->tracking == kTrackBend && (rendering || mode == 0 || mode == 1 || mode == 3);
}

bool PreparePathBend(const Choreography* c, const FigureNode* figure, float frame, PathBend* bend) {
    ChannelSet* set = figure->set;
    if (figure->tracking != kTrackBend || !set || set->type != kChannelSetType || !set->path) return false;
    const ControlPoint* first = set->path->spline;
    if (!first || !first->next) return false;
    bend->first = first;
    // Kept in the bend so that the length is measured once and not for each point bent.
    bend->length = GetPathLength(first);
    Vec3 direction;
    const float distance = EvaluatePathAt(&bend->position, &direction, HeldPathFrame(c, set, frame), c->length, set);
    bend->distance = distance > 0 ? distance : 0;
    bend->startPoint = first->Position();
    bend->startDirection = SegmentCubic(first).Slope(0);
    // Where the first tangent is zero the slope vanishes, and the line to the next point stands in
    // for it.
    if (bend->startDirection.Normalize() == 0) bend->startDirection = first->next->Position() - first->Position();
    bend->startDirection.Normalize();
    // Twice the length plus one lies beyond the end of the path, which makes the call return its
    // last point and heading.
    GetPathPointAtDistance(first, bend->length * 2.0f + 1.0f, &bend->endPoint, &bend->endDirection);
    bend->endDirection.Normalize();
    return true;
}

void BendPointAlongPath(const PathBend& bend, Vec3* point, Vec3* const* tangents, int count) {
    // The offset is taken along the world axes, so the point must come from a placement that has
    // not been turned along the path.
    Vec3 local = *point - bend.position;
    // A point 20 ahead of a figure standing at 100 is looked up at 120; one 130 behind it gives
    // -30 and falls on the straight run before the start.
    const float s = local.z + bend.distance;
    Vec3 at, direction;
    if (s < 0) {
        // Before the start the path runs on straight behind its first point.
        direction = bend.startDirection;
        at = bend.startPoint + direction * s;
    } else if (s > bend.length) {
        direction = bend.endDirection;
        at = bend.endPoint + direction * (s - bend.length);
    } else {
        GetPathPointAtDistance(bend.first, s, &at, &direction);
    }
    // The figure's own axes at that distance: z along the path, y up as far as the path
    // lets it, x across; a right-handed turn, so the point and its tangents agree (a path
    // along +z leaves the figure as it stands).
    Vec3 forward = direction;
    if (forward.Normalize() == 0) forward = Vec3(0, 0, 1);
    Vec3 across = CrossProduct(Vec3(0, 1, 0), forward);
    if (across.Normalize() < 1e-6f) across = Vec3(1, 0, 0);  // straight up or down
    const Vec3 up = CrossProduct(forward, across);
    auto turn = [&](const Vec3& v) { return across * v.x + up * v.y + forward * v.z; };
    *point = at + turn(Vec3(local.x, local.y, 0));
    for (int i = 0; i < count; ++i)
        if (tangents[i]) *tangents[i] = turn(*tangents[i]);
}

float GetStrideActionFrame(const Choreography* c, const FigureNode* figure, const ScriptEntry* entry, float frame,
                           float strideScale, float local) {
    const float start = entry->start;
    const float stride = entry->stride * strideScale;
    ChannelSet* set = figure->set;
    const int length = entry->length;
    // Written as a negated comparison so that a stride that is not a number is turned away
    // together with 0.
    if (!(std::fabs(stride) > 0) || length < 1 || !set || !set->path || !set->path->spline) return start;
    float f = local;
    if (f > float(length)) {
        // Both frames go back together: at frame 125 with local 25 and a length of 20, the phase
        // is that of frame 120.
        frame -= f - float(length);  // the last phase is held
        f = float(length);
    }
    // The scene frame on which the entry's own frame is 1: 120 - 20 + 1 = 101.
    const float s = frame - f + 1.0f;
    const float r = float(entry->end - entry->start);
    const float P = GetPathLength(set->path->spline);
    const float fs = GetPathFractionAtFrame(set, s, c->length);
    const float fc = GetPathFractionAtFrame(set, frame, c->length);
    float x;
    if (!(entry->flags & kEntryOverlap)) {
        // Strides walked since the entry began: a quarter of a path of 400 with a stride of 40
        // gives 2.5.
        x = (fc - fs) * P / stride;
    } else {
        const float fe = GetPathFractionAtFrame(set, s + float(length) - 1.0f, c->length);
        // No ground is covered over the entry, and the division by fe - fs below would have no
        // meaning.
        if (fe == fs) return start;
        // The number of strides over the entry is rounded to a whole one, so 5.4 becomes 5.
        const float n = std::floor((fe - fs) * P / stride + 0.5f);
        x = fc * n * float(length - 1) / (float(length) * (fe - fs));
    }
    if (!std::isfinite(x)) return start;
    // Only the part of a stride counts: 2.5 strides between start 1 and end 21 give 0.5 x 20 + 1 =
    // 11. Because floor rounds down, walking backwards works too, with -0.25 becoming 0.75.
    return (x - std::floor(x)) * r + start;
}

void EvaluateLights(Choreography* c, float frame, const Vec3& defaultAim) {
    for (SceneLight* light = c->lights; light; light = light->next) {
        ChannelSet* set = light->set;
        if (!set) continue;
        if (IsFixedLightName(set->name)) {
            // A fixed light keeps the place and the direction its lamp segment gave it; its
            // aim lies as far along that direction as the scene's aim point is from it.
            Vec3 axis = light->aim - light->position;
            if (axis.Normalize() == 0) axis = Vec3(0, 0, -1);
            const float reach = Distance(defaultAim, light->position);
            light->aim = light->position + axis * (reach > 0 ? reach : 1.0f);
        } else {
            Vec3 direction;
            if (set->path)
                EvaluatePathAt(&light->position, &direction, frame, c->length, set);
            else
                light->position = Vec3(0, 0, 2000);
            // Set first, since EvaluatePathAt leaves the aim alone when the target set is of
            // another type.
            light->aim = defaultAim;
            if (set->target && set->target->path)
                EvaluatePathAt(&light->aim, &direction, frame, c->length, set->target);
        }
        const Vec3 angles = DirectionToAngles(light->aim - light->position);
        light->angles[0] = angles.x;
        light->angles[1] = angles.z;
        // The type is a whole number 0..8; anything else, however far off, is type 0.
        const float type = GetChannelValue(set, kLightType, frame);
        light->type = (type >= 0 && type < 9) ? int(type) : 0;
        std::int32_t keyed = 0;
        light->cone = GetChannelValueKeyed(set, kLightWidth, frame, &keyed);
        // Without a width key, types 2 and 6 open to 50 and the others to 0.
        if (!keyed) light->cone = (light->type == 2 || light->type == 6) ? 50.0f : 0.0f;
        const float intensity = GetChannelValue(set, kLightIntensity, frame) * 0.01f;
        // Brings channels of 0 to 255 and a percentage to one scale: red 255 at intensity 50 gives
        // 0.5.
        light->colour = Vec3(GetChannelValue(set, kLightRed, frame), GetChannelValue(set, kLightGreen, frame),
                             GetChannelValue(set, kLightBlue, frame)) *
                        (intensity / 255.0f);
        light->lens = GetChannelValue(set, kLightFocal, frame) * -6.0f;
        float range = GetChannelValueKeyed(set, kLightDistance, frame, &keyed);
        // Without a distance key the light reaches exactly as far as its aim, so this must come
        // after the aim is settled.
        if (!keyed) range = Distance(light->aim, light->position);
        light->rangeSquared = range * range;
    }
}

// --- Fixed frames -------------------------------------------------------------------------

KeyNode* AppendKeyNode(KeyNode** head, ControlPoint* point, float frame) {
    KeyNode* node = new (std::nothrow) KeyNode{point, frame, nullptr};
    if (!node) return nullptr;
    while (*head) head = &(*head)->next;
    *head = node;
    return node;
}

// Removes the first node whose frame is exactly equal; a duplicate further on stays. Walking the
// links rather than the nodes lets the head be removed like any other.
void RemoveKeyByFrame(KeyNode** head, float frame) {
    for (; *head; head = &(*head)->next)
        if ((*head)->frame == frame) {
            KeyNode* dead = *head;
            *head = dead->next;
            delete dead;
            return;
        }
}

void RemoveKeyByPoint(KeyNode** head, const ControlPoint* point) {
    for (; *head; head = &(*head)->next)
        if ((*head)->point == point) {
            KeyNode* dead = *head;
            *head = dead->next;
            delete dead;
            return;
        }
}

static void RemoveAllOfPoint(KeyNode** head, const ControlPoint* point) {
    while (*head) {
        if ((*head)->point == point) {
            KeyNode* dead = *head;
            *head = dead->next;
            delete dead;
        } else {
            // Moves on only when nothing was removed; after a removal the link already holds the
            // following node, which has to be tested as well.
            head = &(*head)->next;
        }
    }
}

void RemovePointFromKeyLists(Choreography* c, const ControlPoint* point) {
    RemoveAllOfPoint(&c->cameraKeys, point);
    RemoveAllOfPoint(&c->cameraTargetKeys, point);
    for (SceneLight* l = c->lights; l; l = l->next) {
        RemoveAllOfPoint(&l->keys, point);
        RemoveAllOfPoint(&l->targetKeys, point);
    }
    struct Walk {
        static void Figures(FigureNode* f, const ControlPoint* p) {
            for (; f; f = f->next) {
                RemoveAllOfPoint(&f->keys, p);
                RemoveAllOfPoint(&f->targetKeys, p);
                // Figures attached at any depth have lists of their own.
                Figures(f->firstAttached, p);
            }
        }
    };
    Walk::Figures(c->figures, point);
}

// Reading empties the list of this point's frames, so the text must go back through ParseKeyList,
// or the point loses them.
std::string FormatKeyList(KeyNode** head, const ControlPoint* point) {
    std::string text;
    // The nodes go as they are read: parsing the text back could miss a frame that "%g"
    // rounds, and the next parse would then fix it twice.
    for (KeyNode** link = head; *link;) {
        if ((*link)->point != point) {
            link = &(*link)->next;
            continue;
        }
        char number[32];
        std::snprintf(number, sizeof number, "%g", (*link)->frame);
        if (!text.empty()) text += ',';
        text += number;
        KeyNode* dead = *link;
        *link = dead->next;
        delete dead;
    }
    return text;
}

int ParseKeyList(KeyNode** head, const std::string& text, ControlPoint* point) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" ,\t", at);
        const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // Separators next to each other, as in "10, 40", leave an empty piece between them.
        if (piece.empty()) continue;
        char* rest = nullptr;
        const float frame = std::strtof(piece.c_str(), &rest);
        // Only a number is a frame, and no frame lies before the first.
        if (rest == piece.c_str() || *rest || !(frame >= 1.0f) || !std::isfinite(frame)) continue;
        for (const KeyNode* k = *head; k; k = k->next)
            if (k->frame == frame) {
                MessageBoxRes(kMsgFrameFixed, 0);
                // One message is enough for a piece, however many nodes fix that frame.
                break;
            }
        if (!AppendKeyNode(head, point, frame)) return 0;
    }
    return 1;
}

int ApplyKeysToObject(const KeyNode* list, ChannelSet* set) {
    // Having no path to place keys on counts as success, so that it does not stop
    // AttachPendingChannels.
    if (!set || !set->path || !set->path->spline) return 1;
    const ControlPoint* first = set->path->spline;
    const float total = GetPathLength(first);
    for (; list; list = list->next) {
        // The length of the path before the node's point.
        float before = 0;
        // With segments of 100 and 300, a node on the second point has 100 of 400 before it and
        // gets Ease 25. A point the walk does not meet gets the full length, 100.
        for (const ControlPoint* cp = first; cp && cp != list->point && cp->next; cp = SplineWalkNext(cp))
            before += GetSegmentArcLength(cp);
        if (!SetChannelKey(set, kFigEase, list->frame, total > 0 ? before / total * 100.0f : 0)) return 0;
    }
    return 1;
}

// A list needs a target set to land on; one is made when the object has none.
static int ApplyToTarget(const KeyNode* list, ChannelSet* owner, const char* name) {
    if (!list || !owner) return 1;
    if (!owner->target && !(owner->target = NewTargetSet(String(name)))) return 0;
    return ApplyKeysToObject(list, owner->target);
}

// Stops at the first failure and leaves the keys set until then in place. The lists are only read,
// so they remain as they were.
int AttachPendingChannels(Choreography* c) {
    if (!ApplyKeysToObject(c->cameraKeys, c->camera) || !ApplyKeysToObject(c->cameraTargetKeys, c->cameraTarget))
        return 0;
    for (SceneLight* l = c->lights; l; l = l->next)
        if (!ApplyKeysToObject(l->keys, l->set) || !ApplyToTarget(l->targetKeys, l->set, "LIGHTTARGET")) return 0;
    for (FigureNode* f = c->figures; f; f = f->next) {
        // A figure without a set gets one built from its path, but only when it has fixed frames
        // waiting.
        if ((f->keys || f->targetKeys) && !f->set && !(f->set = NewFigureSet(f->path))) return 0;
        if (!ApplyKeysToObject(f->keys, f->set) || !ApplyToTarget(f->targetKeys, f->set, "CHARACTER TARGET"))
            return 0;
    }
    return 1;
}

// --- Timing -------------------------------------------------------------------------------

bool StretchChoreography(Choreography* c, float factor) {
    // The negated form also turns away a factor that is not a number, before anything has been
    // changed.
    if (!(factor > 0)) return false;
    StretchFigures(c->figures, factor);
    StretchKeys(c->camera, factor);
    StretchKeys(c->cameraTarget, factor);
    StretchKeyList(c->cameraKeys, factor);
    StretchKeyList(c->cameraTargetKeys, factor);
    for (SceneLight* l = c->lights; l; l = l->next) {
        StretchKeys(l->set, factor);
        StretchKeyList(l->keys, factor);
        StretchKeyList(l->targetKeys, factor);
    }
    return true;
}
