#include "materials/parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "materials/line_input.h"

ParamSet* NewParameters(const char* name, int count, int kind, const float* defaults) {
    if (count < 0 || count > 255) return nullptr;
    auto* set = new ParamSet;
    set->kind = static_cast<unsigned char>(kind);
    set->name = name ? name : "";
    set->defaults = defaults;
    set->channels.resize(count);
    set->channelFlags.assign(count, 1);
    return set;
}

void FreeParameters(ParamSet** holder) {
    delete *holder;
    *holder = nullptr;
}

int ParameterCount(const ParamSet* set) { return set ? static_cast<int>(set->channels.size()) : 0; }

float ParameterValue(const ParamSet* set, int channel, float frame, bool* hasKeys) {
    if (hasKeys) *hasKeys = false;
    if (!set || channel < 0 || channel >= ParameterCount(set)) return 0.0f;
    const std::vector<ParamKey>& keys = set->channels[channel];
    if (keys.empty()) return set->defaults ? set->defaults[channel] : 0.0f;
    if (hasKeys) *hasKeys = true;
    if (frame <= keys.front().frame) return keys.front().value;
    if (frame >= keys.back().frame) return keys.back().value;
    auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                                 [](float f, const ParamKey& k) { return f < k.frame; });
    const ParamKey& b = *next;
    const ParamKey& a = *(next - 1);
    return a.value + (b.value - a.value) * (frame - a.frame) / (b.frame - a.frame);
}

bool SetParameterKey(ParamSet* set, int channel, float frame, float value) {
    if (!set || channel < 0 || channel >= ParameterCount(set) || !(frame >= 1.0f && frame <= 32767.0f)) return false;
    frame = std::floor(frame + 0.5f);
    std::vector<ParamKey>& keys = set->channels[channel];
    // A channel's first key stands at frame 1.
    if (keys.empty() && frame != 1.0f) keys.push_back({1.0f, set->defaults ? set->defaults[channel] : 0.0f});
    auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const ParamKey& k, float f) { return k.frame < f; });
    if (at != keys.end() && at->frame == frame)
        at->value = value;
    else
        keys.insert(at, {frame, value});
    return true;
}

void SetParameterDefaults(ParamSet* set, const float* defaults) {
    if (set) set->defaults = defaults;
}

void MoveParameterKeys(ParamSet* from, int i, ParamSet* to, int j) {
    if (!from || !to || i < 0 || i >= ParameterCount(from) || j < 0 || j >= ParameterCount(to)) return;
    to->channels[j] = std::move(from->channels[i]);
    from->channels[i].clear();
}

bool WriteParameters(FILE* f, const ParamSet* set) {
    bool ok = std::fprintf(f, "%hd %hd %hd\n", static_cast<short>(set->channels.size()),
                           static_cast<short>(set->kind), static_cast<short>(2)) > 0;
    ok = ok && std::fprintf(f, "-1 -1 -1 -1 0 0 5 -1 1\n") > 0;
    ok = ok && std::fprintf(f, "%s\n", set->name.c_str()) > 0;
    ok = ok && std::fprintf(f, "dummypathname\n") > 0;
    for (size_t c = 0; ok && c < set->channels.size(); ++c) {
        ok = std::fprintf(f, "%hd\n%hd\n", set->channelFlags[c], static_cast<short>(set->channels[c].size())) > 0;
        for (const ParamKey& k : set->channels[c])
            ok = ok && std::fprintf(f, "0\n%g %g\n0\n0\n", k.frame - 1.0f, k.value) > 0;
    }
    return ok && std::fprintf(f, "0\n") > 0;
}

bool ReadParameters(FILE* f, ParamSet** holder, int /*headerValue*/) {
    *holder = nullptr;
    short count, kind, version;
    if (ScanLine(f, "%hd %hd %hd", &count, &kind, &version) != 3 || version < 1 || version > 2 || count < 0 ||
        count > 255)
        return false;
    char line[kMaterialLineSize], name[kMaterialLineSize];
    if (version == 2 && !ReadMaterialLine(f, line)) return false;
    if (!ReadMaterialLine(f, name) || !ReadMaterialLine(f, line)) return false;
    ParamSet* set = NewParameters(name, count, kind, nullptr);
    bool ok = true;
    for (int c = 0; ok && c < count; ++c) {
        short flags, keys;
        ok = ScanLine(f, "%hd", &flags) == 1 && ScanLine(f, "%hd", &keys) == 1 && keys >= 0;
        set->channelFlags[c] = flags;
        for (int k = 0; ok && k < keys; ++k) {
            short kf;
            float x, y;
            char a[kMaterialLineSize];
            ok = ScanLine(f, "%hd", &kf) == 1 && ScanLine(f, "%f %f", &x, &y) == 2 && ReadMaterialLine(f, a) &&
                 ReadMaterialLine(f, a);
            if (ok) set->channels[c].push_back({x + 1.0f, y});
        }
    }
    short target;
    ok = ok && ScanLine(f, "%hd", &target) == 1 && target == 0;
    if (!ok) {
        FreeParameters(&set);
        return false;
    }
    *holder = set;
    return true;
}
