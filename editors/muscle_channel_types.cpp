/*
 * Builds the two Muscle window channel types and the spine channel names when first asked for, and
 * keeps them in statics. Each label pairs a string id with built-in text, and Build joins the
 * labels to a navigate callback. The callbacks ignore the object passed in and look up the key
 * entry of the segment and point last given to SetMuscleEditPoint. Until that call names a point
 * they find no channel set.
 */
#include "editors/muscle_channel_types.h"

#include <string>

#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "foundation/util/user_seam.h"
#include "model/spline/control_point.h"

namespace {

struct NamedId {
    int id;
    const char* text;
};

const NamedId kTranslateNames[] = {{604, "X-Translate"}, {605, "Y-Translate"}, {606, "Z-Translate"}};
// The order here is the channel index, not the id order: In takes 0-2 and Out 3-5, matching
// BiasChannelOf.
const NamedId kBiasNames[] = {{646, "Alpha In"},  {648, "Gamma In"},  {650, "Magnitude In"},
                              {647, "Alpha Out"}, {649, "Gamma Out"}, {651, "Magnitude Out"}};
const NamedId kSpineNames[] = {{604, "X-Translate"}, {605, "Y-Translate"}, {606, "Z-Translate"},
                               {622, "X-Scale"},     {623, "Y-Scale"},     {624, "Z-Scale"},
                               {643, "X-Rotate"},    {644, "Y-Rotate"},    {645, "Z-Rotate"}};

// Borrowed pointers: set a new pair, or null, before either object is freed.
SegmentMotion* g_editMotion = nullptr;
ControlPoint* g_editPoint = nullptr;
String g_spineNames[kSpineChannelCount];

String LoadName(const NamedId& n) {
    // Starts as the built-in label, which stands wherever LoadText leaves the string untouched.
    std::string text = n.text;
    Seam().LoadText(n.id, &text);
    return String(text.c_str());
}

// Translate keys live on the head of the point's attach chain.
void* CurrentTranslateSet(void*, int mode) {
    if ((mode & 0x01) || !g_editPoint) return nullptr;
    MuscleEntry* e = FindMuscleEntry(g_editMotion, std::int32_t(AttachChainHead(g_editPoint)->number));
    return e ? e->translate : nullptr;
}

// Bias keys live on the point itself.
void* CurrentBiasSet(void*, int mode) {
    if ((mode & 0x01) || !g_editPoint) return nullptr;
    MuscleEntry* e = FindMuscleEntry(g_editMotion, std::int32_t(g_editPoint->number));
    return e ? e->bias : nullptr;
}

ChannelSet* ObjectItself(void* object) {
    return static_cast<ChannelSet*>(object);
}

// N comes from the label table, so the count always fits the labels. The type keeps the names
// pointer, so that array needs at least N elements and must outlive the type.
template <std::size_t N>
void Build(ChannelType* type, String* names, const NamedId& typeName, const NamedId (&channels)[N],
           void* (*navigate)(void*, int)) {
    type->name = LoadName(typeName);
    for (std::size_t i = 0; i < N; ++i) names[i] = LoadName(channels[i]);
    type->channelNames = names;
    type->channelCount = int(N);
    type->navigate = navigate;
    type->channelSet = ObjectItself;
}

}  // namespace

ChannelType* GetMuscleChannelType() {
    static ChannelType type;
    static String names[3];
    if (type.name.IsEmpty()) Build(&type, names, {306, "MUSCLE"}, kTranslateNames, CurrentTranslateSet);
    return &type;
}

ChannelType* GetBiasChannelType() {
    static ChannelType type;
    static String names[6];
    if (type.name.IsEmpty()) Build(&type, names, {610, "Bias"}, kBiasNames, CurrentBiasSet);
    return &type;
}

void SetMuscleEditPoint(SegmentMotion* motion, ControlPoint* point) {
    g_editMotion = motion;
    g_editPoint = point;
}

void InitSpineChannelNames() {
    // The first name stands for the whole table: once it is filled, nothing is loaded again.
    if (!g_spineNames[0].IsEmpty()) return;
    for (int i = 0; i < kSpineChannelCount; ++i) g_spineNames[i] = LoadName(kSpineNames[i]);
}

const String* GetSpineChannelNames() {
    InitSpineChannelNames();
    return g_spineNames;
}
