// The animated parameters of a material node: a channel set keyed over frames, with the
// few calls the material code makes on it gathered in one place.
#pragma once

#include <cstdio>

#include "model/channel/channel_set.h"

using ParamSet = ChannelSet;

// A new set of count channels without keys; null when count is out of range.
ParamSet* NewParameters(const char* name, int count, int kind, const float* defaults);
void FreeParameters(ParamSet** holder);
int ParameterCount(const ParamSet* set);
// Value of a channel at a frame: its default without keys, 0 out of range. *hasKeys
// tells whether the channel has keys.
float ParameterValue(ParamSet* set, int channel, float frame, bool* hasKeys = nullptr);
// Sets (or replaces) the key of a channel at a whole frame; false on bad arguments.
bool SetParameterKey(ParamSet* set, int channel, float frame, float value);
void SetParameterDefaults(ParamSet* set, const float* defaults);
// Moves every key of from's channel i onto to's channel j (whose keys are freed).
void MoveParameterKeys(ParamSet* from, int i, ParamSet* to, int j);

// The common channel record block; false when a write fails.
bool WriteParameters(FILE* stream, const ParamSet* set);
// Reads one block into *holder (freed again on failure); false on a bad or short block.
bool ReadParameters(FILE* stream, ParamSet** holder, int headerValue);
