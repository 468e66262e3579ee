/*
 * Gives each segment a ten-channel pose set, made on first use, and keys values into it. The
 * keying calls and the channel type's callbacks both reach the set through EnsureSet, which links
 * the segment to an action only while it has no slot. The type's walk and set lookup rely on two
 * file-level pointers, so the edit action and the walked figure must be set before the callbacks
 * are used on them.
 */
#include "skeletal/skeletal_channels.h"

#include <cmath>
#include <string>

#include "character/figure.h"
#include "foundation/math/transform.h"
#include "foundation/util/user_seam.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"

namespace {

// The orient defaults 0, -100, 0 are what DirectionFromAngles(0, 0) gives, so an unkeyed set
// agrees with zero angles.
const float kSkeletalDefaults[kSkeletalChannelCount] = {0, 0, 0, 100, 100, 100, 0, -100, 0, 0};

struct NameId {
    int id;
    const char* text;
};
const NameId kChannelNames[kSkeletalChannelCount] = {
    {604, "X-Translate"}, {605, "Y-Translate"}, {606, "Z-Translate"}, {622, "X-Scale"}, {623, "Y-Scale"},
    {624, "Z-Scale"},     {652, "X-Orient"},    {653, "Y-Orient"},    {654, "Z-Orient"}, {656, "Roll"}};

Action* g_editAction = nullptr;
Figure* g_walkFigure = nullptr;

String LoadName(int id, const char* fallback) {
    std::string text = fallback;
    Seam().LoadText(id, &text);
    return String(text.c_str());
}

// The walk climbs by search: the segment after s is found by walking from the roots.
bool FindAfter(Segment* first, Segment* wanted, bool* seen, Segment** out) {
    // Preorder: a segment, its attached tree, its children, then its next sibling. Once seen is
    // set, the next segment visited is the answer; false with seen set means wanted was the last
    // one.
    for (Segment* s = first; s; s = s->nextSibling) {
        if (*seen) {
            *out = s;
            return true;
        }
        // Set before descending, so the successor can be the segment's own attached root or first
        // child.
        if (s == wanted) *seen = true;
        if (s->attachedRoot && FindAfter(s->attachedRoot, wanted, seen, out)) return true;
        if (s->firstChild && FindAfter(s->firstChild, wanted, seen, out)) return true;
    }
    return false;
}

void* NavigateSkeletal(void* object, int mode) {
    if (mode & 0x01) {
        // Stepping needs the figure stored by an earlier call with bit 0x02.
        if (!object || !g_walkFigure) return nullptr;
        bool seen = false;
        Segment* next = nullptr;
        FindAfter(g_walkFigure->rootSegment, static_cast<Segment*>(object), &seen, &next);
        return next;
    }
    if (mode & 0x02) {
        g_walkFigure = static_cast<Figure*>(object);
        return g_walkFigure ? g_walkFigure->rootSegment : nullptr;
    }
    if (mode & 0x04) return object;
    return nullptr;
}

ChannelSet* SkeletalSetOf(void* object) {
    return object ? GetSegmentSkeletalSet(static_cast<Segment*>(object), g_editAction) : nullptr;
}

// Creates the segment's set in its slot when missing.
ChannelSet* EnsureSet(Segment* segment, Action* action) {
    // A segment that already has a slot keeps it, and action is then ignored.
    if (!segment->skeletalSlot && !LinkSegmentToAction(segment, action)) return nullptr;
    if (!*segment->skeletalSlot) {
        String name(segment->name.c_str());
        *segment->skeletalSlot =
            NewChannelSet(String(name.FileNamePart()), kSkeletalChannelCount, kSkeletalSetKind, kSkeletalDefaults);
    }
    return *segment->skeletalSlot;
}

}  // namespace

const float* GetSkeletalDefaults() { return kSkeletalDefaults; }

ChannelType* GetSkeletalChannelType() {
    static ChannelType type;
    static String names[kSkeletalChannelCount];
    // An empty name marks the record as not yet built. The names array is static because the
    // record keeps a pointer to it.
    if (type.name.IsEmpty()) {
        type.name = LoadName(317, "Skeletal");
        for (int i = 0; i < kSkeletalChannelCount; ++i) names[i] = LoadName(kChannelNames[i].id, kChannelNames[i].text);
        type.channelNames = names;
        type.channelCount = kSkeletalChannelCount;
        type.navigate = NavigateSkeletal;
        type.channelSet = SkeletalSetOf;
    }
    return &type;
}

void SetSkeletalEditAction(Action* action) { g_editAction = action; }

// Latitude 0 gives (0, -100, 0) whatever the longitude; latitude 90 with longitude 0 gives about
// (0, 0, -100).
Vec3 DirectionFromAngles(float latitude, float longitude) {
    const double lat = latitude * DegreesToRadians;
    const double lon = longitude * DegreesToRadians;
    return Vec3(float(-std::sin(lat) * std::sin(lon) * 100.0), float(-std::cos(lat) * 100.0),
                float(-std::sin(lat) * std::cos(lon) * 100.0));
}

ChannelSet* GetSegmentSkeletalSet(Segment* segment, Action* action) {
    if (!segment) return nullptr;
    if (!segment->skeletalSlot && !action) return nullptr;
    return EnsureSet(segment, action);
}

int SetSkeletalChannelKey(int channel, Segment* segment, float frame, float value, float restValue,
                          Action* action) {
    if (!segment || channel < 0 || channel >= kSkeletalChannelCount) return 0;
    // A key that is no number would pose the segment nowhere, and be saved so.
    if (!std::isfinite(value) || !std::isfinite(restValue)) return 0;
    if (!segment->skeletalSlot && !action) return 0;
    ChannelSet* set = EnsureSet(segment, action);
    if (!set) return 0;
    const short c = static_cast<short>(channel);
    // Keying X-Scale to 150 at frame 20 with rest 100 first puts 100 at frame 1, so the earlier
    // frames don't simply take on the new value. An existing frame-1 key is left alone.
    if (frame > 1.0f && !HasKeyAtFrame(set, c, 1) && !SetChannelKey(set, c, 1.0f, restValue)) return 0;
    return SetChannelKey(set, c, frame, value);
}

// Mind the order: longitude comes before latitude here, but restAngles holds latitude first. Axes
// keyed before a failure keep their keys.
int SetSegmentOrientKeys(Segment* segment, float frame, float longitude, float latitude, const float restAngles[2],
                         Action* action) {
    const Vec3 d = DirectionFromAngles(latitude, longitude);
    const Vec3 rest = DirectionFromAngles(restAngles[0], restAngles[1]);
    for (int i = 0; i < 3; ++i)
        if (!SetSkeletalChannelKey(SKEL_X_ORIENT + i, segment, frame, d[i], rest[i], action)) return 0;
    return 1;
}
