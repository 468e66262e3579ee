/*
 * Thin checked layer between material nodes and the channel code. Channel numbers are
 * range-checked before they are narrowed to short, and a null set reads as having no channels.
 * Sets and keys are released through the channel pool, the same one reading allocates from.
 */
#include "materials/parameters.h"

#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"

ParamSet* NewParameters(const char* name, int count, int kind, const float* defaults) {
    if (count < 0 || count > 255) return nullptr;
    return NewChannelSet(String(name), static_cast<short>(count), static_cast<std::uint8_t>(kind), defaults);
}

void FreeParameters(ParamSet** holder) {
    if (*holder) FreeChannelSet(holder, ChannelPoolFree);
}

int ParameterCount(const ParamSet* set) { return set ? set->count : 0; }

float ParameterValue(ParamSet* set, int channel, float frame, bool* hasKeys) {
    // Cleared first, so the early return for a bad channel also reports no keys.
    if (hasKeys) *hasKeys = false;
    if (!set || channel < 0 || channel >= set->count) return 0.0f;
    std::int32_t keyed = 0;
    float v = GetChannelValueKeyed(set, static_cast<short>(channel), frame, &keyed);
    if (hasKeys) *hasKeys = keyed != 0;
    return v;
}

bool SetParameterKey(ParamSet* set, int channel, float frame, float value) {
    if (!set || channel < 0 || channel >= set->count) return false;
    return SetChannelKey(set, static_cast<short>(channel), frame, value) != 0;
}

void SetParameterDefaults(ParamSet* set, const float* defaults) {
    // The pointer itself is stored, so the array must stay valid while the set uses it.
    if (set) set->defaults = defaults;
}

void MoveParameterKeys(ParamSet* from, int i, ParamSet* to, int j) {
    if (!from || !to || i < 0 || i >= from->count || j < 0 || j >= to->count) return;
    // The destination's keys go first, then the list changes owner without copying. Emptying the
    // source keeps one owner per key.
    FreeChannelKeys(to->channels[j].first, ChannelPoolFree);
    to->channels[j].first = from->channels[i].first;
    to->channels[j].cursor = nullptr;
    from->channels[i].first = nullptr;
    from->channels[i].cursor = nullptr;
}

bool WriteParameters(FILE* stream, const ParamSet* set) { return WriteChannelSet(stream, set) == 1; }

bool ReadParameters(FILE* stream, ParamSet** holder, int /*headerValue*/) {
    *holder = nullptr;
    // Material parameters ride on no path.
    if (ReadChannelSet(stream, holder, nullptr, nullptr, ChannelPoolAlloc) != 1) {
        // A partly read set is freed here.
        FreeParameters(holder);
        return false;
    }
    (*holder)->type = kChannelSetType;
    return true;
}
