#include "model/channel/channel_set.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "foundation/util/stored_line.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_notify.h"
#include "model/channel/path.h"

void* ChannelPoolAlloc(std::size_t size) { return SplineAlloc(size); }
void ChannelPoolFree(void* p) { SplineFree(p); }

namespace {

std::uint32_t g_keyCounter = 0;
// One zero for every channel a set can hold: a target set read from a file may declare
// more channels than the one the program gives it.
const float kZeroDefaults[256] = {};

// Whole frame of a key's x: x + 0.5 truncated towards zero. Kept in 32 bits; frames are
// validated at the API, so whole frames of keys set there fit 16 bits as stored.
long WholeFrame(float x) { return static_cast<long>(std::trunc(static_cast<double>(x) + 0.5)); }

bool ValidIndex(const ChannelSet* set, short i) { return set && i >= 0 && i < set->count; }

}  // namespace

std::uint32_t NextKeyNumber() { return g_keyCounter++; }

const float* GetDefaultChannelValues() { return kZeroDefaults; }

ChannelSet* NewChannelSetWith(const String& name, short count, std::uint8_t kind, const float* defaults,
                              SplineAllocFn allocate, SplineFreeFn free) {
    if (count < 0 || count > 255) return nullptr;
    void* mem = allocate(sizeof(ChannelSet));
    if (!mem) return nullptr;
    ChannelSet* set = new (mem) ChannelSet();
    set->type = kChannelSetType;
    set->kind = kind;
    set->count = static_cast<std::uint8_t>(count);
    set->defaults = defaults;
    for (auto& v : set->view) v = -1;
    set->viewRange[0] = 0;
    set->viewRange[1] = 5.0f;
    set->viewRange[2] = -1.0f;
    set->viewRange[3] = 1.0f;
    if (count > 0) {
        void* channels = nullptr;
        try {
            channels = allocate(sizeof(Channel) * count);
        } catch (...) {
            set->~ChannelSet();
            free(mem);
            throw;
        }
        if (!channels) {
            set->~ChannelSet();
            free(mem);
            return nullptr;
        }
        set->channels = static_cast<Channel*>(channels);
        for (short i = 0; i < count; ++i) set->channels[i] = Channel{nullptr, nullptr, CHANNEL_SHOWN};
    }
    // Documents keep the name on a line of its own: a name made of a long file name or path
    // is cut to the line here, between characters, so it reads back as it is.
    set->name = LineHolds(name.Text()) ? name : String(NameForLine(name.Text()).c_str());
    return set;
}

ChannelSet* NewChannelSet(const String& name, short count, std::uint8_t kind, const float* defaults) {
    return NewChannelSetWith(name, count, kind, defaults, ChannelPoolAlloc, ChannelPoolFree);
}

void FreeChannelKeys(ControlPoint* first, SplineFreeFn free) {
    for (ControlPoint* key = first; key;) {
        ControlPoint* next = SplineWalkNext(key);
        if (next == first) next = nullptr;
        if (key->vectors) free(key->vectors);
        free(key);
        key = next;
    }
}

bool FreeChannelSet(ChannelSet** holder, SplineFreeFn free) {
    if (!holder || !*holder) return false;
    ChannelSet* set = *holder;
    // A Channel window on the set would go on showing (and editing) freed keys.
    NotifyChannelSetReleasing(set);
    *holder = nullptr;
    if (set->channels) {
        for (int i = 0; i < set->count; ++i) FreeChannelKeys(set->channels[i].first, free);
        free(set->channels);
    }
    // A set owns its target; one read from a file would otherwise be lost with its owner.
    if (set->target && set->target->type == kChannelSetType && set->target != set) FreeChannelSet(&set->target, free);
    set->~ChannelSet();
    free(set);
    return true;
}

ChannelSet* ReleaseChannelSet(ChannelSet** holder, SplineFreeFn free) {
    if (!holder || !*holder) return nullptr;
    ChannelSet* set = *holder;
    *holder = nullptr;
    if (set->type != kChannelSetType) return set;
    FreeChannelSet(&set, free);
    return nullptr;
}

// --- Frame helpers ----------------------------------------------------------------------

void RoundToFrame(float* x) { *x = std::floor(*x + 0.5f); }

void KeepKeyAfterPrevious(ControlPoint* key) {
    if (!key) return;
    float& x = key->vectors[0];
    if (!key->prev) {
        x = 0;
        return;
    }
    if (x < key->prev->vectors[0] + 0.01f)
        x = key->prev->vectors[0] + 0.01f;
    else if (key->next && x > key->next->vectors[0] - 0.01f)
        x = key->next->vectors[0] - 0.01f;
}

void SnapKeyToFrame(ControlPoint* key) {
    if (!key) return;
    float& x = key->vectors[0];
    if (!key->prev) {
        x = 0;
    } else if (x < key->prev->vectors[0] + 1.0f) {
        x = key->prev->vectors[0] + 1.0f;
    } else if (key->next && x > key->next->vectors[0] - 1.0f) {
        x = key->next->vectors[0] - 1.0f;
    }
    x = std::floor(x + 0.5f);
}

bool HasKeyAtFrame(const ChannelSet* set, short i, short frame) {
    if (!ValidIndex(set, i)) return false;
    const float x = static_cast<float>(frame - 1);
    for (const ControlPoint* k = set->channels[i].first; k; k = SplineWalkNext(k))
        if (k->vectors[0] == x) return true;
    return false;
}

