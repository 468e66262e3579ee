// Channel sets: the animated values of one object, a fixed number of channels, each a
// curve of keys over frames. A key is a ControlPoint with x = frame - 1 and y = value;
// frames count from 1.
#pragma once

#include <cstdint>

#include "foundation/util/text_string.h"
#include "model/spline/control_point.h"

struct Path;

// Flag bits of Channel::flags.
enum : std::uint16_t {
    CHANNEL_SHOWN = 0x01,    // drawn in the Channel window
    CHANNEL_EDITABLE = 0x02  // its keys can be edited in the Channel window
};

struct Channel {
    ControlPoint* first;   // first key (at frame 1 once the channel has keys), or null
    ControlPoint* cursor;  // where the next search starts; null = at first
    std::uint16_t flags;
};

// Type of every set the program makes; only sets of this type are freed on release.
constexpr std::uint8_t kChannelSetType = 2;
// Flag that marks a turning point while a chain of keys is being reduced.
constexpr std::uint16_t kTurningKeyFlag = 0x400;
// Frames a key can be set at: whole frames must fit the 16 bits they are kept in.
constexpr float kFirstFrame = 1.0f;
constexpr float kLastFrame = 32767.0f;

struct ChannelSet {
    std::uint8_t type;       // kChannelSetType for sets that are freed on release
    std::uint8_t kind;       // what the set animates (1 figure, 2 camera, 3 target, 4 light, ...)
    std::uint8_t count;      // number of channels
    Channel* channels;       // count entries
    const float* defaults;   // per channel: the value while it has no keys (not owned)
    Path* path;              // the path the object rides on, or null
    String name;
    ChannelSet* target;      // attached target set, owned by this set, or null
    std::int16_t view[4];    // stored with the set for the Channel window; -1 at creation
    std::int32_t viewLong;   // stored with the set; 0 at creation
    float viewRange[4];      // stored with the set; 0, 5, -1, 1 at creation
    // Not stored: the channel chosen in the Channel window.
    Channel* currentChannel;
    std::int16_t currentIndex;
};

// Pool A memory for channel sets and keys (zero-filled).
void* ChannelPoolAlloc(std::size_t size);
void ChannelPoolFree(void* p);

// A set of type 2 with count channels (flags CHANNEL_SHOWN) from pool A; null when memory
// runs out or count is outside 0..255. defaults must outlive the set.
ChannelSet* NewChannelSet(const String& name, short count, std::uint8_t kind, const float* defaults);
// The same with caller memory (used by the readers).
ChannelSet* NewChannelSetWith(const String& name, short count, std::uint8_t kind, const float* defaults,
                              SplineAllocFn allocate, SplineFreeFn free);
// A shared table of default values 0, long enough for any set (255 channels): the
// defaults of target sets, whatever channel count their file declares.
const float* GetDefaultChannelValues();

// Frees each key of a chain (block, then key) through free, stopping after a loop end.
void FreeChannelKeys(ControlPoint* first, SplineFreeFn free);
// Frees the keys, channel array, name and record of *holder, and its target when that has
// type 2; clears the holder. False when the holder was empty.
bool FreeChannelSet(ChannelSet** holder, SplineFreeFn free);
// Frees the held set when it has type 2 and returns null; otherwise returns the set
// without freeing it. The holder is cleared in every case.
ChannelSet* ReleaseChannelSet(ChannelSet** holder, SplineFreeFn free);

// --- Frame helpers ----------------------------------------------------------------------

// x := floor(x + 0.5).
void RoundToFrame(float* x);
// Keeps a key at least 0.01 after its previous key and at most 0.01 before its next one
// (the lower bound wins); a key without a previous key goes to x 0.
void KeepKeyAfterPrevious(ControlPoint* key);
// The same with whole-frame bounds, then rounded to a whole frame.
void SnapKeyToFrame(ControlPoint* key);
// True when channel i has a key with x exactly frame - 1.
bool HasKeyAtFrame(const ChannelSet* set, short i, short frame);
// The smallest key frame after frame over all channels; frame itself when none.
float NextKeyFrame(const ChannelSet* set, float frame);

// --- Keys -------------------------------------------------------------------------------

// Sets the value at a whole frame: replaces the key at that whole frame (which keeps its
// x) or inserts a key, first adding a key at frame 1 with the default value when the
// channel was empty. The new key copies its predecessor's smooth flag and settings.
// 1 on success; 0 when memory runs out, or for an index or frame out of range
// (kFirstFrame..kLastFrame), which leave the channel unchanged.
int SetChannelKey(ChannelSet* set, short i, float frame, float value);
// SetChannelKey, handing back the key set (the cursor); *key is null on failure.
int SetChannelKeyGetKey(ChannelSet* set, short i, float frame, float value, ControlPoint** key);
// The same with caller memory; a new key starts peaked (flags 0).
int SetChannelKeyWithAlloc(ChannelSet* set, short i, float frame, float value, SplineAllocFn allocate,
                           SplineFreeFn free);

// UpdateKeyTangents on every key of channel i.
void UpdateChannelTangents(ChannelSet* set, short i);

// Program-wide serial number of keys: returns the counter, then adds 1. Every key made
// or read takes one. NextSerialNumber is the same counter.
std::uint32_t NextKeyNumber();
inline std::uint32_t NextSerialNumber() { return NextKeyNumber(); }

// --- Key reduction ----------------------------------------------------------------------

// A reduced copy of a channel's chain (turning points, fast-moving keys, then thinning),
// or null for fewer than three keys or no memory for the first copy. Keys come from pool A.
ControlPoint* ReduceKeyChain(Channel* channel, float tolerance);
// Replaces channel i's keys by the reduced chain; a channel of fewer than three keys is
// left alone. The old keys go through free.
void ReduceKeys(ChannelSet* set, short i, float tolerance, SplineFreeFn free);
void ReduceChannelKeys(ChannelSet* set, float tolerance, SplineFreeFn free);