float NextKeyFrame(const ChannelSet* set, float frame) {
    float best = 32000.0f;  // also stands for "none"
    if (set) {
        for (int i = 0; i < set->count; ++i) {
            for (const ControlPoint* k = set->channels[i].first; k; k = SplineWalkNext(k)) {
                const float f = k->vectors[0] + 1.0f;
                if (f > frame && f < best) best = f;
            }
        }
    }
    return best < 32000.0f ? best : frame;
}

// --- Keys -------------------------------------------------------------------------------

void UpdateChannelTangents(ChannelSet* set, short i) {
    if (!ValidIndex(set, i)) return;
    ControlPoint* first = set->channels[i].first;
    for (ControlPoint* k = first; k; k = SplineWalkNext(k)) {
        UpdateKeyTangents(k);
        if (k->next == first) break;
    }
}

namespace {

struct KeyPlace {
    ControlPoint* found;        // key at the whole frame, to be replaced
    ControlPoint* predecessor;  // otherwise the key the new one goes after (null = in front)
};

KeyPlace FindKeyPlace(Channel& ch, long frame) {
    if (!ch.cursor) ch.cursor = ch.first;
    ControlPoint* c = ch.cursor;
    if (WholeFrame(c->vectors[0]) > frame) {
        for (ControlPoint* k = c->prev; k; k = k->prev) {
            const long w = WholeFrame(k->vectors[0]);
            if (w == frame) return {k, nullptr};
            if (w < frame) return {nullptr, k};
            if (k == ch.first) break;
        }
        return {nullptr, nullptr};
    }
    ControlPoint* passed = nullptr;
    for (ControlPoint* k = c; k; k = k->next) {
        const long w = WholeFrame(k->vectors[0]);
        if (w == frame) return {k, nullptr};
        if (w > frame) return {nullptr, passed};
        passed = k;
        if (k->next == ch.first) break;
    }
    return {nullptr, passed};
}

void UpdateKeyIf(ControlPoint* key) {
    if (key) UpdateKeyTangents(key);
}

// A new key linked after pred, or in front of the channel's first key when pred is null.
// Channel tangents are then set by the key rule, never by the spline rule.
ControlPoint* LinkNewKey(Channel& ch, ControlPoint* pred, float x, float y, SplineAllocFn allocate,
                         SplineFreeFn free) {
    ControlPoint* key = InsertControlPointWith(pred, x, y, allocate, free);
    if (!key) return nullptr;
    if (!pred) {
        key->next = ch.first;
        if (ch.first) ch.first->prev = key;
        ch.first = key;
    }
    key->number = NextKeyNumber();
    return key;
}

// The end of every successful key change: the windows are told and the cursor stays at the key.
int KeySet(ChannelSet* set, Channel& ch, ControlPoint* key, ControlPoint** keyOut) {
    NotifyChannelWindows(set);
    ch.cursor = key;
    if (keyOut) *keyOut = key;
    return 1;
}

int SetKey(ChannelSet* set, short i, float frame, float value, SplineAllocFn allocate, SplineFreeFn free,
           bool copySmooth, ControlPoint** keyOut) {
    if (keyOut) *keyOut = nullptr;
    // Whole frames are matched in 16 bits as stored, and a key before frame 1 would
    // stand before the first key: such frames are refused.
    if (!ValidIndex(set, i) || !(frame >= kFirstFrame && frame <= kLastFrame)) return 0;
    Channel& ch = set->channels[i];
    const float x = frame - 1.0f;
    const long whole = WholeFrame(x);
    ControlPoint* pred = nullptr;
    if (ch.first) {
        const KeyPlace place = FindKeyPlace(ch, whole);
        if (place.found) {
            ControlPoint* key = place.found;
            key->vectors[1] = value;
            UpdateKeyIf(key->prev);
            UpdateKeyTangents(key);
            UpdateKeyIf(key->next);
            return KeySet(set, ch, key, keyOut);
        }
        pred = place.predecessor;
    } else if (x != 0.0f) {
        // The curve starts from the default value at frame 1.
        const float initial = set->defaults ? set->defaults[i] : 0.0f;
        pred = LinkNewKey(ch, nullptr, 0.0f, initial, allocate, free);
        if (!pred) return 0;
        UpdateKeyTangents(pred);
    }
    ControlPoint* key = LinkNewKey(ch, pred, x, value, allocate, free);
    if (!key) return 0;
    if (copySmooth && pred && (pred->flags & CP_SMOOTH)) key->flags |= CP_SMOOTH;
    if (pred) {
        UpdateKeyIf(pred->prev);
        UpdateKeyTangents(pred);
    }
    UpdateKeyTangents(key);
    UpdateKeyIf(key->next);
    return KeySet(set, ch, key, keyOut);
}

}  // namespace

int SetChannelKey(ChannelSet* set, short i, float frame, float value) {
    return SetKey(set, i, frame, value, ChannelPoolAlloc, ChannelPoolFree, true, nullptr);
}

int SetChannelKeyGetKey(ChannelSet* set, short i, float frame, float value, ControlPoint** key) {
    return SetKey(set, i, frame, value, ChannelPoolAlloc, ChannelPoolFree, true, key);
}

int SetChannelKeyWithAlloc(ChannelSet* set, short i, float frame, float value, SplineAllocFn allocate,
                           SplineFreeFn free) {
    return SetKey(set, i, frame, value, allocate, free, false, nullptr);
}

// --- Paths ------------------------------------------------------------------------------

Path* FindPathByName(const String& name, Path* first) {
    for (Path* p = first; p; p = p->next)
        if (CompareText(p->name, name) == 0) return p;
    return nullptr;
}
